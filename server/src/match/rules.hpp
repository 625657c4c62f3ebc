// The practice server's game constants and the timings of a match. Everything a rule of the match,
// the crafting bench or the market counts with is named here once.
#pragma once

#include <array>
#include <cstdint>

#include "game.hpp"

namespace server::rules {

inline constexpr int kDeckSize = common::game::kDeckSize;
inline constexpr auto kBidAmounts = common::game::kBidAmounts;
inline constexpr std::int64_t kMinBid = 10;  // default bid, and the gold a PvP search needs

inline constexpr int kFirstHand = 10;  // cards drawn at the start of round 1
inline constexpr int kRoundDraw = 2;   // cards drawn at the start of rounds 2 and 3
inline constexpr int kMaxDepth = 3;    // deepest chained effect resolution
inline constexpr std::int64_t kBankCap = 10;  // the bank never exceeds 10 x its starting value

inline constexpr std::int64_t kEloK = 32;
// Rating gap the ranked queue allows: 100 plus 10 per whole second waited.
inline constexpr std::int64_t kRatedWindowBase = 100;
inline constexpr std::int64_t kRatedWindowPerSecond = 10;
// Gold for beating a Normal, Rare, Epic, Legendary bot.
inline constexpr std::array<std::int64_t, 4> kBotPrize = {5, 10, 20, 40};

inline constexpr std::size_t kChatMinBytes = 1;
inline constexpr std::size_t kChatMaxBytes = 200;
inline constexpr int kChatBurst = 5;                   // messages ...
inline constexpr std::int64_t kChatWindowMs = 10'000;  // ... per this window

inline constexpr std::size_t kMarketPage = 100;
inline constexpr std::int64_t kMinPrice = 1;
inline constexpr std::int64_t kMaxPrice = 999'999;
inline constexpr std::array<std::int64_t, 3> kLotHours = {6, 12, 24};
inline constexpr std::size_t kMaxLotsPerSeller = 50;

}  // namespace server::rules

namespace server {

// Every timer of a match, in milliseconds; tests shorten them.
struct MatchTimings {
  std::int64_t bid_ms = 20'000;         // bidding time
  std::int64_t turn_ms = 30'000;        // time for one move
  std::int64_t slack_ms = 1'000;        // a deadline's timer fires this long after it
  std::int64_t round_pause_ms = 3'000;  // between a round's end and the next round's start
  std::int64_t bot_delay_ms = 1'500;    // a bot's bid and each bot move come this long after
  // How long a seat whose connection closed is held for the player's return; 0 ends the match at
  // once, as a surrender would.
  std::int64_t reconnect_ms = 60'000;
};

}  // namespace server
