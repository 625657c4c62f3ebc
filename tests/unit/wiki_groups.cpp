// The wiki's content and grid without a window: which cards appear, grouped and ordered how, and
// where the grid puts each card.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "scene/wiki.hpp"

namespace wiki_groups_test {

using client::scene::wiki::build_groups;
using client::scene::wiki::CardGrid;
using client::scene::wiki::selector_square;
using client::scene::wiki::WikiGroups;

// Sets only id, tier, listed and optional text on a Card; every other field keeps its default.
common::Card card(std::string id, std::int16_t tier, bool listed = true, std::optional<std::string> text = {}) {
  common::Card c;
  c.id = common::Id(std::move(id));
  c.tier = common::Tier(tier);
  c.listed = listed;
  c.text = std::move(text);
  return c;
}

// Collects the ids of one tier's group in group order; a missing tier gives an empty vector rather
// than a throw, so it compares as "no cards".
std::vector<std::string> ids_of(const WikiGroups& groups, std::int16_t tier) {
  std::vector<std::string> ids;
  const auto found = groups.find(common::Tier(tier));
  if (found == groups.end()) return ids;
  // Each entry wraps a display card, which wraps the Card itself, hence card.card.
  for (const auto& entry : found->second) ids.push_back(entry.card.card.id.str());
  return ids;
}

// The catalogue mixes tiers (including a negative one) with unlisted cards and puts them out of
// order.
TEST(WikiGroups, ListedCardsGroupByTierInAscendingOrder) {
  const std::vector<common::Card> catalogue = {
      card("Orc", 3), card("Penalty", 1), card("Elf", 1), card("Secret", 2, false),
      card("Dwarf", 2), card("Gnome", -1), card("Troll", 3, false),
  };
  const WikiGroups groups = build_groups(catalogue);

  std::vector<std::int16_t> tiers;
  for (const auto& [tier, entries] : groups) tiers.push_back(tier.value);
  // Groups come out keyed by tier in ascending signed order, so tier -1 comes before 1.
  EXPECT_EQ(tiers, (std::vector<std::int16_t>{-1, 1, 2, 3}));
  // "Penalty" is listed and has tier 1 yet is missing, so build_groups excludes it by id.
  EXPECT_EQ(ids_of(groups, 1), (std::vector<std::string>{"Elf"})) << "Penalty never appears";
  EXPECT_EQ(ids_of(groups, 2), (std::vector<std::string>{"Dwarf"})) << "unlisted cards never appear";
  EXPECT_EQ(ids_of(groups, 3), (std::vector<std::string>{"Orc"}));
  for (const auto& [tier, entries] : groups) {
    // Every entry starts with Normal as its selected rarity.
    for (const auto& entry : entries) EXPECT_EQ(entry.selected, common::Rarity::Normal);
  }
}

// An empty catalogue and a catalogue of only excluded cards both give no groups at all, not empty
// tier buckets.
TEST(WikiGroups, HiddenCardsOnlyGiveNoGroups) {
  EXPECT_TRUE(build_groups(std::vector<common::Card>{}).empty());
  EXPECT_TRUE(build_groups(std::vector<common::Card>{card("Penalty", 1), card("Secret", 1, false)}).empty());
}

// Names compare as raw bytes: capitals sort before lowercase ("Zeta" before "apple"), and a
// multibyte letter sorts after all ASCII.
TEST(WikiGroups, EachGroupSortsStablyByDisplayNameBytes) {
  // Display names: the text when present, else the id in title case.
  const std::vector<common::Card> catalogue = {
      card("Zeta", 1),
      card("FireImp", 1),
      card("Second", 1, true, "Same"),
      card("Lower", 1, true, "apple"),
      card("Accent", 1, true, "\xC3\x89mile"),  // "Émile": a lead byte above 0x7f sorts last
      card("First", 1, true, "Same"),
      card("Alpha", 1),
  };
  const WikiGroups groups = build_groups(catalogue);
  std::vector<std::string> names;
  // at throws if tier 1 has no group, which fails the test.
  for (const auto& entry : groups.at(common::Tier(1))) names.push_back(entry.card.display_name);
  EXPECT_EQ(names, (std::vector<std::string>{"Alpha", "Fire Imp", "Same", "Same", "Zeta", "apple",
                                             "\xC3\x89mile"}));
  // Both cards are named "Same", and "Second" stays ahead of "First" as it is in the catalogue.
  EXPECT_EQ(ids_of(groups, 1)[2], "Second") << "equal names keep catalogue order";
  EXPECT_EQ(ids_of(groups, 1)[3], "First");
}

// The expected centres show the layout: the first card at x 192 and y 196 below the top, 272
// between columns and 456 between rows.
TEST(WikiGrid, RowsBreakBeforeTheRightMargin) {
  struct Case {
    float width;
    std::size_t count;
    std::vector<Vector2> centres;  // relative to (0, top)
  };
  // A non-zero top checks that every y is offset from the grid's top.
  constexpr float kTop = 1000;
  const std::vector<Case> cases = {
      // 1824 + 256 >= 1920 - 64 starts the seventh card on a new row.
      {1920, 7, {{192, 196}, {464, 196}, {736, 196}, {1008, 196}, {1280, 196}, {1552, 196}, {192, 652}}},
      {1920, 6, {{192, 196}, {464, 196}, {736, 196}, {1008, 196}, {1280, 196}, {1552, 196}}},
      {1336, 5, {{192, 196}, {464, 196}, {736, 196}, {1008, 196}, {192, 652}}},
      {785, 2, {{192, 196}, {464, 196}}},
      {784, 2, {{192, 196}, {192, 652}}},  // 464 + 256 reaching exactly 784 - 64 also breaks
      {320, 3, {{192, 196}, {192, 652}, {192, 1108}}},  // too narrow for two: one card per row
      {1920, 1, {{192, 196}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << " wide, " << c.count << " cards");
    CardGrid grid(c.width, kTop);
    for (std::size_t i = 0; i < c.count; ++i) {
      // centre() is read before next() so that each expectation is for the card about to be
      // placed.
      EXPECT_FLOAT_EQ(grid.centre().x, c.centres[i].x) << "card " << i;
      EXPECT_FLOAT_EQ(grid.centre().y, kTop + c.centres[i].y) << "card " << i;
      // next is told whether this was the last card.
      grid.next(i + 1 == c.count);
    }
    // The row count comes from the last expected centre; for example y 1108 gives (1108 - 196) /
    // 456 = 2, so 3 rows.
    const int rows = static_cast<int>((c.centres.back().y - 196) / 456) + 1;
    EXPECT_EQ(grid.rows(), rows);
    // rows_for must predict the same count from the card count and width alone, without stepping a
    // grid.
    EXPECT_EQ(CardGrid::rows_for(c.count, c.width), rows);
    // The bottom is top plus 456 per row plus 64; for three rows at top 1000 that is 1000 + 1368 +
    // 64 = 2432.
    EXPECT_FLOAT_EQ(grid.end_y(), kTop + 456.0f * static_cast<float>(rows) + 64);
  }
}

// Selector squares are 32 by 32, run rightward from 64 past the card's left edge, and their
// bottoms sit on the card's top edge.
TEST(WikiGrid, SelectorSquaresTouchAboveTheCardTopEdge) {
  const Vector2 centre{464, 700};  // card left edge 336, top edge 504
  for (int i = 0; i <= 4; ++i) {
    const Rectangle square = selector_square(centre, i);
    // Square 2, for example, starts at 336 + 64 + 64 = 464.
    EXPECT_FLOAT_EQ(square.x, 336 + 64 + 32.0f * static_cast<float>(i)) << i;
    EXPECT_FLOAT_EQ(square.y, 504 - 32) << i;
    EXPECT_FLOAT_EQ(square.width, 32) << i;
    EXPECT_FLOAT_EQ(square.height, 32) << i;
  }
}

}  // namespace wiki_groups_test
