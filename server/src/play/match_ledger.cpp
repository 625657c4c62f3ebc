// Stakes, match settlement and the start-up refund (see match_ledger.hpp).
#include "play/match_ledger.hpp"

#include <optional>

namespace server {

// Prepares every statement once; the first one that fails to prepare fails the whole open.
sql::Result<MatchLedger> MatchLedger::open(sql::Connection& db) {
  MatchLedger ledger(db);
  struct Entry {
    sql::Statement* target;
    const char* text;
  };
  // The `gold >= ?2` guard makes pay_stake a no-op for a player who is short, which take_stakes
  // detects from the count of changed rows. The match number row starts at 2 and returns 1 on its
  // first use; after that each call returns the previous value of next.
  const Entry entries[] = {
      {&ledger.pay_stake_, "UPDATE accounts SET gold = gold - ?2 WHERE pid = ?1 AND gold >= ?2"},
      {&ledger.insert_stake_, "INSERT INTO match_stakes (match_id, pid, stake) VALUES (?1, ?2, ?3)"},
      // Saturates instead of overflowing; ?2 is never negative.
      {&ledger.credit_,
       "UPDATE accounts SET gold = CASE WHEN gold > 9223372036854775807 - ?2 "
       "THEN 9223372036854775807 ELSE gold + ?2 END WHERE pid = ?1"},
      {&ledger.record_,
       "UPDATE accounts SET rating = rating + ?2, games = games + ?3, wins = wins + ?4, "
       "loses = loses + ?5 WHERE pid = ?1"},
      {&ledger.add_item_,
       "INSERT INTO items (pid, item, count) VALUES (?1, ?2, ?3) "
       "ON CONFLICT (pid, item) DO UPDATE SET count = count + excluded.count"},
      {&ledger.delete_stakes_, "DELETE FROM match_stakes WHERE match_id = ?1 AND pid = ?2"},
      {&ledger.next_match_number_,
       "INSERT INTO match_numbers (name, next) VALUES ('match', 2) "
       "ON CONFLICT (name) DO UPDATE SET next = next + 1 RETURNING next - 1"},
      {&ledger.select_all_stakes_, "SELECT pid, stake FROM match_stakes"},
      {&ledger.delete_all_stakes_, "DELETE FROM match_stakes"},
  };
  for (const auto& e : entries) {
    auto stmt = db.prepare(e.text);
    if (!stmt) return sql::fail(stmt);
    *e.target = std::move(*stmt);
  }
  return ledger;
}

// Both payments and both stake rows sit in one transaction. An early return leaves it uncommitted,
// so the guard rolls it back.
sql::Result<StakeOutcome> MatchLedger::take_stakes(std::string_view match_id,
                                                   const std::array<std::string, 2>& pids,
                                                   std::int64_t stake) {
  StakeOutcome out;
  auto tx = sql::Transaction::begin(*db_);
  if (!tx) return sql::fail(tx);
  for (std::size_t seat = 0; seat < 2; ++seat) {
    pay_stake_.reset();
    pay_stake_.bind(1, pids[seat]).bind(2, stake);
    if (auto r = pay_stake_.run(); !r) return sql::fail(r);
    // No updated row means this seat did not pay: either its gold was short or no account has that
    // pid.
    out.short_of_gold[seat] = db_->changes() == 0;
  }
  if (out.short_of_gold[0] || out.short_of_gold[1]) return out;  // the guard rolls back
  for (const auto& pid : pids) {
    insert_stake_.reset();
    insert_stake_.bind(1, match_id).bind(2, pid).bind(3, stake);
    if (auto r = insert_stake_.run(); !r) return sql::fail(r);
  }
  if (auto r = tx->commit(); !r) return sql::fail(r);
  out.paid = true;
  return out;
}

// Credits only positive payouts, updates the record only for rated players, skips items with a
// count of zero or less, then deletes the stakes. All of it happens in one transaction.
sql::Result<void> MatchLedger::settle(std::string_view match_id,
                                      const std::vector<PlayerSettlement>& players) {
  auto tx = sql::Transaction::begin(*db_);
  if (!tx) return sql::fail(tx);
  for (const auto& p : players) {
    if (p.payout > 0) {
      credit_.reset();
      credit_.bind(1, p.pid).bind(2, p.payout);
      if (auto r = credit_.run(); !r) return sql::fail(r);
    }
    if (p.rated) {
      record_.reset();
      // Every rated player gets games + 1; wins and loses each grow by one only when the matching
      // flag is set.
      record_.bind(1, p.pid).bind(2, p.rating_delta).bind(3, std::int64_t{1})
          .bind(4, std::int64_t{p.won ? 1 : 0}).bind(5, std::int64_t{p.lost ? 1 : 0});
      if (auto r = record_.run(); !r) return sql::fail(r);
    }
    for (const auto& [item, count] : p.items) {
      if (count <= 0) continue;
      add_item_.reset();
      add_item_.bind(1, p.pid).bind(2, item).bind(3, count);
      if (auto r = add_item_.run(); !r) return sql::fail(r);
    }
  }
  // Only this match's players: a row of another match under the same id is not ours to drop.
  for (const auto& p : players) {
    delete_stakes_.reset();
    delete_stakes_.bind(1, match_id).bind(2, p.pid);
    if (auto r = delete_stakes_.run(); !r) return sql::fail(r);
  }
  return tx->commit();
}

// Steps the statement once to read the number, then resets it so it is ready for the next call.
sql::Result<std::uint64_t> MatchLedger::next_match_number() {
  next_match_number_.reset();
  auto row = next_match_number_.step();
  if (!row) return sql::fail(row);
  if (!*row) return common::unexpected<sql::Error>("no match number returned");
  const auto number = next_match_number_.column_int(0);
  next_match_number_.reset();
  return static_cast<std::uint64_t>(number);
}

// Reads every stake row into memory and resets the select before any credit runs. The count
// returned is the number of rows, which can be more than the number of players.
sql::Result<std::int64_t> MatchLedger::refund_all() {
  auto tx = sql::Transaction::begin(*db_);
  if (!tx) return sql::fail(tx);
  std::vector<std::pair<std::string, std::int64_t>> stakes;
  select_all_stakes_.reset();
  for (;;) {
    auto row = select_all_stakes_.step();
    if (!row) return sql::fail(row);
    if (!*row) break;
    stakes.emplace_back(select_all_stakes_.column_text(0), select_all_stakes_.column_int(1));
  }
  select_all_stakes_.reset();
  for (const auto& [pid, stake] : stakes) {
    credit_.reset();
    credit_.bind(1, pid).bind(2, stake);
    if (auto r = credit_.run(); !r) return sql::fail(r);
  }
  delete_all_stakes_.reset();
  if (auto r = delete_all_stakes_.run(); !r) return sql::fail(r);
  if (auto r = tx->commit(); !r) return sql::fail(r);
  return static_cast<std::int64_t>(stakes.size());
}

}  // namespace server
