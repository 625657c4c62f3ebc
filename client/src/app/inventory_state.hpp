// The client's working copy of the player's inventory: the deck and the backpack as one
// ClientCard per copy owned, the item stacks, and the screen state the inventory and market
// screens share (drags, the backpack list and its sort order, the reward fly-ins).
//
// The server is the authority: a move changes the local copy at once and tells the server in the
// same step, and every inventory the server sends replaces the whole copy. Every operation here
// runs with the App's inventory lock held by the caller. Packets go out through a sender and the
// catalogues are reached through look-up functions, so nothing here needs a network or the App.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>
#include <vector>

#include "game/animation.hpp"
#include "game/client_card.hpp"
#include "common.hpp"
#include "protocol/mod.hpp"
#include "raylib.h"

namespace client::app {
struct State;
}

namespace client {

inline constexpr std::string_view kInventoryTarget = "client::inventory";

// Scale of every card built for the inventory screens.
inline constexpr float kInventoryCardScale = 0.5f;

// An inventory naming more copies than this keeps only the first ones: the counts come from the
// network and must not exhaust memory.
inline constexpr std::size_t kMaxInventoryCards = 10'000;

// Catalogue look-ups by type id; none for an id the catalogue does not hold.
using CardLookup = std::function<std::optional<common::Card>(const std::string& id)>;
using ItemLookup = std::function<std::optional<common::Item>(const std::string& id)>;
// Hands one packet to the network.
using PacketSender = std::function<void(common::protocol::Packet)>;

// Seven ASCII letters, each drawn from a-z and upper-cased with probability 1/2. Tells the copies
// of one card apart inside the client; never sent.
std::string make_local_key(animation::Random& random);

// The cards of one place (deck or backpack), one map entry per copy, keyed by the copy's
// local key, which is also the ClientCard's id.
struct CardSet {
  std::unordered_map<std::string, ClientCard> map;
  std::vector<ClientCard> list;  // display order

  // Sets the entry of card.id (replacing an earlier one) and appends the card to the list in
  // every case.
  void insert(ClientCard card);
  // Removes the entry and rebuilds the list from the map; an absent key changes nothing.
  bool erase(const std::string& key);
  // The list becomes the map's values in the map's iteration order.
  void rebuild_list();
  // Orders the list (stably) as `previous` showed the same cards: by where a copy of the same type
  // and rarity first stood there; types `previous` lacked go last. A new inventory from the server
  // then does not reshuffle what the player sees.
  void order_like(const CardSet& previous);
  void clear();
  bool contains(const std::string& key) const { return map.contains(key); }
  std::size_t size() const { return map.size(); }
};

// One line of the backpack list: every backpack copy of one (card type, rarity).
struct BackpackRow {
  common::Card card;
  std::string display_name;  // of `card`, kept so the list is not re-derived every frame
  std::vector<std::string> keys;
  std::uint64_t count = 0;
};

enum class BackpackSort : std::uint8_t { ByRarity = 0, ByCount = 1, ByTier = 2, ByName = 3 };

// Something being dragged with the mouse. Dropped lasts one frame: the screen owning the drop
// target acts on it, then the panel turns it back into Idle.
template <class T>
struct DragState {
  struct Idle {};
  struct Dragging {
    T value;
  };
  struct Dropped {
    T value;
    Vector2 position{};  // last position
  };
  std::variant<Idle, Dragging, Dropped> v;

  bool idle() const { return std::holds_alternative<Idle>(v); }
};

// A reward item flying in: only its position follows the animation.
struct ItemFlyIn {
  common::ItemStack stack;
  animation::CardAnimation animation;
  Vector2 position{};
};

struct InventoryState {
  DragState<ClientCard> card_drag;
  // A copy of the deck card being dragged. Kept here, not by the screen, so that a new
  // inventory from the server ends the drag with the copies it named.
  std::optional<ClientCard> deck_drag;
  DragState<common::ItemStack> item_drag;
  std::optional<ClientCard> new_card;  // the reward card flying in; only its position moves
  common::Id player_id;
  std::string player_name;
  CardSet deck;
  CardSet backpack;
  std::vector<BackpackRow> rows;  // the backpack list as shown
  common::ItemCollection items;
  bool is_fresh = false;
  std::int64_t updated = 0;
  std::optional<ItemFlyIn> item_reward;
  BackpackSort sort_key = BackpackSort::ByCount;
  bool sort_ascending = false;  // largest counts first
  // Set by move_row_to_deck, which runs while the backpack panel walks `rows`: the panel calls
  // rebuild_rows once it has finished drawing.
  bool rows_stale = false;

  std::size_t deck_count() const { return deck.size(); }

  // Groups the backpack by (type id, rarity) in the order of the backpack list, then sorts the
  // rows stably by sort_key, ascending or descending.
  void rebuild_rows();
  // The grouping alone, for a panel that finds no rows.
  void group_rows();

  // One copy of the row's card goes from the backpack to the deck under a fresh key; rows_stale
  // is set instead of regrouping.
  void move_row_to_deck(const BackpackRow& row, const PacketSender& send,
                        animation::Random& random = animation::default_random());
  // A dropped backpack copy goes to the deck under its own key; a key the backpack does not hold
  // (the copy of an inventory since replaced) moves and sends nothing.
  void move_dragged_to_deck(const ClientCard& card, const PacketSender& send);
  // A deck copy goes back to the backpack under its own key; likewise only a key the deck holds.
  void move_to_backpack(const ClientCard& card, const PacketSender& send);
  // Every deck copy goes back to the backpack; the server is told first.
  void empty_deck(const PacketSender& send);

  // A reward card joins the backpack and flies in from above the screen; the rows follow only
  // while a screen showing them is open (Inventory or Market). Unknown ids are logged and
  // skipped.
  void add_reward_card(const std::string& card_id, common::Rarity rarity, const CardLookup& cards,
                       const app::State& state, Vector2 screen_size,
                       animation::Random& random = animation::default_random());
  // Reward items merge into `items` (counts saturate) and fly in from above the screen.
  void add_reward_items(const std::string& item_id, std::uint64_t count, const ItemLookup& items_by_id,
                        Vector2 screen_size, animation::Random& random = animation::default_random());
};

// A fresh inventory state from the server's copy: one ClientCard per copy owned (scale 0.5, a
// fresh key each) in `deck` and `backpack`, the items and the other fields as received, and the
// screen state at its start values (no drag survives). Card types the catalogue does not know
// are logged and skipped. The caller puts the result in place of the previous state.
InventoryState build_inventory_state(const common::PlayerInventory& inventory, const CardLookup& cards,
                                     std::string player_name,
                                     animation::Random& random = animation::default_random());

}  // namespace client
