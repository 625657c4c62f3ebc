// The real client, through a relay in front of the real practice server, finds a match while it
// searches: the relay slips a GameFound into the server's stream. The search loader goes with the
// search, and a click where its cancel button was neither cancels anything nor leaves the match.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "e2e_harness.hpp"

namespace {

using namespace std::chrono_literals;
using e2e::ClientWindow;
using e2e::read_text;
using e2e::Rgb;
using e2e::Screen;
namespace p = common::protocol;
using P = p::Packet;

constexpr Rgb kBlueFace{26, 84, 171};
constexpr Rgb kBlueFaceHover{20, 67, 136};
constexpr Rgb kDescription{193, 208, 232};

bool bright(Rgb c) { return c.r > 180 && c.g > 180 && c.b > 180; }

using MatchFound = e2e::ClientServerTest;

TEST_F(MatchFound, SearchLoaderLeavesWithTheSearch) {
  server_host_ = random_loopback_host();
  ASSERT_TRUE(start_server());
  e2e::Relay relay(host_, server_host_);
  ASSERT_TRUE(relay.listening());
  register_account("match-player", "match-player-key");
  if (HasFatalFailure()) return;
  start_client({"pid=match-player", "key=match-player-key"});
  ASSERT_TRUE(client_logged("State MainLoading -> MainMenu")) << read_text(client_log());
  const auto window = ClientWindow::find(client_->pid());
  ASSERT_TRUE(window) << "no client window";
  const int w = window->width();
  const int h = window->height();
  const auto menu = window->wait_for(root_, "match_found_menu",
                                     [](const Screen& s) { return s.count(10, 10, 400, 36, bright) > 300; });
  ASSERT_TRUE(menu);

  // Duel, then "vs player": the search loader with its cancel button.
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
  const int cancel_top = h / 2 - 64 - 32 + 150;
  const auto cancel_button = [&](const Screen& s) {
    return s.count(w / 2 - 60, cancel_top + 4, w / 2 + 60, cancel_top + 50,
                   [](Rgb c) { return e2e::near(c, kBlueFace, 8) || e2e::near(c, kBlueFaceHover, 8); });
  };
  const auto searching = window->wait_for(root_, "match_found_searching",
                                          [&](const Screen& s) { return cancel_button(s) > 800; });
  ASSERT_TRUE(searching && cancel_button(*searching) > 800);

  // A match is found: the loader and its button are gone.
  common::GameFoundMessage found;
  found.id = common::Id("relay-match");
  found.bid_timeout = 30;
  relay.inject(P{P::GameFound{found}});
  ASSERT_TRUE(client_logged("State SearchGame -> Pvp")) << read_text(client_log());
  const auto in_match = window->wait_for(
      root_, "match_found_in_match", [&](const Screen& s) { return cancel_button(s) == 0; }, 10s);
  ASSERT_TRUE(in_match);
  EXPECT_EQ(cancel_button(*in_match), 0u);

  // A click where the button was sends nothing and keeps the match.
  ASSERT_TRUE(window->click(w / 2, cancel_top + 27));
  ASSERT_TRUE(window->move(w - 86, 120));
  std::this_thread::sleep_for(2s);
  const std::string log = read_text(client_log());
  EXPECT_EQ(log.find("GameCancelSearch"), std::string::npos) << log;
  EXPECT_EQ(log.find("State Pvp -> MainMenu"), std::string::npos) << log;
  EXPECT_EQ(read_text(record()).find("GameCancelSearch"), std::string::npos);
  EXPECT_TRUE(client_->running());
}

}  // namespace
