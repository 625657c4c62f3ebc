// The inventory screen in a real 1336 x 900 window, driven by synthetic input: grid positions,
// dragging a backpack row into the deck zone, key C both ways, the backpack sort buttons and
// filter, modal windows shielding the cards, the upgrade stake buttons and the craft window.
//
// Geometry with three craft cards (one row, so T = 224): deck buttons at y 592, the first deck
// card centred at (518.4, 800.8) with its upgrade icon at (416..448, 644..676), the backpack panel
// at (32, 644) with its first row at y 708..772 and its filter input at (48, 660), the sort
// buttons right-anchored at x 376 on y 592.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/app.hpp"
#include "frame_harness.hpp"
#include "gui/gui.hpp"
#include "network/packet_handler.hpp"
#include "scene/inventory.hpp"

namespace inventory_scene_test {

using namespace client;
using app::State;
using app::StateTag;
using common::Rarity;
using scene::inventory::InventoryScene;
using P = common::protocol::Packet;

// A point inside the first backpack row (panel from x 32, row y 708..772), used for presses and
// for key C on that row.
constexpr int kRowX = 150;
constexpr int kFirstRowY = 740;
// Just beside the first deck card's centre (518.4, 800.8), so it lands on that card's body.
constexpr int kDeckBodyX = 520;
constexpr int kDeckBodyY = 800;
// Inside the first deck card's upgrade icon, which spans 416..448 by 644..676.
constexpr int kUpgradeIconX = 430;
constexpr int kUpgradeIconY = 660;

// Every card is listed with attack 3. Only a card built with recipe set needs two iron, and the
// fixture asks for that only for Dragon, so Dragon is the one card the five iron can craft.
common::Card card(std::string id, std::int16_t tier, bool recipe = false) {
  common::Card c;
  c.id = common::Id(std::move(id));
  c.tier = common::Tier(tier);
  c.listed = true;
  c.attack = 3;
  if (recipe) c.recipe = common::Recipe{{common::Id("iron"), 2}};
  return c;
}

// Builds a one-row craft grid of three cards and a server inventory with two Archers in the deck
// and three Rare Brutes plus one Dragon in the backpack, so under the default largest-count-first
// order the first backpack row is Brute.
class Inventory : public frame_test::FrameTest {
 protected:
  void SetUp() override {
    frame_test::FrameTest::SetUp();
    add_textures({"bg_wood_dark"}, Color{120, 80, 40, 255});
    add_textures({"cursor_active", "cursor_pick"}, Color{0, 0, 0, 0});
    add_textures({"border", "archer", "brute", "dragon", "item_unknown", "pic_iron", "coin", "upgrade", "arrow"},
                 Color{90, 90, 200, 255});
    app->put_card(card("Archer", 1));
    app->put_card(card("Brute", 2));
    app->put_card(card("Dragon", 3, true));
    app->put_item("iron", app::ItemRecord{common::Item{common::Id("iron"), common::Tier{2}, std::nullopt},
                                          "pic_iron", "Iron", 0});
    auto profile = std::make_shared<common::PlayerProfile>();
    profile->gold = 1250;
    app->set_profile(profile);

    stored.id = common::Id("p1");
    stored.deck[{common::Id("Archer"), Rarity::Normal}] = 2;
    stored.cards[{common::Id("Brute"), Rarity::Rare}] = 3;
    stored.cards[{common::Id("Dragon"), Rarity::Normal}] = 1;
    stored.items.vec.push_back(common::ItemStack{common::Item{common::Id("iron"), common::Tier{2}, std::nullopt}, 5});
    stored.items.map[common::Id("iron")] = 5;
    app->build_inventory(stored);

    // The scene is fetched before its state is entered, so tests can read its lists and locked
    // fields directly.
    scene = context->services->service<InventoryScene>();
    enter(State::of(StateTag::Inventory));
    frame();
    sent();  // nothing before the test's own input
  }

  // Moves the pointer and gives it two frames, the pace the tests use for every input to be read
  // and acted on.
  void hover(int x, int y) {
    frame_test::push_motion(x, y);
    frame();
    frame();
  }

  void key_c_at(int x, int y) {
    // Hovering first puts the card under the cursor, and that card is the one key C moves.
    hover(x, y);
    press(SDL_SCANCODE_C);
  }

  // Width of a button as drawn on layer `layer`.
  float width_of(const gui::Button& button) { return gui::draw_element(*r, button, 0, 0, 24, false, true).width; }

  // Returns a copy, so what a test reads is fixed at the call; call again after more frames.
  InventoryState inventory() { return *app->inventory_copy(); }

  common::PlayerInventory stored;  // the server's copy the test starts from
  std::shared_ptr<InventoryScene> scene;
};

// Keeps the packets of type T in the order they were sent and drops the rest.
template <class T>
std::vector<T> only(const std::vector<P>& packets) {
  std::vector<T> out;
  for (const P& p : packets) {
    if (const auto* hit = p.get_if<T>()) out.push_back(*hit);
  }
  return out;
}

// Craft cards sit 136 apart from x 472 at y 322, and every one but Dragon is dimmed because only
// Dragon's recipe is covered; deck cards sit 212.8 apart (731.2 - 518.4).
TEST_F(Inventory, GridsArePlacedForTheWindowWidth) {
  const auto crafts = scene->craft_list();
  ASSERT_EQ(crafts.size(), 3u);
  std::vector<float> xs;
  for (const ClientCard& c : crafts) {
    xs.push_back(c.transform.position.x);
    EXPECT_FLOAT_EQ(c.transform.position.y, 322);
  }
  EXPECT_EQ(xs, (std::vector<float>{472, 608, 744}));
  for (const ClientCard& c : crafts) EXPECT_EQ(c.dimmed, c.card.id != common::Id("Dragon")) << c.card.id.value;

  const InventoryState state = inventory();
  ASSERT_EQ(state.deck.list.size(), 2u);
  EXPECT_NEAR(state.deck.list[0].transform.position.x, 518.4f, 1e-3);
  EXPECT_NEAR(state.deck.list[1].transform.position.x, 731.2f, 1e-3);
  EXPECT_NEAR(state.deck.list[0].transform.position.y, 800.8f, 1e-3);
  const Rectangle zone = scene->deck_zone();
  EXPECT_FLOAT_EQ(zone.x, 416);
  EXPECT_FLOAT_EQ(zone.y, 644);
  EXPECT_FLOAT_EQ(zone.width, 936);
}

TEST_F(Inventory, DroppingARowOnTheDeckZoneMovesOneCopyOnce) {
  // Released over the backpack itself: nothing moves.
  frame_test::push_button(true, kRowX, kFirstRowY);
  frame();
  frame();
  ASSERT_FALSE(inventory().card_drag.idle()) << "a press on a row starts the drag";
  // Still over the backpack panel, 100 below the row, so the drop has no target.
  hover(kRowX + 40, kFirstRowY + 100);
  frame_test::push_button(false, kRowX + 40, kFirstRowY + 100);
  frame();
  frame();
  frame();  // the drop lasts one frame
  EXPECT_TRUE(sent().empty());
  EXPECT_EQ(inventory().deck_count(), 2u);
  EXPECT_TRUE(inventory().card_drag.idle());

  frame_test::push_button(true, kRowX, kFirstRowY);
  frame();
  frame();
  // Inside the deck zone, which runs from x 416 to 1352.
  hover(900, 800);
  frame_test::push_button(false, 900, 800);
  frame();
  frame();
  frame();
  // The first row is Brute with three copies, so one Rare Brute goes to the deck: the deck goes
  // from 2 to 3, the backpack from 4 to 3 and the row's count from 3 to 2.
  const auto moves = only<P::RequestInventoryCardToDeck>(sent());
  ASSERT_EQ(moves.size(), 1u);
  EXPECT_EQ(moves[0].id, common::Id("Brute"));
  EXPECT_EQ(moves[0].rarity, Rarity::Rare);
  const InventoryState after = inventory();
  EXPECT_EQ(after.deck_count(), 3u);
  EXPECT_EQ(after.backpack.size(), 3u);
  ASSERT_FALSE(after.rows.empty());
  EXPECT_EQ(after.rows[0].count, 2u);
}

TEST_F(Inventory, ADeckDragEndsWhenTheServersInventoryReplacesOurs) {
  frame_test::push_motion(kDeckBodyX, kDeckBodyY);
  frame_test::push_button(true, kDeckBodyX, kDeckBodyY);
  frame();
  frame();
  ASSERT_TRUE(inventory().deck_drag.has_value()) << "a press on a deck card starts the drag";
  // The server's answer to an earlier move lands mid-drag: its copies have other keys.
  app->build_inventory(stored);
  // Dropped over the backpack, but the rebuilt deck's copies have other keys, so the drag ends
  // with no request and the counts stay as the server gave them.
  hover(kRowX, kFirstRowY + 100);
  frame_test::push_button(false, kRowX, kFirstRowY + 100);
  frame();
  frame();
  frame();
  EXPECT_TRUE(only<P::RequestInventoryCardToBackpack>(sent()).empty());
  const InventoryState after = inventory();
  EXPECT_EQ(after.deck_count(), 2u) << "no copy the server does not have";
  EXPECT_EQ(after.backpack.size(), 4u);
  EXPECT_FALSE(after.deck_drag.has_value());
}

TEST_F(Inventory, TheBackpackListArrivesSortedInThePlayersOrder) {
  // Q is the rightmost sort button, right-anchored at x 376, so its centre is 376 minus half its
  // width; y 604 is inside the row that starts at y 592.
  const float q = width_of(gui::coloured_button(0, "Q", Color{26, 84, 171, 255}, 20));
  click(static_cast<int>(376 - q / 2), 604);  // "Q": by count, now fewest first
  ASSERT_TRUE(inventory().sort_ascending);
  EXPECT_EQ(inventory().rows.at(0).card.id.value, "Dragon");
  // Rebuilding from the server keeps the chosen key and direction and applies them while the rows
  // are grouped.
  app->build_inventory(stored);
  const InventoryState after = inventory();
  EXPECT_TRUE(after.sort_ascending);
  ASSERT_EQ(after.rows.size(), 2u) << "grouped when the inventory arrives";
  EXPECT_EQ(after.rows[0].card.id.value, "Dragon");
  EXPECT_EQ(after.rows[1].card.id.value, "Brute");
}

TEST_F(Inventory, KeyCMovesCardsBothWays) {
  // The first deck card is an Archer, so key C there sends it to the backpack and the deck falls
  // from 2 to 1.
  key_c_at(kDeckBodyX, kDeckBodyY);
  auto back = only<P::RequestInventoryCardToBackpack>(sent());
  ASSERT_EQ(back.size(), 1u);
  EXPECT_EQ(back[0].id, common::Id("Archer"));
  EXPECT_EQ(inventory().deck_count(), 1u);

  key_c_at(kRowX, kFirstRowY);
  const auto to_deck = only<P::RequestInventoryCardToDeck>(sent());
  ASSERT_EQ(to_deck.size(), 1u);
  EXPECT_EQ(inventory().deck_count(), 2u);

  // While the filter has the keyboard, C is a letter of the filter and moves nothing.
  click(100, 676);
  key_c_at(kDeckBodyX, kDeckBodyY);
  EXPECT_TRUE(sent().empty());
  EXPECT_EQ(inventory().deck_count(), 2u);
}

TEST_F(Inventory, SortButtonsAndFilter) {
  const float q = width_of(gui::coloured_button(0, "Q", Color{26, 84, 171, 255}, 20));
  const float t = width_of(gui::coloured_button(0, "T", Color{26, 84, 171, 255}, 20));
  const float rw = width_of(gui::coloured_button(0, "R", Color{26, 84, 171, 255}, 20));
  // The buttons run right to left from x 376 as Q, T and R with 12 between them, so R's centre is
  // 376 minus Q, two gaps, T and half of R.
  const int r_x = static_cast<int>(376 - q - 12 - t - 12 - rw / 2);
  auto first_row = [this] { return inventory().rows.at(0).card.id.value; };
  EXPECT_EQ(first_row(), "Brute") << "largest count first";
  // The first click on R picks rarity ascending; a second click on the same button only flips the
  // direction.
  click(r_x, 604);
  EXPECT_EQ(inventory().sort_key, BackpackSort::ByRarity);
  EXPECT_TRUE(inventory().sort_ascending);
  EXPECT_EQ(first_row(), "Dragon") << "Normal before Rare";
  click(r_x, 604);
  EXPECT_FALSE(inventory().sort_ascending);
  EXPECT_EQ(first_row(), "Brute") << "reversed";

  // "dRA" leaves only Dragon, which now takes the first row's place.
  click(100, 676);
  frame_test::push_text("dRA");
  frame();
  frame();
  click(1300, 880);  // the filter lets go of the keyboard
  // With only Dragon left, the first row is Dragon, so key C there moves Dragon.
  key_c_at(kRowX, kFirstRowY);
  const auto moves = only<P::RequestInventoryCardToDeck>(sent());
  ASSERT_EQ(moves.size(), 1u);
  EXPECT_EQ(moves[0].id, common::Id("Dragon"));
}

TEST_F(Inventory, ModalWindowShieldsTheCards) {
  // The clear button is left-anchored at x 416 in the deck button row at y 592, so its centre is
  // 416 plus half its width.
  const float clear = width_of(gui::coloured_button(0, "clear_deck", Color{230, 159, 18, 255}, 20));
  click(static_cast<int>(416 + clear / 2), 604);
  ASSERT_TRUE(scene->confirm_clear());
  frame();

  // Dragon's place in the craft list is looked up rather than assumed, and its x is 472 + 136 ×
  // index.
  std::size_t dragon = 0;
  const auto crafts = scene->craft_list();
  while (crafts[dragon].card.id != common::Id("Dragon")) ++dragon;
  const int dragon_x = static_cast<int>(472 + 136 * dragon);
  click(dragon_x, 300);
  EXPECT_FALSE(scene->craft_choice().has_value()) << "craft cards do not react under a modal window";
  click(kUpgradeIconX, kUpgradeIconY);
  {
    std::lock_guard lock(scene->upgrade_lock);
    EXPECT_FALSE(scene->upgrade_card.has_value()) << "nor do deck cards";
  }
  key_c_at(kDeckBodyX, kDeckBodyY);
  EXPECT_TRUE(sent().empty());

  // Escape closes the confirmation without clearing the deck, and the craft cards then react
  // again.
  press(SDL_SCANCODE_ESCAPE);
  EXPECT_FALSE(scene->confirm_clear());
  EXPECT_EQ(inventory().deck_count(), 2u) << "closing without OK keeps the deck";
  click(dragon_x, 300);
  ASSERT_TRUE(scene->craft_choice().has_value());
  EXPECT_EQ(scene->craft_choice()->id, common::Id("Dragon"));
}

TEST_F(Inventory, StakeButtonsAskForAChanceAfterEachChange) {
  // The icon belongs to the first deck card, the Archer.
  click(kUpgradeIconX, kUpgradeIconY);
  {
    std::lock_guard lock(scene->upgrade_lock);
    ASSERT_TRUE(scene->upgrade_card.has_value());
    EXPECT_EQ(scene->upgrade_card->card.id, common::Id("Archer"));
  }
  {
    std::lock_guard lock(scene->amount_lock);
    // Set under the scene's own lock, then one frame so the window draws with it.
    scene->amount = 70;
  }
  frame();
  // The stake row: six blue buttons 12 apart, centred on the window's middle (668) at y 605.
  const std::vector<std::string> labels{"-1k", "-100", "-50", "+50", "+100", "+1k"};
  std::vector<float> widths;
  // Five gaps of 12 plus the six widths; the row starts at 668 minus half of this total.
  float total = 12 * 5;
  for (const auto& label : labels) {
    widths.push_back(gui::draw_element(*r, gui::blue_button(1, label), 0, 0, 35, false, true).width);
    total += widths.back();
  }
  // Centre of button i: the row's left edge, plus the widths and gaps before it, plus half its own
  // width.
  auto centre_of = [&](std::size_t i) {
    float x = 668 - total / 2;
    for (std::size_t k = 0; k < i; ++k) x += widths[k] + 12;
    return static_cast<int>(x + widths[i] / 2);
  };
  click(centre_of(1), 622);
  {
    std::lock_guard lock(scene->amount_lock);
    EXPECT_EQ(scene->amount, 0) << "70 - 100 stops at 0";
  }
  auto quotes = only<P::RequestUpgradeCardChance>(sent());
  ASSERT_EQ(quotes.size(), 1u);
  EXPECT_EQ(quotes[0].amount, 0);
  EXPECT_EQ(quotes[0].id, common::Id("Archer"));
  // Button 5 is +1k, so the stake goes from 0 to 1000 and a new chance request follows.
  click(centre_of(5), 622);
  quotes = only<P::RequestUpgradeCardChance>(sent());
  ASSERT_EQ(quotes.size(), 1u);
  EXPECT_EQ(quotes[0].amount, 1000);

  // The try button (one row, centred, at y 687) sends the stake, once until the answer comes.
  click(668, 722);
  click(668, 722);
  auto tries = only<P::RequestUpgradeCard>(sent());
  ASSERT_EQ(tries.size(), 1u);
  EXPECT_EQ(tries[0].amount, 1000);
  EXPECT_EQ(tries[0].rarity, Rarity::Normal);
  // A fail response ends the wait, so the next click sends again, with the new stake of 50.
  client::app::handle_packet(*app, P{P::ResponseUpgradeCardFail{}});
  {
    std::lock_guard lock(scene->amount_lock);
    scene->amount = 50;
  }
  click(668, 722);
  tries = only<P::RequestUpgradeCard>(sent());
  ASSERT_EQ(tries.size(), 1u) << "the answer frees the button";
  EXPECT_EQ(tries[0].amount, 50);

  press(SDL_SCANCODE_ESCAPE);
  // The guard holds the lock until the test ends.
  std::lock_guard lock(scene->upgrade_lock);
  EXPECT_FALSE(scene->upgrade_card.has_value()) << "Escape closes the window";
}

TEST_F(Inventory, CraftWindowSendsTheRequestAndCloses) {
  std::size_t dragon = 0;
  const auto crafts = scene->craft_list();
  while (crafts[dragon].card.id != common::Id("Dragon")) ++dragon;
  // Choosing Dragon opens the craft window; one frame lets it draw before its button is clicked.
  click(static_cast<int>(472 + 136 * dragon), 300);
  ASSERT_TRUE(scene->craft_choice().has_value());
  frame();
  // The craft button: one row centred on 668 at y 100 + 552 = 652, 64 high.
  click(668, 684);
  const auto crafts_sent = only<P::RequestCardCraft>(sent());
  ASSERT_EQ(crafts_sent.size(), 1u);
  EXPECT_EQ(crafts_sent[0].value, common::Id("Dragon"));
  EXPECT_FALSE(scene->craft_choice().has_value());
  // The next card in the grid, wrapping at three, has no recipe, so clicking it chooses nothing.
  click(static_cast<int>(472 + 136 * ((dragon + 1) % 3)), 300);
  EXPECT_FALSE(scene->craft_choice().has_value()) << "a card the items do not cover is not chosen";
}

}  // namespace inventory_scene_test
