// Round abilities: the choice at creation, each start part at the next round's start, the aura on
// cards entering a row, the score rewards, and the round-start firings of hands and heroes.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "match_fixture.hpp"

namespace match_abilities_test {

using namespace match_fixture;
using server::MatchEngine;
using In = common::IncomingCard;

// ada: hand {t1}, deck {t2, t3, t4}; bo: hand {t33}, deck {t34, t35, t36}; round 1 without ability.
server::TableSetup two_hands(const server::Catalogue& cat) {
  // Each entry gives a card id, the card, the seat (0 for ada, 1 for bo) and where it starts; the
  // ids t1 to t4 and t33 to t36 are the ones the tests later look for in packet texts.
  return table(cat, {
                        {"t1", orc(4), 0, Where::Hand},
                        {"t2", orc(2), 0, Where::Deck},
                        {"t3", orc(2), 0, Where::Deck},
                        {"t4", orc(2), 0, Where::Deck},
                        {"t33", human(3), 1, Where::Hand},
                        {"t34", human(3), 1, Where::Deck},
                        {"t35", human(3), 1, Where::Deck},
                        {"t36", human(3), 1, Where::Deck},
                    });
}

// What both seats saw of round 2's start, its GameRoundStart taken before the ability acted.
struct RoundTwo {
  // Per seat, the texts of the first batch sent at round two's start, in the order that seat
  // received them.
  std::array<std::vector<std::string>, 2> batch;
  // Ids of each seat's hand as that seat's GameRoundStart reported it.
  std::array<std::set<std::string>, 2> hand;
  std::array<std::string, 2> deck_left;  // the one card left in each deck after the deal
};

// Both seats pass at kNow, which ends round one in RoundPause; a timeout 3000 later starts round
// two. Each seat had one hand card and three in the deck, so one deck card is expected to remain
// after the deal.
RoundTwo play_into_round_two(MatchEngine& e) {
  e.pass(0, kNow);
  e.pass(1, kNow);
  EXPECT_EQ(e.phase(), server::MatchPhase::RoundPause);
  const auto out = e.timeout(kNow + 3'000);
  RoundTwo r;
  for (int s = 0; s < 2; ++s) {
    r.batch[s] = first_batch(out.packets[s]);
    const auto* start = find_packet<Packet::GameRoundStart>(out.packets[s]);
    // EXPECT plus continue rather than ASSERT, since gtest's ASSERT macros only work in functions
    // returning void; a missing packet leaves that seat's fields empty.
    EXPECT_NE(start, nullptr);
    if (start == nullptr) continue;
    for (const auto& [id, card] : start->value.player_hand.map) r.hand[s].insert(id.str());
    // deck_left stays empty unless exactly one card is left, so checks built on it then fail
    // visibly.
    if (start->value.player_deck.map.size() == 1) r.deck_left[s] = start->value.player_deck.map.begin()->first.str();
  }
  return r;
}

// "CH(t1,MA(3))" -> "t1"
std::string target_of(const std::string& text) {
  // Takes the text between the first '(' and the next ',' or ')': in "CH(t1,MA(3))" open is 2 and
  // the comma is at 5, so the length is 5 - 2 - 1 = 2.
  const auto open = text.find('(');
  return text.substr(open + 1, text.find_first_of(",)", open) - open - 1);
}

// Each case puts one ability at index 1, round two, then checks what round two's start showed each
// seat.
TEST(MatchAbilities, StartPartsActWhenTheirRoundStarts) {
  const auto cat = catalogue();
  struct Case {
    const char* name;
    RoundAbility ability;
    std::function<void(const RoundTwo&)> check;
  };
  const Case cases[] = {
      {"buff a random hand card: only its owner hears", RoundAbility::BuffAttackRandomCard{3},
       [](const RoundTwo& r) {
         // A hand buff is private: each seat gets exactly one entry, naming a card in that seat's
         // own hand.
         for (int s = 0; s < 2; ++s) {
           ASSERT_EQ(r.batch[s].size(), 1u);
           EXPECT_TRUE(r.hand[s].contains(target_of(r.batch[s][0])));
           EXPECT_TRUE(r.batch[s][0].starts_with("CH(") && r.batch[s][0].ends_with(",MA(3))"));
         }
       }},
      {"debuff a random hand card", RoundAbility::BuffDebuffRandomCard{2},
       [](const RoundTwo& r) {
         for (int s = 0; s < 2; ++s) {
           ASSERT_EQ(r.batch[s].size(), 1u);
           EXPECT_TRUE(r.hand[s].contains(target_of(r.batch[s][0])));
           EXPECT_TRUE(r.batch[s][0].ends_with(",MD(2))"));
         }
       }},
      {"multiply the bank", RoundAbility::MultiplyBank{1.5f},
       [](const RoundTwo& r) {
         // Both seats see the same bank text after a 1.5 multiplier.
         EXPECT_EQ(r.batch[0], texts({"Bank(150)"}));
         EXPECT_EQ(r.batch[1], texts({"Bank(150)"}));
       }},
      {"draw to both hands, as far as the decks go", RoundAbility::DrawCardsToHands{2},
       [](const RoundTwo& r) {
         // Two draws are asked for, but each deck holds one card after the deal, so each seat
         // moves just that card; both seats see both moves, ada's first.
         const std::vector<std::string> expected = {"Mv(" + r.deck_left[0] + ",H(ada))",
                                                    "Mv(" + r.deck_left[1] + ",H(bo))"};
         EXPECT_EQ(r.batch[0], expected);
         EXPECT_EQ(r.batch[1], expected);
       }},
      {"reduce hands", RoundAbility::ReduceHands{1},
       [](const RoundTwo& r) {
         // One Destroy per seat, both seen by both seats; the first hits a card of ada's hand, the
         // second one of bo's.
         ASSERT_EQ(r.batch[0].size(), 2u);
         EXPECT_EQ(r.batch[0], r.batch[1]);
         EXPECT_TRUE(r.hand[0].contains(target_of(r.batch[0][0])));
         EXPECT_TRUE(r.hand[1].contains(target_of(r.batch[0][1])));
         EXPECT_TRUE(r.batch[0][0].starts_with("Destroy("));
       }},
      {"reduce decks", RoundAbility::ReduceDecks{3},
       [](const RoundTwo& r) {
         // Three per deck are asked for, but only the one remaining card of each deck can go.
         const std::vector<std::string> expected = {"Destroy(" + r.deck_left[0] + ")", "Destroy(" + r.deck_left[1] + ")"};
         EXPECT_EQ(r.batch[0], expected);
         EXPECT_EQ(r.batch[1], expected);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh setup and engine per case keeps abilities and random picks from carrying over
    // between cases.
    auto setup = two_hands(*cat);
    setup.abilities[1] = c.ability;
    MatchEngine e = MatchEngine::from_table(setup, kNow);
    const RoundTwo r = play_into_round_two(e);
    c.check(r);
  }
}

// ada's hand card multiplies the bank and ada's hero draws a card, both at round start; the
// expected order puts the hero's draw before the hand's bank change, and both seats see it the
// same way.
TEST(MatchAbilities, RoundStartFiresTheHeroThenTheHand) {
  const auto cat = catalogue();
  auto setup = two_hands(*cat);
  setup.cards[0].card = with_effect(orc(4), CardEffect::MultiplyBank{1.5f}, EffectTrigger::OnRoundStart);
  setup.heroes[0] = server::TableHero{
      "t65", with_effect(make_card("OrcHero", {CardKind::Hero, CardKind::Orc}, 6), CardEffect::DrawCards{1},
                         EffectTrigger::OnRoundStart),
      false};
  MatchEngine e = MatchEngine::from_table(setup, kNow);
  const RoundTwo r = play_into_round_two(e);
  const std::vector<std::string> expected = {"Mv(" + r.deck_left[0] + ",H(ada))", "Bank(150)"};
  EXPECT_EQ(r.batch[0], expected);
  EXPECT_EQ(r.batch[1], expected);
}

// Auras at index 0 act on cards entering a row in round one: ada plays t1, and both seats see the
// reveal followed by any change entry; the score is ada's total afterwards.
TEST(MatchAbilities, AuraChangesCardsEnteringARow) {
  const auto cat = catalogue();
  const Card rare_orc = at(orc(4), Rarity::Rare);
  struct Case {
    const char* name;
    RoundAbility ability;
    Card played;
    std::vector<std::string> list;
    std::int64_t score;
  };
  // An aura of another kind adds no entry and the score stays 4; a debuff leaves ada's own score
  // at the card's 4; in the last case the Elf aura changes the summoned Wolf t37 but not the
  // played orc.
  const Case cases[] = {
      {"set attack: exactly 5 at any rarity", RoundAbility::SetAttackKind{CardKind::Orc, 5}, rare_orc,
       {"Rv(t1,R(ada))", "CP(t1,SA(0,5))"}, 5},
      {"set debuff", RoundAbility::SetDebuffKind{CardKind::Orc, 2}, rare_orc, {"Rv(t1,R(ada))", "CP(t1,SD(0,2))"}, 8},
      {"buff by kind", RoundAbility::BuffAttackKind{CardKind::Orc, 2}, orc(4), {"Rv(t1,R(ada))", "CP(t1,MA(2))"}, 6},
      {"other kind untouched", RoundAbility::BuffAttackKind{CardKind::Elf, 2}, orc(4), {"Rv(t1,R(ada))"}, 4},
      {"debuff by kind", RoundAbility::BuffDebuffKind{CardKind::Orc, 1}, orc(4), {"Rv(t1,R(ada))", "CP(t1,MD(1))"}, 4},
      {"buff by tier", RoundAbility::BuffAttackTier{1, 2}, orc(4), {"Rv(t1,R(ada))", "CP(t1,MA(2))"}, 6},
      {"debuff by tier", RoundAbility::BuffDebuffTier{3, 1}, elf(5), {"Rv(t1,R(ada))", "CP(t1,MD(1))"}, 5},
      {"a summoned card too", RoundAbility::BuffAttackKind{CardKind::Elf, 2},
       with_effect(orc(4), CardEffect::Summon{"Wolf"}, EffectTrigger::OnPlay),
       {"Rv(t1,R(ada))", "Spawn(t37,Wolf,R(ada),Void)", "CP(t37,MA(2))"}, 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto setup = two_hands(*cat);
    setup.cards[0].card = c.played;
    setup.abilities[0] = c.ability;
    MatchEngine e = MatchEngine::from_table(setup, kNow);
    const auto out = e.play(0, In::Card{"t1"}, kNow);
    EXPECT_EQ(first_batch(out.packets[0]), c.list);
    EXPECT_EQ(first_batch(out.packets[1]), c.list);
    EXPECT_EQ(e.score(0), c.score);
  }

  // The Penalty card of a timeout never gets the aura.
  auto setup = two_hands(*cat);
  setup.abilities[0] = RoundAbility::BuffAttackTier{1, 2};
  MatchEngine e = MatchEngine::from_table(setup, kNow);
  // Timing out at 31 s spawns a Penalty card in ada's row with no change entry after it, though a
  // tier aura is active.
  EXPECT_EQ(first_batch(e.timeout(kNow + 31'000).packets[0]), texts({"Spawn(t37,Penalty,R(ada),Void)"}));
}

// The 20-attack Giant meets the threshold of 20 on entering, so ada draws two cards at once: bo's
// view shows the reveal then two moves into ada's hand, and ada's deck falls from three to one.
TEST(MatchAbilities, ScoreRewardsComeOncePerPlayerAndRound) {
  const auto cat = catalogue();
  auto setup = two_hands(*cat);
  setup.cards[0].card = make_card("Giant", {CardKind::Orc}, 20);
  setup.cards.push_back({"t5", orc(4), 0, Where::Hand});
  setup.cards.push_back({"t37", human(3), 1, Where::Hand});
  setup.abilities[0] = RoundAbility::DrawCardsIfScoreReached{20, 2};
  MatchEngine e = MatchEngine::from_table(setup, kNow);
  auto list = first_batch(e.play(0, In::Card{"t1"}, kNow).packets[1]);
  ASSERT_EQ(list.size(), 3u);
  EXPECT_TRUE(list[1].starts_with("Mv(") && list[1].ends_with(",H(ada))"));
  EXPECT_TRUE(list[2].ends_with(",H(ada))"));
  EXPECT_EQ(e.deck(0).size(), 1u);
  // After bo's turn, ada's second card adds to the score yet draws nothing and the deck stays at
  // one: the reward is not given twice in a round.
  e.play(1, In::Card{"t33"}, kNow);
  EXPECT_EQ(first_batch(e.play(0, In::Card{"t5"}, kNow).packets[0]), texts({"Rv(t5,R(ada))"}));
  EXPECT_EQ(e.deck(0).size(), 1u);

  // A score of 25 meets the summon threshold; the Wolf is spawned as t37 and placed last in ada's
  // row at the rarity the ability names.
  auto summoning = two_hands(*cat);
  summoning.cards[0].card = make_card("Giant", {CardKind::Orc}, 25);
  summoning.abilities[0] = RoundAbility::SummonCardIfScoreReached{25, {"Wolf", Rarity::Rare}};
  MatchEngine s = MatchEngine::from_table(summoning, kNow);
  const auto out = s.play(0, In::Card{"t1"}, kNow);
  EXPECT_EQ(first_batch(out.packets[1]), texts({"Rv(t1,R(ada))", "Spawn(t37,Wolf,R(ada),Void)"}));
  EXPECT_EQ(s.row(0).back().card.rarity, Rarity::Rare);
}

// Forty seeds each build a match with bo on a random Epic deck of 32 cards. Each match must pick a
// different ability variant for each of its three rounds, with parameters in range, and more than
// ten variants must appear across all seeds.
TEST(MatchAbilities, EveryMatchGetsThreeDifferentAbilitiesWithValidParameters) {
  const auto cat = catalogue();
  std::set<std::size_t> seen;
  for (std::uint64_t seed = 1; seed <= 40; ++seed) {
    server::MatchSetup setup;
    setup.id = "m1";
    setup.seed = seed;
    setup.catalogue = cat.get();
    setup.seats[0].profile = profile("ada");
    setup.seats[1].profile = profile("bo");
    setup.seats[1].random_deck = Rarity::Epic;
    setup.seats[1].human = false;
    MatchEngine e(setup);
    EXPECT_EQ(e.deck(1).size(), 32u);
    std::set<std::size_t> variants;
    for (int round = 1; round <= 3; ++round) {
      const RoundAbility* a = e.ability(round);
      ASSERT_NE(a, nullptr);
      variants.insert(a->index());
      seen.insert(a->index());
      // Tier parameters lie between 1 and 4; kind parameters exclude Special and Hero; a summoned
      // card must be in the catalogue at tier 2 or below, not be a hero and not be the Penalty
      // card.
      if (const auto* t = a->get_if<RoundAbility::BuffAttackTier>()) {
        EXPECT_GE(t->tier.value, 1);
        EXPECT_LE(t->tier.value, 4);
      }
      if (const auto* k = a->get_if<RoundAbility::SetAttackKind>()) {
        EXPECT_NE(k->kind, CardKind::Special);
        EXPECT_NE(k->kind, CardKind::Hero);
      }
      if (const auto* summon = a->get_if<RoundAbility::SummonCardIfScoreReached>()) {
        const Card* card = cat->find_card(summon->card.first.str());
        ASSERT_NE(card, nullptr);
        EXPECT_LE(card->tier.value, 2);
        EXPECT_FALSE(card->kinds.contains(CardKind::Hero));
        EXPECT_NE(card->id, "Penalty");
      }
    }
    EXPECT_EQ(variants.size(), 3u);
  }
  EXPECT_GT(seen.size(), 10u);
}

}  // namespace match_abilities_test
