// Elo rating change of a PvP match end, K = 32, rounded half away from zero. The winner's gain is
// the loser's loss, so ratings only move between players.
#pragma once

#include <cmath>
#include <cstdint>

#include "game.hpp"
#include "match/rules.hpp"

namespace server {

// Change for player a (rating ra) against b (rating rb); `score` is 1 win, 0.5 draw, 0 loss.
// Player b's change is the negation.
inline std::int64_t elo_delta(std::int64_t ra, std::int64_t rb, double score) {
  const double expected = 1.0 / (1.0 + std::pow(10.0, static_cast<double>(rb - ra) / 400.0));
  return common::game::round_to_i64(static_cast<double>(rules::kEloK) * (score - expected));
}

}  // namespace server
