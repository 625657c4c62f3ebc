// Colour parsing, palettes and shading.
#include "renderer/color.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cstdint>

#include "app/fatal.hpp"

namespace client {

namespace {

// Parsed lazily by palette(), so a malformed constant stops the program on first use, not at
// startup.
constexpr std::string_view kGrey = "#393942";
constexpr std::string_view kBlue = "#0070dd";
constexpr std::string_view kPurple = "#a335ee";
constexpr std::string_view kOrange = "#ff8000";

// Gives the digit's value 0..15, or -1 for any other character so the caller can reject the
// string.
int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Truncates toward zero and clamps into a channel; NaN gives 0.
unsigned char to_channel(float value) {
  // The negated test sends negatives, zero and NaN alike to 0.
  if (!(value > 0.0f)) return 0;
  if (value >= 255.0f) return 255;
  return static_cast<unsigned char>(value);
}

}  // namespace

common::expected<Color, std::string> try_parse_hex(std::string_view text) {
  const std::size_t first = text.find_first_not_of('#');
  // The first non-'#' character must be at index 1: "ff0000" gives 0, "##ff0000" gives 2, and ""
  // or "###" give npos; each reports only the text after the hashes.
  if (first != 1) {
    const std::string_view rest = first == std::string_view::npos ? std::string_view{} : text.substr(first);
    return common::unexpected(fmt::format("Incorrect input hex {}", rest));
  }
  const auto failed = [&] { return common::unexpected(fmt::format("Cannot parse hex colour {}", text)); };
  // '#' plus six digits; short forms such as "#fff" are rejected.
  if (text.size() != 7) return failed();
  std::array<unsigned char, 3> channels{};
  for (std::size_t i = 0; i < channels.size(); ++i) {
    // Channel i reads positions 1 + 2i and 2 + 2i: for "#0070dd", blue reads "dd", 13 * 16 + 13 =
    // 221.
    const int high = hex_digit(text[1 + 2 * i]);
    const int low = hex_digit(text[2 + 2 * i]);
    if (high < 0 || low < 0) return failed();
    channels[i] = static_cast<unsigned char>(high * 16 + low);
  }
  return Color{channels[0], channels[1], channels[2], 255};
}

Color parse_hex(std::string_view text) {
  auto colour = try_parse_hex(text);
  if (!colour) fatal_exit("client::color", colour.error());
  return *colour;
}

namespace {

// Grey, blue, purple, orange: indexed by rarity, and by item tier minus one for tiers 2 to 4.
const std::array<Color, 4>& palette() {
  // A function-local static, parsed once on the first call.
  static const std::array<Color, 4> colours = {parse_hex(kGrey), parse_hex(kBlue), parse_hex(kPurple),
                                               parse_hex(kOrange)};
  return colours;
}

}  // namespace

Color rarity_colour(common::Rarity rarity) {
  const auto index = static_cast<std::size_t>(rarity);
  // Rarity values beyond the palette fall back to grey.
  return index < palette().size() ? palette()[index] : palette()[0];
}

Color item_colour(common::Item item) {
  const int tier = item.tier.value;
  // Tier 3 picks index 2, purple; tiers 1 or 5 give grey.
  return tier >= 2 && tier <= 4 ? palette()[static_cast<std::size_t>(tier - 1)] : palette()[0];
}

Color darken(Color colour, float factor) {
  return {to_channel(static_cast<float>(colour.r) * factor), to_channel(static_cast<float>(colour.g) * factor),
          to_channel(static_cast<float>(colour.b) * factor), colour.a};
}

Color lighten(Color colour, float factor) {
  const auto raise = [factor](unsigned char channel) {
    // Channel 100 with factor 0.5 gives 155 * 0.5 = 77.5, truncated to 77, so 177; the min
    // saturates factors above 1.
    const int step = to_channel(static_cast<float>(255 - channel) * factor);
    return static_cast<unsigned char>(std::min(255, channel + step));
  };
  return {raise(colour.r), raise(colour.g), raise(colour.b), colour.a};
}

}  // namespace client
