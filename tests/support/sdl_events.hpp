// Synthetic SDL input events for the graphics tests: the platform layer polls them like real
// ones at the end of the frame.
#pragma once

#include <SDL.h>

#include <cstring>

namespace sdl_events {

// Mouse id of the tests' own events; the real pointer's events carry another.
inline constexpr Uint32 kSyntheticMouse = 0x7e57;

inline void push_motion(int x, int y) {
  SDL_Event e{};
  e.type = SDL_MOUSEMOTION;
  e.motion.which = kSyntheticMouse;
  e.motion.x = x;
  e.motion.y = y;
  SDL_PushEvent(&e);
}

// The left button only; the pointer stays where it is.
inline void push_button(bool down, int x, int y) {
  SDL_Event e{};
  e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
  e.button.which = kSyntheticMouse;
  e.button.button = SDL_BUTTON_LEFT;
  e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
  e.button.x = x;
  e.button.y = y;
  SDL_PushEvent(&e);
}

inline void push_key(SDL_Scancode scancode, bool down) {
  SDL_Event e{};
  e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
  e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
  e.key.keysym.scancode = scancode;
  e.key.keysym.sym = SDL_GetKeyFromScancode(scancode);
  SDL_PushEvent(&e);
}

inline void push_text(const char* utf8) {
  SDL_Event e{};
  e.type = SDL_TEXTINPUT;
  std::strncpy(e.text.text, utf8, sizeof e.text.text - 1);
  SDL_PushEvent(&e);
}

inline void push_wheel(float y) {
  SDL_Event e{};
  e.type = SDL_MOUSEWHEEL;
  e.wheel.which = kSyntheticMouse;
  e.wheel.y = static_cast<Sint32>(y);
  e.wheel.preciseY = y;
  e.wheel.direction = SDL_MOUSEWHEEL_NORMAL;
  SDL_PushEvent(&e);
}

// Drops every mouse event but the tests' own. Under `ctest -j` other test windows open and close
// on the same display, and the pointer entering or leaving ours moves the mouse between a
// synthetic press and the frame that reads it.
inline void ignore_real_pointer() {
  SDL_SetEventFilter(
      [](void*, SDL_Event* e) -> int {
        switch (e->type) {
          case SDL_MOUSEMOTION: return e->motion.which == kSyntheticMouse;
          case SDL_MOUSEBUTTONDOWN:
          case SDL_MOUSEBUTTONUP: return e->button.which == kSyntheticMouse;
          case SDL_MOUSEWHEEL: return e->wheel.which == kSyntheticMouse;
          default: return 1;
        }
      },
      nullptr);
}

}  // namespace sdl_events
