// Item reward rolls (see match_rewards.hpp).
#include "match/match_rewards.hpp"

#include <algorithm>

namespace server {

// Draws exactly `rolls` times, so stack counts sum to `rolls`; zero or negative rolls give no
// stacks.
std::vector<common::ItemStack> roll_items(const Catalogue& catalogue, Rng& rng, int rolls,
                                          std::int16_t max_tier) {
  std::vector<const common::Item*> pool;
  for (const auto& item : catalogue.items())
    if (item.tier.value <= max_tier) pool.push_back(&item);
  std::vector<common::ItemStack> stacks;
  // With no item at or under the cap, nothing is drawn from rng.
  if (pool.empty()) return stacks;
  for (int i = 0; i < rolls; ++i) {
    const common::Item* item = pool[rng.below(pool.size())];
    // Stacks merge by item type and keep first-seen order, so rolls A, B, A give A×2 then B×1.
    auto same = std::find_if(stacks.begin(), stacks.end(),
                             [&](const common::ItemStack& s) { return s.item.ty == item->ty; });
    if (same != stacks.end()) ++same->num;
    else stacks.push_back(common::ItemStack{*item, 1});
  }
  return stacks;
}

}  // namespace server
