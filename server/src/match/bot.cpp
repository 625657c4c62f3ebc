// Bot strategies (see bot.hpp).
#include "match/bot.hpp"

#include <algorithm>
#include <limits>
#include <optional>
#include <vector>

namespace server {
namespace {

const MatchAction kPass{MatchAction::Kind::Pass, {}};

// What a played card is worth to keep: attack + debuff of its current data.
std::int64_t worth(const MatchEngine& m, int seat, const MatchAction& action) {
  const auto value = [](const common::Card& c) { return common::game::attack(c) + common::game::debuff(c); };
  if (action.kind == MatchAction::Kind::PlayHero) {
    const auto hero = m.hero(seat);
    return hero ? value(hero->card) : 0;
  }
  for (const auto& view : m.hand(seat))
    if (view.id == action.card) return value(view.card);
  return 0;
}

// The match after `seat` makes this move and everything up to the next turn has happened.
MatchEngine sim(const MatchEngine& m, int seat, const MatchAction& action, std::uint64_t seed) {
  MatchEngine copy = m.simulation(seed);
  copy.act(seat, action, m.move_end());
  return copy;
}

// The first of the candidates with the largest value.
template <class Value>
MatchAction best_by(const std::vector<MatchAction>& candidates, Value value) {
  const MatchAction* best = &candidates.front();
  std::int64_t best_value = std::numeric_limits<std::int64_t>::min();
  for (const auto& c : candidates) {
    const std::int64_t v = value(c);
    if (v > best_value) {
      best_value = v;
      best = &c;
    }
  }
  return *best;
}

}  // namespace

MatchAction choose_bot_move(MatchEngine& match, int seat, common::Rarity difficulty) {
  const std::uint64_t seed = match.draw_seed();
  const int opponent = 1 - seat;
  std::vector<MatchAction> candidates = match.legal_actions(seat);
  std::erase(candidates, kPass);
  if (candidates.empty()) return kPass;
  const bool opponent_passed = match.has_passed(opponent);
  if (opponent_passed && match.margin(seat) > 0) return kPass;

  const auto margin_after = [&](const MatchAction& c) { return sim(match, seat, c, seed).margin(seat); };
  const bool looks_ahead = difficulty == common::Rarity::Epic || difficulty == common::Rarity::Legendary;
  if (!looks_ahead) return best_by(candidates, margin_after);

  if (opponent_passed) {
    // Win the round with the cheapest card that does it.
    std::optional<MatchAction> cheapest;
    std::int64_t cheapest_worth = 0;
    for (const auto& c : candidates) {
      if (margin_after(c) <= 0) continue;
      const std::int64_t w = worth(match, seat, c);
      if (!cheapest || w < cheapest_worth) {
        cheapest = c;
        cheapest_worth = w;
      }
    }
    if (cheapest) return *cheapest;
    // Concede an early round and keep the cards, unless the opponent already won one.
    if (match.round() <= 2 && match.round_wins(opponent) == 0) return kPass;
    return best_by(candidates, margin_after);
  }
  // The opponent answers with his best reply: a hand card, his hero, or a pass.
  return best_by(candidates, [&](const MatchAction& c) {
    const MatchEngine after = sim(match, seat, c, seed);
    const auto replies = after.legal_actions(opponent);
    if (replies.empty()) return after.margin(seat);
    std::int64_t worst = std::numeric_limits<std::int64_t>::max();
    for (const auto& r : replies) worst = std::min(worst, sim(after, opponent, r, seed).margin(seat));
    return worst;
  });
}

}  // namespace server
