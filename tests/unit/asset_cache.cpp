// Cached asset bundle: checksum file, store/load round trip, damaged files, removal.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/asset_cache.hpp"
#include "atomic_file.hpp"
#include "lib.hpp"
#include "protocol/codec.hpp"

namespace asset_cache_test {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

class AssetCache : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the XXXXXX with a unique suffix and creates the directory. A null result
    // fails the test before dir is used.
    std::string tmpl = (fs::temp_directory_path() / "gildrake-assets-XXXXXX").string();
    ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
    dir = tmpl;
  }
  void TearDown() override { fs::remove_all(dir); }
  void put(const char* name, const Bytes& bytes) { ASSERT_TRUE(common::write_file_atomic(dir / name, bytes)); }
  // A missing or unreadable file reads as an empty byte list.
  Bytes get(const char* name) { return common::read_file(dir / name).value_or(Bytes{}); }

  fs::path dir;
};

common::AssetsFile sample_bundle() {
  common::AssetsFile b;
  // The duplicate card_back name and the empty texture are included so that the round trip has to
  // keep the list exactly as given, duplicates and order included.
  b.textures = {{"card_back", common::Bytes{0x89, 'P', 'N', 'G', 0, 1, 2}}, {"gui_sheet", common::Bytes{}},
                {"card_back", common::Bytes{7, 7}}};
  b.sounds = {{"gui_click", common::Bytes{'O', 'g', 'g', 'S', 0xFF}}};
  b.translations[common::GuiLang::EN] = {{"main_menu.play", "Play"}, {"error.deck_invalid", "Invalid deck"}};
  b.translations[common::GuiLang::RU] = {{"main_menu.play", "Играть"}};
  return b;
}

TEST_F(AssetCache, ChecksumIsExactlyFourBigEndianBytes) {
  // The checksum is read from "ass.crc" as four big-endian bytes. A missing file, or any length
  // other than four, reads as 0.
  EXPECT_EQ(client::read_assets_crc(dir), 0u);  // missing
  const struct {
    Bytes file;
    std::uint32_t crc;
  } cases[] = {
      {{0x12, 0x34, 0x56, 0x78}, 0x12345678u},
      {{0xFF, 0xFF, 0xFF, 0xFE}, 0xFFFFFFFEu},
      {{0x12, 0x34, 0x56}, 0u},
      {{0x12, 0x34, 0x56, 0x78, 0x9A}, 0u},
      {{}, 0u},
  };
  for (const auto& c : cases) {
    put("ass.crc", c.file);
    EXPECT_EQ(client::read_assets_crc(dir), c.crc) << c.file.size() << " bytes";
  }
}

TEST_F(AssetCache, StoreThenLoadRoundTrip) {
  const auto bundle = sample_bundle();
  ASSERT_TRUE(client::store_assets(dir, bundle, 0xA1B2C3D4u));
  // The checksum is stored big-endian, with the most significant byte first.
  EXPECT_EQ(get("ass.crc"), (Bytes{0xA1, 0xB2, 0xC3, 0xD4}));
  EXPECT_EQ(client::read_assets_crc(dir), 0xA1B2C3D4u);
  auto loaded = client::load_assets(dir);
  ASSERT_TRUE(loaded) << loaded.error();
  EXPECT_EQ(*loaded, bundle);
}

TEST_F(AssetCache, HandWrittenEncodingDecodes) {
  // No textures, no sounds, one language (EL = 3) with one entry "k" -> "v".
  ASSERT_TRUE(client::store_assets(dir, Bytes{0, 0, 1, 3, 1, 1, 'k', 1, 'v'}, 1));
  auto loaded = client::load_assets(dir);
  ASSERT_TRUE(loaded) << loaded.error();
  EXPECT_TRUE(loaded->textures.empty());
  EXPECT_EQ(loaded->translations.at(common::GuiLang::EL).at("k"), "v");
}

TEST_F(AssetCache, DamagedOrMissingBundleIsAnError) {
  EXPECT_FALSE(client::load_assets(dir));  // missing
  Bytes full;
  common::protocol::encode_value(sample_bundle(), full);
  // A 12-byte prefix ends in the middle of the first texture's bytes. The second input names
  // language 4, which loading refuses, and an empty file holds nothing at all. Each must fail with
  // a non-empty message.
  const Bytes cut(full.begin(), full.begin() + 12);  // ends inside the first texture's bytes
  const Bytes fifth_language{0, 0, 1, 4, 0};
  for (const Bytes& bad : {cut, fifth_language, Bytes{}}) {
    put("ass.bin", bad);
    auto loaded = client::load_assets(dir);
    ASSERT_FALSE(loaded) << bad.size();
    EXPECT_FALSE(loaded.error().empty());
  }
}

TEST_F(AssetCache, FailedBundleWriteKeepsOldChecksum) {
  put("ass.crc", {0, 0, 0, 9});
  // A directory named "ass.bin" makes the bundle write fail. The old checksum of 9 must survive,
  // and exactly one log record must carry the same text as the returned error.
  fs::create_directory(dir / "ass.bin");
  auto log = common::logging::capture_for_tests(common::logging::Level::Trace);
  auto stored = client::store_assets(dir, Bytes{1, 2, 3}, 0xDEADBEEFu);
  ASSERT_FALSE(stored);
  EXPECT_TRUE(stored.error().starts_with("Unable to save local assets: ")) << stored.error();
  EXPECT_EQ(client::read_assets_crc(dir), 9u);
  ASSERT_EQ(log->records().size(), 1u);
  EXPECT_EQ(log->records()[0].message, stored.error());
}

TEST_F(AssetCache, RemoveDamagedCacheDeletesBoth) {
  ASSERT_TRUE(client::store_assets(dir, Bytes{0, 0, 0}, 5));
  put("other", {1});
  // Only "ass.bin" and "ass.crc" are removed, and other files in the directory stay. A second call
  // with nothing left to remove does not fail.
  client::remove_damaged_cache(dir);
  EXPECT_FALSE(fs::exists(dir / "ass.bin"));
  EXPECT_FALSE(fs::exists(dir / "ass.crc"));
  EXPECT_TRUE(fs::exists(dir / "other"));
  client::remove_damaged_cache(dir);  // nothing left: still fine
  EXPECT_EQ(client::read_assets_crc(dir), 0u);
}

TEST(ExecutableDir, HoldsThisTestProgram) {
  // The directory of the running executable must hold the test binary itself.
  auto exe_dir = client::executable_dir();
  ASSERT_TRUE(exe_dir) << exe_dir.error();
  EXPECT_TRUE(fs::is_regular_file(*exe_dir / "unit_tests"));
}

}  // namespace asset_cache_test
