// The match screen's logic without a window: the packet flow from GameFound to GameFinished,
// dragging cards and the hero onto the play zone, the Space rule, resizing, the banner's expiry,
// sends without a table id, and the rules the screen shows (bid amounts, countdown sizes, the side
// panel's stack, the round table's cells, win rates, titles, chat names and the chat ring).
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <limits>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "common.hpp"
#include "game.hpp"
#include "game/animation.hpp"
#include "game/table.hpp"
#include "lib.hpp"
#include "match_host_fake.hpp"
#include "protocol/mod.hpp"
#include "scene/pvp/panels.hpp"
#include "scene/pvp/pvp_scene.hpp"

namespace pvp_scene_test {

using client::ClientCard;
using common::Location;
using common::protocol::Packet;
namespace anim = client::animation;
namespace pvp = client::scene::pvp;
using match_test::FakeHost;

// Wall-clock milliseconds since the epoch. Turn deadlines in the packets are built from it so that
// they lie in the future when delivered.
std::int64_t now_ms() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// Rating is fixed at 1500 and losses are games - wins, so wins must not exceed games or the
// unsigned subtraction wraps.
common::PlayerPublicProfile profile(const std::string& id, const std::string& name, std::uint64_t games = 4,
                                    std::uint64_t wins = 3) {
  return common::PlayerPublicProfile{common::Id(id), name, 1500, games, wins, games - wins};
}

common::Card data(const std::string& type, std::int64_t attack = 3, std::int64_t debuff = 1) {
  common::Card c;
  c.id = common::Id(type);
  c.attack = attack;
  c.debuff = debuff;
  return c;
}

// Opens match m1 between "me" (Ada) and "bot" (Bot, with no games played), with a bid timeout of
// 20 that the scene stores as 20 seconds.
Packet game_found() {
  common::GameFoundMessage m;
  m.id = common::Id("m1");
  m.profiles = {{common::Id("me"), profile("me", "Ada")}, {common::Id("bot"), profile("bot", "Bot", 0, 0)}};
  m.bid_timeout = 20;
  return Packet{Packet::GameFound{m}};
}

// The turn deadline is 30 s after now. With `hero` set, the player also gets hero card hero1, a
// Knight with attack 2 and debuff 0.
Packet game_started(const std::string& turn = "me", bool hero = true) {
  common::GameStartedMessage m;
  m.id = common::Id("m1");
  m.turn = common::GameNextTurnMessage{common::Id(turn), now_ms() + 30000};
  m.bank = 100;
  m.enemy_id = common::Id("bot");
  m.player_id = common::Id("me");
  m.round_ability = common::RoundAbility::MultiplyBank{2};
  if (hero) m.player_hero = std::pair{common::Id("hero1"), data("Knight", 2, 0)};
  return Packet{Packet::GameStarted{m}};
}

// Player cards get ids h0.. and d0.. with full data, while the enemy side gets ids eh0.. and ed..
// only. Its round ability differs from the game's MultiplyBank, so a test can tell which one is
// current.
Packet round_start(int hand = 10, int deck = 22) {
  common::GameRoundStartMessage m;
  for (int i = 0; i < hand; ++i) common::game::insert(m.player_hand, common::Id("h" + std::to_string(i)), data("Imp"));
  for (int i = 0; i < deck; ++i) common::game::insert(m.player_deck, common::Id("d" + std::to_string(i)), data("Bat"));
  for (int i = 0; i < hand; ++i) m.enemy_hand.push_back(common::Id("eh" + std::to_string(i)));
  for (int i = 0; i < deck; ++i) m.enemy_deck.push_back(common::Id("ed" + std::to_string(i)));
  m.round_ability = common::RoundAbility::ReduceHands{1};
  return Packet{Packet::GameRoundStart{m}};
}

// Each test gets a new scene and a new fake host.
class PvpSceneTest : public ::testing::Test {
 protected:
  PvpSceneTest() {
    auto fake = std::make_unique<FakeHost>();
    // The scene owns the host. This raw pointer stays usable only while `scene` lives, which the
    // fixture ensures by holding both.
    host = fake.get();
    scene = std::make_unique<pvp::PvpScene>(nullptr, std::move(fake), anim::Random{17});
  }

  // Queues the packets under packet_lock, then runs one 1/60 s frame, after which the tests expect
  // their effects. The inner block releases the lock before update runs.
  void deliver(std::initializer_list<Packet> packets) {
    {
      std::lock_guard lock(scene->packet_lock);
      for (const Packet& p : packets) scene->packet_queue.push_back(p);
    }
    scene->update(1.0f / 60);
  }

  // A match in play on the player's turn with one hand card resting at `at`, still.
  void in_play(Vector2 at = {700, 780}, const std::string& turn = "me") {
    // round_start(1, 5) deals exactly one hand card, h0.
    deliver({game_found(), game_started(turn), round_start(1, 5)});
    // Clearing the transform, animation and after_move stops the deal animation, so the card rests
    // exactly at `at` and a press there hits it.
    scene->with_state([&](pvp::MatchState& s) {
      ClientCard& c = s.table.player.hand[0];
      c.transform = client::CardTransform{at, 0, 0.45f};
      c.animation = {};
      c.after_move.clear();
    });
    // Tests then count only the packets they cause themselves.
    host->sent.clear();
  }

  // Sets the mouse and the next frame's input, then runs one frame. left_down follows a press
  // until a release: frame(p, true) sets it, a plain frame(q) keeps it, and frame(q, false, true)
  // clears it.
  void frame(Vector2 mouse, bool press = false, bool release = false) {
    host->mouse = mouse;
    host->next.left_pressed = press;
    host->next.left_released = release;
    host->next.left_down = press || (host->next.left_down && !release);
    scene->update(1.0f / 60);
  }

  // Collects every sent packet holding the alternative Alt, in send order.
  template <class Alt>
  std::vector<Alt> sent_of() const {
    std::vector<Alt> out;
    for (const Packet& p : host->sent)
      if (const auto* a = p.get_if<Alt>()) out.push_back(*a);
    return out;
  }

  FakeHost* host = nullptr;
  std::unique_ptr<pvp::PvpScene> scene;
};

TEST_F(PvpSceneTest, PacketFlowFromGameFoundToGameFinished) {
  deliver({game_found()});
  scene->with_state([](pvp::MatchState& s) {
    EXPECT_EQ(s.phase, pvp::kPhaseBidding);
    EXPECT_EQ(s.table_id, common::Id("m1"));
    // The 20 from game_found is read as seconds.
    EXPECT_EQ(s.bid_timeout, std::chrono::seconds(20));
    EXPECT_EQ(s.player_profile->name, "Ada");
    EXPECT_EQ(s.enemy_profile->name, "Bot");
    EXPECT_EQ(s.table.player.player_id, common::Id("me"));
    EXPECT_FALSE(s.enemy_has_bid);
  });

  deliver({Packet{Packet::GameEnemyPlacedBid{}}});
  scene->with_state([](pvp::MatchState& s) { EXPECT_TRUE(s.enemy_has_bid); });

  host->closed.clear();
  // Starting the game closes the bid, round ability and round windows.
  deliver({game_started(), round_start()});
  EXPECT_THAT(host->closed, ::testing::IsSupersetOf({"pvp_bid", "pvp_round_ability", "pvp_round"}));
  // The coin sound plays at half volume before the shuffle sound at full volume.
  EXPECT_THAT(host->sounds, ::testing::ElementsAre(std::pair<std::string, float>{"gui_coins", 0.5f},
                                                   std::pair<std::string, float>{"gui_shuffle", 1.0f}));
  // 15 coins fly toward the bank.
  EXPECT_EQ(scene->coins_copy().size(), 15u);
  // To the bank box (which sits higher at this height than on a tall screen, see the side panel).
  const Vector2 bank = pvp::side_panel_layout(900).coin_target;
  for (const pvp::Coin& coin : scene->coins_copy()) {
    EXPECT_GE(coin.position.x, 190);  // started right of x = 200, one frame on the way
    // Every coin ends at x 74 and at the bank target's height for a 900 px tall host.
    EXPECT_EQ(anim::end_position(coin.animation)->x, 74);
    EXPECT_EQ(anim::end_position(coin.animation)->y, bank.y);
  }
  scene->with_state([](pvp::MatchState& s) {
    EXPECT_EQ(s.phase, pvp::kPhasePlaying);
    EXPECT_EQ(s.bank, 100);
    EXPECT_EQ(s.round, 1u);
    EXPECT_TRUE(s.banner_on);
    EXPECT_TRUE(s.round_ability->is<common::RoundAbility::ReduceHands>());
    ASSERT_TRUE(s.table.player.hero);
    EXPECT_EQ(s.table.player.hero->id, "hero1");
    EXPECT_EQ(s.table.player.hand.size(), 10u);
    EXPECT_EQ(s.table.player.deck.size(), 22u);
    EXPECT_EQ(s.table.enemy.hand.size(), 10u);
    EXPECT_EQ(s.table.enemy.deck.size(), 22u);
    // The player's deck stays face down.
    for (const ClientCard& c : s.table.player.deck) EXPECT_FALSE(c.visible);
    // The hand is dealt from the pile card by card: 0.4 s + 0.05 s per place.
    for (std::size_t i = 0; i < s.table.player.hand.size(); ++i) {
      const ClientCard& c = s.table.player.hand[i];
      EXPECT_TRUE(c.visible);
      EXPECT_FALSE(c.move_to.has_value());
      const auto& step = std::get<anim::Path>(c.animation.value).steps.back();
      // After one frame, card i's last step satisfies time_left + 1/60 = 0.4 + 0.05 i; for i = 3
      // that is 0.55 s.
      EXPECT_NEAR(step.time_left + 1.0f / 60, 0.4f + 0.05f * static_cast<float>(i), 1e-4) << i;
    }
    // The enemy's hand cards are shown too, although they carry only ids.
    for (const ClientCard& c : s.table.enemy.hand) EXPECT_TRUE(c.visible);
  });

  host->titles.clear();
  // Four packets arrive in one frame. Only the opponent's pass and the player's turn raise a
  // title; the bot's turn and the player's own pass raise none.
  deliver({Packet{Packet::GameNextTurn{common::GameNextTurnMessage{common::Id("bot"), now_ms() + 1000}}},
           Packet{Packet::GamePlayerPassed{common::Id("me")}},
           Packet{Packet::GamePlayerPassed{common::Id("bot")}},
           Packet{Packet::GameNextTurn{common::GameNextTurnMessage{common::Id("me"), now_ms() + 1000}}}});
  EXPECT_THAT(host->titles, ::testing::ElementsAre(std::pair<std::uint8_t, std::string>{1, "Opponent passed"},
                                                   std::pair<std::uint8_t, std::string>{1, "Your turn"}));

  host->sounds.clear();
  // eh0 is revealed as an Ogre with attack 5 into the bot's row. This gives one place sound, one
  // card in the enemy row and 9 left in the enemy hand.
  deliver({Packet{Packet::GameStateMutation{{common::GameMutation::MoveCardReveal{
               "eh0", data("Ogre", 5, 0), Location::Row{common::Id("bot")}}}}},
           Packet{Packet::Ping{}}});  // not a match packet: dropped
  ASSERT_EQ(host->sounds.size(), 1u);
  scene->with_state([](pvp::MatchState& s) {
    EXPECT_EQ(s.table.enemy.row.size(), 1u);
    EXPECT_EQ(s.table.enemy.hand.size(), 9u);
  });
  // Scores are checked after one more frame; the enemy score then equals the Ogre's attack of 5.
  scene->update(1.0f / 60);
  scene->with_state([](pvp::MatchState& s) {
    EXPECT_EQ(s.table.enemy.score, 5);
    EXPECT_EQ(s.table.player.score, 0);
  });

  deliver({Packet{Packet::GameRoundEnd{common::GameResult::Winner{common::Id("bot"), 5, 0}}},
           Packet{Packet::Chat{common::Id("m1"), common::ChatMessage{common::Id("bot"), 1, "gg"}}}});
  // The round result and the chat line are stored, and the chat is set to scroll to the newest
  // line.
  scene->with_state([](pvp::MatchState& s) {
    EXPECT_TRUE(s.round_ended);
    EXPECT_EQ(s.round_results.size(), 1u);
    EXPECT_EQ(s.chat.size(), 1u);
    EXPECT_TRUE(s.chat_to_newest);
  });

  host->titles.clear();
  common::GameFinishedMessage end;
  end.winner = profile("me", "Ada");
  end.result = common::GameResult::Winner{common::Id("me"), 2, 1};
  // One stack of 3 items, which the host shows as a single reward with num 3.
  end.items = {common::ItemStack{common::Item{common::Id("iron"), common::Tier{1}, std::nullopt}, 3}};
  end.rating_change = 12;
  end.gold = 80;
  deliver({Packet{Packet::GameFinished{end}}});
  // The banner title "YOU WON !" differs from the result window's "You won!".
  EXPECT_THAT(host->titles, ::testing::ElementsAre(std::pair<std::uint8_t, std::string>{1, "YOU WON !"}));
  ASSERT_EQ(host->rewards.size(), 1u);
  EXPECT_EQ(host->rewards[0].num, 3u);
  scene->with_state([](pvp::MatchState& s) {
    EXPECT_EQ(s.phase, pvp::kPhaseFinished);
    EXPECT_EQ(s.result->gold, 80);
    EXPECT_EQ(s.result->rating_change, 12);
    EXPECT_EQ(pvp::result_title(s).text, "You won!");
  });

  // The next match starts clean.
  host->closed.clear();
  // A new GameFound closes the finished window and clears bids, round results, chat, the result,
  // the hand and the hero.
  deliver({game_found()});
  EXPECT_THAT(host->closed, ::testing::Contains("pvp_done"));
  scene->with_state([](pvp::MatchState& s) {
    EXPECT_EQ(s.phase, pvp::kPhaseBidding);
    EXPECT_FALSE(s.enemy_has_bid);
    EXPECT_TRUE(s.round_results.empty());
    EXPECT_TRUE(s.chat.empty());
    EXPECT_FALSE(s.result);
    EXPECT_TRUE(s.table.player.hand.empty());
    EXPECT_FALSE(s.table.player.hero);
  });
}

// The same fixture runs both cases. Each starts from game_found, so the second does not see the
// first's state.
TEST_F(PvpSceneTest, LostAndDrawnMatchesTitleAccordingly) {
  struct Case {
    std::optional<common::PlayerPublicProfile> winner;
    std::uint8_t kind;
    std::string title;
    std::string window;
  };
  // A win by bot gives title kind 0 with the same text in the window. No winner gives kind 1,
  // "Draw!" as the title and "Draw" in the window.
  for (const Case& c : {Case{profile("bot", "Bot"), 0, "You lost ;(", "You lost ;("}, Case{std::nullopt, 1, "Draw!", "Draw"}}) {
    SCOPED_TRACE(c.title);
    deliver({game_found(), game_started()});
    host->titles.clear();
    common::GameFinishedMessage end;
    end.winner = c.winner;
    end.result = c.winner ? common::GameResult{common::GameResult::Winner{common::Id("bot"), 2, 0}}
                          : common::GameResult{common::GameResult::Draw{}};
    deliver({Packet{Packet::GameFinished{end}}});
    EXPECT_THAT(host->titles, ::testing::ElementsAre(std::pair<std::uint8_t, std::string>{c.kind, c.title}));
    scene->with_state([&](pvp::MatchState& s) { EXPECT_EQ(pvp::result_title(s).text, c.window); });
  }
}

TEST_F(PvpSceneTest, EmptyMutationAfterARefusedPlayBringsTheCardBack) {
  in_play();
  frame({700, 780}, true);                 // pick the card up
  frame({700, 450}, false, true);          // drop it on the play zone
  ASSERT_EQ(sent_of<Packet::GamePlayCard>().size(), 1u);
  // An empty mutation list still lays the hand out again, so the card dropped at 700, 450 flies
  // back.
  deliver({Packet{Packet::GameStateMutation{{}}}});  // refused: nothing moves on the server
  scene->with_state([](pvp::MatchState& s) {
    const auto& step = std::get<anim::Path>(s.table.player.hand[0].animation.value).steps.back();
    EXPECT_NEAR(step.x, 1336 / 2.0f, 1e-2);  // back to its slot in the hand
    // The slot sits 200 px above the bottom: 900 - 200 = 700.
    EXPECT_NEAR(step.y, 900 - 200, 1e-2);
  });
}

// The play is sent on either turn; only the hero play depends on whose turn it is.
TEST_F(PvpSceneTest, HandCardDroppedOnThePlayZoneIsPlayedEvenOnTheEnemysTurn) {
  for (const std::string turn : {"me", "bot"}) {
    SCOPED_TRACE(turn);
    // in_play delivers game_found again, so each iteration starts a fresh match.
    in_play({700, 780}, turn);
    frame({700, 780}, true);
    scene->with_state([](pvp::MatchState& s) {
      EXPECT_TRUE(s.table.player.hand[0].dragging);
      EXPECT_TRUE(s.dragging_card);
      // A held card grows by a fifth: 0.45 * 1.2 = 0.54.
      EXPECT_NEAR(s.table.player.hand[0].transform.scale, 0.45f * 1.2f, 1e-4);
    });
    frame({700, 450}, false, true);
    const auto plays = sent_of<Packet::GamePlayCard>();
    ASSERT_EQ(plays.size(), 1u);
    EXPECT_EQ(plays[0].game, common::Id("m1"));
    EXPECT_EQ(plays[0].card, common::IncomingCard{common::IncomingCard::Card{common::Id("h0")}});
    // Playing a card switches the round banner off.
    scene->with_state([](pvp::MatchState& s) { EXPECT_FALSE(s.banner_on); });
  }
}

TEST_F(PvpSceneTest, DropBesideTheZoneDriftsThereAndOffScreenReturnsToTheHand) {
  in_play();
  frame({700, 780}, true);
  frame({700, 150}, false, true);  // on screen, above the zone
  EXPECT_TRUE(host->sent.empty());
  scene->with_state([](pvp::MatchState& s) {
    const ClientCard& c = s.table.player.hand[0];
    EXPECT_FALSE(c.dragging);
    // At 1336 x 900 the play zone spans y 337.5 to 562.5, so y 150 misses it. The card drifts
    // around the drop point and returns to its resting scale of 0.45.
    const auto* drift = std::get_if<anim::Drift>(&c.animation.value);
    ASSERT_NE(drift, nullptr);
    EXPECT_EQ(drift->centre.x, 700);
    EXPECT_EQ(drift->centre.y, 150);
    EXPECT_NEAR(c.transform.scale, 0.45f, 1e-4);
  });

  frame({700, 150}, true);
  frame({700, -300}, false, true);  // off the screen
  EXPECT_TRUE(host->sent.empty());
  scene->with_state([](pvp::MatchState& s) {
    const auto* path = std::get_if<anim::Path>(&s.table.player.hand[0].animation.value);
    ASSERT_NE(path, nullptr);  // laid out again: flying back to its slot
    // The way back ends at y 700, the hand's slot height.
    EXPECT_NEAR(path->steps.back().y, 700, 1e-2);
  });
}

TEST_F(PvpSceneTest, ACardTheServerTakesFromTheHandIsLetGo) {
  // Picked up, then stolen back to the deck and returned to the hand while the button is held:
  // it no longer follows the mouse, and the release plays nothing.
  in_play();
  frame({700, 780}, true);
  scene->with_state([](pvp::MatchState& s) { ASSERT_TRUE(s.table.player.hand[0].dragging); });
  const Location deck = Location::Deck{common::Id("me")};
  const Location hand = Location::Hand{common::Id("me")};
  // h0 leaves the hand while held. The scene stops dragging, and no deck card keeps the dragging
  // flag.
  deliver({Packet{Packet::GameStateMutation{{common::GameMutation::MoveCard{common::Id("h0"), deck}}}}});
  scene->with_state([](pvp::MatchState& s) {
    EXPECT_FALSE(s.dragging_card);
    for (const ClientCard& c : s.table.player.deck) EXPECT_FALSE(c.dragging) << c.id;
  });
  // Back in the hand, the card is not picked up again by the still-held button, so the release
  // over the play zone sends nothing.
  deliver({Packet{Packet::GameStateMutation{{common::GameMutation::MoveCard{common::Id("h0"), hand}}}}});
  frame({700, 450});
  frame({700, 450}, false, true);
  EXPECT_TRUE(sent_of<Packet::GamePlayCard>().empty());
  scene->with_state([](pvp::MatchState& s) {
    ASSERT_EQ(s.table.player.hand.size(), 1u);
    EXPECT_FALSE(s.table.player.hand[0].dragging);
    EXPECT_FALSE(s.dragging_card);
  });
}

TEST_F(PvpSceneTest, ServerValuesSaturate) {
  // Starts from the normal GameFound and sets only the timeout, to the largest int64.
  common::GameFoundMessage m = game_found().get_if<Packet::GameFound>()->value;
  m.bid_timeout = std::numeric_limits<std::int64_t>::max();
  deliver({Packet{Packet::GameFound{m}}});
  scene->with_state([](pvp::MatchState& s) {
    // The stored value saturates to the largest whole number of seconds that fits:
    // 9223372036854775807 / 1000 * 1000 = 9223372036854775000.
    EXPECT_EQ(s.bid_timeout.count(), std::numeric_limits<std::int64_t>::max() / 1000 * 1000);
    // Forcing the round to its maximum shows that the next round start does not wrap it to 0.
    s.round = std::numeric_limits<std::uint32_t>::max();
  });
  deliver({round_start(1, 1)});
  scene->with_state([](pvp::MatchState& s) { EXPECT_EQ(s.round, std::numeric_limits<std::uint32_t>::max()); });
}

TEST_F(PvpSceneTest, CardsAreNotPickedUpThroughTheGuiOrAModalWindow) {
  in_play();
  // On the first frame the GUI claims the mouse; on the second a window on layer 1 is open.
  // Neither press picks the card up, though it is still hovered.
  host->next.gui_captures_mouse = true;
  frame({700, 780}, true);
  host->next.layer = 1;
  frame({700, 780}, true);
  scene->with_state([](pvp::MatchState& s) {
    EXPECT_FALSE(s.table.player.hand[0].dragging);
    EXPECT_TRUE(s.table.player.hand[0].hovered);
  });
}

TEST_F(PvpSceneTest, HeroIsPlayedOnlyOnThePlayersTurn) {
  for (const std::string turn : {"bot", "me"}) {
    SCOPED_TRACE(turn);
    // The hand card rests at 100, 100, away from the hero, so the press lands on the hero alone.
    in_play({100, 100}, turn);
    Vector2 rest{};
    scene->with_state([&](pvp::MatchState& s) {
      s.table.player.hero->animation = {};
      // The hero's rest place for 1336 x 900 is x = 1336 - 256 * 0.8 - 32 = 1099.2 and y = 900 -
      // 300 = 600.
      rest = Vector2{1336 - 256 * 0.8f - 32, 900 - 300};
      s.table.player.hero->transform.position = rest;
    });
    frame(rest, true);
    frame({700, 450});
    frame({700, 450}, false, true);
    const auto plays = sent_of<Packet::GamePlayCard>();
    scene->with_state([&](pvp::MatchState& s) {
      // On the enemy's turn nothing is sent and the hero flies back to rest. On the player's turn
      // hero1 is sent as a HeroCard and leaves the table.
      if (turn == "bot") {
        EXPECT_TRUE(plays.empty());
        ASSERT_TRUE(s.table.player.hero);
        const auto end = anim::end_position(s.table.player.hero->animation);
        ASSERT_TRUE(end);
        EXPECT_NEAR(end->x, rest.x, 1e-3);  // flies back to rest
        EXPECT_NEAR(end->y, rest.y, 1e-3);
      } else {
        ASSERT_EQ(plays.size(), 1u);
        EXPECT_EQ(plays[0].card, common::IncomingCard{common::IncomingCard::HeroCard{common::Id("hero1")}});
        EXPECT_FALSE(s.table.player.hero);
      }
    });
  }
}

TEST_F(PvpSceneTest, SpacePassesOnlyInPlayOnTheTurnWithTheChatCollapsed) {
  struct Case {
    const char* name;
    std::string turn;
    bool collapsed;
    bool bidding;
    bool passes;
  };
  // Space passes only in the playing phase, on the player's turn, with the chat collapsed; an
  // expanded chat takes Space as typing.
  for (const Case& c : {Case{"my turn, chat collapsed", "me", true, false, true},
                        Case{"chat expanded: Space types", "me", false, false, false},
                        Case{"enemy's turn", "bot", true, false, false},
                        Case{"bidding", "me", true, true, false}}) {
    SCOPED_TRACE(c.name);
    in_play({700, 780}, c.turn);
    // A new GameFound puts the scene back into bidding.
    if (c.bidding) deliver({game_found()});
    host->sent.clear();
    host->next.space_pressed = true;
    host->next.chat_collapsed = c.collapsed;
    scene->update(1.0f / 60);
    EXPECT_EQ(sent_of<Packet::GamePlayPass>().size(), c.passes ? 1u : 0u);
  }
}

TEST_F(PvpSceneTest, ResizeLaysOutDuringPlayButNotDuringBidding) {
  for (const bool bidding : {true, false}) {
    SCOPED_TRACE(bidding ? "bidding" : "play");
    in_play();
    // Forcing the bidding phase leaves the rest of the match state as it was in play.
    if (bidding) scene->with_state([](pvp::MatchState& s) { s.phase = pvp::kPhaseBidding; });
    // At 1920 x 1080 the hand's single slot is at 960, 880.
    host->size = Vector2{1920, 1080};
    host->next.resized = true;
    scene->update(1.0f / 60);
    scene->with_state([&](pvp::MatchState& s) {
      const auto* path = std::get_if<anim::Path>(&s.table.player.hand[0].animation.value);
      if (bidding) {
        // During bidding the resize lays nothing out, so the card keeps its empty animation.
        EXPECT_EQ(path, nullptr);
      } else {
        ASSERT_NE(path, nullptr);
        EXPECT_NEAR(path->steps.back().x, 960, 1e-2);
        EXPECT_NEAR(path->steps.back().y, 1080 - 200, 1e-2);
      }
    });
    // The host outlives the iterations, so its size is put back for the next in_play.
    host->size = Vector2{1336, 900};
  }
}

TEST_F(PvpSceneTest, BannerSwitchesOffTenSecondsAfterTheRoundStart) {
  in_play();
  scene->update(1.0f / 60);
  scene->with_state([](pvp::MatchState& s) {
    EXPECT_TRUE(s.banner_on);
    // 10.05 s since the ability was shown is just past the ten-second limit.
    s.ability_shown_at = std::chrono::system_clock::now() - std::chrono::milliseconds(10'050);
  });
  scene->update(1.0f / 60);
  scene->with_state([](pvp::MatchState& s) { EXPECT_FALSE(s.banner_on); });
}

TEST_F(PvpSceneTest, SendWithoutATableIdIsDroppedAndLogged) {
  const auto log = common::logging::capture_for_tests();
  // Without GameFound the table id was never set. The play on release is therefore not sent, and
  // the log message names the phase and the round.
  deliver({game_started(), round_start(1, 1)});  // no GameFound first
  scene->with_state([](pvp::MatchState& s) {
    s.table.player.hand[0].transform = client::CardTransform{{700, 780}, 0, 0.45f};
    s.table.player.hand[0].animation = {};
  });
  frame({700, 780}, true);
  frame({700, 450}, false, true);
  EXPECT_TRUE(host->sent.empty());
  const auto messages = log->messages();
  ASSERT_FALSE(messages.empty());
  EXPECT_THAT(messages.back(),
              ::testing::StartsWith("Expected table.id to be Some, but got None. Table state: phase 1, round 1"));
}

TEST_F(PvpSceneTest, OneCoinLandsPerFrame) {
  deliver({game_found(), game_started()});
  // 150 frames are 2.5 s, past the longest 1.5 s path, yet coins remain, so arrivals are removed
  // at most one per frame.
  for (int i = 0; i < 150; ++i) scene->update(1.0f / 60);  // every coin has arrived (at most 1.5 s of path)
  const std::size_t left = scene->coins_copy().size();
  EXPECT_LT(left, 15u);
  // Exactly `left` more frames empty the list, so one arrived coin is removed per frame.
  for (std::size_t i = 0; i < left; ++i) scene->update(1.0f / 60);
  EXPECT_TRUE(scene->coins_copy().empty());
}

// ---- Rules and geometry ----

TEST(PvpRules, BidAmountsFollowTheGold) {
  // 150 gold allows 10, 20, 50 and 100. Below 10 gold there is nothing, and 5000 gold allows nine
  // amounts.
  EXPECT_EQ(pvp::bid_amounts(150), (std::vector<std::int64_t>{10, 20, 50, 100}));
  EXPECT_TRUE(pvp::bid_amounts(9).empty());
  EXPECT_EQ(pvp::bid_amounts(10), (std::vector<std::int64_t>{10}));
  EXPECT_EQ(pvp::bid_amounts(5000).size(), 9u);
}

TEST(PvpRules, CountdownGrowsAsTheTimeRunsOut) {
  // Fractions above 0.5 give size 30, above 0.2 up to 0.5 give 40, above 0.1 up to 0.2 give 50,
  // and 0.1 or less give 60.
  const std::vector<std::pair<float, int>> cases{{1.0f, 30}, {0.51f, 30}, {0.5f, 40}, {0.21f, 40}, {0.2f, 50},
                                                 {0.11f, 50}, {0.1f, 60},  {0.0f, 60}};
  for (const auto& [fraction, size] : cases) EXPECT_EQ(pvp::countdown_font_size(fraction), size) << fraction;
}

TEST(PvpRules, TheTurnBarStaysInsideItsBox) {
  constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
  constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
  struct Case {
    const char* name;
    pvp::Turn turn;
    std::int64_t now;
    float fraction;
  } cases[] = {
      {"just arrived", {common::Id("me"), 31'000, 1'000}, 1'000, 1.0f},
      {"half way", {common::Id("me"), 31'000, 1'000}, 16'000, 0.5f},
      {"over", {common::Id("me"), 31'000, 1'000}, 40'000, 0.0f},
      // A client clock 40 s ahead of the server's: the deadline lies in the past on arrival.
      {"clock far ahead", {common::Id("me"), 31'000, 41'000}, 41'500, 0.0f},
      {"clock 10 s ahead", {common::Id("me"), 31'000, 21'000}, 26'000, 0.5f},
      {"arrived at its end", {common::Id("me"), 5'000, 5'000}, 5'000, 0.0f},
      {"huge deadline", {common::Id("me"), kMax, 0}, kMax / 2, 0.5f},
      {"hostile deadline", {common::Id("me"), kMin, kMax}, 0, 0.0f},
  };
  // The fraction is the time left over the time there was at arrival. For deadline 31000, arrival
  // 1000 and now 16000 it is 15000 / 30000 = 0.5. Extreme or inverted values must still stay
  // within [0, 1].
  for (const Case& c : cases) {
    const float f = pvp::turn_fraction(c.turn, c.now);
    EXPECT_NEAR(f, c.fraction, 1e-3) << c.name;
    EXPECT_GE(f, 0.0f) << c.name;
    EXPECT_LE(f, 1.0f) << c.name;
  }
}

TEST(PvpRules, PlayZoneIsCentredRightOfTheMiddle) {
  // Width 1068 and height 225, a quarter of 900. The centre sits at half height, 100 px right of
  // the screen's middle at 668.
  const Rectangle z = pvp::play_zone(Vector2{1336, 900});
  EXPECT_FLOAT_EQ(z.width, 1068);
  EXPECT_FLOAT_EQ(z.height, 225);
  EXPECT_FLOAT_EQ(z.x + z.width / 2, 768);
  EXPECT_FLOAT_EQ(z.y + z.height / 2, 450);
}

// Listed top to bottom; the last two, pass and surrender, are buttons.
std::vector<Rectangle> stack(const pvp::SidePanelLayout& l) {
  return {l.enemy_debuff, l.enemy_score, l.player_score, l.player_debuff, l.bank, l.round, l.pass, l.surrender};
}

// From 1008 px up, every box keeps a fixed offset from the vertical middle. At 1080, enemy_debuff
// is at 348 and surrender at 996.
TEST(PvpRules, SidePanelKeepsItsPositionsWhereTheStackFits) {
  for (const float h : {1008.0f, 1080.0f, 1440.0f}) {
    const pvp::SidePanelLayout l = pvp::side_panel_layout(h);
    EXPECT_FLOAT_EQ(l.enemy_debuff.y, h / 2 - 192);
    EXPECT_FLOAT_EQ(l.enemy_score.y, h / 2 - 96);
    EXPECT_FLOAT_EQ(l.player_score.y, h / 2 + 16);
    EXPECT_FLOAT_EQ(l.player_debuff.y, h / 2 + 112);
    EXPECT_FLOAT_EQ(l.player_attack.x, 145);
    EXPECT_FLOAT_EQ(l.bank.y, h / 2 + 208);
    EXPECT_FLOAT_EQ(l.round.y, h / 2 + 304);
    EXPECT_FLOAT_EQ(l.pass.y, h / 2 + 400);
    EXPECT_FLOAT_EQ(l.surrender.y, h / 2 + 456);
    EXPECT_FLOAT_EQ(l.coin_target.y, h / 2 + 198);
  }
}

// A button's raised edge reaches 8 px below its row.
float visual_bottom(const Rectangle& r, bool button) { return r.y + r.height + (button ? 8.0f : 0.0f); }

// Below 1008 px the stack is squeezed. Down to 864 px every box stays on screen and below the one
// before it, with buttons counting their 8 px edge.
TEST(PvpRules, SidePanelFitsWithoutOverlapsDownTo864Pixels) {
  for (const float h : {1007.0f, 960.0f, 900.0f, 880.0f, 864.0f}) {
    SCOPED_TRACE(h);
    const std::vector<Rectangle> boxes = stack(pvp::side_panel_layout(h));
    for (std::size_t i = 0; i < boxes.size(); ++i) {
      // Indices 6 and 7 are pass and surrender.
      const bool button = i >= 6;
      EXPECT_GE(boxes[i].y, 0);
      EXPECT_LE(visual_bottom(boxes[i], button), h);
      if (i > 0) {
        EXPECT_LE(visual_bottom(boxes[i - 1], i - 1 >= 6), boxes[i].y) << i;  // top to bottom, apart
      }
    }
  }
  const pvp::SidePanelLayout l = pvp::side_panel_layout(900);
  EXPECT_FLOAT_EQ(l.player_score.y, 466);  // the player's score keeps its place
  // The bank sits 4 px below the player's debuff box, taking that box as 80 px tall.
  EXPECT_FLOAT_EQ(l.bank.y - (l.player_debuff.y + 80), 4);
  EXPECT_FLOAT_EQ(l.surrender.y, 850);
  EXPECT_FLOAT_EQ(l.coin_target.y, l.bank.y - 10);
  // At 850 px the surrender button's edge runs past the bottom, so the stack no longer fits.
  const pvp::SidePanelLayout too_short = pvp::side_panel_layout(850);
  EXPECT_GT(visual_bottom(too_short.surrender, true), 850.0f);
}

TEST(PvpRules, RoundCellsLabelAndColourEachSide) {
  const std::vector<common::GameResult> results{common::GameResult::Winner{common::Id("me"), 10, -3},
                                                common::GameResult::Draw{},
                                                common::GameResult::Winner{common::Id("bot"), 7, 2}};
  // The winner's side shows [Win] with its score and the loser's side [Lose] with its score; a
  // draw shows [Draw] 0 on both sides. The colour is green for a win, red for a loss and slate for
  // a draw.
  const pvp::RoundCells cells = pvp::round_cells(results, "me", "bot");
  ASSERT_EQ(cells.player.size(), 3u);
  EXPECT_EQ(cells.player[0].text, "[Win] 10");
  EXPECT_EQ(cells.opponent[0].text, "[Lose] -3");
  EXPECT_EQ(cells.player[1].text, "[Draw] 0");
  EXPECT_EQ(cells.opponent[1].text, "[Draw] 0");
  EXPECT_EQ(cells.player[2].text, "[Lose] 2");
  EXPECT_EQ(cells.opponent[2].text, "[Win] 7");
  EXPECT_EQ(cells.player[0].colour.g, pvp::kGreen.g);
  EXPECT_EQ(cells.opponent[0].colour.r, pvp::kLossRed.r);
  EXPECT_EQ(cells.player[1].colour.b, pvp::kSlate.b);
  EXPECT_TRUE(pvp::round_cells({}, "me", "bot").player.empty());
}

TEST(PvpRules, WinRateRoundsAndDefaultsTo100) {
  // No games gives 100%. 2 wins of 3 rounds to 67%, and 1 of 8 (12.5%) to 13%. The flag puts the
  // bar before the number or after it.
  EXPECT_EQ(pvp::win_rate_text(profile("a", "A", 0, 0), true), "| 100%");
  EXPECT_EQ(pvp::win_rate_text(profile("a", "A", 3, 2), false), "67% |");
  EXPECT_EQ(pvp::win_rate_text(profile("a", "A", 8, 1), true), "| 13%");
}

TEST(PvpRules, ChatNamesTheSenderFromThePlayersSide) {
  pvp::MatchState s;
  s.table.player.player_id = common::Id("me");
  // Without profiles, the player's own id shows as Player and any other id as Unknown. With
  // profiles, any id other than the player's, even a stranger's, takes the enemy's name.
  EXPECT_EQ(pvp::chat_line(s, common::ChatMessage{common::Id("me"), 0, "hi"}), "[Player]: hi");
  EXPECT_EQ(pvp::chat_line(s, common::ChatMessage{common::Id("bot"), 0, "yo"}), "[Unknown]: yo");
  s.player_profile = profile("me", "Ada");
  s.enemy_profile = profile("bot", "Bot");
  EXPECT_EQ(pvp::chat_line(s, common::ChatMessage{common::Id("me"), 0, "hi"}), "[Ada]: hi");
  EXPECT_EQ(pvp::chat_line(s, common::ChatMessage{common::Id("stranger"), 0, "?"}), "[Bot]: ?");
}

TEST(PvpRules, ChatKeepsTheNewest500) {
  pvp::ChatLog log;
  // After 501 pushes the oldest line, "0", has been dropped. After 1250 the ring holds 750 to
  // 1249, with the oldest at index 0.
  for (int i = 0; i < 501; ++i) log.push(common::ChatMessage{common::Id("me"), i, std::to_string(i)});
  ASSERT_EQ(log.size(), 500u);
  EXPECT_EQ(log[0].text, "1");
  EXPECT_EQ(log[499].text, "500");
  for (int i = 501; i < 1250; ++i) log.push(common::ChatMessage{common::Id("me"), i, std::to_string(i)});
  EXPECT_EQ(log[0].text, "750");
  EXPECT_EQ(log[499].text, "1249");
  log.clear();
  EXPECT_TRUE(log.empty());
}

}  // namespace pvp_scene_test
