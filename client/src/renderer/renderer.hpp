// The Renderer: the process-wide drawing context of the game window, with its resource caches
// keyed by name, the clip stack, the per-frame GUI state and the input bookkeeping of the frame
// loop. It lives in a global slot that start-up fills after the window opens, and may be touched
// only from the render thread (the thread recorded before the window opened).
//
// Sections: the Renderer value; slot and thread checks; resource loading; lookups; text; textures;
// clipping; shaders.
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

#include "game/animation.hpp"
#include "common.hpp"
#include "expected.hpp"
#include "gui/gui_state.hpp"
#include "raylib.h"
#include "app/translations.hpp"

namespace client::fonts {
class FontPrefetch;
}

namespace client::renderer {

using Clock = std::chrono::steady_clock;

// Clicks closer together than this count as a double click.
inline constexpr std::chrono::milliseconds kDoubleClickWindow{301};
inline constexpr int kDefaultFpsLimit = 120;

// Hash keyed by string views, so lookups by a view or a literal never build a std::string.
struct NameHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view name) const noexcept { return std::hash<std::string_view>{}(name); }
};
template <typename V>
using NameMap = std::unordered_map<std::string, V, NameHash, std::equal_to<>>;

struct ShaderEntry {
  NameMap<int> locations;  // uniform name -> location (-1 when inactive in the program)
  Shader shader{};
};

struct Renderer {
  std::vector<Rectangle> clip_stack;  // a stack: the last rectangle is in force
  std::optional<gui::ItemTooltip> tooltip;
  std::optional<RenderTexture2D> card_target;
  NameMap<std::shared_ptr<Font>> fonts;  // "play-24", "play-bold-34", ...: those built so far (find_font)
  // Fonts being rasterised ahead of their first use, if start-up asked for any.
  std::shared_ptr<fonts::FontPrefetch> font_prefetch;
  NameMap<std::shared_ptr<Sound>> sounds;
  NameMap<Texture2D> card_faces;
  std::uint64_t card_face_bytes = 0;
  NameMap<std::shared_ptr<Texture2D>> textures;
  Translations translations;  // the bundle's texts; tr() looks keys up in the current language
  NameMap<ShaderEntry> shaders;
  NameMap<gui::ScrollPanelState> scroll_panels;
  NameMap<gui::GuiWindow> windows;
  NameMap<gui::TextInputState> text_inputs;
  NameMap<std::pair<float, bool>> sliders;  // value, dragging
  NameMap<bool> checkboxes;
  std::unordered_map<int, Clock::time_point> keys_held;  // key -> down since
  Vector2 screen_size{};
  Clock::time_point last_click{};
  int fps_limit = kDefaultFpsLimit;
  std::uint32_t layer = 0;
  std::uint64_t gui_frame = 0;  // counts the frames' GUI resets
  bool debug_outlines = false;
  bool audio_ready = false;
  bool hover_clickable = false;
  bool escape_closes_windows = true;
  bool double_click = false;
  std::uint8_t cursor_mode = 0;  // 0 normal, 1 active, 2 pick
};

// Something drawable: the card target's colour texture, a whole texture, or one cell of a sheet.
struct RenderTargetRef {};
struct DirectRef {
  Texture2D texture{};
};
struct AtlasFrameRef {
  std::string texture;
  Vector2 frame_size{};
  float columns = 1;
  std::uint16_t index = 0;
};
using TextureRef = std::variant<RenderTargetRef, DirectRef, AtlasFrameRef>;

// Source rectangle of cell `index` of a sheet with `columns` columns of `frame_size` cells.
Rectangle atlas_frame_source(Vector2 frame_size, float columns, std::uint16_t index);

// --- Slot and thread checks ---

// Records the calling thread as the only one allowed to use the Renderer and raylib.
void record_render_thread();

// Stops the program unless the caller is the recorded render thread.
void check_render_thread();

// Fills the global slot (render thread only) and returns the stored value.
Renderer& install(Renderer renderer);

// Empties the global slot, releasing every GPU resource (shutdown).
void uninstall();

// The Renderer for a render-thread caller; logs "Invalid RL" and exits with status 1 when the
// slot is still empty.
Renderer& require();

// A Renderer with its start-up values: remembered screen size, last click now, 120 fps, the
// volume slider at 0.3. No GPU resources yet.
Renderer make_renderer(Vector2 screen_size, Clock::time_point now);

// Start-up after the window is open: built-in textures, fonts, shaders. Fatal on failure.
// Logs "Fonts loaded in {}ms"; each font is rasterised on its first use (find_font).
void load_startup_resources(Renderer& renderer);

// Uploads the built-in textures into the textures map (start-up and after every bundle load).
void load_builtin_textures(Renderer& renderer);

// Frame-loop input bookkeeping, given this frame's instant.
void track_left_click(Renderer& renderer, bool pressed, Clock::time_point now);
void track_backspace(Renderer& renderer, bool pressed, bool released, Clock::time_point now);

// Per-frame reset after the scene update: hover, layer (recounted from the open modal windows
// drawn in the last frame), cursor mode and tooltip.
void begin_frame_gui(Renderer& renderer);

// --- Resource loading ---

// Decodes a PNG and uploads it with mipmaps and point filtering.
common::expected<std::shared_ptr<Texture2D>, std::string> load_texture(std::string_view name,
                                                                       const std::uint8_t* bytes,
                                                                       std::size_t size);

// Replaces textures (built-ins registered again), sounds and translations with the bundle's.
// The audio device is opened on the first call.
void load_bundle(Renderer& renderer, const common::AssetsFile& assets);

// --- Lookups ---

TextureRef get_texture(Renderer& renderer, std::string_view name);
TextureRef get_texture_or_unknown(Renderer& renderer, std::string_view name);
void play_sound(Renderer& renderer, std::string_view name, float volume);
// The font of that name (fonts may be built on first use), or null when no such font exists.
const Font* find_font(Renderer& renderer, std::string_view name);

// --- Text ---

Vector2 measure_text(Renderer& renderer, std::string_view text, std::string_view font);
void draw_text(Renderer& renderer, std::string_view font, std::string_view text, Vector2 position, Color colour);
Vector2 centre_text(Renderer& renderer, std::string_view text, std::string_view font, Rectangle rect);
void draw_text_right(Renderer& renderer, std::string_view text, std::string_view font, Rectangle rect, Color colour);
void draw_text_rotated(Renderer& renderer, std::string_view font, std::string_view text, Vector2 position,
                       Vector2 origin, float rotation, Color colour);
float draw_text_wrapped(Renderer& renderer, std::string_view font, std::string_view text, Vector2 position,
                        float max_width, bool measure_only);

// --- Textures ---

void draw_texture(Renderer& renderer, const TextureRef& texture, Rectangle dest);
void draw_texture_ex(Renderer& renderer, const TextureRef& texture, Rectangle dest, Vector2 origin,
                     float rotation, bool flip);
// Whether a destination survives culling against the window and the active clip rectangle.
bool sprite_visible(const Renderer& renderer, Rectangle dest);

// --- Clipping ---

void push_clip(Renderer& renderer, Rectangle rect);
void pop_clip(Renderer& renderer);

// --- Shaders ---

void begin_shader(Renderer& renderer, std::string_view name);
void begin_shader_with(Renderer& renderer, std::string_view name,
                       const std::map<std::string, animation::UniformValue>& uniforms);

}  // namespace client::renderer
