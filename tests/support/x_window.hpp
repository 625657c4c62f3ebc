// A direct line to one X window of the end-to-end tests: the frames it presents (the DAMAGE
// extension reports every redraw) and its pixels. Waiting for frames instead of a fixed time is
// both quicker and surer: a loaded machine draws fewer frames a second, and the wait grows with it.
// Kept apart from the other test headers: Xlib's macros (None, Status, Bool...) must not reach them.
#pragma once

#include <chrono>
#include <optional>
#include <string>

namespace e2e {

// A window's contents: `rgb` holds width × height pixels, three bytes each, row by row.
struct WindowPixels {
  int width = 0;
  int height = 0;
  std::string rgb;
};

class XWindow {
 public:
  // Window `id` on `display` (e.g. ":201"); empty when the display or its DAMAGE extension is
  // missing.
  static std::optional<XWindow> open(const std::string& display, unsigned long id);

  // Waits until the window has been redrawn `frames` more times; false when `timeout` ran out first.
  // Input that reached the X server before the call has been seen by the second of those frames.
  bool wait_frames(int frames, std::chrono::milliseconds timeout = std::chrono::seconds(20)) const;

  // The window's pixels as they are on the screen now; empty when it cannot be read (unmapped,
  // or partly off the screen).
  std::optional<WindowPixels> grab() const;

 private:
  struct State;
  XWindow(std::string display, unsigned long id);
  std::string display_;
  unsigned long id_ = 0;
};

}  // namespace e2e
