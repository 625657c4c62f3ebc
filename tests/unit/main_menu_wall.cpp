// The main menu's card wall without a window: scale classes, the grid, points off the screen,
// and the swap / refill cycle driven by an injected clock and a seeded random source.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "scene/main_menu.hpp"

namespace main_menu_wall_test {

using namespace client;
using namespace client::scene::main_menu;
using namespace std::chrono_literals;
using Clock = CardWall::Clock;

constexpr float kFrame = 1.0f / 60.0f;
constexpr Vector2 kScreen{1336, 900};
constexpr float kScale = 0.5625f;

// Hands out cards named Card0, Card1, ... so every wall card can be told apart.
CardPicker counting_picker(int& counter) {
  return [&counter](animation::Random&) -> std::optional<common::Card> {
    common::Card card;
    card.id = common::Id("Card" + std::to_string(counter++));
    return card;
  };
}

int leaving_count(const CardWall& wall) {
  int n = 0;
  for (const WallCard& c : wall.cards()) n += c.leaving ? 1 : 0;
  return n;
}

bool outside(Vector2 p, Vector2 screen) { return p.x < 0 || p.x >= screen.x || p.y < 0 || p.y >= screen.y; }

TEST(WallScale, ClassesByScreenWidth) {
  const std::pair<float, float> cases[] = {
      {2400, 0.8125f}, {2000, 0.8125f}, {1999, 0.6875f}, {1500, 0.6875f}, {1499, 0.5625f},
      {1336, 0.5625f}, {800, 0.5625f},  {799, 0.4375f},  {0, 0.4375f},
  };
  for (const auto& [width, scale] : cases) EXPECT_EQ(wall_card_scale(width), scale) << width;
}

TEST(WallLayout, GridFillsTheScreenRowByRow) {
  const std::vector<Vector2> grid = wall_positions(kScreen, kScale);
  // 144 pixels apart; a row ends once the next card would start at or past x = 1336 (ten cards);
  // rows 220.5 apart while y <= 900: 0, 220.5, 441, 661.5, 882.
  ASSERT_EQ(grid.size(), 50u);
  for (std::size_t i = 0; i < grid.size(); ++i) {
    EXPECT_FLOAT_EQ(grid[i].x, 144.0f * static_cast<float>(i % 10)) << i;
    EXPECT_FLOAT_EQ(grid[i].y, 220.5f * static_cast<float>(i / 10)) << i;
  }

  // A new row starts once the next card's left edge is at or past the right edge: at scale 0.5
  // (cards 128 wide, centres 128 apart) a 200-wide screen takes x = 0, 128, 256 (left edge
  // 192), a 192-wide one only 0 and 128.
  const std::vector<Vector2> narrow = wall_positions(Vector2{200, 10}, 0.5f);
  ASSERT_EQ(narrow.size(), 3u);
  EXPECT_EQ(narrow[2].x, 256);
  EXPECT_EQ(wall_positions(Vector2{192, 10}, 0.5f).size(), 2u);

  EXPECT_TRUE(wall_positions(kScreen, 0).empty());
  EXPECT_TRUE(wall_positions(kScreen, std::nanf("")).empty());
}

TEST(WallLayout, OffscreenPointsLieInTheBandAroundTheScreen) {
  animation::Random random(3);
  std::set<int> sides;
  for (int i = 0; i < 2000; ++i) {
    const Vector2 p = random_offscreen_point(kScreen, random);
    ASSERT_TRUE(outside(p, kScreen)) << p.x << "," << p.y;
    ASSERT_GE(p.x, -250);
    ASSERT_LT(p.x, kScreen.x + 250);
    ASSERT_GE(p.y, -250);
    ASSERT_LT(p.y, kScreen.y + 250);
    sides.insert(p.x < 0 ? 0 : p.x >= kScreen.x ? 1 : p.y < 0 ? 2 : 3);
  }
  EXPECT_EQ(sides.size(), 4u) << "every side is used";
}

TEST(CardWallTest, RelayoutBuildsOneVisibleCardPerPlace) {
  int counter = 0;
  animation::Random random(1);
  CardWall wall;
  wall.relayout(kScreen, kScale, counting_picker(counter), random);
  const std::vector<Vector2> grid = wall_positions(kScreen, kScale);
  ASSERT_EQ(wall.cards().size(), grid.size());
  for (std::size_t i = 0; i < grid.size(); ++i) {
    const ClientCard& card = wall.cards()[i].card;
    EXPECT_EQ(card.transform.position.x, grid[i].x);
    EXPECT_EQ(card.transform.position.y, grid[i].y);
    EXPECT_EQ(card.transform.scale, kScale);
    EXPECT_TRUE(card.visible);
    EXPECT_FALSE(wall.cards()[i].leaving);
  }
  // Laying out again replaces the wall rather than adding to it.
  wall.relayout(Vector2{700, 400}, 0.4375f, counting_picker(counter), random);
  EXPECT_EQ(wall.cards().size(), wall_positions(Vector2{700, 400}, 0.4375f).size());
  EXPECT_EQ(wall.cards().front().card.id, "Card50");

  // Nothing to pick from: an empty wall, and updating it is harmless.
  CardWall empty;
  const CardPicker nothing = [](animation::Random&) { return std::optional<common::Card>{}; };
  empty.relayout(kScreen, kScale, nothing, random);
  EXPECT_TRUE(empty.cards().empty());
  empty.update(kFrame, kScreen, kScale, Clock::now(), nothing, random);
  EXPECT_TRUE(empty.cards().empty());
}

TEST(CardWallTest, EveryThreeSecondsOneCardLeavesAndAnotherTakesItsPlace) {
  int counter = 0;
  animation::Random random(7);
  const CardPicker pick = counting_picker(counter);
  CardWall wall;
  wall.relayout(kScreen, kScale, pick, random);
  const std::size_t full = wall.cards().size();

  // The last swap starts at the epoch, so the first update swaps.
  const Clock::time_point t0 = Clock::time_point{} + 1'000'000s;
  wall.update(kFrame, kScreen, kScale, t0, pick, random);
  EXPECT_EQ(wall.last_swap(), t0);
  ASSERT_EQ(leaving_count(wall), 1);
  ASSERT_EQ(wall.cards().size(), full + 1) << "the newcomer arrives in the same update";
  EXPECT_EQ(wall.pending_refills(), 0u);

  // The leaving card is drawn over the others: it is last but for the newcomer.
  const WallCard& leaving = wall.cards()[full - 1];
  EXPECT_TRUE(leaving.leaving);
  const WallCard& arriving = wall.cards()[full];
  EXPECT_FALSE(arriving.leaving);
  EXPECT_EQ(arriving.card.id, "Card" + std::to_string(full));
  // The leaver heads off screen turning to 270 degrees; the newcomer starts off screen at 270
  // and heads for the place the leaver held.
  const auto leaver_target = animation::end_position(leaving.card.animation);
  ASSERT_TRUE(leaver_target);
  EXPECT_TRUE(outside(*leaver_target, kScreen));
  EXPECT_TRUE(outside(arriving.card.transform.position, kScreen) ||
              std::abs(arriving.card.transform.rotation - 270) < 10);
  const auto place = animation::end_position(arriving.card.animation);
  ASSERT_TRUE(place);
  const std::vector<Vector2> grid = wall_positions(kScreen, kScale);
  bool on_grid = false;
  for (const Vector2 g : grid) on_grid = on_grid || (g.x == place->x && g.y == place->y);
  EXPECT_TRUE(on_grid);

  // 2.999 s later (whole seconds truncated: 2): no second swap. The flights take 1.2 s at
  // 1/60 s per frame: after 80 frames the leaver is gone and the newcomer sits at its place.
  Clock::time_point now = t0;
  for (int frame = 0; frame < 80; ++frame) {
    now = t0 + std::chrono::milliseconds(frame * 2999 / 80);
    wall.update(kFrame, kScreen, kScale, now, pick, random);
  }
  EXPECT_EQ(leaving_count(wall), 0);
  ASSERT_EQ(wall.cards().size(), full);
  const ClientCard& settled = wall.cards().back().card;
  EXPECT_EQ(settled.transform.position.x, place->x);
  EXPECT_EQ(settled.transform.position.y, place->y);
  EXPECT_EQ(settled.transform.rotation, 0);

  // Exactly 3 s after the first swap: the next one.
  wall.update(kFrame, kScreen, kScale, t0 + 3s, pick, random);
  EXPECT_EQ(leaving_count(wall), 1);
  EXPECT_EQ(wall.cards().size(), full + 1);
  EXPECT_EQ(wall.last_swap(), t0 + 3s);
}

TEST(CardWallTest, AtMostOneFinishedLeaverIsRemovedPerFrame) {
  int counter = 0;
  animation::Random random(11);
  const CardPicker pick = counting_picker(counter);
  CardWall wall;
  wall.relayout(kScreen, kScale, pick, random);
  const std::size_t full = wall.cards().size();

  // Two swaps without time passing for the animations: two leavers with the same flight left.
  const Clock::time_point t0 = Clock::time_point{} + 1'000'000s;
  wall.update(0, kScreen, kScale, t0, pick, random);
  wall.update(0, kScreen, kScale, t0 + 3s, pick, random);
  ASSERT_EQ(leaving_count(wall), 2);
  ASSERT_EQ(wall.cards().size(), full + 2);

  int frames = 0;
  while (leaving_count(wall) == 2 && frames < 200) {
    wall.update(kFrame, kScreen, kScale, t0 + 4s, pick, random);
    ++frames;
  }
  EXPECT_EQ(leaving_count(wall), 1) << "both finished in the same frame; one stays a frame longer";
  wall.update(kFrame, kScreen, kScale, t0 + 4s, pick, random);
  EXPECT_EQ(leaving_count(wall), 0);
  EXPECT_EQ(wall.cards().size(), full);
}

}  // namespace main_menu_wall_test
