// The match screen in a real 1336 x 900 window, fed fixture packets and driven by synthetic input:
// the side panel's pixels (and Surrender on screen at the default size and on a taller window),
// the bid buttons the gold allows, the bid window clear of and above the side panel, dragging a card over the play zone, the round window, the
// result window's buttons and the chat with its 500-line ring, its scroll and its input.
//
// Geometry at 1336 x 900: the side panel is x 3..259; the lower half (y >= 450) is lit on the
// player's turn; between the player's Debuff (x 17..117) and Attack (145..245) boxes x = 130 shows
// the panel itself. Surrender's row is y 850..890 (its gaps shrunk to 4 px to fit).
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/app.hpp"
#include "frame_harness.hpp"
#include "game.hpp"
#include "gl_fixture.hpp"
#include "gui/windows.hpp"
#include "scene/pvp/panels.hpp"
#include "scene/pvp/pvp_scene.hpp"

namespace pvp_screen_test {

using namespace client;
using common::protocol::Packet;
using gl_test::ColorNear;
namespace pvp = client::scene::pvp;

constexpr Color kWood{120, 80, 40, 255};
constexpr Color kPanelLine{192, 129, 55, 255};

Color over(Color below, Color above) {
  const float a = static_cast<float>(above.a) / 255.0f;
  auto mix = [a](unsigned char b, unsigned char t) {
    return static_cast<unsigned char>(static_cast<float>(b) * (1 - a) + static_cast<float>(t) * a + 0.5f);
  };
  return Color{mix(below.r, above.r), mix(below.g, above.g), mix(below.b, above.b), 255};
}

std::int64_t now_ms() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

common::Card data(const std::string& type) {
  common::Card c;
  c.id = common::Id(type);
  c.attack = 2;
  return c;
}

common::PlayerPublicProfile profile(const std::string& id, const std::string& name) {
  return common::PlayerPublicProfile{common::Id(id), name, 1500, 4, 3, 1};
}

// Runs of pixels along a row for which `match` holds: (first x, last x) of each.
template <class Match>
std::vector<std::pair<int, int>> runs(const gl_test::Pixels& p, int y, Match match) {
  std::vector<std::pair<int, int>> out;
  int start = -1;
  for (int x = 0; x <= p.width(); ++x) {
    const bool hit = x < p.width() && match(p.at(x, y));
    if (hit && start < 0) start = x;
    if (!hit && start >= 0) {
      if (x - start >= 8) out.emplace_back(start, x - 1);
      start = -1;
    }
  }
  return out;
}

class PvpScreen : public frame_test::FrameTest {
 protected:
  void SetUp() override {
    frame_test::FrameTest::SetUp();
    add_textures({"bg_wood_dark"}, kWood);
    add_textures({"cursor", "cursor_active", "cursor_pick"}, Color{0, 0, 0, 0});
    add_textures({"border", "coin", "medal", "chain_link", "fireball", "card_back", "imp", "knight", "item_unknown"});
    pvp_scene = context->services->service<pvp::PvpScene>();
    set_gold(150);
    enter(app::State::of(app::StateTag::Pvp));
  }

  void set_gold(std::int64_t gold) {
    auto p = std::make_shared<common::PlayerProfile>();
    p->id = common::Id("me");
    p->gold = gold;
    p->public_profile = profile("me", "Ada");
    app->set_profile(p);
  }

  void deliver(std::initializer_list<Packet> packets) {
    std::lock_guard lock(pvp_scene->packet_lock);
    for (const Packet& packet : packets) pvp_scene->packet_queue.push_back(packet);
  }

  // One frame of the loop: the scene's update, then the drawing.
  void step(const std::function<void(const gl_test::Pixels&)>& inspect = {}) {
    pvp_scene->update(1.0f / 60);
    frame(inspect);
  }

  // A window's opening animation played to its end.
  void settle(std::string_view window) {
    auto it = r->windows.find(window);
    ASSERT_NE(it, r->windows.end()) << window;
    it->second.animation = {};
    it->second.scale = 1;
  }

  Packet found() {
    common::GameFoundMessage m;
    m.id = common::Id("m1");
    m.profiles = {{common::Id("me"), profile("me", "Ada")}, {common::Id("bot"), profile("bot", "Bot")}};
    m.bid_timeout = 30;
    return Packet{Packet::GameFound{m}};
  }

  void start_play() {
    common::GameStartedMessage s;
    s.id = common::Id("m1");
    s.turn = common::GameNextTurnMessage{common::Id("me"), now_ms() + 60000};
    s.bank = 20;
    s.enemy_id = common::Id("bot");
    s.player_id = common::Id("me");
    s.round_ability = common::RoundAbility::ReduceHands{1};
    s.player_hero = std::pair{common::Id("hero"), data("Knight")};
    common::GameRoundStartMessage round;
    for (int i = 0; i < 3; ++i) common::game::insert(round.player_hand, common::Id("h" + std::to_string(i)), data("Imp"));
    for (int i = 0; i < 3; ++i) round.enemy_hand.push_back(common::Id("e" + std::to_string(i)));
    round.round_ability = s.round_ability;
    deliver({found(), Packet{Packet::GameStarted{s}}, Packet{Packet::GameRoundStart{round}}});
    step();
    // Coins land and cards settle before anything is measured (updates only: nothing to draw).
    for (int i = 0; i < 400 && !pvp_scene->coins_copy().empty(); ++i) pvp_scene->update(1.0f / 60);
    for (int i = 0; i < 70; ++i) pvp_scene->update(1.0f / 60);
    pvp_scene->with_state([](pvp::MatchState& m) { m.banner_on = false; });
    step();
    sent();
  }

  std::shared_ptr<pvp::PvpScene> pvp_scene;
};

TEST_F(PvpScreen, SidePanelPixelsAndSurrenderOnScreenAtTheDefaultSize) {
  start_play();
  const pvp::SidePanelLayout layout = pvp::side_panel_layout(900);
  step([&](const gl_test::Pixels& p) {
    const Color panel = over(kWood, Color{0, 0, 0, 230});
    EXPECT_TRUE(ColorNear(p.at(130, 200), panel)) << "enemy half, not lit";
    EXPECT_TRUE(ColorNear(p.at(130, 600), over(panel, Color{179, 59, 157, 100}))) << "player's half, lit";
    EXPECT_TRUE(ColorNear(p.at(259, 200), kPanelLine));
    EXPECT_TRUE(ColorNear(p.at(4, 600), kPanelLine));
    // The value boxes: dark frame, grey inner box.
    const int score_y = static_cast<int>(layout.player_score.y);
    EXPECT_TRUE(ColorNear(p.at(22, score_y + 18), pvp::kBoxDark));
    EXPECT_TRUE(ColorNear(p.at(25, score_y + 40), pvp::kBoxGrey));
    // Pass and Surrender: their faces, fully on screen.
    for (const auto& [row, face] : {std::pair{layout.pass, Color{235, 213, 16, 255}},
                                    std::pair{layout.surrender, Color{194, 63, 16, 255}}}) {
      const Color c = p.at(32, static_cast<int>(row.y) + 10);
      EXPECT_TRUE(ColorNear(c, face, 24)) << row.y;
    }
    EXPECT_LE(layout.surrender.y + 48, 900);
  });
}

TEST_F(PvpScreen, SurrenderKeepsItsPlaceOnATallWindow) {
  SetWindowSize(1336, 1040);
  for (int i = 0; i < 3 && GetScreenHeight() != 1040; ++i) frame();
  if (GetScreenHeight() != 1040) GTEST_SKIP() << "the display does not allow a 1040-pixel window";
  r->screen_size = Vector2{1336, 1040};
  start_play();
  click(60, 520 + 456 + 20);  // Surrender, where the full stack puts it
  SetWindowSize(frame_test::kWidth, frame_test::kHeight);
  for (int i = 0; i < 3 && GetScreenHeight() != frame_test::kHeight; ++i) frame();
  r->screen_size = Vector2{frame_test::kWidth, frame_test::kHeight};
  bool surrendered = false;
  for (const Packet& packet : sent()) surrendered = surrendered || packet.is<Packet::GameSurrender>();
  EXPECT_TRUE(surrendered);
}

TEST_F(PvpScreen, BidButtonsFollowTheGoldAndAClickBids) {
  deliver({found()});
  step();
  settle(pvp::kBidWindow);
  // The amount row starts 302 px below the window's top at this size; its faces are white.
  const int row_y = static_cast<int>(0.225f * 900 + 32 + 48 + 24 + 2 * (0.65f * 1336 - 64) / 2 / 6 + 64) + 6;
  std::vector<std::pair<int, int>> buttons;
  step([&](const gl_test::Pixels& p) {
    buttons = runs(p, row_y, [](Color c) { return c.r > 240 && c.g > 240 && c.b > 240; });
  });
  ASSERT_EQ(buttons.size(), 4u) << "10, 20, 50 and 100 for 150 gold";
  click((buttons[0].first + buttons[0].second) / 2, row_y);
  std::vector<Packet> bids = sent();
  ASSERT_EQ(bids.size(), 1u);
  const auto* bid = bids[0].get_if<Packet::GamePlayerPlaceBid>();
  ASSERT_NE(bid, nullptr);
  EXPECT_EQ(bid->value.id, common::Id("m1"));
  EXPECT_EQ(bid->value.bid, 10);
  step([&](const gl_test::Pixels& p) {
    EXPECT_TRUE(runs(p, row_y, [](Color c) { return c.r > 240 && c.g > 240 && c.b > 240; }).empty());
  });

  // Below 10 gold there is nothing to bid.
  set_gold(9);
  deliver({found()});
  step();
  settle(pvp::kBidWindow);
  step([&](const gl_test::Pixels& p) {
    EXPECT_TRUE(runs(p, row_y, [](Color c) { return c.r > 240 && c.g > 240 && c.b > 240; }).empty());
  });
}

// The opponent's "Bid done!" stands on the enemy's line, clear of the player's line below it, which
// reaches far to the left with the gold. Lines at this size: enemy y 306..373, player 389..456.
TEST_F(PvpScreen, OpponentBidStatusStaysOnTheEnemyLine) {
  set_gold(123456789);
  deliver({found(), Packet{Packet::GameEnemyPlacedBid{}}});
  step();
  settle(pvp::kBidWindow);
  const auto green = [](Color c) { return static_cast<bool>(ColorNear(c, Color{14, 150, 34, 255}, 12)); };
  std::size_t on_enemy_line = 0, on_player_line = 0;
  step([&](const gl_test::Pixels& p) {
    for (int y = 306; y < 374; ++y)
      for (int x = 270; x < 1138; ++x) on_enemy_line += green(p.at(x, y)) ? 1 : 0;
    for (int y = 389; y < 457; ++y)
      for (int x = 270; x < 1138; ++x) on_player_line += green(p.at(x, y)) ? 1 : 0;
  });
  EXPECT_GT(on_enemy_line, 100u);
  EXPECT_EQ(on_player_line, 0u);
}

// At 1336 wide the centred bid window would reach 28 px under the side panel: it stands clear of
// it, and whatever of it still reaches there (a long name pushes the player's line far to the
// left) is drawn above the panel, not under it.
TEST_F(PvpScreen, NothingOfTheBidWindowIsHiddenUnderTheSidePanel) {
  deliver({found()});
  step();
  settle(pvp::kBidWindow);
  auto& window = r->windows.find(pvp::kBidWindow)->second;
  EXPECT_GE(window.rect.x, 262) << "clear of the panel's right border";
  const Color border{57, 57, 66, 255};  // the window's outer border
  const int mid_y = static_cast<int>(window.rect.y + window.rect.height / 2);
  step([&](const gl_test::Pixels& p) {
    EXPECT_TRUE(ColorNear(p.at(static_cast<int>(window.rect.x) + 2, mid_y), border));
  });
  // Reaching into the panel, the window still shows there.
  window.rect.x = 100;
  step([&](const gl_test::Pixels& p) { EXPECT_TRUE(ColorNear(p.at(102, mid_y), border)); });
}

TEST_F(PvpScreen, DraggingACardLightsThePlayZoneAndDroppingPlaysIt) {
  start_play();
  Vector2 card{};
  pvp_scene->with_state([&](pvp::MatchState& m) { card = m.table.player.hand[1].transform.position; });
  frame_test::push_motion(static_cast<int>(card.x), static_cast<int>(card.y));
  step();
  frame_test::push_button(true, static_cast<int>(card.x), static_cast<int>(card.y));
  step();
  step();
  frame_test::push_motion(900, 420);
  step();
  step([&](const gl_test::Pixels& p) {
    EXPECT_TRUE(ColorNear(p.at(300, 345), over(kWood, Color{179, 59, 157, 100}))) << "the play zone, lit";
  });
  frame_test::push_button(false, 900, 420);
  step();
  step();
  std::vector<Packet> plays = sent();
  ASSERT_EQ(plays.size(), 1u);
  const auto* play = plays[0].get_if<Packet::GamePlayCard>();
  ASSERT_NE(play, nullptr);
  EXPECT_TRUE(play->card.is<common::IncomingCard::Card>());
  step([&](const gl_test::Pixels& p) {
    EXPECT_TRUE(ColorNear(p.at(300, 345), kWood)) << "the zone is dark again";
  });
}

TEST_F(PvpScreen, RoundWindowClosesOnEscapeAndTheResultWindowLeadsAway) {
  start_play();
  deliver({Packet{Packet::GameRoundEnd{common::GameResult::Winner{common::Id("me"), 9, 4}}}});
  step();
  EXPECT_TRUE(gui::has_window(*r, pvp::kRoundWindow));
  EXPECT_EQ(r->layer, 1u);
  press(SDL_SCANCODE_ESCAPE);
  step();
  EXPECT_FALSE(gui::has_window(*r, pvp::kRoundWindow));
  pvp_scene->with_state([](pvp::MatchState& m) { EXPECT_FALSE(m.round_ended); });

  common::GameFinishedMessage end;
  end.result = common::GameResult::Draw{};
  deliver({Packet{Packet::GameFinished{end}}});
  step();
  settle(pvp::kResultWindow);
  // The whole screen is shaded, the window on top; its three blue buttons sit 480 px down.
  const int buttons_y = 900 / 2 - 300 + 480 + 4;  // above the labels
  std::vector<std::pair<int, int>> buttons;
  step([&](const gl_test::Pixels& p) {
    EXPECT_TRUE(ColorNear(p.at(1330, 20), over(kWood, Color{0, 0, 0, 230})));
    buttons = runs(p, buttons_y, [](Color c) { return c.b > 140 && c.b > c.r + 80 && c.g < 140; });
  });
  ASSERT_EQ(buttons.size(), 3u);
  click((buttons[2].first + buttons[2].second) / 2, buttons_y);
  EXPECT_EQ(app->snapshot().state, app::State::of(app::StateTag::MainMenu));
  app->leave_scenes();  // as the next frame's update does
  EXPECT_FALSE(gui::has_window(*r, pvp::kResultWindow));
  EXPECT_EQ(gui::open_modal_windows(*r), 0u);
  EXPECT_TRUE(sent().empty());  // leaving sends nothing
}

// With fewer lines than the view holds, a new line keeps them all in view (the content is at least
// 384 high, more than the 334 of the view).
TEST_F(PvpScreen, AFirstChatLineIsShown) {
  start_play();
  auto chat = r->windows.find(pvp::kChatWindow);
  ASSERT_NE(chat, r->windows.end());
  chat->second.collapsed = false;
  chat->second.rect.x = 600;
  step();
  deliver({Packet{Packet::Chat{common::Id("m1"), common::ChatMessage{common::Id("bot"), 1, "hello there"}}}});
  step();
  step([&](const gl_test::Pixels& p) {
    std::size_t ink = 0;
    for (int y = 116; y < 148; ++y)
      for (int x = 616; x < 900; ++x) {
        const Color c = p.at(x, y);
        ink += c.r < 110 && c.g < 110 && c.b < 110 ? 1 : 0;
      }
    EXPECT_GT(ink, 100u) << "the line's text in the panel's first row";
  });
  const gui::ScrollPanelState& panel = r->scroll_panels.at(std::string(pvp::kChatPanel));
  EXPECT_EQ(panel.scroll.y, 0.0f);
}

TEST_F(PvpScreen, ChatKeeps500LinesShowsTheNewestAndSendsWhatIsTyped) {
  start_play();
  for (int i = 0; i < 501; ++i)
    deliver({Packet{Packet::Chat{common::Id("m1"), common::ChatMessage{common::Id(i % 2 ? "me" : "bot"), i,
                                                                         "line " + std::to_string(i)}}}});
  step();
  pvp_scene->with_state([](pvp::MatchState& m) {
    ASSERT_EQ(m.chat.size(), 500u);
    EXPECT_EQ(m.chat[0].text, "line 1");
  });
  // Expand the chat and bring it on screen.
  auto chat = r->windows.find(pvp::kChatWindow);
  ASSERT_NE(chat, r->windows.end());
  EXPECT_TRUE(chat->second.collapsed);
  chat->second.collapsed = false;
  chat->second.rect.x = 600;
  pvp_scene->with_state([](pvp::MatchState& m) { m.chat_to_newest = true; });
  step([&](const gl_test::Pixels& p) {
    EXPECT_TRUE(ColorNear(p.at(620, 120), pvp::kChatBackground, 6)) << "the panel's background";
  });
  const gui::ScrollPanelState& panel = r->scroll_panels.at(std::string(pvp::kChatPanel));
  EXPECT_NEAR(panel.scroll.y, panel.view.height - 500 * 32, 1.0f) << "scrolled to the newest line";

  // Typing: Space goes into the input and does not pass; Enter sends the line.
  const Rectangle input{616, 100 + 400 - 66 + 16 + 2, 668, 32};
  click(static_cast<int>(input.x + 20), static_cast<int>(input.y + 10));
  frame_test::push_key(SDL_SCANCODE_SPACE, true);
  frame_test::push_text(" ");
  frame_test::push_key(SDL_SCANCODE_SPACE, false);
  step();
  frame_test::push_text("gg");
  step();
  frame_test::push_key(SDL_SCANCODE_RETURN, true);
  frame_test::push_key(SDL_SCANCODE_RETURN, false);
  step();
  step();
  std::vector<Packet> packets = sent();
  ASSERT_EQ(packets.size(), 1u);
  const auto* line = packets[0].get_if<Packet::Chat>();
  ASSERT_NE(line, nullptr);
  EXPECT_EQ(line->game, common::Id("m1"));
  EXPECT_EQ(line->message.pid, common::Id("me"));
  EXPECT_EQ(line->message.text, " gg");
  pvp_scene->with_state([](pvp::MatchState& m) { EXPECT_EQ(m.chat.size(), 500u); });  // shown when echoed
}

}  // namespace pvp_screen_test
