// Item rewards of a match end: each roll takes one catalogue item of tier at most the cap,
// uniformly, and equal items merge into one stack.
#pragma once

#include <cstdint>
#include <vector>

#include "match/catalogue.hpp"
#include "common.hpp"
#include "match/rng.hpp"

namespace server {

std::vector<common::ItemStack> roll_items(const Catalogue& catalogue, Rng& rng, int rolls,
                                          std::int16_t max_tier);

}  // namespace server
