// Keyboard, mouse, text and clipboard input with raylib's per-frame edge semantics: the state of
// the previous frame is kept, so "pressed" and "released" hold for exactly one frame.
#include <SDL.h>

#include <array>
#include <cstdint>
#include <string>

#include "gfx_internal.hpp"
#include "gildrake_input.h"

namespace {

// Key codes index the per-key arrays directly; on_key and valid_key drop any code outside
// 1..kMaxKeys-1.
constexpr int kMaxKeys = 512;
// Button indices come from button_from_sdl and are checked by valid_button.
constexpr int kMaxButtons = 8;
// Each queue holds at most this many entries per frame; push drops anything beyond it.
constexpr int kQueueSize = 64;

// The per-frame arrays use 0 or 1. key_current and button_current are the state seen this frame,
// and the *_previous arrays are a copy taken at the start of the poll.
struct InputState {
  std::array<std::uint8_t, kMaxKeys> key_current{};
  std::array<std::uint8_t, kMaxKeys> key_previous{};
  // Set only by auto-repeat key-down events and cleared at each poll, so it is true for one frame
  // per burst of repeats.
  std::array<std::uint8_t, kMaxKeys> key_repeat{};
  // Marks keys that went down during the current poll. An up event for such a key is deferred so
  // the press is still visible for one frame.
  std::array<std::uint8_t, kMaxKeys> key_down_this_poll{};
  // A key released during the same poll in which it went down; the next poll clears key_current
  // for it.
  std::array<std::uint8_t, kMaxKeys> key_release_pending{};
  std::array<std::uint8_t, kMaxButtons> button_current{};
  std::array<std::uint8_t, kMaxButtons> button_previous{};
  std::array<std::uint8_t, kMaxButtons> button_down_this_poll{};
  std::array<std::uint8_t, kMaxButtons> button_release_pending{};
  // Key codes in press order for GetKeyPressed; repeats are not queued.
  std::array<int, kQueueSize> key_queue{};
  int key_queue_count = 0;
  // Every decoded text codepoint, read back by GetCharPressed.
  std::array<int, kQueueSize> char_queue{};
  int char_queue_count = 0;
  // Typed codepoints and Backspace presses interleaved in arrival order.
  std::array<int, kQueueSize> edit_queue{};
  int edit_queue_count = 0;
  // Left Control as of the last event read, not as of the frame: a Control released within the
  // frame no longer turns a later Backspace into a clear.
  bool left_control_held = false;
  // Last known cursor position, updated by motion events and by button events.
  Vector2 mouse{0.0f, 0.0f};
  // The position at the start of the current poll, for GetMouseDelta.
  Vector2 mouse_previous{0.0f, 0.0f};
  // Wheel movement summed over all wheel events of the current poll.
  Vector2 wheel{0.0f, 0.0f};
  // Compared with each fresh key press; input_init keeps it across a reset.
  int exit_key = KEY_ESCAPE;
  // Owns the text that GetClipboardText returns, so that pointer stays valid until the next call.
  std::string clipboard;
};

// The single state shared by the SDL event handlers, poll_input_events and the query functions
// below.
InputState in;

// Letters, digits 1-9, F1-F12 and keypad 1-9 are mapped as contiguous ranges. For example
// SDL_SCANCODE_C gives KEY_A + 2. In SDL, 0 comes after 9 in both the main row and the keypad, so
// those two keys are handled separately in the switch.
int key_from_scancode(SDL_Scancode sc) {
  if (sc >= SDL_SCANCODE_A && sc <= SDL_SCANCODE_Z) return KEY_A + (sc - SDL_SCANCODE_A);
  if (sc >= SDL_SCANCODE_1 && sc <= SDL_SCANCODE_9) return KEY_ONE + (sc - SDL_SCANCODE_1);
  if (sc >= SDL_SCANCODE_F1 && sc <= SDL_SCANCODE_F12) return KEY_F1 + (sc - SDL_SCANCODE_F1);
  if (sc >= SDL_SCANCODE_KP_1 && sc <= SDL_SCANCODE_KP_9) return KEY_KP_1 + (sc - SDL_SCANCODE_KP_1);
  switch (sc) {
    case SDL_SCANCODE_0: return KEY_ZERO;
    case SDL_SCANCODE_RETURN: return KEY_ENTER;
    case SDL_SCANCODE_ESCAPE: return KEY_ESCAPE;
    case SDL_SCANCODE_BACKSPACE: return KEY_BACKSPACE;
    case SDL_SCANCODE_TAB: return KEY_TAB;
    case SDL_SCANCODE_SPACE: return KEY_SPACE;
    case SDL_SCANCODE_MINUS: return KEY_MINUS;
    case SDL_SCANCODE_EQUALS: return KEY_EQUAL;
    case SDL_SCANCODE_LEFTBRACKET: return KEY_LEFT_BRACKET;
    case SDL_SCANCODE_RIGHTBRACKET: return KEY_RIGHT_BRACKET;
    case SDL_SCANCODE_BACKSLASH: return KEY_BACKSLASH;
    case SDL_SCANCODE_SEMICOLON: return KEY_SEMICOLON;
    case SDL_SCANCODE_APOSTROPHE: return KEY_APOSTROPHE;
    case SDL_SCANCODE_GRAVE: return KEY_GRAVE;
    case SDL_SCANCODE_COMMA: return KEY_COMMA;
    case SDL_SCANCODE_PERIOD: return KEY_PERIOD;
    case SDL_SCANCODE_SLASH: return KEY_SLASH;
    case SDL_SCANCODE_CAPSLOCK: return KEY_CAPS_LOCK;
    case SDL_SCANCODE_PRINTSCREEN: return KEY_PRINT_SCREEN;
    case SDL_SCANCODE_SCROLLLOCK: return KEY_SCROLL_LOCK;
    case SDL_SCANCODE_PAUSE: return KEY_PAUSE;
    case SDL_SCANCODE_INSERT: return KEY_INSERT;
    case SDL_SCANCODE_HOME: return KEY_HOME;
    case SDL_SCANCODE_PAGEUP: return KEY_PAGE_UP;
    case SDL_SCANCODE_DELETE: return KEY_DELETE;
    case SDL_SCANCODE_END: return KEY_END;
    case SDL_SCANCODE_PAGEDOWN: return KEY_PAGE_DOWN;
    case SDL_SCANCODE_RIGHT: return KEY_RIGHT;
    case SDL_SCANCODE_LEFT: return KEY_LEFT;
    case SDL_SCANCODE_DOWN: return KEY_DOWN;
    case SDL_SCANCODE_UP: return KEY_UP;
    case SDL_SCANCODE_NUMLOCKCLEAR: return KEY_NUM_LOCK;
    case SDL_SCANCODE_KP_DIVIDE: return KEY_KP_DIVIDE;
    case SDL_SCANCODE_KP_MULTIPLY: return KEY_KP_MULTIPLY;
    case SDL_SCANCODE_KP_MINUS: return KEY_KP_SUBTRACT;
    case SDL_SCANCODE_KP_PLUS: return KEY_KP_ADD;
    case SDL_SCANCODE_KP_ENTER: return KEY_KP_ENTER;
    case SDL_SCANCODE_KP_0: return KEY_KP_0;
    case SDL_SCANCODE_KP_PERIOD: return KEY_KP_DECIMAL;
    case SDL_SCANCODE_KP_EQUALS: return KEY_KP_EQUAL;
    case SDL_SCANCODE_APPLICATION: return KEY_KB_MENU;
    case SDL_SCANCODE_LCTRL: return KEY_LEFT_CONTROL;
    case SDL_SCANCODE_LSHIFT: return KEY_LEFT_SHIFT;
    case SDL_SCANCODE_LALT: return KEY_LEFT_ALT;
    case SDL_SCANCODE_LGUI: return KEY_LEFT_SUPER;
    case SDL_SCANCODE_RCTRL: return KEY_RIGHT_CONTROL;
    case SDL_SCANCODE_RSHIFT: return KEY_RIGHT_SHIFT;
    case SDL_SCANCODE_RALT: return KEY_RIGHT_ALT;
    case SDL_SCANCODE_RGUI: return KEY_RIGHT_SUPER;
    // Unmapped scancodes give KEY_NULL, which on_key ignores.
    default: return KEY_NULL;
  }
}

// SDL numbers buttons left 1, middle 2, right 3; raylib left 0, right 1, middle 2.
int button_from_sdl(Uint8 button) {
  // Any other SDL button gives -1, which on_button ignores.
  switch (button) {
    case SDL_BUTTON_LEFT: return MOUSE_BUTTON_LEFT;
    case SDL_BUTTON_RIGHT: return MOUSE_BUTTON_RIGHT;
    case SDL_BUTTON_MIDDLE: return MOUSE_BUTTON_MIDDLE;
    case SDL_BUTTON_X1: return MOUSE_BUTTON_SIDE;
    case SDL_BUTTON_X2: return MOUSE_BUTTON_EXTRA;
    default: return -1;
  }
}

// When the queue is full the value is silently dropped.
void push(std::array<int, kQueueSize> &queue, int &count, int value) {
  if (count < kQueueSize) queue[static_cast<std::size_t>(count++)] = value;
}

// Removes and returns the oldest entry, shifting the rest down one place; an empty queue gives 0.
int pop(std::array<int, kQueueSize> &queue, int &count) {
  if (count <= 0) return 0;
  const int value = queue[0];
  for (int i = 1; i < count; ++i) queue[static_cast<std::size_t>(i - 1)] = queue[static_cast<std::size_t>(i)];
  --count;
  return value;
}

// Applies one SDL key event. On a fresh press it sets the state, queues the key and may request
// close. On a release it either clears the key now or defers the release to the next poll.
void on_key(const SDL_KeyboardEvent &e) {
  const int key = key_from_scancode(e.keysym.scancode);
  // Drops KEY_NULL and anything that would fall outside the arrays.
  if (key <= 0 || key >= kMaxKeys) return;
  const auto k = static_cast<std::size_t>(key);
  // This runs before the repeat check, so both down and up events keep the Control flag current at
  // the moment of each event.
  if (key == KEY_LEFT_CONTROL) in.left_control_held = e.type == SDL_KEYDOWN;
  if (e.type == SDL_KEYDOWN) {
    // Auto-repeat marks only key_repeat. It does not queue the key again, re-trigger IsKeyPressed
    // or reach the exit-key check.
    if (e.repeat != 0) {
      in.key_repeat[k] = 1;
      return;
    }
    in.key_current[k] = 1;
    in.key_down_this_poll[k] = 1;
    // Cancels a release deferred earlier in the same poll, so a down-up-down sequence within one
    // frame leaves the key held.
    in.key_release_pending[k] = 0;
    push(in.key_queue, in.key_queue_count, key);
    // Backspace with Left Control held queues a clear edit instead of a single backspace.
    if (key == KEY_BACKSPACE)
      push(in.edit_queue, in.edit_queue_count, in.left_control_held ? GILDRAKE_EDIT_CLEAR : GILDRAKE_EDIT_BACKSPACE);
    // Only a fresh press of the exit key asks the window to close.
    if (key == in.exit_key) gildrake::gfx::request_close();
  } else if (in.key_down_this_poll[k]) {
    // Down and up within one frame: let the press be seen, release in the next frame.
    in.key_release_pending[k] = 1;
  } else {
    // The key went down in an earlier frame, so it goes up now, and IsKeyReleased is true in this
    // frame.
    in.key_current[k] = 0;
  }
}

void on_button(const SDL_MouseButtonEvent &e) {
  const int button = button_from_sdl(e.button);
  // The position is updated before the button check, so even an unmapped button moves the tracked
  // cursor.
  in.mouse = Vector2{static_cast<float>(e.x), static_cast<float>(e.y)};
  if (button < 0) return;
  const auto b = static_cast<std::size_t>(button);
  if (e.type == SDL_MOUSEBUTTONDOWN) {
    in.button_current[b] = 1;
    in.button_down_this_poll[b] = 1;
    in.button_release_pending[b] = 0;
  } else if (in.button_down_this_poll[b]) {
    // Mirrors the key logic: a click that starts and ends within one poll reads as pressed in this
    // frame and as released in the next.
    in.button_release_pending[b] = 1;
  } else {
    in.button_current[b] = 0;
  }
}

// Decodes the UTF-8 text one codepoint at a time. Every codepoint goes to the char queue; only
// positive ones go to the edit queue.
void on_text(const char *text) {
  int i = 0;
  while (text[i] != '\0') {
    int size = 0;
    const int codepoint = GetCodepointNext(text + i, &size);
    push(in.char_queue, in.char_queue_count, codepoint);
    if (codepoint > 0) push(in.edit_queue, in.edit_queue_count, codepoint);
    // Advancing by at least one byte makes sure the loop ends even if the decoder reports a size
    // of 0.
    i += size > 0 ? size : 1;
  }
}

void on_wheel(const SDL_MouseWheelEvent &e) {
  float x = e.preciseX;
  float y = e.preciseY;
  // SDL reports flipped wheels with inverted values; negating restores a single sign convention.
  if (e.direction == SDL_MOUSEWHEEL_FLIPPED) {
    x = -x;
    y = -y;
  }
  // Several wheel events in one poll add up rather than replace each other.
  in.wheel.x += x;
  in.wheel.y += y;
}

}  // namespace

namespace gildrake::gfx {

// Clears all input state except the exit key. Both mouse fields start at the current cursor
// position, so the first GetMouseDelta is zero.
void input_init() {
  const int exit_key = in.exit_key;
  in = InputState{};
  in.exit_key = exit_key;
  int x = 0;
  int y = 0;
  SDL_GetMouseState(&x, &y);
  in.mouse = in.mouse_previous = Vector2{static_cast<float>(x), static_cast<float>(y)};
}

int exit_key() { return in.exit_key; }

// Must run once per frame before the queries. The previous state is copied before deferred
// releases are applied. For example, if a key goes down and up during frame N, then in frame N
// key_current is 1 and the release is pending, so IsKeyPressed is true. In frame N+1, key_previous
// is 1 and key_current becomes 0, so IsKeyReleased is true.
void poll_input_events() {
  in.key_previous = in.key_current;
  in.button_previous = in.button_current;
  in.key_repeat.fill(0);
  for (int k = 0; k < kMaxKeys; ++k) {
    const auto i = static_cast<std::size_t>(k);
    if (in.key_release_pending[i]) in.key_current[i] = 0;
  }
  for (int b = 0; b < kMaxButtons; ++b) {
    const auto i = static_cast<std::size_t>(b);
    if (in.button_release_pending[i]) in.button_current[i] = 0;
  }
  in.key_release_pending.fill(0);
  in.key_down_this_poll.fill(0);
  in.button_release_pending.fill(0);
  in.button_down_this_poll.fill(0);
  // Queue entries not read during the last frame are discarded here.
  in.key_queue_count = 0;
  in.char_queue_count = 0;
  in.edit_queue_count = 0;
  in.wheel = Vector2{0.0f, 0.0f};
  // The delta for this frame is measured from where the cursor ended the last frame.
  in.mouse_previous = in.mouse;

  SDL_Event e;
  // Drains every pending SDL event before returning, so all state changes of this poll are applied
  // at once.
  while (SDL_PollEvent(&e) != 0) {
    switch (e.type) {
      case SDL_QUIT: request_close(); break;
      case SDL_WINDOWEVENT:
        // Any size-related window event forwards to on_window_size_changed.
        if (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED || e.window.event == SDL_WINDOWEVENT_RESIZED ||
            e.window.event == SDL_WINDOWEVENT_MAXIMIZED || e.window.event == SDL_WINDOWEVENT_RESTORED)
          on_window_size_changed();
        else if (e.window.event == SDL_WINDOWEVENT_CLOSE) request_close();
        break;
      case SDL_KEYDOWN:
      case SDL_KEYUP: on_key(e.key); break;
      case SDL_TEXTINPUT: on_text(e.text.text); break;
      case SDL_MOUSEMOTION:
        in.mouse = Vector2{static_cast<float>(e.motion.x), static_cast<float>(e.motion.y)};
        break;
      case SDL_MOUSEBUTTONDOWN:
      case SDL_MOUSEBUTTONUP: on_button(e.button); break;
      case SDL_MOUSEWHEEL: on_wheel(e.wheel); break;
      default: break;
    }
  }
}

}  // namespace gildrake::gfx

namespace {

// Key 0 (KEY_NULL) and codes outside the arrays are invalid for every key query.
bool valid_key(int key) { return key > 0 && key < kMaxKeys; }
bool valid_button(int button) { return button >= 0 && button < kMaxButtons; }
std::size_t index(int value) { return static_cast<std::size_t>(value); }

}  // namespace

extern "C" {

// A key that on_key can never pass, such as 0, never matches, so it leaves no exit key.
void SetExitKey(int key) { in.exit_key = key; }

// True only in the frame where the key was up at the previous poll and is down now.
bool IsKeyPressed(int key) {
  return valid_key(key) && in.key_previous[index(key)] == 0 && in.key_current[index(key)] == 1;
}

bool IsKeyPressedRepeat(int key) { return valid_key(key) && in.key_repeat[index(key)] == 1; }

bool IsKeyDown(int key) { return valid_key(key) && in.key_current[index(key)] == 1; }

bool IsKeyReleased(int key) {
  return valid_key(key) && in.key_previous[index(key)] == 1 && in.key_current[index(key)] == 0;
}

// Invalid keys count as up.
bool IsKeyUp(int key) { return !valid_key(key) || in.key_current[index(key)] == 0; }

// Returns queued presses oldest first, one per call, and 0 once the frame's queue is empty.
int GetKeyPressed(void) { return pop(in.key_queue, in.key_queue_count); }

int GetCharPressed(void) { return pop(in.char_queue, in.char_queue_count); }

// Returns typed codepoints and the Backspace or clear edits in arrival order, and 0 when none
// remain.
int GildrakeGetTextEdit(void) { return pop(in.edit_queue, in.edit_queue_count); }

bool IsMouseButtonPressed(int button) {
  return valid_button(button) && in.button_previous[index(button)] == 0 && in.button_current[index(button)] == 1;
}

bool IsMouseButtonDown(int button) { return valid_button(button) && in.button_current[index(button)] == 1; }

bool IsMouseButtonReleased(int button) {
  return valid_button(button) && in.button_previous[index(button)] == 1 && in.button_current[index(button)] == 0;
}

// Invalid buttons count as up.
bool IsMouseButtonUp(int button) { return !IsMouseButtonDown(button); }

// The float position is truncated toward zero.
int GetMouseX(void) { return static_cast<int>(in.mouse.x); }
int GetMouseY(void) { return static_cast<int>(in.mouse.y); }
Vector2 GetMousePosition(void) { return in.mouse; }

// Movement since the start of the current poll.
Vector2 GetMouseDelta(void) {
  return Vector2{in.mouse.x - in.mouse_previous.x, in.mouse.y - in.mouse_previous.y};
}

// The axis with the larger absolute value wins, and a tie goes to y. For example, a frame total of
// (3, -1) returns 3, and (2, -2) returns -2.
float GetMouseWheelMove(void) {
  // raylib reports the dominant axis of this frame's scrolling.
  return (in.wheel.x < 0 ? -in.wheel.x : in.wheel.x) > (in.wheel.y < 0 ? -in.wheel.y : in.wheel.y) ? in.wheel.x
                                                                                                    : in.wheel.y;
}

void SetClipboardText(const char *text) {
  // Does nothing until the window is ready; a null text is sent as an empty string.
  if (gildrake::gfx::window_ready()) SDL_SetClipboardText(text ? text : "");
}

// Copies SDL's buffer into in.clipboard and frees it. An empty string is returned when the window
// is not ready or SDL gives null.
const char *GetClipboardText(void) {
  in.clipboard.clear();
  if (gildrake::gfx::window_ready()) {
    char *text = SDL_GetClipboardText();
    if (text != nullptr) {
      in.clipboard = text;
      SDL_free(text);
    }
  }
  return in.clipboard.c_str();
}

}  // extern "C"
