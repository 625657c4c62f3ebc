// Packet dispatch: one overload per packet the App acts on; the packets of the match screen are
// copied into the PvP scene's packet queue while a match runs; anything else is dropped.
//
// Each effect takes only the lock of the state it changes and releases it before the next, so
// the handler never nests locks itself (change_state nests the inventory lock and the socket
// lock inside the state lock on its own). Sounds, reward windows and loader texts are queued for
// the main thread, never produced here.
#include "network/packet_handler.hpp"

#include <algorithm>
#include <chrono>
#include <memory>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "app/app.hpp"
#include "app/asset_cache.hpp"
#include "app/wall_clock.hpp"
#include "game.hpp"
#include "lib.hpp"
#include "network/network.hpp"
#include "scene/inventory.hpp"
#include "scene/market.hpp"
#include "scene/pvp.hpp"
#include "word_case.hpp"

namespace client::app {

namespace {

namespace p = common::protocol;
using P = p::Packet;

template <class Service>
std::shared_ptr<Service> service(App& app) {
  return app.context()->services->service<Service>();
}

// Inflates and decodes a compressed payload. A damaged payload is logged and yields nothing:
// the packet is dropped and the connection goes on.
template <class T>
std::optional<T> unpack(std::string_view packet_name, const common::Bytes& compressed) {
  auto inflated = p::inflate(compressed.span());
  if (!inflated) {
    common::logging::error(kTarget, "Unable to inflate {}: {}", packet_name, inflated.error().text());
    return std::nullopt;
  }
  auto value = p::decode_value<T>(*inflated);
  if (!value) {
    common::logging::error(kTarget, "Unable to decode {}: {}", packet_name, value.error().text());
    return std::nullopt;
  }
  return std::move(*value);
}

// The text of a system message: a translation key or a plain text, used both as the error
// window's key and as the loader text.
std::string_view system_message_text(common::ServerSystemMessageKind kind) {
  using K = common::ServerSystemMessageKind;
  switch (kind) {
    case K::VersionMismatch: return "Invalid client version, please update";
    case K::DeckInvalid: return "error.deck_invalid";
    case K::NoGoldForPvp: return "error.no_gold_for_pvp";
    case K::NotEnoughGold: return "error.no_gold";
    case K::UnableToConnect: return "Unable to connect";
  }
  return "";
}

// The packets the match screen acts on. The queue takes nothing else: nobody would drain it.
template <class T>
constexpr bool kMatchPacket =
    std::is_same_v<T, P::GameFound> || std::is_same_v<T, P::GameEnemyPlacedBid> ||
    std::is_same_v<T, P::GameStarted> || std::is_same_v<T, P::GameRoundStart> ||
    std::is_same_v<T, P::GameNextTurn> || std::is_same_v<T, P::GamePlayerPassed> ||
    std::is_same_v<T, P::GameStateMutation> || std::is_same_v<T, P::GameRoundEnd> ||
    std::is_same_v<T, P::GameFinished> || std::is_same_v<T, P::Chat>;

void queue_for_pvp(App& app, const P& packet, bool new_match) {
  auto pvp = service<scene::pvp::PvpScene>(app);
  std::lock_guard lock(pvp->packet_lock);
  // Whatever an earlier match left behind must not replay into this one.
  if (new_match) pvp->packet_queue.clear();
  pvp->packet_queue.push_back(packet);
}

// One backpack copy of (type, rarity) leaves: of several, the last met in the map's order.
void remove_backpack_card(InventoryState& inventory, const common::Id& type, common::Rarity rarity) {
  auto& copies = inventory.backpack.map;
  auto last = copies.end();
  for (auto it = copies.begin(); it != copies.end(); ++it) {
    if (it->second.card.id == type && it->second.card.rarity == rarity) last = it;
  }
  if (last != copies.end()) copies.erase(last);
  inventory.backpack.rebuild_list();
  inventory.rebuild_rows();
}

// Each stack loses the count of the first pair naming its item, never below zero; emptied stacks
// leave and the index follows the stacks that remain.
void remove_items(InventoryState& inventory,
                  const std::vector<std::pair<common::Id, std::uint64_t>>& removed) {
  common::ItemCollection& items = inventory.items;
  for (common::ItemStack& stack : items.vec) {
    const auto named =
        std::ranges::find_if(removed, [&](const auto& entry) { return entry.first == stack.item.ty; });
    if (named == removed.end()) continue;
    stack.num = stack.num > named->second ? stack.num - named->second : 0;
  }
  std::erase_if(items.vec, [](const common::ItemStack& stack) { return stack.num == 0; });
  items.map.clear();
  // The first stack of an item is the one that counts, as when stacks are added.
  for (const common::ItemStack& stack : items.vec) items.map.try_emplace(stack.item.ty, stack.num);
}

// The first deck copy of (type, old rarity) in the map's order takes the new rarity.
void upgrade_deck_card(InventoryState& inventory, const common::Id& type, common::Rarity from,
                       common::Rarity to) {
  for (auto& [key, copy] : inventory.deck.map) {
    if (copy.card.id == type && copy.card.rarity == from) {
      copy.card.rarity = to;
      break;
    }
  }
  inventory.deck.rebuild_list();
}

void reset_upgrade_stake(App& app) {
  auto inventory_scene = service<scene::inventory::InventoryScene>(app);
  inventory_scene->upgrade_pending = false;  // the answer came: "Try" takes clicks again
  {
    std::lock_guard lock(inventory_scene->amount_lock);
    inventory_scene->amount = 0;
  }
  std::lock_guard lock(inventory_scene->chance_lock);
  inventory_scene->chance = 0.0f;
}

struct Dispatch {
  App& app;
  const P& packet;

  void operator()(const P::Pong& pong) const {
    // The value is the server's to choose: an extreme one must not overflow.
    service<network::NetworkManager>(app)->set_ping(common::game::saturating_sub(unix_millis_now(), pong.value));
  }

  void operator()(const P::ResponseOnlineCount& count) const {
    app.change_state([&](AppState& s) { s.online_count = count.value; });
  }

  void operator()(const P::InitResponse& response) const {
    const common::InitResponseMessage& message = response.value;
    std::optional<common::AssetsFile> unsaved;
    if (message.assets) {
      common::logging::debug(kTarget, "Server assets crc {}", message.assets_crc);
      auto dir = executable_dir();
      bool stored = false;
      if (!dir) {
        common::logging::error(kTarget, "Unable to save local assets: {}", dir.error());
      } else {
        // A failed store is logged by store_assets; the previous cache (if any) stays whole.
        stored = store_assets(*dir, *message.assets, message.assets_crc).has_value();
      }
      // Not cached: the player plays on it from memory, and the next start downloads it again.
      if (!stored) unsaved = *message.assets;
    }
    // Before the flag, so the main thread never loads an older cache in its place.
    keep_unsaved_bundle(std::move(unsaved));
    app.change_state([](AppState& s) {
      s.loaded.insert(LoadedPart::Init);
      s.assets_pending = true;
    });
  }

  void operator()(const P::HandshakeAuthRequired&) const {
    app.set_state(State::of(StateTag::AuthRequired));
  }

  void operator()(const P::HandshakeRequestError& refusal) const {
    app.change_state([&](AppState& s) { s.auth_error = refusal.value; });
  }

  void operator()(const P::HandshakeResponse& accepted) const {
    // The count is asked for before anything of the login is stored.
    service<network::NetworkManager>(app)->send(P{P::RequestOnlineCount{}});
    // Logged first: once the id is committed the frame loop may open the menu.
    common::logging::debug(kTarget, "Logged in as {}", accepted.id.value);
    app.change_state([&](AppState& s) { s.player_id = accepted.id; });
    app.set_login_and_save(accepted.id.value, accepted.key);
  }

  void operator()(const P::ServerSettings& settings_packet) const {
    const common::ServerSettingsMessage& settings = settings_packet.value;
    app.is_admin.store(settings.is_admin);
    std::vector<common::Card> cards = settings.cards;
    // Stable, so of two cards with one id the later in the list wins.
    std::stable_sort(cards.begin(), cards.end(),
                     [](const common::Card& a, const common::Card& b) { return a.id < b.id; });
    for (const common::Card& card : cards) {
      common::logging::debug(kTarget, "Got {}", card.id.value);
      app.put_card(card);
    }
    for (const common::Item& item : settings.items) {
      ItemRecord record;
      record.item = item;
      record.picture = "item_" + common::to_snake_case(item.ty.value);
      record.description = common::to_title_case(item.ty.value);
      record.count = 0;
      app.put_item(item.ty.value, std::move(record));
    }
    app.catalogue_revision.fetch_add(1);
    app.change_state([](AppState& s) { s.loaded.insert(LoadedPart::ServerAssets); });
  }

  void operator()(const P::InventoryOnUpdateCompressed& compressed) const {
    auto inventory = unpack<common::PlayerInventory>("InventoryOnUpdateCompressed", compressed.value);
    if (inventory) app.build_inventory(*inventory);
  }

  void operator()(const P::InventoryOnUpdate& update) const { app.build_inventory(update.value); }

  void operator()(const P::InventoryOnAddCard& added) const {
    // One reward window however many copies: the main thread adds one copy.
    app.push_event(ShowCardReward{added.id.value, added.rarity});
  }

  void operator()(const P::InventoryOnRemoveCard& removed) const {
    // One copy leaves whatever the count.
    app.edit_inventory(
        [&](InventoryState& inventory) { remove_backpack_card(inventory, removed.id, removed.rarity); });
  }

  void operator()(const P::InventoryOnAddItem& added) const {
    app.push_event(ShowItemReward{added.id.value, added.count});
  }

  void operator()(const P::InventoryOnRemoveItem& removed) const {
    app.edit_inventory(
        [&](InventoryState& inventory) { remove_items(inventory, {{removed.id, removed.count}}); });
  }

  void operator()(const P::InventoryOnRemoveItems& removed) const {
    app.edit_inventory([&](InventoryState& inventory) { remove_items(inventory, removed.value); });
  }

  void operator()(const P::OnUpdatePlayerProfile& update) const {
    app.set_profile(std::make_shared<const common::PlayerProfile>(update.value));
  }

  void operator()(const P::ServerTitleMessage& title) const {
    app.push_title(static_cast<std::uint8_t>(title.kind), title.text);
  }

  void operator()(const P::ServerSystemMessage& message) const {
    using K = common::ServerSystemMessageKind;
    const std::string text(system_message_text(message.value));
    if (message.value == K::VersionMismatch || message.value == K::UnableToConnect) {
      app.set_state(State::of(StateTag::SystemError));
      app.push_event(ShowLoader{text});
    } else {
      // A search the server refuses is over: the player is back in the menu, under the error,
      // rather than searching for ever behind it.
      const bool search_refused = message.value == K::DeckInvalid || message.value == K::NoGoldForPvp;
      app.change_state([&](AppState& s) {
        s.error = text;
        if (search_refused && s.state.is_search()) s.state = State::of(StateTag::MainMenu);
      });
    }
  }

  void operator()(const P::LeaderBoardResponse& leaders) const { app.set_leaders(leaders.value); }

  void operator()(const P::MarketResponseCompressed& compressed) const {
    auto lots = unpack<std::vector<common::MarketLot>>("MarketResponseCompressed", compressed.value);
    if (!lots) return;
    auto market = service<scene::market::MarketScene>(app);
    std::lock_guard lock(market->lots_lock);
    market->lots = std::move(*lots);
  }

  void operator()(const P::MarketBuyOk&) const { app.push_event(PlaySoundEvent{"gui_buy", 1.0f}); }

  void operator()(const P::MarketError& error) const {
    auto market = service<scene::market::MarketScene>(app);
    std::lock_guard lock(market->error_lock);
    market->last_error = error.value;
  }

  void operator()(const P::ResponseUpgradeCardSuccess& success) const {
    app.push_event(PlaySoundEvent{"gui_levelup", 1.5f});
    auto inventory_scene = service<scene::inventory::InventoryScene>(app);
    std::optional<common::Id> upgraded;
    {
      std::lock_guard lock(inventory_scene->upgrade_lock);
      if (inventory_scene->upgrade_card) {
        inventory_scene->upgrade_card->card.rarity = success.new_rarity;
        inventory_scene->upgrade_card->animation = animation::pop_in();  // the card bounces again
        upgraded = inventory_scene->upgrade_card->card.id;
      }
    }
    // The deck copy is matched by the upgrade window's card, which is what the player staked on.
    if (upgraded) {
      app.edit_inventory([&](InventoryState& inventory) {
        upgrade_deck_card(inventory, *upgraded, success.old_rarity, success.new_rarity);
      });
    }
    reset_upgrade_stake(app);
  }

  void operator()(const P::ResponseUpgradeCardFail&) const {
    app.push_event(PlaySoundEvent{"gui_fail", 0.3f});
    reset_upgrade_stake(app);
  }

  void operator()(const P::ResponseUpgradeCardChance& chance) const {
    auto inventory_scene = service<scene::inventory::InventoryScene>(app);
    std::lock_guard lock(inventory_scene->chance_lock);
    inventory_scene->chance = chance.value;
  }

  void operator()(const P::GameFound&) const {
    // The state is Pvp before the scene can see the packet.
    app.set_state(State::of(StateTag::Pvp));
    queue_for_pvp(app, packet, true);
  }

  // The other match packets while a match runs; every other packet the App does not act on.
  template <class Other>
  void operator()(const Other&) const {
    if constexpr (kMatchPacket<Other>) {
      // Outside a match nothing drains the queue; a late packet of a finished match is stale.
      if (app.snapshot().state.tag == StateTag::Pvp) {
        queue_for_pvp(app, packet, false);
        return;
      }
      common::logging::trace(kTarget, "Dropped {} outside a match", Other::kName);
    } else {
      common::logging::trace(kTarget, "Dropped {}: nothing handles it", Other::kName);
    }
  }
};

}  // namespace

void handle_packet(App& app, const P& packet) { std::visit(Dispatch{app, packet}, packet.v); }

}  // namespace client::app
