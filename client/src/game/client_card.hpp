// One card as the client shows it: the game data of a `Card` wrapped with everything the screens
// need to place and draw it (transform, running animation, pending table move, drawing flags) and
// the two names derived from its id, computed once when the card is built.
//
// The same type serves the match table, the inventory, the market, the wiki and the menu wall.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "game/animation.hpp"
#include "common.hpp"
#include "raylib.h"

namespace client {

// Unscaled card size in pixels; a card at scale s covers 256·s × 392·s around its centre.
inline constexpr float kCardWidth = 256;
inline constexpr float kCardHeight = 392;

// Where a card is drawn: its centre, its rotation in degrees and its scale.
struct CardTransform {
  Vector2 position{};
  float rotation = 0;
  float scale = 1;
};

// An extra shader for one card: effect name and uniform values.
using CardShader = animation::SpriteShader;

// The card's picture name: its id in snake case ("FireImp" -> "fire_imp").
std::string card_texture_key(const common::Card& card);

// The card's text when it has one, otherwise its id in title case ("FireImp" -> "Fire Imp").
std::string card_display_name(const common::Card& card);

struct ClientCard {
  using Clock = std::chrono::system_clock;

  // A card named `id` on screen: no pending move, nothing to do after moving, no shader
  // override, Idle, at (0, 0) with rotation 0, lifted, invisible, draw layer 1.
  ClientCard(std::string id, common::Card card, float scale = 1, Clock::time_point created_at = Clock::now());
  // The same, named by the card's own id.
  explicit ClientCard(common::Card card, float scale = 1);

  std::optional<common::Location> move_to;    // destination of a pending table move
  std::optional<common::Location> move_from;  // its source
  std::string id;                             // name of this copy; table look-ups match on it
  std::string texture_key;
  std::string display_name;
  common::Card card;
  std::vector<std::uint8_t> after_move;  // actions run once the animation has completed
  std::optional<CardShader> shader_override;
  animation::CardAnimation animation;
  CardTransform transform;
  Clock::time_point created_at;
  bool hovered = false;
  bool lifted = true;  // drawn with a drop shadow
  bool dragging = false;
  // The two options card drawing reads; everything else copies them unchanged.
  bool show_kind_icons = false;
  bool render_option = false;
  bool dimmed = false;
  bool visible = false;
  std::uint8_t draw_layer = 1;  // 1 normal, 2 raised
};

// A move is pending only while both its ends are known.
bool has_pending_move(const ClientCard& card);

}  // namespace client
