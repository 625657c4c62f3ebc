// The Renderer: the process-wide drawing context of the game window, with its resource caches
// keyed by name and the per-frame input bookkeeping of the frame loop. It lives in a global slot
// that start-up fills after the window opens, and may be touched only from the render thread
// (the thread recorded before the window opened).
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "common.hpp"
#include "expected.hpp"
#include "raylib.h"
#include "translations.hpp"

namespace client::renderer {

using Clock = std::chrono::steady_clock;

// Clicks closer together than this count as a double click.
inline constexpr std::chrono::milliseconds kDoubleClickWindow{301};
inline constexpr int kDefaultFpsLimit = 120;

struct Renderer {
  std::unordered_map<std::string, std::shared_ptr<Sound>> sounds;
  std::unordered_map<std::string, std::shared_ptr<Texture2D>> textures;
  Translations translations;  // the bundle's texts; tr() looks keys up in the current language
  std::unordered_map<std::string, std::pair<float, bool>> sliders;  // value, dragging
  std::unordered_map<int, Clock::time_point> keys_held;              // key -> down since
  Vector2 screen_size{};
  Clock::time_point last_click{};
  int fps_limit = kDefaultFpsLimit;
  std::uint32_t layer = 0;
  bool audio_ready = false;
  bool hover_clickable = false;
  bool double_click = false;
  std::uint8_t cursor_mode = 0;
};

// Records the calling thread as the only one allowed to use the Renderer and raylib.
void record_render_thread();

// Stops the program unless the caller is the recorded render thread.
void check_render_thread();

// Fills the global slot (render thread only) and returns the stored value.
Renderer& install(Renderer renderer);

// The Renderer for a render-thread caller; logs "Invalid RL" and exits with status 1 when the
// slot is still empty.
Renderer& require();

// A Renderer with its start-up values: remembered screen size, last click now, 120 fps, the
// volume slider at 0.3.
Renderer make_renderer(Vector2 screen_size, Clock::time_point now);

// Frame-loop input bookkeeping, given this frame's instant.
void track_left_click(Renderer& renderer, bool pressed, Clock::time_point now);
void track_backspace(Renderer& renderer, bool pressed, bool released, Clock::time_point now);

// Decodes a PNG and uploads it with mipmaps and point filtering.
common::expected<std::shared_ptr<Texture2D>, std::string> load_texture(std::string_view name,
                                                                       const std::uint8_t* bytes,
                                                                       std::size_t size);

// Replaces textures, sounds and translations with the bundle's. The audio device is opened on the
// first call. Undecodable textures and empty sounds are skipped and logged.
void load_bundle(Renderer& renderer, const common::AssetsFile& assets);

// Plays a cached sound when it exists and the audio device is ready; otherwise nothing.
void play_sound(Renderer& renderer, std::string_view name, float volume);

}  // namespace client::renderer
