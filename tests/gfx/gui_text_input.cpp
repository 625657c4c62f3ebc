// Text inputs driven by synthetic keys and clicks: paste bounds, held Backspace timing by grapheme
// cluster, Enter, and where the cursor stands for plain and masked text.
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>

#include "gui/gui.hpp"
#include "gui_fixture.hpp"
#include "renderer/renderer.hpp"
#include "gui/windows.hpp"

namespace gui_text_input_test {

namespace gui = client::gui;
using gl_test::ColorNear;
using gl_test::Pixels;
using gui_test::next_frame;
using gui_test::push_button;
using gui_test::push_key;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// The input's rectangle, which spans x 20 to 300 and y 40 to 72; focus() presses at (60, 56),
// inside it.
constexpr Rectangle kRect{20, 40, 280, 32};

class GuiTextInput : public gui_test::GuiTest {
 protected:
  // One frame: the frame loop's Backspace bookkeeping at `now`, then the input.
  gui::GuiResult step(Clock::time_point now, gui::TextInputLook look = {}) {
    gui::GuiResult result;
    last_.reset();
    last_.emplace(frame([&] {
      // Explicit time points, not the clock, so the tests decide to the millisecond when a held
      // Backspace repeats.
      client::renderer::track_backspace(r, IsKeyPressed(KEY_BACKSPACE), IsKeyReleased(KEY_BACKSPACE), now);
      result = gui::text_input(r, "field", kRect, "Name", look, now);
    }));
    return result;
  }

  // A press inside the input, one drawn frame so it takes the focus, then the release; every test
  // except one starts here.
  void focus() {
    push_button(true, 60, 56);
    next_frame();
    step(Clock::now());
    push_button(false, 60, 56);
    next_frame();
    ASSERT_TRUE(r.text_inputs.at("field").focused);
  }

  // A direct reference to the stored text, so tests can set it between frames or read it after
  // them.
  std::string& text() { return r.text_inputs.at("field").text; }
  const Pixels& pixels() const { return *last_; }

 private:
  // The pixels of the latest step, read by pixels(); it stays empty until step() has run once.
  std::optional<Pixels> last_;
};

TEST_F(GuiTextInput, PasteReplacesTheTextOnlyBelow128Bytes) {
  struct Case {
    std::size_t bytes;
    bool replaces;
  } cases[] = {{127, true}, {128, false}};
  focus();
  for (const Case& c : cases) {
    // Reset each case, so a refused paste shows as "old" still standing.
    text() = "old";
    const std::string clip(c.bytes, 'k');
    SetClipboardText(clip.c_str());
    push_key(SDL_SCANCODE_RCTRL, true);
    push_key(SDL_SCANCODE_V, true);
    next_frame();
    step(Clock::now());
    EXPECT_EQ(text(), c.replaces ? clip : "old") << c.bytes;
    // Keys released in the opposite order to the presses, so no Ctrl+V is held into the next case.
    push_key(SDL_SCANCODE_V, false);
    push_key(SDL_SCANCODE_RCTRL, false);
    next_frame();
  }
}

TEST_F(GuiTextInput, HeldBackspaceDeletesOnPressThenWaitsThenRepeats) {
  focus();
  gui_test::push_text("abc");
  gui_test::push_text("e\xCC\x81");  // e and a combining acute: one grapheme
  next_frame();
  EXPECT_EQ(step(Clock::now()).kind, gui::GuiResultKind::Edited);
  ASSERT_EQ(text(), "abce\xCC\x81");

  push_key(SDL_SCANCODE_BACKSPACE, true);
  next_frame();
  // Time zero is the frame on which Backspace went down.
  const auto t0 = Clock::now();
  struct Frame {
    std::chrono::milliseconds at;
    const char* text;
    gui::GuiResultKind kind;
  } frames[] = {
      {0ms, "abc", gui::GuiResultKind::Edited},  // the press deletes the whole cluster
      {100ms, "abc", gui::GuiResultKind::Text},
      {200ms, "abc", gui::GuiResultKind::Text},
      {201ms, "ab", gui::GuiResultKind::Edited},
      {209ms, "a", gui::GuiResultKind::Edited},
      {217ms, "", gui::GuiResultKind::Edited},
  };
  // Worked timing: the press deletes at 0 ms, nothing happens through 200 ms, the first repeat
  // comes at 201 ms and the next ones follow 8 ms apart, at 209 and 217 ms.
  for (const Frame& f : frames) {
    EXPECT_EQ(step(t0 + f.at).kind, f.kind) << f.at.count() << " ms";
    EXPECT_EQ(text(), f.text) << f.at.count() << " ms";
  }
  push_key(SDL_SCANCODE_BACKSPACE, false);
  next_frame();
  step(t0 + 300ms);
  EXPECT_FALSE(r.keys_held.contains(KEY_BACKSPACE)) << "release ends the repeat";
}

TEST_F(GuiTextInput, BeneathAModalWindowOnlyTheWindowsOwnInputTakesInput) {
  focus();  // the screen's input, focused before the window opens
  constexpr Rectangle kWindow{400, 300, 400, 200};
  constexpr Rectangle kInner{420, 380, 200, 32};
  GuiTest::frame([&] {
    gui::open_window(r, "modal", client::animation::CardAnimation{}, kWindow, false, false, false, "Modal", false, true);
  });
  const auto with_window = [&] {
    GuiTest::frame([&] {
      gui::draw_window(r, "modal");
      gui::text_input(r, "field", kRect, "Name");
      // The window's own input is drawn on the current layer, raised by the open window; the
      // screen's input keeps the default look.
      gui::text_input(r, "inner", kInner, std::nullopt, gui::TextInputLook{.layer = r.layer});
    });
  };
  const auto press_at = [&](int x, int y) {
    push_button(true, x, y);
    next_frame();
    with_window();
    push_button(false, x, y);
    next_frame();
    with_window();
  };
  const auto type = [&](const char* typed) {
    gui_test::push_text(typed);
    next_frame();
    with_window();
  };
  std::string& inner = r.text_inputs["inner"].text;

  type("ab");
  EXPECT_EQ(text(), "") << "keys do not reach the screen's input under the window";
  // (430, 396) lies inside the inner input, which spans 420 to 620 across and 380 to 412 down.
  press_at(430, 396);
  EXPECT_TRUE(r.text_inputs.at("inner").focused);
  type("cd");
  EXPECT_EQ(inner, "cd");
  EXPECT_EQ(text(), "");
  press_at(60, 56);  // on the screen's input, beside the window
  type("x");
  EXPECT_EQ(text(), "") << "a click under the window does not take the keys";
  EXPECT_EQ(inner, "cd") << "the click left the window's input";

  GuiTest::frame([&] { gui::close_window(r, "modal"); });
  gui_test::push_text("z");
  next_frame();
  step(Clock::now());
  EXPECT_EQ(text(), "z") << "the screen's input has its keys again once the window is closed";
}

TEST_F(GuiTextInput, EnterSubmitsAndEmpties) {
  focus();
  push_key(SDL_SCANCODE_RETURN, true);
  next_frame();
  // Enter on an empty input reports nothing.
  EXPECT_EQ(step(Clock::now()).kind, gui::GuiResultKind::None) << "nothing to submit";
  push_key(SDL_SCANCODE_RETURN, false);
  next_frame();

  gui_test::push_text("hi");
  next_frame();
  step(Clock::now());
  // The keypad's Enter submits as well.
  push_key(SDL_SCANCODE_KP_ENTER, true);
  next_frame();
  const auto submitted = step(Clock::now());
  EXPECT_EQ(submitted.kind, gui::GuiResultKind::Submitted);
  EXPECT_EQ(submitted.text(), "hi");
  push_key(SDL_SCANCODE_KP_ENTER, false);
  next_frame();
  EXPECT_EQ(step(Clock::now()).kind, gui::GuiResultKind::None);
  // The submitted text is taken out of the input.
  EXPECT_EQ(text(), "");
}

TEST_F(GuiTextInput, CursorFollowsTheShownTextAndThePlaceholderShowsWhenIdle) {
  focus();
  struct Case {
    bool masked;
    const char* shown;
  } cases[] = {{false, "WWW"}, {true, "***"}};
  for (const Case& c : cases) {
    text() = "WWW";
    step(Clock::now(), gui::TextInputLook{c.masked});
    float width = 0;
    GuiTest::frame([&] { width = client::renderer::measure_text(r, c.shown, "play-30").x; });
    // Row 70, 2 px above the input's bottom edge; the first near-black pixel on it is taken as the
    // cursor.
    const int row = static_cast<int>(kRect.y + kRect.height - 2);
    int cursor = -1;
    for (int x = static_cast<int>(kRect.x); x < static_cast<int>(kRect.x + kRect.width); ++x) {
      if (ColorNear(pixels().at(x, row), Color{0, 0, 0, 255}, 2)) {
        cursor = x;
        break;
      }
    }
    // The cursor should stand 4 px in from the left plus the shown text's width, measured in the
    // same font.
    EXPECT_NEAR(cursor, kRect.x + 4 + width, 1.0) << c.shown;
    EXPECT_EQ(text(), "WWW") << "masking changes only the drawing";
  }

  text() = "";
  // (5, 200) lies outside the input, so this press takes the focus away.
  push_button(true, 5, 200);  // elsewhere: unfocus
  next_frame();
  step(Clock::now());
  EXPECT_FALSE(r.text_inputs.at("field").focused);
  // Empty and unfocused, the input shows its placeholder colour.
  EXPECT_GT(gui_test::count_colour(pixels(), kRect, Color{193, 208, 232, 255}), 0) << "placeholder";
}

}  // namespace gui_text_input_test
