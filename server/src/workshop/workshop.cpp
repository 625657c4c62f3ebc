// Crafting and upgrades: the rules of workshop.hpp and the GameService handlers of
// RequestCardCraft, RequestUpgradeCardChance and RequestUpgradeCard. Each change is one store
// transaction; the asking connection hears the outcome, the player's other connections get the
// new state.
#include "workshop/workshop.hpp"

#include <algorithm>
#include <limits>

#include "game.hpp"
#include "lobby/game_service.hpp"
#include "lib.hpp"
#include "lobby/player_view.hpp"

namespace server {

namespace workshop {

// A card is craftable only if it exists, is listed, has a recipe and is not "Penalty".
const common::Card* craftable_card(const Catalogue& catalogue, std::string_view id) {
  const common::Card* card = catalogue.find_card(id);
  if (card == nullptr || !card->listed || card->id == "Penalty" || !card->recipe) return nullptr;
  return card;
}

// Adds up repeated items in first-seen order, saturating at the uint64 maximum. For example,
// [(A,2),(B,1),(A,3)] becomes [(A,5),(B,1)]. The linear lookup makes this quadratic in recipe
// length.
std::vector<std::pair<common::Id, std::uint64_t>> merge_recipe(const common::Recipe& recipe) {
  std::vector<std::pair<common::Id, std::uint64_t>> merged;
  for (const auto& [item, count] : recipe) {
    const auto same = std::ranges::find(merged, item, &std::pair<common::Id, std::uint64_t>::first);
    if (same == merged.end()) {
      merged.emplace_back(item, count);
    } else {
      same->second = count > std::numeric_limits<std::uint64_t>::max() - same->second
                         ? std::numeric_limits<std::uint64_t>::max()
                         : same->second + count;
    }
  }
  return merged;
}

// Cost is 200 × steps × tier, with tier clamped to 1..4. For example, Rare at tier 2 gives 200·3·2
// = 1200, and Epic at tier 4 gives the maximum of 7200. Zero means no upgrade: Legendary returns
// 0, and so would any rarity outside the switch, since steps stays 0.
std::int64_t upgrade_cost(common::Rarity rarity, common::Tier tier) {
  std::int64_t steps = 0;
  switch (rarity) {
    case common::Rarity::Normal:
      steps = 1;
      break;
    case common::Rarity::Rare:
      steps = 3;
      break;
    case common::Rarity::Epic:
      steps = 9;
      break;
    case common::Rarity::Legendary:
      return 0;
  }
  return 200 * steps * std::clamp<std::int64_t>(tier.value, 1, 4);
}

// The chance is in hundredths of a percent, from 0 to 10000. For example, amount 300 against cost
// 1200 gives 2500, which is 25.00%; any amount at or above the cost gives 10000.
std::int64_t upgrade_hundredths(std::int64_t amount, std::int64_t cost) {
  if (amount <= 0 || cost <= 0) return 0;
  if (amount >= cost) return 10'000;
  return 10'000 * amount / cost;  // amount < cost <= 7200: no overflow
}

// Converts hundredths to a percent (2500 becomes 25.0). An unknown card gives 0.
float upgrade_chance(const Catalogue& catalogue, std::string_view id, common::Rarity rarity, std::int64_t amount) {
  const common::Card* card = catalogue.find_card(id);
  if (card == nullptr) return 0.0f;
  return static_cast<float>(upgrade_hundredths(amount, upgrade_cost(rarity, card->tier))) / 100.0f;
}

}  // namespace workshop

namespace {

constexpr std::string_view kWorkshop = "server::workshop";

using common::protocol::Packet;

Packet danger(std::string_view text) {
  return Packet{Packet::ServerTitleMessage{common::ServerMessageType::Danger, std::string(text)}};
}

// Called only after upgrade_cost was non-zero, so Legendary never reaches it.
common::Rarity rarity_above(common::Rarity rarity) {
  return static_cast<common::Rarity>(static_cast<int>(rarity) + 1);
}

}  // namespace

// s.pid is dereferenced, so the session must be logged in. craft_card either fails (a server
// error), returns false (materials short), or returns true (crafted).
void GameService::on_craft(Connection& c, Session& s, const common::Id& id) {
  const std::string& pid = *s.pid;
  const common::Card* card = workshop::craftable_card(catalogue_, id.str());
  if (card == nullptr) {
    c.send(danger(workshop::kCannotCraft));
    return;
  }
  const auto merged = workshop::merge_recipe(*card->recipe);
  // Recipe counts are clamped to the int64 maximum before being handed to the store.
  std::vector<std::pair<std::string, std::int64_t>> needs;
  needs.reserve(merged.size());
  for (const auto& [item, count] : merged) {
    needs.emplace_back(item.str(), static_cast<std::int64_t>(
                                       std::min<std::uint64_t>(count, std::numeric_limits<std::int64_t>::max())));
  }
  auto crafted = store_.craft_card(pid, needs, CardKey{card->id.str(), static_cast<std::int64_t>(common::Rarity::Normal)});
  if (!crafted) {
    common::logging::error(kDbLogTarget, "Crafting {} for {} failed: {}", card->id.str(), pid, crafted.error());
    c.send(danger(kServerError));
    return;
  }
  // The inventory is read after the store has finished, so it shows the stored state; it may be
  // absent, in which case it is not sent.
  auto inventory = inventory_packet(pid);
  if (!*crafted) {
    // The client believed it could craft: hand it the stored inventory again.
    std::vector<Packet> out{danger(workshop::kNotEnoughMaterials)};
    if (inventory) out.push_back(std::move(*inventory));
    c.send(out);
    return;
  }
  common::logging::info(kWorkshop, "Player {} crafted {}", pid, card->id.str());
  // The asking connection gets the change as removals plus one added Normal card. The player's
  // other connections get the full inventory, with &c excluded.
  const std::vector<Packet> answer{Packet{Packet::InventoryOnRemoveItems{merged}},
                                   Packet{Packet::InventoryOnAddCard{card->id, common::Rarity::Normal, 1}}};
  c.send(answer);
  if (inventory) send_to_player(pid, std::span<const Packet>(&*inventory, 1), &c);
}

void GameService::on_upgrade_chance(Connection& c, const common::Id& id, common::Rarity rarity,
                                    std::int64_t amount) {
  c.send(Packet{Packet::ResponseUpgradeCardChance{workshop::upgrade_chance(catalogue_, id.str(), rarity, amount)}});
}

void GameService::on_upgrade(Connection& c, Session& s, const common::Id& id, common::Rarity rarity,
                             std::int64_t amount) {
  const std::string& pid = *s.pid;
  const common::Card* card = catalogue_.find_card(id.str());
  // A zero cost covers both an unknown card and a Legendary card, so `card` is non-null past this
  // check.
  const std::int64_t cost = card == nullptr ? 0 : workshop::upgrade_cost(rarity, card->tier);
  if (amount <= 0 || cost == 0) {
    c.send(Packet{Packet::ResponseUpgradeCardFail{}});
    return;
  }
  // The stake is capped at the cost: an amount of 5000 against a cost of 1200 charges 1200 at
  // 10000 hundredths.
  const std::int64_t charged = std::min(amount, cost);
  const std::int64_t hundredths = workshop::upgrade_hundredths(amount, cost);
  const CardKey key{card->id.str(), static_cast<std::int64_t>(rarity)};
  // The roll happens inside the lambda given to the store, which compares a draw below 10000 with
  // the precomputed hundredths.
  auto outcome = store_.upgrade_card(pid, key, charged, [&] {
    return static_cast<std::int64_t>(upgrade_rng_.below(10'000)) < hundredths;
  });
  if (!outcome) {
    common::logging::error(kDbLogTarget, "Upgrading {} for {} failed: {}", key.id, pid, outcome.error());
    c.send(danger(kServerError));
    return;
  }
  switch (*outcome) {
    case UpgradeOutcome::NotInDeck: {
      std::vector<Packet> out{Packet{Packet::ResponseUpgradeCardFail{}}};
      if (auto inventory = inventory_packet(pid)) out.push_back(std::move(*inventory));
      c.send(out);
      return;
    }
    case UpgradeOutcome::NotEnoughGold:
      c.send(Packet{Packet::ServerSystemMessage{common::ServerSystemMessageKind::NotEnoughGold}});
      return;
    case UpgradeOutcome::Upgraded:
    case UpgradeOutcome::Failed:
      break;
  }
  const bool upgraded = *outcome == UpgradeOutcome::Upgraded;
  common::logging::info(kWorkshop, "Player {} staked {} on {} {}: {}", pid, charged, key.id,
                        common::rarity_text(rarity), upgraded ? "upgraded" : "failed");
  // Gold and inventory are reloaded after the store call, so both show the stored result.
  auto account = load_account(pid);
  auto inventory = inventory_packet(pid);
  std::vector<Packet> answer;
  if (upgraded) {
    answer.push_back(Packet{Packet::ResponseUpgradeCardSuccess{card->id, rarity, rarity_above(rarity)}});
  } else {
    answer.push_back(Packet{Packet::ResponseUpgradeCardFail{}});
  }
  if (account) answer.push_back(Packet{Packet::OnUpdatePlayerProfile{to_profile(*account, s.key)}});
  c.send(answer);

  // Every other connection hears the new gold (with its own login key) and the new inventory.
  std::vector<std::pair<std::shared_ptr<Connection>, std::vector<Packet>>> others;
  for (auto& [other_id, other] : sessions_) {
    if (other.pid != pid) continue;
    // Closed connections (expired weak pointers) are skipped, as is the asking one, which already
    // has its answer.
    auto conn = other.connection.lock();
    if (!conn || conn.get() == &c) continue;
    std::vector<Packet> out;
    if (account) out.push_back(Packet{Packet::OnUpdatePlayerProfile{to_profile(*account, other.key)}});
    if (inventory) out.push_back(*inventory);
    others.emplace_back(std::move(conn), std::move(out));
  }
  for (auto& [conn, out] : others) conn->send(out);  // a send may close and unregister a session
}

}  // namespace server
