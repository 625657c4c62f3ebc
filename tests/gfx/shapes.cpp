// Shapes drawn into the window and read back: every expected colour follows from raylib's geometry.
#include <gtest/gtest.h>

#include "gl_fixture.hpp"
#include "raylib.h"

namespace shapes_test {

using gl_test::ColorNear;
using gl_test::render;

// Opaque black clear colour: a probe that still reads kBack was not touched by the shape.
constexpr Color kBack{0, 0, 0, 255};
constexpr Color kRed{255, 0, 0, 255};

class Shapes : public gl_test::GlTest {};

// Rectangle {10, 20, 30, 40} covers x 10..39 and y 20..59 inclusive. x + width = 40 and y + height
// = 60 are the first pixels outside, so each kBack probe sits one pixel past one edge.
TEST_F(Shapes, FilledRectangleCoversExactlyItsPixels) {
  auto px = render(kBack, [] { DrawRectangleRec(Rectangle{10, 20, 30, 40}, kRed); });
  EXPECT_TRUE(ColorNear(px.at(10, 20), kRed));
  EXPECT_TRUE(ColorNear(px.at(39, 59), kRed));
  EXPECT_TRUE(ColorNear(px.at(9, 20), kBack));
  EXPECT_TRUE(ColorNear(px.at(40, 30), kBack));
  EXPECT_TRUE(ColorNear(px.at(20, 60), kBack));
  EXPECT_TRUE(ColorNear(px.at(20, 19), kBack));
}

// DrawPixel lights exactly one pixel. DrawRectangle(100, 100, 2, 2) covers 100..101, so 102 is the
// first column outside it.
TEST_F(Shapes, PixelAndIntegerRectangle) {
  auto px = render(kBack, [] {
    DrawPixel(5, 6, kRed);
    DrawRectangle(100, 100, 2, 2, GREEN);
  });
  EXPECT_TRUE(ColorNear(px.at(5, 6), kRed));
  EXPECT_TRUE(ColorNear(px.at(6, 6), kBack));
  EXPECT_TRUE(ColorNear(px.at(101, 101), GREEN));
  EXPECT_TRUE(ColorNear(px.at(102, 101), kBack));
}

TEST_F(Shapes, RoundedRectangleLeavesCornersOpen) {
  // 100 x 60 with roundness 0.5: radius = 0.5 * 60 / 2 = 15.
  auto px = render(kBack, [] { DrawRectangleRounded(Rectangle{50, 50, 100, 60}, 0.5f, 8, kRed); });
  EXPECT_TRUE(ColorNear(px.at(50, 50), kBack)) << "top-left corner";
  EXPECT_TRUE(ColorNear(px.at(149, 109), kBack)) << "bottom-right corner";
  // The top-left arc is centred at (65, 65). The probe is offset (-12, -12) from it, a distance of
  // 17.0, which is past the radius of 15.
  EXPECT_TRUE(ColorNear(px.at(53, 53), kBack)) << "outside the arc";
  EXPECT_TRUE(ColorNear(px.at(100, 80), kRed)) << "centre";
  EXPECT_TRUE(ColorNear(px.at(100, 50), kRed)) << "middle of the top edge";
  EXPECT_TRUE(ColorNear(px.at(50, 80), kRed)) << "middle of the left edge";
  EXPECT_TRUE(ColorNear(px.at(56, 56), kRed)) << "inside the arc (distance to centre 12.7 < 15)";
}

// With roundness 0 there is no arc, so even the exact corner pixels (50, 50) and (149, 109) are
// filled.
TEST_F(Shapes, RoundednessZeroIsAPlainRectangle) {
  auto px = render(kBack, [] { DrawRectangleRounded(Rectangle{50, 50, 100, 60}, 0.0f, 8, kRed); });
  EXPECT_TRUE(ColorNear(px.at(50, 50), kRed));
  EXPECT_TRUE(ColorNear(px.at(149, 109), kRed));
}

TEST_F(Shapes, RoundedOutlineLiesOutsideTheRectangle) {
  // Card frame geometry: an 8-pixel frame around (8, 8, 240, 376) fills out to (0, 0, 256, 392).
  auto px = render(kBack, [] { DrawRectangleRoundedLinesEx(Rectangle{28, 28, 100, 100}, 0.2f, 5, 8.0f, kRed); });
  // The 8-pixel band lies outside the rectangle. Its outer box is (20, 20, 116, 116), so the bands
  // span y 20..27 at the top, 128..135 at the bottom and x 20..27 on the left. Row 18 is beyond
  // the band and row 29 is inside the rectangle.
  EXPECT_TRUE(ColorNear(px.at(78, 21), kRed)) << "top band above the rectangle";
  EXPECT_TRUE(ColorNear(px.at(78, 131), kRed)) << "bottom band below the rectangle";
  EXPECT_TRUE(ColorNear(px.at(21, 78), kRed)) << "left band";
  EXPECT_TRUE(ColorNear(px.at(78, 29), kBack)) << "inside stays empty";
  EXPECT_TRUE(ColorNear(px.at(78, 18), kBack)) << "beyond the band";
  EXPECT_TRUE(ColorNear(px.at(20, 20), kBack)) << "rounded outer corner";
}

TEST_F(Shapes, RectangleLinesAreDrawnInside) {
  // A thickness of 3 is drawn inward. The left band is x 20..22, the right band 67..69 and the
  // bottom band y 57..59. Column 23 is the first interior pixel, while column 19 and row 60 lie
  // outside.
  auto px = render(kBack, [] { DrawRectangleLinesEx(Rectangle{20, 20, 50, 40}, 3.0f, kRed); });
  EXPECT_TRUE(ColorNear(px.at(20, 20), kRed));
  EXPECT_TRUE(ColorNear(px.at(22, 40), kRed));
  EXPECT_TRUE(ColorNear(px.at(69, 40), kRed));
  EXPECT_TRUE(ColorNear(px.at(45, 59), kRed));
  EXPECT_TRUE(ColorNear(px.at(23, 40), kBack));
  EXPECT_TRUE(ColorNear(px.at(19, 40), kBack));
  EXPECT_TRUE(ColorNear(px.at(45, 60), kBack));
}

TEST_F(Shapes, GradientCornersFollowRaylibOrder) {
  // col1 top-left, col2 bottom-left, col3 bottom-right, col4 top-right.
  const Color tl{255, 0, 0, 255}, bl{0, 255, 0, 255}, br{0, 0, 255, 255}, tr{255, 255, 255, 255};
  // The rectangle is 101 pixels wide, so pixel 100 is the last inside it. The outermost pixel
  // centres are half a pixel from a corner, where interpolation shifts a channel by about 255 *
  // 0.5 / 101 ≈ 1.3, well within the tolerance of 6.
  auto px = render(kBack, [&] { DrawRectangleGradientEx(Rectangle{0, 0, 101, 101}, tl, bl, br, tr); });
  EXPECT_TRUE(ColorNear(px.at(0, 0), tl, 6));
  EXPECT_TRUE(ColorNear(px.at(0, 100), bl, 6));
  EXPECT_TRUE(ColorNear(px.at(100, 100), br, 6));
  EXPECT_TRUE(ColorNear(px.at(100, 0), tr, 6));
}

TEST_F(Shapes, VerticalGradientRunsTopToBottom) {
  // The gradient is 101 high for the same reason: rows 0 and 100 sit half a pixel from the top and
  // bottom colours.
  auto px = render(kBack, [] { DrawRectangleGradientV(0, 0, 50, 101, kRed, BLUE); });
  EXPECT_TRUE(ColorNear(px.at(25, 0), kRed, 6));
  EXPECT_TRUE(ColorNear(px.at(25, 100), BLUE, 6));
}

TEST_F(Shapes, CircleCoversItsRadius) {
  // The radius is 20 about (100, 100). (118, 100) and (100, 82) are at distance 18, inside. (122,
  // 100) is at 22, outside.
  auto px = render(kBack, [] { DrawCircle(100, 100, 20.0f, kRed); });
  EXPECT_TRUE(ColorNear(px.at(100, 100), kRed));
  EXPECT_TRUE(ColorNear(px.at(118, 100), kRed));
  EXPECT_TRUE(ColorNear(px.at(100, 82), kRed));
  EXPECT_TRUE(ColorNear(px.at(122, 100), kBack));
  EXPECT_TRUE(ColorNear(px.at(116, 116), kBack)) << "diagonal at distance 22.6";
}

TEST_F(Shapes, ThickLineIsAQuadAroundTheSegment) {
  // A thickness of 6 spreads 3 each side of y = 50, covering about 47..53. Rows 48 and 52 are
  // inside, rows 45 and 54 are outside. Column 121 shows the quad ends at x = 120 with no cap.
  auto px = render(kBack, [] { DrawLineEx(Vector2{20, 50}, Vector2{120, 50}, 6.0f, kRed); });
  EXPECT_TRUE(ColorNear(px.at(70, 48), kRed));
  EXPECT_TRUE(ColorNear(px.at(70, 52), kRed));
  EXPECT_TRUE(ColorNear(px.at(70, 54), kBack));
  EXPECT_TRUE(ColorNear(px.at(70, 45), kBack));
  EXPECT_TRUE(ColorNear(px.at(121, 50), kBack));
}

TEST_F(Shapes, RectangleProRotatesAboutTheOrigin) {
  // A 40 x 10 bar rotated 90 degrees about its own top-left corner points down from (100, 100).
  auto px = render(kBack, [] { DrawRectanglePro(Rectangle{100, 100, 40, 10}, Vector2{0, 0}, 90.0f, kRed); });
  // After turning 90 degrees clockwise (y down), the 40-long side runs down y 100..140 and the
  // 10-wide side runs left over x 90..100. (120, 105) is where the unrotated bar would be, and
  // (95, 145) is past its end.
  EXPECT_TRUE(ColorNear(px.at(95, 130), kRed));
  EXPECT_TRUE(ColorNear(px.at(120, 105), kBack));
  EXPECT_TRUE(ColorNear(px.at(95, 145), kBack));
}

TEST(Collision, PointAndRectangleEdges) {
  const Rectangle r{10, 10, 20, 20};
  struct Case {
    Vector2 point;
    bool inside;
  } cases[] = {{{10, 10}, true}, {{29.9f, 29.9f}, true}, {{30, 20}, false}, {{20, 30}, false}, {{9.9f, 20}, false}};
  for (const Case &c : cases) EXPECT_EQ(CheckCollisionPointRec(c.point, r), c.inside) << c.point.x << "," << c.point.y;
  EXPECT_TRUE(CheckCollisionRecs(r, Rectangle{29, 29, 5, 5}));
  // Rectangles that only touch at x = 30 do not collide.
  EXPECT_FALSE(CheckCollisionRecs(r, Rectangle{30, 10, 5, 5}));
  // The overlap of x 10..30 with 25..35 is 25..30, and of y 10..30 with 5..15 is 10..15. That
  // gives (25, 10, 5, 5).
  const Rectangle overlap = GetCollisionRec(r, Rectangle{25, 5, 10, 10});
  EXPECT_FLOAT_EQ(overlap.x, 25);
  EXPECT_FLOAT_EQ(overlap.y, 10);
  EXPECT_FLOAT_EQ(overlap.width, 5);
  EXPECT_FLOAT_EQ(overlap.height, 5);
}

TEST(ColorHelpers, FadeClampsAndScalesAlpha) {
  constexpr Color kRedish = RED;
  // 0.5 * 255 = 127.5 truncates to 127. Alpha factors are clamped to 0..1, so 2.0 gives 255 and
  // -1.0 gives 0. Only alpha changes.
  EXPECT_EQ(Fade(kRedish, 0.5f).a, 127);
  EXPECT_EQ(ColorAlpha(kRedish, 2.0f).a, 255);
  EXPECT_EQ(ColorAlpha(kRedish, -1.0f).a, 0);
  EXPECT_EQ(Fade(kRedish, 0.5f).r, kRedish.r);
}

}  // namespace shapes_test
