// The practice server's match timing options: accepted values land in the timings, bad ones are
// refused with a message naming the option, and options not given keep the defaults (a seat is
// held a minute for a player whose connection dropped).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lobby/options.hpp"

namespace server_options_test {

// Seconds options are expected in milliseconds, multiplied by 1000. Cases may leave out
// reconnect_ms and get the one-minute default.
struct Case {
  std::vector<const char*> args;
  bool accepted;
  std::int64_t bid_ms;
  std::int64_t turn_ms;
  std::int64_t bot_delay_ms;
  std::int64_t round_pause_ms;
  std::string error_part;  // for refusals
  std::int64_t reconnect_ms = 60000;  // the default: a minute
};

TEST(ServerOptions, MatchTimings) {
  // A default MatchTimings supplies the expected value for every option a case does not set.
  const server::MatchTimings d;
  // The cases cover the limits: a negative bot delay is refused, 600000 ms of round pause is
  // accepted and 600001 refused, turn seconds of 0 is refused, bid seconds of 3601 is refused, and
  // reconnect seconds of 0 is accepted.
  const std::vector<Case> cases{
      {{}, true, d.bid_ms, d.turn_ms, d.bot_delay_ms, d.round_pause_ms, ""},
      {{"--turn-seconds", "5"}, true, d.bid_ms, 5000, d.bot_delay_ms, d.round_pause_ms, ""},
      {{"--bid-seconds", "60"}, true, 60000, d.turn_ms, d.bot_delay_ms, d.round_pause_ms, ""},
      {{"--bot-delay-ms", "0", "--round-pause-ms", "4500"}, true, d.bid_ms, d.turn_ms, 0, 4500, ""},
      {{"--bot-delay-ms", "250", "--turn-seconds", "12"}, true, d.bid_ms, 12000, 250, d.round_pause_ms, ""},
      {{"--round-pause-ms", "600000"}, true, d.bid_ms, d.turn_ms, d.bot_delay_ms, 600000, ""},
      {{"--bot-delay-ms", "-1"}, false, 0, 0, 0, 0, "invalid bot-delay-ms: -1"},
      {{"--round-pause-ms", "600001"}, false, 0, 0, 0, 0, "invalid round-pause-ms: 600001"},
      {{"--bot-delay-ms", "1s"}, false, 0, 0, 0, 0, "invalid bot-delay-ms: 1s"},
      {{"--round-pause-ms"}, false, 0, 0, 0, 0, "--round-pause-ms needs a value"},
      {{"--turn-seconds", "0"}, false, 0, 0, 0, 0, "invalid turn seconds: 0"},
      {{"--bid-seconds", "3601"}, false, 0, 0, 0, 0, "invalid bid seconds: 3601"},
      {{"--reconnect-seconds", "0"}, true, d.bid_ms, d.turn_ms, d.bot_delay_ms, d.round_pause_ms, "", 0},
      {{"--reconnect-seconds", "90"}, true, d.bid_ms, d.turn_ms, d.bot_delay_ms, d.round_pause_ms, "", 90000},
      {{"--reconnect-seconds", "-1"}, false, 0, 0, 0, 0, "invalid reconnect seconds: -1"},
  };
  for (const Case& c : cases) {
    std::string shown;
    // The joined arguments label each failure with the command line it came from.
    for (const char* a : c.args) shown += std::string(a) + " ";
    // Options are parsed over a default-constructed ServerOptions base.
    const auto parsed = server::parse_options(c.args, server::ServerOptions{});
    ASSERT_EQ(parsed.has_value(), c.accepted) << shown;
    if (!c.accepted) {
      // For refusals the whole message is compared, so a change in its wording fails the test.
      EXPECT_EQ(parsed.error(), c.error_part) << shown;
      continue;
    }
    EXPECT_EQ(parsed->timings.turn_ms, c.turn_ms) << shown;
    EXPECT_EQ(parsed->timings.bot_delay_ms, c.bot_delay_ms) << shown;
    EXPECT_EQ(parsed->timings.round_pause_ms, c.round_pause_ms) << shown;
    EXPECT_EQ(parsed->timings.bid_ms, c.bid_ms) << shown;
    EXPECT_EQ(parsed->timings.reconnect_ms, c.reconnect_ms) << shown;
  }
}

}  // namespace server_options_test
