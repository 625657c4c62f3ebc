// Market packet handling (see market_service.hpp).
#include "market/market_service.hpp"

#include <fmt/format.h>

#include <charconv>
#include <chrono>

#include "lib.hpp"
#include "lobby/player_view.hpp"
#include "protocol/codec.hpp"
#include "match/rules.hpp"
#include "word_case.hpp"

namespace server {
namespace {

constexpr std::string_view kMarketLog = "server::market";

// Largest card lot on_sell accepts. goods_packets sends one packet per card copy, so a full lot of
// 100 cards produces 100 packets.
constexpr std::uint64_t kMaxCardLot = 100;
// Largest item lot on_sell accepts. An item lot travels as a single packet whatever its quantity.
constexpr std::uint64_t kMaxItemLot = 1'000'000;

using common::protocol::Packet;

// Lowers only the bytes A to Z and leaves every other byte as it is, so multibyte UTF-8 text
// passes through unchanged. page_packet runs the search through this before querying, so "Fire
// Drake" searches as "fire drake".
std::string ascii_lower(std::string_view text) {
  std::string out(text);
  for (auto& ch : out)
    if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
  return out;
}

// The lot id travels as a decimal string, which on_buy parses back with from_chars. The purchase
// token rides in aux_text and the expiry time in milliseconds in aux_number. Only card lots carry
// a rarity.
common::MarketLot to_wire(const StoredLot& lot) {
  common::MarketLot out;
  out.id = common::Id(std::to_string(lot.lot_id));
  if (lot.kind == LotKind::Card)
    out.entry = common::MarketEntry::Card{common::Id(lot.good),
                                          static_cast<common::Rarity>(lot.rarity)};
  else
    out.entry = common::MarketEntry::Item{common::Id(lot.good)};
  out.price = lot.price;
  out.q = static_cast<std::uint64_t>(lot.quantity);
  out.seller_name = lot.seller_name;
  out.aux_text = lot.token;
  out.aux_number = static_cast<std::uint64_t>(lot.expires_at);
  return out;
}

// Accepts only a duration that exactly matches one of rules::kLotHours, found by a linear scan.
bool valid_interval(std::uint64_t hours) {
  for (auto h : rules::kLotHours)
    if (static_cast<std::uint64_t>(h) == hours) return true;
  return false;
}

// Packets telling a client what it gained or lost, one copy per card packet (the client adds
// or removes one copy for each).
void goods_packets(const StoredLot& lot, bool added, std::vector<Packet>& out) {
  const common::Id good(lot.good);
  if (lot.kind == LotKind::Card) {
    const auto rarity = static_cast<common::Rarity>(lot.rarity);
    // A card lot of quantity 3 yields three packets that each carry a count of 1.
    for (std::int64_t i = 0; i < lot.quantity; ++i) {
      if (added) out.push_back(Packet{Packet::InventoryOnAddCard{good, rarity, 1}});
      else out.push_back(Packet{Packet::InventoryOnRemoveCard{good, rarity, 1}});
    }
    return;
  }
  // An item lot is one packet carrying the whole quantity.
  const auto q = static_cast<std::uint64_t>(lot.quantity);
  if (added) out.push_back(Packet{Packet::InventoryOnAddItem{good, q}});
  else out.push_back(Packet{Packet::InventoryOnRemoveItem{good, q}});
}

}  // namespace

// The lots keep their given order. An empty list still encodes and compresses, giving an empty
// page.
common::expected<std::vector<std::uint8_t>, std::string> compress_lots(
    const std::vector<StoredLot>& lots) {
  std::vector<common::MarketLot> wire;
  wire.reserve(lots.size());
  for (const auto& lot : lots) wire.push_back(to_wire(lot));
  std::vector<std::uint8_t> plain;
  common::protocol::encode_value(wire, plain);
  return compress_encoded(plain);
}

MarketService::MarketService(asio::io_context& io, AccountStore& accounts,
                             const Catalogue& catalogue, std::mt19937_64& rng,
                             std::shared_ptr<std::atomic<std::int64_t>> clock_offset_ms,
                             UpdatePlayer update_player)
    : sweep_timer_(io),
      accounts_(accounts),
      catalogue_(catalogue),
      rng_(rng),
      clock_offset_ms_(std::move(clock_offset_ms)),
      update_player_(std::move(update_player)) {
  // If the store cannot be opened, store_ stays empty and no sweep is ever scheduled. Every
  // handler then answers GeneralError.
  auto store = MarketStore::open(accounts_.connection());
  if (!store) {
    common::logging::error(kMarketLog, "Market unavailable: {}", store.error());
    return;
  }
  store_.emplace(std::move(*store));
  // Lots of unknown goods are closed before the first expiry sweep. After that the timer takes
  // over the sweeping.
  return_unknown_goods();
  sweep();
  schedule_sweep();
}

// Cancelling makes a pending wait run with an error code, and that handler returns without
// touching this object.
MarketService::~MarketService() { sweep_timer_.cancel(); }

std::int64_t MarketService::now_ms() const {
  const auto wall = std::chrono::duration_cast<std::chrono::milliseconds>(
                        std::chrono::system_clock::now().time_since_epoch())
                        .count();
  // The offset pointer may be null, in which case the plain wall clock is used. For example, a
  // wall time of 1000 ms plus an offset of 500 ms gives 1500.
  return wall + (clock_offset_ms_ ? clock_offset_ms_->load() : 0);
}

void MarketService::schedule_sweep() {
  // The timer is re-armed only after a sweep finishes, so the 60 s are counted from the end of the
  // previous sweep.
  sweep_timer_.expires_after(std::chrono::milliseconds(kSweepMs));
  sweep_timer_.async_wait([this](std::error_code ec) {
    if (ec) return;  // cancelled: the service may be gone
    sweep();
    schedule_sweep();
  });
}

// Each lot whose good the catalogue cannot find is closed through close_lot. A failure on one lot
// is logged and the loop goes on with the rest. No player is told.
void MarketService::return_unknown_goods() {
  auto lots = store_->all();
  if (!lots) {
    common::logging::error(kMarketLog, "Reading the lots failed: {}", lots.error());
    return;
  }
  for (const auto& lot : *lots) {
    const bool known = lot.kind == LotKind::Card ? catalogue_.find_card(lot.good) != nullptr
                                                 : catalogue_.find_item(lot.good) != nullptr;
    if (known) continue;
    if (auto r = store_->close_lot(lot.lot_id); !r)
      common::logging::error(kMarketLog, "Returning lot {} failed: {}", lot.lot_id, r.error());
    else
      common::logging::info(kMarketLog, "Lot {} of unknown good {} returned to {}", lot.lot_id, lot.good,
                            lot.seller);
  }
}

void MarketService::sweep() {
  if (!store_) return;
  // The lots expire returns as closed are still announced even when it also reports an error.
  const auto sweep = store_->expire(now_ms());
  if (sweep.error) common::logging::error(kMarketLog, "Expiry sweep failed: {}", *sweep.error);
  for (const auto& lot : sweep.closed) {
    common::logging::info(kMarketLog, "Lot {} expired; {} x{} back to {}", lot.lot_id, lot.good,
                          lot.quantity, lot.seller);
    PlayerUpdate update;
    update.inventory = true;
    update.extra.push_back(Packet{Packet::ServerTitleMessage{
        common::ServerMessageType::Info, "A market lot expired and returned to you"}});
    // A null skip reaches every connection of the seller, each of which gets its inventory
    // reloaded plus the message.
    update_player_(lot.seller, nullptr, update);
  }
}

std::optional<Packet> MarketService::page_packet(const MarketView& view) {
  std::vector<StoredLot> lots;
  // A search longer than kMaxSearchBytes skips the query entirely, leaving lots empty. A 65-byte
  // search therefore gets an empty page rather than an error.
  if (!view.search || view.search->size() <= kMaxSearchBytes) {
    std::optional<std::string> search;
    if (view.search) search = ascii_lower(*view.search);
    auto page = store_->query(view.sort, view.dir, view.page, search, now_ms());
    if (!page) {
      common::logging::error(kMarketLog, "Market query failed: {}", page.error());
      return std::nullopt;
    }
    lots = std::move(*page);
  }
  auto compressed = compress_lots(lots);
  if (!compressed) {
    common::logging::error(kMarketLog, "Market page: {}", compressed.error());
    return std::nullopt;
  }
  return Packet{Packet::MarketResponseCompressed{common::Bytes(std::move(*compressed))}};
}

std::optional<Packet> MarketService::profile_packet(const std::string& pid, const std::string& key) {
  auto account = accounts_.find_account(pid);
  // A failed lookup and a missing account both give nothing. The log tells the two cases apart.
  if (!account || !*account) {
    common::logging::error(kMarketLog, "Loading player {} failed: {}", pid,
                           account ? std::string("no such account") : account.error());
    return std::nullopt;
  }
  return Packet{Packet::OnUpdatePlayerProfile{to_profile(**account, key)}};
}

void MarketService::error(Connection& c, common::MarketError kind) {
  c.send(Packet{Packet::MarketError{kind}});
}

// Becomes the lot's sort_name. A card uses its catalogue text when that is non-empty, and
// otherwise its id in title case. An item uses its raw id.
std::string MarketService::sort_name(const common::MarketEntry& entry) const {
  if (const auto* card = entry.get_if<common::MarketEntry::Card>()) {
    const auto* known = catalogue_.find_card(card->id.str());
    if (known && known->text && !known->text->empty()) return *known->text;
    return common::to_title_case(card->id.str());
  }
  return entry.get_if<common::MarketEntry::Item>()->id.str();
}

std::string MarketService::new_token() {
  // Takes the top 32 bits of the generator as 8 zero-padded lowercase hex digits, so 0x1a2b
  // becomes "00001a2b". A buyer must present this token in on_buy.
  return fmt::format("{:08x}", static_cast<std::uint32_t>(rng_() >> 32));
}

void MarketService::on_request(Client c, const common::MarketFilter& filter) {
  if (!store_) return error(c.connection, common::MarketError::GeneralError);
  // Sweeping first keeps expired lots out of the page.
  sweep();
  // The view is held by reference, so the filter stays with the connection for later pages and
  // refreshes.
  c.view.page = filter.page;
  c.view.sort = filter.sort;
  c.view.dir = filter.dir;
  c.view.search = filter.search;
  if (auto page = page_packet(c.view)) c.connection.send(*page);
  else error(c.connection, common::MarketError::GeneralError);
}

void MarketService::on_search(Client c, const std::string& text) {
  if (!store_) return error(c.connection, common::MarketError::GeneralError);
  sweep();
  c.view.search = text;
  // A new search starts again at the first page but keeps the current sort and direction.
  c.view.page = 0;
  if (auto page = page_packet(c.view)) c.connection.send(*page);
  else error(c.connection, common::MarketError::GeneralError);
}

void MarketService::on_sell(Client c, const common::SellRequestMessage& offer) {
  if (!store_) return error(c.connection, common::MarketError::GeneralError);
  sweep();
  NewLot lot;
  lot.seller = c.pid;
  bool known = false;
  std::uint64_t max_q = 0;
  if (const auto* card = offer.entry.get_if<common::MarketEntry::Card>()) {
    lot.kind = LotKind::Card;
    lot.good = card->id.str();
    lot.rarity = static_cast<std::int64_t>(card->rarity);
    known = catalogue_.find_card(lot.good) != nullptr;
    max_q = kMaxCardLot;
  } else {
    lot.kind = LotKind::Item;
    lot.good = offer.entry.get_if<common::MarketEntry::Item>()->id.str();
    known = catalogue_.find_item(lot.good) != nullptr;
    max_q = kMaxItemLot;
  }
  // A refused offer answers GeneralError without touching the store.
  if (offer.price < rules::kMinPrice || offer.price > rules::kMaxPrice ||
      !valid_interval(offer.interval_hours) || offer.q == 0 || offer.q > max_q || !known) {
    common::logging::info(kMarketLog, "Player {}: sale of {} x{} at {} for {} h refused", c.pid,
                          lot.good, offer.q, offer.price, offer.interval_hours);
    return error(c.connection, common::MarketError::GeneralError);
  }
  const std::int64_t now = now_ms();
  lot.quantity = static_cast<std::int64_t>(offer.q);
  lot.price = offer.price;
  lot.sort_name = sort_name(offer.entry);
  lot.token = new_token();
  lot.listed_at = now;
  // Hours become milliseconds here: 24 h expires 86,400,000 ms after now.
  lot.expires_at = now + static_cast<std::int64_t>(offer.interval_hours) * 3'600'000;
  // The store checks both that the seller holds the goods and the per-seller lot limit.
  auto sold = store_->sell(lot, now, rules::kMaxLotsPerSeller);
  if (!sold) {
    common::logging::error(kMarketLog, "Listing {} for {} failed: {}", lot.good, c.pid, sold.error());
    return error(c.connection, common::MarketError::GeneralError);
  }
  // Hitting the lot limit sends only a GeneralError, with no inventory refresh.
  if (*sold == SellOutcome::TooManyLots) return error(c.connection, common::MarketError::GeneralError);
  if (*sold == SellOutcome::NotHeld) {
    // The client thought it held the goods: hand it the stored inventory too.
    error(c.connection, common::MarketError::NoGood);
    // The null skip means the requesting connection is sent the stored inventory as well.
    update_player_(c.pid, nullptr, PlayerUpdate{false, true, {}});
    return;
  }
  common::logging::info(kMarketLog, "Player {} listed {} x{} for {} gold", c.pid, lot.good, lot.quantity,
                        lot.price);
  std::vector<Packet> out;
  // Only the fields goods_packets reads are filled in.
  StoredLot listed;
  listed.kind = lot.kind;
  listed.good = lot.good;
  listed.rarity = lot.rarity;
  listed.quantity = lot.quantity;
  goods_packets(listed, false, out);
  if (auto page = page_packet(c.view)) out.push_back(std::move(*page));
  c.connection.send(out);
  // The requester already got the removal packets, so it is skipped. The player's other
  // connections reload their inventory instead.
  update_player_(c.pid, &c.connection, PlayerUpdate{false, true, {}});
}

void MarketService::on_buy(Client c, const common::Id& token, const common::Id& lot_id) {
  if (!store_) return error(c.connection, common::MarketError::GeneralError);
  const std::string& text = lot_id.str();
  std::int64_t id = 0;
  const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), id);
  // Only a plain decimal number is accepted: "42" passes, while "", "-1" and "42a" are refused.
  // This check runs before any sweep or store access.
  if (text.empty() || text.front() == '-' || ec != std::errc{} || ptr != text.data() + text.size())
    return error(c.connection, common::MarketError::GeneralError);
  sweep();
  auto bought = store_->buy(id, token.str(), c.pid, now_ms());
  if (!bought) {
    common::logging::error(kMarketLog, "Buying lot {} for {} failed: {}", id, c.pid, bought.error());
    return error(c.connection, common::MarketError::GeneralError);
  }
  switch (bought->outcome) {
    case BuyOutcome::NoSeller: return error(c.connection, common::MarketError::NoSeller);
    case BuyOutcome::NoBuyer: return error(c.connection, common::MarketError::NoBuyer);
    case BuyOutcome::NoGold: return error(c.connection, common::MarketError::NoGold);
    case BuyOutcome::Bought:
    case BuyOutcome::Withdrawn: break;
  }
  const StoredLot& lot = bought->lot;
  // A withdrawal returns the goods without any gold changing hands, so the buyer's profile is
  // resent only after a real sale.
  const bool sale = bought->outcome == BuyOutcome::Bought;
  common::logging::info(kMarketLog, "Lot {} ({} x{}) {} {} for {} gold", lot.lot_id, lot.good,
                        lot.quantity, sale ? "bought by" : "withdrawn by", c.pid,
                        sale ? lot.price : 0);
  std::vector<Packet> out{Packet{Packet::MarketBuyOk{}}};
  if (sale) {
    if (auto profile = profile_packet(c.pid, c.key)) out.push_back(std::move(*profile));
  }
  goods_packets(lot, true, out);
  if (auto page = page_packet(c.view)) out.push_back(std::move(*page));
  c.connection.send(out);
  // The buyer's other connections always reload their inventory, and reload their profile only
  // when gold was spent.
  update_player_(c.pid, &c.connection, PlayerUpdate{sale, true, {}});
  if (sale) {
    PlayerUpdate seller;
    seller.profile = true;
    // The seller's gold changed, so every one of the seller's connections gets the profile and
    // this message.
    seller.extra.push_back(Packet{Packet::ServerTitleMessage{
        common::ServerMessageType::Info,
        fmt::format("Your market lot sold for {} gold", lot.price)}});
    update_player_(lot.seller, nullptr, seller);
  }
}

}  // namespace server
