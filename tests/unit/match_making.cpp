// Pure parts of match-making: Elo changes, the ranked window and pairing order, chat limits,
// the flood bucket and bot profiles.
#include <gtest/gtest.h>

#include <chrono>

#include "match/bot_profile.hpp"
#include "play/chat_limits.hpp"
#include "match/elo.hpp"
#include "net/flood_guard.hpp"
#include "play/search_queues.hpp"

namespace match_making_test {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Each case gives rating a, rating b, a's score and a's expected change. The second check plays
// the same game from b's side and wants the exact negation, so the two changes always sum to zero.
// The values fit 32 × (score − 1/(1 + 10^((b − a)/400))), rounded. For example, 1000 beating 1200
// gives 32 × 0.76 ≈ 24.3, so 24, and a draw gives 32 × 0.26 ≈ 8.3, so 8. When 3000 beats 0 the
// result rounds to 0.
TEST(Elo, ChangesAreRoundedAndSumToZero) {
  struct Case {
    std::int64_t a, b;
    double score;
    std::int64_t delta;
  };
  const Case cases[] = {
      {1000, 1000, 1.0, 16}, {1000, 1000, 0.0, -16}, {1000, 1200, 1.0, 24},
      {1200, 1000, 0.0, -24}, {1000, 1200, 0.5, 8},  {1200, 1000, 0.5, -8},
      {1000, 1000, 0.5, 0},   {3000, 0, 1.0, 0},     {0, 3000, 1.0, 32},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(server::elo_delta(c.a, c.b, c.score), c.delta) << c.a << " v " << c.b << " " << c.score;
    EXPECT_EQ(server::elo_delta(c.b, c.a, 1.0 - c.score), -c.delta);
  }
}

// Builds a searcher whose player name is "p" followed by the id, so remove_player("p2") in the
// open test removes connection 2. The last argument is when the search began, and the ranked
// window grows from it.
server::Searcher searcher(std::uint64_t id, std::int64_t rating, Clock::time_point since) {
  return server::Searcher{id, "p" + std::to_string(id), rating, since};
}

TEST(SearchQueues, RankedPairsTheClosestWithinTheOldestsWindow) {
  const auto t0 = Clock::now();
  server::SearchQueues q;
  q.add(server::QueueKind::Ranked, searcher(1, 1000, t0));
  q.add(server::QueueKind::Ranked, searcher(2, 1300, t0 + 1s));
  // The comment below puts the window at 300 after 20 s, so it starts at 100. One second in,
  // searcher 1's window is 110, far short of the 300 gap.
  EXPECT_FALSE(q.next_ranked(t0 + 1s).has_value());
  // The window grows by 10 per whole second waited: 300 after 20 s.
  EXPECT_FALSE(q.next_ranked(t0 + 19999ms).has_value());
  // Equal gaps go to the earlier searcher.
  q.add(server::QueueKind::Ranked, searcher(3, 1080, t0 + 2s));
  q.add(server::QueueKind::Ranked, searcher(4, 920, t0 + 3s));
  // At 5 s searcher 1 has waited 5 s, for a window of 150. That holds both 3 (1080) and 4 (920),
  // each 80 away. The tie goes to 3, who joined first, and searcher 1 keeps the first seat.
  auto pair = q.next_ranked(t0 + 5s);
  ASSERT_TRUE(pair.has_value());
  EXPECT_EQ(pair->first.connection, 1u);
  EXPECT_EQ(pair->second.connection, 3u);
  // Left: 2 (1300), 4 (920) and a newcomer 5 (1050), 130 from 4. Nobody's window holds anybody
  // at 5 s; at 6 s searcher 4 has waited 3 s (window 130) and takes 5, keeping seat 0.
  q.add(server::QueueKind::Ranked, searcher(5, 1050, t0 + 4s));
  // Searcher 4 has waited only 2 s here, a window of 120, short of the 130 gap. Searcher 2's
  // window of 140 reaches nobody either.
  EXPECT_FALSE(q.next_ranked(t0 + 5s).has_value());
  auto later = q.next_ranked(t0 + 6s);
  ASSERT_TRUE(later.has_value());
  EXPECT_EQ(later->first.connection, 4u);
  EXPECT_EQ(later->second.connection, 5u);
  // Only searcher 2 stays queued.
  EXPECT_EQ(q.size(), 1u);
}

TEST(SearchQueues, OpenIsFirstInFirstOutAndAPlayerSearchesOnce) {
  const auto t0 = Clock::now();
  server::SearchQueues q;
  q.add(server::QueueKind::Open, searcher(1, 0, t0));
  // A lone searcher yields no pair.
  EXPECT_FALSE(q.next_open().has_value());
  q.add(server::QueueKind::Open, searcher(2, 5000, t0));
  q.add(server::QueueKind::Open, searcher(3, 0, t0));
  // Removal goes by player name. The second call finds nothing and returns false.
  EXPECT_TRUE(q.remove_player("p2"));
  EXPECT_FALSE(q.remove_player("p2"));
  auto pair = q.next_open();
  ASSERT_TRUE(pair.has_value());
  EXPECT_EQ(pair->first.connection, 1u);
  EXPECT_EQ(pair->second.connection, 3u);
  EXPECT_EQ(q.size(), 0u);
}

// The length bound is checked with 200 and 201 ASCII characters. Surrounding spaces pass but
// all-space text fails, tab and DEL are refused, and Cyrillic letters pass.
TEST(ChatLimits, TextRules) {
  EXPECT_TRUE(server::chat_text_allowed("gg"));
  EXPECT_TRUE(server::chat_text_allowed(std::string(200, 'x')));
  EXPECT_TRUE(server::chat_text_allowed(" a "));
  EXPECT_TRUE(server::chat_text_allowed("Привет"));
  EXPECT_FALSE(server::chat_text_allowed(""));
  EXPECT_FALSE(server::chat_text_allowed(std::string(201, 'x')));
  EXPECT_FALSE(server::chat_text_allowed("   "));
  EXPECT_FALSE(server::chat_text_allowed("tab\there"));
  EXPECT_FALSE(server::chat_text_allowed("del\x7f"));
}

TEST(ChatLimits, FivePerTenSecondsAndOneWarningPerWindow) {
  using V = server::ChatRate::Verdict;
  server::ChatRate rate;
  for (int i = 0; i < 5; ++i) EXPECT_EQ(rate.check(1000 + i), V::Relay);
  EXPECT_EQ(rate.check(2000), V::DropAndWarn);
  EXPECT_EQ(rate.check(3000), V::Drop);
  EXPECT_EQ(rate.check(10'999), V::Drop);       // the first message is 10 s old only at 11 000
  // The message at 1 000 is now exactly 10 s old, which frees one slot.
  EXPECT_EQ(rate.check(11'000), V::Relay);
  EXPECT_EQ(rate.check(11'000), V::Drop);      // full again; the warning of 2 000 still holds
  for (int i = 0; i < 4; ++i) EXPECT_EQ(rate.check(12'001), V::Relay);  // 1 001..1 004 expired
  EXPECT_EQ(rate.check(12'002), V::DropAndWarn);  // a new window, a new warning
}

// The guard allows 400 admissions at once and then regains one per 10 ms, which is 100 per second.
TEST(FloodGuard, FourHundredAtOnceThenAHundredPerSecond) {
  server::FloodGuard guard;
  const auto t0 = Clock::now();
  for (int i = 0; i < 400; ++i) ASSERT_TRUE(guard.admit(t0)) << i;
  EXPECT_FALSE(guard.admit(t0));
  // After 10 ms exactly one admission has returned.
  EXPECT_TRUE(guard.admit(t0 + 10ms));
  EXPECT_FALSE(guard.admit(t0 + 10ms));
  // The guard was empty at 10 ms, so 1 000 ms later it holds exactly 100 again.
  for (int i = 0; i < 100; ++i) EXPECT_TRUE(guard.admit(t0 + 1010ms)) << i;
  EXPECT_FALSE(guard.admit(t0 + 1010ms));
}

// The id is "#bot-" plus the given string, and each rarity picks its own name. The Legendary bot
// rates 1400, and the Rare one starts with zero games.
TEST(BotProfile, NamesAndRatingsByDifficulty) {
  EXPECT_EQ(server::bot_profile(common::Rarity::Normal, "m3").id, "#bot-m3");
  EXPECT_EQ(server::bot_profile(common::Rarity::Normal, "m3").name, "Apprentice");
  EXPECT_EQ(server::bot_profile(common::Rarity::Rare, "m3").name, "Journeyman");
  EXPECT_EQ(server::bot_profile(common::Rarity::Epic, "m3").name, "Master");
  EXPECT_EQ(server::bot_profile(common::Rarity::Legendary, "m3").name, "Grandmaster");
  EXPECT_EQ(server::bot_profile(common::Rarity::Legendary, "m3").rating, 1400);
  EXPECT_EQ(server::bot_profile(common::Rarity::Rare, "m3").games, 0u);
}

}  // namespace match_making_test
