// Geometry and small text rules of the market screen, apart from drawing so they can be tested
// alone.
//
// The goods frame starts at x = 840 and is half the screen wide, with five columns at fixed x up
// to 1640 + 300. That only fits windows of about 1,970 pixels and more; on narrower windows (the
// default 1336 x 900 among them) the frame ends 32 pixels inside the right edge, so the seller
// column and the paging buttons stay on screen.
//
// Inside the frame the columns are fitted to what they show (fit_columns): each is as wide as
// its widest header or cell text and the spare width is shared in proportion to the fixed
// widths; when even that does not fit, the list's fonts shrink together down to 18 px, and only
// then are the Good and Seller texts shortened with an ellipsis.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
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

inline constexpr int kListFontSize = 24;
inline constexpr int kMinListFontSize = 18;
inline constexpr float kColumnGap = 8;  // between one column's text and the next, at 24 px
inline constexpr float kListScrollbarRoom = 12;  // the list's content is this much narrower
inline constexpr std::size_t kGoodColumn = 2;
inline constexpr std::size_t kSellerColumn = 4;

// What one column shows at a font size: its header (sort arrow included) and its widest cell.
struct ColumnNeed {
  float header = 0;
  float cell = 0;
};
using ColumnNeeds = std::array<ColumnNeed, kColumns>;

// The gap after a column's text at a font size: it shrinks with the font.
inline float column_gap(int size) { return kColumnGap * static_cast<float>(size) / kListFontSize; }

// One lot's cell texts, as a row shows them.
struct RowTexts {
  std::string_view price, quantity, name, each, seller;
  bool card_icon = false;  // a card's name follows its rarity icon
};

struct MarketColumns {
  std::array<float, kColumns> x{};
  std::array<float, kColumns> width{};
  int font_size = kListFontSize;  // of the headers and the cells alike
  bool shortened = false;         // Good and Seller cell texts are cut to their widths
};

// The columns for layout `l`, given what they need at each even font size from 24 down to 18
// (`needs` is asked for the sizes it tries). The fixed geometry stays where the window takes it
// and every text fits its column.
MarketColumns fit_columns(const MarketLayout& l, const std::function<ColumnNeeds(int size)>& needs);

// `text` cut at a character boundary and ended with "…" so that it measures at most
// `max_width`; unchanged when it fits; "…" alone when no character fits beside it.
std::string ellipsize(std::string_view text, float max_width,
                      const std::function<float(std::string_view)>& measure);

// price / q in single precision with exactly two decimals ("3.50", "2.33").
std::string per_unit_text(std::int64_t price, std::uint64_t q);

// The sell window's price: an optional sign and decimal digits as a signed 64-bit integer;
// anything else, an empty text or an overflow is 0.
std::int64_t parse_price(std::string_view text);

// Whether a lot may be listed at this price (1 to 999,999 gold).
inline bool price_in_range(std::int64_t price) { return price >= 1 && price <= 999'999; }

}  // namespace client::scene::market
