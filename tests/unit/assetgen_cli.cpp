// The assetgen program as the build runs it: same content, same bytes; the printed checksum is
// the CRC-32 of the written file; bad content stops it with the problem named and no file.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "atomic_file.hpp"
#include "protocol/codec.hpp"

namespace assetgen_cli_test {

namespace fs = std::filesystem;

class AssetgenProgram : public testing::Test {
 protected:
  void SetUp() override {
    tool_ = fs::path(GILDRAKE_BIN_DIR) / "assetgen";
    if (!fs::exists(tool_)) GTEST_SKIP() << "assetgen is not built";
    dir_ = fs::temp_directory_path() /
           ("gildrake_assetgen_" + std::string(testing::UnitTest::GetInstance()->current_test_info()->name()));
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "content" / "translations");
    write("content/cards.json", R"({"cards": [
      {"id": "Penalty", "tier": 1, "kinds": ["Special"], "listed": false},
      {"id": "FireImp", "tier": 2, "kinds": ["Demon", "Dragon"],
       "effect": {"BuffRandomAttack": [1, 2]}, "trigger": "OnPlay", "recipe": [["cog", 2]]}]})");
    write("content/items.json", R"({"items": [{"id": "cog", "tier": 1}]})");
    write("content/translations/en.json", R"({"back": "Back"})");
  }
  void TearDown() override {
    // TearDown runs even when SetUp skipped before dir_ was assigned; dir_ is then empty and
    // nothing is removed.
    if (!dir_.empty()) fs::remove_all(dir_);
  }

  // Writes relative to dir_ without creating parent directories, so only content/ and
  // content/translations/ can be targets.
  void write(const std::string& name, const std::string& text) { std::ofstream(dir_ / name) << text; }
  // A file that cannot be opened yields an empty string, so stdout_ and stderr_ are simply empty
  // when the tool wrote nothing.
  std::string read_text(const fs::path& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }

  // Runs assetgen on the fixture; returns its exit status, with stdout and stderr kept.
  int run(const fs::path& out) {
    // Each path is single-quoted so spaces survive the shell, and both output streams go to files
    // in dir_ so they can be read after std::system returns.
    std::string command = "'" + tool_.string() + "' --content '" + (dir_ / "content").string() + "' --out '" +
                          out.string() + "' >'" + (dir_ / "stdout").string() + "' 2>'" +
                          (dir_ / "stderr").string() + "'";
    int status = std::system(command.c_str());
    stdout_ = read_text(dir_ / "stdout");
    stderr_ = read_text(dir_ / "stderr");
    // std::system returns a wait status, not the exit code; -1 marks a run that ended without a
    // normal exit, such as by a signal.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  fs::path tool_, dir_;
  std::string stdout_, stderr_;
};

TEST_F(AssetgenProgram, SameContentGivesSameBytesAndPrintsTheirChecksum) {
  ASSERT_EQ(run(dir_ / "a.bin"), 0) << stderr_;
  auto first = common::read_file(dir_ / "a.bin");
  ASSERT_TRUE(first.has_value());
  char crc[16];
  // Builds the expected text, such as "crc32 00001a2b" for a CRC of 0x1a2b: eight zero-padded
  // lowercase hex digits, 14 characters plus the terminator, which fits in 16.
  std::snprintf(crc, sizeof crc, "crc32 %08x", static_cast<unsigned>(common::protocol::crc32_of(*first)));
  EXPECT_NE(stdout_.find(crc), std::string::npos) << stdout_;

  ASSERT_EQ(run(dir_ / "b.bin"), 0) << stderr_;
  auto second = common::read_file(dir_ / "b.bin");
  ASSERT_TRUE(second.has_value());
  // Two separate runs on unchanged content must give identical bytes; this is the determinism
  // check.
  EXPECT_EQ(*first, *second);

  auto bundle = common::protocol::decode_value<common::AssetsFile>(*first);
  ASSERT_TRUE(bundle.has_value()) << bundle.error().text();
  bool has_imp = false;
  // The bundle is expected to hold a texture named fire_imp for the fixture's FireImp card.
  for (const auto& [name, bytes] : bundle->textures) has_imp = has_imp || name == "fire_imp";
  EXPECT_TRUE(has_imp);
  EXPECT_EQ(bundle->translations.at(common::GuiLang::EN).at("back"), "Back");
}

TEST_F(AssetgenProgram, BadContentStopsWithTheProblemNamed) {
  // BuffRandomAttack is given one value instead of two.
  write("content/cards.json", R"({"cards": [{"id": "FireImp", "tier": 2, "kinds": ["Demon"],
      "effect": {"BuffRandomAttack": [1]}, "trigger": "OnPlay"}]})");
  // Bad content exits with 1, which keeps it apart from the usage status 2 checked below.
  EXPECT_EQ(run(dir_ / "bad.bin"), 1);
  EXPECT_NE(stderr_.find("cards.json: FireImp: BuffRandomAttack takes 2 values, got 1"), std::string::npos) << stderr_;
  // A failed run must leave no output file, not even a partial one.
  EXPECT_FALSE(fs::exists(dir_ / "bad.bin"));
}

TEST_F(AssetgenProgram, MissingArgumentsShowUsage) {
  // --out is omitted and all output is discarded; only the exit status matters.
  int status = std::system(("'" + tool_.string() + "' --content x >/dev/null 2>&1").c_str());
  EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, 2);
}

}  // namespace assetgen_cli_test
