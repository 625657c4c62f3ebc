// The Renderer's sprites, clip stack and texture caches under a real GL context: corner culling,
// nested clips read back by pixels, the origin rule, vertical flip, atlas cells, debug outlines,
// the card target, the built-in textures and bundle reloads.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "renderer/builtin_textures.hpp"
#include "gl_fixture.hpp"
#include "renderer/renderer.hpp"

namespace {

using namespace client;
using gl_test::ColorNear;
using gl_test::render;

constexpr Color kBackground{0, 0, 0, 255};
constexpr Color kRed{230, 20, 20, 255};
constexpr Color kBlue{20, 20, 230, 255};

// Built once, on the first call, and shared by every test in this file, so any state a test
// changes on it (debug outlines, clips, cached textures, the card target) must be put back before
// the test ends.
renderer::Renderer& shared_renderer() {
  // Never destroyed: its textures must not outlive the GL layer's own statics at exit.
  static renderer::Renderer* r = [] {
    // Marks the calling thread as the render thread before the Renderer is made and loaded on it.
    renderer::record_render_thread();
    auto* out = new renderer::Renderer(
        renderer::make_renderer(Vector2{gl_test::kWidth, gl_test::kHeight}, renderer::Clock::now()));
    // Fills the texture cache with the built-in textures, which
    // BuiltInTexturesHaveTheirSizesAndGuiCells and the bundle reload test expect to find.
    renderer::load_startup_resources(*out);
    return out;
  }();
  return *r;
}

// Builds a w by h texture whose pixel (x, y) is colour(x, y); the vector is row-major, so pixel
// (3, 1) of a 20-wide texture is at index 1 * 20 + 3 = 23.
std::shared_ptr<Texture2D> make_texture(int w, int h, const std::function<Color(int, int)>& colour) {
  std::vector<Color> pixels(static_cast<std::size_t>(w * h));
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) pixels[static_cast<std::size_t>(y * w + x)] = colour(x, y);
  // One mipmap level in 8-bit RGBA, which is the layout the Color vector already has.
  const Image image{pixels.data(), w, h, 1, PIXELFORMAT_UNCOMPRESSED_R8G8B8A8};
  // LoadTextureFromImage uploads the pixels to the GPU, so the vector may go when this returns;
  // the deleter unloads the GPU texture once the last shared_ptr to it is dropped.
  return std::shared_ptr<Texture2D>(new Texture2D(LoadTextureFromImage(image)), [](Texture2D* t) {
    UnloadTexture(*t);
    delete t;
  });
}

// Wraps a test texture for the draw calls that take a TextureRef; the shared_ptr the test holds
// keeps the texture loaded while it is drawn.
renderer::TextureRef direct(const std::shared_ptr<Texture2D>& texture) { return renderer::DirectRef{*texture}; }

class RendererTextures : public gl_test::GlTest {
 protected:
  void SetUp() override {
    gl_test::GlTest::SetUp();
    r = &shared_renderer();
    red = make_texture(20, 20, [](int, int) { return kRed; });
  }
  // Puts back what a test may have turned on in the shared renderer, and fails any test that left
  // a clip pushed.
  void TearDown() override {
    r->debug_outlines = false;
    ASSERT_TRUE(r->clip_stack.empty());
  }
  renderer::Renderer* r = nullptr;
  std::shared_ptr<Texture2D> red;
};

TEST_F(RendererTextures, SpritesAreKeptByTheirCorners) {
  // Corners at x -10 and 30, y 50 and 90: the two at x 30 are on screen, so the sprite is drawn.
  auto straddling = render(kBackground, [&] { renderer::draw_texture(*r, direct(red), Rectangle{-10, 50, 40, 40}); });
  EXPECT_TRUE(ColorNear(straddling.at(5, 60), kRed)) << "right-hand corners are on screen";

  // Corners at x -10 and 330, y -10 and 250: none is on screen, so the sprite is skipped even
  // though it covers the whole window.
  auto covering = render(kBackground, [&] { renderer::draw_texture(*r, direct(red), Rectangle{-10, -10, 340, 260}); });
  EXPECT_TRUE(ColorNear(covering.at(160, 120), kBackground)) << "all four corners outside the window";

  auto across_clip = render(kBackground, [&] {
    renderer::push_clip(*r, Rectangle{100, 100, 50, 50});
    // Corners at x 90 and 170 lie on either side of the clip's 100 to 150 span, so the sprite
    // crosses the clip yet is culled.
    renderer::draw_texture(*r, direct(red), Rectangle{90, 110, 80, 10});  // no corner in the clip
    renderer::draw_texture(*r, direct(red), Rectangle{80, 130, 30, 30});  // (110, 130) is
    renderer::pop_clip(*r);
  });
  EXPECT_TRUE(ColorNear(across_clip.at(120, 114), kBackground));
  EXPECT_TRUE(ColorNear(across_clip.at(105, 135), kRed));
  // The second sprite starts at x 80, but only what lies inside the clip's 100 to 150 span is
  // drawn.
  EXPECT_TRUE(ColorNear(across_clip.at(95, 135), kBackground)) << "scissored to the clip";
}

TEST_F(RendererTextures, NestedClipsReplaceAndPopBackToTheOuterOne) {
  auto px = render(kBackground, [&] {
    renderer::push_clip(*r, Rectangle{0, 0, 100, 100});
    // Red can only land at x 200 to 300, y 0 to 100; an intersection with the first clip would
    // leave nothing.
    renderer::push_clip(*r, Rectangle{200, 0, 100, 100});  // replaces, not intersected
    DrawRectangle(0, 0, 320, 240, kRed);
    renderer::pop_clip(*r);  // the outer one again
    DrawRectangle(0, 0, 320, 120, kBlue);
    renderer::pop_clip(*r);  // none
    DrawRectangle(0, 200, 320, 40, GREEN);
    // Popping with the stack already empty must neither fail nor bring a clip back, as the white
    // band at y 160 to 180 shows.
    renderer::pop_clip(*r);  // harmless
    DrawRectangle(0, 160, 320, 20, WHITE);
  });
  EXPECT_TRUE(ColorNear(px.at(250, 50), kRed));
  EXPECT_TRUE(ColorNear(px.at(250, 150), kBackground)) << "second clip's bottom edge at y 100";
  EXPECT_TRUE(ColorNear(px.at(50, 50), kBlue));
  EXPECT_TRUE(ColorNear(px.at(50, 110), kBackground)) << "outer clip is the top 100 rows, not the bottom";
  EXPECT_TRUE(ColorNear(px.at(150, 50), kBackground));
  EXPECT_TRUE(ColorNear(px.at(150, 220), GREEN)) << "clipping disabled";
  EXPECT_TRUE(ColorNear(px.at(150, 170), WHITE));
}

TEST_F(RendererTextures, OriginKeepsTheUnturnedTopLeftAtTheDestination) {
  auto wide = make_texture(40, 20, [](int, int) { return kRed; });
  // The destination covers x 100 to 140, y 100 to 120. Without a turn the origin does not move the
  // sprite; at 90 degrees about the top-left it covers x 80 to 100, y 100 to 140; about the centre
  // (120, 110) it covers x 110 to 130, y 90 to 130.
  struct Case {
    const char* what;
    Vector2 origin;
    float rotation;
    std::vector<std::pair<int, int>> red, clear;
  } cases[] = {
      {"no origin, no turn", {0, 0}, 0, {{101, 101}, {138, 118}}, {{99, 110}, {141, 110}, {120, 121}}},
      {"origin, no turn: same place", {20, 10}, 0, {{101, 101}, {138, 118}}, {{99, 110}, {141, 110}, {120, 121}}},
      {"no origin, 90 degrees: about the top-left corner", {0, 0}, 90, {{90, 120}, {82, 138}}, {{120, 110}, {101, 110}}},
      {"centre origin, 90 degrees: about the centre", {20, 10}, 90, {{120, 92}, {112, 128}}, {{105, 110}, {135, 110}}},
  };
  for (const Case& c : cases) {
    auto px = render(kBackground, [&] {
      renderer::draw_texture_ex(*r, direct(wide), Rectangle{100, 100, 40, 20}, c.origin, c.rotation, false);
    });
    for (auto [x, y] : c.red) EXPECT_TRUE(ColorNear(px.at(x, y), kRed)) << c.what << " at " << x << "," << y;
    for (auto [x, y] : c.clear) EXPECT_TRUE(ColorNear(px.at(x, y), kBackground)) << c.what << " at " << x << "," << y;
  }
}

TEST_F(RendererTextures, FlipTurnsTheSourceUpsideDown) {
  // Top ten rows red, bottom ten blue; drawn at 40 by 40, y 55 falls in the top half and y 85 in
  // the bottom.
  auto halves = make_texture(20, 20, [](int, int y) { return y < 10 ? kRed : kBlue; });
  auto plain = render(kBackground, [&] {
    renderer::draw_texture_ex(*r, direct(halves), Rectangle{50, 50, 40, 40}, {0, 0}, 0, false);
  });
  auto flipped = render(kBackground, [&] {
    renderer::draw_texture_ex(*r, direct(halves), Rectangle{50, 50, 40, 40}, {0, 0}, 0, true);
  });
  EXPECT_TRUE(ColorNear(plain.at(70, 55), kRed));
  EXPECT_TRUE(ColorNear(plain.at(70, 85), kBlue));
  EXPECT_TRUE(ColorNear(flipped.at(70, 55), kBlue));
  EXPECT_TRUE(ColorNear(flipped.at(70, 85), kRed));
}

TEST_F(RendererTextures, AtlasFrameDrawsOneCell) {
  // 4 x 2 cells of 16 x 16, each its own colour.
  auto cell_colour = [](int column, int row) {
    return Color{static_cast<unsigned char>(40 + column * 50), static_cast<unsigned char>(row * 200), 90, 255};
  };
  r->textures.insert_or_assign("test_sheet", make_texture(64, 32, [&](int x, int y) { return cell_colour(x / 16, y / 16); }));
  // The test expects frame 6 on a sheet four cells wide to be column 6 % 4 = 2, row 6 / 4 = 1,
  // coloured {140, 200, 90}, stretched over the whole 32 by 32 destination.
  const renderer::AtlasFrameRef frame{"test_sheet", Vector2{16, 16}, 4, 6};
  auto px = render(kBackground, [&] { renderer::draw_texture(*r, frame, Rectangle{100, 100, 32, 32}); });
  EXPECT_TRUE(ColorNear(px.at(101, 101), cell_colour(2, 1)));
  EXPECT_TRUE(ColorNear(px.at(130, 130), cell_colour(2, 1)));
  r->textures.erase("test_sheet");

  // A missing sheet ends the process with code 1 and this message, so it is checked in a death
  // test.
  EXPECT_EXIT(renderer::draw_texture(*r, renderer::AtlasFrameRef{"missing_sheet", {16, 16}, 4, 0},
                                     Rectangle{10, 10, 16, 16}),
              testing::ExitedWithCode(1), "Texture missing_sheet not found");
}

TEST_F(RendererTextures, DebugOutlinesFrameTheDestination) {
  r->debug_outlines = true;
  auto px = render(kBackground, [&] { renderer::draw_texture(*r, direct(red), Rectangle{100, 100, 40, 40}); });
  // The outline lies on the destination's edge pixels, x 100 and 139 and y 100, while the inside
  // stays the sprite's red.
  const Color outline{0xd4, 0x15, 0x3b, 0xff};
  EXPECT_TRUE(ColorNear(px.at(100, 120), outline));
  EXPECT_TRUE(ColorNear(px.at(139, 120), outline));
  EXPECT_TRUE(ColorNear(px.at(120, 100), outline));
  EXPECT_TRUE(ColorNear(px.at(120, 120), kRed));
}

TEST_F(RendererTextures, RenderTargetDrawsTheCardTargetWhenThereIsOne) {
  ASSERT_FALSE(r->card_target.has_value());
  // With no card target, a RenderTargetRef draws nothing.
  auto none = render(kBackground, [&] { renderer::draw_texture(*r, renderer::RenderTargetRef{}, Rectangle{10, 10, 50, 50}); });
  EXPECT_TRUE(ColorNear(none.at(30, 30), kBackground));

  // Cleared to blue inside texture mode, so the draw below can only show blue if it samples this
  // target; it is unloaded and reset at the end because the renderer is shared.
  r->card_target = LoadRenderTexture(32, 32);
  BeginTextureMode(*r->card_target);
  ClearBackground(kBlue);
  EndTextureMode();
  auto some = render(kBackground, [&] { renderer::draw_texture(*r, renderer::RenderTargetRef{}, Rectangle{10, 10, 50, 50}); });
  EXPECT_TRUE(ColorNear(some.at(30, 30), kBlue));
  UnloadRenderTexture(*r->card_target);
  r->card_target.reset();
}

// Needs 8-bit RGBA data, four bytes a texel, in rows of image.width texels.
Color texel(const Image& image, int x, int y) { return static_cast<const Color*>(image.data)[y * image.width + x]; }

TEST_F(RendererTextures, BuiltInTexturesHaveTheirSizesAndGuiCells) {
  for (const auto& builtin : builtin_textures::all()) {
    ASSERT_TRUE(r->textures.contains(builtin.name)) << builtin.name;
    const Texture2D& t = *r->textures.at(std::string(builtin.name));
    EXPECT_EQ(t.width, builtin.width) << builtin.name;
    EXPECT_EQ(t.height, builtin.height) << builtin.name;
  }
  // Whole mipmap chains, as GenTextureMipmaps would give.
  EXPECT_EQ(r->textures.at("cursor")->mipmaps, 6);
  EXPECT_EQ(r->textures.at("gui")->mipmaps, 8);
  EXPECT_EQ(r->textures.at("card_icon_rare")->mipmaps, 7);
  EXPECT_EQ(r->textures.at("cursor")->width, 48);
  EXPECT_EQ(r->textures.at("gui")->width, 128);
  EXPECT_EQ(r->textures.at("card_icon_legendary")->height, 64);

  // Each of the seven cells on the sheet's top row is drawn; the rest of the row is empty.
  Image gui = LoadImageFromTexture(*r->textures.at("gui"));
  ASSERT_EQ(gui.format, PIXELFORMAT_UNCOMPRESSED_R8G8B8A8);
  // Counts texels with any alpha in the 16 by 16 cell at x cell * 16 on the top row; a cell holds
  // 256 texels.
  auto cell_opaque = [&](int cell) {
    int count = 0;
    for (int y = 0; y < 16; ++y)
      for (int x = cell * 16; x < cell * 16 + 16; ++x) count += texel(gui, x, y).a > 0 ? 1 : 0;
    return count;
  };
  for (int cell = 0; cell < 7; ++cell) EXPECT_GT(cell_opaque(cell), 100) << "cell " << cell;
  EXPECT_EQ(cell_opaque(7), 0);
  // The corners face their own corner: the outer band is the frame colour, the inner one cream.
  EXPECT_GT(texel(gui, 10, 1).a, 0);
  // Cells 0 to 3 are the top-left, top-right, bottom-left and bottom-right corners; each is
  // sampled near the corner pointing into the window.
  EXPECT_EQ(texel(gui, 14, 14).r, 240) << "top-left corner: cream towards the window's inside";
  EXPECT_EQ(texel(gui, 16 + 1, 14).r, 240) << "top-right corner";
  EXPECT_EQ(texel(gui, 32 + 14, 1).r, 240) << "bottom-left corner";
  EXPECT_EQ(texel(gui, 48 + 1, 1).r, 240) << "bottom-right corner";
  UnloadImage(gui);

  // Each level is the 2 x 2 average of the one above it.
  Image chain = builtin_textures::decode_with_mipmaps(builtin_textures::all()[1]);
  ASSERT_NE(chain.data, nullptr);
  ASSERT_EQ(chain.mipmaps, 8);
  const auto* level0 = static_cast<const unsigned char*>(chain.data);
  // Level 1 starts right after level 0's 128 * 128 texels of 4 bytes, 65536 bytes in.
  const auto* level1 = level0 + 128 * 128 * 4;
  for (auto [x, y] : {std::pair{0, 0}, {3, 5}, {40, 2}, {63, 63}})
    for (int c = 0; c < 4; ++c) {
      auto at = [&](int px, int py) { return static_cast<int>(level0[(py * 128 + px) * 4 + c]); };
      // Rounded to nearest: for 10, 11, 11 and 12, (44 + 2) / 4 gives 11. The point (63, 63) is
      // the last texel of the 64 by 64 level.
      const int average = (at(2 * x, 2 * y) + at(2 * x + 1, 2 * y) + at(2 * x, 2 * y + 1) + at(2 * x + 1, 2 * y + 1) + 2) / 4;
      EXPECT_EQ(static_cast<int>(level1[(y * 64 + x) * 4 + c]), average) << x << "," << y;
    }
  UnloadImage(chain);
}

TEST_F(RendererTextures, BundleReloadReplacesTexturesAndKeepsTheBuiltIns) {
  const auto cursor_png = builtin_textures::all()[0].png;
  common::AssetsFile bundle;
  bundle.textures.emplace_back("item_unknown", common::Bytes(std::vector<std::uint8_t>(cursor_png.begin(), cursor_png.end())));
  // Three bytes cannot decode as an image, so this entry is expected not to reach the cache.
  bundle.textures.emplace_back("broken", common::Bytes{1, 2, 3});
  r->textures.insert_or_assign("stale", red);

  // The test expects the reload to drop textures that are not built in, such as "stale", to add
  // the bundle's good ones, and to bring up audio at master volume 0.3.
  renderer::load_bundle(*r, bundle);
  EXPECT_TRUE(r->audio_ready);
  EXPECT_TRUE(IsAudioDeviceReady());
  EXPECT_FLOAT_EQ(GetMasterVolume(), 0.3f);
  EXPECT_FALSE(r->textures.contains("stale"));
  EXPECT_FALSE(r->textures.contains("broken"));
  // The built-ins plus "item_unknown"; "broken" and "stale" are not counted.
  EXPECT_EQ(r->textures.size(), builtin_textures::all().size() + 1);
  for (const auto& builtin : builtin_textures::all()) EXPECT_TRUE(r->textures.contains(builtin.name));
  // "sword" is not cached, so the lookup returns the "item_unknown" texture, compared by GPU id.
  const auto fallback = renderer::get_texture_or_unknown(*r, "sword");
  EXPECT_EQ(std::get<renderer::DirectRef>(fallback).texture.id, r->textures.at("item_unknown")->id);

  // A later bundle without "item_unknown" leaves nothing to fall back on.
  renderer::load_bundle(*r, common::AssetsFile{});
  // Only the built-ins remain, so "item_unknown" from the earlier bundle is gone.
  EXPECT_EQ(r->textures.size(), builtin_textures::all().size());
  EXPECT_EXIT(renderer::get_texture_or_unknown(*r, "sword"), testing::ExitedWithCode(1),
              "Unable to find sword or item_unknown");
}

}  // namespace

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  // A forked child would inherit a GL context without its driver threads.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  return RUN_ALL_TESTS();
}
