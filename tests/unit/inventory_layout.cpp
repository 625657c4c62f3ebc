// The inventory page's arithmetic: grid walks at the default width, the deck header, the
// craftable test, the deck sort, the stake buttons and the backpack filter.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "scene/inventory_layout.hpp"
#include "scene/inventory_panels.hpp"

namespace inventory_layout_test {

using namespace client;
using namespace client::scene::inventory;
using common::Rarity;

// Starting at (472, 322), craft centres step 136 apart across a 1336-wide screen, so six fit on a
// row. The seventh call wraps back to x 472 one row lower, at 322 + 204 = 526, and breaks() counts
// that wrap as 1.
TEST(InventoryLayout, GridsAtTheDefaultWidth) {
  CraftGrid craft(1336, Vector2{472, 322});
  std::vector<float> first_row;
  for (int i = 0; i < 6; ++i) {
    first_row.push_back(craft.centre().x);
    EXPECT_FLOAT_EQ(craft.centre().y, 322);
    craft.next();
  }
  EXPECT_EQ(first_row, (std::vector<float>{472, 608, 744, 880, 1016, 1152})) << "1152 + 200 >= 1336 ends the row";
  EXPECT_FLOAT_EQ(craft.centre().x, 472);
  EXPECT_FLOAT_EQ(craft.centre().y, 526);
  EXPECT_EQ(craft.breaks(), 1);

  // Deck centres step 212.8 from 518.4, so four fit on a row. The fifth call returns to 518.4 and
  // adds 329.6 to y. EXPECT_NEAR absorbs float rounding from the repeated additions.
  DeckGrid deck(1336, 576.8f);
  const float expected[] = {518.4f, 731.2f, 944.0f, 1156.8f};
  for (const float x : expected) {
    EXPECT_NEAR(deck.centre().x, x, 1e-3);
    EXPECT_FLOAT_EQ(deck.centre().y, 576.8f);
    deck.next();
  }
  EXPECT_FLOAT_EQ(deck.centre().x, 518.4f);
  EXPECT_NEAR(deck.centre().y, 576.8f + 329.6f, 1e-3);
}

// Only exactly 32 cards gets the first colour; 31, 0 and 33 all share the second. The text always
// shows the raw count over 32, even above it.
TEST(InventoryLayout, DeckHeaderTextAndColour) {
  struct Case {
    std::size_t cards;
    const char* text;
    Color colour;
  } cases[] = {{32, "Deck 32/32", {57, 57, 66, 255}},
               {31, "Deck 31/32", {194, 63, 16, 255}},
               {0, "Deck 0/32", {194, 63, 16, 255}},
               {33, "Deck 33/32", {194, 63, 16, 255}}};
  for (const Case& c : cases) {
    EXPECT_EQ(deck_header_text(c.cards), c.text);
    const Color got = deck_header_colour(c.cards);
    // Only the three colour channels are compared; alpha is left out.
    EXPECT_EQ(got.r, c.colour.r) << c.text;
    EXPECT_EQ(got.g, c.colour.g) << c.text;
    EXPECT_EQ(got.b, c.colour.b) << c.text;
  }
}

// craftable needs both a recipe and an inventory. A recipe with no ingredients passes. Otherwise
// every ingredient must be held in at least its count, so 3 iron held meets a need of 3 but not 4,
// and an item absent from the map fails.
TEST(InventoryLayout, CraftableNeedsEveryIngredient) {
  InventoryState inventory;
  inventory.items.map = {{common::Id("iron"), 3}, {common::Id("bone"), 1}};
  common::Card card;
  card.id = common::Id("Golem");
  EXPECT_FALSE(craftable(card, &inventory)) << "no recipe";
  card.recipe = common::Recipe{};
  EXPECT_TRUE(craftable(card, &inventory)) << "an empty recipe";
  EXPECT_FALSE(craftable(card, nullptr)) << "no inventory";
  card.recipe = common::Recipe{{common::Id("iron"), 3}, {common::Id("bone"), 1}};
  EXPECT_TRUE(craftable(card, &inventory));
  card.recipe = common::Recipe{{common::Id("iron"), 4}};
  EXPECT_FALSE(craftable(card, &inventory)) << "too few";
  card.recipe = common::Recipe{{common::Id("gold"), 1}};
  EXPECT_FALSE(craftable(card, &inventory)) << "missing item";
}

// Two of the four cards share the id Ant under different keys. Every sort is descending: rarity
// puts the Legendary Ant first and the Normal Cat last, tier puts tier 3 Cat first, and name gives
// Cat, Bear, Ant, Ant.
TEST(InventoryLayout, DeckSortIsDescending) {
  CardSet deck;
  auto add = [&deck](const char* key, const char* id, Rarity rarity, std::int16_t tier) {
    common::Card card;
    card.id = common::Id(id);
    card.rarity = rarity;
    card.tier = common::Tier{tier};
    deck.insert(ClientCard(key, card, 0.5f));
  };
  add("k1", "Bear", Rarity::Rare, 1);
  add("k2", "Ant", Rarity::Legendary, 2);
  add("k3", "Cat", Rarity::Normal, 3);
  add("k4", "Ant", Rarity::Rare, 1);
  auto ids = [&deck] {
    std::vector<std::string> out;
    for (const ClientCard& c : deck.list) out.push_back(c.card.id.value);
    return out;
  };
  sort_deck(deck, DeckSort::Rarity);
  ASSERT_EQ(deck.list.size(), 4u);
  EXPECT_EQ(deck.list[0].card.id, common::Id("Ant"));
  EXPECT_EQ(deck.list[3].card.id, common::Id("Cat"));
  sort_deck(deck, DeckSort::Tier);
  EXPECT_EQ(deck.list[0].card.id, common::Id("Cat"));
  EXPECT_EQ(deck.list[1].card.id, common::Id("Ant"));
  sort_deck(deck, DeckSort::Name);
  const auto names = ids();
  EXPECT_EQ(names, (std::vector<std::string>{"Cat", "Bear", "Ant", "Ant"}));
  EXPECT_EQ(deck.list.size(), deck.map.size()) << "rebuilt from the map";
}

// adjust_amount adds the step and clamps at zero, so 70 - 100 gives 0. At the top, INT64_MAX plus
// 1000 stays at INT64_MAX instead of wrapping.
TEST(InventoryLayout, StakeButtonsClampAtZeroAndTheChanceLabel) {
  EXPECT_EQ(adjust_amount(70, -100), 0);
  EXPECT_EQ(adjust_amount(0, 1000), 1000);
  EXPECT_EQ(adjust_amount(1000, -50), 950);
  EXPECT_EQ(adjust_amount(0, -1000), 0);
  EXPECT_EQ(adjust_amount(INT64_MAX, 1000), INT64_MAX);
  // chance_label appends the percentage with trailing zeros dropped: 100 prints as 100, 15.5 as
  // 15.5, and 8.33 keeps both decimals.
  EXPECT_EQ(chance_label("Try", 8.33f), "Try 8.33%");
  EXPECT_EQ(chance_label("Try", 100.0f), "Try 100%");
  EXPECT_EQ(chance_label("Try", 0.0f), "Try 0%");
  EXPECT_EQ(chance_label("Try", 15.5f), "Try 15.5%");
}

// An empty filter matches every name. Otherwise the filter is a substring search that ignores
// letter case, so "dRa" finds "DRAGON EGG". A name shorter than the filter, "Dr" against "dra",
// never matches.
TEST(InventoryLayout, FilterMatchesInAnyLetterCase) {
  EXPECT_TRUE(name_matches("Fire Drake", ""));
  EXPECT_TRUE(name_matches("Fire Drake", "dra"));
  EXPECT_TRUE(name_matches("DRAGON EGG", "dRa"));
  EXPECT_TRUE(name_matches("Hoard Dragon", "Dragon"));
  EXPECT_FALSE(name_matches("Squire", "dra"));
  EXPECT_FALSE(name_matches("Dr", "dra"));
}

}  // namespace inventory_layout_test
