// Immediate-mode GUI elements: every frame a scene builds plain GuiElement values and hands them
// to draw_element or draw_row, which draw them and report what the mouse did in a GuiResult.
// Nothing is retained between frames except what the Renderer keeps: checkbox and slider values
// by key.
//
// Sections: element types; results; constructors; layers and state; drawing.
//
// Every element carries the layer it is built for, and that alone decides whether it responds: it
// is active only while its layer equals the Renderer's current `layer`, which open modal windows
// raise. A screen builds its own controls on kBaseLayer and a modal window's content on the layer
// in force when the window is drawn, so whatever window is open, the screen beneath takes no
// input; no screen checks the layer itself. An inactive element draws in its plain colours and
// reports nothing.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "common.hpp"
#include "raylib.h"

namespace client::renderer {
struct Renderer;
}

namespace client::gui {

// The layer of a screen's own controls, beneath every window.
inline constexpr std::uint32_t kBaseLayer = 0;

// --- Element types ---

// 1 and 3 both centre the text in its box both ways.
enum class TextAlign : std::uint8_t { Left = 0, Centre = 1, Right = 2, Middle = 3 };

struct Checkbox {
  std::string key;
  Vector2 box_size{};
  Vector2 mark_size{};
  Color border{};
  Color mark{};
  Color border_hover{};
  bool initially_on = false;
  std::uint32_t layer = kBaseLayer;
};

struct Slider {
  std::string key;
  float handle_width = 0;
  float height = 0;
  float track_width = 0;
  float bar_height = 0;
  float initial_value = 0;  // 0..1
  Color handle{};
  Color handle_hover{};
  Color bar{};
  std::uint32_t layer = kBaseLayer;
};

struct Text {
  std::string text;
  std::string font;  // "play-24", "play-bold-34", ...
  std::uint32_t user_value = 0;  // free for the caller: not drawn
  float margin_before = 0;
  float margin_after = 0;
  std::array<std::uint8_t, 4> user_bytes{};  // free for the caller: not drawn
  Color colour{};
  Color hover_colour{};
  float fixed_width = 0;  // 0: margins plus the measured text
  TextAlign align = TextAlign::Left;
  std::uint32_t layer = 0;
};

struct Icon {
  std::string texture;
  float width = 0;
  float height = 0;
  float user_value = 0;  // free for the caller
  float margin_before = 0;
  float margin_after = 0;
  std::uint32_t layer = kBaseLayer;
};

struct Space {
  float width = 0;
};

struct Button {
  std::string label;
  std::string label_font;
  std::uint32_t label_user_value = 0;
  float label_margin_before = 0;
  float label_margin_after = 0;
  std::array<std::uint8_t, 4> label_user_bytes{};
  Color label_colour{};
  Color label_hover_colour{};
  float label_width = 0;  // fixed label width, 0 for automatic
  TextAlign label_align = TextAlign::Middle;
  std::optional<Icon> icon;  // drawn before the label
  std::array<float, 4> user_values{};  // free for the caller: not drawn
  float border_width = 0;
  Color border{};
  float roundness = 0;
  Color face{};
  Color face_hover{};
  std::uint32_t layer = 0;
};

inline constexpr float kDefaultSlotSize = 72;

struct ItemSlot {
  common::Item item;
  bool size_override = false;
  float size = kDefaultSlotSize;
  std::string picture;      // texture name; "item_unknown" stands in when missing
  std::string description;  // the item's display text, for the tooltip
  std::int64_t count = 0;
  bool highlighted = false;
  std::uint32_t layer = kBaseLayer;
};

using GuiElement = std::variant<Checkbox, Slider, Text, Icon, Space, Button, ItemSlot>;

// --- Results ---

enum class GuiResultKind : std::uint8_t {
  None = 0,
  Hovered = 1,
  Clicked = 2,
  Text = 3,       // current text of a text input
  Edited = 4,     // new text of a text input
  Submitted = 5,  // text of a text input when Enter was pressed
  SliderMoved = 6,
  Toggled = 7,
};

struct GuiResult {
  GuiResultKind kind = GuiResultKind::None;
  std::variant<std::monostate, std::string, float, bool> payload;
  float width = 0;  // negative when right-anchored

  bool is(GuiResultKind k) const { return kind == k; }
  // The payload as text, number or flag; empty, 0 or false when it holds something else.
  std::string_view text() const;
  float value() const;
  bool state() const;
};

struct RowResult {
  std::vector<GuiResult> results;  // one per element
  Vector2 end{};                   // where the next element would go
};

// --- Constructors ---

// Text in "play-<size>", both colours `colour`, no margins, centred in a box of `width` (0 for
// automatic).
Text text_element(std::uint32_t layer, int size, std::string text, Color colour, float width);
// As text_element in "play-bold-<size>", always opaque.
Text bold_text_element(std::uint32_t layer, int size, std::string text, Color colour, float width);
// An options-row label: "play-60", white, right-aligned in 400 pixels.
Text label(std::uint32_t layer, std::string text);

// A label with no visible face that turns red under the mouse.
Button text_button(std::uint32_t layer, std::string text);
// A small raised button in `face` with a white "play-20" or "play-24" label (other sizes use 24).
Button coloured_button(std::uint32_t layer, std::string text, Color face, int label_size);
// The blue raised button of dialogs and the loader.
Button blue_button(std::uint32_t layer, std::string text);
// The match screen's raised action buttons: 220-pixel labels with the given margins.
Button action_button(std::uint32_t layer, std::string text, Color face, float margin_before, float margin_after);

// --- Layers and state ---

// Whether what is built for `layer` takes input now: the one rule every element follows, and the
// test for a screen's own hit areas that are not elements (cards, list rows, squares).
bool active(const renderer::Renderer& renderer, std::uint32_t layer);

// Stores a slider value clamped to 0..1 (NaN counts as 0) and returns it.
float set_slider(renderer::Renderer& renderer, std::string_view key, float value, bool dragging);
void set_checkbox(renderer::Renderer& renderer, std::string_view key, bool state);

// --- Drawing ---

// Draws one element in a row slot at (x, y) of height `row_height` and reports the mouse on it.
// Right-anchored elements extend to the left of x and report a negative width; measure-only draws
// nothing, reads no input and skips the clip test.
GuiResult draw_element(renderer::Renderer& renderer, const GuiElement& element, float x, float y, float row_height,
                       bool right_anchored, bool measure_only);

// Draws elements left to right from (x, y). Unless `no_wrap`, an element that would reach the
// screen's right edge starts a new row at the starting x.
RowResult draw_row(renderer::Renderer& renderer, std::span<const GuiElement> elements, bool right_anchored, float x,
                   float y, float row_height, bool no_wrap);

// Tiles "bg_wood_dark" over the whole screen (fatal when the texture is missing).
void draw_wood_background(renderer::Renderer& renderer);

}  // namespace client::gui
