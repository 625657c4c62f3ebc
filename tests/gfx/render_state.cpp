// Batch state: draw-call merging, scissor nesting in GL coordinates, blend modes and the
// model-view matrix stack.
#include <gtest/gtest.h>

#include <cstdlib>

#include "gildrake_platform_stats.h"
#include "gl_fixture.hpp"
#include "raylib.h"
#include "rlgl.h"

namespace render_state_test {

using gl_test::ColorNear;
using gl_test::render;

constexpr Color kBack{0, 0, 0, 255};

class RenderState : public gl_test::GlTest {};

Texture2D solid_texture(Color c) {
  auto *pixels = static_cast<Color *>(std::malloc(sizeof(Color)));
  *pixels = c;
  Image image{pixels, 1, 1, 1, PIXELFORMAT_UNCOMPRESSED_R8G8B8A8};
  Texture2D texture = LoadTextureFromImage(image);
  UnloadImage(image);
  return texture;
}

int draw_calls_of(auto &&draw) {
  BeginDrawing();
  ClearBackground(kBack);
  draw();
  EndDrawing();
  return GildrakeDrawCallsLastFrame();
}

TEST_F(RenderState, ShapesAndTextShareOneDrawCall) {
  // Shapes sample a white texel of the atlas already in use (the default font's when none is).
  const Font font = GetFontDefault();
  ASSERT_TRUE(IsFontReady(font));
  EXPECT_EQ(draw_calls_of([&] {
              DrawRectangle(0, 0, 10, 10, RED);
              DrawTextEx(font, "Hello", {10, 10}, 10, 1, WHITE);
              DrawRectangleRounded({20, 20, 30, 30}, 0.3f, 4, BLUE);
              DrawTextEx(font, "again", {10, 40}, 10, 1, WHITE);
              DrawCircle(50, 50, 5, GREEN);
            }),
            1);
  int size = 0;
  const unsigned char *data = GildrakeDefaultFontData(&size);
  Font other = LoadFontFromMemory(".ttf", data, size, 16, nullptr, 0);
  ASSERT_TRUE(IsFontReady(other));
  EXPECT_EQ(draw_calls_of([&] {
              DrawTextEx(other, "Title", {10, 10}, 16, 1, WHITE);
              DrawRectangleRoundedLinesEx({20, 20, 30, 30}, 0.3f, 4, 2, BLUE);
              DrawTextEx(other, "More", {10, 40}, 16, 1, WHITE);
            }),
            1);
  auto px = render(kBack, [&] {
    DrawTextEx(other, "Title", {10, 10}, 16, 1, WHITE);
    DrawRectangle(100, 100, 10, 10, RED);
  });
  EXPECT_TRUE(ColorNear(px.at(105, 105), RED)) << "a shape drawn through the atlas keeps its colour";
  UnloadFont(other);
}

TEST_F(RenderState, TextureAndStateChangesSplitTheBatch) {
  Texture2D a = solid_texture(RED);
  Texture2D b = solid_texture(BLUE);
  EXPECT_EQ(draw_calls_of([&] {
              for (int i = 0; i < 100; ++i) DrawTexture(a, i, 0, WHITE);
            }),
            1);
  EXPECT_EQ(draw_calls_of([&] {
              DrawTexture(a, 0, 0, WHITE);
              DrawTexture(b, 1, 0, WHITE);
              DrawTexture(a, 2, 0, WHITE);
            }),
            3);
  EXPECT_EQ(draw_calls_of([&] {
              DrawTexture(a, 0, 0, WHITE);
              BeginBlendMode(BLEND_ADDITIVE);
              DrawTexture(a, 1, 0, WHITE);
              EndBlendMode();
            }),
            2);
  EXPECT_EQ(draw_calls_of([&] {
              DrawTexture(a, 0, 0, WHITE);
              rlDrawRenderBatchActive();
              rlDrawRenderBatchActive();  // an empty flush issues nothing
              DrawTexture(a, 1, 0, WHITE);
            }),
            2);
  UnloadTexture(a);
  UnloadTexture(b);
}

// Runs of a texture join its earlier run when nothing drawn between them overlaps, as in a GUI
// row of icon, button and label; overlapping draws keep their order.
TEST_F(RenderState, SeparateRunsOfATextureJoinUnlessSomethingBetweenOverlaps) {
  Texture2D a = solid_texture(RED);
  Texture2D b = solid_texture(BLUE);
  const auto rows = [&] {
    for (int row = 0; row < 5; ++row) {
      DrawTexturePro(a, {0, 0, 1, 1}, {10, 10.0f + 30 * row, 20, 20}, {0, 0}, 0, WHITE);
      DrawTexturePro(b, {0, 0, 1, 1}, {40, 10.0f + 30 * row, 20, 20}, {0, 0}, 0, WHITE);
    }
  };
  EXPECT_EQ(draw_calls_of(rows), 2);
  auto px = render(kBack, rows);
  EXPECT_TRUE(ColorNear(px.at(20, 140), RED));
  EXPECT_TRUE(ColorNear(px.at(50, 140), BLUE));

  // b covers the first a; the second a lies on top of b and must stay there.
  const auto stacked = [&] {
    DrawTexturePro(a, {0, 0, 1, 1}, {10, 10, 20, 20}, {0, 0}, 0, WHITE);
    DrawTexturePro(b, {0, 0, 1, 1}, {10, 10, 40, 40}, {0, 0}, 0, WHITE);
    DrawTexturePro(a, {0, 0, 1, 1}, {30, 30, 10, 10}, {0, 0}, 0, WHITE);
    DrawTexturePro(a, {0, 0, 1, 1}, {100, 100, 10, 10}, {0, 0}, 0, WHITE);  // joins the last run of a
  };
  EXPECT_EQ(draw_calls_of(stacked), 3);
  auto stacked_px = render(kBack, stacked);
  EXPECT_TRUE(ColorNear(stacked_px.at(15, 15), BLUE)) << "drawn over by b";
  EXPECT_TRUE(ColorNear(stacked_px.at(35, 35), RED)) << "drawn over b";
  EXPECT_TRUE(ColorNear(stacked_px.at(105, 105), RED));
  UnloadTexture(a);
  UnloadTexture(b);
}

// A menu: each row an icon of its own, a button shape and a label. Shapes drawn right after an icon
// take the latest font's white texel, so buttons and labels of all rows make one call; a shapes
// texture the program chose still wins.
TEST_F(RenderState, ButtonShapesAfterAPictureStayOnTheLabelFont) {
  const Font font = GetFontDefault();
  ASSERT_TRUE(IsFontReady(font));
  Texture2D icons[4] = {solid_texture(RED), solid_texture(BLUE), solid_texture(GREEN), solid_texture(YELLOW)};
  const auto menu = [&] {
    for (int row = 0; row < 4; ++row) {
      const float y = 10.0f + 40 * row;
      DrawTexturePro(icons[row], {0, 0, 1, 1}, {10, y, 30, 30}, {0, 0}, 0, WHITE);
      DrawRectangleRounded({50, y, 200, 36}, 0.3f, 4, GRAY);
      DrawTextEx(font, "Entry", {60, y + 40 - 8}, 10, 1, WHITE);  // touches the next button
    }
  };
  EXPECT_EQ(draw_calls_of(menu), 5);
  auto px = render(kBack, menu);
  EXPECT_TRUE(ColorNear(px.at(200, 10 + 40 * 3 + 5), GRAY)) << "button drawn through the font keeps its colour";
  EXPECT_TRUE(ColorNear(px.at(25, 10 + 40 * 2 + 15), GREEN));

  Texture2D chosen = solid_texture(WHITE);
  SetShapesTexture(chosen, Rectangle{0, 0, 1, 1});
  EXPECT_EQ(draw_calls_of([&] {
              DrawTextEx(font, "Entry", {60, 10}, 10, 1, WHITE);
              DrawTexturePro(icons[0], {0, 0, 1, 1}, {10, 100, 30, 30}, {0, 0}, 0, WHITE);
              DrawRectangle(100, 100, 10, 10, GRAY);
              DrawTexturePro(chosen, {0, 0, 1, 1}, {300, 300, 5, 5}, {0, 0}, 0, WHITE);
            }),
            3)
      << "the shape goes to the chosen texture and joins its later run";
  SetShapesTexture(Texture2D{}, Rectangle{});
  UnloadTexture(chosen);
  for (Texture2D &icon : icons) UnloadTexture(icon);
}

TEST_F(RenderState, AFlushLargerThanTheFirstVertexBufferDrawsEveryQuad) {
  // 76,800 one-pixel quads (460,800 vertices) in one frame: past the vertex buffer's first size and
  // past the batch's own capacity, so it grows, wraps and flushes mid-frame. Every pixel is lit in
  // a colour of its own, and the next, small frame still lands right.
  const gl_test::Pixels px = render(kBack, [] {
    for (int y = 0; y < gl_test::kHeight; ++y)
      for (int x = 0; x < gl_test::kWidth; ++x)
        DrawRectangle(x, y, 1, 1, Color{static_cast<unsigned char>(x), static_cast<unsigned char>(y), 200, 255});
  });
  int wrong = 0;
  for (int y = 0; y < gl_test::kHeight; ++y)
    for (int x = 0; x < gl_test::kWidth; ++x)
      wrong += !ColorNear(px.at(x, y), Color{static_cast<unsigned char>(x), static_cast<unsigned char>(y), 200, 255}, 0);
  EXPECT_EQ(wrong, 0);
  const gl_test::Pixels next = render(kBack, [] { DrawRectangle(10, 10, 4, 4, RED); });
  EXPECT_TRUE(ColorNear(next.at(11, 11), RED, 0));
  EXPECT_TRUE(ColorNear(next.at(20, 20), kBack, 0));
}

TEST_F(RenderState, ScissorUsesGlCoordinatesAndTheLastRectangleWins) {
  const int h = GetRenderHeight();
  auto px = render(kBack, [&] {
    // Outer clip (10, 10, 100, 100) in screen coordinates, then an inner one replaces it.
    rlDrawRenderBatchActive();
    rlEnableScissorTest();
    rlScissor(10, h - (10 + 100), 100, 100);
    DrawRectangle(0, 0, 320, 240, RED);
    rlScissor(50, h - (50 + 20), 20, 20);
    DrawRectangle(0, 0, 320, 240, GREEN);
    rlScissor(10, h - (10 + 100), 100, 100);  // back to the outer one
    DrawRectangle(100, 0, 20, 240, BLUE);
    rlDisableScissorTest();
    DrawRectangle(300, 200, 10, 10, WHITE);
  });
  EXPECT_TRUE(ColorNear(px.at(15, 15), RED));
  EXPECT_TRUE(ColorNear(px.at(5, 5), kBack));
  EXPECT_TRUE(ColorNear(px.at(95, 109), RED));
  EXPECT_TRUE(ColorNear(px.at(110, 50), kBack));
  EXPECT_TRUE(ColorNear(px.at(60, 60), GREEN));
  EXPECT_TRUE(ColorNear(px.at(45, 60), RED));
  EXPECT_TRUE(ColorNear(px.at(105, 50), BLUE));
  EXPECT_TRUE(ColorNear(px.at(115, 50), kBack));
  EXPECT_TRUE(ColorNear(px.at(305, 205), WHITE)) << "scissor disabled";
}

TEST_F(RenderState, ScissorModeTakesScreenCoordinates) {
  auto px = render(kBack, [] {
    BeginScissorMode(30, 40, 10, 10);
    DrawRectangle(0, 0, 320, 240, RED);
    EndScissorMode();
  });
  EXPECT_TRUE(ColorNear(px.at(30, 40), RED));
  EXPECT_TRUE(ColorNear(px.at(39, 49), RED));
  EXPECT_TRUE(ColorNear(px.at(40, 45), kBack));
  EXPECT_TRUE(ColorNear(px.at(35, 39), kBack));
}

TEST_F(RenderState, BlendModes) {
  auto px = render(Color{0, 0, 200, 255}, [] {
    DrawRectangle(0, 0, 10, 10, Color{255, 0, 0, 128});
    BeginBlendMode(BLEND_ADDITIVE);
    DrawRectangle(20, 0, 10, 10, Color{255, 0, 0, 128});
    EndBlendMode();
    DrawRectangle(40, 0, 10, 10, Color{255, 0, 0, 0});
  });
  EXPECT_TRUE(ColorNear(px.at(5, 5), Color{128, 0, 100, 255}, 4)) << "alpha blending mixes";
  EXPECT_TRUE(ColorNear(px.at(25, 5), Color{128, 0, 200, 255}, 4)) << "additive keeps the background";
  EXPECT_TRUE(ColorNear(px.at(45, 5), Color{0, 0, 200, 255})) << "fully transparent draws nothing";
}

TEST_F(RenderState, MatrixStackTranslatesAndRotates) {
  auto px = render(kBack, [] {
    rlPushMatrix();
    rlTranslatef(100, 50, 0);
    DrawRectangle(0, 0, 10, 10, RED);
    rlPushMatrix();
    rlRotatef(90, 0, 0, 1);
    DrawRectangle(0, 0, 30, 4, GREEN);  // now points down from (100, 50), 4 px to the left
    rlPopMatrix();
    DrawRectangle(20, 0, 5, 5, BLUE);  // only translated again
    rlPopMatrix();
    DrawRectangle(0, 0, 5, 5, WHITE);  // identity again
    rlPopMatrix();                     // an extra pop is harmless
  });
  EXPECT_TRUE(ColorNear(px.at(105, 55), RED));
  EXPECT_TRUE(ColorNear(px.at(98, 75), GREEN));
  EXPECT_TRUE(ColorNear(px.at(122, 52), BLUE));
  EXPECT_TRUE(ColorNear(px.at(2, 2), WHITE));
  EXPECT_TRUE(ColorNear(px.at(102, 75), kBack));
}

TEST_F(RenderState, ClearInsideATextureTargetLeavesTheScreenAlone) {
  RenderTexture2D target = LoadRenderTexture(16, 16);
  ASSERT_TRUE(IsRenderTextureReady(target));
  BeginDrawing();
  ClearBackground(GREEN);
  DrawRectangle(0, 0, 8, 8, RED);
  BeginTextureMode(target);
  ClearBackground(BLUE);
  EndTextureMode();
  gl_test::Pixels px(LoadImageFromScreen());
  EndDrawing();
  EXPECT_TRUE(ColorNear(px.at(4, 4), RED)) << "the batch was flushed to the screen before switching";
  EXPECT_TRUE(ColorNear(px.at(20, 20), GREEN));
  EXPECT_EQ(px.width(), GetRenderWidth());
  UnloadRenderTexture(target);
}

}  // namespace render_state_test
