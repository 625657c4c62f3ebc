// Command-line parsing for gildrake-server (see options.hpp).
#include "lobby/options.hpp"

#include <fmt/format.h>

#include <charconv>
#include <optional>
#include <string_view>

namespace server {
namespace {

// A whole decimal number within [lo, hi], or nothing.
std::optional<std::int64_t> integer_in(std::string_view text, std::int64_t lo, std::int64_t hi) {
  // std::from_chars accepts a leading minus but no plus sign or spaces. Empty text gives
  // invalid_argument and a number beyond int64 gives result_out_of_range, and both end in nothing.
  std::int64_t n = 0;
  const auto* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, n);
  // ptr != end rejects trailing text. For example, "30s" parses 30 but stops at 's', so with [1,
  // 3600] it yields nothing rather than 30, while "30" yields 30.
  if (ec != std::errc{} || ptr != end || n < lo || n > hi) return std::nullopt;
  return n;
}

}  // namespace

std::string usage_text() {
  return R"(Usage: gildrake-server [options]

Practice game server for Gildrake.

Options:
  --bind ADDRESS      address to listen on (default 127.0.0.1)
  --port PORT         TCP port (default 63444; 0 picks a free port and prints it)
  --db FILE           SQLite database of accounts and inventories (default gildrake.db)
  --assets FILE       encoded asset bundle sent to clients (default assets.bin beside the program)
  --content DIR       directory of the card, item and translation JSON files
  --admin PID         give the account PID administrator rights (repeatable)
  --motd TEXT         info message shown to every player after login
  --record FILE       append one line per received packet (time, connection, packet)
  --log FILE          log file (default gildrake-server.log; level from LOG_LEVEL)
  --key-hash-cost C   cost of login key hashing: interactive (default) or minimum (tests only)
  --seed N            base of every random choice (matches, upgrades, starter kits), so a run
                      replays exactly; random when not given
  --turn-seconds N    time for one move in a match (default 30)
  --bid-seconds N     time for the bids at a match's start (default 20)
  --bot-delay-ms N    how long a bot waits before its bid and each move (default 1500)
  --round-pause-ms N  pause between a round's end and the next round (default 3000)
  --reconnect-seconds G
                      how long a match holds the seat of a player whose connection dropped,
                      so that he can come back to the table (default 60; 0: the match ends at once)
  --help              show this text
)";
}

common::expected<ServerOptions, std::string> parse_options(std::span<const char* const> args,
                                                           ServerOptions o) {
  // Arguments are read left to right, and a repeated option overwrites the earlier value, except
  // --admin, which adds to a set, so a duplicate PID collapses. --help only sets a flag and
  // parsing goes on, so a later bad option still returns an error.
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string_view arg = args[i];
    if (arg == "--help" || arg == "-h") {
      o.help = true;
      continue;
    }
    // This takes the next argument as the value by advancing i, so the loop skips it. The value is
    // used as written even when it starts with "--": "--motd --port" sets the motd to "--port".
    const auto value = [&]() -> common::expected<std::string_view, std::string> {
      if (i + 1 >= args.size()) return common::unexpected(fmt::format("{} needs a value", arg));
      return std::string_view(args[++i]);
    };
    // Only the options in this list take a value. The last else below handles --key-hash-cost, so
    // a name added here without its own branch is parsed as a key hash cost.
    if (arg == "--bind" || arg == "--port" || arg == "--db" || arg == "--assets" ||
        arg == "--content" || arg == "--admin" || arg == "--motd" || arg == "--record" ||
        arg == "--log" || arg == "--key-hash-cost" || arg == "--seed" ||
        arg == "--turn-seconds" || arg == "--bid-seconds" || arg == "--bot-delay-ms" || arg == "--round-pause-ms" ||
        arg == "--reconnect-seconds") {
      auto v = value();
      if (!v) return common::unexpected(v.error());
      if (arg == "--bind") {
        o.bind = *v;
      } else if (arg == "--port") {
        // Parsing into an unsigned value rejects a minus sign, and the range check runs before the
        // narrowing cast. "70000" is refused, while "0" is kept and means a free port.
        unsigned port = 0;
        const auto* end = v->data() + v->size();
        const auto [ptr, ec] = std::from_chars(v->data(), end, port);
        if (ec != std::errc{} || ptr != end || port > 65535)
          return common::unexpected(fmt::format("invalid port: {}", *v));
        o.port = static_cast<std::uint16_t>(port);
      } else if (arg == "--db") {
        o.db = *v;
      } else if (arg == "--assets") {
        o.assets = *v;
      } else if (arg == "--content") {
        o.content = *v;
      } else if (arg == "--admin") {
        // An empty PID, as in --admin "", is refused rather than added to the admin set.
        if (v->empty()) return common::unexpected(std::string("--admin needs a player id"));
        o.admins.emplace(*v);
      } else if (arg == "--motd") {
        o.motd = std::string(*v);
      } else if (arg == "--record") {
        o.record = std::filesystem::path(*v);
      } else if (arg == "--log") {
        o.log = *v;
      } else if (arg == "--seed") {
        // Any 64-bit unsigned value is accepted, 0 included. "-1" is refused because unsigned
        // parsing takes no sign.
        std::uint64_t seed = 0;
        const auto* end = v->data() + v->size();
        const auto [ptr, ec] = std::from_chars(v->data(), end, seed);
        if (ec != std::errc{} || ptr != end) return common::unexpected(fmt::format("invalid seed: {}", *v));
        o.seed = seed;
      } else if (arg == "--turn-seconds" || arg == "--bid-seconds") {
        const bool turn = arg == "--turn-seconds";
        // The limit is 1 to 3600 seconds, stored as milliseconds: "45" becomes 45000, and 3600
        // becomes 3600000, which fits easily.
        const auto seconds = integer_in(*v, 1, 3600);
        if (!seconds) return common::unexpected(fmt::format("invalid {} seconds: {}", turn ? "turn" : "bid", *v));
        (turn ? o.timings.turn_ms : o.timings.bid_ms) = *seconds * 1000;
      } else if (arg == "--reconnect-seconds") {
        // Unlike the turn and bid times, 0 is allowed here and means a match ends at once when a
        // connection drops.
        const auto seconds = integer_in(*v, 0, 3600);
        if (!seconds) return common::unexpected(fmt::format("invalid reconnect seconds: {}", *v));
        o.timings.reconnect_ms = *seconds * 1000;
      } else if (arg == "--bot-delay-ms" || arg == "--round-pause-ms") {
        // These values are already in milliseconds and are kept as given. substr(2) drops the
        // dashes from the error text, as in "invalid bot-delay-ms: x".
        const auto ms = integer_in(*v, 0, 600'000);
        if (!ms) return common::unexpected(fmt::format("invalid {}: {}", arg.substr(2), *v));
        (arg == "--bot-delay-ms" ? o.timings.bot_delay_ms : o.timings.round_pause_ms) = *ms;
      } else {
        // The match is exact and case-sensitive, so "Interactive" is refused.
        if (*v == "interactive") o.key_hash_cost = KeyHashCost::Interactive;
        else if (*v == "minimum") o.key_hash_cost = KeyHashCost::Minimum;
        else return common::unexpected(fmt::format("invalid key hash cost: {}", *v));
      }
      // i already points at the value, so the loop's increment moves on to the next option.
      continue;
    }
    // Anything else, including a bare word with no leading dashes, ends parsing with an error.
    return common::unexpected(fmt::format("unknown option: {}", arg));
  }
  // Fields never named on the command line keep the values passed in as defaults.
  return o;
}

}  // namespace server
