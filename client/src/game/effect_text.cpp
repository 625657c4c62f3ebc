// Rarity scaling and description texts of card effects.
//
// Three scales exist, indexed by rarity (Normal, Rare, Epic, Legendary):
//   S1 1 / 1.5 / 2 / 3 in single precision, truncated, rounded or kept as a float per effect;
//   S2 1 / 2 / 3 / 4 in double precision, rounded half away from zero;
//   S3 1.0 / 1.2 / 1.4 / 1.6 in single precision, cut to two decimals.
// The arithmetic mirrors the server's, single-precision quirks included (an Epic bank multiplier
// of 1.5 shows 2.09), so that the face shows what the server applies.
#include "game/effect_text.hpp"

#include <fmt/format.h>

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "game.hpp"
#include "word_case.hpp"

namespace client {

namespace {

using common::CardEffect;
using common::Rarity;

constexpr std::array<float, 4> kS1 = {1.0f, 1.5f, 2.0f, 3.0f};
constexpr std::array<double, 4> kS2 = {1.0, 2.0, 3.0, 4.0};
constexpr std::array<float, 4> kS3 = {1.0f, 1.2f, 1.4f, 1.6f};

std::int64_t s1_truncated(std::int64_t n, Rarity rarity) {
  const float scaled = static_cast<float>(n) * kS1[static_cast<std::size_t>(rarity)];
  return common::game::trunc_to_i64(scaled);
}

std::int64_t s1_rounded(std::int64_t n, Rarity rarity) {
  const float scaled = std::round(static_cast<float>(n) * kS1[static_cast<std::size_t>(rarity)]);
  return common::game::trunc_to_i64(scaled);
}

float s1_float(float p, Rarity rarity) { return p * kS1[static_cast<std::size_t>(rarity)]; }

std::int64_t s2(std::int64_t n, Rarity rarity) {
  return common::game::round_to_i64(static_cast<double>(n) * kS2[static_cast<std::size_t>(rarity)]);
}

float s3(float f, Rarity rarity) {
  const float product = kS3[static_cast<std::size_t>(rarity)] * f;
  const float hundredths = std::trunc(product * 100.0f);
  return hundredths / 100.0f;
}

// Scales the numbers of one variant in place.
void scale(CardEffect::BuffSameKindAttack& e, Rarity r) { e.amount = s1_truncated(e.amount, r); }
void scale(CardEffect::BuffSameKindDebuff& e, Rarity r) { e.amount = s1_truncated(e.amount, r); }
void scale(CardEffect::BuffRandomAttack& e, Rarity r) { e.amount = s1_rounded(e.amount, r); }
void scale(CardEffect::BuffRandomDebuff& e, Rarity r) { e.amount = s1_rounded(e.amount, r); }
void scale(CardEffect::ChanceSummon& e, Rarity r) { e.chance = s1_float(e.chance, r); }
void scale(CardEffect::ChanceBuffKindAttack& e, Rarity r) { e.amount = s1_rounded(e.amount, r); }
void scale(CardEffect::ChanceBuffKindDebuff& e, Rarity r) { e.amount = s1_rounded(e.amount, r); }
void scale(CardEffect::BuffSelfAttackPerKind& e, Rarity r) { e.amount = s1_rounded(e.amount, r); }
void scale(CardEffect::BuffSelfDebuffPerKind& e, Rarity r) { e.amount = s1_rounded(e.amount, r); }
void scale(CardEffect::BuffSelfAttackPerEnemyKind& e, Rarity r) { e.amount = s1_rounded(e.amount, r); }
void scale(CardEffect::BuffSelfDebuffPerEnemyKind& e, Rarity r) { e.amount = s1_rounded(e.amount, r); }
void scale(CardEffect::ChanceBuffSelfAttack& e, Rarity r) { e.amount = s2(e.amount, r); }
void scale(CardEffect::ChanceBuffSelfDebuff& e, Rarity r) { e.amount = s2(e.amount, r); }
void scale(CardEffect::MultiplyBank& e, Rarity r) { e.factor = s3(e.factor, r); }
// Every other variant is shown as it is.
void scale(auto&, Rarity) {}

std::string_view name_of(common::CardKind kind) { return common::reflect::enum_name(kind); }
std::string_view name_of(Rarity rarity) { return common::reflect::enum_name(rarity); }

// Expands fmt's exponent form ("1e+20", "1.25e-05") into plain digits.
std::string expand_exponent(const std::string& text, std::size_t e_at) {
  std::string out;
  std::size_t i = 0;
  if (text[0] == '-') {
    out.push_back('-');
    i = 1;
  }
  std::string digits;
  std::size_t integer_digits = 0;
  bool seen_point = false;
  for (; i < e_at; ++i) {
    if (text[i] == '.') {
      seen_point = true;
      continue;
    }
    digits.push_back(text[i]);
    if (!seen_point) ++integer_digits;
  }
  const long point = static_cast<long>(integer_digits) + std::stol(text.substr(e_at + 1));
  if (point <= 0) {
    out += "0.";
    out.append(static_cast<std::size_t>(-point), '0');
    out += digits;
  } else if (static_cast<std::size_t>(point) >= digits.size()) {
    out += digits;
    out.append(static_cast<std::size_t>(point) - digits.size(), '0');
  } else {
    out += digits.substr(0, static_cast<std::size_t>(point));
    out += '.';
    out += digits.substr(static_cast<std::size_t>(point));
  }
  return out;
}

}  // namespace

std::string shortest_float_text(float value) {
  std::string text = fmt::format("{}", value);
  if (!std::isfinite(value)) return text;
  const std::size_t e_at = text.find('e');
  return e_at == std::string::npos ? text : expand_exponent(text, e_at);
}

std::string_view trigger_label(common::EffectTrigger trigger) noexcept {
  using common::EffectTrigger;
  switch (trigger) {
    case EffectTrigger::OnPlay: return "On play";
    case EffectTrigger::OnEnemyPlay: return "On enemy play";
    case EffectTrigger::EachTurn: return "Each turn";
    case EffectTrigger::OnTouch: return "On touch";
    case EffectTrigger::OnRoundStart: return "On round start";
    case EffectTrigger::EachTurnCalculate: return "Each turn calculate";
  }
  return "";
}

CardEffect scaled_effect(const CardEffect& effect, Rarity rarity) {
  CardEffect scaled = effect;
  if (rarity == Rarity::Normal || static_cast<std::size_t>(rarity) >= kS1.size()) return scaled;
  std::visit([rarity](auto& variant) { scale(variant, rarity); }, scaled.v);
  return scaled;
}

std::string describe_effect(const CardEffect& effect) {
  const auto pct = [](float chance) { return shortest_float_text(chance); };
  return std::visit(
      [&](const auto& e) -> std::string {
        using E = std::decay_t<decltype(e)>;
        if constexpr (std::is_same_v<E, CardEffect::ReturnPlayedToDeck>)
          return fmt::format("Return {} random enemy\nplayed card to deck", e.count);
        else if constexpr (std::is_same_v<E, CardEffect::ReturnHandToDeck>)
          return fmt::format("Return {} random enemy\nhand card to deck", e.count);
        else if constexpr (std::is_same_v<E, CardEffect::ExchangePlayed>)
          return "Exchange with random\nenemy played card";
        else if constexpr (std::is_same_v<E, CardEffect::StealFromHand>)
          return "Steal random enemy\ncard from hand";
        else if constexpr (std::is_same_v<E, CardEffect::StealFromDeck>)
          return "Steal random enemy\ncard from deck";
        else if constexpr (std::is_same_v<E, CardEffect::BuffAllNamed>)
          return fmt::format("Buff all {}\n+{} attack each", e.card.str(), e.amount);
        else if constexpr (std::is_same_v<E, CardEffect::BuffSameKindAttack>)
          return fmt::format("Buff same card type\nfor +{} attack each", e.amount);
        else if constexpr (std::is_same_v<E, CardEffect::BuffSameKindDebuff>)
          return fmt::format("Buff same card type\nfor +{} debuff each", e.amount);
        else if constexpr (std::is_same_v<E, CardEffect::BuffRandomAttack>)
          return fmt::format("Buff {} random cards\n+{} attack each", e.count, e.amount);
        else if constexpr (std::is_same_v<E, CardEffect::BuffRandomDebuff>)
          return fmt::format("Buff {} random cards\n+{} debuff each", e.count, e.amount);
        else if constexpr (std::is_same_v<E, CardEffect::AttackFromTotalDebuff>)
          return fmt::format("Buff self attack equal\nto your total debuff x {}", shortest_float_text(e.factor));
        else if constexpr (std::is_same_v<E, CardEffect::DebuffFromTotalAttack>)
          return fmt::format("Buff self debuff equal\nto your total attack x {}", shortest_float_text(e.factor));
        else if constexpr (std::is_same_v<E, CardEffect::DrawCards>)
          return fmt::format("Draw {} cards from your\ndeck", e.count);
        else if constexpr (std::is_same_v<E, CardEffect::StealFromHandAndPlay>)
          return "Steal random enemy card\nfrom hand and play it";
        else if constexpr (std::is_same_v<E, CardEffect::StealFromDeckAndPlay>)
          return "Steal random enemy card\nfrom deck and play it";
        else if constexpr (std::is_same_v<E, CardEffect::Summon>)
          return fmt::format("Summon {}", e.card.str());
        else if constexpr (std::is_same_v<E, CardEffect::ChanceSummon>)
          return fmt::format("{}% chance to\nsummon {}", pct(e.chance), common::to_title_case(e.card.str()));
        else if constexpr (std::is_same_v<E, CardEffect::ChanceBuffKindAttack>)
          return fmt::format("{}% chance to buff\n{} +{} attack each", pct(e.chance), name_of(e.kind), e.amount);
        else if constexpr (std::is_same_v<E, CardEffect::ChanceBuffKindDebuff>)
          return fmt::format("{}% chance to buff\n{} +{} debuff each", pct(e.chance), name_of(e.kind), e.amount);
        else if constexpr (std::is_same_v<E, CardEffect::BuffSelfAttackPerKind>)
          return fmt::format("Buff self +{} attack for\neach {} on the table", e.amount, name_of(e.kind));
        else if constexpr (std::is_same_v<E, CardEffect::BuffSelfDebuffPerKind>)
          return fmt::format("Buff self +{} debuff for\neach {} on the table", e.amount, name_of(e.kind));
        else if constexpr (std::is_same_v<E, CardEffect::BuffSelfAttackPerEnemyKind>)
          return fmt::format("Buff self +{} attack for\neach {} on enemy side", e.amount, name_of(e.kind));
        else if constexpr (std::is_same_v<E, CardEffect::BuffSelfDebuffPerEnemyKind>)
          return fmt::format("Buff self +{} debuff for\neach {} on enemy side", e.amount, name_of(e.kind));
        else if constexpr (std::is_same_v<E, CardEffect::BuffSelfAttackPerEnemyCard>)
          return fmt::format("Buff self +{} attack for\neach card on enemy side", e.amount);
        else if constexpr (std::is_same_v<E, CardEffect::BuffSelfDebuffPerEnemyCard>)
          return fmt::format("Buff self +{} debuff for\neach card on enemy side", e.amount);
        else if constexpr (std::is_same_v<E, CardEffect::ChanceBuffSelfAttack>)
          return fmt::format("{}% chance to\nbuff self +{} attack", pct(e.chance), e.amount);
        else if constexpr (std::is_same_v<E, CardEffect::ChanceBuffSelfDebuff>)
          return fmt::format("{}% chance to\nbuff self +{} debuff", pct(e.chance), e.amount);
        else if constexpr (std::is_same_v<E, CardEffect::ChanceChangeRarity>)
          return fmt::format("{}% chance to change\nrandom card rarity to\n{} and trigger it", pct(e.chance),
                             name_of(e.rarity));
        else if constexpr (std::is_same_v<E, CardEffect::MultiplyBank>)
          return fmt::format("Multiply bank by {}", shortest_float_text(e.factor));
        else
          static_assert(sizeof(E) == 0, "every effect variant needs a description");
      },
      effect.v);
}

}  // namespace client
