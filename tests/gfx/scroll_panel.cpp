// GuiScrollPanel: bars only where the content exceeds the view, the returned view inside borders
// and bars, offsets clamped to [-(content - view), 0], the 20-pixel wheel step, and its drawing.
#include <SDL.h>
#include <gtest/gtest.h>

#include "gl_fixture.hpp"
#include "raygui.h"
#include "raylib.h"

namespace scroll_panel_test {

using gl_test::ColorNear;

// Queues a mouse move and a wheel step, then runs an empty frame so the library takes both in; the
// next GuiScrollPanel call sees the mouse there and the wheel moved.
void frame_with_wheel(float wheel, int mouse_x, int mouse_y) {
  SDL_Event motion{};
  motion.type = SDL_MOUSEMOTION;
  motion.motion.x = mouse_x;
  motion.motion.y = mouse_y;
  SDL_PushEvent(&motion);
  SDL_Event e{};
  e.type = SDL_MOUSEWHEEL;
  // The integer field gets the whole steps and preciseY the exact value.
  e.wheel.y = static_cast<Sint32>(wheel);
  e.wheel.preciseY = wheel;
  SDL_PushEvent(&e);
  BeginDrawing();
  EndDrawing();
}

class ScrollPanel : public gl_test::GlTest {
 protected:
  // A zero border keeps the expected views below equal to the bounds less the bars.
  void SetUp() override {
    GlTest::SetUp();
    GuiLoadStyleDefault();
    GuiSetStyle(DEFAULT, BORDER_WIDTH, 0);
    // Keep the mouse away from the panels unless a test moves it.
    frame_with_wheel(0.0f, 319, 239);
  }
  // GuiScrollPanel must return 0 here; the view it fills in is returned and the clamped offset is
  // written back to scroll.
  Rectangle panel(Rectangle bounds, Rectangle content, Vector2 &scroll) {
    Rectangle view{};
    BeginDrawing();
    EXPECT_EQ(GuiScrollPanel(bounds, nullptr, content, &scroll, &view), 0);
    EndDrawing();
    return view;
  }
};

TEST_F(ScrollPanel, StyleDefaultsAndPropagation) {
  EXPECT_EQ(GuiGetStyle(DEFAULT, BORDER_WIDTH), 0);
  EXPECT_EQ(GuiGetStyle(LISTVIEW, BORDER_WIDTH), 0) << "DEFAULT base properties apply to every control";
  EXPECT_EQ(GuiGetStyle(LISTVIEW, SCROLLBAR_WIDTH), 12);
  EXPECT_EQ(GuiGetStyle(SCROLLBAR, SCROLL_SLIDER_SIZE), 16);
  EXPECT_EQ(BORDER_WIDTH, 12);
  // An unknown control id reads as 0.
  EXPECT_EQ(GuiGetStyle(99, 0), 0);
}

// Bounds 200 by 100 and 12-pixel bars: with both bars the view is 188 by 88, and offsets clamp to
// -(content - view), e.g. -(500 - 188) = -312 and -(500 - 88) = -412. Content 195 wide fits 200,
// but not the 188 left beside a vertical bar, so a horizontal bar appears too and -100 clamps to
// -(195 - 188) = -7.
TEST_F(ScrollPanel, ViewAndClampingPerBarLayout) {
  const Rectangle bounds{10, 10, 200, 100};
  struct Case {
    const char *name;
    Rectangle content;
    Vector2 asked;
    Rectangle view;
    Vector2 scroll;
  } cases[] = {
      {"content fits: no bars, view shrinks to the content", {0, 0, 150, 80}, {-50, -50}, {10, 10, 150, 80}, {0, 0}},
      {"taller content: vertical bar", {0, 0, 180, 400}, {0, -1000}, {10, 10, 180, 100}, {0, -300}},
      {"scrolled past the top comes back to 0", {0, 0, 180, 400}, {0, 40}, {10, 10, 180, 100}, {0, 0}},
      {"wider and taller: both bars", {0, 0, 500, 500}, {-1000, -1000}, {10, 10, 188, 88}, {-312, -412}},
      {"the vertical bar makes the width overflow", {0, 0, 195, 400}, {-100, 0}, {10, 10, 188, 88}, {-7, 0}},
  };
  for (const Case &c : cases) {
    Vector2 scroll = c.asked;
    const Rectangle view = panel(bounds, c.content, scroll);
    EXPECT_FLOAT_EQ(view.x, c.view.x) << c.name;
    EXPECT_FLOAT_EQ(view.y, c.view.y) << c.name;
    EXPECT_FLOAT_EQ(view.width, c.view.width) << c.name;
    EXPECT_FLOAT_EQ(view.height, c.view.height) << c.name;
    EXPECT_FLOAT_EQ(scroll.x, c.scroll.x) << c.name;
    EXPECT_FLOAT_EQ(scroll.y, c.scroll.y) << c.name;
  }
}

TEST_F(ScrollPanel, BorderWidthShrinksTheView) {
  GuiSetStyle(DEFAULT, BORDER_WIDTH, 1);
  Vector2 scroll{0, 0};
  // Content taller than the panel, so only a vertical bar; the 1-pixel border takes one pixel from
  // each side, 100 - 2 = 98 high.
  const Rectangle view = panel(Rectangle{10, 10, 200, 100}, Rectangle{0, 0, 100, 400}, scroll);
  EXPECT_FLOAT_EQ(view.x, 11);
  EXPECT_FLOAT_EQ(view.y, 11);
  EXPECT_FLOAT_EQ(view.height, 98);
}

TEST_F(ScrollPanel, WheelScrollsTwentyPixelsPerStepUnderTheMouse) {
  const Rectangle bounds{10, 10, 200, 100};
  const Rectangle content{0, 0, 180, 400};
  Vector2 scroll{0, -100};
  // The mouse at (50, 50) is inside the bounds: two steps of 20 move the offset from -100 to -140.
  frame_with_wheel(-2.0f, 50, 50);
  Rectangle view{};
  GuiScrollPanel(bounds, nullptr, content, &scroll, &view);
  EXPECT_FLOAT_EQ(scroll.y, -140.0f);

  frame_with_wheel(-2.0f, 300, 200);  // mouse outside: the wheel is not for this panel
  GuiScrollPanel(bounds, nullptr, content, &scroll, &view);
  EXPECT_FLOAT_EQ(scroll.y, -140.0f);
  // Puts the mouse back in the corner and the wheel back at rest for the tests that follow.
  frame_with_wheel(0.0f, 319, 239);
}

TEST_F(ScrollPanel, DrawsBackgroundAndVerticalBar) {
  Vector2 scroll{0, 0};
  gl_test::Pixels px = gl_test::render(BLACK, [&] {
    Rectangle view{};
    GuiScrollPanel(Rectangle{10, 10, 200, 100}, nullptr, Rectangle{0, 0, 180, 400}, &scroll, &view);
  });
  // The bar takes x 198 to 210, so x 204 is in its middle; at offset 0 the slider is at the top
  // and y 100 shows the track below it.
  EXPECT_TRUE(ColorNear(px.at(50, 50), Color{0xf5, 0xf5, 0xf5, 255})) << "background colour";
  // The slider sits at the top of the 12-pixel bar on the right edge.
  EXPECT_TRUE(ColorNear(px.at(204, 12), Color{0x83, 0x83, 0x83, 255})) << "slider";
  EXPECT_TRUE(ColorNear(px.at(204, 100), Color{0xc9, 0xc9, 0xc9, 255})) << "bar track";
  EXPECT_TRUE(ColorNear(px.at(5, 5), BLACK));
}

}  // namespace scroll_panel_test
