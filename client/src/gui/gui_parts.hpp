// Inside the GUI toolkit: the borrowed views of a Text or Icon, through which a Button draws its
// label and icon without copying them into new elements.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "gui/gui.hpp"

namespace client::gui {

// Colours the toolkit's parts share.
inline constexpr Color kWhite{255, 255, 255, 255};
inline constexpr Color kInk{43, 42, 40, 255};  // #2b2a28

struct TextParts {
  std::string_view text;
  std::string_view font;
  float margin_before = 0;
  float margin_after = 0;
  Color colour{};
  Color hover_colour{};
  float fixed_width = 0;
  TextAlign align = TextAlign::Left;
  std::uint32_t layer = kBaseLayer;
};

struct IconParts {
  std::string_view texture;
  float width = 0;
  float height = 0;
  float margin_before = 0;
  float margin_after = 0;
  std::uint32_t layer = kBaseLayer;
};

TextParts parts_of(const Text& text);
IconParts parts_of(const Icon& icon);
// A Button's label and icon as the Text and Icon it draws, on the button's layer.
TextParts label_parts(const Button& button);
IconParts icon_parts(const Button& button);

}  // namespace client::gui
