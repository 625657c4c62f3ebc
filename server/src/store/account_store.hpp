// Persistent accounts and inventories in one SQLite file.
//
// Tables: accounts (one row per player), cards (count per player, place, card id and rarity),
// items (count per player and item id). Every change that touches more than one row runs in one
// transaction; every statement is prepared once with bound parameters.
#pragma once

#include <compare>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "store/sqlite.hpp"

namespace server {

// Services log the store's failures under this target and answer the player with kServerError.
inline constexpr std::string_view kDbLogTarget = "server::db";
inline constexpr std::string_view kServerError = "Server error, please try again";

// Where a card copy lies in a player's collection.
enum class Place : std::int64_t { Deck = 0, Backpack = 1 };

// A card type at one rarity (rarity is the wire index 0..3).
struct CardKey {
  std::string id;
  std::int64_t rarity = 0;
  auto operator<=>(const CardKey&) const = default;
};

struct Account {
  std::string pid;
  std::string name;
  std::string key_hash;
  std::int64_t gold = 0;
  std::int64_t last_poor_bonus = 0;
  std::int64_t rating = 0;
  std::int64_t games = 0;
  std::int64_t wins = 0;
  std::int64_t loses = 0;
  bool is_admin = false;
};

struct StoredInventory {
  std::map<CardKey, std::int64_t> deck;
  std::map<CardKey, std::int64_t> backpack;
  std::vector<std::pair<std::string, std::int64_t>> items;  // ordered by item id
};

// How an upgrade ended; only Upgraded and Failed take the stake.
enum class UpgradeOutcome : std::uint8_t { Upgraded, Failed, NotInDeck, NotEnoughGold };

struct LeaderRow {
  std::string name;
  std::int64_t rating = 0;
};

class AccountStore {
 public:
  // Opens (creating when missing) the database file and its schema.
  static sql::Result<AccountStore> open(const std::string& path);

  sql::Result<std::optional<Account>> find_account(std::string_view pid);
  // Inserts the account with its starting inventory. False when the player id is taken.
  sql::Result<bool> create_account(const Account& account, const StoredInventory& inventory);
  sql::Result<void> set_admin(std::string_view pid, bool is_admin);

  sql::Result<StoredInventory> load_inventory(std::string_view pid);
  // Moves one copy between deck and backpack. False (nothing changed) when `from` holds none.
  sql::Result<bool> move_card(std::string_view pid, const CardKey& card, Place from, Place to);
  // Moves every deck card to the backpack; returns the number of copies moved.
  sql::Result<std::int64_t> clear_deck(std::string_view pid);
  // Adds copies to the backpack.
  sql::Result<void> add_cards(std::string_view pid, const std::map<CardKey, std::int64_t>& cards);
  // Adds gold (saturating) and returns the new balance.
  sql::Result<std::int64_t> add_gold(std::string_view pid, std::int64_t amount);

  // Crafting, one transaction: takes every need (item id, count > 0) from the items, deleting
  // emptied rows, and adds one backpack copy of `card`. False, with nothing changed, when an item
  // falls short.
  sql::Result<bool> craft_card(std::string_view pid,
                               const std::vector<std::pair<std::string, std::int64_t>>& needs,
                               const CardKey& card);
  // An upgrade, one transaction: the deck must hold `card` and the gold must cover `charged`;
  // then `roll` is called once, `charged` gold is taken and on success one deck copy moves up
  // one rarity. Nothing changes unless the outcome is Upgraded or Failed.
  sql::Result<UpgradeOutcome> upgrade_card(std::string_view pid, const CardKey& card,
                                           std::int64_t charged, const std::function<bool()>& roll);

  // Best ratings first; ties by name.
  sql::Result<std::vector<LeaderRow>> leaders(std::int64_t limit);

  // The open connection, for stores of other tables kept in the same file.
  sql::Connection& connection() { return db_; }

 private:
  explicit AccountStore(sql::Connection db) : db_(std::move(db)) {}
  sql::Result<void> prepare_all();
  // Adds `count` (> 0) copies at `place`.
  sql::Result<void> add_count(std::string_view pid, const CardKey& card, Place place,
                              std::int64_t count);
  // Removes one copy at `place`; false when there is none.
  sql::Result<bool> take_one(std::string_view pid, const CardKey& card, Place place);

  sql::Connection db_;
  sql::Statement find_account_;
  sql::Statement insert_account_;
  sql::Statement set_admin_;
  sql::Statement select_cards_;
  sql::Statement select_items_;
  sql::Statement take_card_;
  sql::Statement upsert_card_;
  sql::Statement delete_empty_cards_;
  sql::Statement insert_item_;
  sql::Statement select_place_;
  sql::Statement delete_place_;
  sql::Statement select_gold_;
  sql::Statement update_gold_;
  sql::Statement leaders_;
};

}  // namespace server
