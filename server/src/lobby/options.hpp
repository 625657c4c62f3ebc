// Command-line options of the practice server.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>

#include "expected.hpp"
#include "store/key_hash.hpp"
#include "match/rules.hpp"

namespace server {

struct ServerOptions {
  std::string bind = "127.0.0.1";
  std::uint16_t port = 63444;  // 0 picks a free port
  std::filesystem::path db = "gildrake.db";
  std::filesystem::path assets;   // encoded asset bundle
  std::filesystem::path content;  // directory of the content JSON files
  std::set<std::string> admins;   // player ids with administrator rights
  std::optional<std::string> motd;
  std::optional<std::filesystem::path> record;  // one line per received packet
  std::filesystem::path log = "gildrake-server.log";
  KeyHashCost key_hash_cost = KeyHashCost::Interactive;
  // Base of every random stream; drawn from std::random_device at start when not given.
  std::optional<std::uint64_t> seed;
  MatchTimings timings;
  // Added to the wall clock wherever the rules read it (tests jump past market expiry with it).
  std::shared_ptr<std::atomic<std::int64_t>> clock_offset_ms;
  bool help = false;
};

// Parses argv[1..]; `defaults` supplies the values of options that are not given.
common::expected<ServerOptions, std::string> parse_options(std::span<const char* const> args,
                                                           ServerOptions defaults);

std::string usage_text();

}  // namespace server
