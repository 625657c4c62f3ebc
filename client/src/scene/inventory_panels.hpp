// The two inventory panels that the inventory and market screens both draw: the item stacks
// (ItemsPanel) and the backpack list with the gold row, its sort buttons and filter
// (BackpackPanel). Each works on the App's InventoryState under the inventory lock, starts and
// ends drags there, draws the matching reward fly-in, and returns a copy of its drag state after
// the frame, so the calling screen can act on a drop in the same frame.
//
// Both are drawn every frame from the render thread while their screen is shown; neither takes
// the state lock, so a caller may hold none of the App's locks.
#pragma once

#include <memory>
#include <string>
#include <unordered_set>

#include "app/inventory_state.hpp"
#include "common.hpp"
#include "concurrent_container.hpp"
#include "game/client_card.hpp"
#include "raylib.h"

namespace client::renderer {
struct Renderer;
}

namespace client::scene::inventory {

inline constexpr float kPanelWidth = 344;
// Room the page and the panels keep at their right edge for a scroll bar.
inline constexpr float kScrollbarRoom = 12;
inline constexpr Color kSortFace{26, 84, 171, 255};  // #1a54ab: the face of the sort buttons

// Whether p lies in r, edges included.
inline bool inside(Vector2 p, Rectangle r) {
  return p.x >= r.x && p.x <= r.x + r.width && p.y >= r.y && p.y <= r.y + r.height;
}

// The item stacks in a scrolling grid of four slots a row; a press on a slot starts dragging a
// copy of its stack.
class ItemsPanel {
 public:
  explicit ItemsPanel(std::shared_ptr<common::AppContext> context);

  // Draws the panel with its top-left corner at (x, y), kPanelWidth wide; `Idle` while no
  // inventory has arrived.
  DragState<common::ItemStack> draw(float x, float y, float height);

 private:
  std::shared_ptr<common::AppContext> context_;
  std::unordered_set<std::string> unknown_logged_;  // item ids logged as unknown, once each
};

// The backpack as one row per (card type, rarity) under the gold row and the Q/T/R/N sort
// buttons, with a name filter. Only the rows inside the panel's view are built and drawn. A
// press on a row starts dragging a copy of one of its cards; key C over a row moves one copy to
// the deck.
class BackpackPanel {
 public:
  explicit BackpackPanel(std::shared_ptr<common::AppContext> context);

  // Draws the panel with its top-left corner at (x, y), kPanelWidth wide (the gold row and the
  // sort buttons sit above y); `Idle` while no inventory has arrived.
  DragState<ClientCard> draw(float x, float y, float height);

 private:
  std::shared_ptr<common::AppContext> context_;
  bool profile_missing_logged_ = false;  // log a missing profile once, not every frame
};

// Whether the player is typing into a text input: key C then types, it moves no card.
bool typing(const renderer::Renderer& r);

// Whether `name` contains `filter`, both compared in ASCII lower case; an empty filter matches.
bool name_matches(std::string_view name, std::string_view filter);

}  // namespace client::scene::inventory
