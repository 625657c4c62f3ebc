// The workshop's arithmetic: recipes merged by item id, the upgrade cost table and the
// hundredths a stake buys, including the edges where the chance saturates.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <utility>
#include <vector>

#include "workshop/workshop.hpp"

namespace server_workshop_rules_test {

using common::Rarity;
using common::Tier;
using namespace server::workshop;

// Bone's 2 and 3 fold into one entry of 5 at bone's first position. Sulfur's 1 plus the uint64
// maximum is expected to stay at the maximum, so merging saturates instead of wrapping around.
TEST(ServerWorkshopRules, RecipesMergeByItemInFirstSeenOrder) {
  const common::Recipe recipe{{common::Id("bone"), 2}, {common::Id("sulfur"), 1}, {common::Id("bone"), 3},
                              {common::Id("sulfur"), std::numeric_limits<std::uint64_t>::max()}};
  const std::vector<std::pair<common::Id, std::uint64_t>> expected{
      {common::Id("bone"), 5}, {common::Id("sulfur"), std::numeric_limits<std::uint64_t>::max()}};
  EXPECT_EQ(merge_recipe(recipe), expected);
  EXPECT_TRUE(merge_recipe({}).empty());
}

TEST(ServerWorkshopRules, CostAndHundredths) {
  struct Cost {
    Rarity rarity;
    std::int16_t tier;
    std::int64_t cost;
  } costs[] = {{Rarity::Normal, 1, 200},  {Rarity::Normal, 4, 800},   {Rarity::Rare, 1, 600},
               {Rarity::Rare, 4, 2400},   {Rarity::Epic, 1, 1800},    {Rarity::Epic, 4, 7200},
               {Rarity::Normal, 0, 200},  {Rarity::Normal, 9, 800},   {Rarity::Legendary, 2, 0}};
  // Expected costs are 200, 600 and 1800 per tier for Normal, Rare and Epic. Tier 0 prices as tier
  // 1 and tier 9 as tier 4, and Legendary costs 0 at any tier.
  for (const Cost& c : costs) EXPECT_EQ(upgrade_cost(c.rarity, Tier(c.tier)), c.cost) << c.tier;

  struct Stake {
    std::int64_t amount;
    std::int64_t cost;
    std::int64_t hundredths;
  } stakes[] = {{50, 200, 2500},  {100, 1200, 833}, {7200, 7200, 10000}, {-5, 200, 0},
                {0, 200, 0},      {31, 200, 1550},  {199, 200, 9950},    {std::numeric_limits<std::int64_t>::max(), 200, 10000},
                {100, 0, 0}};
  // Hundredths are amount × 10000 / cost, rounded down: 31 of 200 gives 1550, and 100 of 1200
  // gives 833. A negative or zero stake gives 0, and so does a zero cost. A stake at or above the
  // cost, even the int64 maximum, caps at 10000 without overflowing.
  for (const Stake& s : stakes) EXPECT_EQ(upgrade_hundredths(s.amount, s.cost), s.hundredths) << s.amount;
}

}  // namespace server_workshop_rules_test
