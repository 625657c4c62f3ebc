// The match engine's flow: creation and dealing, bidding, turns and passes, refused plays, the
// timeout, round results, best of three, carrying cards into the next round, surrender, and
// byte-for-byte replays from a seed.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "match_fixture.hpp"
#include "protocol/codec.hpp"

namespace match_engine_test {

using namespace match_fixture;
using server::MatchEngine;
using server::MatchOutput;
using server::MatchPhase;

// Expands (card id, count) pairs into a flat deck. Rarities cycle through the underlying values 0,
// 1, 2, so Orc4 × 12 gives four of each.
std::vector<std::pair<Id, Rarity>> deck_of(std::initializer_list<std::pair<const char*, int>> parts) {
  std::vector<std::pair<Id, Rarity>> deck;
  for (auto [id, count] : parts)
    for (int i = 0; i < count; ++i) deck.emplace_back(id, static_cast<Rarity>(i % 3));
  return deck;
}

// Two 32-card decks: ada has 12 + 10 + 10 and bo has 16 + 10 + 6. The seed drives the shuffle, and
// the tests below compare runs with different seeds.
server::MatchSetup two_players(const server::Catalogue& cat, std::uint64_t seed) {
  server::MatchSetup setup;
  setup.id = "m1";
  setup.seed = seed;
  setup.catalogue = &cat;
  setup.seats[0].profile = profile("ada");
  setup.seats[0].deck = deck_of({{"Orc4", 12}, {"Orc2", 10}, {"Human3", 10}});
  setup.seats[1].profile = profile("bo");
  setup.seats[1].deck = deck_of({{"Elf5", 16}, {"Wolf", 10}, {"Human3", 6}});
  return setup;
}

// Table ids are a letter followed by a number, e.g. "t17" gives 17. std::stoul throws on an id
// with no digits after the first character.
std::uint32_t number(const Id& id) { return static_cast<std::uint32_t>(std::stoul(id.str().substr(1))); }

// Covers the full path: start, both bids, then begin_rounds.
TEST(MatchEngine, CreationDealsShuffledIdsHeroesAndTheFirstRound) {
  const auto cat = catalogue();
  MatchEngine e(two_players(*cat, 7));

  // start sends each seat exactly one GameFound packet.
  const MatchOutput found = e.start(kNow);
  for (int s = 0; s < 2; ++s) {
    ASSERT_EQ(found.packets[s].size(), 1u);
    const auto& m = found.packets[s][0].get_if<Packet::GameFound>()->value;
    EXPECT_EQ(m.id, "m1");
    EXPECT_EQ(m.profiles.size(), 2u);
    EXPECT_EQ(m.profiles.at(Id("bo")).name, "bo");
    EXPECT_EQ(m.bid_timeout, 20);
  }
  // The bid deadline is the advertised 20 s timeout plus 1 s of slack: kNow + 21 000 ms.
  EXPECT_EQ(e.deadline(), (server::MatchDeadline{server::DeadlineKind::Bid, kNow + 21'000}));

  e.bid(0, 50, kNow);
  // The second bid settles the bidding, and begin_rounds may only follow then.
  ASSERT_TRUE(e.bid(1, 200, kNow).bids_settled);
  // Turn times are measured from this call, hence kNow + 5 + 30 000 for the first move end.
  const MatchOutput begun = e.begin_rounds(kNow + 5);

  std::array<const common::GameRoundStartMessage*, 2> rounds{};
  for (int s = 0; s < 2; ++s) {
    const auto names = packet_names(begun.packets[s]);
    ASSERT_GE(names.size(), 3u);
    EXPECT_EQ(names[0], "GameStarted");
    EXPECT_EQ(names[1], "GameRoundStart");
    // With bids of 50 and 200, bo (seat 1) moves first. The bidding test confirms this same case
    // picks seat 1.
    EXPECT_EQ(names.back(), "GameNextTurn(bo)");
    const auto& started = begun.packets[s][0].get_if<Packet::GameStarted>()->value;
    EXPECT_EQ(started.turn.pid, "bo");
    EXPECT_EQ(started.turn.move_end, kNow + 5 + 30'000);
    EXPECT_EQ(started.bank, 100);
    EXPECT_EQ(started.player_id, s == 0 ? "ada" : "bo");
    EXPECT_EQ(started.enemy_id, s == 0 ? "bo" : "ada");
    EXPECT_EQ(started.round_ability, *e.ability(1));
    ASSERT_TRUE(started.player_hero);
    // The hero sharing a kind with most deck cards, numbered after both decks.
    EXPECT_EQ(started.player_hero->first, s == 0 ? "t65" : "t66");
    EXPECT_EQ(started.player_hero->second.id, s == 0 ? "OrcHero" : "ElfHero");
    rounds[s] = &begun.packets[s][1].get_if<Packet::GameRoundStart>()->value;
  }

  for (int s = 0; s < 2; ++s) {
    const auto& own = *rounds[s];
    const auto& seen_by_enemy = *rounds[1 - s];
    // Ten of the 32 cards are dealt to the hand and 22 stay in the deck.
    EXPECT_EQ(own.player_hand.map.size(), 10u);
    EXPECT_EQ(own.player_deck.map.size(), 22u);
    EXPECT_EQ(own.round_ability, *e.ability(1));
    // Own ids are this seat's block of numbers; the enemy gets the same ids, in table order, and
    // nothing else.
    std::set<std::uint32_t> numbers;
    std::vector<std::pair<Id, Rarity>> dealt;
    std::vector<Id> hand_ids, deck_ids;
    for (const auto& [id, card] : own.player_hand.map) {
      numbers.insert(number(id));
      dealt.emplace_back(card.id, card.rarity);
      hand_ids.push_back(id);
    }
    for (const auto& [id, card] : own.player_deck.map) {
      numbers.insert(number(id));
      dealt.emplace_back(card.id, card.rarity);
      deck_ids.push_back(id);
    }
    // ada's ids are 1 to 32 and bo's are 33 to 64, with no gaps or repeats.
    EXPECT_EQ(numbers.size(), 32u);
    EXPECT_EQ(*numbers.begin(), s == 0 ? 1u : 33u);
    EXPECT_EQ(*numbers.rbegin(), s == 0 ? 32u : 64u);
    auto by_number = [](const Id& a, const Id& b) { return number(a) < number(b); };
    std::ranges::sort(hand_ids, by_number);
    std::ranges::sort(deck_ids, by_number);
    // The enemy sees only the bare ids, in numeric (table) order, never the card data.
    EXPECT_EQ(seen_by_enemy.enemy_hand, hand_ids);
    EXPECT_EQ(seen_by_enemy.enemy_deck, deck_ids);
    // The dealt (card, rarity) multiset must equal the built deck: the shuffle reorders cards but
    // never changes them.
    auto expected = two_players(*cat, 7).seats[s].deck;
    std::ranges::sort(expected);
    std::ranges::sort(dealt);
    EXPECT_EQ(dealt, expected);
  }

  // The shuffle decides which card type gets which id, so another seed numbers them differently.
  MatchEngine other(two_players(*cat, 8));
  std::vector<std::string> first_types, other_types;
  for (const auto& c : e.hand(0)) first_types.push_back(c.id.str() + c.card.id.str());
  other.start(kNow);
  other.bid(0, 50, kNow);
  other.bid(1, 200, kNow);
  other.begin_rounds(kNow);
  for (const auto& c : other.hand(0)) other_types.push_back(c.id.str() + c.card.id.str());
  EXPECT_NE(first_types, other_types);
}

// Bank, stake and starting seat come from the bids. If no valid bid stands, the match aborts.
TEST(MatchEngine, BiddingFormsTheBankOrAborts) {
  const auto cat = catalogue();
  struct Case {
    const char* name;
    std::optional<std::int64_t> bid0, bid1;
    bool timer;
    bool settled;
    std::int64_t bank;
    int starter;
  };
  // A bid of 7 is refused: bid_of stays empty and no timer is fired in that case.
  const Case cases[] = {
      {"both bid", 50, 200, false, true, 100, 1},
      {"one bid, timer", 20, std::nullopt, true, true, 20, 0},
      {"nobody bids", std::nullopt, std::nullopt, true, false, 0, 0},
      {"bid not offered", 7, std::nullopt, false, false, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MatchEngine e(two_players(*cat, 1));
    e.start(kNow);
    MatchOutput last;
    if (c.bid0) {
      last = e.bid(0, *c.bid0, kNow);
      // Acceptance is read back from the engine, so the case table does not need to state it.
      const bool accepted = e.bid_of(0).has_value();
      EXPECT_EQ(packet_names(last.packets[1]), accepted ? texts({"GameEnemyPlacedBid"}) : std::vector<std::string>{});
      EXPECT_TRUE(last.packets[0].empty());
      if (accepted) {
        // A seat bids once; a later bid sends nothing and keeps the first amount.
        EXPECT_TRUE(e.bid(0, 100, kNow).packets[1].empty()) << "a second bid is ignored";
        EXPECT_EQ(e.bid_of(0), c.bid0);
      }
    }
    if (c.bid1) last = e.bid(1, *c.bid1, kNow);
    if (c.timer) {
      // The timer fires at exactly kNow + 21 000 (20 s plus 1 s slack), not a millisecond earlier.
      EXPECT_FALSE(e.timeout(kNow + 20'999).finished) << "not due yet";
      EXPECT_EQ(e.phase(), MatchPhase::Bidding);
      last = e.timeout(kNow + 21'000);
    }
    // The refused bid leaves the match still waiting for bids, so the settle checks below do not
    // apply.
    if (std::string(c.name) == "bid not offered") {
      EXPECT_FALSE(e.bid_of(0));
      EXPECT_EQ(e.phase(), MatchPhase::Bidding);
      continue;
    }
    EXPECT_EQ(last.bids_settled, c.settled);
    if (c.settled) {
      EXPECT_EQ(e.phase(), MatchPhase::Settled);
      EXPECT_EQ(e.bank(), c.bank);
      // The stake is half the bank, e.g. 100 gives 50 and 20 gives 10.
      EXPECT_EQ(e.stake(), c.bank / 2);
      const MatchOutput begun = e.begin_rounds(kNow);
      EXPECT_EQ(begun.packets[0][0].get_if<Packet::GameStarted>()->value.turn.pid, c.starter == 0 ? "ada" : "bo");
    } else {
      // With no bid settled the match ends as an aborted draw with a zero stake.
      EXPECT_TRUE(last.finished);
      EXPECT_EQ(e.result().ending, server::MatchEnding::Aborted);
      EXPECT_EQ(e.result().result, common::GameResult{common::GameResult::Draw{}});
      EXPECT_EQ(e.result().stake, 0);
    }
  }
}

// ada to move; each seat holds the given number of plain cards; bo's hero is already played.
server::TableSetup hands_table(const server::Catalogue& cat, int ada_cards, int bo_cards) {
  // ada's cards are t1 onward and bo's are t33 onward, matching each seat's id block from a real
  // deal.
  std::vector<server::TablePlace> cards;
  for (int i = 0; i < ada_cards; ++i) cards.push_back({"t" + std::to_string(1 + i), orc(), 0, Where::Hand});
  for (int i = 0; i < bo_cards; ++i) cards.push_back({"t" + std::to_string(33 + i), human(), 1, Where::Hand});
  auto setup = table(cat, std::move(cards));
  // The true flag marks bo's hero as used, so an empty hand leaves bo nothing to play.
  setup.heroes[1] = server::TableHero{"t66", make_card("ElfHero", {CardKind::Hero, CardKind::Elf}, 5), true};
  return setup;
}

TEST(MatchEngine, TurnsGoToWhoeverHasNotPassedAndAnEmptyHandPassesAlone) {
  const auto cat = catalogue();
  {
    // ada passes, then bo plays twice and keeps the turn each time because ada has passed.
    MatchEngine e = MatchEngine::from_table(hands_table(*cat, 2, 3), kNow);
    EXPECT_EQ(packet_names(e.pass(0, kNow).packets[1]), texts({"GamePlayerPassed(ada)", "GameNextTurn(bo)"}));
    EXPECT_TRUE(e.pass(0, kNow).packets[0].empty()) << "a second pass is ignored";
    for (const char* id : {"t33", "t34"}) {
      const auto out = e.play(1, common::IncomingCard::Card{id}, kNow);
      EXPECT_EQ(packet_names(out.packets[0]), texts({"GameStateMutation", "GameNextTurn(bo)"}));
      // Plays that are not refused send both seats the same packets.
      EXPECT_EQ(out.packets[0], out.packets[1]);
    }
    // bo passes at kNow + 10, so the pause deadline is that time plus 3 000 ms.
    const auto last = e.pass(1, kNow + 10);
    EXPECT_EQ(packet_names(last.packets[0]), texts({"GamePlayerPassed(bo)", "GameRoundEnd"}));
    EXPECT_EQ(e.phase(), MatchPhase::RoundPause);
    EXPECT_EQ(e.deadline(), (server::MatchDeadline{server::DeadlineKind::RoundPause, kNow + 10 + 3'000}));
  }
  {
    // bo has no hand card and no hero left: his turn passes itself, and ada moves again.
    auto setup = hands_table(*cat, 2, 0);
    MatchEngine e = MatchEngine::from_table(setup, kNow);
    const auto out = e.play(0, common::IncomingCard::Card{"t1"}, kNow);
    // bo's automatic pass is announced in the same output as ada's play.
    EXPECT_EQ(packet_names(out.packets[0]), texts({"GameStateMutation", "GamePlayerPassed(bo)", "GameNextTurn(ada)"}));
    EXPECT_TRUE(e.has_passed(1));
    EXPECT_EQ(e.move_end(), kNow + 30'000);
    // The turn deadline is the move end plus 1 s of slack.
    EXPECT_EQ(e.deadline(), (server::MatchDeadline{server::DeadlineKind::Turn, kNow + 31'000}));
  }
}

// Each case starts from a fresh engine and checks that a refusal leaves hands, rows, turn and the
// random stream as they were.
TEST(MatchEngine, RefusedPlaysAnswerOnlyTheSenderAndChangeNothing) {
  const auto cat = catalogue();
  auto setup = hands_table(*cat, 1, 1);
  setup.cards.push_back({"t2", orc(), 0, Where::Row});
  setup.cards.push_back({"t3", orc(), 0, Where::Deck});
  // The true flag marks ada's hero as already used, which is what the "used hero" case relies on.
  setup.heroes[0] = server::TableHero{"t65", make_card("OrcHero", {CardKind::Hero, CardKind::Orc}, 6), true};
  using In = common::IncomingCard;
  struct Case {
    const char* name;
    int seat;
    In card;
    const char* title;
  };
  const Case cases[] = {
      {"not his turn", 1, In::Card{"t33"}, "Not your turn"},
      {"enemy card", 0, In::Card{"t33"}, "That card cannot be played"},
      {"row card", 0, In::Card{"t2"}, "That card cannot be played"},
      {"deck card", 0, In::Card{"t3"}, "That card cannot be played"},
      {"unknown id", 0, In::Card{"t999"}, "That card cannot be played"},
      {"not a table id", 0, In::Card{"Orc4"}, "That card cannot be played"},
      {"penalty", 0, In::PenaltyCard{}, "That card cannot be played"},
      {"used hero", 0, In::HeroCard{"t65"}, "That card cannot be played"},
      {"enemy hero", 0, In::HeroCard{"t66"}, "That card cannot be played"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MatchEngine e = MatchEngine::from_table(setup, kNow);
    // Copy taken before the play, used as the reference for the unchanged state.
    MatchEngine before = e;
    const auto out = e.play(c.seat, c.card, kNow);
    // The other seat hears nothing of a refused play.
    EXPECT_TRUE(out.packets[1 - c.seat].empty());
    ASSERT_EQ(packet_names(out.packets[c.seat]), texts({"GameStateMutation", "ServerTitleMessage"}));
    // The sender still gets a mutation packet, but with an empty list.
    EXPECT_TRUE(out.packets[c.seat][0].get_if<Packet::GameStateMutation>()->value.empty());
    const auto& title = *out.packets[c.seat][1].get_if<Packet::ServerTitleMessage>();
    EXPECT_EQ(title.kind, common::ServerMessageType::Danger);
    EXPECT_EQ(title.text, c.title);
    // Within 2 s only the empty list comes again; the title returns after that.
    EXPECT_EQ(packet_names(e.play(c.seat, c.card, kNow + 1'999).packets[c.seat]), texts({"GameStateMutation"}));
    EXPECT_EQ(packet_names(e.play(c.seat, c.card, kNow + 2'000).packets[c.seat]),
              texts({"GameStateMutation", "ServerTitleMessage"}));
    for (int s = 0; s < 2; ++s) {
      EXPECT_EQ(e.hand(s).size(), before.hand(s).size());
      EXPECT_EQ(e.row(s).size(), before.row(s).size());
    }
    EXPECT_EQ(e.turn_seat(), 0);
    // Equal next draws show the refusal consumed no value from the random stream.
    EXPECT_EQ(e.draw_seed(), before.draw_seed()) << "no random draw";
  }
  // After passing, and in the pause between rounds, a play is "Not your turn" as well.
  MatchEngine e = MatchEngine::from_table(setup, kNow);
  // Once ada has passed she gets "Not your turn" for any play.
  e.pass(0, kNow);
  auto out = e.play(0, In::Card{"t1"}, kNow);
  EXPECT_EQ(out.packets[0][1].get_if<Packet::ServerTitleMessage>()->text, "Not your turn");
  // With both seats passed the round ends, and plays during the pause are refused the same way.
  e.pass(1, kNow);
  ASSERT_EQ(e.phase(), MatchPhase::RoundPause);
  out = e.play(1, In::Card{"t33"}, kNow);
  EXPECT_EQ(out.packets[1][1].get_if<Packet::ServerTitleMessage>()->text, "Not your turn");
}

// On timeout the engine plays a Penalty card for the mover and marks that seat passed.
TEST(MatchEngine, TimeoutPlaysThePenaltyAndEndsThePlayersRound) {
  const auto cat = catalogue();
  MatchEngine e = MatchEngine::from_table(hands_table(*cat, 1, 1), kNow);
  // The 30 s turn plus 1 s slack ends at kNow + 31 000, so 30 999 does nothing.
  EXPECT_TRUE(e.timeout(kNow + 30'999).packets[0].empty()) << "the slack is not over";
  const auto out = e.timeout(kNow + 31'000);
  for (int s = 0; s < 2; ++s) {
    EXPECT_EQ(packet_names(out.packets[s]), texts({"GameStateMutation", "GamePlayerPassed(ada)", "GameNextTurn(bo)"}));
    // The penalty spawns with the next free id, t67, after the hero ids.
    EXPECT_EQ(first_batch(out.packets[s]), texts({"Spawn(t67,Penalty,R(ada),Void)"}));
  }
  // The penalty's attack of -3 becomes ada's score.
  EXPECT_EQ(e.score(0), -3);
  EXPECT_TRUE(e.has_passed(0));

  // A catalogue without the Penalty card makes a timeout a plain pass.
  server::Catalogue bare({orc()}, {});
  auto setup = hands_table(bare, 1, 1);
  MatchEngine plain = MatchEngine::from_table(setup, kNow);
  EXPECT_EQ(packet_names(plain.timeout(kNow + 31'000).packets[0]), texts({"GamePlayerPassed(ada)", "GameNextTurn(bo)"}));
  EXPECT_EQ(plain.score(0), 0);
}

// Each case passes both seats at once and checks the round result and, from the earlier wins,
// whether the match ends.
TEST(MatchEngine, RoundResultsAndBestOfThree) {
  const auto cat = catalogue();
  struct Case {
    const char* name;
    std::vector<server::TablePlace> rows;
    int round;
    std::array<int, 2> wins_before;
    common::GameResult round_result;
    bool match_over;
    common::GameResult match_result;
  };
  const std::vector<server::TablePlace> ada_wins_10_3 = {
      {"t1", make_card("A", {CardKind::Orc}, 6), 0, Where::Row},
      {"t2", make_card("B", {CardKind::Orc}, 3, 1, Rarity::Rare), 0, Where::Row},
      {"t33", make_card("C", {CardKind::Elf}, 5, 2), 1, Where::Row},
  };
  const std::vector<server::TablePlace> level = {
      {"t1", orc(4), 0, Where::Row},
      {"t33", orc(4), 1, Where::Row},
  };
  using common::GameResult;
  // A match ends at two round wins or after round three; 1-1 after three rounds is a draw, e.g.
  // "loss, draw, win" goes 0-1 to 1-1.
  const Case cases[] = {
      {"scores 10 and 3", ada_wins_10_3, 1, {0, 0}, GameResult::Winner{"ada", 10, 3}, false, {}},
      {"equal scores", level, 1, {0, 0}, GameResult::Draw{}, false, {}},
      {"second win ends the match", ada_wins_10_3, 2, {1, 0}, GameResult::Winner{"ada", 10, 3}, true,
       GameResult::Winner{"ada", 2, 0}},
      {"win, loss, draw", level, 3, {1, 1}, GameResult::Draw{}, true, GameResult::Draw{}},
      {"loss, draw, win", ada_wins_10_3, 3, {0, 1}, GameResult::Winner{"ada", 10, 3}, true,
       GameResult::Draw{}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto setup = table(*cat, c.rows);
    // Without a hand card bo's turn would pass itself; this gives him an explicit pass.
    setup.cards.push_back({"t40", human(), 1, Where::Hand});  // so bo still has a turn to pass
    setup.round = c.round;
    setup.round_wins = c.wins_before;
    MatchEngine e = MatchEngine::from_table(setup, kNow);
    e.pass(0, kNow);
    const auto out = e.pass(1, kNow);
    for (int s = 0; s < 2; ++s) {
      const auto* end = find_packet<Packet::GameRoundEnd>(out.packets[s]);
      ASSERT_NE(end, nullptr);
      EXPECT_EQ(end->value, c.round_result);
      // The next round never starts in the same output; it waits for the pause.
      EXPECT_EQ(find_packet<Packet::GameRoundStart>(out.packets[s]), nullptr);
    }
    EXPECT_EQ(out.finished, c.match_over);
    if (c.match_over) {
      EXPECT_EQ(e.phase(), MatchPhase::Finished);
      EXPECT_EQ(e.result().result, c.match_result);
      EXPECT_EQ(e.result().ending, c.match_result.is<GameResult::Draw>() ? server::MatchEnding::Drawn
                                                                         : server::MatchEnding::Decided);
      // A finished match has no deadline, and even a late timeout sends nothing.
      EXPECT_FALSE(e.deadline());
      EXPECT_TRUE(e.timeout(kNow + 1'000'000).packets[0].empty());
    } else {
      EXPECT_EQ(e.phase(), MatchPhase::RoundPause);
    }
  }
}

// Rows empty between rounds, buffs are reset, and a card stolen into a hand stays with its new
// owner.
TEST(MatchEngine, NextRoundEmptiesRowsResetsCardsAndKeepsStolenOnes) {
  const auto cat = catalogue();
  const Card buffer = with_effect(orc(4), CardEffect::BuffSameKindAttack{3}, EffectTrigger::OnPlay);
  const Card thief = with_effect(human(3), CardEffect::StealFromHand{}, EffectTrigger::OnPlay);
  auto setup = table(*cat, {
                               {"t1", buffer, 0, Where::Hand},
                               {"t2", orc(4), 0, Where::Hand},
                               {"t3", orc(4), 0, Where::Deck},
                               {"t4", orc(4), 0, Where::Deck},
                               {"t33", thief, 1, Where::Hand},
                               {"t34", human(3), 1, Where::Hand},
                               {"t35", human(3), 1, Where::Deck},
                               {"t36", human(3), 1, Where::Deck},
                               {"t37", human(3), 1, Where::Deck},
                           });
  MatchEngine e = MatchEngine::from_table(setup, kNow);
  // t1's same-kind buff puts +3 on the orc t2 in ada's hand.
  e.play(0, common::IncomingCard::Card{"t1"}, kNow);
  EXPECT_EQ(e.hand(0)[0].card.attack_buff, 3);
  // bo's thief takes t2 together with its buff, so his hand grows from one card to two.
  e.play(1, common::IncomingCard::Card{"t33"}, kNow);  // steals t2, the only card in ada's hand
  ASSERT_EQ(e.hand(1).size(), 2u);
  e.pass(0, kNow);
  e.pass(1, kNow);
  // kNow + 3 000 is the pause deadline after the passes at kNow, so this timeout begins round 2.
  const auto out = e.timeout(kNow + 3'000);
  EXPECT_EQ(e.round(), 2);
  EXPECT_TRUE(e.row(0).empty());
  EXPECT_TRUE(e.row(1).empty());
  EXPECT_EQ(e.hand(0).size(), 2u);  // two drawn
  // bo's deck had three cards and two are drawn, which leaves the single deck card checked below.
  EXPECT_EQ(e.hand(1).size(), 4u);  // t34, the stolen t2 and two drawn
  const auto& start = find_packet<Packet::GameRoundStart>(out.packets[1])->value;
  ASSERT_TRUE(start.player_hand.map.contains(Id("t2")));
  // The stolen card now equals a plain orc(4); its +3 was dropped at the round change.
  EXPECT_EQ(start.player_hand.map.at(Id("t2")), orc(4)) << "the stolen card's buff did not outlive the round";
  EXPECT_EQ(start.player_deck.map.size(), 1u);
  // ada moved first in round 1, so bo opens round 2.
  EXPECT_EQ(packet_names(out.packets[0]).back(), "GameNextTurn(bo)") << "round 2 starts with the other seat";
}

TEST(MatchEngine, SurrenderForfeitsAfterTheStartAndAbortsBefore) {
  const auto cat = catalogue();
  // Surrender during bidding aborts the match with no winner.
  MatchEngine bidding(two_players(*cat, 1));
  bidding.start(kNow);
  bidding.bid(0, 50, kNow);
  EXPECT_TRUE(bidding.surrender(1, kNow).finished);
  EXPECT_EQ(bidding.result().ending, server::MatchEnding::Aborted);
  EXPECT_FALSE(bidding.result().winner);

  // After the rounds begin, surrender is a forfeit whether a round is in play or paused.
  for (bool in_pause : {false, true}) {
    SCOPED_TRACE(in_pause ? "round pause" : "playing");
    auto setup = hands_table(*cat, 1, 1);
    // ada already leads one round to none, yet forfeiting hands the win to bo.
    setup.round_wins = {1, 0};
    MatchEngine e = MatchEngine::from_table(setup, kNow);
    if (in_pause) {
      e.pass(0, kNow);
      e.pass(1, kNow);
      ASSERT_EQ(e.phase(), MatchPhase::RoundPause);
    }
    const auto out = e.surrender(0, kNow);
    EXPECT_TRUE(out.finished);
    EXPECT_EQ(e.result().ending, server::MatchEnding::Forfeit);
    EXPECT_EQ(e.result().winner, 1);
    EXPECT_EQ(e.result().quitter, 0);
    // Both sides passed on empty rows: the paused round was a draw, so the wins stay 1 to 0.
    EXPECT_EQ(e.result().result, (common::GameResult{common::GameResult::Winner{"bo", 0, 1}}));
    // The bank from the fixture table (100) is reported unchanged.
    EXPECT_EQ(e.result().bank, 100);
    EXPECT_FALSE(e.surrender(1, kNow).finished) << "a finished match ignores more input";
  }
}

// simulation gives a copy of the match for trying moves: it sends nothing, stops at the round's
// end, and leaves the original untouched.
TEST(MatchEngine, LookAheadCopiesAreSilentStopAtTheRoundsEndAndLeaveTheMatchAlone) {
  const auto cat = catalogue();
  auto setup = hands_table(*cat, 2, 1);
  setup.cards.push_back({"t10", with_effect(orc(4), CardEffect::ChanceBuffSelfAttack{5, 50.0f}, EffectTrigger::OnPlay),
                         0, Where::Hand});
  MatchEngine e = MatchEngine::from_table(setup, kNow);
  // Legal actions list the hand cards in table order with the pass last; bo gets an empty list off
  // turn.
  const auto actions = e.legal_actions(0);
  ASSERT_EQ(actions.size(), 4u);  // t1, t2, t10, pass
  EXPECT_EQ(actions[2], (server::MatchAction{server::MatchAction::Kind::PlayCard, "t10"}));
  EXPECT_TRUE(e.legal_actions(1).empty()) << "not bo's turn";

  // The 50% self-buff on t10 makes the outcome depend on the seed passed to the copy.
  const std::uint64_t seed = e.draw_seed();
  MatchEngine sim = e.simulation(seed);
  const auto out = sim.act(0, actions[2], kNow);
  EXPECT_TRUE(out.packets[0].empty() && out.packets[1].empty());
  EXPECT_EQ(sim.hand(0).size(), 2u);
  // The copy's play left the original's three hand cards in place.
  EXPECT_EQ(e.hand(0).size(), 3u) << "the match itself is untouched";
  // The same seed gives the same roll: a copy replays the simulation exactly.
  MatchEngine again = e.simulation(seed);
  again.act(0, actions[2], kNow);
  // A second copy with the same seed rolls the same result, shown by an equal margin.
  EXPECT_EQ(again.margin(0), sim.margin(0));

  // Both pass: the copy holds where the round would end, judged on the final rows.
  sim.act(1, {server::MatchAction::Kind::Pass, {}}, kNow);
  sim.act(0, {server::MatchAction::Kind::Pass, {}}, kNow);
  // The copy stops in RoundOver with no recorded result, instead of moving to the next round.
  EXPECT_EQ(sim.phase(), MatchPhase::RoundOver);
  EXPECT_TRUE(sim.round_results().empty());
  EXPECT_EQ(sim.margin(0), sim.score(0) - sim.score(1));
  // At least t10's base attack of 4, plus 5 more if the 50% roll hit.
  EXPECT_GE(sim.score(0), 4);
}

// Plays a whole match: each seat plays its first card while it holds more than `keep` cards,
// then passes. Returns every packet of both seats, encoded.
std::vector<std::uint8_t> scripted_match(std::uint64_t seed, std::size_t keep) {
  // Each call builds its own catalogue and engine, so runs share no state.
  const auto cat = catalogue();
  MatchEngine e(two_players(*cat, seed));
  std::vector<std::uint8_t> bytes;
  // Both seats' packets are appended to one byte buffer in seat order, so any difference in any
  // packet shows up.
  auto record = [&](const MatchOutput& out) {
    for (const auto& packets : out.packets)
      for (const Packet& p : packets) common::protocol::encode_value(p, bytes);
  };
  std::int64_t now = kNow;
  record(e.start(now));
  record(e.bid(0, 100, now));
  record(e.bid(1, 100, now));
  record(e.begin_rounds(now));
  // The 500-step cap ends the loop even if the match never finishes.
  for (int step = 0; step < 500 && e.phase() != MatchPhase::Finished; ++step) {
    // 700 ms per step stays well inside the 30 s turn, so no turn timer fires.
    now += 700;
    if (e.phase() == MatchPhase::RoundPause) {
      // A round pause is skipped by jumping straight to its deadline.
      now = e.deadline()->fire_at_ms;
      record(e.timeout(now));
      continue;
    }
    const int seat = e.turn_seat();
    const auto actions = e.legal_actions(seat);
    // Play the first legal action (a hand card) while the hand is above `keep` and something other
    // than the pass is offered; otherwise take the last action, the pass.
    const bool play = e.hand(seat).size() > keep && actions.size() > 1;
    record(e.act(seat, play ? actions.front() : actions.back(), now));
  }
  EXPECT_EQ(e.phase(), MatchPhase::Finished);
  // Best of three needs at least two rounds.
  EXPECT_GE(e.round_results().size(), 2u);
  return bytes;
}

// The same seed must give identical bytes, and a different seed a different match.
TEST(MatchEngine, OneSeedReplaysAMatchByteForByte) {
  const auto first = scripted_match(1, 6);
  EXPECT_EQ(first, scripted_match(1, 6));
  EXPECT_NE(first, scripted_match(2, 6));
}

}  // namespace match_engine_test
