// Effective card values, scores, round labels and the card and item collections.
#include "game.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace common::game {

namespace {

constexpr auto kMin = std::numeric_limits<std::int64_t>::min();
constexpr auto kMax = std::numeric_limits<std::int64_t>::max();

// 2^63 is exactly representable; every double below it and at or above -2^63 fits in an i64.
constexpr double kTwoPow63 = 9223372036854775808.0;

std::int64_t saturate_integral(double whole) noexcept {
  if (std::isnan(whole)) return 0;
  if (whole >= kTwoPow63) return kMax;
  if (whole < -kTwoPow63) return kMin;
  return static_cast<std::int64_t>(whole);
}

bool scales_with_rarity(const Card& card) noexcept {
  return !card.kinds.contains(CardKind::Special) && !card.kinds.contains(CardKind::Hero) &&
         card.rarity != Rarity::Normal;
}

std::int64_t effective(const Card& card, std::int64_t base, std::int64_t bonus) noexcept {
  if (!scales_with_rarity(card)) return saturating_add(base, bonus);
  const double scaled = static_cast<double>(base) * static_cast<double>(rarity_multiplier(card.rarity));
  return saturating_add(round_to_i64(scaled), bonus);
}

}  // namespace

std::int64_t rarity_multiplier(Rarity rarity) noexcept {
  switch (rarity) {
    case Rarity::Normal: return 1;
    case Rarity::Rare: return 2;
    case Rarity::Epic: return 3;
    case Rarity::Legendary: return 4;
  }
  return 1;
}

std::int64_t round_to_i64(double value) noexcept { return saturate_integral(std::round(value)); }

std::int64_t trunc_to_i64(double value) noexcept { return saturate_integral(std::trunc(value)); }

std::int64_t saturating_add(std::int64_t a, std::int64_t b) noexcept {
  std::int64_t sum = 0;
  if (!__builtin_add_overflow(a, b, &sum)) return sum;
  return b > 0 ? kMax : kMin;
}

std::int64_t saturating_sub(std::int64_t a, std::int64_t b) noexcept {
  std::int64_t difference = 0;
  if (!__builtin_sub_overflow(a, b, &difference)) return difference;
  return b < 0 ? kMax : kMin;
}

std::int64_t attack(const Card& card) noexcept { return effective(card, card.attack, card.attack_buff); }

std::int64_t debuff(const Card& card) noexcept { return effective(card, card.debuff, card.debuff_buff); }

std::string_view round_label(const GameResult& result, std::string_view player_id) noexcept {
  if (const auto* winner = result.get_if<GameResult::Winner>())
    return winner->player == player_id ? "Win" : "Lose";
  return "Draw";
}

void insert(CardCollection& collection, const Id& id, Card card) {
  collection.map.insert_or_assign(id, card);
  collection.vec.push_back(std::move(card));
}

void add(ItemCollection& collection, ItemStack stack) {
  auto same_item = [&](const ItemStack& held) { return held.item.ty == stack.item.ty; };
  if (auto held = std::ranges::find_if(collection.vec, same_item); held != collection.vec.end()) {
    held->num = held->num > std::numeric_limits<std::uint64_t>::max() - stack.num
                    ? std::numeric_limits<std::uint64_t>::max()
                    : held->num + stack.num;
    collection.map.insert_or_assign(held->item.ty, held->num);
    return;
  }
  collection.map.insert_or_assign(stack.item.ty, stack.num);
  collection.vec.push_back(std::move(stack));
}

}  // namespace common::game
