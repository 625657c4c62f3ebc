// Shared fixture of the graphics tests: one window per test program (opened on first use), a
// helper that draws one frame and reads it back, and colour comparison with a small tolerance.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstdio>
#include <utility>

#include "raylib.h"

namespace gl_test {

inline constexpr int kWidth = 320;
inline constexpr int kHeight = 240;

inline bool ensure_window() {
  static const bool ready = [] {
    SetTraceLogLevel(LOG_WARNING);
    InitWindow(kWidth, kHeight, "gildrake gfx test");
    return IsWindowReady();
  }();
  return ready;
}

// An RGBA8 image read back from the GPU; released with UnloadImage.
class Pixels {
 public:
  explicit Pixels(Image image) : image_(image) {}
  Pixels(const Pixels &) = delete;
  Pixels &operator=(const Pixels &) = delete;
  Pixels(Pixels &&other) noexcept : image_(std::exchange(other.image_, Image{})) {}
  ~Pixels() { UnloadImage(image_); }

  int width() const { return image_.width; }
  int height() const { return image_.height; }
  bool valid() const { return image_.data != nullptr && image_.format == PIXELFORMAT_UNCOMPRESSED_R8G8B8A8; }
  Color at(int x, int y) const {
    if (!valid() || x < 0 || y < 0 || x >= image_.width || y >= image_.height) return Color{1, 2, 3, 4};
    return static_cast<const Color *>(image_.data)[y * image_.width + x];
  }

 private:
  Image image_{};
};

// Draws one frame over `background` and returns the screen as it is before the buffer swap.
template <class Draw>
Pixels render(Color background, Draw &&draw) {
  BeginDrawing();
  ClearBackground(background);
  draw();
  Pixels pixels(LoadImageFromScreen());
  EndDrawing();
  return pixels;
}

inline ::testing::AssertionResult ColorNear(Color actual, Color expected, int tolerance = 3) {
  auto diff = [](unsigned char a, unsigned char b) { return std::abs(static_cast<int>(a) - static_cast<int>(b)); };
  if (diff(actual.r, expected.r) <= tolerance && diff(actual.g, expected.g) <= tolerance &&
      diff(actual.b, expected.b) <= tolerance && diff(actual.a, expected.a) <= tolerance)
    return ::testing::AssertionSuccess();
  char text[128];
  std::snprintf(text, sizeof text, "got (%d,%d,%d,%d), expected (%d,%d,%d,%d)", actual.r, actual.g, actual.b, actual.a,
                expected.r, expected.g, expected.b, expected.a);
  return ::testing::AssertionFailure() << text;
}

class GlTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(ensure_window()) << "no OpenGL 3.3 window (is DISPLAY set?)"; }
};

}  // namespace gl_test
