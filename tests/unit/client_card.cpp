// ClientCard construction (derived names and start values) and the ClientCollection operations.
#include "game/client_card.hpp"

#include <gtest/gtest.h>

#include <string>
#include <variant>
#include <vector>

#include "game/client_collection.hpp"
#include "common.hpp"

namespace client_card_test {

using client::ClientCard;
using client::ClientCollection;

// Builds a card with only the id and, if given, the text set, so every other field keeps its
// default and a test depends only on what it assigns.
common::Card card_of(const char* id, std::optional<std::string> text = std::nullopt) {
  common::Card c;
  c.id = common::Id{id};
  c.text = std::move(text);
  return c;
}

// The cases expect texture_key to be the id split into lower-case words joined by '_', and
// display_name the same words capitalised and joined by spaces. A run of capitals stays one word
// until the capital that starts a lower-case word, so "HTMLParser" gives "html" and "parser". Card
// text, when present, replaces only display_name.
TEST(ClientCard, NamesDerivedFromTheId) {
  struct Case {
    const char* id;
    std::optional<std::string> text;
    const char* texture_key;
    const char* display_name;
  };
  const Case cases[] = {
      {"FireImp", std::nullopt, "fire_imp", "Fire Imp"},
      {"fire-dragon", std::nullopt, "fire_dragon", "Fire Dragon"},
      {"HTMLParser", std::nullopt, "html_parser", "Html Parser"},
      // A card text names the card; the picture still follows the id.
      {"FireImp", "Imp of the Pyre", "fire_imp", "Imp of the Pyre"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    const ClientCard built(card_of(c.id, c.text));
    EXPECT_EQ(built.texture_key, c.texture_key);
    EXPECT_EQ(built.display_name, c.display_name);
    // The one-argument constructor uses the type id as the instance id, unlike the three-argument
    // form in StartValues.
    EXPECT_EQ(built.id, c.id);
  }
}

TEST(ClientCard, StartValues) {
  common::Card data = card_of("FireImp");
  data.attack = 4;
  const auto before = std::chrono::system_clock::now();
  // Arguments are an instance id, the card data and a starting scale; the scale lands in
  // transform.scale while position and rotation stay zero.
  const ClientCard built("k7", data, 0.5f);
  EXPECT_EQ(built.id, "k7");  // the copy's name, not the type id
  EXPECT_EQ(built.card, data);
  EXPECT_FALSE(built.move_to);
  EXPECT_FALSE(built.move_from);
  EXPECT_TRUE(built.after_move.empty());
  EXPECT_FALSE(built.shader_override);
  EXPECT_TRUE(std::holds_alternative<client::animation::Idle>(built.animation.value));
  EXPECT_EQ(built.transform.position.x, 0);
  EXPECT_EQ(built.transform.position.y, 0);
  EXPECT_EQ(built.transform.rotation, 0);
  EXPECT_EQ(built.transform.scale, 0.5f);
  // created_at is read from the clock during construction, so it can only be checked against a
  // reading taken before it.
  EXPECT_GE(built.created_at, before);
  EXPECT_TRUE(built.lifted);
  EXPECT_FALSE(built.hovered || built.dragging || built.show_kind_icons || built.render_option ||
               built.dimmed || built.visible);
  EXPECT_EQ(built.draw_layer, 1);
}

std::vector<std::string> ids(const ClientCollection& collection) {
  std::vector<std::string> out;
  for (const ClientCard& c : collection) out.push_back(c.id);
  return out;
}

// remove(i) returns the removed card and shifts the later ones down. After "a" goes, index 1 holds
// "c", and the remaining order stays b, d.
TEST(ClientCollection, RemoveByIndexKeepsOrder) {
  ClientCollection collection;
  for (const char* id : {"a", "b", "c", "d"}) collection.push_back(ClientCard(card_of(id)));
  EXPECT_EQ(collection.remove(0).id, "a");
  EXPECT_EQ(collection.remove(1).id, "c");
  EXPECT_EQ(ids(collection), (std::vector<std::string>{"b", "d"}));
  EXPECT_EQ(collection.remove(1).id, "d");
  collection.clear();
  EXPECT_TRUE(collection.empty());
}

// Expected order: draw_layer 2 first, then layer 1, each layer by name in byte order ("Ant" before
// "Zed", "Im" before "Imp" before "imp"). Equal names keep insertion order ("2" before "4"). The
// multi-byte name's lead byte is above 0x7F, so "6" sorts last.
TEST(ClientCollection, HandSortRaisedFirstThenNameStable) {
  ClientCollection hand;
  auto add = [&hand](const char* id, const char* name, std::uint8_t layer) {
    ClientCard c(id, card_of("Imp", name));
    c.draw_layer = layer;
    hand.push_back(std::move(c));
  };
  add("1", "imp", 1);  // lower case sorts after every capital
  add("2", "Imp", 1);
  add("3", "Zed", 2);
  add("4", "Imp", 1);
  add("5", "Im", 1);  // a prefix sorts first
  add("6", "\xc3\x84rger", 1);
  add("7", "Ant", 2);
  hand.sort_hand();
  EXPECT_EQ(ids(hand), (std::vector<std::string>{"7", "3", "5", "2", "4", "1", "6"}));
}

}  // namespace client_card_test
