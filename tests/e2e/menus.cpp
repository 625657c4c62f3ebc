// The client's first screens driven like a player would, under X: the login form, the main menu
// with its card wall and header, the wiki's tiers and rarity squares, the options controls, the
// leaders window, the debug overlay, a cancelled search, and the way back after a server restart.
// Input goes through xdotool; the checks read screenshots, log.txt, cfg and the server's record.
// Positions follow the screens' fixed layout; the window size is read from X, not assumed.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "e2e_harness.hpp"

namespace menus_test {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using e2e::ClientWindow;
using e2e::count_of;
using e2e::read_text;
using e2e::Rgb;
using e2e::Screen;

constexpr Rgb kLoginFace{14, 150, 34};
constexpr Rgb kTabStrip{192, 129, 55};
constexpr Rgb kPanel{240, 232, 210};
constexpr Rgb kInk{43, 42, 40};
constexpr Rgb kOrange{230, 159, 18};
constexpr Rgb kBlueFace{26, 84, 171};
constexpr Rgb kBlueFaceHover{20, 67, 136};
constexpr Rgb kGreyFrame{57, 57, 66};
constexpr Rgb kEpic{163, 53, 238};
constexpr Rgb kOnline{14, 150, 34};
constexpr Rgb kOffline{194, 63, 16};
constexpr Rgb kDescription{193, 208, 232};

// Main-menu buttons: the label starts at x 322; each point is inside its button.
constexpr int kMenuButtonX = 400;
constexpr int kDuelY = 285;
constexpr int kLeadersY = 525;
constexpr int kWikiY = 595;
constexpr int kOptionsY = 665;

bool bright(Rgb p) { return p.r > 180 && p.g > 180 && p.b > 180; }
bool dark_text(Rgb p) { return p.r < 120 && p.g < 120 && p.b < 120; }

// Enough white header text (gold, rating, name) at the top left, on an undimmed screen.
bool header_shown(const Screen& s) { return s.count(10, 10, 400, 36, bright) > 300; }

// The dimmed card wall: many colours where the menu draws nothing.
bool wall_shown(const Screen& s, int width, int height) {
  std::map<int, int> colours;
  for (int y = 100; y < height - 50; y += 2) {
    for (int x = 900; x < width - 36; x += 2) {
      const Rgb p = s.at(x, y);
      ++colours[(p.r << 16) | (p.g << 8) | p.b];
    }
  }
  return colours.size() > 300;
}

// Mean of the debug overlay's corner where no overlay text and no scene element lies.
Rgb overlay_patch(const Screen& s) { return s.mean(480, 78, 590, 96); }

int distance(Rgb a, Rgb b) { return std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b); }

class MenusEndToEnd : public e2e::ClientServerTest {
 protected:
  // Registers `pid`, starts the client with that login and waits for the drawn main menu.
  void start_in_menu(const std::string& pid, std::vector<std::string> extra_env = {}) {
    register_account(pid, pid + "-key");
    if (HasFatalFailure()) return;
    start_client({"pid=" + pid, "key=" + pid + "-key"}, std::move(extra_env));
    ASSERT_TRUE(client_logged("State MainLoading -> MainMenu")) << read_text(client_log());
    find_window();
    if (HasFatalFailure()) return;
    const auto menu = window_->wait_for(root_, "menus_" + pid + "_menu",
                                        [](const Screen& s) { return header_shown(s); });
    ASSERT_TRUE(menu && header_shown(*menu));
  }

  void find_window() {
    window_ = ClientWindow::find(client_->pid());
    ASSERT_TRUE(window_) << "no client window";
    w_ = window_->width();
    h_ = window_->height();
  }

  // Leaves the pointer where no control of these screens reacts and nothing is sampled. Only
  // once the client has taken the last click: a motion read in the same frame moves the click.
  void park_pointer() { ASSERT_TRUE(window_->move(w_ - 86, 120)); }

  std::optional<Screen> wait_for(const std::string& name, const std::function<bool(const Screen&)>& ready) {
    return window_->wait_for(root_, name, ready);
  }

  std::optional<ClientWindow> window_;
  int w_ = 0;
  int h_ = 0;
};

TEST_F(MenusEndToEnd, LoginFormLeadsToTheMenuAndTheNextStartUsesTheProtectedKey) {
  ASSERT_TRUE(start_server());
  start_client();
  ASSERT_TRUE(client_logged("State MainLoading -> AuthRequired")) << read_text(client_log());
  find_window();
  if (HasFatalFailure()) return;

  // The form: a 400 × 280 window centred on the screen, its tab strip on top, "Login" inside.
  const int fx = w_ / 2 - 200;
  const int fy = h_ / 2 - 140;
  const auto form = wait_for("menus_login_form", [&](const Screen& s) {
    return e2e::near(s.at(fx + 200, fy + 8), kTabStrip, 6) && e2e::near(s.at(fx + 160, fy + 192), kLoginFace, 8);
  });
  ASSERT_TRUE(form);
  EXPECT_TRUE(e2e::near(form->at(fx + 200, fy + 8), kTabStrip, 6));
  EXPECT_TRUE(e2e::near(form->at(fx + 160, fy + 192), kLoginFace, 8));

  // Each input is clicked, typed into, and shows text before the next one.
  struct Input {
    int top;
    std::string text;
    std::string shot;
  };
  const std::vector<Input> inputs{{fy + 32, "menu-player", "menus_login_typed_pid"},
                                  {fy + 80, "menu-secret-key", "menus_login_typed_key"},
                                  {fy + 128, "Menu Tester", "menus_login_typed_name"}};
  for (const auto& [top, text, shot] : inputs) {
    ASSERT_TRUE(window_->click(fx + 200, top + 16));
    ASSERT_TRUE(window_->type(text));
    const auto typed = wait_for(shot, [&, top = top](const Screen& s) {
      return s.count(fx + 34, top + 2, fx + 190, top + 30, dark_text) > 40;
    });
    ASSERT_TRUE(typed && typed->count(fx + 34, top + 2, fx + 190, top + 30, dark_text) > 40) << text;
  }
  ASSERT_TRUE(window_->click(fx + 200, fy + 178 + 24));
  ASSERT_TRUE(client_logged("State AuthRequired -> MainMenu")) << read_text(client_log());
  park_pointer();

  // The typed values went to the server in one login.
  EXPECT_EQ(e2e::count_lines_with(read_text(record()),
                                {"HandshakeRequest", "pid: Some(\"menu-player\")", "name: Some(\"Menu Tester\")"}),
            1u)
      << read_text(record());
  const auto menu = wait_for("menus_after_login",
                             [&](const Screen& s) { return header_shown(s) && wall_shown(s, w_, h_); });
  ASSERT_TRUE(menu);
  EXPECT_TRUE(header_shown(*menu));
  EXPECT_TRUE(wall_shown(*menu, w_, h_));

  // The login is remembered with the key protected, never in the clear.
  ASSERT_TRUE(client_logged("Write local cfg"));
  const std::string cfg = read_text(work() / "cfg");
  EXPECT_NE(cfg.find("\"pid\": \"menu-player\""), std::string::npos) << cfg;
  EXPECT_NE(cfg.find("\"key\": \"prot1:"), std::string::npos) << cfg;
  EXPECT_EQ(cfg.find("menu-secret-key"), std::string::npos) << cfg;
  EXPECT_EQ(read_text(client_log()).find("menu-secret-key"), std::string::npos);
  stop_client();

  // The next start logs in with the stored login: no form, straight to the menu.
  fs::remove(client_log());
  start_client();
  ASSERT_TRUE(client_logged("State MainLoading -> MainMenu")) << read_text(client_log());
  EXPECT_EQ(read_text(client_log()).find("AuthRequired"), std::string::npos);
  EXPECT_EQ(e2e::count_lines_with(read_text(record()), {"HandshakeRequest", "pid: Some(\"menu-player\")"}), 2u)
      << read_text(record());
  find_window();
  if (HasFatalFailure()) return;
  const auto again = wait_for("menus_restart_menu", [](const Screen& s) { return header_shown(s); });
  ASSERT_TRUE(again);
  EXPECT_TRUE(header_shown(*again));
  EXPECT_EQ(read_text(work() / "cfg").find("menu-secret-key"), std::string::npos);
}

// Listed cards per tier of the catalogue the server sends, ascending by tier.
std::map<int, int> listed_cards_per_tier() {
  const auto catalogue =
      nlohmann::json::parse(read_text(fs::path(GILDRAKE_SOURCE_DIR) / "server" / "content" / "cards.json"));
  std::map<int, int> tiers;
  for (const auto& card : catalogue.at("cards")) {
    if (card.at("id") == "Penalty" || !card.value("listed", true)) continue;
    ++tiers[card.at("tier").get<int>()];
  }
  return tiers;
}

TEST_F(MenusEndToEnd, WikiShowsEveryTierAndARaritySquareChangesOnlyItsCard) {
  ASSERT_TRUE(start_server());
  start_in_menu("wiki-player");
  if (HasFatalFailure()) return;
  ASSERT_TRUE(window_->click(kMenuButtonX, kWikiY));
  ASSERT_TRUE(client_logged("State MainMenu -> Wiki")) << read_text(client_log());
  park_pointer();

  // The first card's face (without the squares above it), and the one beside it.
  const auto epic_in = [](const Screen& s, int left) {
    return s.count(left - 6, 258, left + 262, 654, [](Rgb p) { return e2e::near(p, kEpic, 12); });
  };
  const auto grey_frame_in = [](const Screen& s, int left) {
    return s.count(left - 6, 258, left + 262, 654, [](Rgb p) { return e2e::near(p, kGreyFrame, 6); });
  };
  const auto before = wait_for("menus_wiki_top", [&](const Screen& s) { return grey_frame_in(s, 64) > 2000; });
  ASSERT_TRUE(before);
  ASSERT_GT(grey_frame_in(*before, 64), 2000u);
  const std::size_t epic_before = epic_in(*before, 64);
  const std::size_t grey_before = grey_frame_in(*before, 64);
  const std::size_t neighbour_before = epic_in(*before, 336);

  // The third square above the first card (64 pixels in, 32 wide, right on the card's top edge).
  ASSERT_TRUE(window_->click(64 + 64 + 2 * 32 + 16, 256 - 16));
  const auto epic_now = [&](const Screen& s) { return epic_in(s, 64) > epic_before + 2000; };
  const auto clicked = wait_for("menus_wiki_epic_clicked", epic_now);
  ASSERT_TRUE(clicked && epic_now(*clicked));
  park_pointer();
  const auto after = wait_for("menus_wiki_first_card_epic", epic_now);
  ASSERT_TRUE(after);
  EXPECT_GT(epic_in(*after, 64), epic_before + 2000);
  EXPECT_LT(grey_frame_in(*after, 64), grey_before / 3);  // the Normal frame is gone
  EXPECT_LT(epic_in(*after, 336), neighbour_before + 300);  // the next card keeps Normal
  EXPECT_GT(grey_frame_in(*after, 336), 2000u);

  // Each tier's header sits where the grid of the tiers before it ends: 128 above the first
  // row, 456 per row (as many 256-pixel cards with 16-pixel gaps as fit before W - 64), 64 after.
  const auto tiers = listed_cards_per_tier();
  ASSERT_GE(tiers.size(), 2u);
  int per_row = 1;
  while (192 + 272 * per_row + 256 < w_ - 64) ++per_row;
  const auto ink_rows = [](const Screen& s, int top, int bottom) {
    return s.count(64, top, 700, bottom, [](Rgb p) { return e2e::near(p, kInk, 4); });
  };
  int header_y = 128;
  int scrolled = 0;
  for (const auto& [tier, count] : tiers) {
    // The wheel moves the panel 100 pixels a notch; bring the header near the screen's middle.
    const int notches = std::max(0, (header_y - 300) / 100) - scrolled / 100;
    if (notches > 0) {
      ASSERT_TRUE(window_->scroll_down(notches));
      scrolled += notches * 100;
    }
    const int y = header_y - scrolled;
    const auto header_in_place = [&](const Screen& s) {
      return ink_rows(s, y + 4, y + 48) > 600 && ink_rows(s, y + 52, y + 92) < 60 && ink_rows(s, y - 60, y - 4) < 60;
    };
    const auto shot = wait_for("menus_wiki_tier_" + std::to_string(tier), header_in_place);
    ASSERT_TRUE(shot);
    EXPECT_TRUE(header_in_place(*shot)) << "tier " << tier << " header expected at content y " << header_y
                                        << ": ink " << ink_rows(*shot, y + 4, y + 48) << " in the header band, "
                                        << ink_rows(*shot, y + 52, y + 92) << " below, "
                                        << ink_rows(*shot, y - 60, y - 4) << " above";
    const int rows = (count + per_row - 1) / per_row;
    header_y += 128 + 456 * rows + 64;
  }
}

TEST_F(MenusEndToEnd, OptionsControlsLeadersWindowAndDebugOverlay) {
  ASSERT_TRUE(start_server());
  start_in_menu("options-player", {"RL_TRACE="});  // the graphics layer reports frame caps on stdout
  if (HasFatalFailure()) return;
  park_pointer();

  // F1 shows the overlay over the menu's dark corner, and F1 again hides it.
  const auto plain = window_->screenshot(root_);
  ASSERT_TRUE(plain);
  const Rgb dark = overlay_patch(*plain);
  EXPECT_LT(dark.r, 50);
  ASSERT_TRUE(window_->key("F1"));
  const auto overlay = wait_for("menus_debug_overlay", [](const Screen& s) { return overlay_patch(s).r > 80; });
  ASSERT_TRUE(overlay);
  EXPECT_GT(overlay_patch(*overlay).r, 80);
  EXPECT_GT(overlay_patch(*overlay).r - overlay_patch(*overlay).b, 40);
  ASSERT_TRUE(window_->key("F1"));
  const auto hidden = wait_for("menus_debug_overlay_off", [](const Screen& s) { return overlay_patch(s).r < 50; });
  ASSERT_TRUE(hidden);
  EXPECT_LT(overlay_patch(*hidden).r, 50);

  // The leaders window: asked for, shown with its light panel in the middle, closed by Escape.
  ASSERT_TRUE(window_->click(kMenuButtonX, kLeadersY));
  ASSERT_TRUE(client_logged(">> [LeaderBoardRequest]")) << read_text(client_log());
  park_pointer();
  EXPECT_TRUE(file_holds(record(), " LeaderBoardRequest"));
  // The panel's view ends with its one row, which is cleared to the panel colour; the scroll
  // panel's own light background fills the rest of the window.
  const int row_top = h_ / 2 - 400 + 16;
  const auto row_mean = [&](const Screen& s) { return s.mean(w_ / 2 + 140, row_top + 8, w_ / 2 + 250, row_top + 40); };
  const auto below_rows = [&](const Screen& s) {
    return s.mean(w_ / 2 - 200, h_ / 2 + 100, w_ / 2 + 200, h_ / 2 + 300);
  };
  const auto window_shown = [&](const Screen& s) {
    const Rgb below = below_rows(s);
    return e2e::near(row_mean(s), kPanel, 4) && std::min({below.r, below.g, below.b}) > 200;
  };
  const auto leaders = wait_for("menus_leaders_window", window_shown);
  ASSERT_TRUE(leaders);
  EXPECT_TRUE(window_shown(*leaders));
  ASSERT_TRUE(window_->key("Escape"));
  const auto closed = wait_for("menus_leaders_closed", [&](const Screen& s) {
    return below_rows(s).r < 60 && row_mean(s).r < 60;
  });
  ASSERT_TRUE(closed);
  EXPECT_LT(below_rows(*closed).r, 60);
  EXPECT_LT(row_mean(*closed).r, 60);

  // Options: the frame cap ticked, the debug box empty, the volume handle at 0.3 of its track.
  ASSERT_TRUE(window_->click(kMenuButtonX, kOptionsY));
  ASSERT_TRUE(client_logged("State MainMenu -> Options")) << read_text(client_log());
  park_pointer();
  constexpr int kControlX = 64 + 400 + 24;  // after the 400-pixel label and its 24-pixel gap
  constexpr int kFpsMarkY = 192 + 30;
  constexpr int kDebugMarkY = 256 + 30;
  constexpr int kHandleY = 128 + 30 - 14;  // above the bar, on the handle
  const auto marked = [](const Screen& s, int y) { return e2e::near(s.at(kControlX + 30, y), kOrange, 6); };
  const auto handle_at = [](const Screen& s, float value) {
    return e2e::near(s.at(kControlX + static_cast<int>(value * 200), kHandleY), kOrange, 6);
  };
  const auto options = wait_for("menus_options", [&](const Screen& s) { return marked(s, kFpsMarkY); });
  ASSERT_TRUE(options);
  EXPECT_TRUE(marked(*options, kFpsMarkY));
  EXPECT_FALSE(marked(*options, kDebugMarkY));
  EXPECT_TRUE(handle_at(*options, 0.3f));
  EXPECT_FALSE(handle_at(*options, 0.75f));
  const Rgb wood = overlay_patch(*options);

  // Dragging the handle to 0.75: pressed on it, a frame later moved, then let go.
  ASSERT_TRUE(window_->press(kControlX + 60, 128 + 30));
  ASSERT_TRUE(window_->frames(3));  // the press has to be seen in a frame of its own
  ASSERT_TRUE(window_->move(kControlX + 150, 128 + 30));
  const auto dragging = wait_for("menus_volume_dragging", [&](const Screen& s) {
    return e2e::near(s.at(kControlX + 150, kHandleY), kBlueFace, 6);  // hovered handle under the pointer
  });
  ASSERT_TRUE(window_->release());
  // Straight down: should the release come in a later frame, the value read meanwhile is the same.
  ASSERT_TRUE(window_->move(kControlX + 150, 600));
  ASSERT_TRUE(dragging);
  const auto moved = wait_for("menus_volume_moved", [&](const Screen& s) { return handle_at(s, 0.75f); });
  ASSERT_TRUE(moved);
  EXPECT_TRUE(handle_at(*moved, 0.75f));
  EXPECT_FALSE(handle_at(*moved, 0.3f));

  // The frame cap. The test client starts with light frames, capped at 60 (16.667 ms a frame):
  // F3 lifts that cap, and F3 again puts the default 120 (8.333 ms) in its place. Then the box:
  // unticked lifts the cap, ticked puts 120 back.
  const std::string light = "Target time per frame: 16.667 milliseconds";
  const std::string capped = "Target time per frame: 8.333 milliseconds";
  const std::string uncapped = "Target time per frame: 0.000 milliseconds";
  ASSERT_EQ(count_of(read_text(client_stdout()), light), 1u);
  ASSERT_EQ(count_of(read_text(client_stdout()), capped), 0u);
  ASSERT_TRUE(window_->key("F3"));
  ASSERT_TRUE(file_holds(client_stdout(), uncapped));
  ASSERT_TRUE(window_->key("F3"));
  ASSERT_TRUE(file_holds(client_stdout(), capped));
  ASSERT_TRUE(window_->click(kControlX + 30, kFpsMarkY));
  ASSERT_TRUE(file_holds(client_stdout(), uncapped, 2));
  park_pointer();
  const auto unticked = wait_for("menus_fps_limit_off", [&](const Screen& s) { return !marked(s, kFpsMarkY); });
  ASSERT_TRUE(unticked);
  EXPECT_FALSE(marked(*unticked, kFpsMarkY));
  ASSERT_TRUE(window_->click(kControlX + 30, kFpsMarkY));
  ASSERT_TRUE(file_holds(client_stdout(), capped, 2));
  park_pointer();
  EXPECT_EQ(count_of(read_text(client_stdout()), uncapped), 2u);
  const auto reticked = wait_for("menus_fps_limit_on", [&](const Screen& s) { return marked(s, kFpsMarkY); });
  ASSERT_TRUE(reticked);
  EXPECT_TRUE(marked(*reticked, kFpsMarkY));

  // The debug box shows the overlay; F1 flips the same flag, so it hides it with the box ticked.
  ASSERT_TRUE(window_->click(kControlX + 30, kDebugMarkY));
  const auto overlay_on = [&](const Screen& s) { return distance(overlay_patch(s), wood) > 30; };
  const auto taken = wait_for("menus_debug_box_clicked", overlay_on);
  ASSERT_TRUE(taken && overlay_on(*taken));
  park_pointer();
  const auto ticked = wait_for("menus_debug_box_on", [&](const Screen& s) {
    return marked(s, kDebugMarkY) && distance(overlay_patch(s), wood) > 30;
  });
  ASSERT_TRUE(ticked);
  EXPECT_TRUE(marked(*ticked, kDebugMarkY));
  EXPECT_GT(distance(overlay_patch(*ticked), wood), 30);
  ASSERT_TRUE(window_->key("F1"));
  const auto flipped = wait_for("menus_debug_box_then_f1",
                                [&](const Screen& s) { return distance(overlay_patch(s), wood) < 10; });
  ASSERT_TRUE(flipped);
  EXPECT_LT(distance(overlay_patch(*flipped), wood), 10);
  EXPECT_TRUE(marked(*flipped, kDebugMarkY));
}

TEST_F(MenusEndToEnd, SearchIsCancelledAndAServerRestartLeadsBackToTheMenu) {
  ASSERT_TRUE(start_server());
  start_in_menu("search-player");
  if (HasFatalFailure()) return;

  // Duel, then "vs player": the search loader with its cancel button under the dots.
  ASSERT_TRUE(window_->click(kMenuButtonX, kDuelY));
  ASSERT_TRUE(client_logged("State MainMenu -> PvpSelect")) << read_text(client_log());
  // A click is only seen after a frame has seen the previous one let go: wait for the new menu,
  // whose first description sits under its first button at x 250.
  const auto described = [](const Screen& s) {
    return s.count(250, 322, 318, 340, [](Rgb p) { return e2e::near(p, kDescription, 40); }) > 20;
  };
  const auto pvp = wait_for("menus_pvp_select", described);
  ASSERT_TRUE(pvp && described(*pvp));
  ASSERT_TRUE(window_->click(290, 285));
  ASSERT_TRUE(client_logged("State PvpSelect -> SearchGame")) << read_text(client_log());
  park_pointer();
  EXPECT_TRUE(file_holds(record(), " GameRequest"));
  const int cancel_top = h_ / 2 - 64 - 32 + 150;
  const auto blue_cancel = [&](const Screen& s) {
    return s.count(w_ / 2 - 60, cancel_top + 4, w_ / 2 + 60, cancel_top + 50, [](Rgb p) {
      return e2e::near(p, kBlueFace, 8) || e2e::near(p, kBlueFaceHover, 8);
    });
  };
  const auto searching = wait_for("menus_search_loader", [&](const Screen& s) { return blue_cancel(s) > 800; });
  ASSERT_TRUE(searching);
  EXPECT_GT(blue_cancel(*searching), 800u);
  EXPECT_FALSE(header_shown(*searching));  // dimmed by the loader

  ASSERT_TRUE(window_->click(w_ / 2, cancel_top + 27));
  ASSERT_TRUE(client_logged("State SearchGame -> MainMenu")) << read_text(client_log());
  park_pointer();
  EXPECT_TRUE(file_holds(record(), " GameCancelSearch"));
  const auto menu = wait_for("menus_search_cancelled",
                             [&](const Screen& s) { return header_shown(s) && blue_cancel(s) < 50; });
  ASSERT_TRUE(menu);
  EXPECT_TRUE(header_shown(*menu));
  EXPECT_LT(blue_cancel(*menu), 50u);

  // The server dies: the status dot turns red and the loader says "Reconnecting to server".
  server_->stop(SIGKILL);
  ASSERT_TRUE(client_logged("State MainMenu -> MainLoading")) << read_text(client_log());
  const int text_top = h_ / 2 - 64 - 32 + 65;
  const auto loader_text = [&](const Screen& s) {
    return s.count(w_ / 2 + 100, text_top, w_ / 2 + 350, text_top + 60, bright);
  };
  const auto reconnecting = wait_for("menus_reconnecting", [&](const Screen& s) {
    return loader_text(s) > 300 && e2e::near(s.at(10, h_ - 10), kOffline, 12);
  });
  ASSERT_TRUE(reconnecting);
  EXPECT_GT(loader_text(*reconnecting), 300u);
  EXPECT_TRUE(e2e::near(reconnecting->at(10, h_ - 10), kOffline, 12));
  EXPECT_TRUE(client_logged("Reconnecting"));

  // A refused retry leaves the error window "Unable to connect" for the player to close.
  ASSERT_TRUE(client_logged("Unable to connect to " + host_ + ":63444")) << read_text(client_log());

  // The server comes back: the stored login takes the client to the menu, under the error window.
  // (The header only shows undimmed in the menu with no loader and no window over it.)
  ASSERT_TRUE(start_server());
  ASSERT_TRUE(client_logged("State MainLoading -> MainMenu", 2)) << read_text(client_log());
  const auto error_window = [&](const Screen& s) {
    return s.count(w_ / 2 - 150, h_ / 2 - 45, w_ / 2 + 150, h_ / 2 + 45,
                   [](Rgb p) { return std::min({p.r, p.g, p.b}) > 180; });
  };
  const auto refused =
      wait_for("menus_reconnected_error", [&](const Screen& s) { return error_window(s) > 10000; });
  ASSERT_TRUE(refused);
  EXPECT_GT(error_window(*refused), 10000u);
  ASSERT_TRUE(window_->key("Escape"));
  const auto back = wait_for("menus_reconnected", [&](const Screen& s) {
    return header_shown(s) && error_window(s) < 5000 && e2e::near(s.at(10, h_ - 10), kOnline, 12);
  });
  ASSERT_TRUE(back);
  EXPECT_TRUE(header_shown(*back));
  EXPECT_LT(error_window(*back), 5000u);
  EXPECT_TRUE(e2e::near(back->at(10, h_ - 10), kOnline, 12));
  EXPECT_TRUE(client_->running());
}

}  // namespace menus_test
