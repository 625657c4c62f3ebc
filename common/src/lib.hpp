// Logging set-up shared by the client and the practice server.
//
// Records go to one file ("log.txt" for the client), one line each:
//   "[" RFC 3339 UTC time with whole seconds and "Z" " " LEVEL padded to 5 " " target "]" " " message
// The level filter comes from LOG_LEVEL (default info). Before init() every record is dropped,
// so library code and tests can log freely.
//
// Tests that assert log texts call capture_for_tests() instead of init(): records then go to
// memory and can be read back as exact lines or as (level, target, message) triples:
//
//   auto log = common::logging::capture_for_tests();
//   run_the_code();
//   EXPECT_THAT(log->records(), testing::Contains(common::logging::Record{
//       common::logging::Level::Error, "client::app", "Error writing local cfg file: ..."}));
#pragma once

#include <fmt/format.h>

#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "expected.hpp"

namespace common::logging {

enum class Level : int { Trace = 0, Debug = 1, Info = 2, Warn = 3, Error = 4, Off = 5 };

// True when a record at `level` would be written.
bool enabled(Level level) noexcept;

// Writes one record (already formatted message) if `level` passes the filter.
void emit(Level level, std::string_view target, std::string_view message);

template <class... Args>
void log(Level level, std::string_view target, fmt::format_string<Args...> f, Args&&... args) {
  if (enabled(level)) emit(level, target, fmt::format(f, std::forward<Args>(args)...));
}
template <class... Args>
void error(std::string_view target, fmt::format_string<Args...> f, Args&&... args) {
  log(Level::Error, target, f, std::forward<Args>(args)...);
}
template <class... Args>
void warn(std::string_view target, fmt::format_string<Args...> f, Args&&... args) {
  log(Level::Warn, target, f, std::forward<Args>(args)...);
}
template <class... Args>
void info(std::string_view target, fmt::format_string<Args...> f, Args&&... args) {
  log(Level::Info, target, f, std::forward<Args>(args)...);
}
template <class... Args>
void debug(std::string_view target, fmt::format_string<Args...> f, Args&&... args) {
  log(Level::Debug, target, f, std::forward<Args>(args)...);
}
template <class... Args>
void trace(std::string_view target, fmt::format_string<Args...> f, Args&&... args) {
  log(Level::Trace, target, f, std::forward<Args>(args)...);
}

// ---- set-up ----------------------------------------------------------------------------------

// The filter chosen for a LOG_LEVEL value. `rejected` holds a value that names no level (the
// filter is then Info); the caller reports it once logging runs.
struct LevelChoice {
  Level level = Level::Info;
  std::optional<std::string> rejected;
};

// Interprets a LOG_LEVEL value (nullptr = unset): "off", "error", "warn", "info", "debug" or
// "trace" in any letter case. Unset or invalid UTF-8 quietly means Info.
LevelChoice choose_level(const char* value);

// Creates (truncates) the log file at `path`, installs it as the only destination and sets the
// filter from LOG_LEVEL. An unknown LOG_LEVEL is reported as a warning record
// "Unknown LOG_LEVEL {value}, using info" with target "common::lib".
// Fails with a description when the file cannot be created; logging then stays as it was.
common::expected<void, std::string> init(const std::string& path = "log.txt");

// One log line without its line break, exactly as written to the file.
std::string format_line(std::chrono::system_clock::time_point time, Level level,
                        std::string_view target, std::string_view message);

// ---- test hook -------------------------------------------------------------------------------

struct Record {
  Level level;
  std::string target;
  std::string message;
  friend bool operator==(const Record&, const Record&) = default;
};

// Collects the records written while it is installed. Safe to read while other threads log.
class Capture {
 public:
  std::vector<Record> records() const;
  // Full lines as they would appear in the file, without line breaks.
  std::vector<std::string> lines() const;
  // Messages only, in order; handy for EXPECT_THAT(..., Contains("...")).
  std::vector<std::string> messages() const;
  void clear();

  void add(Record record, std::string line);  // called by the logging back end

 private:
  mutable std::mutex lock_;
  std::vector<Record> records_;
  std::vector<std::string> lines_;
};

// Replaces the current destination by a fresh in-memory capture with the given filter.
// The capture stays installed until the next init() or capture_for_tests().
std::shared_ptr<Capture> capture_for_tests(Level level = Level::Trace);

}  // namespace common::logging
