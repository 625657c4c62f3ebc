// Card effect descriptions: trigger labels, rarity scaling and the exact texts.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <limits>
#include <string>

#include "common.hpp"
#include "game/effect_text.hpp"

namespace effect_text_test {

using common::CardEffect;
using common::CardKind;
using common::Rarity;

// Order matters: the loop below uses one index r both to pick the rarity here and to pick the
// expected text in Row::texts, so this array and the text order must stay aligned.
constexpr std::array<Rarity, 4> kRarities = {Rarity::Normal, Rarity::Rare, Rarity::Epic, Rarity::Legendary};

// One effect as written on a Normal card, with the text expected after scaling it to each rarity.
struct Row {
  CardEffect effect;
  std::array<std::string, 4> texts;  // Normal, Rare, Epic, Legendary
};

// An effect whose text does not depend on rarity.
Row fixed(CardEffect effect, const std::string& text) { return {std::move(effect), {text, text, text, text}}; }

// Every row goes through scaled_effect and then describe_effect, so the texts pin down both the
// per-rarity factors and the wording. From the rows, plain amounts scale by 1, 1.5, 2 and 3, and
// ChanceBuffSelf amounts by 1, 2, 3 and 4. Bank factors scale by 1, 1.2, 1.4 and 1.6. The chance
// in ChanceBuffKind rows and everything in fixed rows stays as written. Negative amounts keep a
// leading plus, giving +-5.
TEST(EffectText, EveryEffectAtEveryRarity) {
  // Half results differ by effect. BuffSameKind rows cut toward zero (3 × 1.5 = 4.5 shows +4, and
  // -5 × 1.5 = -7.5 shows -7), while the other scaled amounts round half away from zero (4.5 shows
  // +5, -4.5 shows -5, 7.5 shows +8). ChanceSummon turns ids such as fire_imp and FireDragon into
  // spaced, capitalised names, but Summon and BuffAllNamed print the id unchanged. Scaled bank
  // factors are cut to hundredths: 1.555 × 1.2 = 1.866 shows 1.86, while Normal keeps 1.555.
  const Row rows[] = {
      fixed(CardEffect::ReturnPlayedToDeck{2}, "Return 2 random enemy\nplayed card to deck"),
      fixed(CardEffect::ReturnHandToDeck{3}, "Return 3 random enemy\nhand card to deck"),
      fixed(CardEffect::ExchangePlayed{}, "Exchange with random\nenemy played card"),
      fixed(CardEffect::StealFromHand{}, "Steal random enemy\ncard from hand"),
      fixed(CardEffect::StealFromDeck{}, "Steal random enemy\ncard from deck"),
      fixed(CardEffect::BuffAllNamed{"fire_imp", 3}, "Buff all fire_imp\n+3 attack each"),
      {CardEffect::BuffSameKindAttack{3},
       {"Buff same card type\nfor +3 attack each", "Buff same card type\nfor +4 attack each",
        "Buff same card type\nfor +6 attack each", "Buff same card type\nfor +9 attack each"}},
      {CardEffect::BuffSameKindDebuff{-5},
       {"Buff same card type\nfor +-5 debuff each", "Buff same card type\nfor +-7 debuff each",
        "Buff same card type\nfor +-10 debuff each", "Buff same card type\nfor +-15 debuff each"}},
      {CardEffect::BuffRandomAttack{2, 3},
       {"Buff 2 random cards\n+3 attack each", "Buff 2 random cards\n+5 attack each",
        "Buff 2 random cards\n+6 attack each", "Buff 2 random cards\n+9 attack each"}},
      {CardEffect::BuffRandomDebuff{4, -3},
       {"Buff 4 random cards\n+-3 debuff each", "Buff 4 random cards\n+-5 debuff each",
        "Buff 4 random cards\n+-6 debuff each", "Buff 4 random cards\n+-9 debuff each"}},
      fixed(CardEffect::AttackFromTotalDebuff{0.5f}, "Buff self attack equal\nto your total debuff x 0.5"),
      fixed(CardEffect::DebuffFromTotalAttack{2.0f}, "Buff self debuff equal\nto your total attack x 2"),
      fixed(CardEffect::DrawCards{2}, "Draw 2 cards from your\ndeck"),
      fixed(CardEffect::StealFromHandAndPlay{}, "Steal random enemy card\nfrom hand and play it"),
      fixed(CardEffect::StealFromDeckAndPlay{}, "Steal random enemy card\nfrom deck and play it"),
      fixed(CardEffect::Summon{"fire_imp"}, "Summon fire_imp"),
      {CardEffect::ChanceSummon{"fire_imp", 10.0f},
       {"10% chance to\nsummon Fire Imp", "15% chance to\nsummon Fire Imp", "20% chance to\nsummon Fire Imp",
        "30% chance to\nsummon Fire Imp"}},
      // Single-precision products show every digit that tells them apart.
      {CardEffect::ChanceSummon{"FireDragon", 0.3f},
       {"0.3% chance to\nsummon Fire Dragon", "0.45000002% chance to\nsummon Fire Dragon",
        "0.6% chance to\nsummon Fire Dragon", "0.90000004% chance to\nsummon Fire Dragon"}},
      {CardEffect::ChanceBuffKindAttack{CardKind::Demon, 3, 25.0f},
       {"25% chance to buff\nDemon +3 attack each", "25% chance to buff\nDemon +5 attack each",
        "25% chance to buff\nDemon +6 attack each", "25% chance to buff\nDemon +9 attack each"}},
      {CardEffect::ChanceBuffKindDebuff{CardKind::Dragon, 1, 12.5f},
       {"12.5% chance to buff\nDragon +1 debuff each", "12.5% chance to buff\nDragon +2 debuff each",
        "12.5% chance to buff\nDragon +2 debuff each", "12.5% chance to buff\nDragon +3 debuff each"}},
      {CardEffect::BuffSelfAttackPerKind{CardKind::Human, 1},
       {"Buff self +1 attack for\neach Human on the table", "Buff self +2 attack for\neach Human on the table",
        "Buff self +2 attack for\neach Human on the table", "Buff self +3 attack for\neach Human on the table"}},
      {CardEffect::BuffSelfDebuffPerKind{CardKind::Elf, 5},
       {"Buff self +5 debuff for\neach Elf on the table", "Buff self +8 debuff for\neach Elf on the table",
        "Buff self +10 debuff for\neach Elf on the table", "Buff self +15 debuff for\neach Elf on the table"}},
      {CardEffect::BuffSelfAttackPerEnemyKind{CardKind::Hero, 7},
       {"Buff self +7 attack for\neach Hero on enemy side", "Buff self +11 attack for\neach Hero on enemy side",
        "Buff self +14 attack for\neach Hero on enemy side", "Buff self +21 attack for\neach Hero on enemy side"}},
      {CardEffect::BuffSelfDebuffPerEnemyKind{CardKind::Special, -1},
       {"Buff self +-1 debuff for\neach Special on enemy side", "Buff self +-2 debuff for\neach Special on enemy side",
        "Buff self +-2 debuff for\neach Special on enemy side",
        "Buff self +-3 debuff for\neach Special on enemy side"}},
      fixed(CardEffect::BuffSelfAttackPerEnemyCard{3}, "Buff self +3 attack for\neach card on enemy side"),
      fixed(CardEffect::BuffSelfDebuffPerEnemyCard{-2}, "Buff self +-2 debuff for\neach card on enemy side"),
      {CardEffect::ChanceBuffSelfAttack{2, 50.0f},
       {"50% chance to\nbuff self +2 attack", "50% chance to\nbuff self +4 attack",
        "50% chance to\nbuff self +6 attack", "50% chance to\nbuff self +8 attack"}},
      {CardEffect::ChanceBuffSelfDebuff{2, 33.3f},
       {"33.3% chance to\nbuff self +2 debuff", "33.3% chance to\nbuff self +4 debuff",
        "33.3% chance to\nbuff self +6 debuff", "33.3% chance to\nbuff self +8 debuff"}},
      fixed(CardEffect::ChanceChangeRarity{Rarity::Legendary, 5.0f},
            "5% chance to change\nrandom card rarity to\nLegendary and trigger it"),
      // 1.4f * 1.5f is just under 2.1, so the Epic factor comes out a hundredth low.
      {CardEffect::MultiplyBank{1.5f},
       {"Multiply bank by 1.5", "Multiply bank by 1.8", "Multiply bank by 2.09", "Multiply bank by 2.4"}},
      {CardEffect::MultiplyBank{2.0f},
       {"Multiply bank by 2", "Multiply bank by 2.4", "Multiply bank by 2.8", "Multiply bank by 3.2"}},
      {CardEffect::MultiplyBank{1.555f},
       {"Multiply bank by 1.555", "Multiply bank by 1.86", "Multiply bank by 2.17", "Multiply bank by 2.48"}},
  };
  // Each row is checked at all four rarities, and a failing expectation does not stop the
  // remaining rows.
  for (const auto& row : rows) {
    for (std::size_t r = 0; r < kRarities.size(); ++r) {
      // Names the effect and the rarity index in any failure message, since one effect yields four
      // expected texts.
      SCOPED_TRACE(testing::Message() << common::debug_string(row.effect) << " at rarity " << r);
      // describe_effect takes no rarity, so rarity reaches the text only through the values
      // scaled_effect writes into the effect.
      EXPECT_EQ(client::describe_effect(client::scaled_effect(row.effect, kRarities[r])), row.texts[r]);
    }
  }
}

// Legendary scales the amount of ChanceBuffKindAttack by 3, so 3 becomes 9. The kind and the 40%
// chance pass through, and the result is still the same variant, as CardEffect's equality
// confirms.
TEST(EffectText, ScalingKeepsVariantAndUnscaledFields) {
  const CardEffect scaled =
      client::scaled_effect(CardEffect::ChanceBuffKindAttack{CardKind::Orc, 3, 40.0f}, Rarity::Legendary);
  EXPECT_EQ(scaled, (CardEffect{CardEffect::ChanceBuffKindAttack{CardKind::Orc, 9, 40.0f}}));
}

// Scaling clamps to the int64 range instead of wrapping. kMax × 3 at Legendary stays kMax, kMin ×
// 1.5 at Rare stays kMin, and kMin × 3 at Epic stays kMin.
TEST(EffectText, ScaledAmountsSaturate) {
  constexpr auto kMax = std::numeric_limits<std::int64_t>::max();
  constexpr auto kMin = std::numeric_limits<std::int64_t>::min();
  EXPECT_EQ(client::scaled_effect(CardEffect::BuffSameKindAttack{kMax}, Rarity::Legendary),
            (CardEffect{CardEffect::BuffSameKindAttack{kMax}}));
  EXPECT_EQ(client::scaled_effect(CardEffect::BuffRandomDebuff{1, kMin}, Rarity::Rare),
            (CardEffect{CardEffect::BuffRandomDebuff{1, kMin}}));
  EXPECT_EQ(client::scaled_effect(CardEffect::ChanceBuffSelfAttack{kMin, 1.0f}, Rarity::Epic),
            (CardEffect{CardEffect::ChanceBuffSelfAttack{kMin, 1.0f}}));
}

// 2^40 + 1 needs 41 significant bits, more than a float's 24, so a float round trip would give
// 2^40; the Normal path must hand the amount back unchanged.
TEST(EffectText, NormalCardsKeepValuesSinglePrecisionWouldLose) {
  const std::int64_t beyond_float = (std::int64_t{1} << 40) + 1;
  EXPECT_EQ(client::scaled_effect(CardEffect::BuffSameKindAttack{beyond_float}, Rarity::Normal),
            (CardEffect{CardEffect::BuffSameKindAttack{beyond_float}}));
}

// Pairs each trigger listed here with its label; only the first word of a label is capitalised.
TEST(EffectText, TriggerLabels) {
  using common::EffectTrigger;
  const std::pair<EffectTrigger, const char*> labels[] = {
      {EffectTrigger::OnPlay, "On play"},           {EffectTrigger::OnEnemyPlay, "On enemy play"},
      {EffectTrigger::EachTurn, "Each turn"},       {EffectTrigger::OnTouch, "On touch"},
      {EffectTrigger::OnRoundStart, "On round start"}, {EffectTrigger::EachTurnCalculate, "Each turn calculate"},
  };
  for (const auto& [trigger, label] : labels) EXPECT_EQ(client::trigger_label(trigger), label);
}

// shortest_float_text writes the shortest digits that read back as the same float, in plain
// positional form with no exponent and no trailing .0. 1e20f is really 100000002004087734272, but
// its shortest digits are 1e20, so twenty zeros follow the 1. Likewise 1e-5f gives 0.00001 rather
// than its longer binary expansion.
TEST(EffectText, ShortestFloatTextIsPlainDecimal) {
  const std::pair<float, const char*> cases[] = {
      {1.5f, "1.5"},        {2.0f, "2"},          {0.3f, "0.3"},       {-0.25f, "-0.25"},
      {0.0f, "0"},          {1e-5f, "0.00001"},   {-1.25e-6f, "-0.00000125"},
      {1e20f, "100000000000000000000"},           {1.5e17f, "150000000000000000"},
  };
  // The << value prints the input float when a case fails.
  for (const auto& [value, text] : cases) EXPECT_EQ(client::shortest_float_text(value), text) << value;
}

}  // namespace effect_text_test
