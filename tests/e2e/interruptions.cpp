// Interruptions walked as a player would, under X, against the real server: on the market, the
// inventory and a bot match a modal window is opened, then the player clicks "Back" or the server
// restarts; each row ends with a click on a main-menu entry that has to answer. A "Back" under a
// modal window does nothing, so those rows close the window with Escape and click "Back" again.
// One server and one client serve the whole table. Screenshots go to build/e2e/interrupt_*.png.
//
// Geometry of the default 1336 x 900 window: the main menu's entries at x 400 (Duel y 285,
// Market 385, Inventory 455, Options 665); "Back" of the market and the inventory at (60, 67), of
// the options at (80, 35); the market's first backpack row at y 276, its goods frame around
// (1060, 500) and its search field at (1000, 858); the inventory's deck buttons 52 above its deck
// zone, whose first card's upgrade icon is at its top-left corner; Surrender at (131, 870).
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>

#include "e2e_harness.hpp"

namespace interruptions_test {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using e2e::ClientWindow;
using e2e::read_text;

constexpr int kMenuX = 400;
constexpr int kDuelY = 285;
constexpr int kMarketY = 385;
constexpr int kInventoryY = 455;
constexpr int kOptionsY = 665;
constexpr int kChoiceX = 290;
constexpr int kFirstChoiceY = 285;
constexpr int kVsBotY = 465;
constexpr int kBackX = 60, kBackY = 67;
constexpr int kOptionsBackX = 80, kOptionsBackY = 35;
constexpr int kSurrenderX = 131, kSurrenderY = 870;
constexpr int kSearchX = 1000, kSearchY = 858;
constexpr int kParkX = 1200, kParkY = 120;
constexpr int kWheelStep = 100;  // the page's 80 and raygui's own 20 a notch

// The server as every row needs it: bidding ends quickly (the player's bid then defaults to 10).
const std::vector<std::string> kServerArgs{"--bid-seconds", "2", "--bot-delay-ms", "200"};

// Where the inventory's craft grid ends: it holds six listed cards a row.
int inventory_deck_zone_top() {
  const auto cards = nlohmann::json::parse(
      read_text(fs::path(GILDRAKE_SOURCE_DIR) / "server" / "content" / "cards.json"))["cards"];
  int listed = 0;
  for (const auto& card : cards) listed += card["id"] != "Penalty" && card.value("listed", true) ? 1 : 0;
  return 224 + 204 * (listed / 6) + 420;
}

class InterruptionsEndToEnd : public e2e::ClientServerTest {
 protected:
  void settle() { ASSERT_TRUE(window_->settle()) << "the client stopped drawing"; }

  std::size_t logged(const std::string& text) { return e2e::count_of(read_text(client_log()), text); }

  // Clicks at (x, y) until the state change `change` is logged once more (a click lost on a
  // stalled frame is made again), then parks the pointer.
  void click_to(int x, int y, const std::string& change) {
    const std::size_t before = logged("State " + change);
    for (int attempt = 0;; ++attempt) {
      ASSERT_LT(attempt, 3) << change << "\n" << read_text(client_log());
      ASSERT_TRUE(window_->move(x, y));
      ASSERT_NO_FATAL_FAILURE(settle());
      ASSERT_TRUE(e2e::run_tool({"xdotool", "click", "1"}));
      if (client_logged("State " + change, before + 1, 10s)) break;
    }
    ASSERT_TRUE(window_->move(kParkX, kParkY));
    ASSERT_NO_FATAL_FAILURE(settle());
  }

  void shot(const std::string& name) { ASSERT_TRUE(window_->screenshot(root_, "interrupt_" + name)); }

  // "Back" under the modal window: nothing happens until Escape has closed the window.
  void back_through_the_window(const std::string& screen, const std::string& name) {
    const std::size_t before = logged("State " + screen + " -> MainMenu");
    ASSERT_NO_FATAL_FAILURE(click_at(kBackX, kBackY));
    ASSERT_NO_FATAL_FAILURE(settle());
    EXPECT_EQ(logged("State " + screen + " -> MainMenu"), before) << "Back is shielded by the window";
    ASSERT_NO_FATAL_FAILURE(shot(name + "_shielded_back"));
    ASSERT_TRUE(window_->key("Escape"));
    ASSERT_NO_FATAL_FAILURE(settle());
    ASSERT_NO_FATAL_FAILURE(click_to(kBackX, kBackY, screen + " -> MainMenu"));
  }

  // The server goes down and comes back; the client returns to the main menu.
  void restart_server(const std::string& screen, const std::string& name) {
    const std::size_t menus = logged("State MainLoading -> MainMenu");
    const std::size_t refusals = logged("Unable to connect");
    server_->stop(SIGTERM);
    ASSERT_TRUE(client_logged("State " + screen + " -> MainLoading")) << read_text(client_log());
    ASSERT_TRUE(start_server(kServerArgs));
    ASSERT_TRUE(client_logged("State MainLoading -> MainMenu", menus + 1)) << read_text(client_log());
    ASSERT_NO_FATAL_FAILURE(settle());
    // A retry made while the server was down leaves its error window for the player to close.
    if (logged("Unable to connect") > refusals) {
      ASSERT_TRUE(window_->key("Escape"));
      ASSERT_NO_FATAL_FAILURE(settle());
    }
    ASSERT_NO_FATAL_FAILURE(shot(name + "_menu_again"));
  }

  // The row's end: a main-menu entry answers, and the way back leads to the menu for the next row.
  void menu_answers(const std::string& name) {
    ASSERT_NO_FATAL_FAILURE(click_to(kMenuX, kOptionsY, "MainMenu -> Options"));
    ASSERT_NO_FATAL_FAILURE(shot(name + "_options"));
    ASSERT_NO_FATAL_FAILURE(click_to(kOptionsBackX, kOptionsBackY, "Options -> MainMenu"));
  }

  // Drags the first backpack row onto the goods frame: the sell window opens.
  void open_sell_window(const std::string& name) {
    ASSERT_NO_FATAL_FAILURE(click_to(kMenuX, kMarketY, "MainMenu -> Market"));
    ASSERT_TRUE(window_->press(150, 276));
    ASSERT_NO_FATAL_FAILURE(settle());
    ASSERT_TRUE(window_->move(600, 320));
    ASSERT_NO_FATAL_FAILURE(settle());
    ASSERT_TRUE(window_->move(1060, 500));
    ASSERT_NO_FATAL_FAILURE(settle());
    ASSERT_TRUE(window_->release());
    ASSERT_NO_FATAL_FAILURE(settle());
    ASSERT_TRUE(window_->move(kParkX, 60));
    ASSERT_NO_FATAL_FAILURE(settle());
    ASSERT_NO_FATAL_FAILURE(shot(name + "_sell_window"));
  }

  // Opens the inventory and scrolls its page down to the deck.
  void open_inventory_deck() {
    ASSERT_NO_FATAL_FAILURE(click_to(kMenuX, kInventoryY, "MainMenu -> Inventory"));
    const int page_zone = inventory_deck_zone_top();
    scrolled_ = (page_zone - 320) / kWheelStep;
    ASSERT_TRUE(window_->move(1200, 450));
    ASSERT_TRUE(window_->scroll_down(scrolled_));
    ASSERT_NO_FATAL_FAILURE(settle());
    deck_zone_top_ = page_zone - scrolled_ * kWheelStep;
  }

  // A click where the pointer has come to rest a frame earlier.
  void click_at(int x, int y) {
    ASSERT_TRUE(window_->move(x, y));
    ASSERT_NO_FATAL_FAILURE(settle());
    ASSERT_TRUE(e2e::run_tool({"xdotool", "click", "1"}));
    ASSERT_NO_FATAL_FAILURE(settle());
  }

  std::optional<ClientWindow> window_;
  int deck_zone_top_ = 0;  // on screen, once the page is scrolled
  int scrolled_ = 0;       // wheel notches
};

TEST_F(InterruptionsEndToEnd, AWindowLeftOpenNeverStopsTheMainMenu) {
  ASSERT_TRUE(start_server(kServerArgs));
  register_account("e2e-interrupted", "interrupted-key");
  start_client({"pid=e2e-interrupted", "key=interrupted-key"});
  ASSERT_TRUE(client_logged("State MainLoading -> MainMenu")) << read_text(client_log());
  window_ = ClientWindow::find(client_->pid());
  ASSERT_TRUE(window_) << "no client window";
  ASSERT_EQ(window_->width(), 1336) << "the geometry assumes the default window";
  ASSERT_EQ(window_->height(), 900);
  ASSERT_NO_FATAL_FAILURE(settle());

  {
    SCOPED_TRACE("market: sell window, then Back");
    ASSERT_NO_FATAL_FAILURE(open_sell_window("market_back"));
    // A click on the search field beside the window and typing reach nothing behind it.
    ASSERT_NO_FATAL_FAILURE(click_at(kSearchX, kSearchY));
    ASSERT_TRUE(window_->type("zz"));
    ASSERT_NO_FATAL_FAILURE(settle());
    EXPECT_EQ(e2e::count_of(read_text(record()), "zz"), 0u) << "typed into the market's search behind the window";
    ASSERT_NO_FATAL_FAILURE(back_through_the_window("Market", "market_back"));
    ASSERT_NO_FATAL_FAILURE(menu_answers("market_back"));
  }
  {
    SCOPED_TRACE("market: sell window, then a server restart");
    ASSERT_NO_FATAL_FAILURE(open_sell_window("market_restart"));
    ASSERT_NO_FATAL_FAILURE(restart_server("Market", "market_restart"));
    ASSERT_NO_FATAL_FAILURE(menu_answers("market_restart"));
  }
  {
    SCOPED_TRACE("inventory: upgrade window, then Back");
    ASSERT_NO_FATAL_FAILURE(open_inventory_deck());
    ASSERT_NO_FATAL_FAILURE(click_at(416 + 16, deck_zone_top_ + 16));  // the first deck card's upgrade icon
    ASSERT_NO_FATAL_FAILURE(shot("inventory_back_upgrade_window"));
    // The page goes back to its top, where "Back" is; the window stays.
    ASSERT_TRUE(window_->move(1200, 450));
    ASSERT_TRUE(e2e::run_tool({"xdotool", "click", "--repeat", std::to_string(scrolled_ + 2), "--delay", "20", "4"}));
    ASSERT_NO_FATAL_FAILURE(settle());
    ASSERT_NO_FATAL_FAILURE(back_through_the_window("Inventory", "inventory_back"));
    ASSERT_NO_FATAL_FAILURE(menu_answers("inventory_back"));
  }
  {
    SCOPED_TRACE("inventory: clear-deck confirmation, then a server restart");
    ASSERT_NO_FATAL_FAILURE(open_inventory_deck());
    ASSERT_NO_FATAL_FAILURE(click_at(416 + 30, deck_zone_top_ - 52 + 12));  // "clear deck"
    ASSERT_TRUE(window_->move(kParkX, kParkY));
    ASSERT_NO_FATAL_FAILURE(settle());
    ASSERT_NO_FATAL_FAILURE(shot("inventory_restart_confirmation"));
    ASSERT_NO_FATAL_FAILURE(restart_server("Inventory", "inventory_restart"));
    ASSERT_NO_FATAL_FAILURE(menu_answers("inventory_restart"));
  }
  {
    SCOPED_TRACE("bot match: result window, then a server restart");
    ASSERT_NO_FATAL_FAILURE(click_to(kMenuX, kDuelY, "MainMenu -> PvpSelect"));
    ASSERT_NO_FATAL_FAILURE(click_to(kChoiceX, kVsBotY, "PvpSelect -> BotDifficultySelect"));
    ASSERT_NO_FATAL_FAILURE(click_to(kChoiceX, kFirstChoiceY, "BotDifficultySelect -> BotDeckTypeSelect(Normal)"));
    ASSERT_NO_FATAL_FAILURE(click_to(kChoiceX, kFirstChoiceY, "BotDeckTypeSelect(Normal) -> SearchBotGame(Normal)"));
    ASSERT_TRUE(client_logged("State SearchBotGame(Normal) -> Pvp")) << read_text(client_log());
    // The bid time runs out (the bot's 100 beats the default 10), the bot moves first, and the
    // player's turn comes in a batch small enough to be logged by name.
    ASSERT_TRUE(client_logged("GameNextTurn", 1, 30s)) << "the match started\n" << read_text(client_log());
    for (int attempt = 0; !client_logged("GameFinished", 1, 5s); ++attempt) {
      ASSERT_LT(attempt, 3) << "the surrender was not taken\n" << read_text(client_log());
      ASSERT_NO_FATAL_FAILURE(click_at(kSurrenderX, kSurrenderY));
    }
    ASSERT_TRUE(window_->move(kParkX, kParkY));
    ASSERT_NO_FATAL_FAILURE(settle());
    ASSERT_NO_FATAL_FAILURE(shot("match_result_window"));
    ASSERT_NO_FATAL_FAILURE(restart_server("Pvp", "match_restart"));
    ASSERT_NO_FATAL_FAILURE(menu_answers("match_restart"));
  }
}

}  // namespace interruptions_test
