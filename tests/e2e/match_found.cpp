// The real client finds a real match while its "Searching" loader is up: it searches for a player
// of its rank on the practice server, and a second player, a raw protocol client, joins the same
// search, so the server pairs them. The loader goes with the search, and a click where its cancel
// button was neither cancels anything nor leaves the match.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "e2e_harness.hpp"

namespace match_found_test {

using namespace std::chrono_literals;
using e2e::ClientWindow;
using e2e::read_text;
using e2e::Rgb;
using e2e::Screen;
using P = common::protocol::Packet;

constexpr Rgb kBlueFace{26, 84, 171};
constexpr Rgb kBlueFaceHover{20, 67, 136};
constexpr Rgb kDescription{193, 208, 232};

bool bright(Rgb c) { return c.r > 180 && c.g > 180 && c.b > 180; }

int distance(Rgb a, Rgb b) { return std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b); }

using MatchFound = e2e::ClientServerTest;

TEST_F(MatchFound, SearchLoaderLeavesWithTheSearch) {
  ASSERT_TRUE(start_server());
  register_account("seeker", "seeker-key");
  if (HasFatalFailure()) return;
  const auto rival = log_in_raw("rival", "rival-key");
  ASSERT_TRUE(rival);
  rival->drain();  // what a login brings (bundle, catalogue, inventory)
  start_client({"pid=seeker", "key=seeker-key"});
  ASSERT_TRUE(client_logged("State MainLoading -> MainMenu")) << read_text(client_log());
  const auto window = ClientWindow::find(client_->pid());
  ASSERT_TRUE(window) << "no client window";
  const int w = window->width();
  const int h = window->height();
  const auto menu = window->wait_for(root_, "match_found_menu",
                                     [](const Screen& s) { return s.count(10, 10, 400, 36, bright) > 300; });
  ASSERT_TRUE(menu);

  // Duel, then "vs player": the search loader with its cancel button under the dots.
  ASSERT_TRUE(window->click(400, 285));
  ASSERT_TRUE(client_logged("State MainMenu -> PvpSelect")) << read_text(client_log());
  const auto described = [](const Screen& s) {
    return s.count(250, 322, 318, 340, [](Rgb c) { return e2e::near(c, kDescription, 40); }) > 20;
  };
  const auto pvp_select = window->wait_for(root_, "match_found_pvp_select", described);
  ASSERT_TRUE(pvp_select && described(*pvp_select));
  ASSERT_TRUE(window->click(290, 285));
  ASSERT_TRUE(client_logged("State PvpSelect -> SearchGame")) << read_text(client_log());
  ASSERT_TRUE(window->move(w - 86, 120));
  ASSERT_TRUE(file_holds(record(), " GameRequest"));
  const int cancel_top = h / 2 - 64 - 32 + 150;
  const auto cancel_button = [&](const Screen& s) {
    return s.count(w / 2 - 60, cancel_top + 4, w / 2 + 60, cancel_top + 50,
                   [](Rgb c) { return e2e::near(c, kBlueFace, 8) || e2e::near(c, kBlueFaceHover, 8); });
  };
  const auto searching = window->wait_for(root_, "match_found_searching",
                                          [&](const Screen& s) { return cancel_button(s) > 800; });
  ASSERT_TRUE(searching && cancel_button(*searching) > 800);

  // The rival searches too: the server pairs the two, and the loader and its button are gone.
  ASSERT_TRUE(rival->send(P{P::GameRequest{}}));
  const auto found = rival->receive_until<P::GameFound>(20s);
  ASSERT_TRUE(found) << read_text(root_ / "server" / "server.log");
  // The rival bids at once, so however long this takes the bid timer never aborts the match.
  ASSERT_TRUE(rival->send(P{P::GamePlayerPlaceBid{common::GamePlayerBidMessage{found->value.id, 10}}}));
  ASSERT_TRUE(client_logged("State SearchGame -> Pvp")) << read_text(client_log());
  const auto in_match = window->wait_for(root_, "match_found_in_match",
                                         [&](const Screen& s) { return cancel_button(s) == 0; });
  ASSERT_TRUE(in_match);
  EXPECT_EQ(cancel_button(*in_match), 0u);

  // A click where the button was, the pointer left there: a motion in the same frame would move
  // the click. The debug overlay, turned on by F1 after it, tells when the client has taken the
  // click: the key comes after it on the same input queue, and a press acts in its own frame.
  const auto overlay = [](const Screen& s) { return s.mean(480, 78, 590, 96); };
  const Rgb without_overlay = overlay(*in_match);
  ASSERT_TRUE(window->click(w / 2, cancel_top + 27));
  ASSERT_TRUE(window->key("F1"));
  const auto shown = window->wait_for(root_, "match_found_after_click", [&](const Screen& s) {
    return distance(overlay(s), without_overlay) > 40;
  });
  ASSERT_TRUE(shown && distance(overlay(*shown), without_overlay) > 40);

  // Nothing was cancelled: the server heard no cancel and the client is still in the match.
  EXPECT_FALSE(file_holds(record(), "GameCancelSearch", 1, 1s)) << read_text(record());
  const std::string log = read_text(client_log());
  EXPECT_EQ(log.find("State Pvp ->"), std::string::npos) << log;
  EXPECT_TRUE(client_->running());
}

}  // namespace match_found_test
