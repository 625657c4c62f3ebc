// Who a bot is: its public profile by difficulty and the reward tier of beating it. (Its deck is
// drawn by the match engine from the difficulty's rarity mix.)
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "common.hpp"

namespace server {

// Player ids starting with this are bots; registration refuses them.
inline constexpr std::string_view kBotIdPrefix = "#bot-";

common::PlayerPublicProfile bot_profile(common::Rarity difficulty, std::string_view match_id);

// Item reward cap of a win against this bot: 1 for Normal up to 4 for Legendary.
inline std::int16_t bot_reward_tier(common::Rarity difficulty) {
  return static_cast<std::int16_t>(static_cast<int>(difficulty) + 1);
}

}  // namespace server
