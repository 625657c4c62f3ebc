// Description texts of card effects. The numbers come already scaled by the shared
// `common::game::scaled_effect`, the very function the server applies effects with.
#include "game/effect_text.hpp"

#include <fmt/format.h>

#include <array>
#include <cmath>
#include <cstddef>
#include <type_traits>

#include "game.hpp"
#include "word_case.hpp"

namespace client {

namespace {

using common::CardEffect;
using common::Rarity;

// Prints a card kind by its enumerator name as reflection gives it, with no word-case conversion,
// so effect texts show kinds exactly as declared.
std::string_view name_of(common::CardKind kind) { return common::reflect::enum_name(kind); }
// The same for rarities, used by the rarity-change text.
std::string_view name_of(Rarity rarity) { return common::reflect::enum_name(rarity); }

// Expands fmt's exponent form ("1e+20", "1.25e-05") into plain digits.
std::string expand_exponent(const std::string& text, std::size_t e_at) {
  // Works on the mantissa before `e_at` and the signed exponent after it; a leading minus is
  // copied through first and skipped by the digit scan.
  std::string out;
  std::size_t i = 0;
  if (text[0] == '-') {
    out.push_back('-');
    i = 1;
  }
  // `digits` gets every mantissa digit with the point dropped, and `integer_digits` counts those
  // that stood before it: "1.25" gives "125" and 1.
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
  // Where the point falls inside `digits` after shifting by the exponent, which std::stol reads
  // with its sign, "+20" included. For "1.25e-05" this is 1 + (-5) = -4; for "1e+20" it is 1 + 20
  // = 21.
  const long point = static_cast<long>(integer_digits) + std::stol(text.substr(e_at + 1));
  // Point at or before the first digit: "0." followed by -point zeros, so -4 over "125" gives
  // "0.0000125".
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

// fmt's "{}" already yields the shortest text that reads back as the same float; only its switch
// to exponent form for very large or very small magnitudes is undone here.
std::string shortest_float_text(float value) {
  std::string text = fmt::format("{}", value);
  // Infinities and NaN keep fmt's own text and never reach the expansion.
  if (!std::isfinite(value)) return text;
  const std::size_t e_at = text.find('e');
  return e_at == std::string::npos ? text : expand_exponent(text, e_at);
}

// Returns views of string literals, so the result stays valid after the call.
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
  // A value outside the listed enumerators falls out of the switch and gets an empty label.
  return "";
}

// The final `static_assert` depends on `E`, so it fires only for an alternative that reaches the
// last `else`; a variant alternative without its own branch here is a compile error rather than a
// blank text.
std::string describe_effect(const CardEffect& effect) {
  // The chance is printed as stored with "%" written after it, not multiplied: a stored 12.5 reads
  // "12.5% chance to ...".
  const auto pct = [](float chance) { return shortest_float_text(chance); };
  // The generic lambda is instantiated once per variant alternative, with `E` the plain type of
  // the held value.
  return std::visit(
      [&](const auto& e) -> std::string {
        using E = std::decay_t<decltype(e)>;
        // Names differ by branch: `Summon` and `BuffAllNamed` print `card.str()` unchanged,
        // `ChanceSummon` title-cases it, and kinds and rarities use their enumerator names; float
        // factors go through `shortest_float_text`, integers through fmt directly.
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
