// Packet handling of the practice server (see game_service.hpp).
#include "lobby/game_service.hpp"

#include <algorithm>
#include <chrono>
#include <map>
#include <type_traits>
#include <vector>

#include "debug_text.hpp"
#include "lib.hpp"
#include "lobby/player_view.hpp"
#include "lobby/starter_kit.hpp"

namespace server {
namespace {

// Log targets for connection traffic, login and game events.
constexpr std::string_view kNet = "server::net";
constexpr std::string_view kAuth = "server::auth";
constexpr std::string_view kGame = "server::game";

// The limits count bytes and not characters, so multi-byte UTF-8 text reaches them with fewer
// characters.
constexpr std::size_t kMaxPidBytes = 64;
constexpr std::size_t kMaxNameBytes = 64;
constexpr std::size_t kMaxKeyBytes = 1024;

// Unknown player, wrong key, over-long key and a lost registration race all give this same text.
constexpr std::string_view kWrongCredentials = "Wrong player id or key";

using common::protocol::Packet;

// Wall-clock milliseconds, passed to to_player_inventory when an inventory packet is built.
std::int64_t now_ms() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// Refuses C0 control bytes and DEL. The cast keeps bytes of 0x80 and above, the UTF-8 multi-byte
// parts, from counting as below 0x20 where char is signed.
bool has_control_chars(std::string_view text) {
  return std::any_of(text.begin(), text.end(),
                     [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; });
}

// Why a login form entry cannot be used, or nothing.
std::optional<std::string_view> check_text(std::string_view text, std::size_t max_bytes,
                                           std::string_view what_error) {
  // An empty, over-long or control-holding entry gets the same caller-given message.
  if (text.empty() || text.size() > max_bytes || has_control_chars(text)) return what_error;
  return std::nullopt;
}

// Variants a client may send before logging in.
bool allowed_before_login(const Packet& p) {
  // process drops any other variant that arrives while the session has no pid.
  return p.is<Packet::InitRequest>() || p.is<Packet::HandshakeRequest>() || p.is<Packet::Ping>();
}

template <class T>
std::string_view variant_name(const T&) {
  return std::remove_cvref_t<T>::kName;
}

Packet server_error() {
  return Packet{Packet::ServerTitleMessage{common::ServerMessageType::Danger, std::string(kServerError)}};
}

}  // namespace

// rng_ is seeded with the seed XORed with a fixed mask. Its draws, for starter kits and admin
// cards, therefore differ from those of MatchService, which gets the plain seed.
GameService::GameService(asio::io_context& io, asio::thread_pool& workers, AccountStore store,
                         Catalogue catalogue, AssetBundle bundle, ServiceSettings settings,
                         std::optional<PacketRecorder> recorder)
    : io_(io),
      workers_(workers),
      store_(std::move(store)),
      catalogue_(std::move(catalogue)),
      bundle_(std::move(bundle)),
      settings_(std::move(settings)),
      hasher_(settings_.key_hash_cost),
      recorder_(std::move(recorder)),
      rng_(settings_.seed ^ 0xA5A5A5A5A5A5A5A5ULL),
      market_(io, store_, catalogue_, rng_, settings_.clock_offset_ms,
              [this](const std::string& pid, const Connection* skip, const PlayerUpdate& update) {
                // Market changes reach a player's sessions through update_player, which leaves out
                // the connection passed as skip.
                update_player(pid, skip, update);
              }) {
  // Failing to mark an admin in the store is only logged, because is_admin also checks the
  // settings list.
  for (const auto& pid : settings_.admins) {
    if (auto r = store_.set_admin(pid, true); !r)
      common::logging::error(kDbLogTarget, "Cannot mark {} administrator: {}", pid, r.error());
  }
  // MatchService reaches sessions only through these callbacks, so it never touches sessions_
  // itself.
  MatchHost host;
  // Sends by connection id. A session that is gone, or whose connection is closed, is skipped
  // silently.
  host.send = [this](std::uint64_t id, std::span<const Packet> packets) {
    std::shared_ptr<Connection> c;
    if (session_of(id, c)) c->send(packets);
  };
  // Gives one profile packet per session of the player, each made with that session's own login
  // key.
  host.profiles = [this](const Account& account) {
    std::vector<std::pair<std::uint64_t, Packet>> out;
    for (auto& [id, other] : sessions_)
      if (other.pid == account.pid)
        out.emplace_back(id, Packet{Packet::OnUpdatePlayerProfile{to_profile(account, other.key)}});
    return out;
  };
  host.connections = [this](const std::string& pid) {
    std::vector<std::uint64_t> out;
    for (auto& [id, other] : sessions_)
      if (other.pid == pid) out.push_back(id);
    return out;
  };
  host.inventory = [this](const std::string& pid) { return inventory_packet(pid); };
  matches_ = std::make_unique<MatchService>(
      io_, store_, catalogue_,
      MatchServiceSettings{settings_.seed, settings_.timings, settings_.clock_offset_ms},
      std::move(host));
  matches_->refund_open_stakes();
}

void GameService::on_open(const std::shared_ptr<Connection>& connection) {
  // A session exists from open to close; on_packet drops packets from ids that have none.
  sessions_[connection->id()].connection = connection;
  common::logging::info(kNet, "Connection {} opened from {}", connection->id(), connection->peer());
}

void GameService::on_closed(Connection& connection) {
  // The session is erased before the match service hears of the disconnect.
  auto it = sessions_.find(connection.id());
  if (it == sessions_.end()) return;
  if (it->second.pid)
    common::logging::info(kAuth, "Player {} left (connection {})", *it->second.pid, connection.id());
  sessions_.erase(it);
  matches_->on_disconnect(connection.id());
}

void GameService::close_all() {
  matches_->shutdown();  // before the connections close: a stop must not forfeit anybody
  std::vector<std::shared_ptr<Connection>> open;
  // Strong pointers are collected before any close: close can run on_closed, which erases from
  // sessions_ while it would otherwise be iterated.
  for (auto& [id, s] : sessions_)
    if (auto c = s.connection.lock()) open.push_back(std::move(c));
  for (auto& c : open) c->close("server shutting down");
  // Drops whatever sessions remain after the closes.
  sessions_.clear();
}

// Counts logged-in sessions, so a player logged in on two connections counts twice.
std::size_t GameService::online_count() const {
  return static_cast<std::size_t>(std::count_if(
      sessions_.begin(), sessions_.end(), [](const auto& e) { return e.second.pid.has_value(); }));
}

// Returns the session only when its connection is still alive and open. out holds a strong
// pointer, which keeps the connection alive while the caller uses it.
GameService::Session* GameService::session_of(std::uint64_t id, std::shared_ptr<Connection>& out) {
  auto it = sessions_.find(id);
  if (it == sessions_.end()) return nullptr;
  out = it->second.connection.lock();
  if (!out || !out->is_open()) return nullptr;
  return &it->second;
}

void GameService::on_packet(const std::shared_ptr<Connection>& connection, Packet& packet) {
  // Recording comes before every check, so packets that are later dropped are recorded too.
  if (recorder_) recorder_->write(connection->id(), common::debug_string(packet));
  auto it = sessions_.find(connection->id());
  if (it == sessions_.end()) return;
  Session& s = it->second;
  // Each session has its own flood limiter.
  if (!s.flood.admit(std::chrono::steady_clock::now())) {
    common::logging::warn(kNet, "Connection {} ({}) is flooding", connection->id(), connection->peer());
    // A flooding client loses its match at once: its seat is not held for a return.
    matches_->on_surrender(connection->id());
    connection->close("flooding");
    return;
  }
  if (s.login_pending) {
    // Keep the client's order: what it sent after logging in waits for the login's outcome.
    if (s.held.size() >= kMaxHeldPackets) {
      connection->close("too many packets during login");
      return;
    }
    s.held.push_back(std::move(packet));
    return;
  }
  process(*connection, s, packet);
}

void GameService::process(Connection& c, Session& s, Packet& packet) {
  // Before login only Ping, InitRequest and HandshakeRequest pass. This is what lets dispatch
  // dereference s.pid for every other variant.
  if (!s.pid && !allowed_before_login(packet)) {
    common::logging::info(kNet, "Connection {}: ignoring {} before login", c.id(),
                          std::visit([](const auto& b) { return variant_name(b); }, packet.v));
    return;
  }
  dispatch(c, s, packet);
}

// Runs after a login attempt ends and replays the held packets in order. It stops early when a
// replayed packet, such as a second HandshakeRequest, starts another login.
void GameService::resume(std::uint64_t id) {
  for (;;) {
    std::shared_ptr<Connection> c;
    Session* s = session_of(id, c);  // looked up afresh: handling a packet may close the session
    if (!s || s->login_pending || s->held.empty()) return;
    Packet packet = std::move(s->held.front());
    s->held.pop_front();
    process(*c, *s, packet);
  }
}

void GameService::dispatch(Connection& c, Session& s, Packet& packet) {
  std::visit(
      [&](auto& body) {
        using T = std::remove_cvref_t<decltype(body)>;
        if constexpr (std::is_same_v<T, Packet::Ping>) {
          c.send(Packet{Packet::Pong{body.value}});
        } else if constexpr (std::is_same_v<T, Packet::InitRequest>) {
          on_init(c, s, body.value);
        } else if constexpr (std::is_same_v<T, Packet::HandshakeRequest>) {
          on_handshake(c, s, body.value);
        } else if constexpr (std::is_same_v<T, Packet::RequestOnlineCount>) {
          c.send(Packet{Packet::ResponseOnlineCount{online_count()}});
        } else if constexpr (std::is_same_v<T, Packet::LeaderBoardRequest>) {
          on_leader_board(c);
        } else if constexpr (std::is_same_v<T, Packet::RequestInventoryCardToDeck>) {
          on_move(c, s, body.id, body.rarity, Place::Backpack, Place::Deck);
        } else if constexpr (std::is_same_v<T, Packet::RequestInventoryCardToBackpack>) {
          on_move(c, s, body.id, body.rarity, Place::Deck, Place::Backpack);
        } else if constexpr (std::is_same_v<T, Packet::InventoryClearDeck>) {
          on_clear_deck(c, s);
        } else if constexpr (std::is_same_v<T, Packet::AdminGenCards>) {
          on_gen_cards(c, s, body.value);
        } else if constexpr (std::is_same_v<T, Packet::AdminGenGold>) {
          on_gen_gold(c, s, body.value);
        } else if constexpr (std::is_same_v<T, Packet::RequestCardCraft>) {
          on_craft(c, s, body.value);
        } else if constexpr (std::is_same_v<T, Packet::RequestUpgradeCardChance>) {
          on_upgrade_chance(c, body.id, body.rarity, body.amount);
        } else if constexpr (std::is_same_v<T, Packet::RequestUpgradeCard>) {
          on_upgrade(c, s, body.id, body.rarity, body.amount);
        } else if constexpr (std::is_same_v<T, Packet::GameRequest>) {
          // The rarity only matters for the bot modes; for player searches Normal is passed as a
          // filler.
          matches_->on_search(c.id(), *s.pid, SearchMode::Ranked, common::Rarity::Normal);
        } else if constexpr (std::is_same_v<T, Packet::GameRandomRequest>) {
          matches_->on_search(c.id(), *s.pid, SearchMode::Open, common::Rarity::Normal);
        } else if constexpr (std::is_same_v<T, Packet::GameBotRequest>) {
          matches_->on_search(c.id(), *s.pid, SearchMode::Bot, body.value);
        } else if constexpr (std::is_same_v<T, Packet::GameRandomBotRequest>) {
          matches_->on_search(c.id(), *s.pid, SearchMode::RandomBot, body.value);
        } else if constexpr (std::is_same_v<T, Packet::GameCancelSearch>) {
          matches_->on_cancel(c.id());
        } else if constexpr (std::is_same_v<T, Packet::GamePlayerPlaceBid>) {
          matches_->on_bid(c.id(), body.value);
        } else if constexpr (std::is_same_v<T, Packet::GamePlayCard>) {
          matches_->on_play(c.id(), body.game, body.card);
        } else if constexpr (std::is_same_v<T, Packet::GamePlayPass>) {
          matches_->on_pass(c.id(), body.value);
        } else if constexpr (std::is_same_v<T, Packet::GameSurrender>) {
          matches_->on_surrender(c.id());
        } else if constexpr (std::is_same_v<T, Packet::Chat>) {
          matches_->on_chat(c.id(), body.game, body.message);
        } else if constexpr (std::is_same_v<T, Packet::MarketRequest>) {
          market_.on_request(market_client(c, s), body.value);
        } else if constexpr (std::is_same_v<T, Packet::MarketSearchRequest>) {
          market_.on_search(market_client(c, s), body.value);
        } else if constexpr (std::is_same_v<T, Packet::MarketSell>) {
          market_.on_sell(market_client(c, s), body.value);
        } else if constexpr (std::is_same_v<T, Packet::MarketBuy>) {
          market_.on_buy(market_client(c, s), body.aux_text, body.lot_id);
        } else {
          common::logging::debug(kGame, "Connection {}: {} is not handled", c.id(),
                                 variant_name(body));
        }
      },
      packet.v);
}

// ---- connection set-up and login ---------------------------------------------------------------

void GameService::on_init(Connection& c, Session& s, const common::InitRequestMessage& m) {
  // The connection stays open, but the session is marked, and on_handshake ignores every later
  // login from it.
  if (m.client_version != kClientVersion) {
    common::logging::warn(kNet, "Connection {}: client version \"{}\" refused", c.id(),
                          m.client_version);
    s.version_rejected = true;
    c.send(Packet{Packet::ServerSystemMessage{common::ServerSystemMessageKind::VersionMismatch}});
    return;
  }
  // A client whose CRC matches already holds the current bundle and gets the small frame. Any
  // other CRC gets the full bundle.
  const bool current = m.assets_crc == bundle_.crc;
  common::logging::info(kNet, "Connection {}: assets crc {} ({})", c.id(), m.assets_crc,
                        current ? "current" : "sending the bundle");
  c.send_frame(current ? bundle_.without_bundle : bundle_.with_bundle);
}

void GameService::refuse_login(Connection& c, Session&, std::string_view text,
                               bool from_login_form) {
  // The error always goes first, and the login-form prompt follows it only for automatic
  // handshakes.
  std::vector<Packet> out{Packet{Packet::HandshakeRequestError{std::string(text)}}};
  // The automatic handshake of a reconnecting client expects the login form to follow.
  if (!from_login_form) out.push_back(Packet{Packet::HandshakeAuthRequired{}});
  c.send(out);
}

void GameService::on_handshake(Connection& c, Session& s, const common::HandshakeMessage& m) {
  if (s.version_rejected) {
    common::logging::info(kAuth, "Connection {}: login ignored after a version mismatch", c.id());
    return;
  }
  // Only the login form sends a name; the automatic reconnect handshake does not.
  const bool from_form = m.name.has_value();
  // Missing or empty credentials are not an error: they ask the client for the login form.
  if (!m.pid || !m.key || m.pid->str().empty() || m.key->empty()) {
    c.send(Packet{Packet::HandshakeAuthRequired{}});
    return;
  }
  const std::string& pid = m.pid->str();
  const std::string& key = *m.key;
  // Only the player id gets the text check here. The name gets it only when registering, and the
  // key is only bounded by length.
  if (auto bad = check_text(pid, kMaxPidBytes, "Player id must be 1 to 64 characters without control characters")) {
    refuse_login(c, s, *bad, from_form);
    return;
  }
  // An over-long key is answered as wrong credentials without being hashed.
  if (key.size() > kMaxKeyBytes) {
    refuse_login(c, s, kWrongCredentials, from_form);
    return;
  }
  // found separates a store failure (error) from an unknown player (empty optional).
  auto found = store_.find_account(pid);
  if (!found) {
    common::logging::error(kDbLogTarget, "Looking up player {} failed: {}", pid, found.error());
    refuse_login(c, s, kServerError, from_form);
    return;
  }
  const std::uint64_t id = c.id();
  // Set before work is posted, so on_packet holds every later packet until the outcome is known.
  // Each early return below clears it; otherwise held packets would pile up until the connection
  // is closed.
  s.login_pending = true;
  if (*found) {
    // The hash check runs on the worker pool, and its result is posted back to io_, where
    // sessions_ is used. The worker captures only values, because the session may be gone by then
    // and is looked up afresh by id.
    asio::post(workers_, [this, id, hasher = hasher_, hash = (*found)->key_hash, pid, key,
                          from_form]() {
      const bool ok = hasher.verify(hash, key);
      asio::post(io_, [this, id, pid, key, ok, from_form]() {
        finish_verify(id, pid, key, ok, from_form);
        resume(id);
      });
    });
    return;
  }
  // An unknown id without a name is a failed login and not a registration.
  if (!m.name) {
    s.login_pending = false;
    common::logging::info(kAuth, "Connection {}: unknown player {}", id, pid);
    refuse_login(c, s, kWrongCredentials, from_form);
    return;
  }
  // The bot id prefix starts with '#', so no registered player can take a bot's id.
  if (pid.starts_with('#')) {  // reserved for bots
    s.login_pending = false;
    refuse_login(c, s, "Player id must not start with #", from_form);
    return;
  }
  if (auto bad = check_text(*m.name, kMaxNameBytes, "Name must be 1 to 64 characters without control characters")) {
    s.login_pending = false;
    refuse_login(c, s, *bad, from_form);
    return;
  }
  // Hashing the new key also runs on the worker pool. finish_register then creates the account
  // back on io_.
  asio::post(workers_, [this, id, hasher = hasher_, pid, key, name = *m.name]() {
    auto hash = hasher.hash(key);
    asio::post(io_, [this, id, pid, key, name, hash = std::move(hash)]() mutable {
      finish_register(id, pid, key, name, std::move(hash));
      resume(id);
    });
  });
}

void GameService::finish_verify(std::uint64_t id, std::string pid, std::string key, bool ok,
                                bool from_login_form) {
  std::shared_ptr<Connection> c;
  Session* s = session_of(id, c);
  // The connection closed while the key was being checked, so there is nothing to answer.
  if (!s) return;
  s->login_pending = false;
  if (!ok) {
    common::logging::info(kAuth, "Connection {}: wrong key for player {}", id, pid);
    refuse_login(*c, *s, kWrongCredentials, from_login_form);
    return;
  }
  auto account = load_account(pid);
  if (!account) {
    // Passes false, so the client also gets the login-form prompt.
    refuse_login(*c, *s, kServerError, false);
    return;
  }
  complete_login(*c, *s, *account, key);
}

void GameService::finish_register(std::uint64_t id, std::string pid, std::string key,
                                  std::string name,
                                  common::expected<std::string, std::string> hash) {
  std::shared_ptr<Connection> c;
  Session* s = session_of(id, c);
  if (!s) return;
  s->login_pending = false;
  if (!hash) {
    common::logging::error(kAuth, "Registering player {} failed: {}", pid, hash.error());
    refuse_login(*c, *s, kServerError, true);
    return;
  }
  Account account;
  account.pid = pid;
  account.name = name;
  account.key_hash = std::move(*hash);
  account.gold = kStartingGold;
  account.rating = kStartingRating;
  // Records the admin flag from the settings at registration, in addition to the check in
  // is_admin.
  account.is_admin = settings_.admins.contains(pid);
  // The starter kit draws from the service's rng_.
  const auto inventory = make_starter_inventory(catalogue_, rng_);
  auto created = store_.create_account(account, inventory);
  if (!created) {
    common::logging::error(kDbLogTarget, "Creating player {} failed: {}", pid, created.error());
    refuse_login(*c, *s, kServerError, true);
    return;
  }
  if (!*created) {
    // Someone registered the same id while the key was being hashed.
    refuse_login(*c, *s, kWrongCredentials, true);
    return;
  }
  common::logging::info(kAuth, "Registered player {} ({})", pid, name);
  complete_login(*c, *s, account, key);
}

// The inventory is loaded first, so a store failure refuses the login before any session state
// changes.
void GameService::complete_login(Connection& c, Session& s, const Account& account,
                                 const std::string& key) {
  auto inventory = inventory_packet(account.pid);
  if (!inventory) {
    refuse_login(c, s, kServerError, false);
    return;
  }
  // Setting pid is what marks the session as logged in for process and online_count.
  s.pid = account.pid;
  s.key = key;
  std::vector<Packet> out;
  // All of the login's packets go out in one send, in this order: handshake, profile, settings,
  // inventory, then message of the day.
  out.push_back(Packet{Packet::HandshakeResponse{common::Id(account.pid), key}});
  out.push_back(Packet{Packet::OnUpdatePlayerProfile{to_profile(account, key)}});
  out.push_back(Packet{Packet::ServerSettings{
      common::ServerSettingsMessage{catalogue_.cards(), catalogue_.items(), is_admin(account)}}});
  out.push_back(std::move(*inventory));
  if (settings_.motd)
    out.push_back(Packet{Packet::ServerTitleMessage{common::ServerMessageType::Info, *settings_.motd}});
  // A player whose seat is held is back at his table in the same frame.
  for (auto& packet : matches_->on_login(c.id(), account.pid)) out.push_back(std::move(packet));
  c.send(out);
  common::logging::info(kAuth, "Player {} logged in on connection {}", account.pid, c.id());
}

// ---- helpers -------------------------------------------------------------------------------------

bool GameService::is_admin(const Account& account) const {
  // A player is an admin through either the stored flag or the settings list.
  return account.is_admin || settings_.admins.contains(account.pid);
}

std::optional<Account> GameService::load_account(const std::string& pid) {
  auto found = store_.find_account(pid);
  if (!found) {
    common::logging::error(kDbLogTarget, "Loading player {} failed: {}", pid, found.error());
    return std::nullopt;
  }
  // A player found by lookup but missing now is logged, and the empty optional is returned.
  if (!*found) common::logging::error(kDbLogTarget, "Player {} vanished from the database", pid);
  return *found;
}

std::optional<Packet> GameService::inventory_packet(const std::string& pid) {
  auto stored = store_.load_inventory(pid);
  if (!stored) {
    common::logging::error(kDbLogTarget, "Loading the inventory of {} failed: {}", pid, stored.error());
    return std::nullopt;
  }
  // The inventory is built from the stored rows with the catalogue and the current time, then
  // compressed.
  auto compressed = compress_inventory(to_player_inventory(pid, *stored, catalogue_, now_ms()));
  if (!compressed) {
    common::logging::error(kGame, "Inventory of {}: {}", pid, compressed.error());
    return std::nullopt;
  }
  return Packet{Packet::InventoryOnUpdateCompressed{common::Bytes(std::move(*compressed))}};
}

// skip leaves one connection out; nullptr sends to all of the player's sessions.
void GameService::send_to_player(const std::string& pid, std::span<const Packet> packets,
                                 const Connection* skip) {
  std::vector<std::shared_ptr<Connection>> targets;
  for (auto& [id, s] : sessions_) {
    if (s.pid != pid) continue;
    auto c = s.connection.lock();
    if (c && c.get() != skip) targets.push_back(std::move(c));
  }
  for (auto& c : targets) c->send(packets);  // a send may close and unregister a session
}

void GameService::update_player(const std::string& pid, const Connection* skip,
                                const PlayerUpdate& update) {
  // Each target keeps its session pointer, for the session's key when the profile is built.
  std::vector<std::pair<std::shared_ptr<Connection>, const Session*>> targets;
  for (auto& [id, s] : sessions_) {
    if (s.pid != pid) continue;
    auto c = s.connection.lock();
    if (c && c.get() != skip) targets.emplace_back(std::move(c), &s);
  }
  if (targets.empty()) return;
  std::optional<Account> account;
  // The account and inventory are loaded once for all targets. If either load fails, the whole
  // update is dropped, extras included.
  if (update.profile && !(account = load_account(pid))) return;
  std::optional<Packet> inventory;
  if (update.inventory && !(inventory = inventory_packet(pid))) return;
  // Packets first, sends after: a send that overflows a queue closes and unregisters a session.
  std::vector<std::pair<std::shared_ptr<Connection>, std::vector<Packet>>> out;
  for (auto& [c, s] : targets) {
    std::vector<Packet> packets;
    if (account) packets.push_back(Packet{Packet::OnUpdatePlayerProfile{to_profile(*account, s->key)}});
    if (inventory) packets.push_back(*inventory);
    // Extras come after the profile and the inventory.
    packets.insert(packets.end(), update.extra.begin(), update.extra.end());
    out.emplace_back(std::move(c), std::move(packets));
  }
  for (auto& [c, packets] : out) c->send(packets);
}

// ---- everyday packets ----------------------------------------------------------------------------

void GameService::on_move(Connection& c, Session& s, const common::Id& card,
                          common::Rarity rarity, Place from, Place to) {
  const std::string& pid = *s.pid;
  // moved separates a store failure (error) from a card the player does not hold in the from place
  // (false).
  auto moved = store_.move_card(pid, CardKey{card.str(), static_cast<std::int64_t>(rarity)}, from, to);
  if (!moved) {
    common::logging::error(kDbLogTarget, "Moving {} for {} failed: {}", card.str(), pid, moved.error());
    refuse_change(c, pid);
    return;
  }
  auto inventory = inventory_packet(pid);
  // Without an inventory packet nobody is told, not even the client whose move was refused.
  if (!inventory) return;
  if (!*moved) {
    // The client's copy is out of step with ours: hand it the stored inventory again.
    common::logging::info(kGame, "Player {} moved a card they do not have ({} {})", pid,
                          card.str(), common::rarity_text(rarity));
    c.send(*inventory);
    return;
  }
  // The mover hears every move too: moves are answered in order, so the last inventory the
  // client applies is the one after its last move, whatever it changed in its own copy meanwhile.
  send_to_player(pid, std::span<const Packet>(&*inventory, 1), nullptr);
}

void GameService::refuse_change(Connection& c, const std::string& pid) {
  // The client changed its own copy already: the stored inventory puts it back.
  std::vector<Packet> out{server_error()};
  // If the inventory cannot be loaded, only the error goes out.
  if (auto inventory = inventory_packet(pid)) out.push_back(std::move(*inventory));
  c.send(out);
}

void GameService::on_clear_deck(Connection& c, Session& s) {
  const std::string& pid = *s.pid;
  // Any failure goes to refuse_change, which restores the client's copy from the stored inventory.
  auto moved = store_.clear_deck(pid);
  if (!moved) {
    common::logging::error(kDbLogTarget, "Clearing the deck of {} failed: {}", pid, moved.error());
    refuse_change(c, pid);
    return;
  }
  if (auto inventory = inventory_packet(pid))
    send_to_player(pid, std::span<const Packet>(&*inventory, 1), nullptr);  // the mover too, as a move
}

void GameService::on_gen_cards(Connection& c, Session& s, std::uint64_t n) {
  // Copied and not referenced: a send at the end may close a connection and erase its session, and
  // with it s.pid.
  const std::string pid = *s.pid;
  auto account = load_account(pid);
  if (!account) {
    c.send(server_error());
    return;
  }
  if (!is_admin(*account)) {
    common::logging::warn(kGame, "Player {} asked for cards without administrator rights", pid);
    c.send(Packet{Packet::ServerTitleMessage{common::ServerMessageType::Danger,
                                             "Administrator rights required"}});
    return;
  }
  const auto& pool = catalogue_.collectable();
  // Requests are capped at kMaxAdminCards.
  n = std::min(n, kMaxAdminCards);
  std::vector<const common::Card*> granted;
  // Grants are summed by card and rarity, so the store gets one count per key. Drawing the same
  // card as Rare twice gives that key a count of 2.
  std::map<CardKey, std::int64_t> grants;
  std::vector<common::Rarity> rarities;
  if (!pool.empty()) {
    std::uniform_int_distribution<std::size_t> pick(0, pool.size() - 1);
    // The weights follow the rarity index order: 60% Normal, 25% Rare, 10% Epic, 5% Legendary.
    std::discrete_distribution<int> rarity({60, 25, 10, 5});
    for (std::uint64_t i = 0; i < n; ++i) {
      const auto* card = pool[pick(rng_)];
      const auto r = static_cast<common::Rarity>(rarity(rng_));
      granted.push_back(card);
      rarities.push_back(r);
      ++grants[CardKey{card->id.str(), static_cast<std::int64_t>(r)}];
    }
  }
  // The store is called even when nothing was drawn, as with an empty pool or n = 0.
  if (auto r = store_.add_cards(pid, grants); !r) {
    common::logging::error(kDbLogTarget, "Granting cards to {} failed: {}", pid, r.error());
    c.send(server_error());
    return;
  }
  // One packet per copy: the client adds one copy for each InventoryOnAddCard it receives.
  std::vector<Packet> out;
  out.reserve(granted.size() + 1);
  for (std::size_t i = 0; i < granted.size(); ++i)
    out.push_back(Packet{Packet::InventoryOnAddCard{granted[i]->id, rarities[i], 1}});
  // The profile comes from the account loaded before the grant, since cards do not change it.
  out.push_back(Packet{Packet::OnUpdatePlayerProfile{to_profile(*account, s.key)}});
  common::logging::info(kGame, "Granted {} cards to administrator {}", granted.size(), pid);
  send_to_player(pid, out);
}

void GameService::on_gen_gold(Connection& c, Session& s, std::uint64_t n) {
  const std::string pid = *s.pid;
  auto account = load_account(pid);
  if (!account) {
    c.send(server_error());
    return;
  }
  if (!is_admin(*account)) {
    common::logging::warn(kGame, "Player {} asked for gold without administrator rights", pid);
    c.send(Packet{Packet::ServerTitleMessage{common::ServerMessageType::Danger,
                                             "Administrator rights required"}});
    return;
  }
  // The grant is capped at kMaxAdminGold, and the store returns the new total.
  auto gold = store_.add_gold(pid, static_cast<std::int64_t>(std::min(n, kMaxAdminGold)));
  if (!gold) {
    common::logging::error(kDbLogTarget, "Granting gold to {} failed: {}", pid, gold.error());
    c.send(server_error());
    return;
  }
  // The store's total replaces the loaded one, so the profile shows the balance after the grant.
  account->gold = *gold;
  common::logging::info(kGame, "Granted {} gold to administrator {}", std::min(n, kMaxAdminGold), pid);
  // Each connection gets the profile with its own login key. Collected first: a send that
  // overflows a queue closes that connection and removes its session.
  std::vector<std::pair<std::shared_ptr<Connection>, Packet>> targets;
  // Each target's packet is built with that session's own key.
  for (auto& [id, other] : sessions_) {
    if (other.pid != pid) continue;
    if (auto conn = other.connection.lock())
      targets.emplace_back(std::move(conn),
                           Packet{Packet::OnUpdatePlayerProfile{to_profile(*account, other.key)}});
  }
  for (auto& [conn, packet] : targets) conn->send(packet);
}

void GameService::on_leader_board(Connection& c) {
  // kLeaderBoardSize limits the number of rows read.
  auto rows = store_.leaders(kLeaderBoardSize);
  if (!rows) {
    common::logging::error(kDbLogTarget, "Reading the leader board failed: {}", rows.error());
    c.send(server_error());
    return;
  }
  std::vector<common::LeaderBoardEntry> entries;
  entries.reserve(rows->size());
  // Places go out counted from 0; the client shows place + 1.
  std::uint64_t place = 0;
  // Each entry gets its place, counted from 0 in row order, the name (moved out of the row) and
  // the rating.
  for (auto& row : *rows) entries.emplace_back(place++, std::move(row.name), row.rating);
  c.send(Packet{Packet::LeaderBoardResponse{std::move(entries)}});
}

}  // namespace server
