// The App: the one shared object holding the client's application state (which screen shows,
// what has been loaded, the player's data, the local configuration) and the queues through which
// the connection thread hands work to the main thread. Every State change goes through
// change_state, which applies the side effects some transitions carry.
//
// Field groups each have their own short-lived lock. Lock order: state before inventory or
// socket; inventory before a scene's lock. No lock is held across a frame or network I/O.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <tuple>
#include <unordered_map>
#include <variant>
#include <vector>

#include "game/animation.hpp"
#include "common.hpp"
#include "concurrent_container.hpp"
#include "app/inventory_state.hpp"
#include "app/loader.hpp"
#include "app/local_config.hpp"
#include "network/net_address.hpp"
#include "raylib.h"

namespace client::scene {
class Scene;
}

namespace client::app {

inline constexpr std::string_view kTarget = "client::app";

enum class StateTag : std::uint8_t {
  SystemError = 0,
  MainLoading = 1,
  MainMenu = 2,
  SearchGame = 3,
  SearchRandomGame = 4,
  SearchBotGame = 5,
  SearchRandomBotGame = 6,
  Pvp = 7,
  PvpSelect = 8,
  BotDifficultySelect = 9,
  BotDeckTypeSelect = 10,
  Wiki = 11,
  Options = 12,
  Inventory = 13,
  Market = 14,
  Quit = 15,
  AuthRequired = 16,
};

// Which screen the client is on. SearchBotGame, SearchRandomBotGame and BotDeckTypeSelect carry a
// rarity (the bot difficulty); for the others `rarity` is unused and ignored by ==.
struct State {
  StateTag tag = StateTag::MainLoading;
  common::Rarity rarity = common::Rarity::Normal;

  static State of(StateTag tag) { return State{tag, common::Rarity::Normal}; }
  static State with(StateTag tag, common::Rarity rarity) { return State{tag, rarity}; }

  bool has_payload() const {
    return tag == StateTag::SearchBotGame || tag == StateTag::SearchRandomBotGame ||
           tag == StateTag::BotDeckTypeSelect;
  }
  bool is_search() const {
    return tag == StateTag::SearchGame || tag == StateTag::SearchRandomGame ||
           tag == StateTag::SearchBotGame || tag == StateTag::SearchRandomBotGame;
  }
  friend bool operator==(const State& a, const State& b) {
    return a.tag == b.tag && (!a.has_payload() || a.rarity == b.rarity);
  }
};

// "MainMenu", "SearchBotGame(Epic)", ...
std::string to_string(const State& state);

enum class LoadedPart : std::uint8_t { Connection = 0, Init = 1, VideoAssets = 2, ServerAssets = 3 };

std::string_view to_string(LoadedPart part);

// The set of loaded parts (four flags).
class LoadedParts {
 public:
  bool contains(LoadedPart part) const { return (bits_ & bit(part)) != 0; }
  void insert(LoadedPart part) { bits_ |= bit(part); }
  void erase(LoadedPart part) { bits_ &= static_cast<std::uint8_t>(~bit(part)); }
  bool all() const { return bits_ == 0x0f; }
  bool empty() const { return bits_ == 0; }
  friend bool operator==(const LoadedParts&, const LoadedParts&) = default;

 private:
  static std::uint8_t bit(LoadedPart part) {
    return static_cast<std::uint8_t>(1u << static_cast<unsigned>(part));
  }
  std::uint8_t bits_ = 0;
};

// The group of fields under the state lock. A snapshot is a copy of it.
struct AppState {
  State state{};
  std::optional<std::string> error;  // translation key for the error window
  LoadedParts loaded;
  IpAddress server_ip = IpAddress::v4_loopback();
  bool assets_pending = false;
  std::optional<common::Id> player_id;
  std::optional<std::string> auth_error;
  std::uint64_t online_count = 0;
};

// Work for the main thread.
struct PlaySoundEvent {
  std::string sound;
  float volume = 1.0f;
};
struct ShowLoader {
  std::optional<std::string> key;  // translation key of the text, or no text
};
struct ShowItemReward {
  std::string item_id;
  std::uint64_t count = 0;
};
struct ShowCardReward {
  std::string card_id;
  common::Rarity rarity = common::Rarity::Normal;
};
using AppEvent = std::variant<PlaySoundEvent, ShowLoader, ShowItemReward, ShowCardReward>;

// A title message flying from the screen centre to a top corner.
struct TitleMessage {
  std::string text;
  Vector2 position{};
  Vector2 target{};
  std::chrono::system_clock::time_point expires{};
  int font_size = 74;
  Color colour{};
  float speed = 200;
};

// Kind 0 is danger, any other kind is info.
TitleMessage make_title_message(std::uint8_t kind, std::string text, Vector2 text_size,
                                Vector2 screen_size, bool to_left,
                                std::chrono::system_clock::time_point now);

// Moves a message toward its target at its speed; within 2 px it stays put.
void move_title_message(TitleMessage& message, float dt);

// What item slots show for one item of the catalogue.
struct ItemRecord {
  common::Item item;
  std::string picture;      // texture name
  std::string description;  // display text
  std::int64_t count = 0;
};

using LeaderEntry = std::tuple<std::uint64_t, std::string, std::int64_t>;  // place, name, rating

// The game server host: the "server_addr" argument, or the build's default host.
std::string server_host(const std::vector<std::string>& args);

// The build description shown in the status line: version, architecture, OS, profile.
std::string build_info_text();

class App : public std::enable_shared_from_this<App> {
 public:
  static constexpr std::string_view type_name = "client::app::App";

  // Collects the scenes, resolves the server address (exit 1 on failure), reads the local
  // configuration and registers the App.
  static std::shared_ptr<App> create(std::shared_ptr<common::AppContext> context);

  explicit App(std::shared_ptr<common::AppContext> context);

  const std::shared_ptr<common::AppContext>& context() const { return context_; }

  // ---- state ----
  AppState snapshot() const;

  // Applies `mutate` to AppState under the state lock, then the transition side effects, and
  // returns the resulting snapshot.
  template <class F>
  AppState change_state(F&& mutate) {
    std::lock_guard lock(state_lock_);
    const State old = state_.state;
    mutate(state_);
    apply_transition(old);
    return state_;
  }
  AppState set_state(State state);

  // The scene whose is_active holds for the current state, if any.
  std::shared_ptr<scene::Scene> active_scene() const;
  // Runs the leave step of every scene the state has left since the last call (main thread; the
  // frame update runs it before the active scene's update).
  void leave_scenes();

  // ---- loader (main thread) ----
  void set_loader(std::optional<std::string> text, bool cancellable);
  void clear_loader();
  bool has_loader() const;
  std::optional<loader::Loader> loader_copy() const;
  // Runs `use` on the shown loader, if any, under the loader lock (drawing reads it in place).
  template <class F>
  void with_loader(F&& use) const {
    std::lock_guard lock(loader_lock_);
    if (loader_) use(*loader_);
  }

  // ---- queues (any thread) ----
  void push_event(AppEvent event);
  std::optional<AppEvent> pop_event();
  void push_title(std::uint8_t kind, std::string text);

  // ---- catalogue ----
  void put_card(const common::Card& card);
  std::optional<common::Card> card(const std::string& id) const;
  std::size_t card_count() const;
  // The card at `index` modulo the catalogue's size, in the catalogue's own order (a uniform
  // index gives a uniform pick); none while the catalogue is empty.
  std::optional<common::Card> card_at(std::size_t index) const;
  // Every card of the catalogue, in the catalogue's own order.
  std::vector<common::Card> cards_copy() const;
  void put_item(std::string id, ItemRecord record);
  std::optional<ItemRecord> item(const std::string& id) const;

  // ---- configuration ----
  LocalConfig local_config_copy() const;
  void set_local_config(LocalConfig config);
  // Changes the configuration and writes "cfg", all under the configuration lock.
  void set_window_size_and_save(float width, float height);
  void set_login_and_save(const std::string& pid, const std::string& key);

  // ---- inventory ----
  // Replaces the whole inventory with one built from the server's copy, the catalogues and the
  // player's name (empty while no profile has arrived). Takes the profile lock, then the
  // inventory lock, never both at once.
  void build_inventory(const common::PlayerInventory& inventory);
  // Runs `edit` on the inventory under the inventory lock. Returns false, running nothing,
  // while no inventory has arrived.
  template <class F>
  bool edit_inventory(F&& edit) {
    std::lock_guard lock(inventory_lock_);
    if (!inventory_) return false;
    edit(*inventory_);
    return true;
  }
  void set_inventory(std::optional<InventoryState> inventory);
  std::optional<InventoryState> inventory_copy() const;

  // ---- other groups ----
  void set_profile(std::shared_ptr<const common::PlayerProfile> profile);
  std::shared_ptr<const common::PlayerProfile> profile() const;
  void set_leaders(std::vector<LeaderEntry> leaders);
  std::vector<LeaderEntry> leaders() const;
  std::string build_info() const;
  std::vector<TitleMessage> title_messages_copy() const;
  // Runs `use` on the sprite-effect list under its lock.
  template <class F>
  void with_sprite_effects(F&& use) {
    std::lock_guard lock(sprite_effects_lock_);
    use(sprite_effects_);
  }

  // Frame update steps that other threads feed; exposed so the loop and tests drive them.
  void update_title_messages(float dt, Vector2 screen_size,
                             const std::function<Vector2(const std::string&)>& measure,
                             std::chrono::system_clock::time_point now);
  void advance_effects(float dt);

  // Per-frame work on the main thread (frame loop step 5).
  void update(float dt);
  // Told by the frame loop once a frame is on screen: a cached bundle is only loaded after that,
  // so the loader that covers the pause is visible and the first frame does not wait for it.
  void frame_presented() { frame_presented_ = true; }

  std::atomic<bool> debug_overlay{false};
  std::atomic<bool> is_admin{false};
  // Counts the card catalogues received; raised after their cards are stored.
  std::atomic<std::uint64_t> catalogue_revision{0};

 private:
  // Side effects of a state change; called with the state lock held.
  void apply_transition(State old);
  // The index in scenes_ of the scene shown in `state`, if any.
  std::optional<std::size_t> scene_index(const State& state) const;
  void write_config_locked();
  void handle_event(AppEvent& event);
  void warm_card_faces(renderer::Renderer& r);
  // The loader of the loading state, which goes when that state is left.
  void show_loading_loader(std::optional<std::string> text);

  std::shared_ptr<common::AppContext> context_;
  bool frame_presented_ = false;  // main thread only
  std::uint64_t warmed_revision_ = 0;  // main thread only: the catalogue the faces were warmed for
  // Main thread only: the state the last update began in, and whether the loader shown is the one
  // that covers the loading state (the wait for the connection or a reconnection).
  StateTag seen_state_ = StateTag::MainLoading;
  bool loading_loader_ = false;

  mutable std::mutex cards_lock_;
  std::unordered_map<std::string, common::Card> cards_;
  mutable std::mutex items_lock_;
  std::unordered_map<std::string, ItemRecord> items_;

  mutable std::mutex state_lock_;
  AppState state_;
  std::uint32_t left_scenes_ = 0;  // under the state lock: one bit per index of scenes_

  mutable std::mutex profile_lock_;
  std::shared_ptr<const common::PlayerProfile> profile_;

  mutable std::mutex inventory_lock_;
  std::optional<InventoryState> inventory_;

  mutable std::mutex config_lock_;
  LocalConfig local_config_;

  mutable std::mutex title_map_lock_;
  std::unordered_map<std::string, TitleMessage> title_messages_;
  mutable std::mutex title_queue_lock_;
  std::deque<std::pair<std::uint8_t, std::string>> title_queue_;

  mutable std::mutex build_info_lock_;
  std::string build_info_;

  mutable std::mutex scenes_lock_;
  std::vector<std::shared_ptr<scene::Scene>> scenes_;

  mutable std::mutex events_lock_;
  std::deque<AppEvent> events_;

  mutable std::mutex loader_lock_;
  std::optional<loader::Loader> loader_;

  mutable std::mutex sprite_effects_lock_;
  std::vector<animation::SpriteEffect> sprite_effects_;

  std::mt19937 title_random_{std::random_device{}()};  // main thread only

  mutable std::mutex leaders_lock_;
  std::vector<LeaderEntry> leaders_;
};

}  // namespace client::app

namespace client::app {

// Runs frames until the state is Quit or the window is asked to close (main thread).
void run_frame_loop(App& app);

}  // namespace client::app
