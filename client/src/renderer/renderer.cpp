// The Renderer: global slot and render-thread check, start-up resources, bundle loading, lookups
// with their fatal-error policy, culled text and sprite drawing, and the clip stack.
//
// Sections: slot and thread; start-up; bundle; lookups; text; textures; clipping.
#include "renderer/renderer.hpp"

#include <array>
#include <atomic>
#include <cmath>
#include <limits>
#include <numbers>
#include <optional>
#include <thread>

#include "renderer/builtin_textures.hpp"
#include "app/fatal.hpp"
#include "renderer/fonts.hpp"
#include "lib.hpp"
#include "rlgl.h"
#include "renderer/shaders.hpp"

namespace client::renderer {

namespace {

// Keeps one Renderer in a global slot that may only be touched from the thread saved by
// record_render_thread, and builds the drawing and asset calls on raylib. Start-up loads the
// built-in textures, checks the embedded font faces and loads shaders. load_bundle then replaces
// textures and sounds from a network asset file and re-adds the built-ins. Lookups end the program
// on a missing texture or font. Text and sprite calls first cull against the screen and the top of
// the clip stack, which push_clip and pop_clip keep in step with the GPU scissor.
constexpr std::string_view kTarget = "client::renderer";
constexpr std::string_view kFallbackFont = "play-24";
constexpr std::string_view kUnknownTexture = "item_unknown";
constexpr float kInitialVolume = 0.3f;
constexpr float kTextSpacing = 1.0f;
constexpr float kWordGap = 10.0f;
constexpr Color kOutlineColour{0xd4, 0x15, 0x3b, 0xff};

// The release store in record_render_thread pairs with the acquire load in check_render_thread, so
// a thread that sees true also sees g_render_thread.
std::atomic<bool> g_thread_recorded{false};
std::thread::id g_render_thread;  // written once before g_thread_recorded is set
std::optional<Renderer> g_renderer;  // render thread only

// Used for textures held in renderer.textures; the GPU texture is unloaded only when the last
// shared owner drops it.
struct TextureDeleter {
  void operator()(Texture2D* texture) const {
    UnloadTexture(*texture);
    delete texture;
  }
};

struct SoundDeleter {
  void operator()(Sound* sound) const {
    UnloadSound(*sound);
    delete sound;
  }
};

std::optional<std::shared_ptr<Sound>> load_sound(std::string_view name, const std::uint8_t* bytes,
                                                 std::size_t size) {
  // raylib takes the byte count as an int, so larger buffers are refused before the cast.
  if (size > static_cast<std::size_t>(INT32_MAX)) return std::nullopt;
  Wave wave = LoadWaveFromMemory(".ogg", bytes, static_cast<int>(size));
  if (wave.frameCount == 0 || wave.data == nullptr) {
    common::logging::error(kTarget, "Sound {} has no samples, skipped", name);
    UnloadWave(wave);
    return std::nullopt;
  }
  Sound sound = LoadSoundFromWave(wave);
  // The sound keeps its own copy of the samples, so the wave is freed in both the success and the
  // failure path.
  UnloadWave(wave);
  if (sound.frameCount == 0) {
    common::logging::error(kTarget, "Sound {} has no frames, skipped", name);
    UnloadSound(sound);
    return std::nullopt;
  }
  return std::shared_ptr<Sound>(new Sound(sound), SoundDeleter{});
}

// raylib wants NUL-terminated text; one buffer reused by the render thread keeps drawing free of
// allocations once it has grown. A NUL inside the text would silently cut it, so it is fatal.
const char* c_text(std::string_view text) {
  // The returned pointer stays valid only until the next c_text call, so each caller hands it to
  // raylib at once.
  static std::string buffer;
  if (text.find('\0') != std::string_view::npos) fatal_exit(kTarget, "Text contains a NUL character");
  buffer.assign(text);
  return buffer.c_str();
}

// Float to int, truncating toward zero and saturating; NaN becomes 0.
int to_int_saturating(float value) {
  if (std::isnan(value)) return 0;
  if (value >= static_cast<float>(std::numeric_limits<int>::max())) return std::numeric_limits<int>::max();
  if (value <= static_cast<float>(std::numeric_limits<int>::min())) return std::numeric_limits<int>::min();
  // Truncates toward zero, so -2.7 gives -2, while 3e9 saturates to the int maximum.
  return static_cast<int>(value);
}

// For example, 0.004 gives 0 and 0.019 gives 0.01; draw_texture_ex uses it to ignore origins below
// a hundredth of a pixel.
float truncate_hundredths(float value) { return std::trunc(value * 100.0f) / 100.0f; }

bool inside(Vector2 p, Rectangle r) {
  // Edges count as inside, so a point exactly on the right or bottom border passes.
  return p.x >= r.x && p.x <= r.x + r.width && p.y >= r.y && p.y <= r.y + r.height;
}

bool any_corner_inside(const std::array<Vector2, 4>& corners, Rectangle r) {
  for (const Vector2& c : corners)
    if (inside(c, r)) return true;
  return false;
}

void apply_scissor(Rectangle rect) {
  const float render_height = static_cast<float>(GetRenderHeight());
  // rlScissor counts y from the bottom of the render target. With a render height of 720 and a
  // rect at y 100 with height 200, the scissor starts at 720 − 300 = 420.
  rlScissor(to_int_saturating(rect.x), to_int_saturating(render_height - (rect.y + rect.height)),
            to_int_saturating(rect.width), to_int_saturating(rect.height));
}

// The font used to measure: the named one, or "play-24" after a warning.
const Font& font_for_measuring(Renderer& renderer, std::string_view name) {
  if (const Font* font = find_font(renderer, name)) return *font;
  common::logging::warn(kTarget, "Font {} does not exist", name);
  const Font* fallback = find_font(renderer, kFallbackFont);
  if (fallback == nullptr) fatal_exit(kTarget, fmt::format("Font {} does not exist", kFallbackFont));
  return *fallback;
}

Vector2 measure_with(const Font& font, std::string_view text) {
  return MeasureTextEx(font, c_text(text), static_cast<float>(font.baseSize), kTextSpacing);
}

[[noreturn]] void texture_not_found(std::string_view name) {
  fatal_exit(kTarget, fmt::format("Texture {} not found", name));
}

struct Source {
  Texture2D texture;
  Rectangle rect;
};

// Returns nothing when a render-target ref is drawn before card_target exists; an atlas frame
// whose texture is missing ends the program.
std::optional<Source> source_of(const Renderer& renderer, const TextureRef& ref) {
  if (std::holds_alternative<RenderTargetRef>(ref)) {
    if (!renderer.card_target) return std::nullopt;
    const Texture2D& t = renderer.card_target->texture;
    return Source{t, Rectangle{0, 0, static_cast<float>(t.width), static_cast<float>(t.height)}};
  }
  if (const auto* direct = std::get_if<DirectRef>(&ref)) {
    const Texture2D& t = direct->texture;
    return Source{t, Rectangle{0, 0, static_cast<float>(t.width), static_cast<float>(t.height)}};
  }
  const auto& frame = std::get<AtlasFrameRef>(ref);
  const auto found = renderer.textures.find(frame.texture);
  if (found == renderer.textures.end()) texture_not_found(frame.texture);
  // The frame is cut from the shared texture by index; see atlas_frame_source for the arithmetic.
  return Source{*found->second, atlas_frame_source(frame.frame_size, frame.columns, frame.index)};
}

}  // namespace

// --- Slot and thread ---

void record_render_thread() {
  g_render_thread = std::this_thread::get_id();
  g_thread_recorded.store(true, std::memory_order_release);
}

void check_render_thread() {
  if (!g_thread_recorded.load(std::memory_order_acquire)) {
    // Exit code 101 marks a renderer call made before record_render_thread.
    fatal_exit(kTarget, "assertion failed: RL_THREAD.is_some()", 101);
  }
  if (g_render_thread != std::this_thread::get_id()) {
    fatal_exit(kTarget, "assertion failed: renderer used outside the render thread", 101);
  }
}

Renderer& install(Renderer renderer) {
  check_render_thread();
  // The Renderer is moved into the slot; the returned reference stays valid until uninstall resets
  // it.
  g_renderer = std::move(renderer);
  return *g_renderer;
}

void uninstall() {
  check_render_thread();
  if (!g_renderer) return;
  // Shaders, card faces and the card target are plain handles; the shared ones unload themselves.
  for (auto& [name, entry] : g_renderer->shaders) UnloadShader(entry.shader);
  for (auto& [name, face] : g_renderer->card_faces) UnloadTexture(face);
  if (g_renderer->card_target) UnloadRenderTexture(*g_renderer->card_target);
  g_renderer.reset();
}

Renderer& require() {
  check_render_thread();
  // Ends the program with code 1 when no Renderer is installed.
  if (!g_renderer) fatal_exit(kTarget, "Invalid RL", 1);
  return *g_renderer;
}

// --- Start-up ---

Renderer make_renderer(Vector2 screen_size, Clock::time_point now) {
  Renderer renderer;
  renderer.screen_size = screen_size;
  // The click clock starts at creation, so a press within kDoubleClickWindow of start-up already
  // counts as a double click.
  renderer.last_click = now;
  renderer.fps_limit = kDefaultFpsLimit;
  renderer.sliders["options_volume"] = {kInitialVolume, false};
  // Reserving eight entries keeps the usual nesting depths from allocating during drawing.
  renderer.clip_stack.reserve(8);
  return renderer;
}

void load_builtin_textures(Renderer& renderer) {
  check_render_thread();
  for (const auto& builtin : builtin_textures::all()) {
    // Same result as load_texture, with the mipmaps made on the CPU (see decode_with_mipmaps).
    Image image = builtin_textures::decode_with_mipmaps(builtin);
    // A failed decode leaves id 0, which the next check turns into a fatal error.
    const Texture2D texture = image.data != nullptr ? LoadTextureFromImage(image) : Texture2D{};
    UnloadImage(image);
    if (texture.id == 0) fatal_exit(kTarget, fmt::format("Built-in texture {} could not be loaded", builtin.name));
    SetTextureFilter(texture, TEXTURE_FILTER_POINT);
    common::logging::trace(kTarget, "<< {}", builtin.name);
    // insert_or_assign lets a built-in replace a texture of the same name, and load_bundle calls
    // this after loading the bundle, so built-ins win.
    renderer.textures.insert_or_assign(std::string(builtin.name),
                                       std::shared_ptr<Texture2D>(new Texture2D(texture), TextureDeleter{}));
  }
}

void load_startup_resources(Renderer& renderer) {
  check_render_thread();
  load_builtin_textures(renderer);

  // Fonts are rasterised on first use (find_font); here only the faces are checked, so start-up
  // does not pay for 86 atlases of which a session uses a handful.
  const auto fonts_started = Clock::now();
  // Only checks that each embedded face has bytes, so the logged time covers these checks rather
  // than any rasterising.
  for (fonts::Face face : {fonts::Face::Regular, fonts::Face::Bold}) {
    if (fonts::face_bytes(face).empty()) fatal_exit(kTarget, "Built-in font face is empty");
  }
  const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - fonts_started);
  common::logging::info(kTarget, "Fonts loaded in {}ms", elapsed.count());

  shaders::load_shaders(renderer);
}

void track_left_click(Renderer& renderer, bool pressed, Clock::time_point now) {
  // Cleared on every call, so double_click is true only for the call that sees the second press.
  renderer.double_click = false;
  if (!pressed) return;
  const auto since = std::chrono::duration_cast<std::chrono::milliseconds>(now - renderer.last_click);
  // A press counts as double when it comes within kDoubleClickWindow of the previous press; every
  // press restarts the window.
  if (since < kDoubleClickWindow) renderer.double_click = true;
  renderer.last_click = now;
}

void track_backspace(Renderer& renderer, bool pressed, bool released, Clock::time_point now) {
  if (pressed) renderer.keys_held[KEY_BACKSPACE] = now;
  // A press and a release reported in the same call leave no entry, because the erase runs after
  // the insert.
  if (released) renderer.keys_held.erase(KEY_BACKSPACE);
}

void begin_frame_gui(Renderer& renderer) {
  renderer.hover_clickable = false;
  renderer.layer = 0;
  renderer.cursor_mode = 0;
  renderer.tooltip.reset();
  ++renderer.gui_frame;
  for (auto& [name, window] : renderer.windows) {
    // gui_frame has just been incremented, so a window drawn on the previous frame matches. Going
    // from 41 to 42, a modal window drawn at 41 raises the layer.
    window.raises_layer = window.open && window.modal && window.drawn_frame + 1 == renderer.gui_frame;
    if (window.raises_layer) ++renderer.layer;
  }
}

// --- Bundle ---

common::expected<std::shared_ptr<Texture2D>, std::string> load_texture(std::string_view name,
                                                                       const std::uint8_t* bytes,
                                                                       std::size_t size) {
  check_render_thread();
  if (size > static_cast<std::size_t>(INT32_MAX)) {
    return common::unexpected(std::string("texture too large"));
  }
  Image image = LoadImageFromMemory(".png", bytes, static_cast<int>(size));
  if (image.data == nullptr) return common::unexpected(std::string("not a decodable PNG image"));
  Texture2D texture = LoadTextureFromImage(image);
  UnloadImage(image);
  if (texture.id == 0) return common::unexpected(std::string("texture upload failed"));
  // Mipmaps are generated on the GPU after upload; the filter is then set to point sampling.
  GenTextureMipmaps(&texture);
  SetTextureFilter(texture, TEXTURE_FILTER_POINT);
  common::logging::trace(kTarget, "<< {}", name);
  return std::shared_ptr<Texture2D>(new Texture2D(texture), TextureDeleter{});
}

void load_bundle(Renderer& renderer, const common::AssetsFile& assets) {
  check_render_thread();
  // The audio device is opened on the first bundle only; later bundles reuse it.
  if (!renderer.audio_ready) {
    InitAudioDevice();
    SetMasterVolume(kInitialVolume);
    renderer.audio_ready = true;
  }
  renderer.translations.replace(assets.translations);

  // The bundle comes from the network: a texture or sound that does not decode is logged and
  // left out rather than ending the program.
  renderer.textures.clear();
  for (const auto& [name, bytes] : assets.textures) {
    auto texture = load_texture(name, reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
    if (!texture) {
      common::logging::error(kTarget, "Unable to load texture {}: {}", name, texture.error());
      continue;
    }
    renderer.textures[std::string(name)] = std::move(*texture);  // a later duplicate wins
  }
  load_builtin_textures(renderer);

  renderer.sounds.clear();
  for (const auto& [name, bytes] : assets.sounds) {
    auto sound = load_sound(name, reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
    // load_sound has already logged why a sound was skipped, so a failure is simply left out here.
    if (sound) renderer.sounds[std::string(name)] = std::move(*sound);
  }
}

// --- Lookups ---

TextureRef get_texture(Renderer& renderer, std::string_view name) {
  check_render_thread();
  const auto found = renderer.textures.find(name);
  if (found == renderer.textures.end()) texture_not_found(name);
  // The ref carries a copy of the texture handle, not a shared owner, so it stays usable only
  // while the textures map keeps that entry, which load_bundle clears.
  return DirectRef{*found->second};
}

TextureRef get_texture_or_unknown(Renderer& renderer, std::string_view name) {
  check_render_thread();
  auto found = renderer.textures.find(name);
  // Missing names fall back to the placeholder texture; the program ends only when that is missing
  // too.
  if (found == renderer.textures.end()) found = renderer.textures.find(kUnknownTexture);
  if (found == renderer.textures.end()) {
    fatal_exit(kTarget, fmt::format("Unable to find {} or {}", name, kUnknownTexture));
  }
  return DirectRef{*found->second};
}

void play_sound(Renderer& renderer, std::string_view name, float volume) {
  check_render_thread();
  const auto found = renderer.sounds.find(name);
  // Unknown sounds and a missing audio device are ignored without a log message.
  if (found == renderer.sounds.end() || !IsAudioDeviceReady()) return;
  SetSoundVolume(*found->second, volume);
  PlaySound(*found->second);
}

const Font* find_font(Renderer& renderer, std::string_view name) {
  check_render_thread();
  // Fonts are cached under the exact name asked for; only canonical names reach the cache, since
  // parse_font_name rejects every other spelling.
  if (const auto found = renderer.fonts.find(name); found != renderer.fonts.end()) return found->second.get();
  const auto key = fonts::parse_font_name(name);
  if (!key) return nullptr;
  // Pixels built ahead by the prefetch are used when it holds the key; otherwise load_font
  // rasterises now. A font that fails to load ends the program inside load_font.
  GildrakeFontPixels* rasterised = renderer.font_prefetch ? renderer.font_prefetch->take(*key) : nullptr;
  const auto [slot, added] = renderer.fonts.emplace(std::string(name), fonts::load_font(*key, rasterised));
  return slot->second.get();
}

// --- Text ---

Vector2 measure_text(Renderer& renderer, std::string_view text, std::string_view font) {
  check_render_thread();
  return measure_with(font_for_measuring(renderer, font), text);
}

void draw_text(Renderer& renderer, std::string_view font, std::string_view text, Vector2 position, Color colour) {
  check_render_thread();
  const Vector2 screen = renderer.screen_size;
  // Only the top-left point is tested, so text starting just off-screen is skipped whole.
  if (position.x < 0 || position.x > screen.x || position.y < 0 || position.y > screen.y) return;
  // Measuring an unknown font logs a warning and uses "play-24", but drawing it later still ends
  // the program.
  const Vector2 size = measure_text(renderer, text, font);
  if (!renderer.clip_stack.empty()) {
    const Rectangle clip = renderer.clip_stack.back();
    const bool x_in = position.x >= clip.x && position.x <= clip.x + clip.width;
    auto y_in = [&](float y) { return y >= clip.y && y <= clip.y + clip.height; };
    // The left edge must lie within the clip horizontally, and either the top or the bottom edge
    // vertically.
    if (!x_in || !(y_in(position.y) || y_in(position.y + size.y))) return;
  }
  // Each line is drawn through a recursive call, so it is culled on its own; the next line is
  // placed by the height of the line just drawn.
  if (text.find('\n') != std::string_view::npos) {
    Vector2 line_position = position;
    std::size_t start = 0;
    while (true) {
      const std::size_t end = text.find('\n', start);
      const std::string_view line = text.substr(start, end == std::string_view::npos ? end : end - start);
      draw_text(renderer, font, line, line_position, colour);
      if (end == std::string_view::npos) break;
      line_position.y += measure_text(renderer, line, font).y;
      start = end + 1;
    }
    return;
  }
  const Font* named = find_font(renderer, font);
  if (named == nullptr) fatal_exit(kTarget, fmt::format("Font {} does not exist", font));
  DrawTextEx(*named, c_text(text), position, static_cast<float>(named->baseSize), kTextSpacing, colour);
}

Vector2 centre_text(Renderer& renderer, std::string_view text, std::string_view font, Rectangle rect) {
  const Vector2 size = measure_text(renderer, text, font);
  // For a rect {0, 0, 100, 40} and text measuring 30×20, the result is (35, 10).
  return Vector2{rect.x + rect.width * 0.5f - size.x * 0.5f, rect.y + rect.height * 0.5f - size.y * 0.5f};
}

void draw_text_right(Renderer& renderer, std::string_view text, std::string_view font, Rectangle rect, Color colour) {
  const Vector2 size = measure_text(renderer, text, font);
  // Right-aligned against rect's right edge and centred vertically.
  draw_text(renderer, font, text, Vector2{rect.x + rect.width - size.x, rect.y + rect.height * 0.5f - size.y * 0.5f},
            colour);
}

void draw_text_rotated(Renderer& renderer, std::string_view font, std::string_view text, Vector2 position,
                       Vector2 origin, float rotation, Color colour) {
  check_render_thread();
  const Font* named = find_font(renderer, font);
  // An unknown font here only warns and skips the draw, where draw_text ends the program.
  if (named == nullptr) {
    common::logging::warn(kTarget, "Font {} does not exist", font);
    return;
  }
  // Culled only against the clip rect, not against the screen; rotation is in degrees.
  if (!renderer.clip_stack.empty()) {
    // The box as DrawTextPro places it: moved by -origin, turned about the position.
    const Vector2 size = measure_with(*named, text);
    const float radians = rotation * std::numbers::pi_v<float> / 180.0f;
    const float cos_r = std::cos(radians);
    const float sin_r = std::sin(radians);
    auto place = [&](float x, float y) {
      const float lx = x - origin.x;
      const float ly = y - origin.y;
      return Vector2{position.x + lx * cos_r - ly * sin_r, position.y + lx * sin_r + ly * cos_r};
    };
    const std::array<Vector2, 4> corners{place(0, 0), place(size.x, 0), place(0, size.y), place(size.x, size.y)};
    if (!any_corner_inside(corners, renderer.clip_stack.back())) return;
  }
  DrawTextPro(*named, c_text(text), position, origin, rotation, static_cast<float>(named->baseSize), kTextSpacing,
              colour);
}

float draw_text_wrapped(Renderer& renderer, std::string_view font, std::string_view text, Vector2 position,
                        float max_width, bool measure_only) {
  check_render_thread();
  const Font* named = find_font(renderer, font);
  // With an unknown font, lines advance by 0 and draw_text ends the program, unless only
  // measuring.
  const float line_height = named != nullptr ? static_cast<float>(named->baseSize) : 0.0f;
  float x = position.x;
  float y = position.y;
  float used = 0.0f;
  std::size_t paragraph_start = 0;
  while (true) {
    const std::size_t paragraph_end = text.find('\n', paragraph_start);
    const std::string_view paragraph =
        text.substr(paragraph_start, paragraph_end == std::string_view::npos ? paragraph_end
                                                                             : paragraph_end - paragraph_start);
    std::size_t word_start = 0;
    while (true) {
      // Words split on single spaces, so two spaces in a row give an empty word that still adds
      // kWordGap.
      const std::size_t word_end = paragraph.find(' ', word_start);
      const std::string_view word =
          paragraph.substr(word_start, word_end == std::string_view::npos ? word_end : word_end - word_start);
      const float width = measure_text(renderer, word, font).x;
      // Breaks before a word whose right edge would reach position.x + max_width; each break adds
      // one line height to the returned total.
      if (x + width >= position.x + max_width) {
        x = position.x;
        y += line_height;
        used += line_height;
      }
      // Wrapped text is always drawn in white.
      if (!measure_only) draw_text(renderer, font, word, Vector2{x, y}, WHITE);
      x += width + kWordGap;
      if (word_end == std::string_view::npos) break;
      word_start = word_end + 1;
    }
    x = position.x;
    // Every paragraph, even an empty one, ends with a line break, so text that fits on one line
    // returns exactly one line height.
    y += line_height;
    used += line_height;
    if (paragraph_end == std::string_view::npos) break;
    paragraph_start = paragraph_end + 1;
  }
  return used;
}

// --- Textures ---

Rectangle atlas_frame_source(Vector2 frame_size, float columns, std::uint16_t index) {
  const float i = static_cast<float>(index);
  // With 4 columns, index 6 gives row 1 and column 2, so the frame starts at (2·width, 1·height).
  const float row = std::floor(i / columns);
  const float column = i - columns * row;
  return Rectangle{column * frame_size.x, row * frame_size.y, frame_size.x, frame_size.y};
}

bool sprite_visible(const Renderer& renderer, Rectangle dest) {
  const std::array<Vector2, 4> corners{Vector2{dest.x, dest.y}, Vector2{dest.x + dest.width, dest.y},
                                       Vector2{dest.x, dest.y + dest.height},
                                       Vector2{dest.x + dest.width, dest.y + dest.height}};
  // Only corners are tested, so a sprite that covers the whole screen or clip with every corner
  // outside counts as hidden.
  if (!any_corner_inside(corners, Rectangle{0, 0, renderer.screen_size.x, renderer.screen_size.y})) return false;
  return renderer.clip_stack.empty() || any_corner_inside(corners, renderer.clip_stack.back());
}

void draw_texture(Renderer& renderer, const TextureRef& texture, Rectangle dest) {
  draw_texture_ex(renderer, texture, dest, Vector2{0, 0}, 0.0f, false);
}

void draw_texture_ex(Renderer& renderer, const TextureRef& texture, Rectangle dest, Vector2 origin,
                     float rotation, bool flip) {
  check_render_thread();
  if (!sprite_visible(renderer, dest)) return;
  const std::optional<Source> source = source_of(renderer, texture);
  if (!source) return;
  Rectangle from = source->rect;
  // A negative source height makes raylib draw the frame upside down.
  if (flip) from.height = -from.height;
  // DrawTexturePro places the origin point at dest's corner; moving dest by the origin keeps the
  // unrotated sprite where the caller put it.
  Rectangle to = dest;
  if (truncate_hundredths(origin.x) != 0.0f || truncate_hundredths(origin.y) != 0.0f) {
    to.x += origin.x;
    to.y += origin.y;
  }
  // The debug outline marks dest as the caller gave it, before any shift by the origin.
  DrawTexturePro(source->texture, from, to, origin, rotation, WHITE);
  if (renderer.debug_outlines) DrawRectangleLinesEx(dest, 1.0f, kOutlineColour);
}

// --- Clipping ---

void push_clip(Renderer& renderer, Rectangle rect) {
  check_render_thread();
  // Geometry already queued is drawn under the previous scissor before it changes.
  rlDrawRenderBatchActive();
  if (renderer.clip_stack.empty()) rlEnableScissorTest();
  // The scissor is set to rect as given, not intersected with the outer clip.
  apply_scissor(rect);
  renderer.clip_stack.push_back(rect);
}

void pop_clip(Renderer& renderer) {
  check_render_thread();
  rlDrawRenderBatchActive();
  // Popping an empty stack only flushes and turns the scissor test off.
  if (!renderer.clip_stack.empty()) renderer.clip_stack.pop_back();
  if (!renderer.clip_stack.empty()) {
    apply_scissor(renderer.clip_stack.back());
  } else {
    rlDisableScissorTest();
  }
}

}  // namespace client::renderer
