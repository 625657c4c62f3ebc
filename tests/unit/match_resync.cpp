// The resync frame of a returning player, beside the per-viewer packets it must agree with: at
// every step of seeded matches (bidding, each turn, timeouts, round pauses), the client's match
// screen fed only the resync shows each seat what the screen fed that seat's packets shows. And
// the frame itself, item by item, for a round-two table and for bidding.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "match_fixture.hpp"
#include "match_view.hpp"

namespace match_resync_test {

using namespace match_fixture;
using server::MatchEngine;
using server::MatchOutput;
using server::MatchPhase;

// Plain cards and cards whose effects change hands, rows, the bank and draw, so that a table has
// something of everything a resync must rebuild.
std::shared_ptr<server::Catalogue> lively_catalogue() {
  // The penalty card is the only unlisted card. Most of the rest carry on-play effects that buff,
  // steal, draw or change the bank, and the list ends with a hero.
  Card penalty = make_card("Penalty", {CardKind::Special}, -3);
  penalty.listed = false;
  std::vector<Card> cards = {
      penalty,
      make_card("Orc4", {CardKind::Orc}, 4),
      make_card("Human3", {CardKind::Human}, 3, 1),
      with_effect(make_card("Drummer", {CardKind::Orc}, 2), CardEffect::BuffSameKindAttack{1}, EffectTrigger::OnPlay),
      with_effect(make_card("Banker", {CardKind::Human}, 1), CardEffect::MultiplyBank{1.5f}, EffectTrigger::OnPlay),
      with_effect(make_card("Thief", {CardKind::Elf}, 2), CardEffect::StealFromHand{}, EffectTrigger::OnPlay),
      with_effect(make_card("Witch", {CardKind::Elf}, 1, 2), CardEffect::BuffRandomDebuff{2, 1}, EffectTrigger::OnPlay),
      with_effect(make_card("Scout", {CardKind::Human}, 1), CardEffect::DrawCards{1}, EffectTrigger::OnPlay),
      make_card("OrcHero", {CardKind::Hero, CardKind::Orc}, 6, 0, Rarity::Normal, 4),
  };
  // The catalogue has no items, since these matches need only cards.
  return std::make_shared<server::Catalogue>(std::move(cards), std::vector<common::Item>{});
}

server::MatchSetup lively_match(const server::Catalogue& cat, std::uint64_t seed) {
  server::MatchSetup setup;
  setup.id = "m3";
  setup.seed = seed;
  setup.catalogue = &cat;
  // Expands (id, count) pairs into that many copies whose rarity cycles through Rarity values 0 to
  // 3 by index, so eight Orc4 give two of each.
  const auto deck = [](std::initializer_list<std::pair<const char*, int>> parts) {
    std::vector<std::pair<Id, Rarity>> out;
    for (auto [id, count] : parts)
      for (int i = 0; i < count; ++i) out.emplace_back(id, static_cast<Rarity>(i % 4));
    return out;
  };
  setup.seats[0].profile = profile("ada");
  // Each seat's deck holds 32 cards.
  setup.seats[0].deck = deck({{"Orc4", 8}, {"Drummer", 6}, {"Banker", 4}, {"Thief", 4}, {"Scout", 4}, {"Human3", 6}});
  setup.seats[1].profile = profile("bo");
  setup.seats[1].deck = deck({{"Human3", 8}, {"Witch", 6}, {"Banker", 4}, {"Thief", 6}, {"Scout", 4}, {"Orc4", 4}});
  return setup;
}

// For each seat, rebuilds the client's match screen twice, once from every packet that seat
// received and once from a fresh resync at now. On a mismatch it prints both views as text. The
// comparison is on views rather than packets, so the frame may reach the same screen through
// different packets.
void expect_resync_matches(const MatchEngine& e, const std::array<std::vector<Packet>, 2>& seen, std::int64_t now,
                           const std::string& when) {
  for (int seat = 0; seat < 2; ++seat) {
    const std::string pid = e.profile(seat).id.str();
    const auto live = test_support::client_view(pid, seen[seat]);
    const auto back = test_support::client_view(pid, e.resync(seat, now));
    EXPECT_EQ(back, live) << when << ", seat " << seat << "\nresync:\n" << back.text() << "live:\n" << live.text();
  }
}

TEST(MatchResync, EveryStepOfSeededMatchesIsRebuiltForEachSeat) {
  const auto cat = lively_catalogue();
  for (std::uint64_t seed : {3u, 11u}) {
    MatchEngine e(lively_match(*cat, seed));
    std::array<std::vector<Packet>, 2> seen;
    std::int64_t now = kNow;
    // Appends each seat's packets in order. When an output settles the bids, rounds begin at once
    // and their packets are recorded too, so seen holds everything a client would have received.
    // std::function lets the lambda call itself.
    std::function<void(MatchOutput)> take = [&](MatchOutput out) {
      for (int s = 0; s < 2; ++s) seen[s].insert(seen[s].end(), out.packets[s].begin(), out.packets[s].end());
      if (out.bids_settled) take(e.begin_rounds(now));
    };
    take(e.start(now));
    expect_resync_matches(e, seen, now + 700, "bidding, nobody bid");
    // Seat 1 bids 50 and then seat 0 bids 20, each 400 ms after the previous step.
    take(e.bid(1, 50, now += 400));
    expect_resync_matches(e, seen, now + 2'300, "bidding, bo bid");
    take(e.bid(0, 20, now += 400));
    int step = 0;
    // The 200-step cap stops a match that never finishes; the phase check after the loop then
    // fails.
    while (e.phase() != MatchPhase::Finished && step < 200) {
      expect_resync_matches(e, seen, now + 300, "seed " + std::to_string(seed) + ", step " + std::to_string(step));
      ++step;
      now += 1'000;
      // In a round pause, and on every ninth step, the pending deadline fires at its own time, so
      // the frame is also checked after timeouts and pauses.
      if (e.phase() == MatchPhase::RoundPause || step % 9 == 0) {
        take(e.timeout(e.deadline()->fire_at_ms));
        // In the next test a turn deadline falls 30 000 ms after it is set, so this moves now up
        // to at least the moment the new deadline began. With no deadline, now is kept.
        now = std::max(now, e.deadline() ? e.deadline()->fire_at_ms - 30'000 : now);
        continue;
      }
      const int seat = e.turn_seat();
      const auto actions = e.legal_actions(seat);
      // Plays a hand card (never the hero: a screen fed packets drops its hero only when dragged),
      // passing now and then.
      auto act = std::find_if(actions.begin(), actions.end(),
                              [](const auto& a) { return a.kind == server::MatchAction::Kind::PlayCard; });
      // Every fifth step passes instead of playing; the assertion below requires a legal pass to
      // exist whenever no play is chosen.
      if (act == actions.end() || step % 5 == 0)
        act = std::find_if(actions.begin(), actions.end(),
                           [](const auto& a) { return a.kind == server::MatchAction::Kind::Pass; });
      ASSERT_NE(act, actions.end());
      take(e.act(seat, *act, now));
    }
    EXPECT_EQ(e.phase(), MatchPhase::Finished);
    EXPECT_TRUE(e.resync(0, now).empty()) << "a finished match is not resumed";
  }
}

// Round 2 after ada won round 1: ada has passed, her hero waits, bo's hero is on his row, and bo's
// next play moves the bank.
TEST(MatchResync, FrameOfARoundTwoTableItemByItem) {
  // Each entry gives an instance id, a card, a seat and a place; the packets below show seat 0 as
  // ada and seat 1 as bo.
  const auto cat = catalogue();
  const Card banker = with_effect(human(1), CardEffect::MultiplyBank{2.0f}, EffectTrigger::OnPlay);
  auto setup = table(*cat,
                     {{"t1", orc(), 0, Where::Hand},
                      {"t2", human(), 0, Where::Deck},
                      {"t3", orc(), 0, Where::Row},
                      {"t40", elf(), 1, Where::Row},
                      {"t41", banker, 1, Where::Hand},
                      {"t42", human(), 1, Where::Deck},
                      {"t43", orc(2), 1, Where::Hand}});
  setup.round = 2;
  setup.round_wins = {1, 0};
  setup.round_results = {common::GameResult::Winner{Id("ada"), 4, 2}};
  // The last field marks bo's hero as already played, which is why bo's frame below has no hand
  // hero.
  setup.heroes[0] = server::TableHero{"t70", make_card("OrcHero", {CardKind::Hero, CardKind::Orc}, 6), false};
  setup.heroes[1] = server::TableHero{"t71", make_card("ElfHero", {CardKind::Hero, CardKind::Elf}, 5), true};
  setup.abilities[0] = RoundAbility::ReduceHands{1};
  setup.abilities[1] = RoundAbility::MultiplyBank{1.5f};
  // It is bo's turn, and ada has already passed.
  setup.turn = 1;
  setup.passed = {true, false};
  MatchEngine e = MatchEngine::from_table(setup, kNow);

  const auto frame = e.resync(0, kNow + 5'000);
  // The frame replays history in order: the match found, the start, each finished round as a start
  // followed by its end, the running round's start, one mutation batch for the table, the passes
  // so far, and the turn.
  ASSERT_EQ(packet_names(frame), texts({"GameFound", "GameStarted", "GameRoundStart", "GameRoundEnd", "GameRoundStart",
                                        "GameStateMutation", "GamePlayerPassed(ada)", "GameNextTurn(bo)"}));
  const auto& found = std::get<Packet::GameFound>(frame[0].v).value;
  EXPECT_EQ(found.id, "m1");
  EXPECT_EQ(found.profiles.size(), 2u);
  EXPECT_EQ(found.bid_timeout, 20) << "bidding is over: the match's own bid time";
  const auto& started = std::get<Packet::GameStarted>(frame[1].v).value;
  // The turn deadline is an absolute time set when the table was built, so asking 5 s later does
  // not move it.
  EXPECT_EQ(started.turn, (common::GameNextTurnMessage{Id("bo"), kNow + 30'000}));
  EXPECT_EQ(started.bank, 100);
  EXPECT_EQ(started.player_id, "ada");
  EXPECT_EQ(started.enemy_id, "bo");
  // Here the start and the replayed round 1 carry seat 0's ability, while the running round
  // carries seat 1's.
  EXPECT_TRUE(started.round_ability.is<RoundAbility::ReduceHands>());
  ASSERT_TRUE(started.player_hero.has_value());
  EXPECT_EQ(started.player_hero->first, "t70");
  const auto bo_frame = e.resync(1, kNow);
  EXPECT_FALSE(std::get<Packet::GameStarted>(bo_frame[1].v).value.player_hero.has_value())
      << "a played hero is on the row, not in the hand";

  const auto& over = std::get<Packet::GameRoundStart>(frame[2].v).value;
  // The replayed finished round shows no cards at all; only the running round lists hands and
  // decks.
  EXPECT_TRUE(over.player_hand.map.empty() && over.player_deck.map.empty());
  EXPECT_TRUE(over.enemy_hand.empty() && over.enemy_deck.empty());
  EXPECT_TRUE(over.round_ability.is<RoundAbility::ReduceHands>());
  EXPECT_EQ(std::get<Packet::GameRoundEnd>(frame[3].v).value, setup.round_results[0]);
  const auto& running = std::get<Packet::GameRoundStart>(frame[4].v).value;
  ASSERT_EQ(running.player_hand.vec.size(), 1u);
  EXPECT_EQ(running.player_hand.map.begin()->first, "t1");
  ASSERT_EQ(running.player_deck.vec.size(), 1u);
  EXPECT_EQ(running.player_deck.map.begin()->first, "t2");
  // The opponent's hand and deck arrive only as ids, in order, while ada's own cards come in full.
  EXPECT_EQ(running.enemy_hand, (std::vector<Id>{Id("t41"), Id("t43")}));
  EXPECT_EQ(running.enemy_deck, std::vector<Id>{Id("t42")});
  EXPECT_TRUE(running.round_ability.is<RoundAbility::MultiplyBank>());
  // Row cards are spawned from the void, ada's first and then bo's.
  EXPECT_EQ(first_batch(frame), texts({"Spawn(t3,Orc4,R(ada),Void)", "Spawn(t40,Elf5,R(bo),Void)"}));

  // bo's banker doubles the bank: it follows the rows. His turn goes on with a new deadline.
  e.play(1, common::IncomingCard::Card{Id("t41")}, kNow + 1'000);
  const auto after = e.resync(0, kNow + 2'000);
  // The banker joins bo's row, and the new bank of 200 (twice 100) follows the spawns.
  EXPECT_EQ(first_batch(after), texts({"Spawn(t3,Orc4,R(ada),Void)", "Spawn(t40,Elf5,R(bo),Void)",
                                       "Spawn(t41,Human1,R(bo),Void)", "Bank(200)"}));
  // The new deadline is the play time plus 30 000 ms.
  EXPECT_EQ(std::get<Packet::GameNextTurn>(after.back().v).value, (common::GameNextTurnMessage{Id("bo"), kNow + 31'000}));

  // bo passes: the round ends in a pause, told by its result in place of a turn.
  e.pass(1, kNow + 3'000);
  ASSERT_EQ(e.phase(), MatchPhase::RoundPause);
  const auto paused = e.resync(0, kNow + 3'500);
  // Both passes are now listed, and the round's closing result takes the place of a next turn.
  EXPECT_EQ(packet_names(paused),
            texts({"GameFound", "GameStarted", "GameRoundStart", "GameRoundEnd", "GameRoundStart", "GameStateMutation",
                   "GamePlayerPassed(ada)", "GamePlayerPassed(bo)", "GameRoundEnd"}));
  EXPECT_EQ(std::get<Packet::GameRoundEnd>(paused.back().v).value, e.round_results().back());
}

TEST(MatchResync, BiddingTellsTheTimeLeftAndTheOpponentsBidOnly) {
  const auto cat = lively_catalogue();
  MatchEngine e(lively_match(*cat, 5));
  e.start(kNow);
  // 20 s of bidding; 12.4 s later 7.6 s are left: 8 whole seconds.
  auto frame = e.resync(0, kNow + 12'400);
  EXPECT_EQ(packet_names(frame), texts({"GameFound"}));
  // Seconds left are rounded up: 7.6 gives 8. Below, at 19 999 ms, the 1 ms left still gives 1.
  EXPECT_EQ(std::get<Packet::GameFound>(frame[0].v).value.bid_timeout, 8);
  e.bid(1, 100, kNow + 13'000);
  // bo's bid reaches ada's frame as a single GameEnemyPlacedBid after GameFound.
  EXPECT_EQ(packet_names(e.resync(0, kNow + 19'999)), texts({"GameFound", "GameEnemyPlacedBid"}));
  EXPECT_EQ(std::get<Packet::GameFound>(e.resync(0, kNow + 19'999)[0].v).value.bid_timeout, 1);
  EXPECT_EQ(packet_names(e.resync(1, kNow + 14'000)), texts({"GameFound"})) << "his own bid is not told";
}

}  // namespace match_resync_test
