// Inside the GUI toolkit: the identity hasher and the borrowed views of a Text or Icon, through
// which a Button draws its label and icon without copying them into new elements.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "gui/gui.hpp"

namespace client::gui {

// Variant indices of GuiElement that start an identity.
inline constexpr std::uint64_t kTextVariant = 2;
inline constexpr std::uint64_t kIconVariant = 3;
static_assert(std::is_same_v<std::variant_alternative_t<kTextVariant, GuiElement>, Text>);
static_assert(std::is_same_v<std::variant_alternative_t<kIconVariant, GuiElement>, Icon>);

// FNV-1a over a canonical byte form of the fields: strings with their length, sizes rounded to
// thousandths of a pixel, integers as 8 little-endian bytes.
class IdentityHasher {
 public:
  void bytes(const void* data, std::size_t size);
  void u64(std::uint64_t v);
  void size(float v);
  void text(std::string_view s);
  void colour(Color c);
  std::uint64_t value() const { return state_; }

 private:
  std::uint64_t state_ = 0xcbf29ce484222325ULL;  // FNV-1a 64 offset basis
};

struct TextParts {
  std::string_view text;
  std::string_view font;
  std::uint32_t user_value = 0;
  float margin_before = 0;
  float margin_after = 0;
  std::array<std::uint8_t, 4> user_bytes{};
  Color colour{};
  Color hover_colour{};
  float fixed_width = 0;
  TextAlign align = TextAlign::Left;
  std::uint32_t layer = 0;
};

struct IconParts {
  std::string_view texture;
  float width = 0;
  float height = 0;
  float user_value = 0;
  float margin_before = 0;
  float margin_after = 0;
};

// Each starts with the element's variant index, so equal fields of different kinds differ.
std::uint64_t identity(const TextParts& text);
std::uint64_t identity(const IconParts& icon);
std::uint64_t identity(const Checkbox& checkbox);
std::uint64_t identity(const Slider& slider);
std::uint64_t identity(const Text& text);
std::uint64_t identity(const Icon& icon);
std::uint64_t identity(const Space& space);
std::uint64_t identity(const Button& button);
std::uint64_t identity(const ItemSlot& slot);
TextParts parts_of(const Text& text);
IconParts parts_of(const Icon& icon);
// A Button's label as the Text it draws, on the given layer.
TextParts label_parts(const Button& button, std::uint32_t layer);

}  // namespace client::gui
