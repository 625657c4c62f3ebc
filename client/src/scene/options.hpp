// The options screen: master volume with a short preview sound, the frame-rate cap, the debug
// overlay, and two grant actions shown only to administrators. Nothing here is saved: the values
// live in the Renderer's slider and checkbox maps until the program ends.
//
// The calls that reach outside the GUI (clock, audio, frame pacing) go through OptionsPlatform so
// tests can watch them and set the time; the program uses the real ones.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string_view>

#include "concurrent_container.hpp"
#include "scene/scene.hpp"

namespace client::renderer {
struct Renderer;
}

namespace client::scene::options {

using WallClock = std::chrono::system_clock;

// Two volume previews are at least this many whole seconds apart.
inline constexpr std::chrono::seconds kPreviewInterval{4};
inline constexpr std::string_view kPreviewSound = "gui_success";

// Whether a volume change at `now` may start the preview sound: at least kPreviewInterval whole
// seconds (truncated toward zero) since `last`, and the sound not already playing.
bool preview_due(WallClock::time_point last, WallClock::time_point now, bool playing);

struct OptionsPlatform {
  std::function<WallClock::time_point()> now;
  std::function<void(float)> set_master_volume;
  std::function<void(int)> set_target_fps;  // 0 lifts the cap
  // A sound that is not loaded counts as not playing.
  std::function<bool(renderer::Renderer&, std::string_view)> sound_playing;
  std::function<void(renderer::Renderer&, std::string_view, float)> play_sound;
};

// The wall clock, raylib's audio and frame pacing, and the Renderer's sounds.
OptionsPlatform system_platform();

class OptionsScene final : public Scene {
 public:
  static constexpr std::string_view type_name = "client::scene::options::OptionsScene";

  // Reaches the App and the NetworkManager through the context's services when drawing.
  explicit OptionsScene(std::shared_ptr<common::AppContext> context, OptionsPlatform platform = system_platform());

  void update(float dt) override;
  void draw() override;
  bool is_active(const app::State& state) const override;

 private:
  void on_volume(renderer::Renderer& r, float volume);

  std::shared_ptr<common::AppContext> context_;
  OptionsPlatform platform_;

  std::mutex sound_lock_;
  WallClock::time_point last_preview_{};  // guarded by sound_lock_; starts at the epoch
};

}  // namespace client::scene::options
