// The window: size queries, resize reported for exactly one frame with the viewport following,
// and the frame-time bookkeeping of BeginDrawing/EndDrawing.
#include <gtest/gtest.h>

#include "gl_fixture.hpp"
#include "raylib.h"

namespace window_test {

using gl_test::ColorNear;

// The tests compare sizes against gl_test::kWidth and kHeight, so they expect the GlTest fixture
// to have opened its window at that size.
class Window : public gl_test::GlTest {};

TEST_F(Window, OpensAtTheRequestedSize) {
  EXPECT_TRUE(IsWindowReady());
  EXPECT_FALSE(WindowShouldClose());
  EXPECT_EQ(GetScreenWidth(), gl_test::kWidth);
  EXPECT_EQ(GetScreenHeight(), gl_test::kHeight);
  EXPECT_EQ(GetRenderHeight(), gl_test::kHeight);
  EXPECT_FALSE(IsWindowResized());
}

TEST_F(Window, ResizeIsReportedForOneFrameAndTheViewportFollows) {
  SetWindowSize(400, 300);
  int frames = 0;
  bool resized = false;
  // The resize event is not seen at once, so frames are run until IsWindowResized reports it: at
  // most 200 frames with a 5 ms pause between them, stopping on the first frame that shows the
  // flag.
  while (frames++ < 200 && !resized) {
    BeginDrawing();
    EndDrawing();
    resized = IsWindowResized();
    if (!resized) WaitTime(0.005);
  }
  ASSERT_TRUE(resized) << "no resize event arrived";
  EXPECT_EQ(GetScreenWidth(), 400);
  EXPECT_EQ(GetScreenHeight(), 300);
  EXPECT_EQ(GetRenderHeight(), 300);
  BeginDrawing();
  ClearBackground(BLACK);
  DrawRectangle(390, 290, 10, 10, RED);  // bottom-right corner of the new size
  gl_test::Pixels px(LoadImageFromScreen());
  EndDrawing();
  // The flag lasts a single frame: the next BeginDrawing/EndDrawing pair has already cleared it.
  EXPECT_FALSE(IsWindowResized());
  EXPECT_EQ(px.width(), 400);
  // The red square covers x 390..399 and y 290..299, so (395, 295) lies inside it and (385, 295)
  // lies just to its left. Both pixels exist only if the viewport grew to 400x300.
  EXPECT_TRUE(ColorNear(px.at(395, 295), RED));
  EXPECT_TRUE(ColorNear(px.at(385, 295), BLACK));
}

TEST_F(Window, FrameTimeIsTheDurationOfTheLastFrame) {
  // A target of 0 removes the frame-rate wait, so the 10 ms sleep sets the measured time. The
  // first Begin/End pair only starts the timing for the frame after it.
  SetTargetFPS(0);
  BeginDrawing();
  EndDrawing();
  BeginDrawing();
  WaitTime(0.01);
  EndDrawing();
  EXPECT_GE(GetFrameTime(), 0.01f);
  EXPECT_GT(GetTime(), 0.0);
}

}  // namespace window_test
