// Effective card values, effect scaling, scores, round labels and the card and item collections.
#include "game.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <limits>
#include <variant>

namespace common::game {

namespace {

constexpr auto kMin = std::numeric_limits<std::int64_t>::min();
constexpr auto kMax = std::numeric_limits<std::int64_t>::max();

// 2^63 is exactly representable; every double below it and at or above -2^63 fits in an i64.
constexpr double kTwoPow63 = 9223372036854775808.0;

// -2^63 itself is exact and converts directly; only values strictly below it saturate to kMin.
std::int64_t saturate_integral(double whole) noexcept {
  if (std::isnan(whole)) return 0;
  if (whole >= kTwoPow63) return kMax;
  if (whole < -kTwoPow63) return kMin;
  return static_cast<std::int64_t>(whole);
}

// Special and Hero cards, and every Normal card, take their values unscaled.
bool scales_with_rarity(const Card& card) noexcept {
  return !card.kinds.contains(CardKind::Special) && !card.kinds.contains(CardKind::Hero) &&
         card.rarity != Rarity::Normal;
}

// Rare card, base 5, bonus 3: 5 * 2 = 10, plus 3 gives 13; the product goes through double and is
// rounded before the saturating add.
std::int64_t effective(const Card& card, std::int64_t base, std::int64_t bonus) noexcept {
  if (!scales_with_rarity(card)) return saturating_add(base, bonus);
  const double scaled = static_cast<double>(base) * static_cast<double>(rarity_multiplier(card.rarity));
  return saturating_add(round_to_i64(scaled), bonus);
}

constexpr std::array<float, 4> kS1 = {1.0f, 1.5f, 2.0f, 3.0f};
constexpr std::array<double, 4> kS2 = {1.0, 2.0, 3.0, 4.0};
constexpr std::array<float, 4> kS3 = {1.0f, 1.2f, 1.4f, 1.6f};

// Rare (1.5) with n = 3: 4.5 truncates to 4.
std::int64_t s1_truncated(std::int64_t n, Rarity rarity) {
  const float scaled = static_cast<float>(n) * kS1[static_cast<std::size_t>(rarity)];
  return trunc_to_i64(scaled);
}

// Same product as s1_truncated but rounded half away from zero first: Rare with n = 3 gives 4.5,
// which rounds to 5.
std::int64_t s1_rounded(std::int64_t n, Rarity rarity) {
  const float scaled = std::round(static_cast<float>(n) * kS1[static_cast<std::size_t>(rarity)]);
  return trunc_to_i64(scaled);
}

float s1_float(float p, Rarity rarity) { return p * kS1[static_cast<std::size_t>(rarity)]; }

// Rare with n = 7: 7 * 2.0 = 14.
std::int64_t s2(std::int64_t n, Rarity rarity) {
  return round_to_i64(static_cast<double>(n) * kS2[static_cast<std::size_t>(rarity)]);
}

// The product is scaled to hundredths and truncated, so any float error below the second decimal
// is cut downward, never rounded up.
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
// The chance stays a float; no rounding.
void scale(CardEffect::ChanceSummon& e, Rarity r) { e.chance = s1_float(e.chance, r); }
void scale(CardEffect::ChanceBuffKindAttack& e, Rarity r) { e.amount = s1_rounded(e.amount, r); }
void scale(CardEffect::ChanceBuffKindDebuff& e, Rarity r) { e.amount = s1_rounded(e.amount, r); }
void scale(CardEffect::BuffSelfAttackPerKind& e, Rarity r) { e.amount = s1_rounded(e.amount, r); }
void scale(CardEffect::BuffSelfDebuffPerKind& e, Rarity r) { e.amount = s1_rounded(e.amount, r); }
void scale(CardEffect::BuffSelfAttackPerEnemyKind& e, Rarity r) { e.amount = s1_rounded(e.amount, r); }
void scale(CardEffect::BuffSelfDebuffPerEnemyKind& e, Rarity r) { e.amount = s1_rounded(e.amount, r); }
// These two use the double-precision S2 scale, not S1.
void scale(CardEffect::ChanceBuffSelfAttack& e, Rarity r) { e.amount = s2(e.amount, r); }
void scale(CardEffect::ChanceBuffSelfDebuff& e, Rarity r) { e.amount = s2(e.amount, r); }
// The bank factor uses S3, whose multipliers grow far less than S1's.
void scale(CardEffect::MultiplyBank& e, Rarity r) { e.factor = s3(e.factor, r); }
// Every other variant keeps its numbers.
void scale(auto&, Rarity) {}

}  // namespace

// Works on a copy, so the caller's effect is never changed.
CardEffect scaled_effect(const CardEffect& effect, Rarity rarity) {
  CardEffect scaled = effect;
  // A rarity whose value indexes past the four-entry tables is returned unscaled, like Normal.
  if (rarity == Rarity::Normal || static_cast<std::size_t>(rarity) >= kS1.size()) return scaled;
  // Overload resolution sends each variant with its own scale overload there, and every other
  // variant to the generic no-op.
  std::visit([rarity](auto& variant) { scale(variant, rarity); }, scaled.v);
  return scaled;
}

std::int64_t rarity_multiplier(Rarity rarity) noexcept {
  switch (rarity) {
    case Rarity::Normal: return 1;
    case Rarity::Rare: return 2;
    case Rarity::Epic: return 3;
    case Rarity::Legendary: return 4;
  }
  // Reached only for a value outside the named rarities, which then counts as Normal.
  return 1;
}

std::int64_t round_to_i64(double value) noexcept { return saturate_integral(std::round(value)); }

std::int64_t trunc_to_i64(double value) noexcept { return saturate_integral(std::trunc(value)); }

std::int64_t saturating_add(std::int64_t a, std::int64_t b) noexcept {
  std::int64_t sum = 0;
  if (!__builtin_add_overflow(a, b, &sum)) return sum;
  // Overflow needs a and b of the same sign, so the sign of b tells the direction.
  return b > 0 ? kMax : kMin;
}

std::int64_t saturating_sub(std::int64_t a, std::int64_t b) noexcept {
  std::int64_t difference = 0;
  if (!__builtin_sub_overflow(a, b, &difference)) return difference;
  // a - b overflows upward only when b is negative.
  return b < 0 ? kMax : kMin;
}

std::int64_t attack(const Card& card) noexcept { return effective(card, card.attack, card.attack_buff); }

std::int64_t debuff(const Card& card) noexcept { return effective(card, card.debuff, card.debuff_buff); }

std::string_view round_label(const GameResult& result, std::string_view player_id) noexcept {
  // Any result that is not a Winner, whatever alternative it holds, reads as a draw.
  if (const auto* winner = result.get_if<GameResult::Winner>())
    return winner->player == player_id ? "Win" : "Lose";
  return "Draw";
}

void insert(CardCollection& collection, const Id& id, Card card) {
  // The map gets a copy first, because the card is moved into the list on the next line.
  collection.map.insert_or_assign(id, card);
  collection.vec.push_back(std::move(card));
}

void add(ItemCollection& collection, ItemStack stack) {
  auto same_item = [&](const ItemStack& held) { return held.item.ty == stack.item.ty; };
  if (auto held = std::ranges::find_if(collection.vec, same_item); held != collection.vec.end()) {
    // Held max - 1 plus 5 clamps to max instead of wrapping.
    held->num = held->num > std::numeric_limits<std::uint64_t>::max() - stack.num
                    ? std::numeric_limits<std::uint64_t>::max()
                    : held->num + stack.num;
    collection.map.insert_or_assign(held->item.ty, held->num);
    return;
  }
  // The map is written before the push_back, which moves `stack` away.
  collection.map.insert_or_assign(stack.item.ty, stack.num);
  collection.vec.push_back(std::move(stack));
}

}  // namespace common::game
