// Who a bot is: its public profile by difficulty, its prize, and the decks it plays with.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "catalogue.hpp"
#include "common.hpp"
#include "rng.hpp"

namespace server {

// Player ids starting with this are bots; registration refuses them.
inline constexpr std::string_view kBotIdPrefix = "#bot-";

common::PlayerPublicProfile bot_profile(common::Rarity difficulty, std::string_view match_id);

// 32 collectable cards, each drawn uniformly from the catalogue with a rarity drawn from the
// difficulty's mix (Normal: all Normal; Rare: 3/4 Normal; Epic: 1/5 Normal, 3/10 Rare, half Epic;
// Legendary: all Legendary).
std::vector<common::Card> generate_deck(const Catalogue& catalogue, common::Rarity difficulty,
                                        Rng& rng);

// Item reward cap of a win against this bot: 1 for Normal up to 4 for Legendary.
inline std::int16_t bot_reward_tier(common::Rarity difficulty) {
  return static_cast<std::int16_t>(static_cast<int>(difficulty) + 1);
}

}  // namespace server
