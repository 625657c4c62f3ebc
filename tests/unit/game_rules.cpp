// Effective card values, scores, round labels and the card and item collections.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <vector>

#include "common.hpp"
#include "game.hpp"

namespace game_rules_test {

using common::Card;
using common::CardKind;
using common::Rarity;
namespace game = common::game;

// Extremes used to check that effective values and scores saturate rather than wrap.
constexpr auto kMin = std::numeric_limits<std::int64_t>::min();
constexpr auto kMax = std::numeric_limits<std::int64_t>::max();

// Builds an Orc card by default, so rarity scaling applies; a Hero or Special kind in the set
// turns scaling off. Every card built here has the same id.
Card make_card(Rarity rarity, std::int64_t attack, std::int64_t attack_buff, std::int64_t debuff,
               std::int64_t debuff_buff, common::KindSet kinds = {CardKind::Orc}) {
  Card card;
  card.id = "Grunt";
  card.rarity = rarity;
  card.attack = attack;
  card.attack_buff = attack_buff;
  card.debuff = debuff;
  card.debuff_buff = debuff_buff;
  card.kinds = std::move(kinds);
  return card;
}

// One card with its expected effective attack and debuff.
struct EffectiveCase {
  const char* what;
  Card card;
  std::int64_t attack;
  std::int64_t debuff;
};

TEST(GameRules, EffectiveAttackAndDebuff) {
  // Effective value = base × rarity multiplier (1, 2, 3, 4), then the buff added, each step
  // clamped to int64. Rare 5 with +2 gives 5×2+2 = 12, and its debuff -3×2+1 = -5. Hero and
  // Special cards keep base + buff even at Legendary or Epic, so 5+2 = 7. Because the bonus comes
  // after the clamp, (kMax/2+1)×2 saturates to kMax and then -10 gives kMax-10. kMin + kMax fits,
  // so that debuff is exactly -1.
  const EffectiveCase cases[] = {
      {"normal keeps base", make_card(Rarity::Normal, 5, 2, 3, 1), 7, 4},
      {"rare doubles base only", make_card(Rarity::Rare, 5, 2, -3, 1), 12, -5},
      {"epic triples", make_card(Rarity::Epic, 5, 0, 4, -1), 15, 11},
      {"legendary quadruples", make_card(Rarity::Legendary, 5, 2, 0, 0), 22, 0},
      {"hero is never scaled", make_card(Rarity::Legendary, 5, 2, 3, 0, {CardKind::Hero}), 7, 3},
      {"special is never scaled", make_card(Rarity::Epic, 5, 2, 3, 0, {CardKind::Special, CardKind::Elf}), 7, 3},
      {"negative base scales", make_card(Rarity::Legendary, -7, 1, -1, 0), -27, -4},
      {"scaled base saturates high", make_card(Rarity::Rare, kMax / 2 + 1, 0, kMax, -5), kMax, kMax - 5},
      {"scaled base saturates low", make_card(Rarity::Legendary, kMin, 0, kMin / 2, 0), kMin, kMin},
      {"bonus saturates high", make_card(Rarity::Normal, kMax, 1, kMax - 1, 10), kMax, kMax},
      {"bonus saturates low", make_card(Rarity::Normal, kMin, -1, kMin, kMax), kMin, -1},
      {"bonus added after scaling", make_card(Rarity::Rare, kMax / 2 + 1, -10, 0, 0), kMax - 10, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(game::attack(c.card), c.attack);
    EXPECT_EQ(game::debuff(c.card), c.debuff);
  }
}

// round_to_i64 rounds halves away from zero, and 2.4999 stays 2. Out-of-range values and
// infinities clamp to kMax or kMin, and NaN gives 0. -2^63 is exactly representable as a double,
// so it yields kMin. trunc_to_i64 cuts toward zero, so -4.9 becomes -4.
TEST(GameRules, RoundingIsHalfAwayFromZeroAndSaturating) {
  EXPECT_EQ(game::round_to_i64(2.5), 3);
  EXPECT_EQ(game::round_to_i64(-2.5), -3);
  EXPECT_EQ(game::round_to_i64(2.4999), 2);
  EXPECT_EQ(game::round_to_i64(9.3e18), kMax);
  EXPECT_EQ(game::round_to_i64(-9.3e18), kMin);
  EXPECT_EQ(game::round_to_i64(-9223372036854775808.0), kMin);
  EXPECT_EQ(game::round_to_i64(std::numeric_limits<double>::infinity()), kMax);
  EXPECT_EQ(game::round_to_i64(std::numeric_limits<double>::quiet_NaN()), 0);
  EXPECT_EQ(game::trunc_to_i64(-4.9), -4);
  EXPECT_EQ(game::trunc_to_i64(-std::numeric_limits<double>::infinity()), kMin);
}

// Rows of cards for each side and the expected score for the own side.
struct ScoreCase {
  const char* what;
  std::vector<Card> own;
  std::vector<Card> opposing;
  std::int64_t score;
};

// Score = sum of own effective attack − sum of opposing effective debuff, saturating. Own
// legendary 22 plus normal 3 is 25; minus the opposing normal's debuff 3, that gives 22. With no
// own cards, 0 − (4 + 3) = -7. Against huge, its kMax attack is ignored, and 3 − kMin saturates to
// kMax.
TEST(GameRules, Score) {
  const Card legendary = make_card(Rarity::Legendary, 5, 2, 1, 0);  // attack 22, debuff 4
  const Card normal = make_card(Rarity::Normal, 3, 0, 2, 1);        // attack 3, debuff 3
  const Card huge = make_card(Rarity::Normal, kMax, 0, kMin, 0);
  const ScoreCase cases[] = {
      {"both empty", {}, {}, 0},
      {"own attack minus opposing debuff", {legendary, normal}, {normal}, 22},
      {"empty own row goes negative", {}, {legendary, normal}, -7},
      {"opposing attack does not count", {normal}, {huge}, kMax},
      {"attack sum saturates", {huge, huge, normal}, {}, kMax},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(game::score(c.own, c.opposing), c.score);
  }
}

// The overload taking a member pointer reads each Card through it. Epic attack 2×3 = 6 against
// Rare debuff 4×2+1 = 9 gives −3.
TEST(GameRules, ScoreReadsWrappedCardsThroughProjection) {
  struct Shown {
    Card card;
  };
  const std::vector<Shown> own = {{make_card(Rarity::Epic, 2, 0, 0, 0)}};
  const std::vector<Shown> opposing = {{make_card(Rarity::Rare, 0, 0, 4, 1)}};
  EXPECT_EQ(game::score(own, opposing, &Shown::card), 6 - 9);
}

// The label compares the winner's name with the given player name; Draw gives Draw whoever asks.
TEST(GameRules, RoundLabel) {
  using common::GameResult;
  EXPECT_EQ(game::round_label(GameResult::Winner{"me", 10, 4}, "me"), "Win");
  EXPECT_EQ(game::round_label(GameResult::Winner{"them", 10, 4}, "me"), "Lose");
  EXPECT_EQ(game::round_label(GameResult::Draw{}, "me"), "Draw");
}

// insert overwrites the map entry for a repeated key but appends to vec every time. After two
// inserts under c1 the map holds one card and vec holds two, so map and vec sizes need not match.
TEST(GameRules, CardCollectionKeepsEveryInsertInTheList) {
  common::CardCollection collection;
  Card first = make_card(Rarity::Normal, 1, 0, 0, 0);
  Card second = make_card(Rarity::Rare, 2, 0, 0, 0);
  game::insert(collection, "c1", first);
  game::insert(collection, "c1", second);
  ASSERT_EQ(collection.map.size(), 1u);
  EXPECT_EQ(collection.map.at("c1"), second);
  EXPECT_EQ(collection.vec, (std::vector<Card>{first, second}));
}

// add merges stacks by the item's id and keeps the first stack's place in vec. It mirrors the
// total count into map, so 3 + 4 Gem gives 7. Counts saturate at the uint64 maximum, so 1 + max
// stays max instead of wrapping to 0.
TEST(GameRules, ItemCollectionMergesStacksById) {
  common::ItemCollection items;
  const common::Item gem{"Gem", common::Tier{2}, std::nullopt};
  const common::Item ore{"Ore", common::Tier{1}, std::nullopt};
  game::add(items, {gem, 3});
  game::add(items, {ore, 1});
  game::add(items, {gem, 4});
  ASSERT_EQ(items.vec.size(), 2u);
  EXPECT_EQ(items.vec[0].item, gem);
  EXPECT_EQ(items.vec[0].num, 7u);
  EXPECT_EQ(items.vec[1].num, 1u);
  EXPECT_EQ(items.map.at("Gem"), 7u);
  EXPECT_EQ(items.map.at("Ore"), 1u);

  constexpr auto kMaxCount = std::numeric_limits<std::uint64_t>::max();
  game::add(items, {ore, kMaxCount});
  EXPECT_EQ(items.vec[1].num, kMaxCount);
  EXPECT_EQ(items.map.at("Ore"), kMaxCount);
}

// The merge finds the Gem stack by searching vec and adds 5 to its 2. It then writes the total 7
// into map even though map had no Gem entry.
TEST(GameRules, ItemCollectionMergesIntoStackMissingFromMap) {
  // A collection decoded from the wire need not have its index in step with the list.
  common::ItemCollection items;
  items.vec.push_back({{"Gem", common::Tier{2}, std::nullopt}, 2});
  game::add(items, {{"Gem", common::Tier{2}, std::nullopt}, 5});
  ASSERT_EQ(items.vec.size(), 1u);
  EXPECT_EQ(items.vec[0].num, 7u);
  EXPECT_EQ(items.map.at("Gem"), 7u);
}

}  // namespace game_rules_test
