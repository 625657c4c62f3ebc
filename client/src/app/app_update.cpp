// The App's once-per-frame work on the main thread, title-message movement, and the frame loop.
#include <charconv>
#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#ifdef __linux__
#include <time.h>
#include <unistd.h>
#endif

#include "app/app.hpp"
#include "app/asset_cache.hpp"
#include "app/wall_clock.hpp"
#include "renderer/card_warmup.hpp"
#include "app/fatal.hpp"
#include "app/frame.hpp"
#include "lib.hpp"
#include "network/network.hpp"
#include "renderer/renderer.hpp"
#include "scene/main_menu.hpp"
#include "scene/scene.hpp"

namespace client::app {

namespace {

constexpr std::string_view kRendererTarget = "client::renderer";
constexpr Color kDangerColour{212, 21, 59, 255};
constexpr Color kInfoColour{14, 150, 34, 255};
constexpr Color kClearColour{89, 153, 106, 255};
constexpr auto kTitleLifetime = std::chrono::seconds(3);
constexpr float kTitleMargin = 20;
constexpr int kTitleFontSize = 74;
constexpr std::string_view kTitleFont = "play-74";

float truncate_hundredths(float value) { return std::trunc(value * 100.0f) / 100.0f; }

// Milliseconds since the process started: from the kernel's record of the start where there is
// one (10 ms steps), else since this program's static data was set up.
const auto g_static_init_time = std::chrono::steady_clock::now();

std::int64_t process_uptime_ms() {
#ifdef __linux__
  std::ifstream stat("/proc/self/stat");
  std::string line;
  timespec boot_now{};
  const long ticks_per_second = sysconf(_SC_CLK_TCK);
  if (std::getline(stat, line) && ticks_per_second > 0 && clock_gettime(CLOCK_BOOTTIME, &boot_now) == 0) {
    // Fields after the command name, which may itself hold spaces; the start time is field 22.
    const auto name_end = line.rfind(')');
    if (name_end != std::string::npos) {
      std::istringstream fields(line.substr(name_end + 2));
      std::string field;
      unsigned long long start_ticks = 0;
      bool found = false;
      for (int index = 3; fields >> field; ++index) {
        if (index == 22) {
          const auto [end, error] = std::from_chars(field.data(), field.data() + field.size(), start_ticks);
          found = error == std::errc{} && end == field.data() + field.size();
          break;
        }
      }
      if (found) {
        const std::int64_t now_ms = static_cast<std::int64_t>(boot_now.tv_sec) * 1000 + boot_now.tv_nsec / 1000000;
        const auto start_ms = static_cast<std::int64_t>(start_ticks * 1000ULL / static_cast<unsigned long long>(ticks_per_second));
        if (now_ms >= start_ms) return now_ms - start_ms;
      }
    }
  }
#endif
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - g_static_init_time)
      .count();
}

}  // namespace

TitleMessage make_title_message(std::uint8_t kind, std::string text, Vector2 text_size,
                                Vector2 screen_size, bool to_left,
                                std::chrono::system_clock::time_point now) {
  TitleMessage message;
  message.text = std::move(text);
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
    arrived.swap(title_queue_);
  }
  std::lock_guard lock(title_map_lock_);
  for (auto& [kind, text] : arrived) {
    const bool to_left = std::uniform_int_distribution<int>(0, 1)(title_random_) == 0;
    TitleMessage message =
        make_title_message(kind, text, measure(text), screen_size, to_left, now);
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
  std::lock_guard lock(sprite_effects_lock_);
  animation::advance_effects(sprite_effects_, dt);
}

void App::handle_event(AppEvent& event) {
  renderer::Renderer& r = renderer::require();
  if (auto* sound = std::get_if<PlaySoundEvent>(&event)) {
    renderer::play_sound(r, sound->sound, sound->volume);
  } else if (auto* show = std::get_if<ShowLoader>(&event)) {
    std::optional<std::string> text;
    if (show->key) text = r.translations.tr(*show->key);
    set_loader(std::move(text), false);
  } else if (auto* items = std::get_if<ShowItemReward>(&event)) {
    const ItemLookup lookup = [this](const std::string& id) -> std::optional<common::Item> {
      auto record = item(id);
      if (!record) return std::nullopt;
      return std::move(record->item);
    };
    edit_inventory([&](InventoryState& inventory) {
      inventory.add_reward_items(items->item_id, items->count, lookup, r.screen_size);
    });
  } else if (auto* reward = std::get_if<ShowCardReward>(&event)) {
    const State state = snapshot().state;  // taken before the inventory lock
    const CardLookup lookup = [this](const std::string& id) { return card(id); };
    edit_inventory([&](InventoryState& inventory) {
      inventory.add_reward_card(reward->card_id, reward->rarity, lookup, state, r.screen_size);
    });
  }
}

void App::warm_card_faces(renderer::Renderer& r) {
  // Read before the cards: a catalogue committed meanwhile is warmed again on a later frame.
  const std::uint64_t revision = catalogue_revision.load();
  const auto start = std::chrono::steady_clock::now();
  const std::size_t faces = card_warmup::warm_card_faces(r, cards_copy());
  warmed_revision_ = revision;
  // The warm-up is the longest stall a player sees; its length is worth a line in the log.
  common::logging::debug(
      kRendererTarget, "Warmed {} card faces in {}ms", faces,
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count());
}

void App::update(float dt) {
  renderer::Renderer& r = renderer::require();
  auto network = context_->services->service<network::NetworkManager>();

  // The loading state's loader goes whenever that state is left, for any state: a match resumed
  // after a reconnect may go from MainLoading straight to Pvp, never through the main menu. A
  // loader shown since (a system error's text) belongs to the new state and stays.
  {
    const StateTag now = snapshot().state.tag;
    if (seen_state_ == StateTag::MainLoading && now != StateTag::MainLoading && loading_loader_) clear_loader();
    seen_state_ = now;
  }

  // 2. A loader covers the wait for the connection, the init answer and the bundle.
  {
    const LoadedParts loaded = snapshot().loaded;
    if ((!loaded.contains(LoadedPart::Connection) || !loaded.contains(LoadedPart::Init) ||
         !loaded.contains(LoadedPart::VideoAssets)) &&
        !has_loader()) {
      show_loading_loader(std::nullopt);
    }
  }

  // 3. Window size.
  {
    const float width = truncate_hundredths(static_cast<float>(GetScreenWidth()));
    const float height = truncate_hundredths(static_cast<float>(GetScreenHeight()));
    if (width != truncate_hundredths(r.screen_size.x) ||
        height != truncate_hundredths(r.screen_size.y) || IsWindowResized()) {
      r.screen_size = Vector2{width, height};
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
    handle_event(*event);
  }

  // 5. A freshly cached bundle, once the loader has been on screen.
  if (!had_events && frame_presented_ && snapshot().assets_pending) {
    std::optional<common::AssetsFile> assets = take_unsaved_bundle();  // not cached: from memory
    if (!assets) {
      auto dir = executable_dir();
      if (!dir) fatal_exit(kRendererTarget, dir.error());
      auto cached = load_assets(*dir);
      if (!cached) {
        // The server found this cache current, so it is the cache that is damaged.
        common::logging::error(kRendererTarget, "Unable to load local assets: {}", cached.error());
        remove_damaged_cache(*dir);
        quick_exit_now(1);
      }
      assets = std::move(*cached);
    }
    renderer::load_bundle(r, *assets);
    warm_card_faces(r);
    change_state([](AppState& s) {
      s.loaded.insert(LoadedPart::VideoAssets);
      s.assets_pending = false;
    });
  } else if (catalogue_revision.load() != warmed_revision_) {
    // The connection thread may finish the bundle before the catalogue arrives; the catalogue's
    // faces are then warmed when it comes, before the menu opens, not on first use. Never while a
    // new bundle waits: its cards may need pictures only that bundle has.
    const AppState state = snapshot();
    if (!state.assets_pending && state.loaded.contains(LoadedPart::VideoAssets)) warm_card_faces(r);
  }

  // 6. Lost connection.
  if (!network->connected() &&
      static_cast<std::uint8_t>(snapshot().state.tag) >= static_cast<std::uint8_t>(StateTag::MainMenu)) {
    change_state([](AppState& s) {
      s.state = State::of(StateTag::MainLoading);
      s.loaded.erase(LoadedPart::Connection);
    });
    show_loading_loader(std::string("Reconnecting to server"));
  }

  // 7. Everything is there and this connection is logged in: on to the main menu.
  {
    const AppState s = snapshot();
    if (s.loaded.all() && s.player_id &&
        (s.state.tag == StateTag::MainLoading || s.state.tag == StateTag::AuthRequired)) {
      clear_loader();
      set_state(State::of(StateTag::MainMenu));
      renderer::play_sound(r, "gui_success", 1.0f);
      network->send(common::protocol::Packet{common::protocol::Packet::Ping{unix_millis_now()}});
    }
  }

  // 8. Searching shows a cancellable loader, which goes with the search (a match found, a search
  // refused).
  if (snapshot().state.is_search()) {
    if (!has_loader()) set_loader(r.translations.tr("game.searching"), true);
  } else if (const auto shown = loader_copy(); shown && shown->cancellable) {
    clear_loader();  // only this thread sets loaders, so it is still the search's
  }

  // 9. Scenes the state has left close their windows; then the active scene.
  leave_scenes();
  if (auto scene = active_scene()) scene->update(dt);

  // 10. Title messages.
  update_title_messages(
      dt, r.screen_size,
      [&r](const std::string& text) { return renderer::measure_text(r, text, kTitleFont); },
      std::chrono::system_clock::now());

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
    while (!debug_overlay.compare_exchange_weak(shown, !shown)) {
    }
  }
  if (IsKeyPressed(KEY_F3)) {
    // Any cap (the light frames' 60 too) is lifted; no cap becomes the default one.
    r.fps_limit = r.fps_limit != 0 ? 0 : renderer::kDefaultFpsLimit;
    SetTargetFPS(r.fps_limit);
  }
  if (IsKeyDown(KEY_LEFT_ALT) && (IsKeyPressed(KEY_ENTER) || IsKeyPressed(KEY_KP_ENTER))) {
    MaximizeWindow();
    SetWindowSize(0, 0);
  }
}

void run_frame_loop(App& app) {
  bool first_frame_logged = false;
  while (true) {
    renderer::Renderer& r = renderer::require();
    const auto now = renderer::Clock::now();
    renderer::track_left_click(r, IsMouseButtonPressed(MOUSE_BUTTON_LEFT), now);
    renderer::track_backspace(r, IsKeyPressed(KEY_BACKSPACE), IsKeyReleased(KEY_BACKSPACE), now);

    const AppState snap = app.snapshot();
    const float dt = GetFrameTime();
    if (snap.state.tag == StateTag::Quit || WindowShouldClose()) break;

    app.update(dt);
    renderer::begin_frame_gui(r);

    BeginDrawing();
    ClearBackground(kClearColour);
    frame::draw_app(app);
    EndDrawing();

    if (!first_frame_logged) {
      first_frame_logged = true;
      app.frame_presented();
      common::logging::debug(kTarget, "First frame presented in {}ms", process_uptime_ms());
    }
  }
}

}  // namespace client::app
