// Fonts and text: loading, atlas packing, measurement with raylib's rules, glyph placement on
// screen, rotation, and UTF-8 decoding.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "gl_fixture.hpp"
#include "gildrake_platform_stats.h"
#include "raylib.h"

namespace text_test {

using gl_test::render;

// The bounds start inverted, so the first lit pixel sets all four. x1 stays -1 when nothing is
// lit, which is what empty() tests.
struct Box {
  int x0 = 1 << 30, y0 = 1 << 30, x1 = -1, y1 = -1;
  bool empty() const { return x1 < 0; }
};

// Scans every pixel. Text is drawn white on black, so a red channel above 128 counts as lit, and
// faint anti-aliased edges are ignored.
Box lit_box(const gl_test::Pixels &px) {
  Box b;
  for (int y = 0; y < px.height(); ++y)
    for (int x = 0; x < px.width(); ++x)
      if (px.at(x, y).r > 128) {
        b.x0 = std::min(b.x0, x);
        b.y0 = std::min(b.y0, y);
        b.x1 = std::max(b.x1, x);
        b.y1 = std::max(b.y1, y);
      }
  return b;
}

class Text : public gl_test::GlTest {
 protected:
  // Builds a font from the embedded data. An empty codepoint list passes nullptr with count 0,
  // which gives the default set of 95 glyphs checked below. The codepoints vector lives until the
  // call returns.
  Font load(int size, std::vector<int> codepoints = {}) {
    int bytes = 0;
    const unsigned char *data = GildrakeDefaultFontData(&bytes);
    EXPECT_NE(data, nullptr);
    return LoadFontFromMemory(".ttf", data, bytes, size, codepoints.empty() ? nullptr : codepoints.data(),
                              static_cast<int>(codepoints.size()));
  }
};

TEST_F(Text, DefaultFontIsReady) {
  const Font font = GetFontDefault();
  EXPECT_TRUE(IsFontReady(font));
  EXPECT_EQ(font.baseSize, 10);
  EXPECT_GT(MeasureText("Hello", 20), MeasureText("Hello", 10));
}

TEST_F(Text, MeasurementFollowsRaylibRules) {
  Font font = load(24);
  ASSERT_TRUE(IsFontReady(font));
  EXPECT_EQ(font.glyphCount, 95);
  EXPECT_EQ(font.glyphPadding, 4);

  const Vector2 hello = MeasureTextEx(font, "Hello", 24, 0);
  EXPECT_GT(hello.x, 24.0f);
  EXPECT_FLOAT_EQ(hello.y, 24.0f) << "one line is fontSize high";
  EXPECT_FLOAT_EQ(MeasureTextEx(font, "Hello", 48, 0).x, 2.0f * hello.x) << "scale = fontSize / baseSize";
  // Spacing goes between glyphs only, so five glyphs add four gaps: 4 * 3 = 12.
  EXPECT_FLOAT_EQ(MeasureTextEx(font, "Hello", 24, 3).x, hello.x + 4 * 3.0f) << "spacing between 5 glyphs";

  const Vector2 two_lines = MeasureTextEx(font, "Hi\nHello", 24, 0);
  EXPECT_FLOAT_EQ(two_lines.x, hello.x) << "widest line";
  EXPECT_FLOAT_EQ(two_lines.y, 24.0f + 36.0f) << "each further line adds 1.5 x fontSize";

  EXPECT_FLOAT_EQ(MeasureTextEx(font, "\xE2\x82\xAC", 24, 0).x, MeasureTextEx(font, "?", 24, 0).x)
      << "a codepoint the font lacks is measured as '?'";
  const int glyph = GetGlyphIndex(font, 'H');
  EXPECT_EQ(font.glyphs[glyph].value, 'H');
  // At size 24 on a base size of 24 the scale is 1, so one glyph measures exactly its advanceX.
  EXPECT_FLOAT_EQ(MeasureTextEx(font, "H", 24, 0).x, static_cast<float>(font.glyphs[glyph].advanceX));
  UnloadFont(font);
}

TEST_F(Text, GlyphsAreDrawnInsideTheMeasuredBox) {
  Font font = load(24);
  ASSERT_TRUE(IsFontReady(font));
  const Vector2 pos{20, 30};
  const Vector2 size = MeasureTextEx(font, "HHHH", 24, 1);
  auto px = render(BLACK, [&] { DrawTextEx(font, "HHHH", pos, 24, 1, WHITE); });
  const Box box = lit_box(px);
  ASSERT_FALSE(box.empty());
  // Drawn pixels must stay inside the box from pos to pos + size. The width must cover over 70% of
  // it, because the measured width also holds advances and spacing beyond the ink.
  EXPECT_GE(box.x0, static_cast<int>(pos.x));
  EXPECT_LE(box.x1, static_cast<int>(pos.x + size.x));
  EXPECT_GE(box.y0, static_cast<int>(pos.y));
  EXPECT_LE(box.y1, static_cast<int>(pos.y + size.y));
  EXPECT_GT(box.y1 - box.y0, 12) << "capital height of a 24 px font";
  EXPECT_GT(box.x1 - box.x0, static_cast<int>(size.x * 0.7f));

  // Doubling the size doubles the drawn width.
  auto big = render(BLACK, [&] { DrawTextEx(font, "HHHH", pos, 48, 0, WHITE); });
  const Box big_box = lit_box(big);
  auto small = render(BLACK, [&] { DrawTextEx(font, "HHHH", pos, 24, 0, WHITE); });
  const Box small_box = lit_box(small);
  // Spacing is 0 in both renders, so only the scale changes the width. The tolerance of 3 allows
  // for rounding at each end of the lit span.
  EXPECT_NEAR(big_box.x1 - big_box.x0, 2 * (small_box.x1 - small_box.x0), 3);
  UnloadFont(font);
}

TEST_F(Text, LineFeedMovesDownOneAndAHalfSizes) {
  Font font = load(20);
  ASSERT_TRUE(IsFontReady(font));
  auto one = render(BLACK, [&] { DrawTextEx(font, "H", {10, 10}, 20, 1, WHITE); });
  auto two = render(BLACK, [&] { DrawTextEx(font, "\nH", {10, 10}, 20, 1, WHITE); });
  // A line feed moves down 1.5 * 20 = 30 pixels and returns x to the starting column.
  EXPECT_EQ(lit_box(two).y0 - lit_box(one).y0, 30);
  EXPECT_EQ(lit_box(two).x0, lit_box(one).x0);
  UnloadFont(font);
}

TEST_F(Text, DrawTextProRotatesAboutThePosition) {
  Font font = load(20);
  ASSERT_TRUE(IsFontReady(font));
  // Origin (0, 0) rotates about the position itself. At 90 degrees the advance runs down +y from
  // (160, 60), and each glyph's height turns toward -x.
  auto px = render(BLACK, [&] { DrawTextPro(font, "HHHH", {160, 60}, {0, 0}, 90.0f, 20, 1, WHITE); });
  const Box box = lit_box(px);
  ASSERT_FALSE(box.empty());
  EXPECT_LE(box.x1, 160) << "glyph bodies turn to the left of the position";
  EXPECT_GE(box.y0, 60);
  EXPECT_GT(box.y1 - box.y0, box.x1 - box.x0) << "the run of letters goes downwards";
  UnloadFont(font);
}

TEST_F(Text, LargeCodepointListsPackTightly) {
  std::vector<int> codepoints;
  // That is 95 + 256 + 144 = 495 codepoints, deliberately not in ascending order.
  for (int c = 32; c < 127; ++c) codepoints.push_back(c);
  for (int c = 1024; c < 1280; ++c) codepoints.push_back(c);
  for (int c = 880; c < 1024; ++c) codepoints.push_back(c);
  Font font = load(40, codepoints);
  ASSERT_TRUE(IsFontReady(font));
  EXPECT_EQ(font.glyphCount, static_cast<int>(codepoints.size()));
  double used = 0;
  // Each glyph's rectangle is counted with glyphPadding on both sides. The atlas may waste at most
  // 35% of that area.
  for (int i = 0; i < font.glyphCount; ++i)
    used += (font.recs[i].width + 2.0 * font.glyphPadding) * (font.recs[i].height + 2.0 * font.glyphPadding);
  const double atlas = static_cast<double>(font.texture.width) * font.texture.height;
  EXPECT_LT(atlas, used * 1.35) << font.texture.width << "x" << font.texture.height;

  // A codepoint missing from the font resolves to the same index as '?'.
  const int question = GetGlyphIndex(font, '?');
  EXPECT_NE(GetGlyphIndex(font, 0x416), question) << "Cyrillic Zhe is in the list";
  EXPECT_EQ(GetGlyphIndex(font, 0x4E2D), question) << "a CJK ideograph is not";

  // Draws a character from the added ranges, which must come from the packed atlas and light
  // pixels.
  auto px = render(BLACK, [&] { DrawTextEx(font, "\xD0\x96", {10, 10}, 40, 1, WHITE); });
  EXPECT_FALSE(lit_box(px).empty());
  UnloadFont(font);
}

TEST_F(Text, RejectsWhatItCannotLoad) {
  int bytes = 0;
  const unsigned char *data = GildrakeDefaultFontData(&bytes);
  // Rejected inputs: an image extension, zero bytes, a font size of 0, and null data with a
  // nonzero length. Measuring with a zero-initialised Font gives a width of 0 rather than failing.
  EXPECT_FALSE(IsFontReady(LoadFontFromMemory(".png", data, bytes, 20, nullptr, 0)));
  EXPECT_FALSE(IsFontReady(LoadFontFromMemory(".ttf", data, 0, 20, nullptr, 0)));
  EXPECT_FALSE(IsFontReady(LoadFontFromMemory(".ttf", data, bytes, 0, nullptr, 0)));
  EXPECT_FALSE(IsFontReady(LoadFontFromMemory(".ttf", nullptr, 100, 20, nullptr, 0)));
  EXPECT_EQ(MeasureTextEx(Font{}, "abc", 10, 1).x, 0.0f);
}

TEST(Utf8, GetCodepointNextDecodesAndRejects) {
  struct Case {
    const char *text;
    int codepoint;
    int size;
  } cases[] = {
      {"A", 'A', 1},
      {"\xC3\xA9", 0xE9, 2},
      {"\xE2\x82\xAC", 0x20AC, 3},
      {"\xF0\x9F\x98\x80", 0x1F600, 4},
      {"\xE2\x82", '?', 1},  // truncated by the terminator
      {"\x80", '?', 1},      // stray continuation byte
      {"\xC3(", '?', 1},     // bad continuation
  };
  for (const Case &c : cases) {
    int size = 0;
    // Invalid input yields '?' with a size of 1, so a caller advancing by size always moves
    // forward one byte past a bad sequence.
    EXPECT_EQ(GetCodepointNext(c.text, &size), c.codepoint) << c.text;
    EXPECT_EQ(size, c.size) << c.text;
  }
}

}  // namespace text_test
