// The window and the frame: SDL2 window with an OpenGL 3.3 core context, frame timing with
// sleep-then-spin pacing, and raylib's trace log on stdout.
#include <SDL.h>
#include <epoxy/gl.h>

#include <chrono>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "gfx_internal.hpp"
#include "gildrake_platform_stats.h"

namespace {

using Clock = std::chrono::steady_clock;

// Single window state shared by every function in this file. The time fields are seconds measured
// from `base`: `update` runs from the end of one EndDrawing to the next BeginDrawing, `draw` runs
// from BeginDrawing to the swap, and `frame` is their sum plus any pacing wait.
struct WindowState {
  SDL_Window *window = nullptr;
  SDL_GLContext context = nullptr;
  bool ready = false;
  bool should_close = false;
  bool resized_last_frame = false;
  // Copy of the config flags taken at InitWindow, so a SetConfigFlags call after init does not
  // change how MaximizeWindow behaves.
  unsigned flags = 0;
  int screen_width = 0;
  int screen_height = 0;
  int render_width = 0;
  int render_height = 0;

  Clock::time_point base = Clock::now();
  double current = 0.0;
  double previous = 0.0;
  double update = 0.0;
  double draw = 0.0;
  double frame = 0.0;
  // Seconds per frame for pacing; 0 turns pacing off.
  double target = 0.0;
};

WindowState w;
unsigned g_config_flags = 0;
int g_trace_level = LOG_INFO;

// The screen size is in window coordinates and the render size is in drawable pixels. The two
// differ on high-DPI displays, so both are kept.
void read_sizes() {
  SDL_GetWindowSize(w.window, &w.screen_width, &w.screen_height);
  SDL_GL_GetDrawableSize(w.window, &w.render_width, &w.render_height);
}

// The context is deleted before its window. Both pointers are nulled so a repeated call, or a
// later create_window, finds nothing left over.
void destroy_window() {
  if (w.context != nullptr) SDL_GL_DeleteContext(w.context);
  if (w.window != nullptr) SDL_DestroyWindow(w.window);
  w.context = nullptr;
  w.window = nullptr;
}

// Creates window and context; false leaves nothing behind.
bool create_window(int width, int height, const char *title, bool msaa) {
  SDL_GL_ResetAttributes();
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 0);  // everything is 2D, drawn in order
  SDL_GL_SetAttribute(SDL_GL_MULTISAMPLEBUFFERS, msaa ? 1 : 0);
  SDL_GL_SetAttribute(SDL_GL_MULTISAMPLESAMPLES, msaa ? 4 : 0);

  Uint32 sdl_flags = SDL_WINDOW_OPENGL;
  if (g_config_flags & FLAG_WINDOW_RESIZABLE) sdl_flags |= SDL_WINDOW_RESIZABLE;
  if (g_config_flags & FLAG_WINDOW_UNDECORATED) sdl_flags |= SDL_WINDOW_BORDERLESS;
  if (g_config_flags & FLAG_WINDOW_HIDDEN) sdl_flags |= SDL_WINDOW_HIDDEN;
  else sdl_flags |= SDL_WINDOW_SHOWN;
  if (g_config_flags & FLAG_WINDOW_MAXIMIZED) sdl_flags |= SDL_WINDOW_MAXIMIZED;
  if (g_config_flags & FLAG_WINDOW_MINIMIZED) sdl_flags |= SDL_WINDOW_MINIMIZED;
  if (g_config_flags & FLAG_WINDOW_TOPMOST) sdl_flags |= SDL_WINDOW_ALWAYS_ON_TOP;
  if (g_config_flags & FLAG_FULLSCREEN_MODE) sdl_flags |= SDL_WINDOW_FULLSCREEN;

  // The window is centred on the display. A null result returns before any context exists, so
  // there is nothing to clean up.
  w.window = SDL_CreateWindow(title, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height, sdl_flags);
  if (w.window == nullptr) return false;
  w.context = SDL_GL_CreateContext(w.window);
  if (w.context == nullptr || SDL_GL_MakeCurrent(w.window, w.context) != 0) {
    destroy_window();
    return false;
  }
  // epoxy reports the version multiplied by ten, so 3.3 is 33. A context older than that is torn
  // down so a failed attempt leaves nothing behind.
  if (epoxy_gl_version() < 33) {
    TraceLog(LOG_WARNING, "GL: OpenGL 3.3 core is not available (got %i)", epoxy_gl_version());
    destroy_window();
    return false;
  }
  return true;
}

double seconds_since_base() {
  return std::chrono::duration<double>(Clock::now() - w.base).count();
}

}  // namespace

namespace gildrake::gfx {

int render_width() { return w.render_width; }
int render_height() { return w.render_height; }
bool window_ready() { return w.ready; }
void request_close() { w.should_close = true; }

// Only a change in window size counts. A size event that reports the same size returns early, so
// IsWindowResized stays false and the target is left alone.
void on_window_size_changed() {
  if (!w.ready) return;
  const int old_width = w.screen_width;
  const int old_height = w.screen_height;
  read_sizes();
  if (old_width == w.screen_width && old_height == w.screen_height) return;
  w.resized_last_frame = true;
  set_target(0, w.render_width, w.render_height);
}

}  // namespace gildrake::gfx

using namespace gildrake::gfx;

extern "C" {

void SetConfigFlags(unsigned int flags) { g_config_flags = flags; }

void InitWindow(int width, int height, const char *title) {
  TraceLog(LOG_INFO, "Initializing raylib %s", RAYLIB_VERSION);
  if (w.ready) {
    TraceLog(LOG_WARNING, "SYSTEM: Window already initialized");
    return;
  }
  // Mesa can run its side of the GL calls on a thread of its own, so the vertex work of a large
  // batch flush overlaps the building of the next one instead of stalling this thread. Read when
  // the context is created; a value the user set wins.
  setenv("mesa_glthread", "true", 0);
  if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
    TraceLog(LOG_WARNING, "SDL: Failed to initialize SDL: %s", SDL_GetError());
    return;
  }
  // A non-positive dimension takes the desktop size, or 800x450 if the desktop query fails. For
  // example, InitWindow(0, 600) on a 1920x1080 desktop gives a 1920x600 window.
  if (width <= 0 || height <= 0) {
    SDL_DisplayMode mode;
    if (SDL_GetDesktopDisplayMode(0, &mode) == 0) {
      if (width <= 0) width = mode.w;
      if (height <= 0) height = mode.h;
    }
    if (width <= 0) width = 800;
    if (height <= 0) height = 450;
  }
  const bool want_msaa = (g_config_flags & FLAG_MSAA_4X_HINT) != 0;
  bool msaa = want_msaa;
  bool created = create_window(width, height, title ? title : "", msaa);
  // When the MSAA request makes window or context creation fail, a second attempt is made without
  // it. `msaa` records which attempt succeeded, so GL_MULTISAMPLE is enabled only when it was
  // actually granted.
  if (!created && want_msaa) {
    TraceLog(LOG_WARNING, "DISPLAY: MSAA 4x not available, trying without it");
    msaa = false;
    created = create_window(width, height, title ? title : "", false);
  }
  if (!created) {
    TraceLog(LOG_WARNING, "GLFW: Failed to initialize Window: %s", SDL_GetError());
    SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
    return;
  }
  SDL_GL_SetSwapInterval((g_config_flags & FLAG_VSYNC_HINT) ? 1 : 0);
  // A failed batch setup undoes both the window and the SDL subsystems, so a later InitWindow
  // starts over from nothing.
  if (!batch_init()) {
    TraceLog(LOG_WARNING, "RLGL: Failed to create the default shader");
    destroy_window();
    SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
    return;
  }
  if (msaa) glEnable(GL_MULTISAMPLE);

  w.flags = g_config_flags;
  w.should_close = false;
  w.resized_last_frame = false;
  // The sizes are read before `ready` is set, so the getters and set_target see real values from
  // the first frame on.
  read_sizes();
  w.ready = true;
  set_target(0, w.render_width, w.render_height);
  glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);

  SDL_StartTextInput();
  input_init();
  GetFontDefault();  // loaded with the window, as raylib does; shapes share its atlas
  // The clock base is reset after all setup work, so GetTime starts close to zero when the first
  // frame begins.
  w.base = Clock::now();
  w.current = w.previous = 0.0;
  w.update = w.draw = w.frame = 0.0;

  // The mode is zero-initialised, so a failed desktop query logs 0 x 0 instead of garbage.
  SDL_DisplayMode mode{};
  SDL_GetDesktopDisplayMode(0, &mode);
  TraceLog(LOG_INFO, "DISPLAY: Device initialized successfully");
  TraceLog(LOG_INFO, "    > Display size: %i x %i", mode.w, mode.h);
  TraceLog(LOG_INFO, "    > Screen size:  %i x %i", w.screen_width, w.screen_height);
  TraceLog(LOG_INFO, "    > Render size:  %i x %i", w.render_width, w.render_height);
  TraceLog(LOG_INFO, "GL: OpenGL device information:");
  TraceLog(LOG_INFO, "    > Vendor:   %s", reinterpret_cast<const char *>(glGetString(GL_VENDOR)));
  TraceLog(LOG_INFO, "    > Renderer: %s", reinterpret_cast<const char *>(glGetString(GL_RENDERER)));
  TraceLog(LOG_INFO, "    > Version:  %s", reinterpret_cast<const char *>(glGetString(GL_VERSION)));
  TraceLog(LOG_INFO, "    > GLSL:     %s", reinterpret_cast<const char *>(glGetString(GL_SHADING_LANGUAGE_VERSION)));
  TraceLog(LOG_INFO, "PLATFORM: DESKTOP (SDL): Initialized successfully");
}

// The font and batch GL objects are released while the context still exists, and only then is the
// window destroyed. `ready` is cleared last, so calling CloseWindow twice does nothing.
void CloseWindow(void) {
  if (!w.ready) return;
  unload_default_font();
  batch_shutdown();
  SDL_StopTextInput();
  destroy_window();
  SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
  w.ready = false;
  TraceLog(LOG_INFO, "Window closed successfully");
}

bool IsWindowReady(void) { return w.ready; }

// Reads the multisample count of the current framebuffer, which is 0 without MSAA. It needs a live
// context, hence the `ready` check.
int GildrakeWindowSamples(void) {
  if (!w.ready) return 0;
  GLint samples = 0;
  glGetIntegerv(GL_SAMPLES, &samples);
  return samples;
}

// Reports true when there is no window, so a `while (!WindowShouldClose())` loop never runs
// without one.
bool WindowShouldClose(void) { return w.ready ? w.should_close : true; }

bool IsWindowResized(void) { return w.resized_last_frame; }

void SetTargetFPS(int fps) {
  // For example, 60 gives 0.016667 s and logs 16.667 ms. Any value below 1 disables pacing.
  w.target = fps < 1 ? 0.0 : 1.0 / fps;
  TraceLog(LOG_INFO, "TIMER: Target time per frame: %02.03f milliseconds", w.target * 1000.0);
}

float GetFrameTime(void) { return static_cast<float>(w.frame); }

double GetTime(void) { return seconds_since_base(); }

int GetFPS(void) {
  // Average of the last 30 frame times sampled every 1/60 s, as raylib does.
  constexpr int kSamples = 30;
  // One sample every 1/60 s.
  constexpr double kStep = 0.5 / kSamples;
  static int index = 0;
  static float history[kSamples] = {};
  static float average = 0.0f;
  static double last = 0.0;
  // A zero frame time, which happens before the first EndDrawing, returns 0 instead of dividing.
  const float frame = GetFrameTime();
  if (frame == 0.0f) return 0;
  if (GetTime() - last > kStep) {
    last = GetTime();
    // Each slot holds one frame time divided by 30, so the running sum is the mean. If every
    // sample is 1/60 s, each slot holds 1/1800, the sum is 1/60, and the result is 60. The slot's
    // old value is subtracted before it is overwritten.
    index = (index + 1) % kSamples;
    average -= history[index];
    history[index] = frame / kSamples;
    average += history[index];
  }
  if (average <= 0.0f) return 0;
  return static_cast<int>(std::lround(1.0f / average));
}

void WaitTime(double seconds) {
  if (seconds <= 0.0) return;
  const auto destination = Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
  // Sleep most of the interval; the scheduler's wake-up jitter is covered by a short spin.
  constexpr auto kSpinMargin = std::chrono::microseconds(1500);
  // Sleeps until 1.5 ms before the destination and then yields in a loop for the rest. For a 10 ms
  // wait, that is about 8.5 ms of sleep and 1.5 ms of spinning. Waits of 1.5 ms or less only spin.
  if (destination - Clock::now() > kSpinMargin) std::this_thread::sleep_until(destination - kSpinMargin);
  while (Clock::now() < destination) std::this_thread::yield();
}

void BeginDrawing(void) {
  // `update` is the time since the end of the previous EndDrawing, including its pacing wait.
  w.current = GetTime();
  w.update = w.current - w.previous;
  w.previous = w.current;
  reset_matrix();
}

void EndDrawing(void) {
  if (w.ready) {
    // Batched draws are flushed before the swap so that they appear in this frame.
    flush();
    SDL_GL_SwapWindow(w.window);
  }
  end_frame_stats();

  w.current = GetTime();
  w.draw = w.current - w.previous;
  w.previous = w.current;
  // Example with a 1/60 s target: update 2 ms + draw 5 ms gives frame 7 ms, so about 9.67 ms is
  // waited and frame becomes about 16.7 ms. The wait also moves `previous`, so the next
  // BeginDrawing does not count it a second time.
  w.frame = w.update + w.draw;
  if (w.frame < w.target) {
    WaitTime(w.target - w.frame);
    w.current = GetTime();
    const double waited = w.current - w.previous;
    w.previous = w.current;
    w.frame += waited;
  }

  // The resize flag is cleared before events are polled. A resize found during polling therefore
  // shows through IsWindowResized for the whole of the next frame.
  w.resized_last_frame = false;
  if (w.ready) poll_input_events();
}

void ClearBackground(Color color) {
  if (!w.ready) return;
  // Pending batched draws are flushed first, so geometry queued before the clear is drawn and then
  // cleared, keeping the order of calls. Colour bytes 0–255 map to 0.0–1.0.
  flush();
  glClearColor(color.r / 255.0f, color.g / 255.0f, color.b / 255.0f, color.a / 255.0f);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

int GetScreenWidth(void) { return w.screen_width; }
int GetScreenHeight(void) { return w.screen_height; }
int GetRenderWidth(void) { return w.render_width; }
int GetRenderHeight(void) { return w.render_height; }

void MaximizeWindow(void) {
  // Only windows created with FLAG_WINDOW_RESIZABLE can be maximised.
  if (w.ready && (w.flags & FLAG_WINDOW_RESIZABLE)) SDL_MaximizeWindow(w.window);
}

void SetWindowSize(int width, int height) {
  if (!w.ready || width <= 0 || height <= 0) return;
  SDL_SetWindowSize(w.window, width, height);
}

void SetWindowTitle(const char *title) {
  if (w.ready) SDL_SetWindowTitle(w.window, title ? title : "");
}

void ShowCursor(void) {
  if (w.ready) SDL_ShowCursor(SDL_ENABLE);
}

void HideCursor(void) {
  if (w.ready) SDL_ShowCursor(SDL_DISABLE);
}

void SetTraceLogLevel(int logLevel) { g_trace_level = logLevel; }

void TraceLog(int logLevel, const char *text, ...) {
  // Messages below the set level, and null formats, are dropped. Levels outside the known set
  // print without a prefix.
  if (logLevel < g_trace_level || text == nullptr) return;
  const char *prefix = "";
  switch (logLevel) {
    case LOG_TRACE: prefix = "TRACE: "; break;
    case LOG_DEBUG: prefix = "DEBUG: "; break;
    case LOG_INFO: prefix = "INFO: "; break;
    case LOG_WARNING: prefix = "WARNING: "; break;
    case LOG_ERROR: prefix = "ERROR: "; break;
    case LOG_FATAL: prefix = "FATAL: "; break;
    default: break;
  }
  std::fputs(prefix, stdout);
  va_list args;
  va_start(args, text);
  std::vprintf(text, args);
  va_end(args);
  std::fputc('\n', stdout);
  // A fatal message ends the process after it has been printed.
  if (logLevel == LOG_FATAL) std::exit(EXIT_FAILURE);
}

}  // extern "C"
