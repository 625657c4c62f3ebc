// Bot decisions on laid-out tables: the greedy bot plays its strongest card unless it already
// leads a passed opponent; the look-ahead bot wins a round with its cheapest sufficient card and
// concedes an early round it cannot win.
#include <gtest/gtest.h>

#include "match/bot.hpp"
#include "match_fixture.hpp"

namespace match_bots_test {

using namespace match_fixture;
using server::MatchAction;

struct Case {
  const char* what;
  common::Rarity difficulty;
  std::vector<std::int64_t> enemy_row;  // ada's row (ada has passed)
  std::vector<std::int64_t> own_row;    // bo's row
  std::vector<std::int64_t> hand;       // bo's hand, t10, t11, ...
  int round;
  int enemy_round_wins;
  MatchAction expected;
};

TEST(MatchBots, DecideByStrategy) {
  const auto cat = catalogue();
  const MatchAction pass{MatchAction::Kind::Pass, {}};
  const auto play = [](const char* id) { return MatchAction{MatchAction::Kind::PlayCard, Id(id)}; };
  const Case cases[] = {
      {"greedy plays the first of its strongest cards", Rarity::Normal, {2}, {}, {2, 5, 5}, 1, 0, play("t11")},
      {"greedy passes while it leads a passed opponent", Rarity::Rare, {2}, {5}, {2, 5, 5}, 1, 0, pass},
      {"look-ahead wins with the cheapest card that does it", Rarity::Epic, {3}, {}, {2, 4, 9}, 1, 0, play("t11")},
      {"look-ahead concedes an early round it cannot win", Rarity::Legendary, {20}, {}, {1, 1}, 1, 0, pass},
      {"look-ahead fights once the opponent has won a round", Rarity::Legendary, {20}, {}, {1, 2}, 2, 1, play("t11")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<server::TablePlace> places;
    int n = 1;
    for (auto a : c.enemy_row)
      places.push_back({Id("t" + std::to_string(n++)), make_card("A" + std::to_string(a), {CardKind::Human}, a), 0, Where::Row});
    n = 5;
    for (auto a : c.own_row)
      places.push_back({Id("t" + std::to_string(n++)), make_card("B" + std::to_string(a), {CardKind::Orc}, a), 1, Where::Row});
    n = 10;
    for (auto a : c.hand)
      places.push_back({Id("t" + std::to_string(n++)), make_card("C" + std::to_string(a), {CardKind::Elf}, a), 1, Where::Hand});
    auto setup = table(*cat, places);
    setup.turn = 1;
    setup.passed = {true, false};
    setup.round = c.round;
    setup.round_wins = {c.enemy_round_wins, 0};
    auto match = server::MatchEngine::from_table(setup, kNow);
    const auto before = match;
    EXPECT_EQ(server::choose_bot_move(match, 1, c.difficulty), c.expected);
    // Deciding draws one value of the match's stream and changes nothing else.
    auto reference = before;
    reference.draw_seed();
    EXPECT_EQ(match.draw_seed(), reference.draw_seed());
    EXPECT_EQ(match.hand(1).size(), c.hand.size());
  }
}

}  // namespace match_bots_test
