// Renderer slot, render-thread check, start-up values, input bookkeeping and bundle loading.
#include "renderer.hpp"

#include <atomic>
#include <optional>
#include <thread>

#include "fatal.hpp"
#include "lib.hpp"

namespace client::renderer {

namespace {

// kTarget labels every log line and fatal exit from this file, so the renderer's messages can be
// filtered apart from other modules.
constexpr std::string_view kTarget = "client::renderer";
// One value serves as both the master volume set when load_bundle first opens the audio device and
// the starting value of the "options_volume" slider in make_renderer, so the two start in
// agreement.
constexpr float kInitialVolume = 0.3f;

// record_render_thread writes g_render_thread and then sets this flag with a release store;
// check_render_thread reads the flag with an acquire load, so a thread that sees true also sees
// the recorded id.
std::atomic<bool> g_thread_recorded{false};
std::thread::id g_render_thread;  // written once before g_thread_recorded is set
// Empty until install fills it; require exits with status 1 while it is still empty.
std::optional<Renderer> g_renderer;  // render thread only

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

// Turns OGG bytes into a wave and then into a playable sound. It returns nullopt for input too
// large for raylib's int size, for a wave with no samples and for a sound with no frames,
// unloading what was already created on each path. A too-large input returns without a log line.
std::optional<std::shared_ptr<Sound>> load_sound(std::string_view name, const std::uint8_t* bytes,
                                                 std::size_t size) {
  if (size > static_cast<std::size_t>(INT32_MAX)) return std::nullopt;
  Wave wave = LoadWaveFromMemory(".ogg", bytes, static_cast<int>(size));
  if (wave.frameCount == 0 || wave.data == nullptr) {
    common::logging::error(kTarget, "Sound {} has no samples, skipped", name);
    UnloadWave(wave);
    return std::nullopt;
  }
  Sound sound = LoadSoundFromWave(wave);
  UnloadWave(wave);
  if (sound.frameCount == 0) {
    common::logging::error(kTarget, "Sound {} has no frames, skipped", name);
    UnloadSound(sound);
    return std::nullopt;
  }
  // The handle is copied to the heap so that SoundDeleter can unload the sound once the last cache
  // entry or caller lets go of it.
  return std::shared_ptr<Sound>(new Sound(sound), SoundDeleter{});
}

}  // namespace

// Has to run before the first check_render_thread call; the id is written before the flag is
// published.
void record_render_thread() {
  g_render_thread = std::this_thread::get_id();
  g_thread_recorded.store(true, std::memory_order_release);
}

void check_render_thread() {
  if (!g_thread_recorded.load(std::memory_order_acquire)) {
    // This exit with status 101 means no thread has been recorded yet, so start-up has not called
    // record_render_thread.
    fatal_exit(kTarget, "assertion failed: RL_THREAD.is_some()", 101);
  }
  if (g_render_thread != std::this_thread::get_id()) {
    fatal_exit(kTarget, "assertion failed: renderer used outside the render thread", 101);
  }
}

// Replaces any Renderer already in the slot. The returned reference points into the optional's
// storage and refers to the new value until the next install.
Renderer& install(Renderer renderer) {
  check_render_thread();
  g_renderer = std::move(renderer);
  return *g_renderer;
}

Renderer& require() {
  check_render_thread();
  if (!g_renderer) fatal_exit(kTarget, "Invalid RL", 1);
  return *g_renderer;
}

Renderer make_renderer(Vector2 screen_size, Clock::time_point now) {
  Renderer renderer;
  renderer.screen_size = screen_size;
  // Setting last_click to the start instant means a click within 301 ms of start-up already counts
  // as a double click: with start at t, a press at t+200 ms gives 200 < 301.
  renderer.last_click = now;
  renderer.fps_limit = kDefaultFpsLimit;
  renderer.sliders["options_volume"] = {kInitialVolume, false};
  return renderer;
}

// double_click is cleared on every call, so it is true only for the frame of the second press.
// With presses at 1000 ms and 1250 ms, 250 < 301 sets it; a third press at 1600 ms gives 350 and
// leaves it false. last_click moves on every press.
void track_left_click(Renderer& renderer, bool pressed, Clock::time_point now) {
  renderer.double_click = false;
  if (!pressed) return;
  const auto since = std::chrono::duration_cast<std::chrono::milliseconds>(now - renderer.last_click);
  if (since < kDoubleClickWindow) renderer.double_click = true;
  renderer.last_click = now;
}

void track_backspace(Renderer& renderer, bool pressed, bool released, Clock::time_point now) {
  // When press and release come in the same frame, the entry is written and then erased, so no
  // hold is recorded.
  if (pressed) renderer.keys_held[KEY_BACKSPACE] = now;
  if (released) renderer.keys_held.erase(KEY_BACKSPACE);
}

common::expected<std::shared_ptr<Texture2D>, std::string> load_texture(std::string_view name,
                                                                       const std::uint8_t* bytes,
                                                                       std::size_t size) {
  check_render_thread();
  if (size > static_cast<std::size_t>(INT32_MAX)) {
    return common::unexpected(std::string("texture too large"));
  }
  // Images too large for the int size are refused before this cast. The CPU image is freed as soon
  // as it has been uploaded, and a texture id of 0 marks a failed upload.
  Image image = LoadImageFromMemory(".png", bytes, static_cast<int>(size));
  if (image.data == nullptr) return common::unexpected(std::string("not a decodable PNG image"));
  Texture2D texture = LoadTextureFromImage(image);
  UnloadImage(image);
  if (texture.id == 0) return common::unexpected(std::string("texture upload failed"));
  GenTextureMipmaps(&texture);
  SetTextureFilter(texture, TEXTURE_FILTER_POINT);
  common::logging::trace(kTarget, "<< {}", name);
  return std::shared_ptr<Texture2D>(new Texture2D(texture), TextureDeleter{});
}

// The audio_ready flag makes InitAudioDevice run only on the first call. The texture and sound
// caches are emptied before the reload, so names missing from the new bundle disappear. A failing
// entry skips only itself, and the rest of the bundle still loads.
void load_bundle(Renderer& renderer, const common::AssetsFile& assets) {
  check_render_thread();
  if (!renderer.audio_ready) {
    InitAudioDevice();
    SetMasterVolume(kInitialVolume);
    renderer.audio_ready = true;
  }
  renderer.translations.replace(assets.translations);

  renderer.textures.clear();
  for (const auto& [name, bytes] : assets.textures) {
    auto texture = load_texture(name, reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
    if (!texture) {
      common::logging::error(kTarget, "Unable to load texture {}: {}", name, texture.error());
      continue;
    }
    renderer.textures[std::string(name)] = std::move(*texture);  // a later duplicate wins
  }

  renderer.sounds.clear();
  for (const auto& [name, bytes] : assets.sounds) {
    auto sound = load_sound(name, reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
    // A sound that fails is already logged by load_sound, except one refused for its size, which
    // is skipped silently.
    if (sound) renderer.sounds[std::string(name)] = std::move(*sound);
  }
}

void play_sound(Renderer& renderer, std::string_view name, float volume) {
  check_render_thread();
  auto found = renderer.sounds.find(std::string(name));
  // The volume is set on the sound just before each play, so each call plays at its own level.
  if (found == renderer.sounds.end() || !IsAudioDeviceReady()) return;
  SetSoundVolume(*found->second, volume);
  PlaySound(*found->second);
}

}  // namespace client::renderer
