// The server's random helpers against fixed reference values: any change to how a draw maps to a
// result would silently change every seeded replay.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "match/rng.hpp"

namespace server_rng_test {

TEST(ServerRng, MatchesTheStandardEngineAndTheReferenceValues) {
  std::mt19937_64 standard;
  standard.discard(9999);
  EXPECT_EQ(standard(), 9981545732273789042ULL);

  server::Rng one(1);
  EXPECT_EQ(one.next(), 2469588189546311528ULL);
  EXPECT_EQ(one.next(), 2516265689700432462ULL);
  EXPECT_EQ(one.next(), 8323445853463659930ULL);

  struct Row {
    std::uint64_t seed;
    std::uint64_t b[3];
    std::uint64_t three, two;
  };
  for (const Row& row : {Row{1, {1528, 2462, 9930}, 2, 0}, Row{2, {4828, 345, 8917}, 0, 1},
                         Row{3, {1467, 2167, 1475}, 2, 1}}) {
    SCOPED_TRACE(row.seed);
    server::Rng tens(row.seed);
    for (auto expected : row.b) EXPECT_EQ(tens.below(10000), expected);
    server::Rng small(row.seed);
    EXPECT_EQ(small.below(3), row.three);
    EXPECT_EQ(small.below(2), row.two);
  }
}

TEST(ServerRng, ChooseShuffleAndChanceFollowTheirDefinitions) {
  server::Rng rng(1);
  EXPECT_EQ(rng.choose(std::vector<std::string>{"a", "b", "c"}, 2),
            (std::vector<std::string>{"c", "b"}));
  EXPECT_TRUE(server::Rng(1).choose(std::vector<int>{}, 3).empty());
  EXPECT_EQ(server::Rng(1).choose(std::vector<int>{7}, 5), std::vector<int>{7});

  // Seed 1 draws 1528 first: 15.3 % succeeds, 15.28 % fails; 0 % and 100 % still draw once.
  EXPECT_TRUE(server::Rng(1).chance(15.3f));
  EXPECT_FALSE(server::Rng(1).chance(15.28f));
  server::Rng bounds(1);
  EXPECT_FALSE(bounds.chance(0.0f));
  EXPECT_TRUE(bounds.chance(100.0f));
  EXPECT_EQ(bounds.below(10000), 9930u);  // third draw of the stream

  std::vector<int> list{1, 2, 3, 4, 5, 6, 7, 8};
  server::Rng(5).shuffle(list);
  std::vector<int> sorted = list;
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(sorted, (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8}));
  std::vector<int> again{1, 2, 3, 4, 5, 6, 7, 8};
  server::Rng(5).shuffle(again);
  EXPECT_EQ(list, again);
}

}  // namespace server_rng_test
