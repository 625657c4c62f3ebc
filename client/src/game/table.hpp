// The client's picture of a running match: for each player a hero slot, a row of played cards, a
// hand and a deck. The table owns placement: it answers where a card is, takes cards out, puts
// them in with a pending move, and lays collections out on screen, turning pending moves into
// animations. It knows nothing of packets.
//
// Layout reads the screen size and the mouse position through a `Screen` value that the caller
// takes from the renderer on the render thread; the table itself never touches the window, so
// it can be laid out and checked without one. The table lives in the match scene's shared state
// and is touched only under that state's lock.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <span>
#include <string_view>
#include <utility>

#include "game/animation.hpp"
#include "game/client_card.hpp"
#include "game/client_collection.hpp"
#include "common.hpp"
#include "raylib.h"

namespace client::table {

inline constexpr std::string_view kTarget = "client::table";

// Values of ClientCard::after_move.
inline constexpr std::uint8_t kActionHide = 0;
inline constexpr std::uint8_t kActionShow = 1;
inline constexpr std::uint8_t kActionDrift = 2;

// What layout reads of the window: its size in pixels and the mouse position.
struct Screen {
  Vector2 size{};
  Vector2 mouse{};
};

// Card scales by screen width.
struct Scales {
  float own_hand = 0;
  float enemy_hand = 0;
  float row = 0;
  float mouse = 0;  // a card held on the mouse
  float deck = 0;   // the deck piles, continuous in the width
};
Scales scales_for_width(float width);

struct TableSide {
  std::optional<ClientCard> hero;
  ClientCollection row;
  ClientCollection hand;
  ClientCollection deck;  // normally invisible; the scene draws the pile
  std::optional<common::Id> player_id;
  std::int64_t score = 0;
  bool hand_laid_out = false;
};

enum class Side : std::uint8_t { Player, Enemy };

class Table {
 public:
  // The random source only picks the points of the Void anchor.
  Table();
  explicit Table(animation::Random random);

  TableSide enemy;
  TableSide player;

  TableSide& side(Side which) { return which == Side::Player ? player : enemy; }
  const TableSide& side(Side which) const { return which == Side::Player ? player : enemy; }

  // (player id, enemy id), or none while either is unset.
  std::optional<std::pair<common::Id, common::Id>> names() const;

  // Puts the card at the end of the collection `to` names with a pending move from -> to: owner
  // equal to the player id -> the player's side, any other owner -> the enemy's. Void and Mouse
  // hold no collection: the card is dropped and the error is logged.
  void add(std::optional<common::Location> from, common::Location to, ClientCard card);

  // Takes out the first card with this id, searching player row, hand, deck, then enemy row,
  // hand, deck; heroes are not searched. Finds nothing while either player id is unset.
  std::optional<ClientCard> remove(std::string_view id);

  // Where the first card with this id is, searching player row, enemy row, player hand, enemy
  // hand, player deck, enemy deck; Void when absent or while either player id is unset.
  common::Location find_location(std::string_view id) const;

  // Lays out what each location names, in order: a Deck -> both decks; a Hand or Row -> that
  // collection of the side its owner names; Void and Mouse -> nothing.
  void relayout(std::span<const common::Location> locations, const Screen& screen);
  void relayout(std::initializer_list<common::Location> locations, const Screen& screen) {
    relayout(std::span<const common::Location>(locations.begin(), locations.size()), screen);
  }

  void layout_row(Side which, const Screen& screen);
  void layout_hand(Side which, const Screen& screen);
  void layout_decks(const Screen& screen);
  // Both rows, both hands and the decks: what follows a batch of table changes.
  void layout_all(const Screen& screen);

  // The resting place of cards entering a location; rotation is always 0. Void gives a random
  // point of the screen at scale 1.
  CardTransform anchor(const common::Location& location, const Screen& screen);

 private:
  bool is_player(const common::Id& owner) const;
  TableSide& side_of(const common::Id& owner) { return is_player(owner) ? player : enemy; }
  bool names_set() const { return player.player_id && enemy.player_id; }

  animation::Random random_;
};

// Places the card at `start`, then schedules `animation`, or when none a one-step path to
// `target` taking `duration` seconds, after whatever it is doing (see animation::chain).
void animate(ClientCard& card, CardTransform start, CardTransform target, float duration,
             std::optional<animation::CardAnimation> animation = std::nullopt);

// Once the card's animation has finished, runs its after_move actions in order and empties the
// list: drift sets a Drift about the current position (radius 5, 2 px/s); any other value v sets
// visible to v != 0 and stops the card (Idle). Returns whether the actions ran.
bool run_after_move(ClientCard& card);

}  // namespace client::table
