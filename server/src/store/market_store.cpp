// Market lots in SQLite (see market_store.hpp).
#include "store/market_store.hpp"

#include <limits>

#include "match/rules.hpp"

namespace server {
namespace {

// Equal to Place::Backpack's value in the account store. Market sales take goods only from the
// backpack, and returns and purchases put them back only there.
constexpr std::int64_t kCardPlaceBackpack = 1;  // Place::Backpack of the account store

// The columns every lot read returns, in read_lot's order.
#define LOT_FIELDS \
  "l.kind, l.good, l.rarity, l.quantity, l.price, l.sort_name, l.token, l.listed_at, l.expires_at "
// The LEFT JOIN leaves the name NULL when the seller's account row is missing; COALESCE turns that
// into an empty string. Column positions 0..11 must match the indices read_lot reads.
#define LOT_COLUMNS "l.lot_id, l.seller, COALESCE(a.name, ''), " LOT_FIELDS

// Open lots matching the optional search (?2, lower-case) from offset ?3.
#define OPEN_FILTER                                                                        \
  "WHERE l.expires_at > ?1 AND (?2 IS NULL OR instr(lower(l.sort_name), ?2) > 0 OR "      \
  "instr(lower(l.good), ?2) > 0) "
// The aliases l and a are the ones LOT_COLUMNS and OPEN_FILTER refer to, so these macros only work
// together.
#define FROM_LOTS "FROM market_lots l LEFT JOIN accounts a ON a.pid = l.seller "
// A page by seller: accounts by name first. Names need not be unique, so each group of equal names
// is sorted by lot id; the inner query does that over the covering index (ids and names only), and
// only the page it picks is read from the table.
#define SELLER_PAGE(dir)                                                                         \
  "SELECT l.lot_id, l.seller, p.name, " LOT_FIELDS                                               \
  "FROM (SELECT l.lot_id AS lot_id, a.name AS name FROM accounts a CROSS JOIN market_lots l "    \
  "INDEXED BY market_lots_open_by_seller ON l.seller = a.pid " OPEN_FILTER "ORDER BY a.name " dir \
  ", l.lot_id ASC " ONE_PAGE ") p CROSS JOIN market_lots l ON l.lot_id = p.lot_id "              \
  "ORDER BY p.name " dir ", p.lot_id ASC"
// Defined after SELLER_PAGE uses it; that works because macros expand where they are used, and
// every use comes later. The offset ?3 is bound to page times the page size.
#define ONE_PAGE "LIMIT 100 OFFSET ?3"

// Ties the literal 100 in ONE_PAGE to kMarketPage, so changing the page size fails to compile
// until the LIMIT text is changed too.
static_assert(rules::kMarketPage == 100, "the page statements spell the page size out");

}  // namespace

// The statements are prepared on the given connection and kept, so that connection must outlive
// the store. The market_lots table comes from AccountStore's schema, so the account store has to
// be opened on the file first or preparation fails.
sql::Result<MarketStore> MarketStore::open(sql::Connection& db) {
  MarketStore store(db);
  if (auto r = store.prepare_all(); !r) return sql::fail(r);
  return store;
}

// The error carries the failing SQL text, since a bare message would not say which of the many
// statements failed to prepare.
sql::Result<void> MarketStore::prepare_all() {
  struct Entry {
    sql::Statement* target;
    const char* text;
  };
  const Entry entries[] = {
      {&page_newest_, "SELECT " LOT_COLUMNS FROM_LOTS OPEN_FILTER "ORDER BY l.lot_id DESC " ONE_PAGE},
      {&page_price_asc_,
       "SELECT " LOT_COLUMNS FROM_LOTS OPEN_FILTER "ORDER BY l.price ASC, l.lot_id ASC " ONE_PAGE},
      {&page_price_desc_,
       "SELECT " LOT_COLUMNS FROM_LOTS OPEN_FILTER "ORDER BY l.price DESC, l.lot_id ASC " ONE_PAGE},
      {&page_name_asc_,
       "SELECT " LOT_COLUMNS FROM_LOTS OPEN_FILTER "ORDER BY l.sort_name ASC, l.lot_id ASC " ONE_PAGE},
      {&page_name_desc_,
       "SELECT " LOT_COLUMNS FROM_LOTS OPEN_FILTER "ORDER BY l.sort_name DESC, l.lot_id ASC " ONE_PAGE},
      {&page_seller_asc_, SELLER_PAGE("ASC")},
      {&page_seller_desc_, SELLER_PAGE("DESC")},
      {&count_open_, "SELECT COUNT(*) FROM market_lots WHERE seller = ?1 AND expires_at > ?2"},
      {&insert_lot_,
       "INSERT INTO market_lots (seller, kind, good, rarity, quantity, price, sort_name, token, "
       "listed_at, expires_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10)"},
      {&find_lot_,
       "SELECT " LOT_COLUMNS FROM_LOTS
       "WHERE l.lot_id = ?1 AND l.token = ?2 AND l.expires_at > ?3"},
      {&find_lot_any_, "SELECT " LOT_COLUMNS FROM_LOTS "WHERE l.lot_id = ?1"},
      {&delete_lot_, "DELETE FROM market_lots WHERE lot_id = ?1 AND token = ?2"},
      // Read once, in the expiry index's order: the sweep costs what the expired lots cost.
      {&expired_ids_,
       "SELECT lot_id FROM market_lots WHERE expires_at <= ?1 ORDER BY expires_at, lot_id"},
      {&all_lots_, "SELECT " LOT_COLUMNS FROM_LOTS "ORDER BY l.lot_id"},
      {&account_exists_, "SELECT gold FROM accounts WHERE pid = ?1"},
      {&take_gold_, "UPDATE accounts SET gold = gold - ?2 WHERE pid = ?1 AND gold >= ?2"},
      {&add_gold_,
       "UPDATE accounts SET gold = CASE WHEN gold > 9223372036854775807 - ?2 "
       "THEN 9223372036854775807 ELSE gold + ?2 END WHERE pid = ?1"},
      {&take_card_,
       "UPDATE cards SET count = count - ?5 "
       "WHERE pid = ?1 AND place = ?2 AND card = ?3 AND rarity = ?4 AND count >= ?5"},
      {&delete_empty_cards_, "DELETE FROM cards WHERE pid = ?1 AND count = 0"},
      {&add_card_,
       "INSERT INTO cards (pid, place, card, rarity, count) VALUES (?1, ?2, ?3, ?4, ?5) "
       "ON CONFLICT (pid, place, card, rarity) DO UPDATE SET count = count + excluded.count"},
      // Item rows never hold 0 (the table checks count > 0): the last units delete the row.
      {&take_all_items_, "DELETE FROM items WHERE pid = ?1 AND item = ?2 AND count = ?3"},
      {&take_some_items_,
       "UPDATE items SET count = count - ?3 WHERE pid = ?1 AND item = ?2 AND count > ?3"},
      {&add_items_,
       "INSERT INTO items (pid, item, count) VALUES (?1, ?2, ?3) "
       "ON CONFLICT (pid, item) DO UPDATE SET count = count + excluded.count"},
  };
  for (const auto& e : entries) {
    auto stmt = db_->prepare(e.text);
    if (!stmt) return common::unexpected(sql::Error(stmt.error() + " in: " + e.text));
    *e.target = std::move(*stmt);
  }
  return {};
}

#undef LOT_FIELDS
#undef LOT_COLUMNS
#undef OPEN_FILTER
#undef FROM_LOTS
#undef SELLER_PAGE
#undef ONE_PAGE

// Steps the caller's statement once and does not reset it; callers reset. A finished statement
// gives an empty optional. Kind 1 maps to Item and any other value to Card.
sql::Result<std::optional<StoredLot>> MarketStore::read_lot(sql::Statement& s) {
  auto row = s.step();
  if (!row) return sql::fail(row);
  if (!*row) return std::optional<StoredLot>{};
  StoredLot lot;
  lot.lot_id = s.column_int(0);
  lot.seller = s.column_text(1);
  lot.seller_name = s.column_text(2);
  lot.kind = s.column_int(3) == 1 ? LotKind::Item : LotKind::Card;
  lot.good = s.column_text(4);
  lot.rarity = s.column_int(5);
  lot.quantity = s.column_int(6);
  lot.price = s.column_int(7);
  lot.sort_name = s.column_text(8);
  lot.token = s.column_text(9);
  lot.listed_at = s.column_int(10);
  lot.expires_at = s.column_int(11);
  return std::optional<StoredLot>{std::move(lot)};
}

// Cards use one guarded UPDATE (count >= quantity), then zero rows are deleted. Items first try
// deleting a stack exactly equal to quantity, then lowering a strictly larger one. For a stack of
// 5: selling 5 deletes the row, 3 leaves 2, and 7 changes nothing and returns false. A
// non-positive quantity returns false without touching the database.
sql::Result<bool> MarketStore::take_goods(const std::string& pid, LotKind kind,
                                          const std::string& good, std::int64_t rarity,
                                          std::int64_t quantity) {
  if (quantity <= 0) return false;
  if (kind == LotKind::Card) {
    take_card_.reset();
    take_card_.bind(1, pid).bind(2, kCardPlaceBackpack).bind(3, good).bind(4, rarity)
        .bind(5, quantity);
    if (auto r = take_card_.run(); !r) return sql::fail(r);
    if (db_->changes() == 0) return false;
    delete_empty_cards_.reset();
    delete_empty_cards_.bind(1, pid);
    if (auto r = delete_empty_cards_.run(); !r) return sql::fail(r);
    return true;
  }
  take_all_items_.reset();
  take_all_items_.bind(1, pid).bind(2, good).bind(3, quantity);
  if (auto r = take_all_items_.run(); !r) return sql::fail(r);
  if (db_->changes() == 1) return true;
  take_some_items_.reset();
  take_some_items_.bind(1, pid).bind(2, good).bind(3, quantity);
  if (auto r = take_some_items_.run(); !r) return sql::fail(r);
  return db_->changes() == 1;
}

// Upserts the lot's goods into pid's backpack or items, adding to any stack already there.
sql::Result<void> MarketStore::give_goods(const std::string& pid, const StoredLot& lot) {
  if (lot.kind == LotKind::Card) {
    add_card_.reset();
    add_card_.bind(1, pid).bind(2, kCardPlaceBackpack).bind(3, lot.good).bind(4, lot.rarity)
        .bind(5, lot.quantity);
    return add_card_.run();
  }
  add_items_.reset();
  add_items_.bind(1, pid).bind(2, lot.good).bind(3, lot.quantity);
  return add_items_.run();
}

// The open-lot count, the removal of the goods and the insert run in one transaction, so goods
// leave the inventory only if the lot row is written. Lots past their expiry but not yet swept do
// not count toward max_open_lots.
sql::Result<SellOutcome> MarketStore::sell(const NewLot& lot, std::int64_t now_ms,
                                           std::size_t max_open_lots) {
  auto tx = sql::Transaction::begin(*db_);
  if (!tx) return sql::fail(tx);
  count_open_.reset();
  count_open_.bind(1, lot.seller).bind(2, now_ms);
  auto row = count_open_.step();
  if (!row) return sql::fail(row);
  // COUNT(*) always returns a row; the 0 covers the case where step reports none.
  const std::int64_t open = *row ? count_open_.column_int(0) : 0;
  count_open_.reset();
  if (open >= static_cast<std::int64_t>(max_open_lots)) return SellOutcome::TooManyLots;
  auto taken = take_goods(lot.seller, lot.kind, lot.good, lot.rarity, lot.quantity);
  if (!taken) return sql::fail(taken);
  if (!*taken) return SellOutcome::NotHeld;  // the guard rolls back
  insert_lot_.reset();
  insert_lot_.bind(1, lot.seller).bind(2, static_cast<std::int64_t>(lot.kind)).bind(3, lot.good)
      .bind(4, lot.rarity).bind(5, lot.quantity).bind(6, lot.price).bind(7, lot.sort_name)
      .bind(8, lot.token).bind(9, lot.listed_at).bind(10, lot.expires_at);
  if (auto r = insert_lot_.run(); !r) return sql::fail(r);
  if (auto r = tx->commit(); !r) return sql::fail(r);
  return SellOutcome::Listed;
}

// Pages above 10^12 return an empty list, which keeps page * 100 (at most 10^14) within int64 for
// the offset. NoSort always uses newest-first by lot id and ignores the direction.
sql::Result<std::vector<StoredLot>> MarketStore::query(common::MarketSort sort,
                                                       common::SortDirection dir,
                                                       std::uint64_t page,
                                                       const std::optional<std::string>& search,
                                                       std::int64_t now_ms) {
  std::vector<StoredLot> out;
  constexpr std::uint64_t kMaxPage = 1'000'000'000'000ULL;
  if (page > kMaxPage) return out;
  const bool asc = dir == common::SortDirection::Asc;
  sql::Statement* s = &page_newest_;
  switch (sort) {
    case common::MarketSort::NoSort: s = &page_newest_; break;
    case common::MarketSort::Price: s = asc ? &page_price_asc_ : &page_price_desc_; break;
    case common::MarketSort::Name: s = asc ? &page_name_asc_ : &page_name_desc_; break;
    case common::MarketSort::Seller: s = asc ? &page_seller_asc_ : &page_seller_desc_; break;
  }
  s->reset();
  s->bind(1, now_ms);
  if (search) s->bind(2, *search);  // unbound stays NULL: no search
  // For example, page 3 binds offset 300, so rows 300..399 of the sorted list come back.
  s->bind(3, static_cast<std::int64_t>(page * rules::kMarketPage));
  out.reserve(rules::kMarketPage);
  for (;;) {
    auto lot = read_lot(*s);
    if (!lot) return sql::fail(lot);
    if (!*lot) break;
    out.push_back(std::move(**lot));
  }
  s->reset();
  return out;
}

// The delete matches both id and token, so once a lot is gone a second call finds no row, returns
// false and gives nothing. Goods therefore go back at most once. The caller supplies the
// transaction.
sql::Result<bool> MarketStore::return_and_delete(const StoredLot& lot) {
  delete_lot_.reset();
  delete_lot_.bind(1, lot.lot_id).bind(2, lot.token);
  if (auto r = delete_lot_.run(); !r) return sql::fail(r);
  if (db_->changes() != 1) return false;
  if (auto r = give_goods(lot.seller, lot); !r) return sql::fail(r);
  return true;
}

// The lot must match id and token and still be open. A seller buying their own lot withdraws it:
// goods go back and no gold moves. Otherwise gold leaves the buyer, the seller is paid, the goods
// move and the lot row is deleted, all before one commit.
sql::Result<BuyResult> MarketStore::buy(std::int64_t lot_id, std::string_view token,
                                        std::string_view buyer, std::int64_t now_ms) {
  auto tx = sql::Transaction::begin(*db_);
  if (!tx) return sql::fail(tx);
  BuyResult result;
  find_lot_.reset();
  find_lot_.bind(1, lot_id).bind(2, token).bind(3, now_ms);
  auto found = read_lot(find_lot_);
  find_lot_.reset();
  if (!found) return sql::fail(found);
  if (!*found) return result;  // NoSeller
  result.lot = std::move(**found);
  const StoredLot& lot = result.lot;

  account_exists_.reset();
  account_exists_.bind(1, buyer);
  auto row = account_exists_.step();
  account_exists_.reset();
  if (!row) return sql::fail(row);
  if (!*row) {
    result.outcome = BuyOutcome::NoBuyer;
    return result;
  }

  const std::string buyer_pid(buyer);
  if (buyer_pid == lot.seller) {
    auto closed = return_and_delete(lot);
    if (!closed) return sql::fail(closed);
    if (!*closed) {
      result.outcome = BuyOutcome::NoSeller;
      return result;
    }
    if (auto r = tx->commit(); !r) return sql::fail(r);
    result.outcome = BuyOutcome::Withdrawn;
    return result;
  }

  take_gold_.reset();
  take_gold_.bind(1, buyer).bind(2, lot.price);
  if (auto r = take_gold_.run(); !r) return sql::fail(r);
  // The buyer's row exists (checked above), so no change here means the gold >= price guard
  // failed.
  if (db_->changes() != 1) {
    result.outcome = BuyOutcome::NoGold;
    return result;
  }
  // The CASE caps the seller's gold at the int64 maximum instead of overflowing. For example, gold
  // at max-10 plus a price of 50 stores max.
  add_gold_.reset();
  add_gold_.bind(1, lot.seller).bind(2, lot.price);
  if (auto r = add_gold_.run(); !r) return sql::fail(r);
  if (auto r = give_goods(buyer_pid, lot); !r) return sql::fail(r);
  delete_lot_.reset();
  delete_lot_.bind(1, lot.lot_id).bind(2, lot.token);
  if (auto r = delete_lot_.run(); !r) return sql::fail(r);
  if (db_->changes() != 1) {
    result.outcome = BuyOutcome::NoSeller;  // the guard rolls every change back
    return result;
  }
  if (auto r = tx->commit(); !r) return sql::fail(r);
  result.outcome = BuyOutcome::Bought;
  return result;
}

// The ids are collected and the statement reset before anything is closed, so the deletes never
// run under an active read of the same table. Each lot closes in its own transaction, so one
// failure does not undo the others. Only the first error is kept. A read error stops collecting,
// but the ids already read are still closed.
MarketStore::Sweep MarketStore::expire(std::int64_t now_ms) {
  Sweep sweep;
  std::vector<std::int64_t> ids;
  expired_ids_.reset();
  expired_ids_.bind(1, now_ms);
  for (;;) {
    auto row = expired_ids_.step();
    if (!row) {
      sweep.error = row.error();
      break;
    }
    if (!*row) break;
    ids.push_back(expired_ids_.column_int(0));
  }
  expired_ids_.reset();
  // A lot that fails is left for the next sweep; the others still go back to their sellers.
  for (const std::int64_t id : ids) {
    auto closed = close_and_read(id);
    if (!closed) {
      if (!sweep.error) sweep.error = closed.error();
      continue;
    }
    if (*closed) sweep.closed.push_back(std::move(**closed));
  }
  return sweep;
}

// Looks the lot up by id alone, with no token or expiry filter, so close_lot can also close a lot
// that is still open. An empty result means the lot no longer exists.
sql::Result<std::optional<StoredLot>> MarketStore::close_and_read(std::int64_t lot_id) {
  auto tx = sql::Transaction::begin(*db_);
  if (!tx) return sql::fail(tx);
  find_lot_any_.reset();
  find_lot_any_.bind(1, lot_id);
  auto lot = read_lot(find_lot_any_);
  find_lot_any_.reset();
  if (!lot) return sql::fail(lot);
  if (!*lot) return std::optional<StoredLot>{};  // bought or withdrawn since the ids were read
  auto done = return_and_delete(**lot);
  if (!done) return sql::fail(done);
  if (!*done) return std::optional<StoredLot>{};
  if (auto r = tx->commit(); !r) return sql::fail(r);
  return std::move(*lot);
}

// Returns every stored lot, expired ones included, in lot id order.
sql::Result<std::vector<StoredLot>> MarketStore::all() {
  std::vector<StoredLot> out;
  all_lots_.reset();
  for (;;) {
    auto lot = read_lot(all_lots_);
    if (!lot) return sql::fail(lot);
    if (!*lot) break;
    out.push_back(std::move(**lot));
  }
  all_lots_.reset();
  return out;
}

// True only when the lot still existed and its goods went back to the seller.
sql::Result<bool> MarketStore::close_lot(std::int64_t lot_id) {
  auto closed = close_and_read(lot_id);
  if (!closed) return sql::fail(closed);
  return closed->has_value();
}

}  // namespace server
