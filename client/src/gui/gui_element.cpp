// GUI element values without drawing: the constructors scenes use, the parts a Button draws, the
// layer rule, and the checkbox and slider state kept in the Renderer.
#include <cmath>
#include <string>
#include <utility>

#include "renderer/color.hpp"
#include "gui/gui.hpp"
#include "gui/gui_parts.hpp"
#include "renderer/renderer.hpp"

namespace client::gui {

namespace {

// Fully transparent: text_button uses it so the face, its edge and the border draw nothing.
constexpr Color kNone{0, 0, 0, 0};
constexpr Color kTextButtonHover{212, 21, 59, 255};   // #d4153b
constexpr Color kColouredBorder{57, 57, 66, 255};     // #393942
constexpr Color kBlueBorder{13, 42, 85, 255};         // #0d2a55
constexpr Color kBlueFace{26, 84, 171, 255};          // #1a54ab
constexpr Color kBlueFaceHover{20, 67, 136, 255};     // #144388

// Example: "play" and 24 give "play-24".
std::string font_name(std::string_view family, int size) {
  std::string name(family);
  name += '-';
  name += std::to_string(size);
  return name;
}

// The base of all button constructors: a white label in both states, Middle alignment and the
// given layer. Border width, roundness and face colours stay at their defaults until the caller
// sets them.
Button raised_label_button(std::uint32_t layer, std::string text, std::string font) {
  Button b;
  b.label = std::move(text);
  b.label_font = std::move(font);
  b.label_colour = kWhite;
  b.label_hover_colour = kWhite;
  b.label_align = TextAlign::Middle;
  b.layer = layer;
  return b;
}

Color opaque(Color c) {
  c.a = 255;
  return c;
}

}  // namespace

std::string_view GuiResult::text() const {
  // Each accessor returns its type's default when the payload holds another alternative.
  const auto* s = std::get_if<std::string>(&payload);
  return s ? std::string_view(*s) : std::string_view();
}

float GuiResult::value() const {
  const auto* v = std::get_if<float>(&payload);
  return v ? *v : 0.0f;
}

bool GuiResult::state() const {
  const auto* v = std::get_if<bool>(&payload);
  return v ? *v : false;
}

Text text_element(std::uint32_t layer, int size, std::string text, Color colour, float width) {
  Text t;
  t.text = std::move(text);
  t.font = font_name("play", size);
  t.colour = colour;
  t.hover_colour = colour;
  t.fixed_width = width;
  // Middle draws exactly like Centre.
  t.align = TextAlign::Middle;
  t.layer = layer;
  return t;
}

Text bold_text_element(std::uint32_t layer, int size, std::string text, Color colour, float width) {
  // Opacity is applied before building, and the font is replaced afterwards because text_element
  // always names the regular family.
  Text t = text_element(layer, size, std::move(text), opaque(colour), width);
  t.font = font_name("play-bold", size);
  return t;
}

Text label(std::uint32_t layer, std::string text) {
  Text t;
  t.text = std::move(text);
  t.font = "play-60";
  t.colour = kWhite;
  t.hover_colour = kWhite;
  // With a fixed width, text_width ignores margins, so this label is always 400 wide.
  t.fixed_width = 400;
  t.align = TextAlign::Right;
  t.layer = layer;
  return t;
}

Button text_button(std::uint32_t layer, std::string text) {
  Button b = raised_label_button(layer, std::move(text), "play-64");
  b.label_hover_colour = kTextButtonHover;
  // Border width stays 0 from raised_label_button, so only the label is seen.
  b.border = kNone;
  b.face = kNone;
  b.face_hover = kNone;
  return b;
}

Button coloured_button(std::uint32_t layer, std::string text, Color face, int label_size) {
  // Any size other than 20 gets "play-24".
  Button b = raised_label_button(layer, std::move(text), label_size == 20 ? "play-20" : "play-24");
  b.label_margin_before = 15;
  b.label_margin_after = 15;
  b.border_width = 2;
  b.border = kColouredBorder;
  b.roundness = 2;
  b.face = face;
  // Hover darkens the face and forces full opacity, so a translucent face turns solid under the
  // mouse.
  b.face_hover = opaque(darken(face, 0.8f));
  return b;
}

Button blue_button(std::uint32_t layer, std::string text) {
  Button b = raised_label_button(layer, std::move(text), "play-34");
  b.label_margin_before = 15;
  b.label_margin_after = 15;
  b.border_width = 4;
  b.border = kBlueBorder;
  b.roundness = 5;
  b.face = kBlueFace;
  b.face_hover = kBlueFaceHover;
  return b;
}

Button action_button(std::uint32_t layer, std::string text, Color face, float margin_before, float margin_after) {
  Button b = raised_label_button(layer, std::move(text), "play-34");
  b.label_margin_before = margin_before;
  b.label_margin_after = margin_after;
  b.label_width = 220;
  b.border_width = 4;
  b.border = opaque(darken(face, 0.5f));
  b.roundness = 5;
  b.face = face;
  b.face_hover = opaque(darken(face, 0.8f));
  return b;
}

// --- Parts ---

TextParts parts_of(const Text& t) {
  // The caller-only fields are left out, since drawing never reads them.
  return TextParts{t.text,         t.font,        t.margin_before, t.margin_after, t.colour,
                   t.hover_colour, t.fixed_width, t.align,         t.layer};
}

IconParts parts_of(const Icon& i) {
  return IconParts{i.texture, i.width, i.height, i.margin_before, i.margin_after, i.layer};
}

TextParts label_parts(const Button& b) {
  return TextParts{b.label,        b.label_font,        b.label_margin_before, b.label_margin_after, b.label_colour,
                   b.label_hover_colour, b.label_width, b.label_align,         b.layer};
}

IconParts icon_parts(const Button& b) {
  // Dereferences the icon unchecked, so it must be called only when the button has one, as
  // parts_of_button does.
  IconParts parts = parts_of(*b.icon);
  // The icon answers to the button's layer, whatever layer its own Icon value carried.
  parts.layer = b.layer;
  return parts;
}

// Strict equality: an element on any other layer, lower or higher, is inactive.
bool active(const renderer::Renderer& renderer, std::uint32_t layer) { return layer == renderer.layer; }

float set_slider(renderer::Renderer& renderer, std::string_view key, float value, bool dragging) {
  // Example: 1.3 stores 1, -0.2 stores 0, and NaN fails both comparisons and stores 0.
  const float clamped = value > 1.0f ? 1.0f : (value > 0.0f ? value : 0.0f);  // NaN fails both tests
  auto found = renderer.sliders.find(key);
  if (found == renderer.sliders.end()) {
    // The lookup takes the key as a view, but storing needs an owned string.
    renderer.sliders.emplace(std::string(key), std::pair{clamped, dragging});
  } else {
    found->second = {clamped, dragging};
  }
  return clamped;
}

void set_checkbox(renderer::Renderer& renderer, std::string_view key, bool state) {
  // Setting a key before its first draw means draw_checkbox finds it and never uses initially_on.
  auto found = renderer.checkboxes.find(key);
  if (found == renderer.checkboxes.end()) {
    renderer.checkboxes.emplace(std::string(key), state);
  } else {
    found->second = state;
  }
}

}  // namespace client::gui
