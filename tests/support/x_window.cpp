#include "x_window.hpp"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xdamage.h>
#include <poll.h>

#include <bit>
#include <cstdint>

namespace e2e {

namespace {

// Xlib's default handler ends the process on any protocol error; a window that has gone or an
// image that cannot be read must only fail the one request.
int note_error(Display*, XErrorEvent*) { return 0; }

// Where a colour channel sits in a pixel value, from its mask.
struct Channel {
  int shift = 0;
  unsigned long max = 0;
  static Channel of(unsigned long mask) {
    if (mask == 0) return {};
    const int shift = std::countr_zero(mask);
    return Channel{shift, mask >> shift};
  }
  char read(unsigned long pixel) const {
    if (max == 0) return 0;
    return static_cast<char>(((pixel >> shift) & max) * 255 / max);
  }
};

}  // namespace

// One connection to the display, for the length of one call: a connection kept open would outlive
// the test's X server and take the process down with it when that server stops.
struct XWindow::State {
  Display* display = nullptr;
  Window window = 0;
  Damage damage = 0;
  int damage_event = 0;

  State(const std::string& name, unsigned long id) : display(XOpenDisplay(name.c_str())), window(static_cast<Window>(id)) {}
  ~State() {
    if (display == nullptr) return;
    if (damage != 0) XDamageDestroy(display, damage);
    XCloseDisplay(display);
  }
  State(const State&) = delete;
  State& operator=(const State&) = delete;

  bool watch_damage() {
    int error_base = 0;
    if (display == nullptr || !XDamageQueryExtension(display, &damage_event, &error_base)) return false;
    damage = XDamageCreate(display, window, XDamageReportNonEmpty);
    XSync(display, False);
    return true;
  }

  // Counts the damage reports waiting in the queue, each one emptying the damage again so that the
  // next redraw reports anew.
  int take_reports() {
    int reports = 0;
    while (XPending(display) > 0) {
      XEvent event;
      XNextEvent(display, &event);
      if (event.type == damage_event + XDamageNotify) {
        ++reports;
        XDamageSubtract(display, damage, 0, 0);
      }
    }
    return reports;
  }
};

XWindow::XWindow(std::string display, unsigned long id) : display_(std::move(display)), id_(id) {}

std::optional<XWindow> XWindow::open(const std::string& display, unsigned long id) {
  XSetErrorHandler(note_error);
  State probe(display, id);
  if (!probe.watch_damage()) return std::nullopt;
  return XWindow(display, id);
}

bool XWindow::wait_frames(int frames, std::chrono::milliseconds timeout) const {
  State s(display_, id_);
  if (!s.watch_damage()) return false;
  // Redraws reported so far belong to frames that began before the call.
  s.take_reports();

  const auto deadline = std::chrono::steady_clock::now() + timeout;
  int seen = 0;
  while (seen < frames) {
    seen += s.take_reports();
    if (seen >= frames) break;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    pollfd fd{ConnectionNumber(s.display), POLLIN, 0};
    ::poll(&fd, 1, static_cast<int>(left.count()));
  }
  return true;
}

std::optional<WindowPixels> XWindow::grab() const {
  State s(display_, id_);
  if (s.display == nullptr) return std::nullopt;
  XWindowAttributes attributes;
  if (XGetWindowAttributes(s.display, s.window, &attributes) == 0 || attributes.map_state != IsViewable) {
    return std::nullopt;
  }
  XImage* image = XGetImage(s.display, s.window, 0, 0, static_cast<unsigned>(attributes.width),
                            static_cast<unsigned>(attributes.height), AllPlanes, ZPixmap);
  if (image == nullptr) return std::nullopt;
  WindowPixels pixels;
  pixels.width = image->width;
  pixels.height = image->height;
  pixels.rgb.resize(static_cast<std::size_t>(image->width) * static_cast<std::size_t>(image->height) * 3);
  const Channel red = Channel::of(image->red_mask);
  const Channel green = Channel::of(image->green_mask);
  const Channel blue = Channel::of(image->blue_mask);
  const bool plain32 = image->bits_per_pixel == 32 && image->byte_order == LSBFirst;
  char* out = pixels.rgb.data();
  for (int y = 0; y < image->height; ++y) {
    const auto* row = reinterpret_cast<const unsigned char*>(image->data + static_cast<std::ptrdiff_t>(y) * image->bytes_per_line);
    for (int x = 0; x < image->width; ++x) {
      unsigned long pixel = 0;
      if (plain32) {
        const unsigned char* p = row + static_cast<std::ptrdiff_t>(x) * 4;
        pixel = static_cast<unsigned long>(p[0]) | static_cast<unsigned long>(p[1]) << 8 |
                static_cast<unsigned long>(p[2]) << 16 | static_cast<unsigned long>(p[3]) << 24;
      } else {
        pixel = XGetPixel(image, x, y);
      }
      *out++ = red.read(pixel);
      *out++ = green.read(pixel);
      *out++ = blue.read(pixel);
    }
  }
  XDestroyImage(image);
  return pixels;
}

}  // namespace e2e
