// Whole matches against the real server with raw protocol clients: two players play a PvP match
// to its end, one player plays a Normal bot to its end, and one seed replays a match packet for
// packet.
#include <gtest/gtest.h>

#include "store/account_store.hpp"
#include "match_client.hpp"
#include "server_harness.hpp"

namespace server_match_play_test {

using namespace std::chrono_literals;
using test_support::all_of;
using test_support::MatchPlayer;
using test_support::Packet;

server::MatchTimings quick_timings(std::int64_t turn_ms) {
  server::MatchTimings t;
  t.bid_ms = 2000;
  t.turn_ms = turn_ms;
  t.slack_ms = 50;
  t.round_pause_ms = 0;
  t.bot_delay_ms = 0;
  return t;
}

// Every round start deals the player's hand from his deck: 10 cards, then 2 more each round.
void expect_round_starts(const MatchPlayer& p) {
  const auto rounds = all_of<Packet::GameRoundStart>(p.received);
  ASSERT_GE(rounds.size(), 2u);
  ASSERT_LE(rounds.size(), 3u);
  EXPECT_EQ(rounds[0].value.player_hand.map.size(), 10u);
  EXPECT_EQ(rounds[0].value.player_deck.map.size(), 22u);
  EXPECT_EQ(rounds[0].value.enemy_hand.size(), 10u);
  EXPECT_EQ(all_of<Packet::GameRoundEnd>(p.received).size(), rounds.size());
}

TEST(ServerMatchPlay, TwoPlayersPlayAPvpMatchToItsEnd) {
  test_support::ServerHarness harness;
  harness.options.timings = quick_timings(1000);
  ASSERT_NO_FATAL_FAILURE(harness.start());
  MatchPlayer ada(harness.port(), "ada"), bo(harness.port(), "bo");
  ASSERT_TRUE(ada.log_in() && bo.log_in());
  ada.bid = 50;
  bo.bid = 100;
  ada.client.send(Packet{Packet::GameRandomRequest{}});
  bo.client.send(Packet{Packet::GameRandomRequest{}});
  ASSERT_TRUE(test_support::play_out({&ada, &bo}, 40s));

  ASSERT_TRUE(ada.started && bo.started);
  EXPECT_EQ(ada.started->bank, 100);
  EXPECT_EQ(ada.started->turn.pid, "bo");
  EXPECT_GT(ada.turns + bo.turns, 10);
  expect_round_starts(ada);
  expect_round_starts(bo);
  const auto& fa = *ada.finished_message;
  const auto& fb = *bo.finished_message;
  EXPECT_EQ(fa.result, fb.result);
  EXPECT_EQ(fa.rating_change, -fb.rating_change);
  // Gold: each paid the stake of 50; the payout is the bank (or half of it each on a draw).
  const auto gold_a = all_of<Packet::OnUpdatePlayerProfile>(ada.received).back().value.gold;
  const auto gold_b = all_of<Packet::OnUpdatePlayerProfile>(bo.received).back().value.gold;
  EXPECT_EQ(gold_a, 950 + fa.gold);
  EXPECT_EQ(gold_b, 950 + fb.gold);
  if (const auto* w = fa.result.get_if<common::GameResult::Winner>()) {
    const bool ada_won = w->player == "ada";
    // Round wins: two, or one with the other rounds drawn.
    std::int64_t ada_rounds = 0, bo_rounds = 0;
    for (const auto& end : all_of<Packet::GameRoundEnd>(ada.received))
      if (const auto* round = end.value.get_if<common::GameResult::Winner>())
        ++(round->player == "ada" ? ada_rounds : bo_rounds);
    EXPECT_EQ(w->winner_score, ada_won ? ada_rounds : bo_rounds);
    EXPECT_EQ(w->other_score, ada_won ? bo_rounds : ada_rounds);
    EXPECT_GT(w->winner_score, w->other_score);
    EXPECT_GT((ada_won ? fa : fb).gold, 0);
    EXPECT_EQ((ada_won ? fb : fa).gold, 0);
    EXPECT_EQ((ada_won ? fa : fb).rating_change, 16);
    ASSERT_TRUE(fa.winner.has_value());
    EXPECT_EQ(fa.winner->id, w->player);
    EXPECT_EQ(fa.winner->games, 1u);
  } else {
    EXPECT_EQ(fa.gold, fb.gold);
    EXPECT_EQ(fa.rating_change, 0);
  }
}

TEST(ServerMatchPlay, APlayerPlaysANormalBotToItsEnd) {
  test_support::ServerHarness harness;
  harness.options.timings = quick_timings(1000);
  ASSERT_NO_FATAL_FAILURE(harness.start());
  MatchPlayer solo(harness.port(), "solo");
  ASSERT_TRUE(solo.log_in());
  solo.bid = 20;
  solo.client.send(Packet{Packet::GameBotRequest{common::Rarity::Normal}});
  ASSERT_TRUE(test_support::play_out({&solo}, 40s));

  const auto found = all_of<Packet::GameFound>(solo.received);
  ASSERT_EQ(found.size(), 1u);
  const auto bot_id = common::Id("#bot-" + found[0].value.id.str());
  ASSERT_TRUE(found[0].value.profiles.contains(bot_id));
  EXPECT_EQ(found[0].value.profiles.at(bot_id).name, "Apprentice");
  EXPECT_EQ(all_of<Packet::GameEnemyPlacedBid>(solo.received).size(), 1u);
  ASSERT_TRUE(solo.started.has_value());
  EXPECT_EQ(solo.started->bank, 40);  // twice the lower bid; the bot bids 100
  EXPECT_EQ(solo.started->enemy_id, bot_id);
  expect_round_starts(solo);
  const auto& f = *solo.finished_message;
  EXPECT_EQ(f.rating_change, 0);
  const auto profile = all_of<Packet::OnUpdatePlayerProfile>(solo.received).back().value;
  EXPECT_EQ(profile.public_profile.games, 0u);  // bots never count
  EXPECT_EQ(profile.public_profile.rating, 1000);
  const auto* w = f.result.get_if<common::GameResult::Winner>();
  if (w && w->player == "solo") {
    EXPECT_EQ(f.gold, 5);
    ASSERT_EQ(f.items.size(), 1u);
    EXPECT_EQ(f.items[0].num, 1u);
    EXPECT_EQ(f.items[0].item.tier.value, 1);
    EXPECT_EQ(profile.gold, 1005);
  } else {
    EXPECT_EQ(f.gold, 0);
    EXPECT_TRUE(f.items.empty());
    EXPECT_EQ(profile.gold, 1000);  // bot matches take no stake
  }
}

// The packets of one bot match from the search on, with the clock values blanked.
std::vector<Packet> bot_match_stream(std::uint64_t seed) {
  test_support::ServerHarness harness;
  harness.options.timings = quick_timings(5000);  // nobody runs out of time
  harness.options.seed = seed;
  harness.start();
  MatchPlayer solo(harness.port(), "replayer");
  if (!solo.log_in()) return {};
  solo.received.clear();
  solo.bid = 50;
  solo.client.send(Packet{Packet::GameRandomBotRequest{common::Rarity::Epic}});
  if (!test_support::play_out({&solo}, 40s)) return {};
  for (auto& p : solo.received) {
    if (auto* t = p.get_if<Packet::GameNextTurn>()) t->value.move_end = 0;
    if (auto* s = p.get_if<Packet::GameStarted>()) s->value.turn.move_end = 0;
  }
  return solo.received;
}

TEST(ServerMatchPlay, OneSeedReplaysAMatchPacketForPacket) {
  const auto first = bot_match_stream(42);
  const auto again = bot_match_stream(42);
  const auto other = bot_match_stream(43);
  ASSERT_GT(first.size(), 20u);
  ASSERT_EQ(first.size(), again.size());
  for (std::size_t i = 0; i < first.size(); ++i)
    ASSERT_EQ(common::protocol::encode_packets(first[i]), common::protocol::encode_packets(again[i]))
        << i << ": " << common::debug_string(first[i]) << "\nvs " << common::debug_string(again[i]);
  bool differs = first.size() != other.size();
  for (std::size_t i = 0; !differs && i < first.size(); ++i)
    differs = common::protocol::encode_packets(first[i]) != common::protocol::encode_packets(other[i]);
  EXPECT_TRUE(differs);
}

}  // namespace server_match_play_test
