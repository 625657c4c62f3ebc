// Table layout: scale classes, anchors, and the row, hand and deck passes — where each card is
// sent, from where it starts and how long it takes — at several screen sizes.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "game/animation.hpp"
#include "game/client_card.hpp"
#include "common.hpp"
#include "game/table.hpp"

namespace table_layout_test {

using client::CardTransform;
using client::ClientCard;
using client::table::Screen;
using client::table::Side;
using client::table::Table;
using common::Location;
namespace anim = client::animation;

// Layout values come out of float divisions and trigonometry, so they are compared within this
// absolute tolerance, in pixels, degrees and seconds.
constexpr float kTol = 1e-3f;

// The table's random source is seeded with 7, so void anchors repeat between runs. Both ids are
// set because owner ids route to player or enemy only by comparison with them.
Table make_table() {
  Table table(anim::Random{7});
  table.player.player_id = common::Id{"me"};
  table.enemy.player_id = common::Id{"them"};
  return table;
}

// Every card shares the catalogue id Imp. The first argument is the table id the tests look cards
// up by, and name becomes the card text that the own hand is sorted by.
ClientCard card(const std::string& id, const std::string& name = "Imp") {
  common::Card c;
  c.id = common::Id{"Imp"};
  c.text = name;
  return ClientCard(id, c, 0.5f);
}

// The single path step a layout pass scheduled.
anim::MoveStep only_step(const ClientCard& c) {
  // Layout passes schedule an anim::Path. Any other alternative in the animation makes get_if
  // return null.
  const auto* path = std::get_if<anim::Path>(&c.animation.value);
  EXPECT_NE(path, nullptr) << "no path on " << c.id;
  if (!path || path->steps.size() != 1) {
    ADD_FAILURE() << "expected one step on " << c.id;
    // On failure a default step is returned, so the caller's remaining checks still run and report
    // against it.
    return {};
  }
  return path->steps.front();
}

// duration is compared with time_left because a freshly scheduled step has not advanced yet.
void expect_step(const ClientCard& c, float x, float y, float rotation, float scale, float duration) {
  SCOPED_TRACE(c.id);
  const anim::MoveStep s = only_step(c);
  EXPECT_NEAR(s.x, x, kTol);
  EXPECT_NEAR(s.y, y, kTol);
  EXPECT_NEAR(s.rotation, rotation, kTol);
  EXPECT_NEAR(s.scale, scale, kTol);
  EXPECT_NEAR(s.time_left, duration, kTol);
}

void expect_transform(const CardTransform& t, float x, float y, float rotation, float scale) {
  EXPECT_NEAR(t.position.x, x, kTol);
  EXPECT_NEAR(t.position.y, y, kTol);
  EXPECT_NEAR(t.rotation, rotation, kTol);
  EXPECT_NEAR(t.scale, scale, kTol);
}

TEST(TableScales, ClassesByWidth) {
  struct Case {
    float width, own_hand, enemy_hand, row, mouse;
  };
  const Case cases[] = {
      {2560, 0.65f, 0.35f, 0.6f, 0.78f}, {2000, 0.65f, 0.35f, 0.6f, 0.78f}, {1999, 0.55f, 0.3f, 0.5f, 0.66f},
      {1500, 0.55f, 0.3f, 0.5f, 0.66f},  {1499, 0.45f, 0.25f, 0.4f, 0.54f}, {800, 0.45f, 0.25f, 0.4f, 0.54f},
      {799, 0.35f, 0.2f, 0.35f, 0.42f},  {320, 0.35f, 0.2f, 0.35f, 0.42f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.width);
    // Width picks one of four classes at the bounds 2000, 1500 and 800, each bound belonging to
    // the larger class: 1999 drops a class and 2000 does not. Deck scale grows linearly instead;
    // for example, 1336 / 7680 ≈ 0.174.
    const auto s = client::table::scales_for_width(c.width);
    EXPECT_FLOAT_EQ(s.own_hand, c.own_hand);
    EXPECT_FLOAT_EQ(s.enemy_hand, c.enemy_hand);
    EXPECT_FLOAT_EQ(s.row, c.row);
    EXPECT_FLOAT_EQ(s.mouse, c.mouse);
    EXPECT_FLOAT_EQ(s.deck, c.width / 7680);
  }
}

TEST(TableAnchor, EveryLocation) {
  Table table = make_table();
  // Screen holds the size, then the mouse position: here 1336 by 900, with the mouse at (40, 60).
  // Width 1336 falls in the 800–1499 class, so hands get 0.45 and 0.25, rows 0.4 and the mouse
  // 0.54.
  const Screen screen{{1336, 900}, {40, 60}};
  const float d = 1336.0f / 7680;
  expect_transform(table.anchor(Location::Hand{"me"}, screen), 668, 900, 0, 0.45f);
  expect_transform(table.anchor(Location::Hand{"them"}, screen), 668, 0, 0, 0.25f);
  expect_transform(table.anchor(Location::Row{"me"}, screen), 668, 550, 0, 0.4f);
  expect_transform(table.anchor(Location::Row{"them"}, screen), 668, 350, 0, 0.4f);
  expect_transform(table.anchor(Location::Deck{"me"}, screen), 1281.7333f, 833.9042f, 0, d);
  expect_transform(table.anchor(Location::Deck{"them"}, screen), 291 + 128 * d, 32 + 196 * d, 0, d);
  // The mouse anchor is the cursor position itself, at the mouse scale of the width class.
  expect_transform(table.anchor(Location::Mouse{}, screen), 40, 60, 0, 0.54f);
  // Any owner that is not the player's counts as the enemy's.
  expect_transform(table.anchor(Location::Hand{"stranger"}, screen), 668, 0, 0, 0.25f);

  // Void is drawn from the table's random source, so it is sampled 500 times and only its range is
  // checked.
  float min_x = 1e9f, max_x = -1, min_y = 1e9f, max_y = -1;
  for (int i = 0; i < 500; ++i) {
    const CardTransform t = table.anchor(Location::Void{}, screen);
    EXPECT_EQ(t.scale, 1);
    EXPECT_EQ(t.rotation, 0);
    min_x = std::min(min_x, t.position.x);
    max_x = std::max(max_x, t.position.x);
    min_y = std::min(min_y, t.position.y);
    max_y = std::max(max_y, t.position.y);
  }
  // Each draw stays inside the screen: at least 0, and strictly below the width and height.
  EXPECT_GE(min_x, 0);
  EXPECT_LT(max_x, 1336);
  EXPECT_GE(min_y, 0);
  EXPECT_LT(max_y, 900);
  // Spread over the whole screen, not a corner of it.
  EXPECT_LT(min_x, 100);
  EXPECT_GT(max_x, 1236);
  EXPECT_LT(min_y, 100);
  EXPECT_GT(max_y, 800);
}

TEST(TableRowLayout, GeometryAtSeveralSizes) {
  struct Case {
    const char* name;
    Vector2 screen;
    Side side;
    int cards;
    std::vector<float> xs;
    float y;
    float scale;
  };
  // Cards are centred on the screen centre plus 95 px. At 1600 that centre is 895 and two cards
  // sit 69 px each side of it; at 2560 it is 1375, with a 163.6 px pitch.
  const std::vector<Case> cases = {
      {"one card fits: centred 95 px right", {1336, 900}, Side::Player, 1, {763}, 533.4f, 0.4f},
      {"enemy row sits above the centre line", {1336, 900}, Side::Enemy, 1, {763}, 366.6f, 0.4f},
      {"two enemy cards at 1600", {1600, 1000}, Side::Enemy, 2, {826, 964}, 397, 0.5f},
      {"three cards at 2560", {2560, 1440}, Side::Player, 3, {1211.4f, 1375, 1538.6f}, 842.6f, 0.6f},
      // space = 287.2 < 896, so the pitch shrinks to 28.72 while the 10 px gap stays.
      {"too wide: pitch shrinks",
       {700, 600},
       Side::Player,
       10,
       {301.2f, 339.92f, 378.64f, 417.36f, 456.08f, 494.8f, 533.52f, 572.24f, 610.96f, 649.68f},
       373.6f,
       0.35f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Table table = make_table();
    // Cards are pushed straight into the row without add, so none has a pending move, and each
    // settles in 0.2 s.
    for (int i = 0; i < c.cards; ++i) table.side(c.side).row.push_back(card("r" + std::to_string(i)));
    table.layout_row(c.side, Screen{c.screen, {0, 0}});
    // The pass must neither drop nor add cards before the positions are compared index by index.
    ASSERT_EQ(table.side(c.side).row.size(), c.xs.size());
    for (std::size_t i = 0; i < c.xs.size(); ++i) {
      expect_step(table.side(c.side).row[i], c.xs[i], c.y, 0, c.scale, 0.2f);
    }
  }
}

TEST(TableRowLayout, StartAndDurationByPendingMove) {
  const Screen screen{{1336, 900}, {500, 420}};
  // resting is the card's current transform. Only some sources replace it with an anchor before
  // the card flies to its row slot.
  const CardTransform resting{{10, 20}, 33, 0.7f};
  struct Case {
    const char* name;
    std::optional<Location> from;
    bool pending;
    CardTransform start;
    float duration;
  };
  // Duration depends on the source: 0.2 s without a pending move, 0.3 s from the own hand, and 0.5
  // s from the other sources here. Only the own hand and the mouse reset the start to the cursor,
  // each at its own source's scale, 0.45 and 0.54.
  const Case cases[] = {
      {"no pending move settles from where it is", std::nullopt, false, resting, 0.2f},
      {"dropped from the own hand starts at the mouse",
       Location::Hand{"me"},
       true,
       {{500, 420}, 0, 0.45f},
       0.3f},
      {"from the mouse starts at the mouse anchor", Location::Mouse{}, true, {{500, 420}, 0, 0.54f}, 0.5f},
      {"from the enemy hand keeps its place", Location::Hand{"them"}, true, resting, 0.5f},
      {"from a deck keeps its place", Location::Deck{"me"}, true, resting, 0.5f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Table table = make_table();
    ClientCard played = card("p");
    played.transform = resting;
    // add appends to the player row and records move_from and move_to, which has_pending_move
    // reports. A nullopt source records no move, so the card only settles.
    table.add(c.from, Location::Row{"me"}, played);
    ClientCard& laid = table.player.row[0];
    EXPECT_EQ(client::has_pending_move(laid), c.pending);
    table.layout_row(Side::Player, screen);
    expect_transform(laid.transform, c.start.position.x, c.start.position.y, c.start.rotation, c.start.scale);
    expect_step(laid, 763, 533.4f, 0, 0.4f, c.duration);
    // Laying out consumes the recorded move, so a later pass treats the card as settled.
    EXPECT_FALSE(laid.move_to);
    EXPECT_FALSE(laid.move_from);
    // Row cards drift once they arrive.
    EXPECT_EQ(laid.after_move, std::vector<std::uint8_t>{client::table::kActionDrift});
  }
}

TEST(TableRowLayout, EmptyRowDoesNothing) {
  Table table = make_table();
  // The pass must leave an empty row empty and not fail.
  table.layout_row(Side::Player, Screen{{1336, 900}, {}});
  EXPECT_TRUE(table.player.row.empty());
}

TEST(TableHandLayout, FanGeometry) {
  struct Case {
    const char* name;
    Vector2 screen;
    Side side;
    std::vector<CardTransform> slots;
  };
  // A single card sits at the hand's centre, 200 px inside its edge: y 700 at the bottom, 200 at
  // the top. Outer cards tilt and bend away from the middle line. The enemy fan is turned by 180
  // degrees and mirrored, so its first card lies right of centre.
  const std::vector<Case> cases = {
      {"one own card upright at the middle", {1336, 900}, Side::Player, {{{668, 700}, 0, 0.45f}}},
      {"one enemy card upside down", {1336, 900}, Side::Enemy, {{{668, 200}, 180, 0.25f}}},
      {"three own cards",
       {1336, 900},
       Side::Player,
       {{{376.350f, 730.715f}, -12.024f, 0.45f},
        {{668, 700}, 0, 0.45f},
        {{959.650f, 730.715f}, 12.024f, 0.45f}}},
      {"three enemy cards",
       {1336, 900},
       Side::Enemy,
       {{{772.737f, 194.5f}, 173.988f, 0.25f},
        {{668, 200}, 180, 0.25f},
        {{563.263f, 194.5f}, 186.012f, 0.25f}}},
      {"two own cards at 1920",
       {1920, 1080},
       Side::Player,
       {{{544.142f, 943.19f}, -17.28f, 0.55f}, {{1375.858f, 943.19f}, 17.28f, 0.55f}}},
      {"two enemy cards at 1920",
       {1920, 1080},
       Side::Enemy,
       {{{1110.226f, 188.652f}, 171.36f, 0.3f}, {{809.774f, 188.652f}, 188.64f, 0.3f}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Table table = make_table();
    // Names in order, so the own hand's sort keeps them where they are.
    for (std::size_t i = 0; i < c.slots.size(); ++i) {
      table.side(c.side).hand.push_back(card("h" + std::to_string(i), "Card " + std::to_string(i)));
    }
    // The mouse stays at its default because no card here has a pending move from the mouse.
    table.layout_hand(c.side, Screen{c.screen, {}});
    for (std::size_t i = 0; i < c.slots.size(); ++i) {
      const CardTransform& s = c.slots[i];
      expect_step(table.side(c.side).hand[i], s.position.x, s.position.y, s.rotation, s.scale, 0.2f);
    }
  }
}

TEST(TableHandLayout, OwnHandIsSortedByLayerThenName) {
  Table table = make_table();
  // Layer 2 puts this card ahead of every layer-0 card, although its name Zed would sort it last.
  ClientCard raised = card("raised", "Zed");
  raised.draw_layer = 2;
  for (ClientCard c :
       {card("b1", "Bat"), card("ae", "\xc3\x84rger"), raised, card("a1", "Ant"), card("b2", "Bat")})
    table.player.hand.push_back(std::move(c));
  ClientCard enemy_b = card("eb", "Bat");
  table.enemy.hand.push_back(enemy_b);
  table.enemy.hand.push_back(card("ea", "Ant"));

  // Both sides are laid out, so the checks show the ordering is done only by the own pass.
  table.layout_hand(Side::Player, Screen{{1336, 900}, {}});
  table.layout_hand(Side::Enemy, Screen{{1336, 900}, {}});

  std::vector<std::string> order;
  for (const ClientCard& c : table.player.hand) order.push_back(c.id);
  // Byte order puts the UTF-8 "Ä" after every ASCII letter; equal names keep their order.
  EXPECT_EQ(order, (std::vector<std::string>{"raised", "a1", "b1", "b2", "ae"}));
  // Only the own pass is checked for setting hand_laid_out.
  EXPECT_TRUE(table.player.hand_laid_out);
  // The enemy hand is never re-ordered.
  EXPECT_EQ(table.enemy.hand[0].id, "eb");
  EXPECT_EQ(table.enemy.hand[1].id, "ea");
}

TEST(TableHandLayout, PendingMovesJumpToTheSourceAnchor) {
  const Screen screen{{1336, 900}, {0, 0}};
  // d is the deck scale at width 1336, the scale a card starts with when it leaves a pile.
  const float d = 1336.0f / 7680;
  struct Case {
    const char* name;
    Side side;
    Location from;
    Location to;
    CardTransform start;
    float duration;
  };
  // Only a draw from the own deck into the own hand takes 0.55 s; the other sources here take 1.0
  // s. Each drawn card jumps to its source's anchor, with that anchor's scale, before flying.
  const Case cases[] = {
      {"own draw at index 3",
       Side::Player,
       Location::Deck{"me"},
       Location::Hand{"me"},
       {{1281.7333f, 833.9042f}, 0, d},
       0.55f},
      {"enemy draw",
       Side::Enemy,
       Location::Deck{"them"},
       Location::Hand{"them"},
       {{291 + 128 * d, 32 + 196 * d}, 0, d},
       1.0f},
      {"own card back from the row",
       Side::Player,
       Location::Row{"me"},
       Location::Hand{"me"},
       {{668, 550}, 0, 0.4f},
       1.0f},
      {"stolen from the enemy deck",
       Side::Player,
       Location::Deck{"them"},
       Location::Hand{"me"},
       {{291 + 128 * d, 32 + 196 * d}, 0, d},
       1.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Table table = make_table();
    for (const char* name : {"Ant", "Bat", "Cat"}) {
      ClientCard resting = card(name, name);
      // Resting cards get a transform far from any anchor, so a wrong jump to an anchor would
      // show.
      resting.transform = CardTransform{{5, 5}, 0, 0.5f};
      table.side(c.side).hand.push_back(resting);
    }
    // "Dog" sorts last, at index 3.
    table.add(c.from, c.to, card("drawn", "Dog"));
    table.layout_hand(c.side, screen);
    // Sorting by name puts Dog after Ant, Bat and Cat, so the added card must be the fourth.
    const ClientCard& drawn = table.side(c.side).hand[3];
    ASSERT_EQ(drawn.id, "drawn");
    expect_transform(drawn.transform, c.start.position.x, c.start.position.y, c.start.rotation,
                     c.start.scale);
    EXPECT_NEAR(only_step(drawn).time_left, c.duration, kTol);
    EXPECT_FALSE(drawn.move_to);
    EXPECT_FALSE(drawn.move_from);
    // The others settle from where they are.
    expect_transform(table.side(c.side).hand[0].transform, 5, 5, 0, 0.5f);
    EXPECT_NEAR(only_step(table.side(c.side).hand[0]).time_left, 0.2f, kTol);
  }
}

TEST(TableDeckLayout, OnlyPendingCardsFlyToTheirPile) {
  Table table = make_table();
  const Screen screen{{1920, 1080}, {}};
  // rest is pushed directly, without a pending move, so the pass must leave it idle where it is.
  ClientCard resting = card("rest");
  resting.transform = CardTransform{{70, 80}, 0, 0.25f};
  table.player.deck.push_back(resting);
  ClientCard mine = card("mine");
  mine.transform = CardTransform{{600, 700}, 15, 0.5f};
  // Actions queued before the move are dropped, so on arrival in the pile the card is only hidden.
  mine.after_move = {client::table::kActionDrift, client::table::kActionShow};
  table.add(Location::Hand{"me"}, Location::Deck{"me"}, mine);
  table.add(Location::Row{"them"}, Location::Deck{"them"}, card("theirs"));

  // Naming a deck of any owner lays out both piles: the player's card and the enemy's card both
  // receive steps.
  table.relayout({Location::Deck{"anyone"}}, screen);

  const ClientCard& rest = table.player.deck[0];
  EXPECT_TRUE(std::holds_alternative<anim::Idle>(rest.animation.value));
  expect_transform(rest.transform, 70, 80, 0, 0.25f);

  const ClientCard& moved = table.player.deck[1];
  expect_transform(moved.transform, 600, 700, 15, 0.5f);  // leaves from where it is
  // At 1920 by 1080, the own pile is at (1856, 999) and the enemy pile at (323, 81), both at scale
  // 1920 / 7680 = 0.25, reached in 1.2 s.
  expect_step(moved, 1856, 999, 0, 0.25f, 1.2f);
  EXPECT_EQ(moved.after_move, std::vector<std::uint8_t>{client::table::kActionHide});
  EXPECT_FALSE(moved.move_to);
  expect_step(table.enemy.deck[0], 323, 81, 0, 0.25f, 1.2f);
  EXPECT_EQ(table.enemy.deck[0].after_move, std::vector<std::uint8_t>{client::table::kActionHide});
}

TEST(TableRelayout, EachLocationLaysOutOnlyWhatItNames) {
  const Screen screen{{1336, 900}, {}};
  struct Case {
    const char* name;
    std::vector<Location> locations;
    bool player_row, enemy_row, player_hand, enemy_hand;
  };
  // A stranger's row routes to the enemy. Void and mouse name no collection, so they move nothing.
  const std::vector<Case> cases = {
      {"own row", {Location::Row{"me"}}, true, false, false, false},
      {"a stranger's row is the enemy's", {Location::Row{"stranger"}}, false, true, false, false},
      {"enemy hand", {Location::Hand{"them"}}, false, false, false, true},
      {"void and mouse", {Location::Void{}, Location::Mouse{}}, false, false, false, false},
      {"several", {Location::Hand{"me"}, Location::Row{"them"}}, false, true, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Table table = make_table();
    table.player.row.push_back(card("pr"));
    table.enemy.row.push_back(card("er"));
    table.player.hand.push_back(card("ph"));
    table.enemy.hand.push_back(card("eh"));
    table.relayout(c.locations, screen);
    // A laid-out card holds a Path. A card that no pass touched keeps the animation it was built
    // with.
    auto moved = [](const ClientCard& x) { return std::holds_alternative<anim::Path>(x.animation.value); };
    EXPECT_EQ(moved(table.player.row[0]), c.player_row);
    EXPECT_EQ(moved(table.enemy.row[0]), c.enemy_row);
    EXPECT_EQ(moved(table.player.hand[0]), c.player_hand);
    EXPECT_EQ(moved(table.enemy.hand[0]), c.enemy_hand);
  }
}

TEST(TableLayout, LayoutAllTurnsEveryPendingMoveIntoAnAnimation) {
  Table table = make_table();
  // One pending move per kind of destination: own hand, enemy row and own deck.
  table.add(Location::Deck{"me"}, Location::Hand{"me"}, card("a"));
  table.add(Location::Hand{"them"}, Location::Row{"them"}, card("b"));
  table.add(Location::Row{"me"}, Location::Deck{"me"}, card("c"));
  table.layout_all(Screen{{1336, 900}, {}});
  for (const ClientCard* c : {&table.player.hand[0], &table.enemy.row[0], &table.player.deck[0]}) {
    SCOPED_TRACE(c->id);
    // After layout_all, none of the three keeps its recorded move, and each has a path to fly
    // along.
    EXPECT_FALSE(client::has_pending_move(*c));
    EXPECT_TRUE(std::holds_alternative<anim::Path>(c->animation.value));
  }
}

}  // namespace table_layout_test
