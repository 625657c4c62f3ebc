// Leaving a screen with one of its windows open, by its own "Back" or by a lost connection (the
// frame update's loading state, then the main menu once the connection is back): afterwards the
// window is gone, the main menu's entries answer, and going back to the screen does not bring
// the window back.
//
// A "Back" under a modal window is shielded, so those rows close the window with Escape first,
// as a player would once the click did nothing.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "app/app.hpp"
#include "frame_harness.hpp"
#include "gui/windows.hpp"
#include "scene/inventory.hpp"
#include "scene/market.hpp"
#include "scene/pvp/pvp_scene.hpp"

namespace screen_leave_test {

using namespace client;
using app::State;
using app::StateTag;
using common::protocol::Packet;
using common::Rarity;
namespace pvp = client::scene::pvp;

// The main menu's "Options" entry, and the "Back" of the market and the inventory.
constexpr int kOptionsX = 330;
constexpr int kOptionsY = 665;
constexpr int kBackX = 60;
constexpr int kBackY = 67;
// The inventory's "clear deck" button, first on the deck buttons' row (three craft cards).
constexpr int kClearDeckX = 430;
constexpr int kClearDeckY = 604;

enum class Leave { Back, LostConnection };

struct Row {
  const char* name;
  State screen;
  std::string_view window;
  Leave leave;
};

class LeavingAScreen : public frame_test::FrameTest, public ::testing::WithParamInterface<Row> {
 protected:
  void SetUp() override {
    frame_test::FrameTest::SetUp();
    add_textures({"bg_wood_dark", "pvp_icon", "coins", "loot_bag", "medal", "item_cog", "item_sulfur", "coin",
                  "sort_down", "sort_up", "card_icon_normal", "card_icon_rare", "card_icon_epic",
                  "card_icon_legendary", "border", "archer", "brute", "dragon", "item_unknown", "upgrade", "arrow",
                  "chain_link", "card_back"},
                 Color{90, 90, 200, 255});
    add_textures({"cursor_active", "cursor_pick"}, Color{0, 0, 0, 0});
    app->put_card(frame_test::listed_card("Archer", 1));
    app->put_card(frame_test::listed_card("Brute", 2));
    app->put_card(frame_test::listed_card("Dragon", 3));
    auto profile = std::make_shared<common::PlayerProfile>();
    profile->id = common::Id("me");
    profile->gold = 1250;
    profile->public_profile = common::PlayerPublicProfile{common::Id("me"), "Ada", 1500, 4, 3, 1};
    app->set_profile(profile);
    common::PlayerInventory inventory;
    inventory.id = common::Id("me");
    inventory.deck[{common::Id("Archer"), Rarity::Normal}] = 2;
    inventory.cards[{common::Id("Brute"), Rarity::Rare}] = 3;
    app->build_inventory(inventory);
  }

  // Opens the row's window on its screen.
  void open(const Row& row) {
    enter(row.screen);
    frame();
    if (row.screen.tag == StateTag::Market) {
      auto market = context->services->service<scene::market::MarketScene>();
      if (row.window == scene::market::kErrorWindow) {
        std::lock_guard lock(market->error_lock);
        market->last_error = common::MarketError::NoGold;
      } else {
        std::lock_guard lock(market->sell_lock);
        market->sell_offer =
            common::SellRequestMessage{common::MarketEntry::Card{common::Id("Archer"), Rarity::Normal}, 0, 1, 0};
      }
    } else if (row.screen.tag == StateTag::Inventory) {
      auto inventory = context->services->service<scene::inventory::InventoryScene>();
      if (row.window == "inventory_upgrade_card") {
        std::lock_guard lock(inventory->upgrade_lock);
        inventory->upgrade_card = app->inventory_copy()->deck.list.at(0);
      } else {
        click(kClearDeckX, kClearDeckY);
      }
    } else {
      auto match = context->services->service<pvp::PvpScene>();
      common::GameFoundMessage found;
      found.id = common::Id("m1");
      common::GameFinishedMessage finished;
      finished.result = common::GameResult::Draw{};
      {
        std::lock_guard lock(match->packet_lock);
        match->packet_queue.push_back(Packet{Packet::GameFound{found}});
        match->packet_queue.push_back(Packet{Packet::GameFinished{finished}});
      }
      match->update(1.0f / 60);
    }
    frame();
    frame();
  }

  // Leaves the screen the row's way and comes to the main menu.
  void leave(const Row& row) {
    if (row.leave == Leave::LostConnection) {
      app->change_state([](app::AppState& s) {
        s.state = State::of(StateTag::MainLoading);
        s.loaded.erase(app::LoadedPart::Connection);
      });
      frame();
      enter(State::of(StateTag::MainMenu));
      frame();
      return;
    }
    click(kBackX, kBackY);
    EXPECT_EQ(app->snapshot().state, row.screen) << "Back is shielded by the window";
    press(SDL_SCANCODE_ESCAPE);
    EXPECT_FALSE(gui::has_window(*r, row.window)) << "Escape closes the window";
    click(kBackX, kBackY);
    EXPECT_EQ(app->snapshot().state, State::of(StateTag::MainMenu));
    frame();
  }
};

TEST_P(LeavingAScreen, TheMainMenuAnswersAfterwards) {
  const Row& row = GetParam();
  open(row);
  ASSERT_TRUE(gui::has_window(*r, row.window));
  ASSERT_EQ(r->layer, 1u);

  leave(row);
  EXPECT_FALSE(gui::has_window(*r, row.window));
  EXPECT_EQ(r->layer, 0u);
  click(kOptionsX, kOptionsY);
  EXPECT_EQ(app->snapshot().state, State::of(StateTag::Options)) << "the main menu's entry answers";

  enter(row.screen);
  frame();
  frame();
  EXPECT_FALSE(gui::has_window(*r, row.window)) << "nothing brings the window back";
  EXPECT_EQ(r->layer, 0u);
}

const State kMarket = State::of(StateTag::Market);
const State kInventory = State::of(StateTag::Inventory);

INSTANTIATE_TEST_SUITE_P(
    Table, LeavingAScreen,
    ::testing::Values(Row{"market_error_back", kMarket, scene::market::kErrorWindow, Leave::Back},
                      Row{"sell_window_lost_connection", kMarket, scene::market::kSellWindow, Leave::LostConnection},
                      Row{"inventory_upgrade_back", kInventory, "inventory_upgrade_card", Leave::Back},
                      Row{"clear_deck_lost_connection", kInventory, "confirm_clear_deck", Leave::LostConnection},
                      Row{"match_result_lost_connection", State::of(StateTag::Pvp), pvp::kResultWindow,
                          Leave::LostConnection}),
    [](const ::testing::TestParamInfo<Row>& info) { return std::string(info.param.name); });

}  // namespace screen_leave_test
