// Synthetic SDL input events for the graphics tests: the platform layer polls them like real
// ones at the end of the frame.
#pragma once

#include <SDL.h>

#include <chrono>
#include <cstring>

#include "raylib.h"

namespace sdl_events {

inline void push_motion(int x, int y) {
  SDL_Event e{};
  e.type = SDL_MOUSEMOTION;
  e.motion.x = x;
  e.motion.y = y;
  SDL_PushEvent(&e);
}

// The left button only; the pointer stays where it is.
inline void push_button(bool down, int x, int y) {
  SDL_Event e{};
  e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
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

// Moves the X server's own pointer to the window's bottom-right corner, so its enter and motion
// events cannot land on a widget later, and waits until the pointer is seen there: on a busy
// machine the server's events can arrive many frames late.
inline void park_pointer(int width, int height) {
  SDL_WarpMouseInWindow(SDL_GL_GetCurrentWindow(), width - 1, height - 1);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  for (int i = 0; i < 10 || std::chrono::steady_clock::now() < deadline; ++i) {
    BeginDrawing();
    EndDrawing();
    const Vector2 at = GetMousePosition();
    if (i >= 10 && at.x == static_cast<float>(width - 1) && at.y == static_cast<float>(height - 1)) break;
    SDL_Delay(5);
  }
}

}  // namespace sdl_events
