// The bots' decisions: greedy for Normal and Rare, one move of look-ahead for Epic and Legendary.
// A bot judges moves by playing them out on look-ahead copies of the match; the copies draw from a
// generator seeded with one value of the match's stream per bot turn, so the bot cannot foresee
// the real rolls and the match still replays exactly from its seed. The house sees every card.
#pragma once

#include <cstdint>

#include "common.hpp"
#include "match/match_engine.hpp"

namespace server {

inline constexpr std::int64_t kBotBid = 100;

// The move of the bot in `seat`, whose turn it is (Pass when it has nothing to play). Draws one
// value from the match's generator whatever it decides.
MatchAction choose_bot_move(MatchEngine& match, int seat, common::Rarity difficulty);

}  // namespace server
