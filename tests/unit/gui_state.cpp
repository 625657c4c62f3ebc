// GUI state without a window: slider and checkbox values, the button constructors' derived
// colours, and the window registry's effect on the layer.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/animation.hpp"
#include "gui/gui.hpp"
#include "renderer/renderer.hpp"
#include "gui/windows.hpp"

namespace gui_state_test {

namespace gui = client::gui;
using client::renderer::Renderer;

// Compares all four channels, alpha included, so a check fails if only the alpha differs.
bool same(Color a, Color b) { return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a; }

// set_slider clamps to [0, 1] and turns NaN into 0. It stores the clamped value with the flag as
// given and returns what it stored.
TEST(GuiSliderState, ValuesAreClampedAndStored) {
  Renderer r;
  struct Case {
    float value;
    float stored;
  } cases[] = {{0.25f, 0.25f}, {-0.5f, 0.0f}, {1.0f, 1.0f}, {3.0f, 1.0f}, {std::nanf(""), 0.0f}};
  for (const Case& c : cases) {
    EXPECT_FLOAT_EQ(gui::set_slider(r, "volume", c.value, true), c.stored) << c.value;
    EXPECT_FLOAT_EQ(r.sliders.at("volume").first, c.stored);
    EXPECT_TRUE(r.sliders.at("volume").second);
  }
  // The flag is overwritten on every call, independently of the value.
  gui::set_slider(r, "volume", 0.5f, false);
  EXPECT_FALSE(r.sliders.at("volume").second);
  // The checkbox keeps the last value set.
  gui::set_checkbox(r, "fullscreen", true);
  gui::set_checkbox(r, "fullscreen", false);
  EXPECT_FALSE(r.checkboxes.at("fullscreen"));
}

// Hover faces are the face scaled by 0.8 per channel with alpha forced to 255, so 200, 100, 10
// become 160, 80, 8. The action button's border is half the face, 100, 50, 5, and is also opaque.
// Fonts are named from the size. Bold text gets the play-bold prefix and an opaque colour.
TEST(GuiConstructors, DerivedColoursAndFonts) {
  const Color face{200, 100, 10, 128};
  const gui::Button coloured = gui::coloured_button(2, "Sell", face, 20);
  EXPECT_EQ(coloured.label_font, "play-20");
  EXPECT_EQ(gui::coloured_button(2, "Sell", face, 24).label_font, "play-24");
  EXPECT_TRUE(same(coloured.face_hover, Color{160, 80, 8, 255}));
  EXPECT_EQ(coloured.layer, 2u);

  const gui::Button action = gui::action_button(0, "Pass", face, 10, 12);
  EXPECT_TRUE(same(action.border, Color{100, 50, 5, 255}));
  EXPECT_TRUE(same(action.face_hover, Color{160, 80, 8, 255}));
  EXPECT_FLOAT_EQ(action.label_width, 220);
  EXPECT_FLOAT_EQ(action.label_margin_after, 12);

  const gui::Text bold = gui::bold_text_element(1, 50, "1", Color{43, 42, 40, 100}, 70);
  EXPECT_EQ(bold.font, "play-bold-50");
  EXPECT_EQ(bold.colour.a, 255);
  EXPECT_EQ(gui::text_element(1, 30, "x", Color{}, 0).font, "play-30");
}

// Reopening an open modal window each frame, with begin_frame_gui recounting first, leaves the
// layer at one rather than adding one per frame. The last boolean passed to open_window is the
// modal flag.
TEST(GuiWindowRegistry, ModalWindowsRaiseTheLayerOnce) {
  Renderer r;
  for (int frame = 0; frame < 3; ++frame) {
    client::renderer::begin_frame_gui(r);  // the frame loop's recount
    gui::open_window(r, "leaders", client::animation::pop_in(), Rectangle{10, 10, 100, 100}, true, false, true,
                     "Leaders", false, true);
    EXPECT_EQ(r.layer, 1u) << "frame " << frame;
    gui::mark_drawn(r, r.windows.at("leaders"));  // as draw_window does
  }
  EXPECT_FLOAT_EQ(r.windows.at("leaders").scale, 0.8f) << "the pop-in starts small";

  gui::open_window(r, "auth", client::animation::CardAnimation{}, Rectangle{}, false, false, false, std::nullopt,
                   false, false);
  EXPECT_EQ(r.layer, 1u) << "a plain window leaves the layer";
  EXPECT_FLOAT_EQ(r.windows.at("auth").scale, 1.0f);

  // Closing a counted modal lowers the layer at once, without waiting for the next frame.
  gui::close_window(r, "leaders");
  EXPECT_EQ(r.layer, 0u);
  EXPECT_FALSE(gui::has_window(r, "leaders"));
  client::renderer::begin_frame_gui(r);
  EXPECT_EQ(r.layer, 0u) << "the next recount agrees";

  // Closing an unknown name, or a window that is not modal, changes nothing.
  gui::close_window(r, "unknown");
  gui::close_window(r, "auth");
  EXPECT_EQ(r.layer, 0u);
}

// A window whose screen has gone is never drawn again; it must not keep the layer raised.
TEST(GuiWindowRegistry, AModalWindowNotDrawnInTheLastFrameDoesNotCount) {
  // begin_frame_gui counts the modal windows opened or drawn in the frame just ended. Both windows
  // open in frame one, so the second recount gives 2. Only shown is drawn in frame two, so the
  // third recount gives 1. Nothing is drawn in frame three, so the fourth gives 0, and mark_drawn
  // then raises it back to 1.
  Renderer r;
  client::renderer::begin_frame_gui(r);
  gui::open_window(r, "left_behind", client::animation::CardAnimation{}, Rectangle{}, true, false, false,
                   std::nullopt, false, true);
  gui::open_window(r, "shown", client::animation::CardAnimation{}, Rectangle{}, true, false, false, std::nullopt,
                   false, true);
  EXPECT_EQ(r.layer, 2u);

  client::renderer::begin_frame_gui(r);
  EXPECT_EQ(r.layer, 2u) << "both were opened in the last frame";
  gui::mark_drawn(r, r.windows.at("shown"));
  EXPECT_EQ(r.layer, 2u) << "drawing a counted window changes nothing";

  client::renderer::begin_frame_gui(r);
  EXPECT_EQ(r.layer, 1u) << "only the window drawn in the last frame counts";
  gui::close_window(r, "left_behind");
  EXPECT_EQ(r.layer, 1u) << "closing an uncounted window lowers nothing";

  client::renderer::begin_frame_gui(r);
  EXPECT_EQ(r.layer, 0u);
  gui::mark_drawn(r, r.windows.at("shown"));
  EXPECT_EQ(r.layer, 1u) << "drawn again, it shields at once";
  gui::close_window(r, "shown");
  EXPECT_EQ(r.layer, 0u);
}

// A second open_window with the same name keeps the stored window as it is, including the dragged
// rect, the title and the modal flag. The new modal true therefore does not raise the layer.
TEST(GuiWindowRegistry, ReopeningKeepsTheFirstArguments) {
  Renderer r;
  gui::open_window(r, "w", client::animation::CardAnimation{}, Rectangle{1, 2, 3, 4}, true, false, false, "One",
                   false, false);
  r.windows.at("w").rect.x = 50;  // dragged
  gui::open_window(r, "w", client::animation::CardAnimation{}, Rectangle{9, 9, 9, 9}, false, true, true, "Two",
                   true, true);
  const gui::GuiWindow& w = r.windows.at("w");
  EXPECT_FLOAT_EQ(w.rect.x, 50);
  EXPECT_EQ(w.title, "One");
  EXPECT_FALSE(w.modal);
  EXPECT_EQ(r.layer, 0u);
}

}  // namespace gui_state_test
