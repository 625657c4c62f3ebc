// The client's remembered settings: window size and login, stored as pretty JSON in "cfg".
//
// Reading is strict (duplicate keys, trailing values, a missing window or coordinate are refused).
// The login key is written protected with the per-user secret protection; a plain key from an
// older file is accepted and written back protected on the next save. The App owns the record and
// holds its configuration lock around every change and save.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include "expected.hpp"

namespace client {

struct Point {
  float x = 0.0f;
  float y = 0.0f;
  friend bool operator==(const Point&, const Point&) = default;
};

struct LocalConfig {
  Point window{1336.0f, 900.0f};
  std::optional<std::string> key;  // plain in memory, protected on disk
  std::optional<std::string> pid;
  friend bool operator==(const LocalConfig&, const LocalConfig&) = default;
};

// Parses the file's text. A protected key that this user cannot open is dropped with a warning.
common::expected<LocalConfig, std::string> parse_local_config(std::string_view text);

// The pretty file text: two-space indent, keys window/key/pid, null for absent values, floats in
// shortest round-trip form with a fractional part, no trailing line break.
std::string serialise_local_config(const LocalConfig& cfg);

// Defaults when the file is missing, unreadable or not UTF-8 (silently) or does not parse (the
// error is logged; the file is left as it is).
LocalConfig load_local_config(const std::filesystem::path& path);

// Replaces the file atomically and logs the outcome ("Write local cfg" / "Error writing local cfg
// file: {}", target "client::app").
common::expected<void, std::error_code> save_local_config(const std::filesystem::path& path,
                                                          const LocalConfig& cfg);

}  // namespace client
