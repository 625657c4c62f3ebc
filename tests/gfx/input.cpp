// Input edges from synthetic SDL events: pressed and released hold for one frame, held keys stay
// down, taps shorter than a frame are still seen, typed text is queued, the wheel lasts one frame.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "gl_fixture.hpp"
#include "gildrake_input.h"
#include "raylib.h"

namespace input_test {

// Runs one empty drawn frame; every check below comes after such a call, once the pushed SDL
// events have been read and the one-frame edges have moved on.
void next_frame() {
  BeginDrawing();
  EndDrawing();
}

// Queues a keyboard event; the key symbol comes from the scancode through the current layout, and
// a set repeat flag marks an auto-repeat, which the tests count for IsKeyPressedRepeat but not for
// IsKeyPressed.
void push_key(SDL_Scancode scancode, bool down, bool repeat = false) {
  SDL_Event e{};
  e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
  e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
  e.key.repeat = repeat ? 1 : 0;
  e.key.keysym.scancode = scancode;
  e.key.keysym.sym = SDL_GetKeyFromScancode(scancode);
  SDL_PushEvent(&e);
}

// Queues a button event at window pixel (x, y), which GetMousePosition then reports, so a press at
// (40, 50) reads back as 40.0 and 50.0.
void push_button(Uint8 button, bool down, int x, int y) {
  SDL_Event e{};
  e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
  e.button.button = button;
  e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
  e.button.x = x;
  e.button.y = y;
  SDL_PushEvent(&e);
}

void push_text(const char *utf8) {
  SDL_Event e{};
  e.type = SDL_TEXTINPUT;
  // Copies at most one byte less than the buffer, and the zeroed event keeps the last byte as the
  // terminator, so longer text is cut short.
  std::strncpy(e.text.text, utf8, sizeof e.text.text - 1);
  SDL_PushEvent(&e);
}

void push_wheel(float y) {
  SDL_Event e{};
  e.type = SDL_MOUSEWHEEL;
  // The integer field truncates toward zero while preciseY keeps the fraction, so -2.5 would give
  // -2 and -2.5; the tests push only whole steps.
  e.wheel.y = static_cast<Sint32>(y);
  e.wheel.preciseY = y;
  e.wheel.direction = SDL_MOUSEWHEEL_NORMAL;
  SDL_PushEvent(&e);
}

class Input : public gl_test::GlTest {
 protected:
  void SetUp() override {
    GlTest::SetUp();
    // Escape would otherwise close the window whenever a test presses it; ExitKeyClosesOnlyWhenSet
    // relies on this.
    SetExitKey(0);
    next_frame();  // start from a drained queue
  }
};

TEST_F(Input, KeyEdgesLastOneFrame) {
  push_key(SDL_SCANCODE_A, true);
  next_frame();
  EXPECT_TRUE(IsKeyPressed(KEY_A));
  EXPECT_TRUE(IsKeyDown(KEY_A));
  EXPECT_FALSE(IsKeyReleased(KEY_A));
  // GetKeyPressed drains a queue: the first call returns the key, and the next finds it empty and
  // returns 0.
  EXPECT_EQ(GetKeyPressed(), KEY_A);
  EXPECT_EQ(GetKeyPressed(), 0);

  push_key(SDL_SCANCODE_A, true, true);  // auto-repeat while held
  next_frame();
  EXPECT_FALSE(IsKeyPressed(KEY_A));
  EXPECT_TRUE(IsKeyPressedRepeat(KEY_A));
  EXPECT_TRUE(IsKeyDown(KEY_A));

  push_key(SDL_SCANCODE_A, false);
  next_frame();
  EXPECT_TRUE(IsKeyReleased(KEY_A));
  EXPECT_FALSE(IsKeyDown(KEY_A));
  EXPECT_TRUE(IsKeyUp(KEY_A));

  next_frame();
  EXPECT_FALSE(IsKeyReleased(KEY_A));
}

// Down and up arrive in one frame: the press is reported first and the release is held for the
// next frame, so each edge gets a frame of its own.
TEST_F(Input, TapWithinOneFrameIsPressedThenReleased) {
  push_key(SDL_SCANCODE_BACKSPACE, true);
  push_key(SDL_SCANCODE_BACKSPACE, false);
  next_frame();
  EXPECT_TRUE(IsKeyPressed(KEY_BACKSPACE));
  EXPECT_FALSE(IsKeyReleased(KEY_BACKSPACE));
  next_frame();
  EXPECT_FALSE(IsKeyPressed(KEY_BACKSPACE));
  EXPECT_TRUE(IsKeyReleased(KEY_BACKSPACE));
  next_frame();
  EXPECT_FALSE(IsKeyReleased(KEY_BACKSPACE));
}

TEST_F(Input, ScancodesMapToRaylibKeys) {
  struct Case {
    SDL_Scancode scancode;
    int key;
  } cases[] = {
      {SDL_SCANCODE_Z, KEY_Z},           {SDL_SCANCODE_0, KEY_ZERO},         {SDL_SCANCODE_9, KEY_NINE},
      {SDL_SCANCODE_RETURN, KEY_ENTER},  {SDL_SCANCODE_KP_ENTER, KEY_KP_ENTER}, {SDL_SCANCODE_ESCAPE, KEY_ESCAPE},
      {SDL_SCANCODE_F1, KEY_F1},         {SDL_SCANCODE_F3, KEY_F3},          {SDL_SCANCODE_LCTRL, KEY_LEFT_CONTROL},
      {SDL_SCANCODE_RCTRL, KEY_RIGHT_CONTROL}, {SDL_SCANCODE_LALT, KEY_LEFT_ALT}, {SDL_SCANCODE_V, KEY_V},
      {SDL_SCANCODE_LEFT, KEY_LEFT},     {SDL_SCANCODE_KP_0, KEY_KP_0},      {SDL_SCANCODE_SPACE, KEY_SPACE},
  };
  // Each key is released before the next case starts, so no key is still down when the following
  // one is pressed.
  for (const Case &c : cases) {
    push_key(c.scancode, true);
    next_frame();
    EXPECT_TRUE(IsKeyPressed(c.key)) << SDL_GetScancodeName(c.scancode);
    push_key(c.scancode, false);
    next_frame();
    EXPECT_TRUE(IsKeyReleased(c.key)) << SDL_GetScancodeName(c.scancode);
  }
}

TEST_F(Input, TypedTextIsQueuedAsCodepoints) {
  push_text("a\xC3\xA9");
  push_text("\xE2\x82\xAC");
  // Both text events are read in one frame, and their code points queue in push order, with 0 once
  // the queue is drained.
  next_frame();
  EXPECT_EQ(GetCharPressed(), 'a');
  EXPECT_EQ(GetCharPressed(), 0xE9);
  EXPECT_EQ(GetCharPressed(), 0x20AC);
  EXPECT_EQ(GetCharPressed(), 0);
  push_text("b");
  next_frame();
  next_frame();
  EXPECT_EQ(GetCharPressed(), 0) << "unread characters do not outlive their frame";
}

TEST_F(Input, TextEditsKeepTheirOrderWithinAFrame) {
  push_text("ab");
  push_key(SDL_SCANCODE_BACKSPACE, true);
  push_key(SDL_SCANCODE_BACKSPACE, false);
  push_text("c");
  push_key(SDL_SCANCODE_LCTRL, true);
  push_key(SDL_SCANCODE_BACKSPACE, true);
  push_key(SDL_SCANCODE_BACKSPACE, true, true);  // a repeat is not a new press
  push_key(SDL_SCANCODE_BACKSPACE, false);
  push_key(SDL_SCANCODE_LCTRL, false);
  push_key(SDL_SCANCODE_BACKSPACE, true);  // Control is up again, though not yet for IsKeyDown
  push_text("d");
  next_frame();
  // Characters and edits share one queue in event order: plain Backspace gives an edit, Control
  // with Backspace gives a clear, its repeat adds nothing, and the Backspace after Control is let
  // go is plain again.
  for (const int expected : {int{'a'}, int{'b'}, GILDRAKE_EDIT_BACKSPACE, int{'c'}, GILDRAKE_EDIT_CLEAR,
                             GILDRAKE_EDIT_BACKSPACE, int{'d'}, 0}) {
    EXPECT_EQ(GildrakeGetTextEdit(), expected);
  }
  EXPECT_EQ(GetCharPressed(), 'a') << "the plain character queue is apart";
  // Lets go of the Backspace still held from the last press.
  push_key(SDL_SCANCODE_BACKSPACE, false);
  next_frame();
  EXPECT_EQ(GildrakeGetTextEdit(), 0) << "edits do not outlive their frame";
}

TEST_F(Input, MouseButtonsAndPosition) {
  push_button(SDL_BUTTON_LEFT, true, 40, 50);
  next_frame();
  EXPECT_TRUE(IsMouseButtonPressed(MOUSE_BUTTON_LEFT));
  EXPECT_TRUE(IsMouseButtonDown(MOUSE_BUTTON_LEFT));
  EXPECT_FALSE(IsMouseButtonDown(MOUSE_BUTTON_RIGHT));
  EXPECT_FLOAT_EQ(GetMousePosition().x, 40.0f);
  EXPECT_FLOAT_EQ(GetMousePosition().y, 50.0f);
  next_frame();
  EXPECT_FALSE(IsMouseButtonPressed(MOUSE_BUTTON_LEFT));
  EXPECT_TRUE(IsMouseButtonDown(MOUSE_BUTTON_LEFT));
  push_button(SDL_BUTTON_LEFT, false, 41, 50);
  next_frame();
  EXPECT_TRUE(IsMouseButtonReleased(MOUSE_BUTTON_LEFT));
  EXPECT_TRUE(IsMouseButtonUp(MOUSE_BUTTON_LEFT));

  // SDL's right button is raylib's 1, middle is 2.
  push_button(SDL_BUTTON_RIGHT, true, 0, 0);
  push_button(SDL_BUTTON_MIDDLE, true, 0, 0);
  next_frame();
  EXPECT_TRUE(IsMouseButtonPressed(MOUSE_BUTTON_RIGHT));
  EXPECT_TRUE(IsMouseButtonPressed(MOUSE_BUTTON_MIDDLE));
  push_button(SDL_BUTTON_RIGHT, false, 0, 0);
  push_button(SDL_BUTTON_MIDDLE, false, 0, 0);
  next_frame();
}

TEST_F(Input, WheelLastsOneFrame) {
  push_wheel(-1.0f);
  push_wheel(-2.0f);
  next_frame();
  // Wheel events within one frame add up, so -1 plus -2 gives -3; the next frame without events
  // reads 0.
  EXPECT_FLOAT_EQ(GetMouseWheelMove(), -3.0f);
  next_frame();
  EXPECT_FLOAT_EQ(GetMouseWheelMove(), 0.0f);
}

TEST_F(Input, ClipboardRoundTrip) {
  SetClipboardText("gildrake \xC3\xA9");
  EXPECT_STREQ(GetClipboardText(), "gildrake \xC3\xA9");
}

TEST_F(Input, ExitKeyClosesOnlyWhenSet) {
  push_key(SDL_SCANCODE_ESCAPE, true);
  push_key(SDL_SCANCODE_ESCAPE, false);
  // Two frames, so both the press and the release of Escape are handled before the check.
  next_frame();
  next_frame();
  EXPECT_FALSE(WindowShouldClose()) << "SetExitKey(0) disables the exit key";
  SetExitKey(KEY_Q);
  push_key(SDL_SCANCODE_Q, true);
  // Q is held through one frame, and its press alone asks to close.
  next_frame();
  EXPECT_TRUE(WindowShouldClose());
}

}  // namespace input_test
