// The collection a new account starts with: a ready deck of exactly 32 cards, a backpack with
// duplicates over all four rarities, a few item stacks and some gold.
#pragma once

#include <cstdint>
#include <random>

#include "store/account_store.hpp"
#include "match/catalogue.hpp"

namespace server {

inline constexpr std::int64_t kDeckSize = 32;
inline constexpr std::int64_t kStartingGold = 1000;
inline constexpr std::int64_t kStartingRating = 1000;

StoredInventory make_starter_inventory(const Catalogue& catalogue, std::mt19937_64& rng);

}  // namespace server
