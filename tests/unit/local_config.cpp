// The "cfg" file: strict reading, the exact written form, and the login key kept protected.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>

#include "atomic_file.hpp"
#include "lib.hpp"
#include "app/local_config.hpp"
#include "secret/secret_protection.hpp"

namespace local_config_test {

namespace fs = std::filesystem;
using client::LocalConfig;
using common::logging::Level;
using common::logging::Record;

// A recognisable key string that the file tests search for in written files and log lines.
constexpr std::string_view kKey = "K3y-Secret_value!";

struct ParseCase {
  const char* name;
  std::string text;
  // Besides marking a refused text, expected holds the exact config an accepted text must produce.
  std::optional<LocalConfig> expected;  // nullopt: refused
};

// Omitted key and pid stay nullopt, matching what the reader gives for null or absent fields.
LocalConfig cfg(float x, float y, std::optional<std::string> key = {}, std::optional<std::string> pid = {}) {
  return LocalConfig{{x, y}, std::move(key), std::move(pid)};
}

// A valid window fragment that several cases splice into larger texts.
const std::string kWin = R"("window": {"x": 1, "y": 2})";

// The accepted cases show the reader taking numbers in integer, fraction and exponent form, fields
// in any order, unknown keys and trailing whitespace. It refuses duplicate keys anywhere, even
// inside an ignored value, and any second value or trailing token. It also refuses wrong types,
// invalid UTF-8 and a coordinate too large for float, which is not clamped.
const ParseCase kParseCases[] = {
    {"integers", R"({"window": {"x": 800, "y": 600}})", cfg(800, 600)},
    {"floats and values", R"({"window":{"x":1280.5,"y":0.1},"key":"abc","pid":"42"})", cfg(1280.5f, 0.1f, "abc", "42")},
    {"exponent", R"({"window":{"x":1e3,"y":-2.5E1}})", cfg(1000, -25)},
    {"null key and pid", "{" + kWin + R"(, "key": null, "pid": null})", cfg(1, 2)},
    {"field order free", R"({"pid":"7","window":{"y":2,"x":1}})", cfg(1, 2, {}, "7")},
    {"unrelated keys ignored", "{" + kWin + R"(, "extra": {"nested": [1, {"a": null}], "k": true}, "z": []})",
     cfg(1, 2)},
    {"extra key inside window", R"({"window": {"x": 1, "y": 2, "w": "x"}})", cfg(1, 2)},
    {"trailing blank line", "{" + kWin + "}\n\n", cfg(1, 2)},
    {"trailing whitespace kinds", "{" + kWin + "} \t\r\n", cfg(1, 2)},
    {"missing y", R"({"window": {"x": 800}})", std::nullopt},
    {"missing window", R"({"key": "abc"})", std::nullopt},
    {"window null", R"({"window": null})", std::nullopt},
    {"window array", R"({"window": [1, 2]})", std::nullopt},
    {"x is a string", R"({"window": {"x": "1", "y": 2}})", std::nullopt},
    {"second value", "{" + kWin + "}\n{}", std::nullopt},
    {"trailing number", "{" + kWin + "} 1", std::nullopt},
    {"duplicate top key", "{" + kWin + ", " + kWin + "}", std::nullopt},
    {"duplicate key in window", R"({"window": {"x": 1, "x": 1, "y": 2}})", std::nullopt},
    {"duplicate key in ignored value", "{" + kWin + R"(, "extra": {"a": 1, "a": 1}})", std::nullopt},
    {"duplicate login key", "{" + kWin + R"(, "key": "a", "key": null})", std::nullopt},
    {"key not a string", "{" + kWin + R"(, "key": 5})", std::nullopt},
    {"pid not a string", "{" + kWin + R"(, "pid": true})", std::nullopt},
    {"array", "[]", std::nullopt},
    {"number", "42", std::nullopt},
    {"null", "null", std::nullopt},
    {"empty", "", std::nullopt},
    {"trailing comma", "{" + kWin + ",}", std::nullopt},
    {"comment", "{" + kWin + "} // c", std::nullopt},
    {"invalid utf-8", "{" + kWin + ", \"pid\": \"\xff\"}", std::nullopt},
    {"coordinate beyond float", R"({"window": {"x": 1e39, "y": 2}})", std::nullopt},
};

// Every refusal must carry a non-empty error message. For the accepted cases the error is printed,
// so an unexpected refusal explains itself.
TEST(LocalConfigParse, Cases) {
  for (const auto& c : kParseCases) {
    auto got = client::parse_local_config(c.text);
    if (!c.expected) {
      EXPECT_FALSE(got) << c.name;
      if (!got) {
        EXPECT_FALSE(got.error().empty()) << c.name;
      }
      continue;
    }
    ASSERT_TRUE(got) << c.name << ": " << got.error();
    EXPECT_EQ(*got, *c.expected) << c.name;
  }
}

// The defaults are a 1336 by 900 window with no key or pid. The output uses two-space indentation,
// keeps .0 on whole numbers and writes null for absent strings, with no trailing newline.
TEST(LocalConfigSerialise, DefaultsExactly) {
  EXPECT_EQ(client::serialise_local_config(LocalConfig{}),
            "{\n"
            "  \"window\": {\n"
            "    \"x\": 1336.0,\n"
            "    \"y\": 900.0\n"
            "  },\n"
            "  \"key\": null,\n"
            "  \"pid\": null\n"
            "}");
}

// Quotes and backslashes inside strings are each escaped with a backslash.
TEST(LocalConfigSerialise, ResizedWindowAndEscapedPid) {
  EXPECT_EQ(client::serialise_local_config(cfg(1280, 720, {}, "a\"b\\c")),
            "{\n  \"window\": {\n    \"x\": 1280.0,\n    \"y\": 720.0\n  },\n"
            "  \"key\": null,\n  \"pid\": \"a\\\"b\\\\c\"\n}");
}

// Floats are printed in the shortest form that reads back to the same bits. memcmp is used rather
// than == so that -0.0 must keep its sign, and the list includes the largest float, the smallest
// normal and the smallest subnormal.
TEST(LocalConfigSerialise, FloatsAreShortestAndReadBackExactly) {
  EXPECT_NE(client::serialise_local_config(cfg(0.1f, 1336.5f)).find("\"x\": 0.1,\n    \"y\": 1336.5\n"),
            std::string::npos);
  for (float v : {0.1f, 1e20f, 16777216.0f, 123456.79f, 3.4028235e38f, 1.17549435e-38f, 1e-45f, -0.0f, -7.25f}) {
    const std::string text = client::serialise_local_config(cfg(v, 1));
    auto back = client::parse_local_config(text);
    ASSERT_TRUE(back) << text << back.error();
    EXPECT_EQ(std::memcmp(&back->window.x, &v, sizeof v), 0) << text;
  }
}

class LocalConfigFile : public ::testing::Test {
 protected:
  // Each test gets a fresh temporary directory, with protection keys kept under its user-a folder.
  // Logging is captured from Trace upward so that Debug records show.
  void SetUp() override {
    std::string tmpl = (fs::temp_directory_path() / "gildrake-cfg-XXXXXX").string();
    ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
    dir = tmpl;
    platform::secret::set_key_directory(dir / "user-a");
    log = common::logging::capture_for_tests(Level::Trace);
  }
  // The key directory is reset before the folder is deleted, so later tests do not point at a
  // removed path.
  void TearDown() override {
    platform::secret::set_key_directory({});
    fs::remove_all(dir);
  }
  // A missing or unreadable file reads as an empty string.
  std::string file_text(const fs::path& p) {
    auto bytes = common::read_file(p);
    return bytes ? std::string(bytes->begin(), bytes->end()) : std::string();
  }
  void expect_key_never_logged() {
    for (const auto& line : log->lines()) EXPECT_EQ(line.find(kKey), std::string::npos) << line;
  }

  fs::path dir;
  std::shared_ptr<common::logging::Capture> log;
};

// The saved file holds the key only in protected form, marked by prot1:, and loading gives back
// the exact config. One Debug record is the only log output.
TEST_F(LocalConfigFile, KeyIsStoredProtectedAndReadBack) {
  const fs::path path = dir / "cfg";
  const LocalConfig saved = cfg(1280, 720, std::string(kKey), "1234");
  ASSERT_TRUE(client::save_local_config(path, saved));
  const std::string text = file_text(path);
  EXPECT_EQ(text.find(kKey), std::string::npos);
  EXPECT_NE(text.find("\"key\": \"prot1:"), std::string::npos);
  EXPECT_EQ(client::load_local_config(path), saved);
  EXPECT_EQ(log->records(), (std::vector<Record>{{Level::Debug, "client::app", "Write local cfg"}}));
  expect_key_never_logged();
}

// A key stored as plain text still loads. Saving writes it in protected form and drops unknown
// fields such as old.
TEST_F(LocalConfigFile, PlainKeyFromOlderFileIsUpgradedOnSave) {
  const fs::path path = dir / "cfg";
  const std::string legacy = R"({"window": {"x": 800, "y": 600}, "key": ")" + std::string(kKey) +
                             R"(", "pid": "9", "old": 1})";
  ASSERT_TRUE(common::write_file_atomic(path, legacy));
  const LocalConfig loaded = client::load_local_config(path);
  EXPECT_EQ(loaded, cfg(800, 600, std::string(kKey), "9"));
  EXPECT_EQ(file_text(path), legacy);  // loading alone does not rewrite

  ASSERT_TRUE(client::save_local_config(path, loaded));
  const std::string text = file_text(path);
  EXPECT_EQ(text.find(kKey), std::string::npos);
  EXPECT_EQ(text.find("old"), std::string::npos);
  EXPECT_EQ(client::load_local_config(path), loaded);
  expect_key_never_logged();
}

// A key protected under a different key directory cannot be read back. Loading then keeps the
// window and pid, treats the key as absent and logs one warning.
TEST_F(LocalConfigFile, KeyProtectedForAnotherUserIsTreatedAsAbsent) {
  const fs::path path = dir / "cfg";
  ASSERT_TRUE(client::save_local_config(path, cfg(1000, 700, std::string(kKey), "5")));
  platform::secret::set_key_directory(dir / "user-b");
  log->clear();
  EXPECT_EQ(client::load_local_config(path), cfg(1000, 700, std::nullopt, "5"));
  const auto records = log->records();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].level, Level::Warn);
  EXPECT_EQ(records[0].target, "client::app");
  expect_key_never_logged();
}

// A missing file and one that is not valid UTF-8 both give defaults without logging.
TEST_F(LocalConfigFile, UnusableFilesGiveDefaults) {
  EXPECT_EQ(client::load_local_config(dir / "missing"), LocalConfig{});
  ASSERT_TRUE(common::write_file_atomic(dir / "latin1", std::string_view("{\"window\": \xe9}")));
  EXPECT_EQ(client::load_local_config(dir / "latin1"), LocalConfig{});
  EXPECT_TRUE(log->records().empty());  // both silently

  // A readable but invalid file also gives defaults, but logs one Error and is left unchanged on
  // disk.
  const std::string broken = R"({"window": {"x": 800}})";
  ASSERT_TRUE(common::write_file_atomic(dir / "cfg", broken));
  EXPECT_EQ(client::load_local_config(dir / "cfg"), LocalConfig{});
  const auto records = log->records();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].level, Level::Error);
  EXPECT_EQ(records[0].target, "client::app");
  EXPECT_EQ(file_text(dir / "cfg"), broken);
}

TEST_F(LocalConfigFile, ParseErrorMessageDoesNotQuoteTheKey) {
  // A raw line break inside the key string is a syntax error whose token is the key itself.
  const std::string text = R"({"window": {"x": 1, "y": 2}, "key": ")" + std::string(kKey) + "\n\"}";
  ASSERT_TRUE(common::write_file_atomic(dir / "cfg", text));
  // The file is refused, and the one error record must not contain the key.
  EXPECT_EQ(client::load_local_config(dir / "cfg"), LocalConfig{});
  ASSERT_EQ(log->records().size(), 1u);
  expect_key_never_logged();
}

// Making cfg a directory makes the save fail. The error is returned, logged with its message, and
// the directory is left in place.
TEST_F(LocalConfigFile, WriteFailureIsLoggedAndOldFileKept) {
  const fs::path path = dir / "cfg";
  fs::create_directory(path);
  auto written = client::save_local_config(path, LocalConfig{});
  ASSERT_FALSE(written);
  EXPECT_EQ(log->records(), (std::vector<Record>{{Level::Error, "client::app",
                                                  "Error writing local cfg file: " + written.error().message()}}));
  EXPECT_TRUE(fs::is_directory(path));
}

}  // namespace local_config_test
