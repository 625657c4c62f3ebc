// App construction, the state machine with its transition side effects, and the locked field
// groups shared by the main thread and the connection thread.
#include "app/app.hpp"

#include <cmath>
#include <utility>

#include "app/fatal.hpp"
#include "lib.hpp"
#include "network/network.hpp"
#include "renderer/renderer.hpp"
#include "scene/auth_scene.hpp"
#include "scene/inventory.hpp"
#include "scene/main_menu.hpp"
#include "scene/market.hpp"
#include "scene/options.hpp"
#include "scene/pvp/pvp_scene.hpp"
#include "scene/wiki.hpp"

#ifndef GILDRAKE_DEFAULT_SERVER
// Host used when the build defines no other and the command line has no server_addr argument.
#define GILDRAKE_DEFAULT_SERVER "localhost"
#endif

namespace client::app {

namespace {

// PvpSelect requires a deck of exactly this many cards.
constexpr std::size_t kDeckSize = 32;
// Relative path that create loads from and that the *_and_save setters rewrite.
constexpr const char* kConfigFile = "cfg";

// Returns "?" for values outside the listed enumerators.
std::string_view tag_name(StateTag tag) {
  switch (tag) {
    case StateTag::SystemError: return "SystemError";
    case StateTag::MainLoading: return "MainLoading";
    case StateTag::MainMenu: return "MainMenu";
    case StateTag::SearchGame: return "SearchGame";
    case StateTag::SearchRandomGame: return "SearchRandomGame";
    case StateTag::SearchBotGame: return "SearchBotGame";
    case StateTag::SearchRandomBotGame: return "SearchRandomBotGame";
    case StateTag::Pvp: return "Pvp";
    case StateTag::PvpSelect: return "PvpSelect";
    case StateTag::BotDifficultySelect: return "BotDifficultySelect";
    case StateTag::BotDeckTypeSelect: return "BotDeckTypeSelect";
    case StateTag::Wiki: return "Wiki";
    case StateTag::Options: return "Options";
    case StateTag::Inventory: return "Inventory";
    case StateTag::Market: return "Market";
    case StateTag::Quit: return "Quit";
    case StateTag::AuthRequired: return "AuthRequired";
  }
  return "?";
}

std::string_view rarity_name(common::Rarity rarity) {
  switch (rarity) {
    case common::Rarity::Normal: return "Normal";
    case common::Rarity::Rare: return "Rare";
    case common::Rarity::Epic: return "Epic";
    case common::Rarity::Legendary: return "Legendary";
  }
  return "?";
}

}  // namespace

// States with a payload append their rarity in parentheses, for example "SearchBotGame(Epic)" when
// that state carries one.
std::string to_string(const State& state) {
  std::string text(tag_name(state.tag));
  if (state.has_payload()) {
    text += '(';
    text += rarity_name(state.rarity);
    text += ')';
  }
  return text;
}

std::string_view to_string(LoadedPart part) {
  switch (part) {
    case LoadedPart::Connection: return "Connection";
    case LoadedPart::Init: return "Init";
    case LoadedPart::VideoAssets: return "VideoAssets";
    case LoadedPart::ServerAssets: return "ServerAssets";
  }
  return "?";
}

std::string server_host(const std::vector<std::string>& args) {
  return common::find_arg(args, "server_addr").value_or(GILDRAKE_DEFAULT_SERVER);
}

// Every platform setting is chosen at compile time, and any non-Windows build is labelled Linux.
// An x86_64 Linux release build gives "0.4.3-x86_64-Linux-release".
std::string build_info_text() {
#if defined(_WIN32)
  constexpr const char* os = "Windows";
#else
  constexpr const char* os = "Linux";
#endif
#if defined(__x86_64__) || defined(_M_X64)
  constexpr const char* arch = "x86_64";
#elif defined(__aarch64__)
  constexpr const char* arch = "aarch64";
#else
  constexpr const char* arch = "unknown";
#endif
#ifdef NDEBUG
  constexpr const char* profile = "release";
#else
  constexpr const char* profile = "debug";
#endif
  return fmt::format("0.4.3-{}-{}-{}", arch, os, profile);
}

// The order of scenes_ fixes each scene's bit in left_scenes_. When several scenes report
// themselves active, the first in this order wins in scene_index and active_scene.
App::App(std::shared_ptr<common::AppContext> context) : context_(std::move(context)) {
  const auto& services = *context_->services;
  scenes_ = {
      services.service<scene::main_menu::MainMenuScene>(),
      services.service<scene::pvp::PvpScene>(),
      services.service<scene::market::MarketScene>(),
      services.service<scene::wiki::WikiScene>(),
      services.service<scene::inventory::InventoryScene>(),
      services.service<scene::options::OptionsScene>(),
      services.service<scene::auth_scene::AuthScene>(),
  };
  build_info_ = build_info_text();
}

// The app is registered as a service before the host is resolved. If resolution fails, the failure
// is logged and the process exits with code 1; otherwise the server IP is stored and the local
// config loaded.
std::shared_ptr<App> App::create(std::shared_ptr<common::AppContext> context) {
  auto app = std::make_shared<App>(context);
  context->services->register_service(app);

  auto ip = resolve_server_host(server_host(context->args));
  if (!ip) {
    common::logging::error(kTarget, "{}",
                           ip.error() == ResolveError::LookupFailed ? "Unable to resolve server addr"
                                                                    : "Unable to resolve server ip");
    quick_exit_now(1);
  }
  app->change_state([&](AppState& s) { s.server_ip = *ip; });
  app->set_local_config(load_local_config(kConfigFile));
  return app;
}

AppState App::snapshot() const {
  std::lock_guard lock(state_lock_);
  return state_;
}

AppState App::set_state(State state) {
  return change_state([&](AppState& s) { s.state = state; });
}

// Runs with state_ already holding the new state and old holding the previous one. It reads and
// writes state_ and left_scenes_ without taking state_lock_, while leave_scenes guards
// left_scenes_ with that lock, so callers must hold state_lock_. Under it, this method takes
// inventory_lock_ and scenes_lock_.
void App::apply_transition(State old) {
  auto network = context_->services->service<network::NetworkManager>();
  State& now = state_.state;

  // With no inventory loaded yet the selection is allowed; a deck of any other size redirects to
  // the main menu with the error key set.
  if (now.tag == StateTag::PvpSelect) {
    std::lock_guard lock(inventory_lock_);
    if (inventory_ && inventory_->deck_count() != kDeckSize) {
      state_.error = "error.deck_invalid";
      now = State::of(StateTag::MainMenu);
    }
  }

  namespace p = common::protocol;
  if (now.tag == StateTag::Market && old.tag != StateTag::Market) {
    // The screen keeps its page, sort and search while away (a reconnect passes through the
    // main menu): ask for that page again, so the list matches what the screen shows.
    const auto market = context_->services->service<scene::market::MarketScene>();
    network->send(p::Packet{p::Packet::MarketRequest{market->current_filter()}});
  }

  // Match requests go out only when entering a search from a non-search state, so moving from one
  // search state to another, or setting the same one again, sends nothing.
  if (!old.is_search()) {
    switch (now.tag) {
      case StateTag::SearchGame: network->send(p::Packet{p::Packet::GameRequest{}}); break;
      case StateTag::SearchRandomGame: network->send(p::Packet{p::Packet::GameRandomRequest{}}); break;
      case StateTag::SearchRandomBotGame:
        network->send(p::Packet{p::Packet::GameRandomBotRequest{now.rarity}});
        break;
      case StateTag::SearchBotGame: network->send(p::Packet{p::Packet::GameBotRequest{now.rarity}}); break;
      default: break;
    }
  }

  // Leaving a scene is noted here, whichever thread changes the state; its windows are closed on
  // the main thread (leave_scenes).
  const std::optional<std::size_t> from = scene_index(old);
  // Sets a bit only when the previous scene differs from the new one, which includes the new state
  // having no scene at all. Bits are 1u << index, so scene indices must stay below 32.
  if (from && from != scene_index(now)) left_scenes_ |= 1u << *from;

  // Logs only when the state actually changed.
  if (!(now == old)) common::logging::debug(kTarget, "State {} -> {}", to_string(old), to_string(now));
}

// Returns the index of the first scene reporting itself active, or nullopt if none does.
std::optional<std::size_t> App::scene_index(const State& state) const {
  std::lock_guard lock(scenes_lock_);
  for (std::size_t i = 0; i < scenes_.size(); ++i) {
    if (scenes_[i]->is_active(state)) return i;
  }
  return std::nullopt;
}

// Takes and clears the pending bits under state_lock_, copies the scene list under scenes_lock_,
// and calls leave with neither lock held.
void App::leave_scenes() {
  std::uint32_t left = 0;
  {
    std::lock_guard lock(state_lock_);
    left = std::exchange(left_scenes_, 0);
  }
  if (left == 0) return;
  std::vector<std::shared_ptr<scene::Scene>> scenes;
  {
    std::lock_guard lock(scenes_lock_);
    scenes = scenes_;
  }
  for (std::size_t i = 0; i < scenes.size(); ++i) {
    if ((left & (1u << i)) != 0) scenes[i]->leave();
  }
}

// Copies the state and releases state_lock_ before taking scenes_lock_, so this method never holds
// both locks at once.
std::shared_ptr<scene::Scene> App::active_scene() const {
  const State state = [&] {
    std::lock_guard lock(state_lock_);
    return state_.state;
  }();
  std::lock_guard lock(scenes_lock_);
  for (const auto& scene : scenes_) {
    if (scene->is_active(state)) return scene;
  }
  return nullptr;
}

// The loader is built before the lock is taken, sized to the current screen. Every plain loader
// resets loading_loader_ to false.
void App::set_loader(std::optional<std::string> text, bool cancellable) {
  const renderer::Renderer& r = renderer::require();
  auto loader = loader::Loader::create(r.screen_size, std::move(text), cancellable);
  std::lock_guard lock(loader_lock_);
  loader_ = std::move(loader);
  loading_loader_ = false;
}

// The flag is set after set_loader has cleared it, so only this path leaves it true.
void App::show_loading_loader(std::optional<std::string> text) {
  set_loader(std::move(text), false);
  loading_loader_ = true;
}

// Leaves loading_loader_ as it was.
void App::clear_loader() {
  std::lock_guard lock(loader_lock_);
  loader_.reset();
}

bool App::has_loader() const {
  std::lock_guard lock(loader_lock_);
  return loader_.has_value();
}

std::optional<loader::Loader> App::loader_copy() const {
  std::lock_guard lock(loader_lock_);
  return loader_;
}

void App::push_event(AppEvent event) {
  std::lock_guard lock(events_lock_);
  events_.push_back(std::move(event));
}

// Events come out first-in, first-out; an empty queue gives nullopt.
std::optional<AppEvent> App::pop_event() {
  std::lock_guard lock(events_lock_);
  if (events_.empty()) return std::nullopt;
  AppEvent event = std::move(events_.front());
  events_.pop_front();
  return event;
}

void App::push_title(std::uint8_t kind, std::string text) {
  std::lock_guard lock(title_queue_lock_);
  title_queue_.emplace_back(kind, std::move(text));
}

// Keyed by the card's id value, so a card with an existing id replaces the stored one.
void App::put_card(const common::Card& card) {
  std::lock_guard lock(cards_lock_);
  cards_.insert_or_assign(card.id.value, card);
}

std::optional<common::Card> App::card(const std::string& id) const {
  std::lock_guard lock(cards_lock_);
  auto found = cards_.find(id);
  if (found == cards_.end()) return std::nullopt;
  return found->second;
}

std::size_t App::card_count() const {
  std::lock_guard lock(cards_lock_);
  return cards_.size();
}

// The index wraps modulo the card count, following the container's iteration order: index 10 with
// 4 cards returns the third card. Returns nullopt when there are no cards.
std::optional<common::Card> App::card_at(std::size_t index) const {
  std::lock_guard lock(cards_lock_);
  if (cards_.empty()) return std::nullopt;
  return std::next(cards_.begin(), static_cast<std::ptrdiff_t>(index % cards_.size()))->second;
}

std::vector<common::Card> App::cards_copy() const {
  std::lock_guard lock(cards_lock_);
  std::vector<common::Card> copy;
  copy.reserve(cards_.size());
  for (const auto& [id, card] : cards_) copy.push_back(card);
  return copy;
}

void App::put_item(std::string id, ItemRecord record) {
  std::lock_guard lock(items_lock_);
  items_.insert_or_assign(std::move(id), std::move(record));
}

std::optional<ItemRecord> App::item(const std::string& id) const {
  std::lock_guard lock(items_lock_);
  auto found = items_.find(id);
  if (found == items_.end()) return std::nullopt;
  return found->second;
}

LocalConfig App::local_config_copy() const {
  std::lock_guard lock(config_lock_);
  return local_config_;
}

void App::set_local_config(LocalConfig config) {
  std::lock_guard lock(config_lock_);
  local_config_ = std::move(config);
}

// Saves while still holding config_lock_, so concurrent saves run one after another and each
// writes a complete config.
void App::set_window_size_and_save(float width, float height) {
  std::lock_guard lock(config_lock_);
  local_config_.window = Point{width, height};
  (void)save_local_config(kConfigFile, local_config_);  // logs success and failure itself
}

void App::set_login_and_save(const std::string& pid, const std::string& key) {
  std::lock_guard lock(config_lock_);
  local_config_.pid = pid;
  local_config_.key = key;
  (void)save_local_config(kConfigFile, local_config_);
}

void App::build_inventory(const common::PlayerInventory& inventory) {
  // The profile normally comes first; without one the name stays empty (it is only copied).
  std::string player_name;
  {
    std::lock_guard lock(profile_lock_);
    if (profile_) player_name = profile_->public_profile.name;
  }
  // Built with no lock held: the look-ups take the catalogue lock one card at a time.
  InventoryState built = build_inventory_state(
      inventory, [this](const std::string& id) { return card(id); }, std::move(player_name));
  std::lock_guard lock(inventory_lock_);
  // What the player sees keeps its order: the deck and the backpack as they were shown, the
  // backpack list sorted by the player's choice from the start.
  if (inventory_) {
    built.deck.order_like(inventory_->deck);
    built.backpack.order_like(inventory_->backpack);
    built.sort_key = inventory_->sort_key;
    built.sort_ascending = inventory_->sort_ascending;
  }
  // Rows are rebuilt after the previous order and sort settings have been copied in, so they
  // reflect them.
  built.rebuild_rows();
  inventory_ = std::move(built);
}

void App::set_inventory(std::optional<InventoryState> inventory) {
  std::lock_guard lock(inventory_lock_);
  inventory_ = std::move(inventory);
}

std::optional<InventoryState> App::inventory_copy() const {
  std::lock_guard lock(inventory_lock_);
  return inventory_;
}

void App::set_profile(std::shared_ptr<const common::PlayerProfile> profile) {
  std::lock_guard lock(profile_lock_);
  profile_ = std::move(profile);
}

std::shared_ptr<const common::PlayerProfile> App::profile() const {
  std::lock_guard lock(profile_lock_);
  return profile_;
}

void App::set_leaders(std::vector<LeaderEntry> leaders) {
  std::lock_guard lock(leaders_lock_);
  leaders_ = std::move(leaders);
}

std::vector<LeaderEntry> App::leaders() const {
  std::lock_guard lock(leaders_lock_);
  return leaders_;
}

std::string App::build_info() const {
  std::lock_guard lock(build_info_lock_);
  return build_info_;
}

// Copies the stored messages in the container's iteration order.
std::vector<TitleMessage> App::title_messages_copy() const {
  std::lock_guard lock(title_map_lock_);
  std::vector<TitleMessage> out;
  out.reserve(title_messages_.size());
  for (const auto& [text, message] : title_messages_) out.push_back(message);
  return out;
}

}  // namespace client::app
