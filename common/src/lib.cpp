// Logging back end: one spdlog sink (the log file, or an in-memory capture in tests) fed with
// records whose target travels in the record, a fixed line layout, and a flush after every record
// so that a crash never loses the last lines.
#include "lib.hpp"

#include <spdlog/details/log_msg.h>
#include <spdlog/formatter.h>
#include <spdlog/sinks/base_sink.h>
#include <spdlog/sinks/basic_file_sink.h>
#include <utf8proc.h>

#include <array>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <exception>
#include <iterator>

namespace common::logging {
namespace {

// Records below this are dropped; Off until a destination is installed.
std::atomic<Level> g_level{Level::Off};

// Guards only the pointer swap and copy; writes happen outside it on a copied shared_ptr.
std::mutex g_sink_lock;
std::shared_ptr<spdlog::sinks::sink> g_sink;  // guarded by g_sink_lock

spdlog::level::level_enum to_spdlog(Level level) {
  switch (level) {
    case Level::Trace: return spdlog::level::trace;
    case Level::Debug: return spdlog::level::debug;
    case Level::Info: return spdlog::level::info;
    case Level::Warn: return spdlog::level::warn;
    case Level::Error: return spdlog::level::err;
    case Level::Off: break;
  }
  return spdlog::level::off;
}

// Levels above warn, critical among them, read back as Error.
Level from_spdlog(spdlog::level::level_enum level) {
  switch (level) {
    case spdlog::level::trace: return Level::Trace;
    case spdlog::level::debug: return Level::Debug;
    case spdlog::level::info: return Level::Info;
    case spdlog::level::warn: return Level::Warn;
    default: return Level::Error;
  }
}

// Each name is five characters, so the target always starts at the same column.
std::string_view padded_name(Level level) {
  switch (level) {
    case Level::Trace: return "TRACE";
    case Level::Debug: return "DEBUG";
    case Level::Info: return "INFO ";
    case Level::Warn: return "WARN ";
    case Level::Error: return "ERROR";
    case Level::Off: break;
  }
  return "OFF  ";
}

// Generic over the buffer so the spdlog memory buffer and std::string share one layout.
template <class Buffer>
void append_line(Buffer& out, std::chrono::system_clock::time_point time, Level level,
                 std::string_view target, std::string_view message) {
  const std::time_t seconds = static_cast<std::time_t>(
      std::chrono::floor<std::chrono::seconds>(time).time_since_epoch().count());
  std::tm utc{};
  // When conversion fails the zeroed tm prints as "1900-01-00T00:00:00Z".
  if (gmtime_r(&seconds, &utc) == nullptr) utc = std::tm{};
  fmt::format_to(std::back_inserter(out), "[{:04}-{:02}-{:02}T{:02}:{:02}:{:02}Z {} {}] {}",
                 utc.tm_year + 1900, utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min,
                 utc.tm_sec, padded_name(level), target, message);
}

std::string_view view(spdlog::string_view_t s) { return {s.data(), s.size()}; }

// The logger name field of each record carries the target, so one sink serves every target.
class LineFormatter final : public spdlog::formatter {
 public:
  void format(const spdlog::details::log_msg& msg, spdlog::memory_buf_t& dest) override {
    append_line(dest, msg.time, from_spdlog(msg.level), view(msg.logger_name), view(msg.payload));
    dest.push_back('\n');
  }
  // Holds no state, so a fresh instance is a full copy.
  std::unique_ptr<spdlog::formatter> clone() const override {
    return std::make_unique<LineFormatter>();
  }
};

// base_sink<std::mutex> serialises calls to sink_it_; formatter_ is the LineFormatter that install
// sets.
class CaptureSink final : public spdlog::sinks::base_sink<std::mutex> {
 public:
  explicit CaptureSink(std::shared_ptr<Capture> capture) : capture_(std::move(capture)) {}

 protected:
  void sink_it_(const spdlog::details::log_msg& msg) override {
    spdlog::memory_buf_t line;
    formatter_->format(msg, line);
    std::size_t size = line.size();
    // The break is removed so captured lines equal what format_line returns.
    if (size > 0 && line.data()[size - 1] == '\n') --size;
    capture_->add(Record{from_spdlog(msg.level), std::string(view(msg.logger_name)),
                         std::string(view(msg.payload))},
                  std::string(line.data(), size));
  }
  // Records are already in memory; there is nothing to flush.
  void flush_() override {}

 private:
  std::shared_ptr<Capture> capture_;
};

// The formatter is set before the sink is published, so no record is written with another layout;
// the level is raised only after the swap.
void install(std::shared_ptr<spdlog::sinks::sink> sink, Level level) {
  sink->set_formatter(std::make_unique<LineFormatter>());
  {
    std::lock_guard guard(g_sink_lock);
    g_sink = std::move(sink);
  }
  g_level.store(level, std::memory_order_release);
}

// utf8proc_iterate returns a negative value on a malformed sequence; an empty string counts as
// valid.
bool valid_utf8(std::string_view text) {
  const auto* bytes = reinterpret_cast<const utf8proc_uint8_t*>(text.data());
  auto left = static_cast<utf8proc_ssize_t>(text.size());
  while (left > 0) {
    utf8proc_int32_t cp = 0;
    const utf8proc_ssize_t used = utf8proc_iterate(bytes, left, &cp);
    if (used <= 0) return false;
    bytes += used;
    left -= used;
  }
  return true;
}

// Only `a` is lowered, so `b` must already be lower case, as every name in kNames is.
bool equals_ignoring_ascii_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (x != b[i]) return false;
  }
  return true;
}

}  // namespace

bool enabled(Level level) noexcept {
  // Compares by underlying value, Trace 0 to Error 4; with the filter at Off (5) no level passes,
  // and Off itself never does.
  return level != Level::Off && level >= g_level.load(std::memory_order_relaxed);
}

void emit(Level level, std::string_view target, std::string_view message) {
  if (!enabled(level)) return;
  std::shared_ptr<spdlog::sinks::sink> sink;
  {
    std::lock_guard guard(g_sink_lock);
    // Copying the pointer under the lock keeps the sink alive even if install replaces it while
    // this record is written.
    sink = g_sink;
  }
  if (!sink) return;
  // The target goes in as the logger name; LineFormatter reads it back from there.
  const spdlog::details::log_msg msg(spdlog::string_view_t(target.data(), target.size()),
                                     to_spdlog(level),
                                     spdlog::string_view_t(message.data(), message.size()));
  try {
    sink->log(msg);
    sink->flush();
  } catch (const std::exception& e) {
    // A full disk must not take the program down; say it once where someone may see it.
    static std::atomic<bool> reported{false};
    // exchange returns the earlier flag, so only the first failure reaches stderr.
    if (!reported.exchange(true)) std::fprintf(stderr, "log write failed: %s\n", e.what());
  }
}

LevelChoice choose_level(const char* value) {
  // Unset gives the default: Info with nothing rejected.
  if (value == nullptr) return {};
  const std::string_view text(value);
  if (!valid_utf8(text)) return {};
  static constexpr std::array<std::pair<std::string_view, Level>, 6> kNames{{
      {"off", Level::Off},
      {"error", Level::Error},
      {"warn", Level::Warn},
      {"info", Level::Info},
      {"debug", Level::Debug},
      {"trace", Level::Trace},
  }};
  for (const auto& [name, level] : kNames) {
    if (equals_ignoring_ascii_case(text, name)) return {level, std::nullopt};
  }
  // "WARN" matched above as Warn; "verbose" ends here as Info with "verbose" kept for the warning.
  return {Level::Info, std::string(text)};
}

common::expected<void, std::string> init(const std::string& path) {
  const LevelChoice choice = choose_level(std::getenv("LOG_LEVEL"));
  std::shared_ptr<spdlog::sinks::sink> file;
  try {
    // The file is opened before anything is installed, so a failure leaves the old sink and level
    // untouched.
    file = std::make_shared<spdlog::sinks::basic_file_sink_mt>(path, /*truncate=*/true);
  } catch (const std::exception& e) {
    return common::unexpected(std::string(e.what()));
  }
  install(std::move(file), choice.level);
  // Logged after install so the warning lands in the new file; a rejected value means Info, which
  // lets a Warn record through.
  if (choice.rejected) warn("common::lib", "Unknown LOG_LEVEL {}, using info", *choice.rejected);
  return {};
}

std::string format_line(std::chrono::system_clock::time_point time, Level level,
                        std::string_view target, std::string_view message) {
  std::string line;
  append_line(line, time, level, target, message);
  return line;
}

std::vector<Record> Capture::records() const {
  std::lock_guard guard(lock_);
  return records_;
}

std::vector<std::string> Capture::lines() const {
  std::lock_guard guard(lock_);
  return lines_;
}

std::vector<std::string> Capture::messages() const {
  std::lock_guard guard(lock_);
  std::vector<std::string> out;
  out.reserve(records_.size());
  for (const auto& record : records_) out.push_back(record.message);
  return out;
}

void Capture::clear() {
  std::lock_guard guard(lock_);
  records_.clear();
  lines_.clear();
}

// Both vectors grow under one lock, so index i of records() and lines() describe the same record.
void Capture::add(Record record, std::string line) {
  std::lock_guard guard(lock_);
  records_.push_back(std::move(record));
  lines_.push_back(std::move(line));
}

std::shared_ptr<Capture> capture_for_tests(Level level) {
  auto capture = std::make_shared<Capture>();
  // The sink and the caller share the capture, so it stays readable after another install replaces
  // the sink.
  install(std::make_shared<CaptureSink>(capture), level);
  return capture;
}

}  // namespace common::logging
