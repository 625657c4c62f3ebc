// Card effects and triggers: the exact mutation list each viewer receives when a card is played,
// with rarity scaling, chance boundaries, random picks, touch chains bounded in depth, the calc
// pass and the bank cap.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "match_fixture.hpp"

namespace match_effects_test {

using namespace match_fixture;
using server::MatchEngine;
using In = common::IncomingCard;

// Penalty card with attack -3 and listed set false. The cases use it to show that
// ReturnPlayedToDeck skips it while BuffSelfAttackPerEnemyCard still counts it.
Card penalty_card() {
  Card c = make_card("Penalty", {CardKind::Special}, -3);
  c.text = "Penalty";
  c.listed = false;
  return c;
}

// Wraps a base card with one effect. It defaults to orc(4) fired OnPlay, so most cases only name
// the effect under test.
Card source(CardEffect effect, Card base = orc(4), EffectTrigger trigger = EffectTrigger::OnPlay) {
  return with_effect(std::move(base), std::move(effect), trigger);
}

// Expected first entry of both viewers' lists for every case in the table below, where ada plays
// t5 from her hand.
const std::string kEntry = "Rv(t5,R(ada))";

// One row of the table-driven effect test. `ada` and `bo` are the first mutation batch each viewer
// must receive, in order. `seed` defaults to 1, and the chance and random-pick cases rely on the
// rolls that seed gives.
struct EffectCase {
  const char* name;
  Card played;  // t5 in ada's hand, played on her turn
  std::vector<server::TablePlace> cards;
  std::vector<std::string> ada;
  std::vector<std::string> bo;
  std::uint64_t seed = 1;
};

// Lists differ per viewer: changes to ada's hand cards (the CH entries) reach only ada, and some
// moves read Mv for one viewer and Rv for the other, so both lists are checked exactly.
TEST(MatchEffects, EveryEffectTellsEachViewerItsOwnList) {
  const auto cat = catalogue();
  // The 100% chance makes this card answer every touch, which lets the depth case below have a
  // fixed expected list.
  const Card touchy_orc =
      with_effect(orc(4), CardEffect::ChanceBuffKindAttack{CardKind::Orc, 2, 100.0f}, EffectTrigger::OnTouch);
  // With t5 (an orc) added there are three orcs across both rows, so a per-kind Orc bonus of 1
  // gives MA(3). Only bo's t40 is an enemy orc, so a per-enemy-kind Orc bonus of 2 gives MA(2).
  // The single human t41 gives MD(2) and MD(3) for the two Human debuff cases.
  const std::vector<server::TablePlace> kinds_on_both_rows = {
      {"t2", orc(2), 0, Where::Row}, {"t40", orc(4), 1, Where::Row}, {"t41", human(3), 1, Where::Row}};
  // t3 is a human and is never touched. t4 sits in ada's hand, so its CH entry appears only in
  // ada's list.
  const std::vector<server::TablePlace> same_kind_pool = {
      {"t2", orc(2), 0, Where::Row}, {"t3", human(3), 0, Where::Row}, {"t4", orc(2), 0, Where::Hand}};
  // Cases that pass no seed run with seed 1.
  const EffectCase cases[] = {
      {"return played", source(CardEffect::ReturnPlayedToDeck{1}), {{"t40", orc(), 1, Where::Row}},
       {kEntry, "Mv(t40,D(bo))"}, {kEntry, "Rv(t40,D(bo))"}},
      {"return played, empty pool", source(CardEffect::ReturnPlayedToDeck{1}), {}, {kEntry}, {kEntry}},
      {"return played never takes a penalty", source(CardEffect::ReturnPlayedToDeck{1}),
       {{"t41", penalty_card(), 1, Where::Row}}, {kEntry}, {kEntry}},
      {"return hand", source(CardEffect::ReturnHandToDeck{2}), {{"t40", orc(), 1, Where::Hand}},
       {kEntry, "Mv(t40,D(bo))"}, {kEntry, "Mv(t40,D(bo))"}},
      {"exchange", source(CardEffect::ExchangePlayed{}), {{"t40", orc(), 1, Where::Row}}, {kEntry, "Swap(t5,t40)"},
       {kEntry, "Swap(t5,t40)"}},
      {"steal from hand", source(CardEffect::StealFromHand{}), {{"t40", orc(), 1, Where::Hand}},
       {kEntry, "Rv(t40,H(ada))"}, {kEntry, "Mv(t40,H(ada))"}},
      {"steal from deck", source(CardEffect::StealFromDeck{}), {{"t40", orc(), 1, Where::Deck}},
       {kEntry, "Rv(t40,H(ada))"}, {kEntry, "Mv(t40,H(ada))"}},
      {"buff all named, itself first", source(CardEffect::BuffAllNamed{"Orc4", 2}),
       {{"t2", orc(4), 0, Where::Row}, {"t3", human(3), 0, Where::Row}, {"t4", orc(4), 0, Where::Hand}},
       {kEntry, "CP(t5,MA(2))", "CP(t2,MA(2))", "CH(t4,MA(2))"}, {kEntry, "CP(t5,MA(2))", "CP(t2,MA(2))"}},
      {"same kind attack", source(CardEffect::BuffSameKindAttack{1}), same_kind_pool,
       {kEntry, "CP(t2,MA(1))", "CH(t4,MA(1))"}, {kEntry, "CP(t2,MA(1))"}},
      {"same kind debuff", source(CardEffect::BuffSameKindDebuff{1}), same_kind_pool,
       {kEntry, "CP(t2,MD(1))", "CH(t4,MD(1))"}, {kEntry, "CP(t2,MD(1))"}},
      {"random attack", source(CardEffect::BuffRandomAttack{1, 2}), {{"t2", human(), 0, Where::Row}},
       {kEntry, "CP(t2,MA(2))"}, {kEntry, "CP(t2,MA(2))"}},
      {"random debuff hits only a hand card", source(CardEffect::BuffRandomDebuff{1, 2}),
       {{"t4", human(), 0, Where::Hand}}, {kEntry, "CH(t4,MD(2))"}, {kEntry}},
      {"attack from total debuff, once", source(CardEffect::AttackFromTotalDebuff{2.0f}),
       {{"t2", make_card("Human3", {CardKind::Human}, 3, 1), 0, Where::Row}}, {kEntry, "CP(t5,MA(2))"},
       {kEntry, "CP(t5,MA(2))"}},
      {"debuff from total attack, once", source(CardEffect::DebuffFromTotalAttack{0.5f}),
       {{"t2", orc(4), 0, Where::Row}}, {kEntry, "CP(t5,MD(4))"}, {kEntry, "CP(t5,MD(4))"}},
      {"draw: own draws stay moves", source(CardEffect::DrawCards{2}), {{"t6", orc(), 0, Where::Deck}},
       {kEntry, "Mv(t6,H(ada))"}, {kEntry, "Mv(t6,H(ada))"}},
      {"steal from hand and play", source(CardEffect::StealFromHandAndPlay{}), {{"t40", human(), 1, Where::Hand}},
       {kEntry, "Rv(t40,R(ada))"}, {kEntry, "Rv(t40,R(ada))"}},
      {"steal from deck and play", source(CardEffect::StealFromDeckAndPlay{}), {{"t40", human(), 1, Where::Deck}},
       {kEntry, "Rv(t40,R(ada))"}, {kEntry, "Rv(t40,R(ada))"}},
      {"summon", source(CardEffect::Summon{"Wolf"}), {{"t40", human(), 1, Where::Hand}},
       {kEntry, "Spawn(t41,Wolf,R(ada),Void)"}, {kEntry, "Spawn(t41,Wolf,R(ada),Void)"}},
      {"per kind on both rows, itself included", source(CardEffect::BuffSelfAttackPerKind{CardKind::Orc, 1}),
       kinds_on_both_rows, {kEntry, "CP(t5,MA(3))"}, {kEntry, "CP(t5,MA(3))"}},
      {"debuff per kind", source(CardEffect::BuffSelfDebuffPerKind{CardKind::Human, 2}), kinds_on_both_rows,
       {kEntry, "CP(t5,MD(2))"}, {kEntry, "CP(t5,MD(2))"}},
      {"per enemy kind", source(CardEffect::BuffSelfAttackPerEnemyKind{CardKind::Orc, 2}), kinds_on_both_rows,
       {kEntry, "CP(t5,MA(2))"}, {kEntry, "CP(t5,MA(2))"}},
      {"debuff per enemy kind", source(CardEffect::BuffSelfDebuffPerEnemyKind{CardKind::Human, 3}),
       kinds_on_both_rows, {kEntry, "CP(t5,MD(3))"}, {kEntry, "CP(t5,MD(3))"}},
      {"per enemy card, a penalty counts", source(CardEffect::BuffSelfAttackPerEnemyCard{1}),
       {{"t40", orc(), 1, Where::Row}, {"t41", penalty_card(), 1, Where::Row}}, {kEntry, "CP(t5,MA(2))"},
       {kEntry, "CP(t5,MA(2))"}},
      {"debuff per enemy card", source(CardEffect::BuffSelfDebuffPerEnemyCard{2}), {{"t40", orc(), 1, Where::Row}},
       {kEntry, "CP(t5,MD(2))"}, {kEntry, "CP(t5,MD(2))"}},
      {"multiply bank", source(CardEffect::MultiplyBank{1.5f}), {}, {kEntry, "Bank(150)"}, {kEntry, "Bank(150)"}},
      // The number printed on the card is the number applied.
      {"legendary same kind 3 is 9", source(CardEffect::BuffSameKindAttack{3}, at(orc(4), Rarity::Legendary)),
       {{"t2", orc(2), 0, Where::Row}}, {kEntry, "CP(t2,MA(9))"}, {kEntry, "CP(t2,MA(9))"}},
      {"rare random 3 is 5", source(CardEffect::BuffRandomAttack{1, 3}, at(orc(4), Rarity::Rare)),
       {{"t2", orc(2), 0, Where::Row}}, {kEntry, "CP(t2,MA(5))"}, {kEntry, "CP(t2,MA(5))"}},
      {"epic bank 1.5 is 2.09", source(CardEffect::MultiplyBank{1.5f}, at(orc(4), Rarity::Epic)), {},
       {kEntry, "Bank(209)"}, {kEntry, "Bank(209)"}},
      {"rare bank 2 is 2.4", source(CardEffect::MultiplyBank{2.0f}, at(orc(4), Rarity::Rare)), {},
       {kEntry, "Bank(240)"}, {kEntry, "Bank(240)"}},
      {"legendary chance self debuff 2 is 8", source(CardEffect::ChanceBuffSelfDebuff{2, 100.0f}, at(orc(4), Rarity::Legendary)),
       {}, {kEntry, "CP(t5,MD(8))"}, {kEntry, "CP(t5,MD(8))"}},
      // Chances on the roll of a hundredth of a percent: seed 1 rolls 1528, seed 3 rolls 1467.
      {"rare 10% summon misses 1528", source(CardEffect::ChanceSummon{"Wolf", 10.0f}, at(orc(4), Rarity::Rare)), {},
       {kEntry}, {kEntry}, 1},
      {"rare 10% summon hits 1467", source(CardEffect::ChanceSummon{"Wolf", 10.0f}, at(orc(4), Rarity::Rare)), {},
       {kEntry, "Spawn(t6,Wolf,R(ada),Void)"}, {kEntry, "Spawn(t6,Wolf,R(ada),Void)"}, 3},
      {"normal 10% summon misses 1467", source(CardEffect::ChanceSummon{"Wolf", 10.0f}), {}, {kEntry}, {kEntry}, 3},
      // choose([t2, t3, t4], 2) with seed 1 picks t4, then t3.
      {"random picks in pick order", source(CardEffect::BuffRandomAttack{2, 3}, at(orc(4), Rarity::Rare)),
       {{"t2", human(), 0, Where::Row}, {"t3", human(), 0, Where::Row}, {"t4", human(), 0, Where::Hand}},
       {kEntry, "CH(t4,MA(5))", "CP(t3,MA(5))"}, {kEntry, "CP(t3,MA(5))"}},
      // 1528 < 2000: the row card becomes Epic and its own effect fires at Epic (3 -> 6).
      {"rarity change re-triggers", source(CardEffect::ChanceChangeRarity{Rarity::Epic, 20.0f}, human(3)),
       {{"t2", with_effect(orc(4), CardEffect::BuffSameKindAttack{3}, EffectTrigger::OnPlay), 0, Where::Row},
        {"t3", orc(2), 0, Where::Hand}},
       {kEntry, "CP(t2,CR(Epic))", "CH(t3,MA(6))"}, {kEntry, "CP(t2,CR(Epic))"}},
      // Touch chains: each touched card answers once per effect, depth first, never below depth 3.
      {"touch and depth", source(CardEffect::BuffSameKindAttack{1}),
       {{"t1", touchy_orc, 0, Where::Row}, {"t2", touchy_orc, 0, Where::Row}},
       {kEntry, "CP(t1,MA(1))", "CP(t2,MA(1))", "CP(t2,MA(2))", "CP(t5,MA(2))", "CP(t1,MA(2))", "CP(t5,MA(2))",
        "CP(t1,MA(2))", "CP(t5,MA(2))", "CP(t2,MA(2))", "CP(t5,MA(2))"},
       {kEntry, "CP(t1,MA(1))", "CP(t2,MA(1))", "CP(t2,MA(2))", "CP(t5,MA(2))", "CP(t1,MA(2))", "CP(t5,MA(2))",
        "CP(t1,MA(2))", "CP(t5,MA(2))", "CP(t2,MA(2))", "CP(t5,MA(2))"}},
      {"enemy row answers a play", orc(4),
       {{"t40", with_effect(human(), CardEffect::StealFromHand{}, EffectTrigger::OnEnemyPlay), 1, Where::Row},
        {"t6", orc(2), 0, Where::Hand}},
       {kEntry, "Mv(t6,H(bo))"}, {kEntry, "Rv(t6,H(bo))"}},
      {"calc pass on the play: 2.5 rounds to 3",
       source(CardEffect::AttackFromTotalDebuff{0.5f}, make_card("Calc", {CardKind::Dead}, 2, 2),
              EffectTrigger::EachTurnCalculate),
       {{"t2", make_card("Hex", {CardKind::Dead}, 0, 3), 0, Where::Row}}, {kEntry, "CP(t5,SA(2,3))"},
       {kEntry, "CP(t5,SA(2,3))"}},
  };
  // Each case builds a fresh table, so no state leaks between cases.
  for (const EffectCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The case seed goes into the table, so chance rolls and random picks are repeatable.
    auto setup = table(*cat, c.cards, c.seed);
    // t5 is appended last so it is always in ada's hand, whatever the case places.
    setup.cards.push_back({"t5", c.played, 0, Where::Hand});
    MatchEngine e = MatchEngine::from_table(setup, kNow);
    // Seat 0 is ada. The fixture table has her to move, so the play is accepted.
    const auto out = e.play(0, In::Card{"t5"}, kNow);
    // Only the first batch is compared. Packets are indexed by seat, so packets[0] is ada's view
    // and packets[1] is bo's.
    EXPECT_EQ(first_batch(out.packets[0]), c.ada);
    EXPECT_EQ(first_batch(out.packets[1]), c.bo);
  }
}

// Buffs picked up on a row must not travel back into the deck with a card.
TEST(MatchEffects, CardsLeavingARowForADeckComeBackWithTheirDealtData) {
  const auto cat = catalogue();
  auto setup = table(*cat, {
                               {"t40", source(CardEffect::BuffSameKindAttack{2}), 1, Where::Hand},
                               {"t41", orc(2), 1, Where::Row},
                               {"t42", orc(2), 1, Where::Hand},
                               {"t5", source(CardEffect::ReturnPlayedToDeck{2}, human()), 0, Where::Hand},
                               {"t6", human(), 0, Where::Hand},
                           });
  // bo moves first, so his buffer lands before ada's return effect.
  setup.turn = 1;
  MatchEngine e = MatchEngine::from_table(setup, kNow);
  // t40's same-kind buff gives +2 to bo's other orcs, the row t41 and the hand t42.
  e.play(1, In::Card{"t40"}, kNow);
  // Precondition: a row card really carries the buff, otherwise the zero checks below would prove
  // nothing.
  ASSERT_EQ(e.row(1)[0].card.attack_buff, 2);
  // ReturnPlayedToDeck{2} takes two of bo's row cards back into his deck.
  const auto out = e.play(0, In::Card{"t5"}, kNow);
  // bo's view of ada's play, read from the first packet's mutation list.
  const auto& list = out.packets[1][0].get_if<Packet::GameStateMutation>()->value;
  int returned = 0;
  for (const auto& m : list) {
    const auto* reveal = m.get_if<GameMutation::MoveCardReveal>();
    // Only reveal moves that end in a deck are counted.
    if (reveal == nullptr || !reveal->to.is<common::Location::Deck>()) continue;
    EXPECT_EQ(reveal->data.attack_buff, 0) << reveal->card.str();
    ++returned;
  }
  // Exactly two returns, matching the effect's count of 2 and the two cards on bo's row.
  EXPECT_EQ(returned, 2);
  // The deck state itself is reset as well, not just the data sent to bo.
  for (const auto& c : e.deck(1)) EXPECT_EQ(c.card.attack_buff, 0);
}

// An EachTurn card on ada's row fires when ada's turn begins, not when bo acts.
TEST(MatchEffects, EachTurnFiresOnlyAtItsOwnersTurnStart) {
  const auto cat = catalogue();
  auto setup = table(*cat, {
                               {"t1", source(CardEffect::BuffSameKindAttack{1}, orc(2), EffectTrigger::EachTurn), 0,
                                Where::Row},
                               {"t2", orc(4), 0, Where::Row},
                               {"t3", orc(2), 0, Where::Hand},
                               {"t40", human(), 1, Where::Hand},
                               {"t41", human(), 1, Where::Hand},
                           });
  // bo to move, so ada's turn start follows his play within the same output.
  setup.turn = 1;
  MatchEngine e = MatchEngine::from_table(setup, kNow);
  // bo plays: the batch of ada's turn start holds the buff, bo's action batch does not.
  auto out = e.play(1, In::Card{"t40"}, kNow);
  // bo gets two batches: his own play, then ada's turn start. He sees only the row buff on t2.
  EXPECT_EQ(batches(out.packets[1]),
            (std::vector<std::vector<std::string>>{{"Rv(t40,R(bo))"}, {"CP(t2,MA(1))"}}));
  // ada's turn-start batch also holds the buff on her hand orc t3.
  EXPECT_EQ(batches(out.packets[0]),
            (std::vector<std::vector<std::string>>{{"Rv(t40,R(bo))"}, {"CP(t2,MA(1))", "CH(t3,MA(1))"}}));
  // ada passes; bo moves alone and his turn starts never fire ada's card.
  out = e.pass(0, kNow);
  // Passing yields no mutation batch for ada.
  EXPECT_TRUE(batches(out.packets[0]).empty());
  out = e.play(1, In::Card{"t41"}, kNow);
  // ada receives only bo's play and no buff batch.
  EXPECT_EQ(batches(out.packets[0]), (std::vector<std::vector<std::string>>{{"Rv(t41,R(bo))"}}));
}

// The calc pass recomputes a card from the current table after each action and emits only when the
// value changes.
TEST(MatchEffects, CalcPassFollowsTheTableAndStaysSilentWhenNothingChanges) {
  const auto cat = catalogue();
  // Base attack 5 plus 1 per enemy card. bo has three row cards at first, so the first result is
  // SA(5,3).
  const Card ogre = source(CardEffect::BuffSelfAttackPerEnemyCard{1}, make_card("SiegeOgre", {CardKind::Orc}, 5),
                           EffectTrigger::EachTurnCalculate);
  auto setup = table(*cat, {
                               {"t5", ogre, 0, Where::Hand},
                               {"t6", human(), 0, Where::Hand},
                               {"t40", human(), 1, Where::Row},
                               {"t41", human(), 1, Where::Row},
                               {"t42", human(), 1, Where::Row},
                               {"t43", human(), 1, Where::Hand},
                               {"t44", human(), 1, Where::Hand},
                           });
  MatchEngine e = MatchEngine::from_table(setup, kNow);
  auto out = e.play(0, In::Card{"t5"}, kNow);
  EXPECT_EQ(batches(out.packets[1]), (std::vector<std::vector<std::string>>{{kEntry, "CP(t5,SA(5,3))"}}));
  // bo's t43 makes four enemy row cards, so the recompute rides in the same batch as his play:
  // SA(5,4).
  out = e.play(1, In::Card{"t43"}, kNow);
  EXPECT_EQ(batches(out.packets[1]), (std::vector<std::vector<std::string>>{{"Rv(t43,R(bo))", "CP(t5,SA(5,4))"}}));
  // Nothing on the table changes on a pass, so no batch is sent.
  out = e.pass(0, kNow);
  EXPECT_TRUE(batches(out.packets[0]).empty());
  // 5 + 4 = 9, the recomputed value counted in ada's score.
  EXPECT_EQ(e.score(0), 9);
}

// Playing the hero fires its own OnPlay effect and also triggers bo's OnEnemyPlay row card.
TEST(MatchEffects, HeroEntersFromTheHandFiresAndIsAnsweredByTheEnemyRow) {
  const auto cat = catalogue();
  auto setup = table(*cat, {
                               {"t40", source(CardEffect::BuffSameKindAttack{1}, human(), EffectTrigger::OnEnemyPlay), 1,
                                Where::Row},
                               {"t41", human(), 1, Where::Row},
                               {"t42", human(), 1, Where::Hand},
                           });
  // The false flag leaves the hero playable. The hero has a MultiplyBank effect with factor 2.
  setup.heroes[0] = server::TableHero{"t65", source(CardEffect::MultiplyBank{2.0f}, make_card("OrcHero", {CardKind::Hero, CardKind::Orc}, 6)), false};
  MatchEngine e = MatchEngine::from_table(setup, kNow);
  // ada has no hand cards on this table, so the hero and a pass are her only actions.
  ASSERT_EQ(e.legal_actions(0).size(), 2u);  // the hero and a pass
  const auto out = e.play(0, In::HeroCard{"t65"}, kNow);
  // Bank(200) is the starting 100 doubled. Then bo's t40 buffs the human t41 on his row; ada does
  // not see bo's hand card t42.
  EXPECT_EQ(first_batch(out.packets[0]), texts({"Spawn(t65,OrcHero,R(ada),H(ada))", "Bank(200)", "CP(t41,MA(1))"}));
  EXPECT_EQ(first_batch(out.packets[1]),
            texts({"Spawn(t65,OrcHero,R(ada),H(ada))", "Bank(200)", "CP(t41,MA(1))", "CH(t42,MA(1))"}));
  // The hero is spent once played.
  EXPECT_FALSE(e.hero(0));
  // ada holds nothing more: her next turn passes by itself.
  const auto after = e.pass(1, kNow);
  EXPECT_EQ(packet_names(after.packets[0]), texts({"GamePlayerPassed(bo)", "GamePlayerPassed(ada)", "GameRoundEnd"}));
}

// A Legendary MultiplyBank{2} multiplies the bank by 3.2 here. 100 becomes 320, then 320 × 3.2 =
// 1024 is cut to 1000, and the third play stays at 1000.
TEST(MatchEffects, BankNeverExceedsTenTimesItsStart) {
  const auto cat = catalogue();
  const Card doubler = source(CardEffect::MultiplyBank{2.0f}, at(orc(4), Rarity::Legendary));
  auto setup = table(*cat, {{"t1", doubler, 0, Where::Hand}, {"t2", doubler, 0, Where::Hand}, {"t3", doubler, 0, Where::Hand}});
  // bo has already passed, so ada keeps the turn and can play all three doublers in a row.
  setup.passed = {false, true};
  MatchEngine e = MatchEngine::from_table(setup, kNow);
  std::vector<std::string> banks;
  for (const char* id : {"t1", "t2", "t3"}) {
    const auto list = first_batch(e.play(0, In::Card{id}, kNow).packets[0]);
    // The bank update is the last entry of each play's first batch.
    banks.push_back(list.back());
  }
  EXPECT_EQ(banks, texts({"Bank(320)", "Bank(1000)", "Bank(1000)"}));
  EXPECT_EQ(e.bank(), 1000);
}

}  // namespace match_effects_test
