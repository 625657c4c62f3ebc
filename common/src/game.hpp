// Game arithmetic that the client and the server must agree on to the unit: effective attack and
// debuff of a card, the score of one side, the label of a finished round, and the two small
// collections through which cards and item stacks travel.
//
// Every conversion and sum saturates at the i64 limits instead of overflowing, so a card built
// with extreme numbers shows the nearest representable value rather than a wrapped one.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <ranges>
#include <string_view>

#include "common.hpp"

namespace common::game {

inline constexpr int kRounds = 3;
inline constexpr int kDeckSize = 32;
inline constexpr std::array<std::int64_t, 9> kBidAmounts = {10, 20, 50, 100, 200, 500, 1000, 2000, 5000};

// Normal 1, Rare 2, Epic 3, Legendary 4.
std::int64_t rarity_multiplier(Rarity rarity) noexcept;

// Rounds half away from zero and converts, saturating at the i64 limits; NaN gives 0.
std::int64_t round_to_i64(double value) noexcept;
// Truncates toward zero and converts, saturating at the i64 limits; NaN gives 0.
std::int64_t trunc_to_i64(double value) noexcept;

std::int64_t saturating_add(std::int64_t a, std::int64_t b) noexcept;
std::int64_t saturating_sub(std::int64_t a, std::int64_t b) noexcept;

// Effective values: the base scaled by the rarity multiplier (not for Special or Hero cards),
// plus the unscaled bonus.
std::int64_t attack(const Card& card) noexcept;
std::int64_t debuff(const Card& card) noexcept;

// Sum of attack over the own row minus sum of debuff over the opposing row. `card_of` maps an
// element of either range to its `Card`, so rows of wrapper types can be scored directly.
template <std::ranges::input_range OwnRow, std::ranges::input_range OpposingRow,
          class CardOf = std::identity>
std::int64_t score(const OwnRow& own_row, const OpposingRow& opposing_row, CardOf card_of = {}) {
  std::int64_t total_attack = 0;
  for (const auto& element : own_row)
    total_attack = saturating_add(total_attack, attack(std::invoke(card_of, element)));
  std::int64_t total_debuff = 0;
  for (const auto& element : opposing_row)
    total_debuff = saturating_add(total_debuff, debuff(std::invoke(card_of, element)));
  return saturating_sub(total_attack, total_debuff);
}

// The same effect with its numbers scaled for a card of `rarity` (Normal cards keep theirs): what
// the card face prints and what the server applies. Three scales, by rarity Normal/Rare/Epic/Legendary:
//   S1 1 / 1.5 / 2 / 3 in single precision, truncated, rounded or kept as a float per effect;
//   S2 1 / 2 / 3 / 4 in double precision, rounded half away from zero;
//   S3 1.0 / 1.2 / 1.4 / 1.6 in single precision, cut to two decimals (an Epic 1.5 gives 2.09).
CardEffect scaled_effect(const CardEffect& effect, Rarity rarity);

// "Win", "Lose" or "Draw" from the point of view of `player_id`.
std::string_view round_label(const GameResult& result, std::string_view player_id) noexcept;

// Sets the map entry of `id` to the card (replacing an earlier one) and appends the card to the
// list in every case, so the list may hold a card twice while the map holds it once.
void insert(CardCollection& collection, const Id& id, Card card);

// Merges into the stack of the same item id when there is one (its count grows, saturating),
// otherwise appends the stack. `map` holds the total count per item id afterwards.
void add(ItemCollection& collection, ItemStack stack);

}  // namespace common::game
