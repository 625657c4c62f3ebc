// The App's once-per-frame work on the main thread, title-message movement, and the frame loop.
#include <cmath>

#include "app.hpp"
#include "asset_cache.hpp"
#include "fatal.hpp"
#include "lib.hpp"
#include "network.hpp"
#include "renderer.hpp"
#include "scene/main_menu.hpp"
#include "scene/scene.hpp"

namespace client::app {

namespace {

// Log target for failures while loading the cached bundle.
constexpr std::string_view kRendererTarget = "client::renderer";
// Kind 0 title messages use this colour; every other kind uses kInfoColour.
constexpr Color kDangerColour{212, 21, 59, 255};
constexpr Color kInfoColour{14, 150, 34, 255};
constexpr Color kClearColour{89, 153, 106, 255};
// A title message is dropped this long after it last arrived.
constexpr auto kTitleLifetime = std::chrono::seconds(3);
constexpr float kTitleMargin = 20;
constexpr int kTitleFontSize = 74;

// Drops the digits past the hundredths without rounding, so 1336.567 becomes 1336.56 and size
// comparisons ignore tiny float differences.
float truncate_hundredths(float value) { return std::trunc(value * 100.0f) / 100.0f; }

// Unix milliseconds from the system clock, sent as the ping's timestamp.
std::int64_t unix_millis_now() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

Vector2 measure_title(const std::string& text) {
  return MeasureTextEx(GetFontDefault(), text.c_str(), static_cast<float>(kTitleFontSize), 1.0f);
}

}  // namespace

TitleMessage make_title_message(std::uint8_t kind, std::string text, Vector2 text_size,
                                Vector2 screen_size, bool to_left,
                                std::chrono::system_clock::time_point now) {
  TitleMessage message;
  message.text = std::move(text);
  // The message starts centred on the screen. A 400 by 74 text on a 1336 by 900 screen begins at
  // (468, 413) and then travels at 200 pixels per second toward the top corner on the chosen side.
  message.position = Vector2{screen_size.x * 0.5f - text_size.x * 0.5f,
                             screen_size.y * 0.5f - text_size.y * 0.5f};
  message.target = to_left ? Vector2{kTitleMargin, kTitleMargin}
                           : Vector2{screen_size.x - kTitleMargin, kTitleMargin};
  message.expires = now + kTitleLifetime;
  message.font_size = kTitleFontSize;
  message.colour = kind == 0 ? kDangerColour : kInfoColour;
  message.speed = 200;
  return message;
}

// Each step moves speed times dt along the unit direction. Within 2 pixels of the target the
// message stops, and a step is not clamped to the distance that remains.
void move_title_message(TitleMessage& message, float dt) {
  const float dx = message.target.x - message.position.x;
  const float dy = message.target.y - message.position.y;
  const float d = std::sqrt(dx * dx + dy * dy);
  if (d <= 2.0f) return;
  message.position.x += dx / d * message.speed * dt;
  message.position.y += dy / d * message.speed * dt;
}

void App::update_title_messages(float dt, Vector2 screen_size,
                                const std::function<Vector2(const std::string&)>& measure,
                                std::chrono::system_clock::time_point now) {
  std::deque<std::pair<std::uint8_t, std::string>> arrived;
  {
    std::lock_guard lock(title_queue_lock_);
    // Swapping the queue out keeps title_queue_lock_ held only briefly, so producers are not
    // blocked while titles are measured.
    arrived.swap(title_queue_);
  }
  std::lock_guard lock(title_map_lock_);
  for (auto& [kind, text] : arrived) {
    // Each new message heads for the left or right corner with equal chance.
    const bool to_left = std::uniform_int_distribution<int>(0, 1)(title_random_) == 0;
    TitleMessage message =
        make_title_message(kind, text, measure(text), screen_size, to_left, now);
    // Messages are keyed by their text, so a repeated text replaces the one on screen and restarts
    // its lifetime from now.
    title_messages_.insert_or_assign(std::move(text), std::move(message));
  }
  for (auto it = title_messages_.begin(); it != title_messages_.end();) {
    if (now >= it->second.expires) {
      it = title_messages_.erase(it);
    } else {
      move_title_message(it->second, dt);
      ++it;
    }
  }
}

void App::advance_effects(float dt) {
  // The lock is held for the whole pass, as advance_effects requires of its caller.
  std::lock_guard lock(sprite_effects_lock_);
  animation::advance_effects(sprite_effects_, dt);
}

void App::handle_event(AppEvent& event) {
  renderer::Renderer& r = renderer::require();
  if (auto* sound = std::get_if<PlaySoundEvent>(&event)) {
    renderer::play_sound(r, sound->sound, sound->volume);
  } else if (auto* show = std::get_if<ShowLoader>(&event)) {
    std::optional<std::string> text;
    // A loader key is translated into the current language; without a key the loader has no text.
    // Either way the loader cannot be cancelled.
    if (show->key) text = r.translations.tr(*show->key);
    set_loader(std::move(text), false);
  }
  // ShowItemReward and ShowCardReward start the inventory's fly-ins, which come with the
  // inventory screens; until then they are consumed without effect.
}

// The steps run in this order each frame. A lost connection found in step 6 therefore removes
// Connection before step 7 checks whether everything is loaded.
void App::update(float dt) {
  renderer::Renderer& r = renderer::require();
  auto network = context_->services->service<network::NetworkManager>();

  // 2. A loader covers the wait for the connection, the init answer and the bundle.
  {
    const LoadedParts loaded = snapshot().loaded;
    if ((!loaded.contains(LoadedPart::Connection) || !loaded.contains(LoadedPart::Init) ||
         !loaded.contains(LoadedPart::VideoAssets)) &&
        !has_loader()) {
      set_loader(std::nullopt, false);
    }
  }

  // 3. Window size.
  {
    const float width = truncate_hundredths(static_cast<float>(GetScreenWidth()));
    const float height = truncate_hundredths(static_cast<float>(GetScreenHeight()));
    if (width != truncate_hundredths(r.screen_size.x) ||
        height != truncate_hundredths(r.screen_size.y) || IsWindowResized()) {
      r.screen_size = Vector2{width, height};
      // The background is laid out again only once every part is loaded, but the new size is
      // passed on every time it changes.
      if (snapshot().loaded.all()) {
        context_->services->service<scene::main_menu::MainMenuScene>()->relayout_background();
      }
      set_window_size_and_save(width, height);
    }
  }

  // 4. Work queued by the connection thread.
  bool had_events = false;
  while (auto event = pop_event()) {
    had_events = true;
    // A frame that handled any event puts off step 5, so the bundle loads only on a frame whose
    // queue was empty.
    handle_event(*event);
  }

  // 5. A freshly cached bundle.
  if (!had_events && snapshot().assets_pending) {
    auto dir = executable_dir();
    // A missing executable directory is fatal. A bundle that fails to load is logged, its
    // directory is passed to remove_damaged_cache, and the process exits with status 1.
    if (!dir) fatal_exit(kRendererTarget, dir.error());
    auto assets = load_assets(*dir);
    if (!assets) {
      common::logging::error(kRendererTarget, "Unable to load local assets: {}", assets.error());
      remove_damaged_cache(*dir);
      quick_exit_now(1);
    }
    renderer::load_bundle(r, *assets);
    // Marking VideoAssets and clearing the pending flag in one change keeps the bundle from
    // loading twice.
    change_state([](AppState& s) {
      s.loaded.insert(LoadedPart::VideoAssets);
      s.assets_pending = false;
    });
  }

  // 6. Lost connection.
  if (!network->connected() &&
      static_cast<std::uint8_t>(snapshot().state.tag) >= static_cast<std::uint8_t>(StateTag::MainMenu)) {
    change_state([](AppState& s) {
      s.state = State::of(StateTag::MainLoading);
      s.loaded.erase(LoadedPart::Connection);
    });
    set_loader(std::string("Reconnecting to server"), false);
  }

  // 7. Everything is there: on to the main menu.
  {
    const AppState s = snapshot();
    if (s.loaded.all() &&
        (s.state.tag == StateTag::MainLoading || s.state.tag == StateTag::AuthRequired)) {
      clear_loader();
      set_state(State::of(StateTag::MainMenu));
      renderer::play_sound(r, "gui_success", 1.0f);
      // One ping goes out each time the client enters the main menu.
      network->send(common::protocol::Packet{common::protocol::Packet::Ping{unix_millis_now()}});
    }
  }

  // 8. Searching shows a cancellable loader.
  if (snapshot().state.is_search() && !has_loader()) {
    set_loader(r.translations.tr("game.searching"), true);
  }

  // 9. The active scene.
  if (auto scene = active_scene()) scene->update(dt);

  // 10. Title messages.
  update_title_messages(dt, r.screen_size, measure_title, std::chrono::system_clock::now());

  // 11. Sprite effects.
  advance_effects(dt);

  // 12. Loader dots.
  {
    std::lock_guard lock(loader_lock_);
    if (loader_) loader_->update(dt);
  }

  // 13. Shortcuts.
  if (IsKeyPressed(KEY_F1)) {
    bool shown = debug_overlay.load();
    // The compare-exchange flips the flag atomically. On failure, shown is reloaded with the
    // current value, so a concurrent change is not lost.
    while (!debug_overlay.compare_exchange_weak(shown, !shown)) {
    }
  }
  if (IsKeyPressed(KEY_F3)) {
    // F3 switches between the default limit and 0, which raylib treats as no limit.
    r.fps_limit = r.fps_limit == renderer::kDefaultFpsLimit ? 0 : renderer::kDefaultFpsLimit;
    SetTargetFPS(r.fps_limit);
  }
  if (IsKeyDown(KEY_LEFT_ALT) && (IsKeyPressed(KEY_ENTER) || IsKeyPressed(KEY_KP_ENTER))) {
    MaximizeWindow();
    SetWindowSize(0, 0);
  }
}

void run_frame_loop(App& app) {
  while (true) {
    renderer::Renderer& r = renderer::require();
    const auto now = renderer::Clock::now();
    renderer::track_left_click(r, IsMouseButtonPressed(MOUSE_BUTTON_LEFT), now);
    renderer::track_backspace(r, IsKeyPressed(KEY_BACKSPACE), IsKeyReleased(KEY_BACKSPACE), now);

    const AppState snap = app.snapshot();
    const float dt = GetFrameTime();
    // The loop ends on the Quit state or a close request, before update runs for that frame.
    if (snap.state.tag == StateTag::Quit || WindowShouldClose()) break;

    app.update(dt);

    // These renderer flags are reset after update and before drawing, so the scene's draw sets
    // them afresh each frame.
    r.hover_clickable = false;
    r.layer = 0;
    r.cursor_mode = 0;

    BeginDrawing();
    ClearBackground(kClearColour);
    if (auto scene = app.active_scene()) scene->draw();
    EndDrawing();
  }
}

}  // namespace client::app
