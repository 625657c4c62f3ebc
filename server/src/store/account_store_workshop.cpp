// The store's crafting and upgrade transactions (see account_store.hpp). Their statements are
// prepared per call: both run once per player request, not per frame or per packet of a match.
#include "store/account_store.hpp"

namespace server {

sql::Result<bool> AccountStore::craft_card(std::string_view pid,
                                           const std::vector<std::pair<std::string, std::int64_t>>& needs,
                                           const CardKey& card) {
  auto tx = sql::Transaction::begin(db_);
  if (!tx) return sql::fail(tx);
  // The count column must stay positive: a need that uses a whole stack deletes its row, a
  // smaller one lowers the count.
  auto take_all = db_.prepare("DELETE FROM items WHERE pid = ?1 AND item = ?2 AND count = ?3");
  if (!take_all) return sql::fail(take_all);
  auto take_some = db_.prepare("UPDATE items SET count = count - ?3 WHERE pid = ?1 AND item = ?2 AND count > ?3");
  if (!take_some) return sql::fail(take_some);
  for (const auto& [item, count] : needs) {
    if (count <= 0) continue;
    take_all->reset();
    take_all->bind(1, pid).bind(2, item).bind(3, count);
    if (auto r = take_all->run(); !r) return sql::fail(r);
    if (db_.changes() > 0) continue;
    take_some->reset();
    take_some->bind(1, pid).bind(2, item).bind(3, count);
    if (auto r = take_some->run(); !r) return sql::fail(r);
    if (db_.changes() == 0) return false;  // short: the guard rolls back what was taken
  }
  if (auto r = add_count(pid, card, Place::Backpack, 1); !r) return sql::fail(r);
  if (auto r = tx->commit(); !r) return sql::fail(r);
  return true;
}

sql::Result<UpgradeOutcome> AccountStore::upgrade_card(std::string_view pid, const CardKey& card,
                                                       std::int64_t charged, const std::function<bool()>& roll) {
  auto tx = sql::Transaction::begin(db_);
  if (!tx) return sql::fail(tx);

  auto held = db_.prepare("SELECT count FROM cards WHERE pid = ?1 AND place = ?2 AND card = ?3 AND rarity = ?4");
  if (!held) return sql::fail(held);
  held->bind(1, pid).bind(2, static_cast<std::int64_t>(Place::Deck)).bind(3, card.id).bind(4, card.rarity);
  auto row = held->step();
  if (!row) return sql::fail(row);
  if (!*row || held->column_int(0) <= 0) return UpgradeOutcome::NotInDeck;
  held->reset();

  select_gold_.reset();
  select_gold_.bind(1, pid);
  auto gold_row = select_gold_.step();
  if (!gold_row) return sql::fail(gold_row);
  if (!*gold_row) return common::unexpected(sql::Error{"no such account"});
  const std::int64_t gold = select_gold_.column_int(0);
  select_gold_.reset();
  if (gold < charged) return UpgradeOutcome::NotEnoughGold;

  const bool upgraded = roll();
  update_gold_.reset();
  update_gold_.bind(1, pid).bind(2, gold - charged);
  if (auto r = update_gold_.run(); !r) return sql::fail(r);
  if (upgraded) {
    auto taken = take_one(pid, card, Place::Deck);
    if (!taken) return sql::fail(taken);
    if (!*taken) return common::unexpected(sql::Error{"deck copy vanished inside the transaction"});
    if (auto r = add_count(pid, CardKey{card.id, card.rarity + 1}, Place::Deck, 1); !r) return sql::fail(r);
  }
  if (auto r = tx->commit(); !r) return sql::fail(r);
  return upgraded ? UpgradeOutcome::Upgraded : UpgradeOutcome::Failed;
}

}  // namespace server
