// The options screen: four rows of label and control at fixed heights, plus the admin row.
// Every frame the rows are drawn and what their controls report is applied at once.
#include "scene/options.hpp"

#include <array>
#include <atomic>
#include <span>
#include <string>

#include "app/app.hpp"
#include "gui/gui.hpp"
#include "network/network.hpp"
#include "protocol/mod.hpp"
#include "raylib.h"
#include "renderer/renderer.hpp"

namespace client::scene::options {

namespace {

// Every row, the back button's included, starts at this x; the label sits here and its control
// follows after kLabelGap.
constexpr float kRowX = 64;
constexpr float kLabelGap = 24;
constexpr float kBackRowHeight = 70;
constexpr float kRowHeight = 60;
// The three setting rows are 64 pixels apart, so with kRowHeight of 60 there are 4 pixels between
// them.
constexpr float kVolumeY = 128;
constexpr float kFpsLimitY = 192;
constexpr float kDebugY = 256;
// The admin row sits well below the debug row at 384 and uses its own, lower height.
constexpr float kAdminY = 384;
constexpr float kAdminRowHeight = 48;
constexpr float kAdminButtonGap = 12;
constexpr int kAdminLabelSize = 24;
// Both amounts go into the admin packets, while the button captions spell the same numbers as
// literal text, so a change here must be made to the caption too.
constexpr std::uint64_t kAdminCards = 100;
constexpr std::uint64_t kAdminGold = 10000;
// The same key is used both to force the box's state from the Renderer and to build the checkbox;
// if the two differ, the forced state never reaches the drawn box.
constexpr std::string_view kFpsLimitKey = "options_fps_limit";
// Only used if the slider entry is missing; start-up stores the real starting volume.
constexpr float kFallbackVolume = 0.3f;

constexpr Color kOrange{230, 159, 18, 255};  // #e69f12
constexpr Color kBlue{26, 84, 171, 255};     // #1a54ab
constexpr Color kInk{43, 42, 40, 255};       // #2b2a28
constexpr Color kBlack{0, 0, 0, 255};

// A new slider description is built on every frame; only its key ties it to the value already
// stored for that key.
gui::Slider volume_slider() {
  gui::Slider s;
  s.key = "options_volume";
  s.handle_width = 20;
  s.height = 40;
  s.track_width = 200;
  s.bar_height = 6;
  s.initial_value = kFallbackVolume;
  s.handle = kOrange;
  s.handle_hover = kBlue;
  s.bar = kBlack;
  return s;
}

// initially_on only seeds the state under `key`; once an entry exists, the stored state decides
// what is drawn.
gui::Checkbox checkbox(std::string key, bool initially_on) {
  gui::Checkbox c;
  c.key = std::move(key);
  c.box_size = Vector2{60, 60};
  c.mark_size = Vector2{32, 32};
  c.border = kInk;
  c.mark = kOrange;
  c.border_hover = kBlue;
  c.initially_on = initially_on;
  return c;
}

// Draws label, gap and control as one row and returns what the control reported.
gui::GuiResult labelled_row(renderer::Renderer& r, std::string label, gui::GuiElement control, float y) {
  // The control is the third element, so its result is at index 2 (the label is at 0 and the space
  // at 1).
  const std::array<gui::GuiElement, 3> row{gui::label(gui::kBaseLayer, std::move(label)), gui::Space{kLabelGap},
                                           std::move(control)};
  return gui::draw_row(r, row, false, kRowX, y, kRowHeight, true).results[2];
}

// Negates the flag with a compare-and-swap loop. If another thread changes the flag between the
// load and the swap, or the weak swap fails spuriously, `seen` is reloaded with the current value
// and the swap is tried again. Each call therefore inverts exactly the value it replaces.
void flip(std::atomic<bool>& flag) {
  bool seen = flag.load();
  while (!flag.compare_exchange_weak(seen, !seen)) {
  }
}

}  // namespace

// duration_cast truncates. With `last` at 0 and `now` at 3.9 s the gap counts as 3 s, which is
// under 4, so no preview; at 4.0 s the preview is due unless the sound is still playing.
bool preview_due(WallClock::time_point last, WallClock::time_point now, bool playing) {
  return std::chrono::duration_cast<std::chrono::seconds>(now - last) >= kPreviewInterval && !playing;
}

// sound_playing reports false when the name is not in the Renderer's sound map or its entry is
// null, so IsSoundPlaying is only called on a loaded sound.
OptionsPlatform system_platform() {
  OptionsPlatform p;
  p.now = [] { return WallClock::now(); };
  p.set_master_volume = [](float volume) { SetMasterVolume(volume); };
  p.set_target_fps = [](int fps) { SetTargetFPS(fps); };
  p.sound_playing = [](renderer::Renderer& r, std::string_view name) {
    const auto found = r.sounds.find(name);
    return found != r.sounds.end() && found->second && IsSoundPlaying(*found->second);
  };
  p.play_sound = [](renderer::Renderer& r, std::string_view name, float volume) {
    renderer::play_sound(r, name, volume);
  };
  return p;
}

OptionsScene::OptionsScene(std::shared_ptr<common::AppContext> context, OptionsPlatform platform)
    : context_(std::move(context)), platform_(std::move(platform)) {}

// The scene has no per-frame state to advance; reading input and applying it both happen in draw.
void OptionsScene::update(float) {}

// Rows are handled top to bottom: back, volume, frame cap, debug overlay and, for administrators
// only, the admin row. Each control's result is acted on right after that row is drawn.
void OptionsScene::draw() {
  renderer::Renderer& r = renderer::require();
  const auto app = context_->services->service<app::App>();
  const Translations& texts = r.translations;

  gui::draw_wood_background(r);

  const gui::GuiElement back = gui::text_button(gui::kBaseLayer, texts.tr("back"));
  // Only the App state is changed; the rest of this frame's rows are still drawn and handled.
  if (gui::draw_element(r, back, kRowX, 0, kBackRowHeight, false, false).is(gui::GuiResultKind::Clicked)) {
    app->set_state(app::State::of(app::StateTag::MainMenu));
  }

  const gui::GuiResult volume = labelled_row(r, texts.tr("master_volume"), volume_slider(), kVolumeY);
  // The volume and preview logic run only on frames where the slider actually moved, not on every
  // frame it is shown.
  if (volume.is(gui::GuiResultKind::SliderMoved)) on_volume(r, volume.value());

  // One frame cap for the whole client: the box shows the Renderer's, which F3 also flips.
  gui::set_checkbox(r, kFpsLimitKey, r.fps_limit != 0);
  // The `true` seed never takes effect once the call above has set the key, so the box always
  // follows r.fps_limit, even after F3 changed it.
  const gui::GuiResult fps_limit =
      labelled_row(r, texts.tr("fps_limit"), checkbox(std::string(kFpsLimitKey), true), kFpsLimitY);
  if (fps_limit.is(gui::GuiResultKind::Toggled)) {
    // Turning the box on restores renderer::kDefaultFpsLimit; turning it off stores 0, which
    // set_target_fps takes to lift the cap.
    r.fps_limit = fps_limit.state() ? renderer::kDefaultFpsLimit : 0;
    platform_.set_target_fps(r.fps_limit);
  }

  // The checkbox keeps its own state and only flips the flag, so F1 and the box each flip it.
  const gui::GuiResult debug =
      labelled_row(r, texts.tr("debug_window"), checkbox("options_debug_window", false), kDebugY);
  if (debug.is(gui::GuiResultKind::Toggled)) flip(app->debug_overlay);

  // Non-administrators see no admin row and can send no grant packets.
  if (!app->is_admin.load()) return;
  const std::array<gui::GuiElement, 5> admin_row{
      gui::label(gui::kBaseLayer, "Admin actions"),
      gui::Space{kLabelGap},
      gui::coloured_button(gui::kBaseLayer, "Generate 100 cards", kBlue, kAdminLabelSize),
      gui::Space{kAdminButtonGap},
      gui::coloured_button(gui::kBaseLayer, "Generate 10000 gold", kBlue, kAdminLabelSize),
  };
  // Elements 2 and 4 of the row are the two buttons; the spaces at 1 and 3 never report clicks.
  const gui::RowResult admin = gui::draw_row(r, admin_row, false, kRowX, kAdminY, kAdminRowHeight, true);
  namespace protocol = common::protocol;
  if (admin.results[2].is(gui::GuiResultKind::Clicked)) {
    context_->services->service<network::NetworkManager>()->send(
        protocol::Packet{protocol::Packet::AdminGenCards{kAdminCards}});
  }
  if (admin.results[4].is(gui::GuiResultKind::Clicked)) {
    context_->services->service<network::NetworkManager>()->send(
        protocol::Packet{protocol::Packet::AdminGenGold{kAdminGold}});
  }
}

bool OptionsScene::is_active(const app::State& state) const { return state.tag == app::StateTag::Options; }

// The master volume changes on every slider move, but a preview only plays when preview_due allows
// it. The clock is read before taking sound_lock_, and both the check and the update of
// last_preview_ happen under the lock. A first move previews at once, because last_preview_ starts
// at the epoch.
void OptionsScene::on_volume(renderer::Renderer& r, float volume) {
  platform_.set_master_volume(volume);
  const WallClock::time_point now = platform_.now();
  std::lock_guard lock(sound_lock_);
  if (preview_due(last_preview_, now, platform_.sound_playing(r, kPreviewSound))) {
    platform_.play_sound(r, kPreviewSound, volume);
    last_preview_ = now;
  }
}

}  // namespace client::scene::options
