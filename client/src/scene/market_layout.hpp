// Geometry and small text rules of the market screen, apart from drawing so they can be tested
// alone.
//
// The goods frame starts at x = 840 and is half the screen wide, with five columns at fixed x up
// to 1640 + 300. That only fits windows of about 1,970 pixels and more; on narrower windows (the
// default 1336 x 900 among them) the frame ends 32 pixels inside the right edge and the columns
// keep their width ratios inside it, so the seller column and the paging buttons stay on screen.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "raylib.h"

namespace client::scene::market {

inline constexpr float kFrameLeft = 840;
inline constexpr float kRightMargin = 32;
inline constexpr std::size_t kColumns = 5;
// Price, Quantity, Good, Per unit, Seller: their x and widths where the full geometry fits.
inline constexpr std::array<float, kColumns> kColumnX{840, 1040, 1190, 1490, 1640};
inline constexpr std::array<float, kColumns> kColumnWidth{200, 150, 300, 150, 300};

struct MarketLayout {
  Rectangle frame{};  // the goods list and the drop zone for sales
  std::array<float, kColumns> column_x{};
  std::array<float, kColumns> column_width{};
  float highlight_x = 0;      // a row's highlight starts here (before the scroll offset) ...
  float highlight_width = 0;  // ... and is this wide
  bool scaled = false;        // the narrow-window geometry is in use
};

MarketLayout market_layout(float width, float height);

// price / q in single precision with exactly two decimals ("3.50", "2.33").
std::string per_unit_text(std::int64_t price, std::uint64_t q);

// The sell window's price: an optional sign and decimal digits as a signed 64-bit integer;
// anything else, an empty text or an overflow is 0.
std::int64_t parse_price(std::string_view text);

}  // namespace client::scene::market
