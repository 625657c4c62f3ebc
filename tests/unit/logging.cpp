// Log line layout, LOG_LEVEL handling, the log file life cycle and the in-memory capture.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "lib.hpp"

namespace logging_test {

namespace fs = std::filesystem;
using common::logging::Level;
using common::logging::Record;
using testing::ElementsAre;

class LoggingTest : public testing::Test {
 protected:
  void SetUp() override {
    // The process id and test name keep runs of different processes and tests apart inside the
    // shared temporary directory.
    dir_ = fs::path(testing::TempDir()) /
           ("gildrake_logging_" + std::to_string(::getpid()) + "_" +
            testing::UnitTest::GetInstance()->current_test_info()->name());
    // Clears whatever an earlier, interrupted run left at the same path, so each test's files
    // start out absent.
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    // init reads the level from the environment, so an inherited LOG_LEVEL would change what every
    // test here sees.
    unsetenv("LOG_LEVEL");
  }
  void TearDown() override {
    // Tests set LOG_LEVEL themselves; clearing it keeps the next test on the unset default, which
    // is info.
    unsetenv("LOG_LEVEL");
    common::logging::capture_for_tests(Level::Off);  // detach the file before removing it
    fs::remove_all(dir_);
  }

  // Returns the file's lines without their newlines; a missing or unreadable file makes getline
  // fail at once, giving an empty vector so size checks fail.
  static std::vector<std::string> read_lines(const fs::path& path) {
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }

  fs::path dir_;
};

// The time is 1700000000 s plus 999 ms, yet every line shows :20, so the fraction is dropped
// rather than rounded up. Each level name is padded to five characters, and an empty message still
// leaves the space after the bracket.
TEST(LogLine, LayoutPerLevelInUtcWithWholeSeconds) {
  // A local zone far from UTC makes a local-time slip visible.
  setenv("TZ", "XST-05:30", 1);
  // tzset makes the C library pick up the new TZ. In POSIX notation XST-05:30 is five and a half
  // hours ahead of UTC, so local formatting would show 03:43:20 on the next day instead of
  // 22:13:20.
  tzset();
  using namespace std::chrono;
  const auto t = system_clock::time_point(seconds(1700000000) + milliseconds(999));
  struct Case {
    Level level;
    const char* line;
  };
  const Case cases[] = {
      {Level::Error, "[2023-11-14T22:13:20Z ERROR client::app] boom: 1"},
      {Level::Warn, "[2023-11-14T22:13:20Z WARN  client::app] boom: 1"},
      {Level::Info, "[2023-11-14T22:13:20Z INFO  client::app] boom: 1"},
      {Level::Debug, "[2023-11-14T22:13:20Z DEBUG client::app] boom: 1"},
      {Level::Trace, "[2023-11-14T22:13:20Z TRACE client::app] boom: 1"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(common::logging::format_line(t, c.level, "client::app", "boom: 1"), c.line);
  }
  // The epoch plus five seconds checks the zero-padded date and that a longer target is written as
  // given.
  EXPECT_EQ(common::logging::format_line(system_clock::time_point(seconds(5)), Level::Info,
                                         "common::protocol::codec", ""),
            "[1970-01-01T00:00:05Z INFO  common::protocol::codec] ");
  // Restores the zone for later tests in the same process; only non-fatal EXPECT checks come
  // before it.
  unsetenv("TZ");
  tzset();
}

// Names match without regard to case. An unset variable gives info with nothing rejected. Other
// unknown text gives info and keeps the raw text in rejected, and whitespace is not trimmed.
TEST(LogLevel, ChoiceFromEnvironmentValue) {
  struct Case {
    const char* value;
    Level level;
    std::optional<std::string> rejected;
  };
  const Case cases[] = {
      {nullptr, Level::Info, std::nullopt},
      {"Debug", Level::Debug, std::nullopt},
      {"DEBUG", Level::Debug, std::nullopt},
      {"off", Level::Off, std::nullopt},
      {"OFF", Level::Off, std::nullopt},
      {"error", Level::Error, std::nullopt},
      {"Warn", Level::Warn, std::nullopt},
      {"info", Level::Info, std::nullopt},
      {"tRaCe", Level::Trace, std::nullopt},
      {"warning", Level::Info, "warning"},
      {" info", Level::Info, " info"},
      {"", Level::Info, ""},
      {"\xff\xfe", Level::Info, std::nullopt},  // not UTF-8: quietly info
  };
  for (const auto& c : cases) {
    const auto choice = common::logging::choose_level(c.value);
    // Labels each failure with the value tried; streaming a null char pointer is not allowed,
    // hence the placeholder.
    SCOPED_TRACE(c.value ? c.value : "(unset)");
    EXPECT_EQ(choice.level, c.level);
    EXPECT_EQ(choice.rejected, c.rejected);
  }
}

// The file starts with one line from an earlier run, so exactly one line afterwards shows that
// init truncates it; the trace record is dropped because debug is the chosen level.
TEST_F(LoggingTest, InitTruncatesFileAndAppliesLevel) {
  const fs::path file = dir_ / "log.txt";
  std::ofstream(file) << "left over from the last run\n";
  setenv("LOG_LEVEL", "debug", 1);

  ASSERT_TRUE(common::logging::init(file.string()).has_value());
  common::logging::debug("client::network", "Connected to {}", "127.0.0.1:63444");
  common::logging::trace("client::network", "too chatty");
  // Read while still installed: every record must already be on disk.
  const auto lines = read_lines(file);

  ASSERT_EQ(lines.size(), 1u);
  const std::regex layout(
      R"(\[\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ DEBUG client::network\] Connected to 127\.0\.0\.1:63444)");
  EXPECT_TRUE(std::regex_match(lines[0], layout)) << lines[0];
}

// With Off the file is still created but stays empty, and enabled reports even errors as off.
TEST_F(LoggingTest, OffWritesNothing) {
  const fs::path file = dir_ / "log.txt";
  setenv("LOG_LEVEL", "Off", 1);
  ASSERT_TRUE(common::logging::init(file.string()).has_value());
  common::logging::error("client::app", "not written");
  EXPECT_FALSE(common::logging::enabled(Level::Error));
  ASSERT_TRUE(fs::exists(file));
  EXPECT_EQ(fs::file_size(file), 0u);
}

// An unknown value falls back to info, and the logger logs one warning under its own target before
// any caller's record; the debug record is filtered out, hence two lines.
TEST_F(LoggingTest, UnknownLevelStartsAtInfoAndSaysSo) {
  const fs::path file = dir_ / "log.txt";
  setenv("LOG_LEVEL", "verbose", 1);
  ASSERT_TRUE(common::logging::init(file.string()).has_value());
  common::logging::info("client::app", "shown");
  common::logging::debug("client::app", "hidden");
  const auto lines = read_lines(file);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_THAT(lines[0], testing::EndsWith(" WARN  common::lib] Unknown LOG_LEVEL verbose, using info"));
  EXPECT_THAT(lines[1], testing::EndsWith(" INFO  client::app] shown"));
}

// A regular file stands where a directory is needed, so the log file cannot be created; init must
// return a non-empty error and leave the capture installed before it receiving records.
TEST_F(LoggingTest, UncreatableFileIsAnErrorAndKeepsCurrentDestination) {
  auto capture = common::logging::capture_for_tests(Level::Info);
  const fs::path blocker = dir_ / "plain_file";
  std::ofstream(blocker) << "x";
  const auto result = common::logging::init((blocker / "log.txt").string());
  ASSERT_FALSE(result.has_value());
  EXPECT_FALSE(result.error().empty());
  common::logging::info("client::app", "still here");
  EXPECT_THAT(capture->messages(), ElementsAre("still here"));
}

// At Info the debug record is dropped. records hold level, target and message with its arguments
// already substituted, while lines hold the full formatted text; clear empties what was kept.
TEST_F(LoggingTest, CaptureFiltersAndKeepsRecordsAndLines) {
  auto capture = common::logging::capture_for_tests(Level::Info);
  common::logging::debug("client::table", "dropped");
  common::logging::warn("client::table", "Card {} missing", 7);
  common::logging::error("client::scene::pvp", "bad");
  EXPECT_THAT(capture->records(),
              ElementsAre(Record{Level::Warn, "client::table", "Card 7 missing"},
                          Record{Level::Error, "client::scene::pvp", "bad"}));
  const auto lines = capture->lines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_THAT(lines[0], testing::MatchesRegex(
                            R"(\[[-0-9]+T[:0-9]+Z WARN  client::table\] Card 7 missing)"));
  capture->clear();
  EXPECT_TRUE(capture->records().empty());
}

// Four threads log 500 records each at once. Every one of the 2000 lines must parse whole, and
// each thread's records must appear in the order it wrote them, though threads may interleave.
TEST_F(LoggingTest, ConcurrentWritersProduceWholeLines) {
  const fs::path file = dir_ / "log.txt";
  setenv("LOG_LEVEL", "trace", 1);
  ASSERT_TRUE(common::logging::init(file.string()).has_value());
  constexpr int kThreads = 4;
  constexpr int kPerThread = 500;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t] {
      for (int i = 0; i < kPerThread; ++i) {
        // The 40-character tail lengthens every line, giving a torn write more room to show.
        common::logging::info("client::network", "thread {} record {} {}", t, i,
                              std::string(40, 'x'));
      }
    });
  }
  for (auto& th : threads) th.join();

  const auto lines = read_lines(file);
  ASSERT_EQ(lines.size(), static_cast<std::size_t>(kThreads * kPerThread));
  const std::regex layout(
      R"(\[[-0-9]+T[:0-9]+Z INFO  client::network\] thread (\d) record (\d+) x{40})");
  // next[t] is the record number expected next from thread t; a single-digit thread number
  // suffices because there are four threads.
  std::vector<int> next(kThreads, 0);
  for (const auto& line : lines) {
    std::smatch m;
    ASSERT_TRUE(std::regex_match(line, m, layout)) << line;
    const int t = std::stoi(m[1]);
    EXPECT_EQ(std::stoi(m[2]), next[t]++) << "records of one thread out of order";
  }
}

}  // namespace logging_test
