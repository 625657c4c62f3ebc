// SQLite-backed accounts and inventories (see account_store.hpp).
#include "store/account_store.hpp"

#include <limits>

namespace server {
namespace {

// Runs in full on every open. Each CREATE uses IF NOT EXISTS, so reopening an existing file keeps
// its tables and rows. The cards count may be 0, so a row can sit at zero between take_card_ and
// delete_empty_cards_. Items must stay above 0, so removing the last units deletes the item row
// instead. The market_lots CHECK clauses make out-of-range kinds, rarities, quantities and prices
// fail at insert time.
constexpr const char* kSchema = R"(
PRAGMA journal_mode = WAL;
PRAGMA synchronous = NORMAL;
CREATE TABLE IF NOT EXISTS accounts (
  pid TEXT PRIMARY KEY,
  name TEXT NOT NULL,
  key_hash TEXT NOT NULL,
  gold INTEGER NOT NULL,
  last_poor_bonus INTEGER NOT NULL DEFAULT 0,
  rating INTEGER NOT NULL,
  games INTEGER NOT NULL DEFAULT 0,
  wins INTEGER NOT NULL DEFAULT 0,
  loses INTEGER NOT NULL DEFAULT 0,
  is_admin INTEGER NOT NULL DEFAULT 0
);
CREATE TABLE IF NOT EXISTS cards (
  pid TEXT NOT NULL REFERENCES accounts(pid),
  place INTEGER NOT NULL,
  card TEXT NOT NULL,
  rarity INTEGER NOT NULL,
  count INTEGER NOT NULL CHECK (count >= 0),
  PRIMARY KEY (pid, place, card, rarity)
);
CREATE TABLE IF NOT EXISTS items (
  pid TEXT NOT NULL REFERENCES accounts(pid),
  item TEXT NOT NULL,
  count INTEGER NOT NULL CHECK (count > 0),
  PRIMARY KEY (pid, item)
);
CREATE INDEX IF NOT EXISTS accounts_by_rating ON accounts (rating DESC, name);
-- Match ids count on across server runs.
CREATE TABLE IF NOT EXISTS match_numbers (name TEXT PRIMARY KEY, next INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS match_stakes (
  match_id TEXT NOT NULL,
  pid TEXT NOT NULL REFERENCES accounts(pid),
  stake INTEGER NOT NULL CHECK (stake > 0),
  PRIMARY KEY (match_id, pid)
);
CREATE TABLE IF NOT EXISTS market_lots (
  lot_id INTEGER PRIMARY KEY AUTOINCREMENT,
  seller TEXT NOT NULL REFERENCES accounts(pid),
  kind INTEGER NOT NULL CHECK (kind IN (0, 1)),
  good TEXT NOT NULL,
  rarity INTEGER NOT NULL CHECK (rarity BETWEEN 0 AND 3),
  quantity INTEGER NOT NULL CHECK (quantity > 0),
  price INTEGER NOT NULL CHECK (price BETWEEN 1 AND 999999),
  sort_name TEXT NOT NULL,
  token TEXT NOT NULL,
  listed_at INTEGER NOT NULL,
  expires_at INTEGER NOT NULL
);
CREATE INDEX IF NOT EXISTS market_lots_by_expiry ON market_lots (expires_at);
CREATE INDEX IF NOT EXISTS market_lots_by_seller ON market_lots (seller);
-- One index per sort and direction, so a page reads about one page of rows however many lots
-- are stored (lot_id, the row id, is the tie-break in ascending order either way).
CREATE INDEX IF NOT EXISTS market_lots_by_price ON market_lots (price);
CREATE INDEX IF NOT EXISTS market_lots_by_price_desc ON market_lots (price DESC);
CREATE INDEX IF NOT EXISTS market_lots_by_name ON market_lots (sort_name);
CREATE INDEX IF NOT EXISTS market_lots_by_name_desc ON market_lots (sort_name DESC);
CREATE INDEX IF NOT EXISTS accounts_by_name ON accounts (name);
-- A page by seller walks the accounts by name and, for each, its open lots; the group of equal names
-- is sorted by lot id from this index alone, so only the page's rows are read from the table.
CREATE INDEX IF NOT EXISTS market_lots_open_by_seller ON market_lots (seller, expires_at, sort_name, good);
)";

// Uses the GCC/Clang overflow builtin. On overflow, the sign of b gives the direction, because
// only a positive b can push past the top. For example, a = max-5 and b = 10 gives max; a = min+1
// and b = -3 gives min.
std::int64_t saturating_add(std::int64_t a, std::int64_t b) {
  std::int64_t out = 0;
  if (__builtin_add_overflow(a, b, &out))
    return b > 0 ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int64_t>::min();
  return out;
}

}  // namespace

// The order matters: connect, apply the schema, then prepare. Preparing first would fail on
// statements naming tables that do not exist yet. On any failure the error is returned and no
// store is built.
sql::Result<AccountStore> AccountStore::open(const std::string& path) {
  auto conn = sql::Connection::open(path);
  if (!conn) return sql::fail(conn);
  if (auto r = conn->exec(kSchema); !r) return sql::fail(r);
  AccountStore store(std::move(*conn));
  if (auto r = store.prepare_all(); !r) return sql::fail(r);
  return store;
}

// Each entry pairs a member statement with its SQL, so every statement is compiled once here and
// then reused with reset and bind. The ?N numbers in each text must match the bind indices used by
// the methods below. The first failure stops the loop; open then discards the half-prepared store.
sql::Result<void> AccountStore::prepare_all() {
  struct Entry {
    sql::Statement* target;
    const char* text;
  };
  const Entry entries[] = {
      {&find_account_,
       "SELECT pid, name, key_hash, gold, last_poor_bonus, rating, games, wins, loses, is_admin "
       "FROM accounts WHERE pid = ?1"},
      {&insert_account_,
       "INSERT OR IGNORE INTO accounts (pid, name, key_hash, gold, last_poor_bonus, rating, games, "
       "wins, loses, is_admin) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10)"},
      {&set_admin_, "UPDATE accounts SET is_admin = ?2 WHERE pid = ?1"},
      {&select_cards_,
       "SELECT place, card, rarity, count FROM cards WHERE pid = ?1 ORDER BY place, card, rarity"},
      {&select_items_, "SELECT item, count FROM items WHERE pid = ?1 ORDER BY item"},
      {&take_card_,
       "UPDATE cards SET count = count - 1 "
       "WHERE pid = ?1 AND place = ?2 AND card = ?3 AND rarity = ?4 AND count > 0"},
      {&upsert_card_,
       "INSERT INTO cards (pid, place, card, rarity, count) VALUES (?1, ?2, ?3, ?4, ?5) "
       "ON CONFLICT (pid, place, card, rarity) DO UPDATE SET count = count + excluded.count"},
      {&delete_empty_cards_, "DELETE FROM cards WHERE pid = ?1 AND count = 0"},
      {&insert_item_,
       "INSERT INTO items (pid, item, count) VALUES (?1, ?2, ?3) "
       "ON CONFLICT (pid, item) DO UPDATE SET count = count + excluded.count"},
      {&select_place_, "SELECT card, rarity, count FROM cards WHERE pid = ?1 AND place = ?2"},
      {&delete_place_, "DELETE FROM cards WHERE pid = ?1 AND place = ?2"},
      {&select_gold_, "SELECT gold FROM accounts WHERE pid = ?1"},
      {&update_gold_, "UPDATE accounts SET gold = ?2 WHERE pid = ?1"},
      {&leaders_, "SELECT name, rating FROM accounts ORDER BY rating DESC, name ASC LIMIT ?1"},
  };
  for (const auto& e : entries) {
    auto stmt = db_.prepare(e.text);
    if (!stmt) return sql::fail(stmt);
    *e.target = std::move(*stmt);
  }
  return {};
}

// pid is the primary key, so one step yields at most one row. No row is an empty optional, not an
// error. Column indices follow the SELECT list, so reordering that list means changing every
// column_* call below.
sql::Result<std::optional<Account>> AccountStore::find_account(std::string_view pid) {
  auto& s = find_account_;
  s.reset();
  s.bind(1, pid);
  auto row = s.step();
  if (!row) return sql::fail(row);
  if (!*row) return std::optional<Account>{};
  Account a;
  a.pid = s.column_text(0);
  a.name = s.column_text(1);
  a.key_hash = s.column_text(2);
  a.gold = s.column_int(3);
  a.last_poor_bonus = s.column_int(4);
  a.rating = s.column_int(5);
  a.games = s.column_int(6);
  a.wins = s.column_int(7);
  a.loses = s.column_int(8);
  a.is_admin = s.column_int(9) != 0;
  // Resets once the row is copied, so the statement is not left active over the accounts table
  // until its next use.
  s.reset();
  return std::optional<Account>{std::move(a)};
}

// The account row and the whole starting inventory commit together or not at all. INSERT OR IGNORE
// turns a taken pid into zero changed rows instead of a constraint error, which is how the false
// result is detected.
sql::Result<bool> AccountStore::create_account(const Account& a, const StoredInventory& inv) {
  auto tx = sql::Transaction::begin(db_);
  if (!tx) return sql::fail(tx);
  auto& s = insert_account_;
  s.reset();
  s.bind(1, a.pid).bind(2, a.name).bind(3, a.key_hash).bind(4, a.gold).bind(5, a.last_poor_bonus)
      .bind(6, a.rating).bind(7, a.games).bind(8, a.wins).bind(9, a.loses)
      .bind(10, std::int64_t{a.is_admin ? 1 : 0});
  if (auto r = s.run(); !r) return sql::fail(r);
  if (db_.changes() == 0) return false;  // id taken; the guard rolls back
  // Walks deck then backpack as (place, map pointer) pairs, so both maps go through the same
  // add_count upsert.
  for (const auto& [place, cards] :
       {std::pair{Place::Deck, &inv.deck}, std::pair{Place::Backpack, &inv.backpack}}) {
    for (const auto& [card, count] : *cards) {
      if (count <= 0) continue;
      if (auto r = add_count(a.pid, card, place, count); !r) return sql::fail(r);
    }
  }
  // Non-positive counts are skipped because the items table rejects them. Items go through the
  // upsert, so a repeated item id in the vector adds up instead of failing. For example, ("x",2)
  // and ("x",3) store 5.
  for (const auto& [item, count] : inv.items) {
    if (count <= 0) continue;
    insert_item_.reset();
    insert_item_.bind(1, a.pid).bind(2, item).bind(3, count);
    if (auto r = insert_item_.run(); !r) return sql::fail(r);
  }
  if (auto r = tx->commit(); !r) return sql::fail(r);
  return true;
}

// An unknown pid updates no row and still reports success; the changed-row count is not checked
// here.
sql::Result<void> AccountStore::set_admin(std::string_view pid, bool is_admin) {
  set_admin_.reset();
  set_admin_.bind(1, pid).bind(2, std::int64_t{is_admin ? 1 : 0});
  return set_admin_.run();
}

// Rows arrive ordered by place, card and rarity. A place of 0 fills the deck map; any other value
// fills the backpack. Items are appended in the SELECT's item order, which keeps the vector
// ordered by item id.
sql::Result<StoredInventory> AccountStore::load_inventory(std::string_view pid) {
  StoredInventory inv;
  auto& c = select_cards_;
  c.reset();
  c.bind(1, pid);
  for (;;) {
    auto row = c.step();
    if (!row) return sql::fail(row);
    if (!*row) break;
    const auto place = static_cast<Place>(c.column_int(0));
    CardKey key{c.column_text(1), c.column_int(2)};
    (place == Place::Deck ? inv.deck : inv.backpack)[std::move(key)] += c.column_int(3);
  }
  c.reset();
  auto& i = select_items_;
  i.reset();
  i.bind(1, pid);
  for (;;) {
    auto row = i.step();
    if (!row) return sql::fail(row);
    if (!*row) break;
    inv.items.emplace_back(i.column_text(0), i.column_int(1));
  }
  i.reset();
  return inv;
}

// Inserts a new row or adds to the existing count. For example, a stack of 2 plus count 3 becomes
// 5.
sql::Result<void> AccountStore::add_count(std::string_view pid, const CardKey& card, Place place,
                                          std::int64_t count) {
  upsert_card_.reset();
  upsert_card_.bind(1, pid).bind(2, static_cast<std::int64_t>(place)).bind(3, card.id)
      .bind(4, card.rarity).bind(5, count);
  return upsert_card_.run();
}

// The count > 0 guard keeps the decrement from going below zero. No change means either no row or
// a row already at 0. The cleanup then deletes every zero-count card row of the player, not just
// this card's.
sql::Result<bool> AccountStore::take_one(std::string_view pid, const CardKey& card, Place place) {
  take_card_.reset();
  take_card_.bind(1, pid).bind(2, static_cast<std::int64_t>(place)).bind(3, card.id)
      .bind(4, card.rarity);
  if (auto r = take_card_.run(); !r) return sql::fail(r);
  if (db_.changes() == 0) return false;
  delete_empty_cards_.reset();
  delete_empty_cards_.bind(1, pid);
  if (auto r = delete_empty_cards_.run(); !r) return sql::fail(r);
  return true;
}

// Equal places are refused before any transaction starts. The take and the add share one
// transaction, so a failed add leaves the taken copy uncommitted.
sql::Result<bool> AccountStore::move_card(std::string_view pid, const CardKey& card, Place from,
                                          Place to) {
  if (from == to) return false;
  auto tx = sql::Transaction::begin(db_);
  if (!tx) return sql::fail(tx);
  auto taken = take_one(pid, card, from);
  if (!taken) return sql::fail(taken);
  if (!*taken) return false;
  if (auto r = add_count(pid, card, to, 1); !r) return sql::fail(r);
  if (auto r = tx->commit(); !r) return sql::fail(r);
  return true;
}

// The deck is read fully into a map before anything is written, so the upserts and the delete do
// not touch rows the SELECT is still stepping through. For example, a deck of {A,0}:2 and {B,1}:1
// adds 2 and 1 to the backpack and returns 3. An empty deck returns 0 and still commits.
sql::Result<std::int64_t> AccountStore::clear_deck(std::string_view pid) {
  auto tx = sql::Transaction::begin(db_);
  if (!tx) return sql::fail(tx);
  std::map<CardKey, std::int64_t> deck;
  auto& s = select_place_;
  s.reset();
  s.bind(1, pid).bind(2, static_cast<std::int64_t>(Place::Deck));
  for (;;) {
    auto row = s.step();
    if (!row) return sql::fail(row);
    if (!*row) break;
    deck[CardKey{s.column_text(0), s.column_int(1)}] += s.column_int(2);
  }
  s.reset();
  std::int64_t moved = 0;
  for (const auto& [card, count] : deck) {
    if (auto r = add_count(pid, card, Place::Backpack, count); !r) return sql::fail(r);
    moved += count;
  }
  // Deletes all deck rows only after every backpack add succeeded, inside the same transaction, so
  // copies are never lost in between.
  delete_place_.reset();
  delete_place_.bind(1, pid).bind(2, static_cast<std::int64_t>(Place::Deck));
  if (auto r = delete_place_.run(); !r) return sql::fail(r);
  if (auto r = tx->commit(); !r) return sql::fail(r);
  return moved;
}

// Non-positive counts are skipped. All adds commit together, and an empty map commits an empty
// transaction.
sql::Result<void> AccountStore::add_cards(std::string_view pid,
                                          const std::map<CardKey, std::int64_t>& cards) {
  auto tx = sql::Transaction::begin(db_);
  if (!tx) return sql::fail(tx);
  for (const auto& [card, count] : cards) {
    if (count <= 0) continue;
    if (auto r = add_count(pid, card, Place::Backpack, count); !r) return sql::fail(r);
  }
  return tx->commit();
}

// The read, the saturating add and the write happen in one transaction, so the returned balance is
// the one stored. A negative amount lowers the balance; for example, 100 with -30 stores and
// returns 70. There is no zero floor here, only saturation at the int64 limits.
sql::Result<std::int64_t> AccountStore::add_gold(std::string_view pid, std::int64_t amount) {
  auto tx = sql::Transaction::begin(db_);
  if (!tx) return sql::fail(tx);
  select_gold_.reset();
  select_gold_.bind(1, pid);
  auto row = select_gold_.step();
  if (!row) return sql::fail(row);
  if (!*row) return common::unexpected(sql::Error{"no such account"});
  const std::int64_t gold = saturating_add(select_gold_.column_int(0), amount);
  select_gold_.reset();
  update_gold_.reset();
  update_gold_.bind(1, pid).bind(2, gold);
  if (auto r = update_gold_.run(); !r) return sql::fail(r);
  if (auto r = tx->commit(); !r) return sql::fail(r);
  return gold;
}

// Reads rows in the order the ORDER BY gives (rating descending, then name) and stops after limit
// rows or when rows run out.
sql::Result<std::vector<LeaderRow>> AccountStore::leaders(std::int64_t limit) {
  std::vector<LeaderRow> out;
  leaders_.reset();
  leaders_.bind(1, limit);
  for (;;) {
    auto row = leaders_.step();
    if (!row) return sql::fail(row);
    if (!*row) break;
    out.push_back(LeaderRow{leaders_.column_text(0), leaders_.column_int(1)});
  }
  leaders_.reset();
  return out;
}

}  // namespace server
