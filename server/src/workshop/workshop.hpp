// The crafting bench and the upgrade table: which cards can be crafted and from what, what an
// upgrade costs, and the chance that a stake buys. The packet handlers that use these are
// GameService members defined in workshop.cpp.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "match/catalogue.hpp"
#include "common.hpp"

namespace server::workshop {

inline constexpr std::string_view kCannotCraft = "This card cannot be crafted";
inline constexpr std::string_view kNotEnoughMaterials = "Not enough materials";

// The card a player may craft: it exists, is listed, is not "Penalty" and has a recipe (an empty
// one crafts for free). Null otherwise.
const common::Card* craftable_card(const Catalogue& catalogue, std::string_view id);

// One entry per item id, in the order of first appearance, counts summed (saturating).
std::vector<std::pair<common::Id, std::uint64_t>> merge_recipe(const common::Recipe& recipe);

// Gold that makes the upgrade from `rarity` certain: 200 x 3^r x clamp(tier, 1, 4) for
// Normal, Rare and Epic; 0 for Legendary (there is nothing above it).
std::int64_t upgrade_cost(common::Rarity rarity, common::Tier tier);

// Hundredths of a percent bought by staking `amount` against `cost`: 0 for nothing staked,
// 10 000 from the full cost on, proportional (rounded down) between.
std::int64_t upgrade_hundredths(std::int64_t amount, std::int64_t cost);

// The quote for an upgrade of card `id` at `rarity` with `amount` staked, in percent; 0 for a
// Legendary or unknown card.
float upgrade_chance(const Catalogue& catalogue, std::string_view id, common::Rarity rarity, std::int64_t amount);

}  // namespace server::workshop
