// The card wiki (its panel is the show room): every listed card type of the catalogue, grouped by
// tier and drawn at full size in a scrolling grid. Each card has a row of four rarity squares to
// pick the rarity it is shown in and, when craftable, a hammer marker whose tooltip shows the
// recipe. The screen only reads data the client holds; Escape and the back control leave it.
//
// The groups are built once, on the first update that finds a non-empty catalogue in the App, and
// kept until the program ends, so selections and animations survive leaving the screen.
// Fixture use (benchmarks, tests): register an App whose catalogue holds the cards, then call
// update once.
#pragma once

#include <cstddef>
#include <map>
#include <memory>
#include <mutex>
#include <span>
#include <string_view>
#include <vector>

#include "game/client_card.hpp"
#include "common.hpp"
#include "concurrent_container.hpp"
#include "raylib.h"
#include "scene/scene.hpp"

namespace client::scene::wiki {

struct WikiEntry {
  ClientCard card;
  common::Rarity selected = common::Rarity::Normal;  // the rarity the card is shown in
};

// Ascending by tier.
using WikiGroups = std::map<common::Tier, std::vector<WikiEntry>>;

// Every listed card except "Penalty", grouped by tier in catalogue order, then each group sorted
// stably by display name in byte order. Every entry starts at Normal.
WikiGroups build_groups(std::span<const common::Card> catalogue);

// Walks the card centres of one group's grid on a screen `screen_width` wide: the first card's
// left edge at 64, centres 272 apart, and a new row 456 lower once the next card would reach
// within 64 pixels of the right edge.
class CardGrid {
 public:
  // `top` is where the group's cards start (its header y + 128).
  CardGrid(float screen_width, float top);

  Vector2 centre() const { return centre_; }
  int rows() const { return rows_; }
  // Moves to the next card's place; `last` when the card just placed ends the group.
  void next(bool last);
  // Where the next group's header goes once every card is placed.
  float end_y() const;

  // How many rows a group of `count` cards takes.
  static int rows_for(std::size_t count, float screen_width);

 private:
  float screen_width_;
  float top_;
  Vector2 centre_;
  int rows_ = 1;
};

// Rarity square `index` (0 Normal to 3 Legendary) above the card centred at `centre`; index 4 is
// the recipe marker right of them.
Rectangle selector_square(Vector2 centre, int index);

class WikiScene final : public Scene {
 public:
  static constexpr std::string_view type_name = "client::scene::wiki::WikiScene";

  explicit WikiScene(std::shared_ptr<common::AppContext> context);

  // Builds the groups when needed; Escape goes back to the main menu.
  void update(float dt) override;
  // Draws the screen and handles the mouse.
  void draw() override;
  bool is_active(const app::State& state) const override;

  // A copy of the groups as they stand.
  WikiGroups groups() const;

 private:
  // Height of the scrolled content: fixed, unless the grid needs more.
  float content_height(float screen_width) const;

  std::shared_ptr<common::AppContext> context_;

  mutable std::mutex groups_lock_;
  WikiGroups groups_;  // guarded by groups_lock_
};

}  // namespace client::scene::wiki
