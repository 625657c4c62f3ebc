// The inventory page's pure pieces: the walks of the craft grid and the deck grid, the deck
// header, the craftable test, the deck sort and the upgrade stake buttons. Nothing here draws.
#pragma once

#include <cstdint>
#include <string>

#include "app/inventory_state.hpp"
#include "common.hpp"
#include "raylib.h"

namespace client::scene::inventory {

// Craft cards at scale 0.5, 136 apart, a new row 204 lower once a card's centre comes within
// 200 pixels of the right edge; every row break also moves everything below the grid down.
class CraftGrid {
 public:
  static constexpr float kStepX = 136;
  static constexpr float kStepY = 204;
  static constexpr float kReach = 200;

  CraftGrid(float screen_width, Vector2 first_centre);
  Vector2 centre() const { return centre_; }
  int breaks() const { return breaks_; }
  // After each card, the last one included.
  void next();

 private:
  float screen_width_;
  float first_x_;
  Vector2 centre_;
  int breaks_ = 0;
};

// Deck cards at scale 0.8 from (518.4, top), 212.8 apart, a new row 329.6 lower once the next
// step would reach the right edge.
class DeckGrid {
 public:
  static constexpr float kFirstX = 518.4f;
  static constexpr float kStepX = 212.8f;
  static constexpr float kStepY = 329.6f;

  DeckGrid(float screen_width, float first_y);
  Vector2 centre() const { return centre_; }
  void next();

 private:
  float screen_width_;
  Vector2 centre_;
};

// "Deck n/32", and its colour: #393942 for exactly 32 cards, #c23f10 otherwise.
std::string deck_header_text(std::size_t deck_cards);
Color deck_header_colour(std::size_t deck_cards);

// Whether the inventory holds the card's recipe: an empty recipe is craftable; a missing recipe,
// a missing item or no inventory is not.
bool craftable(const common::Card& card, const InventoryState* inventory);

enum class DeckSort : std::uint8_t { Rarity, Tier, Name };

// Rebuilds the deck's list from its map and sorts it stably, descending by the key.
void sort_deck(CardSet& deck, DeckSort key);

// The stake after one of the amount buttons (-1000, -100, -50, +50, +100, +1000): never below
// zero, saturating at the top.
std::int64_t adjust_amount(std::int64_t amount, std::int64_t delta);

// The chance as the try button shows it: shortest decimal form, then "%".
std::string chance_label(std::string_view try_text, float chance);

}  // namespace client::scene::inventory
