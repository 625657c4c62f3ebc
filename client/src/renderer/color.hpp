// Colours: "#rrggbb" strings to raylib colours, the rarity and item-tier palettes, and the two
// shading rules that give buttons their raised look.
#pragma once

#include <string>
#include <string_view>

#include "common.hpp"
#include "expected.hpp"
#include "raylib.h"

namespace client {

// "#" and three two-digit hexadecimal numbers (either letter case); alpha is 255. The error text
// is what parse_hex reports before stopping the program.
common::expected<Color, std::string> try_parse_hex(std::string_view text);

// Colour strings are constants of the program, so a malformed one is a programming error: logs
// "Incorrect input hex {rest}" (missing or repeated "#") or a parse failure at error level with
// target "client::color" and exits with status 1.
Color parse_hex(std::string_view text);

Color rarity_colour(common::Rarity rarity);

// By the item's tier: 2 blue, 3 purple, 4 orange, anything else grey.
Color item_colour(common::Item item);

// Each of r, g, b times `factor` (single precision), truncated and clamped to 0..255.
Color darken(Color colour, float factor);

// Each of r, g, b plus the truncated (255 - channel) * `factor`, saturating at 255.
Color lighten(Color colour, float factor);

}  // namespace client
