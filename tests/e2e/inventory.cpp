// The inventory screen driven like a player would, under X, against the practice server started
// with --seed 1: a new player drags a backpack card into the deck, sorts and filters the backpack
// moving cards with key C, crafts a card whose items the account holds, and upgrades a deck card
// with a stake whose roll is known (the first upgrade roll of seed 1 is 1528 of 10 000). The
// checks read the server's record and database, and screenshots kept under build/e2e/.
//
// The account is registered, then its stored cards, items and gold are set while the server is
// stopped. Page geometry: at 1336 pixels the craft grid holds six cards a row; the deck and the
// backpack lie below it, reached by turning the wheel.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "e2e_harness.hpp"
#include "store/sqlite.hpp"
#include "word_case.hpp"

namespace inventory_test {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using e2e::ClientWindow;
using e2e::read_text;
using e2e::Rgb;
using e2e::Screen;

constexpr int kInventoryButtonX = 400;
constexpr int kInventoryButtonY = 455;
constexpr int kWheelStep = 100;  // the panel's 80 and raygui's own 20 a notch
constexpr Rgb kRowFace{240, 232, 210};
constexpr Rgb kRare{0, 112, 221};

struct CraftEntry {
  int tier = 0;
  std::string name;
  std::string id;
};

// The craft grid's order: listed cards except "Penalty", by tier, then display name.
std::vector<CraftEntry> craft_order() {
  const auto cards = nlohmann::json::parse(
      read_text(fs::path(GILDRAKE_SOURCE_DIR) / "server" / "content" / "cards.json"))["cards"];
  std::vector<CraftEntry> out;
  for (const auto& card : cards) {
    const std::string id = card["id"];
    if (id == "Penalty" || !card.value("listed", true)) continue;
    out.push_back(CraftEntry{card["tier"], card.contains("text") ? std::string(card["text"]) : common::to_title_case(id), id});
  }
  std::stable_sort(out.begin(), out.end(), [](const CraftEntry& a, const CraftEntry& b) {
    return a.tier != b.tier ? a.tier < b.tier : a.name < b.name;
  });
  return out;
}

class InventoryEndToEnd : public e2e::ClientServerTest {
 protected:
  // Stored rows of the player, read with the server stopped or running (WAL readers do not block).
  std::int64_t stored_count(const std::string& sql_text) {
    auto db = server::sql::Connection::open(server_db().string());
    EXPECT_TRUE(db.has_value());
    if (!db) return -1;
    auto statement = db->prepare(sql_text);
    EXPECT_TRUE(statement.has_value()) << sql_text;
    if (!statement) return -1;
    auto row = statement->step();
    if (!row || !*row) return 0;
    return statement->column_int(0);
  }

  void seed_account(const std::string& pid) {
    auto db = server::sql::Connection::open(server_db().string());
    ASSERT_TRUE(db.has_value());
    const std::string statements[] = {
        "DELETE FROM cards WHERE pid = '" + pid + "'",
        "DELETE FROM items WHERE pid = '" + pid + "'",
        "UPDATE accounts SET gold = 1000 WHERE pid = '" + pid + "'",
        "INSERT INTO items (pid, item, count) VALUES ('" + pid + "', 'sulfur', 3), ('" + pid +
            "', 'dragon_scale', 2)",
        "INSERT INTO cards (pid, place, card, rarity, count) VALUES ('" + pid + "', 0, 'Farmhand', 0, 1), ('" +
            pid + "', 1, 'Imp', 2, 3), ('" + pid + "', 1, 'Squire', 0, 2), ('" + pid + "', 1, 'DragonEgg', 1, 1)",
    };
    for (const std::string& text : statements) {
      auto statement = db->prepare(text);
      ASSERT_TRUE(statement.has_value()) << text;
      ASSERT_TRUE(statement->run().has_value()) << text;
    }
  }

  std::optional<Screen> shot(const std::string& name) { return window_->screenshot(root_, name); }

  // Waits until the server's record holds `parts` on `times` lines.
  bool recorded(const std::vector<std::string>& parts, std::size_t times = 1) {
    const auto deadline = std::chrono::steady_clock::now() + 15s;
    while (std::chrono::steady_clock::now() < deadline) {
      if (e2e::count_lines_with(read_text(record()), parts) >= times) return true;
      std::this_thread::sleep_for(100ms);
    }
    return false;
  }

  // A press and a move seen in the same frame would start the drag at the wrong place.
  void settle() { ASSERT_TRUE(window_->settle()) << "the client stopped drawing"; }

  std::optional<ClientWindow> window_;
};

TEST_F(InventoryEndToEnd, BuildDeckSortFilterCraftAndUpgrade) {
  const std::string pid = "e2e-smith";
  ASSERT_TRUE(start_server({"--seed", "1"}));
  register_account(pid, "smith-key");
  server_->stop(SIGTERM);
  seed_account(pid);
  ASSERT_FALSE(HasFatalFailure());
  ASSERT_TRUE(start_server({"--seed", "1"}));

  start_client({"pid=" + pid, "key=smith-key"});
  ASSERT_TRUE(client_logged("State MainLoading -> MainMenu")) << read_text(client_log());
  window_ = ClientWindow::find(client_->pid());
  ASSERT_TRUE(window_);
  const int w = window_->width();
  ASSERT_EQ(w, 1336) << "the geometry below assumes the default window";
  ASSERT_NO_FATAL_FAILURE(settle());
  ASSERT_TRUE(window_->click(kInventoryButtonX, kInventoryButtonY));
  ASSERT_TRUE(client_logged("State MainMenu -> Inventory"));
  ASSERT_NO_FATAL_FAILURE(settle());

  // Where the craft grid ends: a row break after every sixth card (and after the last of a full row).
  const auto crafts = craft_order();
  const int breaks = static_cast<int>(crafts.size() / 6);
  const int top = 224 + 204 * breaks;  // T
  const auto fire_drake = std::ranges::find(crafts, std::string("FireDrake"), &CraftEntry::id);
  ASSERT_NE(fire_drake, crafts.end());
  const int fire_index = static_cast<int>(fire_drake - crafts.begin());

  // The page scrolls by whole notches; `offset` is how far it has moved.
  int offset = 0;
  auto scroll_to = [&](int page_y) {
    const int notches = (page_y - offset) / kWheelStep;
    ASSERT_TRUE(window_->move(1200, 450));
    ASSERT_TRUE(window_->scroll_down(notches));
    offset += notches * kWheelStep;
    ASSERT_NO_FATAL_FAILURE(settle());
  };

  // Craft first. Only FireDrake is covered by the items.
  const int fire_x = 472 + 136 * (fire_index % 6);
  const int fire_y = 322 + 204 * (fire_index / 6);
  ASSERT_NO_FATAL_FAILURE(scroll_to(fire_y - 400));
  ASSERT_TRUE(window_->click(fire_x, fire_y - offset));
  ASSERT_NO_FATAL_FAILURE(settle());
  shot("inventory_craft_window");
  ASSERT_TRUE(window_->click(668, 100 + 552 + 32));  // the craft button
  ASSERT_TRUE(recorded({"RequestCardCraft", "FireDrake"}));

  // Scroll the deck and the backpack into view: T + 420 near the top.
  ASSERT_NO_FATAL_FAILURE(scroll_to(top + 420 - 100));
  const int zone_top = top + 420 - offset;  // deck zone and backpack on screen
  const int first_row = zone_top + 64 + 32;  // middle of the first backpack row
  shot("inventory_deck_and_backpack");

  // Drag the first row (Imp, Epic x3: the largest count) into the deck zone.
  ASSERT_TRUE(window_->press(150, first_row));
  ASSERT_NO_FATAL_FAILURE(settle());
  ASSERT_TRUE(window_->move(600, first_row + 40));
  ASSERT_NO_FATAL_FAILURE(settle());
  ASSERT_TRUE(window_->move(900, zone_top + 300));
  ASSERT_NO_FATAL_FAILURE(settle());
  shot("inventory_dragging");
  ASSERT_TRUE(window_->release());
  ASSERT_TRUE(recorded({"RequestInventoryCardToDeck", "Imp", "Epic"}));

  // "N" (the leftmost sort button) sorts by name ascending: Dragon Egg, Fire Drake, Imp, Squire.
  // Key C on the first row then moves the Dragon Egg.
  ASSERT_TRUE(window_->move(30, 300));
  ASSERT_NO_FATAL_FAILURE(settle());
  const int n_x = 195;  // inside "N": four buttons of about 42 pixels, 12 apart, ending at 376
  ASSERT_TRUE(window_->click(n_x, zone_top - 52 + 12));
  ASSERT_NO_FATAL_FAILURE(settle());
  ASSERT_TRUE(window_->move(150, first_row));
  ASSERT_NO_FATAL_FAILURE(settle());
  ASSERT_TRUE(window_->key("c"));
  ASSERT_TRUE(recorded({"RequestInventoryCardToDeck", "DragonEgg"}));
  shot("inventory_sorted");

  // The filter keeps the rows whose name holds "squ" in any case: Squire is then first. Every
  // click gets a frame of its own, or a later move would take its place.
  ASSERT_TRUE(window_->click(100, zone_top + 32));
  ASSERT_TRUE(window_->type("SQU"));
  ASSERT_NO_FATAL_FAILURE(settle());
  ASSERT_TRUE(window_->click(1300, 850));  // leaves the input, so that "c" is no longer typed into it
  ASSERT_NO_FATAL_FAILURE(settle());
  ASSERT_TRUE(window_->move(150, first_row));
  ASSERT_NO_FATAL_FAILURE(settle());
  auto filtered = shot("inventory_filtered");
  ASSERT_TRUE(filtered);
  EXPECT_TRUE(e2e::near(filtered->at(60, first_row), kRowFace, 30)) << "the Squire row";
  EXPECT_FALSE(e2e::near(filtered->at(60, first_row + 76), kRowFace, 12)) << "one row only";
  ASSERT_TRUE(window_->key("c"));
  ASSERT_TRUE(recorded({"RequestInventoryCardToDeck", "Squire"}));

  // The crafted card is in the client's backpack: filtered by "fire", its row takes key C.
  ASSERT_TRUE(window_->click(100, zone_top + 32));
  ASSERT_NO_FATAL_FAILURE(settle());
  ASSERT_TRUE(window_->key("ctrl+BackSpace"));
  ASSERT_TRUE(window_->type("fire"));
  ASSERT_NO_FATAL_FAILURE(settle());
  ASSERT_TRUE(window_->click(1300, 850));
  ASSERT_NO_FATAL_FAILURE(settle());
  ASSERT_TRUE(window_->move(150, first_row));
  ASSERT_NO_FATAL_FAILURE(settle());
  auto crafted = shot("inventory_crafted_card");
  ASSERT_TRUE(crafted);
  EXPECT_TRUE(e2e::near(crafted->at(60, first_row), kRowFace, 30)) << "the Fire Drake row";
  EXPECT_EQ(stored_count("SELECT count FROM cards WHERE pid = '" + pid +
                         "' AND place = 1 AND card = 'FireDrake' AND rarity = 0"),
            1)
      << "the server's inventory agrees";
  EXPECT_EQ(stored_count("SELECT COUNT(*) FROM items WHERE pid = '" + pid + "'"), 0) << "the items were used up";
  ASSERT_TRUE(window_->key("c"));
  ASSERT_TRUE(recorded({"RequestInventoryCardToDeck(\"FireDrake\", Normal)"}));
  ASSERT_TRUE(window_->move(1300, 850));
  ASSERT_NO_FATAL_FAILURE(settle());

  // Upgrade the first deck card (Farmhand, Normal, tier 1: certain at 200 gold). "+50" stakes 50,
  // a 25 % chance, and the first roll of seed 1 (1528) is under 2500.
  ASSERT_TRUE(window_->click(416 + 16, zone_top + 16));
  ASSERT_NO_FATAL_FAILURE(settle());
  // The stake row is centred on 668 at y 85 + 228 + 292 = 605; "+50" is the fourth of six buttons.
  ASSERT_TRUE(window_->click(668 + 30, 605 + 17));
  ASSERT_TRUE(recorded({"RequestUpgradeCardChance(\"Farmhand\", Normal, 50)"}));
  ASSERT_NO_FATAL_FAILURE(settle());
  shot("inventory_upgrade_stake");
  ASSERT_TRUE(window_->click(668, 85 + 228 + 374 + 35));  // the try button
  ASSERT_TRUE(recorded({"RequestUpgradeCard(\"Farmhand\", Normal, 50)"}));
  std::this_thread::sleep_for(1s);
  auto upgraded = shot("inventory_upgraded");
  ASSERT_TRUE(upgraded);
  EXPECT_EQ(stored_count("SELECT count FROM cards WHERE pid = '" + pid +
                         "' AND place = 0 AND card = 'Farmhand' AND rarity = 1"),
            1)
      << "the server upgraded the deck copy";
  EXPECT_EQ(stored_count("SELECT gold FROM accounts WHERE pid = '" + pid + "'"), 950);
  EXPECT_TRUE(client_logged("ResponseUpgradeCardSuccess", 1, 5s)) << "the client heard of it";
  // The upgraded card in the window now wears the Rare frame (left edge of the left card).
  const int card_left = 318 + 175 - 128;
  EXPECT_GT(upgraded->count(card_left - 8, 313 - 150, card_left + 24, 313 + 150,
                            [](Rgb p) { return e2e::near(p, kRare, 30); }),
            100u);
}

}  // namespace inventory_test
