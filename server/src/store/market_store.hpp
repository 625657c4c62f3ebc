// Market lots in the accounts database: listing into escrow, pages of lots, buying, withdrawing
// and expiry. Works over the AccountStore's connection so that a lot and the goods, gold and
// inventories it touches change in one transaction.
//
// Each sort and direction of a page is its own fixed prepared statement: nothing built from
// input ever becomes SQL text. The search text is a bound parameter.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common.hpp"
#include "store/sqlite.hpp"

namespace server {

enum class LotKind : std::int64_t { Card = 0, Item = 1 };

struct StoredLot {
  std::int64_t lot_id = 0;
  std::string seller;       // pid
  std::string seller_name;  // filled by queries (joined from accounts)
  LotKind kind = LotKind::Card;
  std::string good;
  std::int64_t rarity = 0;  // 0 for items
  std::int64_t quantity = 0;
  std::int64_t price = 0;
  std::string sort_name;
  std::string token;
  std::int64_t listed_at = 0;
  std::int64_t expires_at = 0;
};

struct NewLot {
  std::string seller;
  LotKind kind = LotKind::Card;
  std::string good;
  std::int64_t rarity = 0;
  std::int64_t quantity = 0;
  std::int64_t price = 0;
  std::string sort_name;
  std::string token;
  std::int64_t listed_at = 0;
  std::int64_t expires_at = 0;
};

enum class SellOutcome { Listed, TooManyLots, NotHeld };

enum class BuyOutcome {
  Bought,     // gold moved, goods to the buyer, lot deleted
  Withdrawn,  // buyer was the seller: goods back, no gold moved
  NoSeller,   // no such lot (sold, withdrawn, expired) or the token does not match
  NoBuyer,    // the buyer's account row is missing
  NoGold,     // the buyer cannot pay
};

struct BuyResult {
  BuyOutcome outcome = BuyOutcome::NoSeller;
  StoredLot lot;  // the lot as it was, for Bought and Withdrawn
};

class MarketStore {
 public:
  // Prepares every statement on `db`, which must outlive the store (the schema is the
  // AccountStore's).
  static sql::Result<MarketStore> open(sql::Connection& db);

  // Moves the goods from the seller's backpack or item stacks into a new lot.
  sql::Result<SellOutcome> sell(const NewLot& lot, std::int64_t now_ms, std::size_t max_open_lots);

  // One page of open lots (expires_at > now). `search` must already be lower-case ASCII.
  sql::Result<std::vector<StoredLot>> query(common::MarketSort sort, common::SortDirection dir,
                                            std::uint64_t page,
                                            const std::optional<std::string>& search,
                                            std::int64_t now_ms);

  sql::Result<BuyResult> buy(std::int64_t lot_id, std::string_view token, std::string_view buyer,
                             std::int64_t now_ms);

  // Returns the goods of every lot with expires_at <= now to its seller, one transaction per lot.
  // A lot that fails stays for the next sweep and its error is kept; the lots closed are still
  // returned, so their sellers are told.
  struct Sweep {
    std::vector<StoredLot> closed;
    std::optional<sql::Error> error;
  };
  Sweep expire(std::int64_t now_ms);

  // Every stored lot, regardless of expiry (start-up checks, tests).
  sql::Result<std::vector<StoredLot>> all();

  // Returns one lot's goods to its seller and deletes it (start-up: goods the catalogue lost).
  sql::Result<bool> close_lot(std::int64_t lot_id);

 private:
  explicit MarketStore(sql::Connection& db) : db_(&db) {}
  sql::Result<void> prepare_all();
  sql::Result<bool> take_goods(const std::string& pid, LotKind kind, const std::string& good,
                               std::int64_t rarity, std::int64_t quantity);
  sql::Result<void> give_goods(const std::string& pid, const StoredLot& lot);
  sql::Result<std::optional<StoredLot>> read_lot(sql::Statement& s);
  // Returns goods and deletes the lot inside the caller's transaction; false when it is gone.
  sql::Result<bool> return_and_delete(const StoredLot& lot);
  // One lot back to its seller in its own transaction; empty when it is already gone.
  sql::Result<std::optional<StoredLot>> close_and_read(std::int64_t lot_id);

  sql::Connection* db_;
  // One per sort and direction; NoSort ignores the direction.
  sql::Statement page_newest_;
  sql::Statement page_price_asc_, page_price_desc_;
  sql::Statement page_name_asc_, page_name_desc_;
  sql::Statement page_seller_asc_, page_seller_desc_;
  sql::Statement count_open_;
  sql::Statement insert_lot_;
  sql::Statement find_lot_;
  sql::Statement find_lot_any_;
  sql::Statement delete_lot_;
  sql::Statement expired_ids_;
  sql::Statement all_lots_;
  sql::Statement account_exists_;
  sql::Statement take_gold_;
  sql::Statement add_gold_;
  sql::Statement take_card_;
  sql::Statement delete_empty_cards_;
  sql::Statement add_card_;
  sql::Statement take_all_items_;
  sql::Statement take_some_items_;
  sql::Statement add_items_;
};

}  // namespace server
