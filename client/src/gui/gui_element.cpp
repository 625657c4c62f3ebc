// GUI element values without drawing: the constructors scenes use, the identity hash that keys
// an element's layer, and the checkbox and slider state kept in the Renderer.
#include <bit>
#include <cmath>
#include <cstring>
#include <string>
#include <utility>

#include "renderer/color.hpp"
#include "gui/gui.hpp"
#include "gui/gui_identity.hpp"
#include "renderer/renderer.hpp"

namespace client::gui {

namespace {

constexpr Color kWhite{255, 255, 255, 255};
constexpr Color kNone{0, 0, 0, 0};
constexpr Color kTextButtonHover{212, 21, 59, 255};   // #d4153b
constexpr Color kColouredBorder{57, 57, 66, 255};     // #393942
constexpr Color kBlueBorder{13, 42, 85, 255};         // #0d2a55
constexpr Color kBlueFace{26, 84, 171, 255};          // #1a54ab
constexpr Color kBlueFaceHover{20, 67, 136, 255};     // #144388

std::string font_name(std::string_view family, int size) {
  std::string name(family);
  name += '-';
  name += std::to_string(size);
  return name;
}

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
  t.align = TextAlign::Middle;
  t.layer = layer;
  return t;
}

Text bold_text_element(std::uint32_t layer, int size, std::string text, Color colour, float width) {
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
  t.fixed_width = 400;
  t.align = TextAlign::Right;
  t.layer = layer;
  return t;
}

Button text_button(std::uint32_t layer, std::string text) {
  Button b = raised_label_button(layer, std::move(text), "play-64");
  b.label_hover_colour = kTextButtonHover;
  b.border = kNone;
  b.face = kNone;
  b.face_hover = kNone;
  return b;
}

Button coloured_button(std::uint32_t layer, std::string text, Color face, int label_size) {
  Button b = raised_label_button(layer, std::move(text), label_size == 20 ? "play-20" : "play-24");
  b.label_margin_before = 15;
  b.label_margin_after = 15;
  b.border_width = 2;
  b.border = kColouredBorder;
  b.roundness = 2;
  b.face = face;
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

// --- Identity ---

void IdentityHasher::bytes(const void* data, std::size_t size) {
  const auto* p = static_cast<const unsigned char*>(data);
  for (std::size_t i = 0; i < size; ++i) {
    state_ ^= p[i];
    state_ *= 0x100000001b3ULL;  // FNV-1a 64 prime
  }
}

void IdentityHasher::u64(std::uint64_t v) {
  unsigned char b[8];
  for (int i = 0; i < 8; ++i) b[i] = static_cast<unsigned char>(v >> (8 * i));
  bytes(b, sizeof b);
}

void IdentityHasher::size(float v) {
  // Thousandths of a pixel; non-finite values each get a fixed code of their own.
  if (std::isnan(v)) return u64(0x7ff8000000000001ULL);
  if (std::isinf(v)) return u64(v > 0 ? 0x7ff0000000000001ULL : 0xfff0000000000001ULL);
  const double scaled = static_cast<double>(v) * 1000.0;
  if (scaled >= 9.0e18 || scaled <= -9.0e18) return u64(std::bit_cast<std::uint64_t>(static_cast<double>(v)));
  u64(static_cast<std::uint64_t>(std::llround(scaled)));
}

void IdentityHasher::text(std::string_view s) {
  u64(s.size());
  bytes(s.data(), s.size());
}

void IdentityHasher::colour(Color c) {
  const unsigned char b[4] = {c.r, c.g, c.b, c.a};
  bytes(b, sizeof b);
}

std::uint64_t identity(const TextParts& t) {
  IdentityHasher h;
  h.u64(kTextVariant);
  h.text(t.text);
  h.text(t.font);
  h.u64(t.user_value);
  h.size(t.margin_before);
  h.size(t.margin_after);
  h.bytes(t.user_bytes.data(), t.user_bytes.size());
  h.colour(t.colour);
  h.colour(t.hover_colour);
  h.size(t.fixed_width);
  h.u64(static_cast<std::uint8_t>(t.align));
  h.u64(t.layer);
  return h.value();
}

std::uint64_t identity(const IconParts& icon) {
  IdentityHasher h;
  h.u64(kIconVariant);
  h.text(icon.texture);
  h.size(icon.width);
  h.size(icon.height);
  h.size(icon.user_value);
  h.size(icon.margin_before);
  h.size(icon.margin_after);
  return h.value();
}

TextParts parts_of(const Text& t) {
  return TextParts{t.text,        t.font,   t.user_value,   t.margin_before, t.margin_after, t.user_bytes,
                   t.colour,      t.hover_colour, t.fixed_width, t.align,  t.layer};
}

IconParts parts_of(const Icon& i) {
  return IconParts{i.texture, i.width, i.height, i.user_value, i.margin_before, i.margin_after};
}

TextParts label_parts(const Button& b, std::uint32_t layer) {
  return TextParts{b.label,       b.label_font,       b.label_user_value, b.label_margin_before,
                   b.label_margin_after, b.label_user_bytes, b.label_colour, b.label_hover_colour,
                   b.label_width, b.label_align,      layer};
}

std::uint64_t identity(const Checkbox& c) {
  IdentityHasher h;
  h.u64(0);
  h.text(c.key);
  h.size(c.box_size.x);
  h.size(c.box_size.y);
  h.size(c.mark_size.x);
  h.size(c.mark_size.y);
  h.colour(c.border);
  h.colour(c.mark);
  h.colour(c.border_hover);
  h.u64(c.initially_on);
  return h.value();
}

std::uint64_t identity(const Slider& s) {
  IdentityHasher h;
  h.u64(1);
  h.text(s.key);
  h.size(s.handle_width);
  h.size(s.height);
  h.size(s.track_width);
  h.size(s.bar_height);
  h.size(s.initial_value);
  h.colour(s.handle);
  h.colour(s.handle_hover);
  h.colour(s.bar);
  return h.value();
}

std::uint64_t identity(const Space& s) {
  IdentityHasher h;
  h.u64(4);
  h.size(s.width);
  return h.value();
}

std::uint64_t identity(const Button& b) {
  IdentityHasher h;
  h.u64(5);
  h.text(b.label);
  h.text(b.label_font);
  h.u64(b.label_user_value);
  h.size(b.label_margin_before);
  h.size(b.label_margin_after);
  h.bytes(b.label_user_bytes.data(), b.label_user_bytes.size());
  h.colour(b.label_colour);
  h.colour(b.label_hover_colour);
  h.size(b.label_width);
  h.u64(static_cast<std::uint8_t>(b.label_align));
  h.u64(b.icon.has_value());
  if (b.icon) h.u64(identity(parts_of(*b.icon)));
  for (float v : b.user_values) h.size(v);
  h.size(b.border_width);
  h.colour(b.border);
  h.size(b.roundness);
  h.colour(b.face);
  h.colour(b.face_hover);
  h.u64(b.layer);
  return h.value();
}

std::uint64_t identity(const ItemSlot& slot) {
  IdentityHasher h;
  h.u64(6);
  h.text(slot.item.ty.str());
  h.u64(static_cast<std::uint16_t>(slot.item.tier.value));
  h.u64(slot.item.recipe.has_value());
  if (slot.item.recipe) {
    h.u64(slot.item.recipe->size());
    for (const auto& [id, quantity] : *slot.item.recipe) {
      h.text(id.str());
      h.u64(quantity);
    }
  }
  h.u64(slot.size_override);
  h.size(slot.size);
  h.text(slot.picture);
  h.text(slot.description);
  h.u64(static_cast<std::uint64_t>(slot.count));
  h.u64(slot.highlighted);
  return h.value();
}

std::uint64_t identity(const Text& t) { return identity(parts_of(t)); }
std::uint64_t identity(const Icon& i) { return identity(parts_of(i)); }

std::uint64_t element_hash(const GuiElement& element) {
  return std::visit([](const auto& e) { return identity(e); }, element);
}

std::uint32_t element_layer(renderer::Renderer& renderer, std::uint64_t hash) {
  return renderer.element_layers.try_emplace(hash, renderer.layer).first->second;
}

float set_slider(renderer::Renderer& renderer, std::string_view key, float value, bool dragging) {
  const float clamped = value > 1.0f ? 1.0f : (value > 0.0f ? value : 0.0f);  // NaN fails both tests
  auto found = renderer.sliders.find(key);
  if (found == renderer.sliders.end()) {
    renderer.sliders.emplace(std::string(key), std::pair{clamped, dragging});
  } else {
    found->second = {clamped, dragging};
  }
  return clamped;
}

void set_checkbox(renderer::Renderer& renderer, std::string_view key, bool state) {
  auto found = renderer.checkboxes.find(key);
  if (found == renderer.checkboxes.end()) {
    renderer.checkboxes.emplace(std::string(key), state);
  } else {
    found->second = state;
  }
}

}  // namespace client::gui
