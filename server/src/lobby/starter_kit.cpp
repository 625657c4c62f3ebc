// Starter collection of a new account (see starter_kit.hpp).
#include "lobby/starter_kit.hpp"

#include <algorithm>
#include <vector>

namespace server {
namespace {

std::int64_t roll(std::mt19937_64& rng, std::int64_t lo, std::int64_t hi) {
  return std::uniform_int_distribution<std::int64_t>(lo, hi)(rng);
}

}  // namespace

StoredInventory make_starter_inventory(const Catalogue& catalogue, std::mt19937_64& rng) {
  StoredInventory inv;
  std::vector<const common::Card*> pool = catalogue.collectable();
  if (pool.empty()) return inv;
  std::shuffle(pool.begin(), pool.end(), rng);
  // Low tiers first so the starting deck is the modest kind; the shuffle varies it per player.
  std::stable_sort(pool.begin(), pool.end(),
                   [](const auto* a, const auto* b) { return a->tier < b->tier; });

  // Deck: 32 Normal copies spread over up to 16 card types.
  const std::size_t deck_types = std::min<std::size_t>(16, pool.size());
  for (std::int64_t i = 0; i < kDeckSize; ++i) {
    const auto* card = pool[static_cast<std::size_t>(i) % deck_types];
    ++inv.deck[CardKey{card->id.str(), static_cast<std::int64_t>(common::Rarity::Normal)}];
  }

  // Backpack: fewer types and copies the rarer the rarity, drawn from the whole pool.
  struct Share {
    common::Rarity rarity;
    std::size_t types;
    std::int64_t min_copies, max_copies;
  };
  const Share shares[] = {{common::Rarity::Normal, 10, 2, 4},
                          {common::Rarity::Rare, 6, 1, 3},
                          {common::Rarity::Epic, 3, 1, 2},
                          {common::Rarity::Legendary, 2, 1, 1}};
  for (const auto& share : shares) {
    std::shuffle(pool.begin(), pool.end(), rng);
    for (std::size_t i = 0; i < std::min(share.types, pool.size()); ++i) {
      inv.backpack[CardKey{pool[i]->id.str(), static_cast<std::int64_t>(share.rarity)}] +=
          roll(rng, share.min_copies, share.max_copies);
    }
  }

  // Items: a few stacks of low-tier materials.
  std::vector<const common::Item*> items;
  for (const auto& item : catalogue.items())
    if (item.tier.value <= 2) items.push_back(&item);
  if (items.empty())
    for (const auto& item : catalogue.items()) items.push_back(&item);
  std::shuffle(items.begin(), items.end(), rng);
  items.resize(std::min<std::size_t>(items.size(), 5));
  std::sort(items.begin(), items.end(), [](const auto* a, const auto* b) { return a->ty < b->ty; });
  for (const auto* item : items) inv.items.emplace_back(item->ty.str(), roll(rng, 3, 12));
  return inv;
}

}  // namespace server
