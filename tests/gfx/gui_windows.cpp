// Windows and scroll panels in a real window: the close button and the layer it gives back,
// dragging by the tab, collapsing in place, Escape closing every open window, and inner scroll
// panels taking the wheel from their outer panel.
#include <gtest/gtest.h>

#include <string_view>

#include "game/animation.hpp"
#include "gui/gui.hpp"
#include "gui_fixture.hpp"
#include "raygui.h"
#include "renderer/renderer.hpp"
#include "gui/windows.hpp"

namespace gui_windows_test {

namespace gui = client::gui;
using client::animation::CardAnimation;
using gl_test::ColorNear;
using gl_test::Pixels;
using gui_test::next_frame;
using gui_test::push_button;
using gui_test::push_motion;

constexpr Color kBlack{0, 0, 0, 255};
constexpr Color kTabBar{240, 232, 210, 255};    // #f0e8d2
constexpr Color kTabStrip{192, 129, 55, 255};   // #c08137
constexpr Color kBodyCorner{192, 185, 168, 255};  // #c0b9a8, the body's top-left

class GuiWindows : public gui_test::GuiTest {
 protected:
  void SetUp() override {
    GuiTest::SetUp();
    GuiLoadStyleDefault();
    GuiSetStyle(DEFAULT, BORDER_WIDTH, 0);
  }

  // One frame as the frame loop runs it, drawing the named windows; returns their frames.
  std::vector<gui::WindowFrame> draw(std::initializer_list<std::string_view> names) {
    std::vector<gui::WindowFrame> frames;
    draw_pixels(names, frames);
    return frames;
  }
  Pixels draw_pixels(std::initializer_list<std::string_view> names, std::vector<gui::WindowFrame>& frames) {
    frames.clear();
    return frame([&] {
      for (std::string_view name : names) frames.push_back(gui::draw_window(r, name));
    });
  }

  void click(int x, int y) {
    push_button(true, x, y);
    next_frame();
  }
  void release(int x, int y) {
    push_button(false, x, y);
    next_frame();
  }
};

TEST_F(GuiWindows, CloseButtonClosesAndTheLayerComesBack) {
  const Rectangle rect{40, 100, 200, 100};
  for (int i = 0; i < 3; ++i) {
    frame([&] {
      EXPECT_EQ(r.layer, i == 0 ? 0u : 1u) << "recount at frame start";
      gui::open_window(r, "modal", client::animation::pop_in(), rect, true, false, false, "Hello", false, true);
      EXPECT_EQ(r.layer, 1u) << "opening every frame raises the layer once";
      gui::draw_window(r, "modal");
    });
  }
  // Finish the pop-in so the window stands at full size.
  r.windows.at("modal").scale = 1;
  r.windows.at("modal").animation = CardAnimation{};

  // Close button: top right of the tab bar, 32 px square, standing on it.
  click(static_cast<int>(rect.x + rect.width - 16), static_cast<int>(rect.y - 40 - 16));
  const auto frames = draw({"modal"});
  EXPECT_FALSE(frames[0].visible);
  gui::close_window(r, "modal");
  EXPECT_EQ(r.layer, 0u);
  release(0, 0);
  frame([&] { EXPECT_EQ(r.layer, 0u) << "next frame's recount"; });
  EXPECT_FALSE(gui::has_window(r, "modal"));
}

TEST_F(GuiWindows, DraggingByTheTabKeepsTheGrabPoint) {
  gui::open_window(r, "drag", CardAnimation{}, Rectangle{60, 100, 200, 100}, false, false, false, "Drag", false,
                   false);
  draw({"drag"});
  click(100, 80);  // in the tab bar (60, 60, 200, 40), 40 right and 20 down of its corner
  draw({"drag"});
  EXPECT_TRUE(r.windows.at("drag").dragging);

  push_motion(150, 130);
  next_frame();
  draw({"drag"});
  const Rectangle moved = r.windows.at("drag").rect;
  EXPECT_FLOAT_EQ(moved.x, 110);
  EXPECT_FLOAT_EQ(moved.y, 150);

  std::vector<gui::WindowFrame> frames;
  const Pixels px = draw_pixels({"drag"}, frames);
  EXPECT_TRUE(ColorNear(px.at(115, 115), kTabBar)) << "bar follows: the mouse is 40, 20 into it again";
  EXPECT_TRUE(ColorNear(px.at(115, 155), kTabStrip));
  EXPECT_TRUE(ColorNear(px.at(65, 105), kBlack)) << "old place empty";

  release(150, 130);
  draw({"drag"});
  EXPECT_FALSE(r.windows.at("drag").dragging);
  push_motion(20, 20);
  next_frame();
  draw({"drag"});
  EXPECT_FLOAT_EQ(r.windows.at("drag").rect.x, 110) << "no longer follows";
}

TEST_F(GuiWindows, CollapsingKeepsTheButtonUnderTheMouse) {
  const Rectangle rect{40, 100, 240, 100};
  gui::open_window(r, "fold", CardAnimation{}, rect, true, true, false, "Fold", false, false);
  float stub = 0;
  frame([&] { stub = client::renderer::measure_text(r, "Fold", "play-bold-34").x + 32; });
  const int button_x = static_cast<int>(rect.x + rect.width - 16);
  const int button_y = static_cast<int>(rect.y - 40 - 16);

  std::vector<gui::WindowFrame> frames;
  const Pixels open_px = draw_pixels({"fold"}, frames);
  EXPECT_TRUE(ColorNear(open_px.at(57, 117), kBodyCorner, 6)) << "body shown";

  click(button_x, button_y);
  frames = draw({"fold"});
  EXPECT_TRUE(frames[0].visible);
  release(button_x, button_y);
  const Pixels px = draw_pixels({"fold"}, frames);
  EXPECT_TRUE(frames[0].collapsed);
  const float x = r.windows.at("fold").rect.x;
  EXPECT_FLOAT_EQ(x, rect.x + rect.width - stub);
  EXPECT_FLOAT_EQ(x + stub, rect.x + rect.width) << "the tab still ends where it did";
  EXPECT_TRUE(ColorNear(px.at(150, 150), kBlack)) << "body hidden";
  EXPECT_TRUE(ColorNear(px.at(static_cast<int>(x + stub - 5), 105), kTabStrip));
  EXPECT_TRUE(ColorNear(px.at(static_cast<int>(x - 5), 105), kBlack)) << "tab shrunk to the title";

  click(button_x, button_y);  // the expand button stands where the collapse button was
  draw({"fold"});
  release(button_x, button_y);
  frames = draw({"fold"});
  EXPECT_FALSE(frames[0].collapsed);
  EXPECT_FLOAT_EQ(r.windows.at("fold").rect.x, rect.x);
}

TEST_F(GuiWindows, EscapeClosesEveryOpenWindow) {
  gui::open_window(r, "a", CardAnimation{}, Rectangle{20, 60, 100, 100}, true, false, false, "A", false, true);
  gui::open_window(r, "b", CardAnimation{}, Rectangle{180, 60, 100, 100}, false, false, false, std::nullopt, false,
                   false);
  auto frames = draw({"a", "b"});
  EXPECT_TRUE(frames[0].visible && frames[1].visible);

  gui_test::push_key(SDL_SCANCODE_ESCAPE, true);
  next_frame();
  frames = draw({"a", "b"});
  EXPECT_FALSE(frames[0].visible);
  EXPECT_FALSE(frames[1].visible);
  gui::close_window(r, "a");
  gui::close_window(r, "b");
  EXPECT_EQ(r.layer, 0u);
  EXPECT_TRUE(r.windows.empty());
  gui_test::push_key(SDL_SCANCODE_ESCAPE, false);
  next_frame();

  const auto unknown = gui::draw_window(r, "never_opened");
  EXPECT_FALSE(unknown.visible);
}

TEST_F(GuiWindows, WheelOverAnInnerPanelScrollsOnlyThatPanel) {
  const Rectangle outer_bounds{20, 20, 200, 200};
  const Rectangle outer_content{0, 0, 180, 1000};
  const Rectangle inner_bounds{40, 60, 120, 80};
  const Rectangle inner_content{0, 0, 100, 500};
  gui::ScrollPanelResult outer, inner;
  auto panels = [&] {
    frame([&] {
      outer = gui::scroll_panel(r, "outer", {"inner"}, outer_bounds, outer_content);
      // The inner panel lives in the outer panel's content, so it moves with the outer offset.
      Rectangle at = inner_bounds;
      at.y += outer.scroll.y;
      inner = gui::scroll_panel(r, "inner", {}, at, inner_content);
    });
  };
  panels();

  struct Step {
    const char* name;
    Vector2 mouse;
    bool outer_moves;
    bool inner_moves;
  } steps[] = {
      {"over the inner panel", {100, 100}, false, true},
      {"over the outer panel only", {100, 180}, true, false},
      // The outer panel has scrolled up, taking the inner one with it: (100, 100) is outer now.
      {"where the inner panel was", {100, 100}, true, false},
  };
  for (const Step& s : steps) {
    const float outer_before = r.scroll_panels.at("outer").scroll.y;
    const float inner_before = r.scroll_panels.at("inner").scroll.y;
    push_motion(static_cast<int>(s.mouse.x), static_cast<int>(s.mouse.y));
    gui_test::push_wheel(-1);
    next_frame();
    panels();
    EXPECT_EQ(r.scroll_panels.at("outer").scroll.y < outer_before, s.outer_moves) << s.name;
    EXPECT_EQ(r.scroll_panels.at("inner").scroll.y < inner_before, s.inner_moves) << s.name;
    EXPECT_FLOAT_EQ(outer.scroll.y, r.scroll_panels.at("outer").scroll.y) << s.name;
  }
  EXPECT_FLOAT_EQ(r.scroll_panels.at("inner").scroll.y, -100) << "80 per wheel step plus raygui's own 20";
}

// Two screens draw inner panels of the same names in different places: the outer panel is
// blocked where the inner one is drawn now, not where it was first drawn.
TEST_F(GuiWindows, AnInnerPanelBlocksWhereItIsDrawnNow) {
  const Rectangle outer_bounds{20, 20, 400, 400};
  const Rectangle content{0, 0, 380, 2000};
  frame([&] { gui::scroll_panel(r, "inner", {}, Rectangle{300, 300, 100, 100}, content); });  // elsewhere first
  const auto page = [&] {
    frame([&] {
      gui::scroll_panel(r, "outer", {"inner"}, outer_bounds, content);
      gui::scroll_panel(r, "inner", {}, Rectangle{40, 40, 100, 100}, content);
    });
  };
  page();
  struct Step {
    const char* name;
    Vector2 mouse;
    bool outer_moves;
  } steps[] = {{"over the inner panel as drawn now", {80, 80}, false},
               {"where it was drawn first", {340, 340}, true}};
  for (const Step& s : steps) {
    const float before = r.scroll_panels.at("outer").scroll.y;
    push_motion(static_cast<int>(s.mouse.x), static_cast<int>(s.mouse.y));
    gui_test::push_wheel(-1);
    next_frame();
    page();
    EXPECT_EQ(r.scroll_panels.at("outer").scroll.y < before, s.outer_moves) << s.name;
  }
}

TEST_F(GuiWindows, APanelNamingItselfAsInnerEndsTheProgram) {
  EXPECT_EXIT(gui::scroll_panel(r, "self", {"other", "self"}, Rectangle{0, 0, 10, 10}, Rectangle{}),
              testing::ExitedWithCode(1), "self");
}

}  // namespace gui_windows_test
