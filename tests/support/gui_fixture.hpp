// Fixture of the GUI toolkit's pixel tests: a Renderer of the test window's size with the built-in
// textures and the shaders, solid-colour textures on demand, and synthetic SDL input. Input pushed before
// `next_frame()` is seen by the frame drawn after it (the platform polls at the end of a frame).
// Fonts are kept across the tests of a program, since rasterising them is the slow part.
#pragma once

#include <SDL.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <memory>
#include <string>

#include "gl_fixture.hpp"
#include "raylib.h"
#include "renderer/renderer.hpp"
#include "sdl_events.hpp"
#include "renderer/shaders.hpp"

namespace gui_test {

inline void next_frame() {
  BeginDrawing();
  EndDrawing();
}

using sdl_events::push_key;
using sdl_events::push_motion;
using sdl_events::push_text;

// Moves the pointer there first, as a person clicking would.
inline void push_button(bool down, int x, int y) {
  push_motion(x, y);
  sdl_events::push_button(down, x, y);
}

using sdl_events::push_wheel;

// A texture of one colour; `paint` may change single pixels first (RGBA8, row-major).
inline std::shared_ptr<Texture2D> solid_texture(int width, int height, Color colour,
                                                const std::function<void(Color*)>& paint = {}) {
  Image image = GenImageColor(width, height, colour);
  if (paint) paint(static_cast<Color*>(image.data));
  auto texture = std::shared_ptr<Texture2D>(new Texture2D(LoadTextureFromImage(image)), [](Texture2D* t) {
    UnloadTexture(*t);
    delete t;
  });
  UnloadImage(image);
  return texture;
}

// Counts pixels of `colour` (within the tolerance) in a rectangle of the screen.
inline int count_colour(const gl_test::Pixels& px, Rectangle area, Color colour, int tolerance = 3) {
  int count = 0;
  for (int y = static_cast<int>(area.y); y < static_cast<int>(area.y + area.height); ++y)
    for (int x = static_cast<int>(area.x); x < static_cast<int>(area.x + area.width); ++x)
      if (gl_test::ColorNear(px.at(x, y), colour, tolerance)) ++count;
  return count;
}

class GuiTest : public gl_test::GlTest {
 protected:
  void SetUp() override {
    GlTest::SetUp();
    client::renderer::record_render_thread();
    SetExitKey(0);
    r = client::renderer::make_renderer(Vector2{gl_test::kWidth, gl_test::kHeight}, std::chrono::steady_clock::now());
    r.fonts = font_cache();
    client::renderer::load_builtin_textures(r);
    client::shaders::load_shaders(r);
    // Start every test with the mouse in a corner and the button up.
    sdl_events::ignore_real_pointer();
    push_button(false, gl_test::kWidth - 1, gl_test::kHeight - 1);
    next_frame();
    next_frame();
  }

  void TearDown() override {
    font_cache() = r.fonts;
    push_button(false, gl_test::kWidth - 1, gl_test::kHeight - 1);
    next_frame();
  }

  // Draws one frame over black with the GUI state reset as the frame loop does, and reads it back.
  template <class Draw>
  gl_test::Pixels frame(Draw&& draw) {
    client::renderer::begin_frame_gui(r);
    return gl_test::render(Color{0, 0, 0, 255}, std::forward<Draw>(draw));
  }

  // Never destroyed: the fonts must not be released after the GL context is gone at exit.
  static client::renderer::NameMap<std::shared_ptr<Font>>& font_cache() {
    static auto* cache = new client::renderer::NameMap<std::shared_ptr<Font>>();
    return *cache;
  }

  client::renderer::Renderer r;
};

}  // namespace gui_test
