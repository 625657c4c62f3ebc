// GUI state that outlives a frame, kept in the Renderer by name: windows, scroll panels, text
// inputs, and the tooltip an element asks for during the frame. The code that reads and changes
// these lives in gui.cpp and windows.cpp.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

#include "game/animation.hpp"
#include "common.hpp"
#include "raylib.h"

namespace client::gui {

struct GuiWindow {
  std::optional<std::string> title;
  animation::CardAnimation animation;
  Rectangle rect{};
  Vector2 drag_offset{};
  float scale = 1.0f;
  bool open = true;
  bool has_close_button = false;
  bool has_collapse_button = false;
  bool collapsed = false;
  bool always_show_tab = false;
  bool dragging = false;
  bool modal = false;
  // The GUI frame the window was last drawn (or opened) in. A window not drawn in the last frame
  // belongs to no screen that is showing: it takes no input and does not raise the layer.
  std::uint64_t drawn_frame = 0;
  bool raises_layer = false;  // counted in the current layer
};

struct ScrollPanelState {
  std::string name;
  Rectangle bounds{};
  Rectangle content{};
  Rectangle view{};
  Vector2 scroll{};  // 0 or negative, as raygui keeps it
};

struct TextInputState {
  std::string name;
  std::string text;
  std::optional<std::string> placeholder;
  bool focused = false;
};

// What an item slot hands to the end-of-frame tooltip.
struct TooltipItem {
  common::Item item;
  std::string picture;
  std::string description;
  std::int64_t count = 0;
};

// What the wiki's recipe marker hands to it.
struct TooltipCard {
  common::Card card;
};

struct ItemTooltip {
  Vector2 anchor{};
  std::variant<TooltipItem, TooltipCard> subject;
};

}  // namespace client::gui
