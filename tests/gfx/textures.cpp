// Texture drawing read back from the screen: source rectangles, flips, rotation about an origin,
// render textures (stored upside down like raylib's), filters and pixel formats.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "gl_fixture.hpp"
#include "raylib.h"

namespace textures_test {

using gl_test::ColorNear;
using gl_test::render;

constexpr Color kBack{0, 0, 0, 255};
// The four corner colours differ by channel, so any swap of quadrants shows in ColorNear.
constexpr Color kTL{255, 0, 0, 255};
constexpr Color kTR{0, 255, 0, 255};
constexpr Color kBL{0, 0, 255, 255};
constexpr Color kBR{255, 255, 0, 255};

// A 2 x 2 texture: red, green on the top row; blue, yellow on the bottom row.
Texture2D quadrant_texture() {
  // UnloadImage frees image.data, so the pixels are allocated with malloc rather than placed on
  // the stack.
  auto *pixels = static_cast<Color *>(std::malloc(4 * sizeof(Color)));
  pixels[0] = kTL;
  pixels[1] = kTR;
  pixels[2] = kBL;
  pixels[3] = kBR;
  // The Image fields are data, width, height, mipmaps and format. Rows run top first, so pixels 0
  // and 1 form the top row.
  Image image{pixels, 2, 2, 1, PIXELFORMAT_UNCOMPRESSED_R8G8B8A8};
  // The pixels are uploaded to a texture, so the image can be unloaded straight after.
  Texture2D texture = LoadTextureFromImage(image);
  UnloadImage(image);
  return texture;
}

class Textures : public gl_test::GlTest {
 protected:
  void SetUp() override {
    // The base fixture runs first so a GL context exists before the upload. A failed ASSERT here
    // skips the test body.
    GlTest::SetUp();
    texture_ = quadrant_texture();
    ASSERT_TRUE(IsTextureReady(texture_));
  }
  void TearDown() override { UnloadTexture(texture_); }
  Texture2D texture_{};
};

TEST_F(Textures, DrawTextureProScalesTheWholeTexture) {
  // A 2 x 2 source stretched to 40 x 40 at (10, 10) makes each texel 20 x 20. The quadrant centres
  // fall at 15 and 45, and 50 is the first pixel outside.
  auto px = render(kBack, [&] { DrawTexturePro(texture_, {0, 0, 2, 2}, {10, 10, 40, 40}, {0, 0}, 0, WHITE); });
  EXPECT_TRUE(ColorNear(px.at(15, 15), kTL));
  EXPECT_TRUE(ColorNear(px.at(45, 15), kTR));
  EXPECT_TRUE(ColorNear(px.at(15, 45), kBL));
  EXPECT_TRUE(ColorNear(px.at(45, 45), kBR));
  EXPECT_TRUE(ColorNear(px.at(50, 50), kBack));
}

TEST_F(Textures, SourceRectanglesAndFlips) {
  struct Case {
    const char *name;
    Rectangle source;
    Color left_top, right_bottom;
  } cases[] = {
      {"right column", {1, 0, 1, 2}, kTR, kBR},
      {"bottom row", {0, 1, 2, 1}, kBL, kBR},
      {"horizontal flip", {0, 0, -2, 2}, kTR, kBL},
      {"vertical flip", {0, 0, 2, -2}, kBL, kTR},
  };
  for (const Case &c : cases) {
    auto px = render(kBack, [&] { DrawTexturePro(texture_, c.source, {0, 0, 40, 40}, {0, 0}, 0, WHITE); });
    EXPECT_TRUE(ColorNear(px.at(5, 5), c.left_top)) << c.name;
    EXPECT_TRUE(ColorNear(px.at(35, 35), c.right_bottom)) << c.name;
  }
}

TEST_F(Textures, TintMultipliesTexels) {
  auto px = render(kBack, [&] { DrawTextureEx(texture_, {0, 0}, 0, 20, Color{255, 128, 255, 255}); });
  // The tint multiplies each channel by tint / 255, so green (0, 255, 0) becomes (0, 128, 0). At
  // scale 20, pixel (25, 5) lies in the top-right texel.
  EXPECT_TRUE(ColorNear(px.at(25, 5), Color{0, 128, 0, 255}));
}

TEST_F(Textures, RotationTurnsAboutTheOrigin) {
  // 40 x 40 destination at (100, 100) with origin (20, 20) rotated 90 degrees clockwise (y down):
  // the red top-left quadrant ends up top-right.
  auto px = render(kBack, [&] { DrawTexturePro(texture_, {0, 0, 2, 2}, {100, 100, 40, 40}, {20, 20}, 90, WHITE); });
  // Before rotation, origin (20, 20) puts the square at 80..120. A 90-degree clockwise turn about
  // (100, 100) moves the top-left quadrant (80..100, 80..100) to (100..120, 80..100). (125, 100)
  // lies outside the square.
  EXPECT_TRUE(ColorNear(px.at(110, 90), kTL));
  EXPECT_TRUE(ColorNear(px.at(90, 90), kBL));
  EXPECT_TRUE(ColorNear(px.at(110, 110), kTR));
  EXPECT_TRUE(ColorNear(px.at(90, 110), kBR));
  EXPECT_TRUE(ColorNear(px.at(125, 100), kBack));
}

TEST_F(Textures, DrawTextureRecAndVUseTexelSize) {
  auto px = render(kBack, [&] {
    // DrawTextureRec draws at texel size: one texel at (7, 7), leaving (8, 7) empty. DrawTextureV
    // at (20, 20) puts texel (1, 0) at (21, 20).
    DrawTextureRec(texture_, {1, 1, 1, 1}, {7, 7}, WHITE);
    DrawTextureV(texture_, {20, 20}, WHITE);
  });
  EXPECT_TRUE(ColorNear(px.at(7, 7), kBR));
  EXPECT_TRUE(ColorNear(px.at(8, 7), kBack));
  EXPECT_TRUE(ColorNear(px.at(21, 20), kTR));
}

TEST_F(Textures, RenderTextureComesOutUpsideDown) {
  RenderTexture2D target = LoadRenderTexture(64, 32);
  ASSERT_TRUE(IsRenderTextureReady(target));
  BeginDrawing();
  // Drawing is redirected into the target until EndTextureMode. The screen frame continues
  // afterwards within the same BeginDrawing.
  BeginTextureMode(target);
  ClearBackground(Color{0, 0, 0, 0});
  DrawRectangle(0, 0, 64, 8, kTL);  // a red band along the top of the target
  EndTextureMode();
  ClearBackground(kBack);
  const Texture2D &tex = target.texture;
  // The target is 32 high, so the 8-pixel band drawn plainly lands in rows 24..31. A source height
  // of -32 flips it back to rows 0..7.
  DrawTexturePro(tex, {0, 0, 64, 32}, {0, 0, 64, 32}, {0, 0}, 0, WHITE);
  DrawTexturePro(tex, {0, 0, 64, -32}, {100, 0, 64, 32}, {0, 0}, 0, WHITE);
  // The screen is read before EndDrawing, while the back buffer still holds this frame.
  gl_test::Pixels px(LoadImageFromScreen());
  EndDrawing();
  EXPECT_TRUE(ColorNear(px.at(10, 28), kTL)) << "drawn plainly, the band is at the bottom";
  EXPECT_TRUE(ColorNear(px.at(10, 2), kBack));
  EXPECT_TRUE(ColorNear(px.at(110, 2), kTL)) << "with a negative source height it is upright";
  EXPECT_TRUE(ColorNear(px.at(110, 28), kBack));

  // Read back as stored: GL rows from the bottom, so the band is in the last rows.
  gl_test::Pixels stored(LoadImageFromTexture(target.texture));
  ASSERT_TRUE(stored.valid());
  EXPECT_TRUE(ColorNear(stored.at(5, 31), kTL));
  // Row 0 of the stored data still holds the transparent clear colour.
  EXPECT_TRUE(ColorNear(stored.at(5, 0), Color{0, 0, 0, 0}));
  UnloadRenderTexture(target);
}

TEST_F(Textures, MipmapsAndFiltersChangeSampling) {
  Texture2D tex = quadrant_texture();
  GenTextureMipmaps(&tex);
  // A 2 x 2 base level plus one 1 x 1 level gives two mipmap levels.
  EXPECT_EQ(tex.mipmaps, 2);
  SetTextureFilter(tex, TEXTURE_FILTER_POINT);
  auto point = render(kBack, [&] { DrawTexturePro(tex, {0, 0, 2, 2}, {0, 0, 100, 100}, {0, 0}, 0, WHITE); });
  // With point filtering, x 0..49 maps wholly to the left texel, so x 49 is still pure red.
  EXPECT_TRUE(ColorNear(point.at(49, 10), kTL));
  SetTextureFilter(tex, TEXTURE_FILTER_BILINEAR);
  SetTextureWrap(tex, TEXTURE_WRAP_CLAMP);
  // With bilinear filtering, x 50 is midway between texel centres, so red and green mix there.
  // Clamp wrap stops the opposite edge bleeding into (0, 0), and the tolerance of 12 covers the
  // remaining blend.
  auto linear = render(kBack, [&] { DrawTexturePro(tex, {0, 0, 2, 2}, {0, 0, 100, 100}, {0, 0}, 0, WHITE); });
  const Color mid = linear.at(50, 0);
  EXPECT_GT(mid.r, 60);
  EXPECT_GT(mid.g, 60) << "bilinear filtering blends red and green at the seam";
  EXPECT_TRUE(ColorNear(linear.at(0, 0), kTL, 12)) << "clamped edge keeps the corner colour";
  UnloadTexture(tex);
}

TEST_F(Textures, GrayscaleAndRgbImagesUpload) {
  auto *gray = static_cast<unsigned char *>(std::malloc(4));
  std::memset(gray, 200, 4);
  Texture2D g = LoadTextureFromImage(Image{gray, 2, 2, 1, PIXELFORMAT_UNCOMPRESSED_GRAYSCALE});
  // The upload copies the pixels, so each buffer can be freed right after its LoadTextureFromImage
  // call.
  std::free(gray);
  auto *rgb = static_cast<unsigned char *>(std::malloc(12));
  for (int i = 0; i < 4; ++i) {
    rgb[i * 3] = 10;
    rgb[i * 3 + 1] = 20;
    rgb[i * 3 + 2] = 30;
  }
  Texture2D c = LoadTextureFromImage(Image{rgb, 2, 2, 1, PIXELFORMAT_UNCOMPRESSED_R8G8B8});
  std::free(rgb);
  ASSERT_TRUE(IsTextureReady(g));
  ASSERT_TRUE(IsTextureReady(c));
  auto px = render(kBack, [&] {
    DrawTextureEx(g, {0, 0}, 0, 10, WHITE);
    DrawTextureEx(c, {30, 0}, 0, 10, WHITE);
  });
  // The grayscale value 200 is spread to all three channels. At scale 10 each texture is 20 x 20,
  // so (35, 5) falls inside the RGB one drawn at x 30.
  EXPECT_TRUE(ColorNear(px.at(5, 5), Color{200, 200, 200, 255}));
  EXPECT_TRUE(ColorNear(px.at(35, 5), Color{10, 20, 30, 255}));
  UnloadTexture(g);
  UnloadTexture(c);
}

TEST_F(Textures, InvalidInputsGiveEmptyResults) {
  // Null data, a format the loader does not accept, a zero width and an oversized width each yield
  // id 0, the empty texture.
  EXPECT_EQ(LoadTextureFromImage(Image{nullptr, 4, 4, 1, PIXELFORMAT_UNCOMPRESSED_R8G8B8A8}).id, 0u);
  Color pixel{1, 2, 3, 4};
  EXPECT_EQ(LoadTextureFromImage(Image{&pixel, 1, 1, 1, 99}).id, 0u);
  EXPECT_EQ(LoadRenderTexture(0, 10).id, 0u);
  EXPECT_EQ(LoadRenderTexture(1 << 20, 4).id, 0u);
  // Drawing with an empty texture is a no-op, not a crash.
  auto px = render(kBack, [] { DrawTexture(Texture2D{}, 0, 0, WHITE); });
  EXPECT_TRUE(ColorNear(px.at(0, 0), kBack));
}

}  // namespace textures_test
