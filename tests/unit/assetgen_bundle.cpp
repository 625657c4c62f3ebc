// The asset bundle built from the shipped content: every name the screens look up is there,
// pictures decode as PNG at the sizes the screens draw them, sounds decode as Ogg Vorbis, the
// wood tiles, cards are told apart, and the bytes are the same on every build.
#include <gtest/gtest.h>
#include <spng.h>
#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <string>

#include "bundle.hpp"
#include "content_loader.hpp"
#include "protocol/codec.hpp"

namespace assetgen_bundle_test {

struct Image {
  std::uint32_t width = 0, height = 0;
  std::vector<std::uint8_t> rgba;
  // Pixels are stored as four bytes each, row by row, so channel c of (x, y) is at (y * width + x)
  // * 4 + c.
  int at(std::uint32_t x, std::uint32_t y, int channel) const { return rgba[(y * width + x) * 4 + channel]; }
};

std::optional<Image> decode_png(const common::Bytes& bytes) {
  // The context is freed by the unique_ptr on every return path. Whatever its source format, the
  // picture is decoded to 8-bit RGBA, sized by spng_decoded_image_size.
  std::unique_ptr<spng_ctx, decltype(&spng_ctx_free)> ctx(spng_ctx_new(0), &spng_ctx_free);
  if (!ctx || spng_set_png_buffer(ctx.get(), bytes.data(), bytes.size()) != 0) return std::nullopt;
  spng_ihdr ihdr{};
  size_t size = 0;
  if (spng_get_ihdr(ctx.get(), &ihdr) != 0 || spng_decoded_image_size(ctx.get(), SPNG_FMT_RGBA8, &size) != 0)
    return std::nullopt;
  Image img{ihdr.width, ihdr.height, std::vector<std::uint8_t>(size)};
  if (spng_decode_image(ctx.get(), img.rgba.data(), size, SPNG_FMT_RGBA8, 0) != 0) return std::nullopt;
  return img;
}

struct Sound {
  // frames counts samples per channel. peak is taken from the first channel only.
  int channels = 0;
  long rate = 0;
  std::int64_t frames = 0;
  double peak = 0;
};

struct MemoryReader {
  const common::Bytes* bytes;
  std::size_t pos = 0;
};

std::optional<Sound> decode_ogg(const common::Bytes& bytes) {
  MemoryReader reader{&bytes};
  ov_callbacks callbacks{};
  // Serves the stream from memory, copying no more than what is left. At the end it returns 0,
  // which vorbisfile reads as end of stream.
  callbacks.read_func = [](void* out, size_t size, size_t count, void* source) -> size_t {
    auto* r = static_cast<MemoryReader*>(source);
    std::size_t n = std::min(size * count, r->bytes->size() - r->pos);
    std::memcpy(out, r->bytes->data() + r->pos, n);
    r->pos += n;
    // Only whole elements are reported, so a byte count that is not a multiple of size is rounded
    // down.
    return size ? n / size : 0;
  };
  OggVorbis_File file;
  // No seek callback is set, so vorbisfile reads the stream once from start to end as an
  // unseekable source.
  if (ov_open_callbacks(&reader, &file, nullptr, 0, callbacks) != 0) return std::nullopt;
  Sound s;
  vorbis_info* info = ov_info(&file, -1);
  s.channels = info->channels;
  s.rate = info->rate;
  float** pcm = nullptr;
  int section = 0;
  long n = 0;
  // The loop stops on 0 at the end of the stream or on a negative error code. The file is cleared
  // before an error is reported as nullopt.
  while ((n = ov_read_float(&file, &pcm, 4096, &section)) > 0) {
    s.frames += n;
    for (long i = 0; i < n; ++i) s.peak = std::max(s.peak, static_cast<double>(std::fabs(pcm[0][i])));
  }
  ov_clear(&file);
  if (n < 0) return std::nullopt;
  return s;
}

const content::Content& shipped() {
  // The content is loaded once per process from the source tree. A load failure is reported once
  // and leaves an empty Content.
  static const content::Content loaded = [] {
    auto c = content::load_content(std::string(GILDRAKE_SOURCE_DIR) + "/server/content");
    if (!c) ADD_FAILURE() << c.error().text();
    return c ? *c : content::Content{};
  }();
  return loaded;
}

const common::AssetsFile& bundle() {
  // The bundle is built once from the shipped content and shared by every test below.
  static const common::AssetsFile built = [] {
    auto b = assetgen::build_bundle(shipped());
    if (!b) ADD_FAILURE() << b.error();
    return b ? *b : common::AssetsFile{};
  }();
  return built;
}

// A linear search returns the first texture with the name, or nullptr when none has it.
const common::Bytes* texture(const std::string& name) {
  for (const auto& [n, bytes] : bundle().textures)
    if (n == name) return &bytes;
  return nullptr;
}

TEST(TextureNames, FollowTheClientWordCases) {
  common::Card card;
  const std::pair<const char*, const char*> cases[] = {
      {"FireDrake", "fire_drake"}, {"HTTPOracle", "http_oracle"}, {"Mk2Automaton", "mk_2_automaton"},
      {"Golem9000", "golem_9000"}, {"Penalty", "penalty"}};
  for (auto [id, name] : cases) {
    card.id = id;
    // Ids go from CamelCase to snake_case. A run of capitals like HTTP stays one word, and a run
    // of digits becomes its own word: Mk2 gives mk_2 and Golem9000 gives golem_9000.
    EXPECT_EQ(assetgen::card_texture_name(card), name);
  }
  common::Item item{"iron_ore", common::Tier(1), std::nullopt};
  // Item names get an "item_" prefix, and kinds get "kind_" plus the lower-case kind.
  EXPECT_EQ(assetgen::item_texture_name(item), "item_iron_ore");
  EXPECT_EQ(assetgen::kind_texture_name(common::CardKind::Demon), "kind_demon");
  EXPECT_EQ(assetgen::kind_texture_name(common::CardKind::Hero), "kind_hero");
}

TEST(Bundle, HoldsEveryNameTheScreensUse) {
  std::set<std::string> textures, sounds;
  // Inserting into a set flags any texture or sound name that appears twice in the bundle.
  for (const auto& [name, bytes] : bundle().textures) EXPECT_TRUE(textures.insert(name).second) << "twice: " << name;
  for (const auto& [name, bytes] : bundle().sounds) EXPECT_TRUE(sounds.insert(name).second) << "twice: " << name;

  for (const char* name : {"card_back", "border", "bg_wood_dark", "hammer", "coin", "coins", "medal", "pvp_icon",
                           "loot_bag", "item_cog", "item_sulfur", "item_unknown", "fireball", "chain_link",
                           "upgrade", "arrow", "sort_up", "sort_down", "cursor_pick", "cursor_active",
                           "kind_special", "kind_demon", "kind_human", "kind_orc", "kind_dragon", "kind_magical",
                           "kind_peasant", "kind_royal", "kind_dead", "kind_elf", "kind_hero"})
    EXPECT_TRUE(textures.contains(name)) << name;
  for (const auto& card : shipped().cards) EXPECT_TRUE(textures.contains(assetgen::card_texture_name(card))) << card.id.str();
  for (const auto& item : shipped().items) EXPECT_TRUE(textures.contains(assetgen::item_texture_name(item))) << item.ty.str();

  for (const char* name : {"gui_click", "gui_success", "gui_buy", "gui_levelup", "gui_fail", "gui_eq", "place_1",
                           "place_2", "place_3", "place_4", "place_5", "place_6", "gui_shuffle", "gui_coins", "gui_win"})
    EXPECT_TRUE(sounds.contains(name)) << name;

  // The translations must be carried into the bundle unchanged.
  EXPECT_EQ(bundle().translations, shipped().translations);
}

TEST(Bundle, PicturesDecodeAtTheSizesTheScreensDrawThem) {
  std::map<std::string, std::pair<std::uint32_t, std::uint32_t>> expected = {
      {"card_back", {256, 392}}, {"bg_wood_dark", {128, 128}}, {"cursor_pick", {48, 48}}, {"cursor_active", {48, 48}}};
  // Every card picture is drawn at 240 x 240. Textures without an entry here are only checked to
  // decode and to have a non-zero width.
  for (const auto& card : shipped().cards) expected[assetgen::card_texture_name(card)] = {240, 240};
  for (const auto& [name, bytes] : bundle().textures) {
    auto img = decode_png(bytes);
    ASSERT_TRUE(img.has_value()) << name;
    EXPECT_GT(img->width, 0u);
    auto it = expected.find(name);
    if (it != expected.end()) {
      EXPECT_EQ(std::make_pair(img->width, img->height), it->second) << name;
    }
    // Nothing is blank: every picture has opaque pixels.
    bool any_opaque = false;
    // Starting at index 3 and stepping by 4 visits the alpha byte of each pixel.
    for (std::size_t i = 3; i < img->rgba.size() && !any_opaque; i += 4) any_opaque = img->rgba[i] == 255;
    EXPECT_TRUE(any_opaque) << name;
  }
}

TEST(Bundle, SoundsDecodeAsShortMonoClips) {
  for (const auto& [name, bytes] : bundle().sounds) {
    auto sound = decode_ogg(bytes);
    ASSERT_TRUE(sound.has_value()) << name;
    // Every sound must be a mono clip at 44100 Hz, 0.05 to 1.5 s long, with a peak above 0.2 and
    // no higher than 1.0.
    EXPECT_EQ(sound->channels, 1) << name;
    EXPECT_EQ(sound->rate, 44100) << name;
    double seconds = static_cast<double>(sound->frames) / static_cast<double>(sound->rate);
    EXPECT_GE(seconds, 0.05) << name;
    EXPECT_LE(seconds, 1.5) << name;
    EXPECT_GT(sound->peak, 0.2) << name << " is nearly silent";
    EXPECT_LE(sound->peak, 1.0) << name << " clips";
  }
}

TEST(Bundle, WoodTilesWithoutASeam) {
  auto img = decode_png(*texture("bg_wood_dark"));
  ASSERT_TRUE(img.has_value());
  const std::uint32_t w = img->width, h = img->height;
  // column_diff is the mean absolute RGB difference, per row, between two columns. row_diff does
  // the same between two rows.
  auto column_diff = [&](std::uint32_t a, std::uint32_t b) {
    double sum = 0;
    for (std::uint32_t y = 0; y < h; ++y)
      for (int c = 0; c < 3; ++c) sum += std::abs(img->at(a, y, c) - img->at(b, y, c));
    return sum / h;
  };
  auto row_diff = [&](std::uint32_t a, std::uint32_t b) {
    double sum = 0;
    for (std::uint32_t x = 0; x < w; ++x)
      for (int c = 0; c < 3; ++c) sum += std::abs(img->at(x, a, c) - img->at(x, b, c));
    return sum / w;
  };
  // Where one tile meets the next must look like any place inside a tile.
  double worst_inner_col = 0, worst_inner_row = 0;
  for (std::uint32_t x = 0; x + 1 < w; ++x) worst_inner_col = std::max(worst_inner_col, column_diff(x, x + 1));
  for (std::uint32_t y = 0; y + 1 < h; ++y) worst_inner_row = std::max(worst_inner_row, row_diff(y, y + 1));
  // The seam, last column against first and last row against first, may differ no more than the
  // worst pair of neighbours inside the tile.
  EXPECT_LE(column_diff(w - 1, 0), worst_inner_col);
  EXPECT_LE(row_diff(h - 1, 0), worst_inner_row);
  // And the wood is dark: the screens draw light text over it.
  double sum = 0;
  for (std::size_t i = 0; i < img->rgba.size(); i += 4) sum += (img->rgba[i] + img->rgba[i + 1] + img->rgba[i + 2]) / 3.0;
  // The mean brightness of the RGB channels across all pixels must stay below 110 out of 255.
  EXPECT_LT(sum / (w * h), 110.0);
}

TEST(Bundle, EveryCardHasItsOwnPicture) {
  std::vector<std::pair<std::string, Image>> pictures;
  for (const auto& card : shipped().cards) {
    auto img = decode_png(*texture(assetgen::card_texture_name(card)));
    ASSERT_TRUE(img.has_value());
    pictures.emplace_back(card.id.str(), std::move(*img));
  }
  for (std::size_t i = 0; i < pictures.size(); ++i)
    for (std::size_t j = i + 1; j < pictures.size(); ++j) {
      const auto& a = pictures[i].second.rgba;
      const auto& b = pictures[j].second.rgba;
      double diff = 0;
      // Every byte of a is compared with the same index in b. This relies on every card picture
      // having the same byte count, which the 240 x 240 check above holds.
      for (std::size_t k = 0; k < a.size(); ++k) diff += std::abs(a[k] - b[k]);
      // An average difference of more than 10 per byte counts as two distinct pictures.
      EXPECT_GT(diff / static_cast<double>(a.size()), 10.0) << pictures[i].first << " looks like " << pictures[j].first;
    }
}

TEST(Bundle, EncodesDeterministicallyAndDecodesBack) {
  std::vector<std::uint8_t> first = assetgen::encode_bundle(bundle());
  auto again = assetgen::build_bundle(shipped());
  ASSERT_TRUE(again.has_value()) << again.error();
  // Building and encoding a second time must give identical bytes.
  EXPECT_EQ(assetgen::encode_bundle(*again), first);

  auto decoded = common::protocol::decode_value<common::AssetsFile>(first);
  ASSERT_TRUE(decoded.has_value()) << decoded.error().text();
  EXPECT_EQ(*decoded, bundle());
  // 8 << 20 is 8 MiB, the upper limit on the encoded bundle's size.
  EXPECT_LT(first.size(), std::size_t{8} << 20) << "the bundle is sent to every new client";
}

TEST(Bundle, CollidingPictureNamesAreRefused) {
  auto card = [](const char* id) {
    common::Card c;
    c.id = id;
    c.tier = common::Tier(1);
    c.kinds = {common::CardKind::Orc};
    return c;
  };
  struct Case {
    std::vector<common::Card> cards;
    const char* expected;
  };
  const Case cases[] = {
      {{card("FireDrake"), card("fire_drake")},
       "texture name \"fire_drake\" is used by both card \"FireDrake\" and card \"fire_drake\""},
      {{card("Coin")}, "texture name \"coin\" is used by both the interface texture coin and card \"Coin\""},
  };
  for (const Case& c : cases) {
    content::Content content;
    content.cards = c.cards;
    // A card whose derived texture name is already taken, by another card or by an interface
    // texture, makes the build fail. The error names both owners.
    auto built = assetgen::build_bundle(content);
    ASSERT_FALSE(built.has_value()) << c.expected;
    EXPECT_EQ(built.error(), c.expected);
  }
}

}  // namespace assetgen_bundle_test
