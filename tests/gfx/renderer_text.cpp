// The Renderer's text drawing under a real GL context: window and clip culling, line splitting,
// word wrapping, measurement with the unknown-font fallback, rotated text, and fonts built on
// first use measuring exactly like fonts loaded up front.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "renderer/fonts.hpp"
#include "gl_fixture.hpp"
#include "lib.hpp"
#include "renderer/renderer.hpp"

namespace {

using namespace client;
using gl_test::render;

// lit_box counts a pixel as lit when its red exceeds 128, so white text stands out against this
// black.
constexpr Color kBackground{0, 0, 0, 255};

// Fonts built on first use stay in this shared renderer's cache for later tests in the same
// binary.
renderer::Renderer& shared_renderer() {
  // Never destroyed: its fonts must not outlive the GL layer's own statics at exit.
  static renderer::Renderer* r = [] {
    renderer::record_render_thread();
    auto* out = new renderer::Renderer(
        renderer::make_renderer(Vector2{gl_test::kWidth, gl_test::kHeight}, renderer::Clock::now()));
    renderer::load_startup_resources(*out);
    return out;
  }();
  return *r;
}

struct Box {
  // The box starts inverted, and x1 = -1 marks that no pixel was found. Once filled, x1 and y1 are
  // the last lit column and row, inclusive.
  int x0 = 1 << 30, y0 = 1 << 30, x1 = -1, y1 = -1;
  bool empty() const { return x1 < 0; }
};

// Bounding box of lit pixels inside [x0, x1) x [y0, y1).
Box lit_box(const gl_test::Pixels& px, int x0 = 0, int y0 = 0, int x1 = gl_test::kWidth, int y1 = gl_test::kHeight) {
  Box b;
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x)
      if (px.at(x, y).r > 128) {
        b.x0 = std::min(b.x0, x);
        b.y0 = std::min(b.y0, y);
        b.x1 = std::max(b.x1, x);
        b.y1 = std::max(b.y1, y);
      }
  return b;
}

// Compares RGB only and walks `a`'s size, so both images must have the same dimensions.
bool same_pixels(const gl_test::Pixels& a, const gl_test::Pixels& b) {
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x) {
      const Color p = a.at(x, y);
      const Color q = b.at(x, y);
      if (p.r != q.r || p.g != q.g || p.b != q.b) return false;
    }
  return true;
}

class RendererText : public gl_test::GlTest {
 protected:
  void SetUp() override {
    gl_test::GlTest::SetUp();
    r = &shared_renderer();
  }
  renderer::Renderer* r = nullptr;
};

TEST_F(RendererText, StartsOnlyInsideTheWindow) {
  struct Case {
    const char* what;
    Vector2 position;
    bool drawn;
  } cases[] = {
      {"top-left corner at x = -1", {-1, 50}, false},
      {"top-left corner at y = -1", {50, -1}, false},
      {"at the left edge", {0, 50}, true},
      {"at the top edge", {50, 0}, true},
  };
  for (const Case& c : cases) {
    auto px = render(kBackground, [&] { renderer::draw_text(*r, "play-24", "HHHHHHHH", c.position, WHITE); });
    // The edge is inclusive: text at 0 is drawn, while a top-left corner at -1 suppresses the
    // whole text, not just its off-screen part.
    EXPECT_EQ(!lit_box(px).empty(), c.drawn) << c.what;
  }
}

TEST_F(RendererText, ClipTestUsesThePositionAndTheTextHeight) {
  // Clip (50, 50, 150, 100). A 24 px text is kept when x lies in [50, 200] and either its top
  // or its bottom lies in [50, 150]; the scissor alone would have shown part of each culled text.
  const Rectangle clip{50, 50, 150, 100};
  struct Case {
    const char* what;
    Vector2 position;
    bool drawn;
  } cases[] = {
      {"x left of the clip, text reaching into it", {40, 80}, false},
      {"top above the clip, bottom inside", {60, 40}, true},
      {"top and bottom both above the clip", {60, 20}, false},
      {"top inside", {60, 140}, true},
  };
  // With top y and bottom y + 24: (40, 80) fails on x; (60, 40) reaches to 64, inside; (60, 20)
  // ends at 44, above 50; (60, 140) has its top inside.
  for (const Case& c : cases) {
    auto px = render(kBackground, [&] {
      renderer::push_clip(*r, clip);
      renderer::draw_text(*r, "play-24", "HHHHHHHH", c.position, WHITE);
      renderer::pop_clip(*r);
    });
    // Only the clip area is searched, so anything lit there shows whether the text was drawn.
    EXPECT_EQ(!lit_box(px, 50, 50, 200, 150).empty(), c.drawn) << c.what;
  }
}

TEST_F(RendererText, LineFeedDrawsLinesOneMeasuredHeightApart) {
  const float line = renderer::measure_text(*r, "H", "play-20").y;
  // The measured height of the font, 20, is the line step checked below.
  ASSERT_FLOAT_EQ(line, 20.0f);
  auto two = render(kBackground, [&] { renderer::draw_text(*r, "play-20", "H\nH", {10, 10}, WHITE); });
  auto apart = render(kBackground, [&] {
    renderer::draw_text(*r, "play-20", "H", {10, 10}, WHITE);
    renderer::draw_text(*r, "play-20", "H", {10, 10 + line}, WHITE);
  });
  EXPECT_TRUE(same_pixels(two, apart)) << "second line at y + the first line's height (not raylib's 1.5 x size)";
  // The first line spans rows 10 to 29 and the second starts at 30, so splitting the image at row
  // 30 separates them.
  const Box first = lit_box(two, 0, 0, gl_test::kWidth, 30);
  const Box second = lit_box(two, 0, 30, gl_test::kWidth, gl_test::kHeight);
  ASSERT_FALSE(first.empty());
  ASSERT_FALSE(second.empty());
  EXPECT_EQ(second.y0 - first.y0, 20);
  EXPECT_EQ(second.x0, first.x0);
}

TEST_F(RendererText, WrappedHeightIsCountedInLines) {
  const float L = 20.0f;  // "play-20"
  const float w_ab = renderer::measure_text(*r, "ab", "play-20").x;
  struct Case {
    const char* what;
    const char* text;
    float max_width;
    float lines;
  } cases[] = {
      {"empty text still takes its line", "", 200, 1},
      {"one line", "ab ab ab", 1000, 1},
      {"every paragraph ends a line", "ab\nab\n\nab", 1000, 4},
      {"too narrow: even the first word moves down, leaving an empty line", "ab ab", 1, 3},
      {"second word does not fit beside the first", "ab ab", w_ab * 2 + 5, 2},
      {"second word fits beside the first with the 10 px gap", "ab ab", w_ab * 2 + 10.5f, 1},
      {"double space: the empty word still adds its gap", "ab  ab", w_ab * 2 + 15, 2},
  };
  // `true` only measures. For example, "ab ab" needs 2w + 10 with the 10 px gap, so width 2w + 5
  // wraps to 2 x 20 = 40, while 2w + 10.5 stays at 20.
  for (const Case& c : cases) {
    EXPECT_FLOAT_EQ(renderer::draw_text_wrapped(*r, "play-20", c.text, {10, 10}, c.max_width, true), c.lines * L)
        << c.what;
  }
}

TEST_F(RendererText, WrappedWordsAreDrawnInWhiteWhereTheAlgorithmPutsThem) {
  const float w = renderer::measure_text(*r, "HH", "play-20").x;
  auto wrapped = render(kBackground, [&] {
    // Width 2w + 15 holds "HH HH" (2w + 10) but not a third word (3w + 20), which moves to y = 30;
    // the line feed then starts y = 50.
    renderer::draw_text_wrapped(*r, "play-20", "HH HH HH\nHH", {10, 10}, w * 2 + 15, false);
  });
  auto by_hand = render(kBackground, [&] {
    renderer::draw_text(*r, "play-20", "HH", {10, 10}, WHITE);
    renderer::draw_text(*r, "play-20", "HH", {10 + w + 10, 10}, WHITE);
    renderer::draw_text(*r, "play-20", "HH", {10, 30}, WHITE);
    renderer::draw_text(*r, "play-20", "HH", {10, 50}, WHITE);
  });
  EXPECT_TRUE(same_pixels(wrapped, by_hand));
  EXPECT_TRUE(gl_test::ColorNear(wrapped.at(0, 0), kBackground));

  auto measured_only = render(kBackground, [&] {
    // 3 lines x 20 px = 60. Run inside a frame, it must still light no pixel.
    EXPECT_FLOAT_EQ(renderer::draw_text_wrapped(*r, "play-20", "HH HH HH\nHH", {10, 10}, w * 2 + 15, true), 60.0f);
  });
  EXPECT_TRUE(lit_box(measured_only).empty());
}

TEST_F(RendererText, UnknownFontWarnsAndMeasuresAsPlay24) {
  const Vector2 reference = renderer::measure_text(*r, "Gildrake", "play-24");
  // Capture starts after the reference measurement, so only the unknown-font calls are logged.
  auto log = common::logging::capture_for_tests();
  const Vector2 size = renderer::measure_text(*r, "Gildrake", "play-7");
  EXPECT_FLOAT_EQ(size.x, reference.x);
  EXPECT_FLOAT_EQ(size.y, reference.y);
  // A second call shows that the warning is repeated each time rather than remembered.
  renderer::measure_text(*r, "Gildrake", "play-7");
  const common::logging::Record warning{common::logging::Level::Warn, "client::renderer", "Font play-7 does not exist"};
  const auto records = log->records();
  EXPECT_EQ(std::count(records.begin(), records.end(), warning), 2) << "once per call";
  // The fallback is not cached under the unknown name.
  EXPECT_FALSE(r->fonts.contains("play-7"));

  // Measuring a wrapped text in an unknown font: no line height, one warning per word.
  log->clear();
  // No line height is counted, and the font lookup warns once for each of the three words "a", "b"
  // and "c".
  EXPECT_FLOAT_EQ(renderer::draw_text_wrapped(*r, "nope-20", "a b c", {0, 0}, 100, true), 0.0f);
  EXPECT_THAT(log->messages(), testing::Each(testing::Eq("Font nope-20 does not exist")));
  EXPECT_EQ(log->messages().size(), 3u);
}

TEST_F(RendererText, CentredAndRightAlignedPositions) {
  const Vector2 size = renderer::measure_text(*r, "Hi", "play-30");
  const Vector2 centre = renderer::centre_text(*r, "Hi", "play-30", Rectangle{10, 20, 200, 100});
  // The rectangle's centre is (10 + 100, 20 + 50); half the measured size is taken off.
  EXPECT_FLOAT_EQ(centre.x, 10 + 100 - size.x * 0.5f);
  EXPECT_FLOAT_EQ(centre.y, 20 + 50 - size.y * 0.5f);

  auto right = render(kBackground, [&] { renderer::draw_text_right(*r, "Hi", "play-30", Rectangle{10, 20, 200, 100}, WHITE); });
  auto by_hand = render(kBackground, [&] {
    // Right alignment puts the text's right edge at 10 + 200 = 210 and centres it vertically on
    // 70.
    renderer::draw_text(*r, "play-30", "Hi", Vector2{210 - size.x, 70 - size.y * 0.5f}, WHITE);
  });
  EXPECT_FALSE(lit_box(right).empty());
  EXPECT_TRUE(same_pixels(right, by_hand));
}

TEST_F(RendererText, RotatedTextIsCulledWithItsTurnedBox) {
  const Rectangle clip{0, 0, 100, 100};
  // At (150, 50) the unturned text lies wholly right of the clip; turned by 180 degrees about the
  // position it runs leftwards into the clip.
  auto turned = render(kBackground, [&] {
    renderer::push_clip(*r, clip);
    renderer::draw_text_rotated(*r, "play-24", "HHHHHHHH", {150, 50}, {0, 0}, 180.0f, WHITE);
    renderer::pop_clip(*r);
  });
  EXPECT_FALSE(lit_box(turned, 0, 0, 100, 100).empty());

  // Turned by 90 degrees it runs downwards from (150, 50), with no corner in the clip.
  auto away = render(kBackground, [&] {
    renderer::push_clip(*r, clip);
    renderer::draw_text_rotated(*r, "play-24", "HHHHHHHH", {150, 50}, {0, 0}, 90.0f, WHITE);
    renderer::pop_clip(*r);
  });
  // The whole screen is searched, so the text is culled outright rather than merely cut by the
  // scissor.
  EXPECT_TRUE(lit_box(away).empty());

  auto log = common::logging::capture_for_tests();
  auto unknown = render(kBackground, [&] {
    renderer::draw_text_rotated(*r, "play-13", "HHHH", {50, 50}, {0, 0}, 0.0f, WHITE);
  });
  // Unlike draw_text, whose unknown font is fatal below, the rotated call warns once and draws
  // nothing.
  EXPECT_TRUE(lit_box(unknown).empty());
  EXPECT_THAT(log->messages(), testing::ElementsAre("Font play-13 does not exist"));
}

TEST_F(RendererText, FontsAreBuiltOnFirstUseAndMeasureLikeFullyLoadedOnes) {
  // This relies on no earlier test in the binary having asked the shared renderer for this font.
  EXPECT_FALSE(r->fonts.contains("play-bold-88")) << "start-up builds no font atlas";
  const Font* font = renderer::find_font(*r, "play-bold-88");
  ASSERT_NE(font, nullptr);
  EXPECT_EQ(font->baseSize, 88);
  // The same pointer is returned, so the second lookup reuses the cached font.
  EXPECT_EQ(renderer::find_font(*r, "play-bold-88"), font) << "built once";
  // This name yields nullptr instead of a newly built font.
  EXPECT_EQ(renderer::find_font(*r, "play-bold-87"), nullptr);

  // The same face and size loaded directly with the whole codepoint list, written out here.
  std::vector<int> codepoints{32};
  for (auto [first, last] : {std::pair{33, 126}, {160, 255}, {256, 591}, {880, 1023}, {7936, 8191}, {1024, 1279},
                             {8192, 8303}})
    for (int c = first; c <= last; ++c) codepoints.push_back(c);
  const char* text = "Gildrake \xCE\xA9\xCE\xBC\xCE\xAD\xCE\xB3\xCE\xB1 \xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82 "
                     "\xE2\x80\x94 \xC3\x86\xC5\x93 \xE1\xBC\x80";
  struct Case {
    const char* name;
    fonts::Face face;
    int size;
  } cases[] = {{"play-8", fonts::Face::Regular, 8},
               {"play-24", fonts::Face::Regular, 24},
               {"play-bold-34", fonts::Face::Bold, 34},
               {"play-74", fonts::Face::Regular, 74}};
  for (const Case& c : cases) {
    const auto bytes = fonts::face_bytes(c.face);
    Font eager = LoadFontFromMemory(".ttf", bytes.data(), static_cast<int>(bytes.size()), c.size, codepoints.data(),
                                    static_cast<int>(codepoints.size()));
    ASSERT_TRUE(IsFontReady(eager)) << c.name;
    // Measured with spacing 1.0 at the base size, to match measure_text.
    const Vector2 expected = MeasureTextEx(eager, text, static_cast<float>(c.size), 1.0f);
    const Vector2 lazy = renderer::measure_text(*r, text, c.name);
    EXPECT_FLOAT_EQ(lazy.x, expected.x) << c.name;
    EXPECT_FLOAT_EQ(lazy.y, expected.y) << c.name;
    const Font* built = renderer::find_font(*r, c.name);
    ASSERT_NE(built, nullptr);
    // Equal glyph counts show that the lazily built atlas holds the whole codepoint list.
    EXPECT_EQ(built->glyphCount, eager.glyphCount) << c.name;
    EXPECT_EQ(built->glyphs[GetGlyphIndex(*built, 0x416)].value, 0x416) << c.name << ": Cyrillic is in the atlas";
    UnloadFont(eager);
  }
}

TEST_F(RendererText, PrefetchedFontsAreTakenOnceAndMatchFontsBuiltOnTheSpot) {
  // This renderer gets no start-up resources, so its first play-30 lookup must go through the
  // prefetch.
  renderer::Renderer own = renderer::make_renderer(Vector2{gl_test::kWidth, gl_test::kHeight}, renderer::Clock::now());
  auto prefetch = std::make_shared<fonts::FontPrefetch>(
      std::vector<fonts::FontKey>{{fonts::Face::Regular, 30}, {fonts::Face::Bold, 46}});
  // The prefetch is attached before any lookup, so find_font can take its prepared pixels.
  own.font_prefetch = prefetch;
  const Font* early = renderer::find_font(own, "play-30");  // uploaded from the thread's pixels
  const Font* on_the_spot = renderer::find_font(*r, "play-30");
  ASSERT_NE(early, nullptr);
  ASSERT_NE(on_the_spot, nullptr);
  // find_font already took the entry, so a second take yields nullptr.
  EXPECT_EQ(prefetch->take({fonts::Face::Regular, 30}), nullptr) << "taken once";
  EXPECT_EQ(prefetch->take({fonts::Face::Regular, 32}), nullptr) << "not on the list";

  EXPECT_EQ(early->texture.width, on_the_spot->texture.width);
  EXPECT_EQ(early->texture.height, on_the_spot->texture.height);
  ASSERT_EQ(early->glyphCount, on_the_spot->glyphCount);
  // Glyph by glyph, rectangles, advances and vertical offsets must be identical, not just close.
  for (int i = 0; i < early->glyphCount; ++i) {
    const Rectangle a = early->recs[i];
    const Rectangle b = on_the_spot->recs[i];
    ASSERT_TRUE(a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height) << "glyph " << i;
    ASSERT_EQ(early->glyphs[i].advanceX, on_the_spot->glyphs[i].advanceX) << "glyph " << i;
    ASSERT_EQ(early->glyphs[i].offsetY, on_the_spot->glyphs[i].offsetY) << "glyph " << i;
  }
  const char* text = "Gildrake \xD0\x9F\xD1\x80\xD0\xB8 42";
  auto draw_with = [&](renderer::Renderer& with) {
    return render(kBackground, [&] { renderer::draw_text(with, "play-30", text, {10, 40}, WHITE); });
  };
  const gl_test::Pixels a = draw_with(own);
  const gl_test::Pixels b = draw_with(*r);
  int lit = 0;
  // Rows 30 to 89 hold the 30 px text drawn at y = 40.
  for (int y = 30; y < 90; ++y)
    for (int x = 0; x < gl_test::kWidth; ++x) {
      ASSERT_TRUE(gl_test::ColorNear(a.at(x, y), b.at(x, y), 0)) << x << "," << y;
      lit += a.at(x, y).r > 128;
    }
  // Guards against both images being equal only because both are empty.
  EXPECT_GT(lit, 100) << "the text was drawn";
  // The other listed font is still there for its first use.
  EXPECT_NE(renderer::find_font(own, "play-bold-46"), nullptr);
}

TEST_F(RendererText, UnknownFontOrNulStopsDrawing) {
  // In draw_text, unlike measure_text, an unknown font ends the process with code 1.
  EXPECT_EXIT(renderer::draw_text(*r, "play-7", "Hi", {10, 10}, WHITE), testing::ExitedWithCode(1),
              "Font play-7 does not exist");
  // The explicit length 3 keeps the embedded NUL inside the string_view.
  EXPECT_EXIT(renderer::draw_text(*r, "play-24", std::string_view("a\0b", 3), {10, 10}, WHITE),
              testing::ExitedWithCode(1), "NUL");
  EXPECT_EXIT(renderer::measure_text(*r, std::string_view("a\0b", 3), "play-24"), testing::ExitedWithCode(1), "NUL");
}

}  // namespace

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  // A forked child would inherit a GL context without its driver threads.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  return RUN_ALL_TESTS();
}
