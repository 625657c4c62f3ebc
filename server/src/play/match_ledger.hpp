// The money and records of matches in the database: the stakes paid when a PvP match starts, the
// settlement of a match end (payouts, ratings, counters, item rewards) and the refund of stakes
// left behind by a server that stopped mid-match.
//
// Each operation is one transaction: a match either pays both stakes or none, and its end is
// written whole or not at all. Stakes sit in `match_stakes` while the match runs, so the gold of
// a player is always either in his account or in an open stake.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "store/account_store.hpp"
#include "store/sqlite.hpp"

namespace server {

struct StakeOutcome {
  bool paid = false;
  std::array<bool, 2> short_of_gold{};  // which seats could not pay (only when !paid)
  std::array<std::int64_t, 2> gold_after{};  // balances after paying (only when paid)
};

// What one player gets at a match end.
struct PlayerSettlement {
  std::string pid;
  std::int64_t payout = 0;        // gold credited (>= 0)
  std::int64_t rating_delta = 0;  // Elo change (PvP only)
  bool rated = false;             // games += 1, and wins/loses below
  bool won = false;
  bool lost = false;
  std::vector<std::pair<std::string, std::int64_t>> items;  // item id, count
};

class MatchLedger {
 public:
  static sql::Result<MatchLedger> open(sql::Connection& db);

  // Takes `stake` from both players and records it, or takes nothing when either is short.
  sql::Result<StakeOutcome> take_stakes(std::string_view match_id,
                                        const std::array<std::string, 2>& pids, std::int64_t stake);
  // The next match number of this database, counted across server runs, so a match id is never
  // used twice (a stake row that outlived its run must not be settled by a new match).
  sql::Result<std::uint64_t> next_match_number();
  // Writes a match end and deletes the stakes of its players.
  sql::Result<void> settle(std::string_view match_id, const std::vector<PlayerSettlement>& players);
  // Gives every open stake back to its player and deletes them all; returns the rows refunded.
  sql::Result<std::int64_t> refund_all();

 private:
  explicit MatchLedger(sql::Connection& db) : db_(&db) {}

  sql::Connection* db_;
  sql::Statement pay_stake_;
  sql::Statement insert_stake_;
  sql::Statement credit_;
  sql::Statement record_;
  sql::Statement add_item_;
  sql::Statement delete_stakes_;
  sql::Statement next_match_number_;
  sql::Statement select_all_stakes_;
  sql::Statement delete_all_stakes_;
};

}  // namespace server
