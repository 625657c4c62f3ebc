// Market screen geometry (the full layout where it fits, the scaled one where it does not), the
// columns fitted to their texts, the per-unit price text, the sell window's price parsing and the
// ellipsis.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "scene/market_layout.hpp"

namespace market_layout_test {

using client::scene::market::ColumnNeeds;
using client::scene::market::ellipsize;
using client::scene::market::fit_columns;
using client::scene::market::market_layout;
using client::scene::market::parse_price;
using client::scene::market::per_unit_text;

TEST(MarketLayout, WideWindowsKeepTheFullGeometry) {
  const auto l = market_layout(2400, 1200);
  EXPECT_FALSE(l.scaled);
  EXPECT_FLOAT_EQ(l.frame.x, 840);
  EXPECT_FLOAT_EQ(l.frame.y, 240);
  EXPECT_FLOAT_EQ(l.frame.width, 1200);
  EXPECT_FLOAT_EQ(l.frame.height, 840);
  EXPECT_EQ(l.column_x, (std::array<float, 5>{840, 1040, 1190, 1490, 1640}));
  EXPECT_FLOAT_EQ(l.highlight_x, 880);
  EXPECT_FLOAT_EQ(l.highlight_width, 1148);
}

TEST(MarketLayout, NarrowWindowsEndTheFrameInsideTheWindow) {
  struct Case {
    float w, h;
  };
  for (const Case c : {Case{1336, 900}, Case{1920, 1080}}) {
    const auto l = market_layout(c.w, c.h);
    SCOPED_TRACE(c.w);
    EXPECT_TRUE(l.scaled);
    EXPECT_FLOAT_EQ(l.frame.x, 840);
    EXPECT_FLOAT_EQ(l.frame.x + l.frame.width, c.w - 32);
    EXPECT_FLOAT_EQ(l.frame.y, 0.2f * c.h);
    EXPECT_FLOAT_EQ(l.frame.height, 0.7f * c.h);
    // The columns keep the widths' ratios 200 : 150 : 300 : 150 : 300 and fill the frame.
    const float unit = l.frame.width / 1100;
    EXPECT_FLOAT_EQ(l.column_x[0], 840);
    EXPECT_NEAR(l.column_x[1], 840 + 200 * unit, 1e-3);
    EXPECT_NEAR(l.column_x[2], 840 + 350 * unit, 1e-3);
    EXPECT_NEAR(l.column_x[3], 840 + 650 * unit, 1e-3);
    EXPECT_NEAR(l.column_x[4], 840 + 800 * unit, 1e-3);
    EXPECT_NEAR(l.column_x[4] + l.column_width[4], c.w - 32, 1e-3);
    EXPECT_NEAR(l.highlight_x + l.highlight_width, c.w - 32 - 12, 1e-3);
  }
  // At the default window the seller column starts on screen, well before the edge.
  const auto def = market_layout(1336, 900);
  EXPECT_NEAR(def.column_x[4], 840 + 800 * 464.0f / 1100, 1e-3);
}

TEST(MarketLayout, PerUnitPriceHasTwoDecimals) {
  EXPECT_EQ(per_unit_text(7, 2), "3.50");
  EXPECT_EQ(per_unit_text(7, 3), "2.33");
  EXPECT_EQ(per_unit_text(2, 3), "0.67");
  EXPECT_EQ(per_unit_text(999'999, 1), "999999.00");
}

TEST(MarketLayout, PriceTextParsesAsASignedInteger) {
  struct Case {
    const char* text;
    std::int64_t value;
  };
  for (const Case c : {Case{"5", 5}, Case{"+5", 5}, Case{"-5", -5}, Case{"1000000", 1'000'000},
                       Case{"", 0}, Case{"+", 0}, Case{"-", 0}, Case{"+-5", 0}, Case{"5a", 0},
                       Case{" 5", 0}, Case{"1.5", 0}, Case{"99999999999999999999", 0},
                       Case{"9223372036854775807", INT64_MAX}}) {
    EXPECT_EQ(parse_price(c.text), c.value) << '"' << c.text << '"';
  }
}

// Needs that scale with the font: each column's header and cell at 24 px, times size / 24.
ColumnNeeds scaled_needs(const std::array<float, 5>& header, const std::array<float, 5>& cell, int size) {
  ColumnNeeds n{};
  for (std::size_t i = 0; i < 5; ++i) n[i] = {header[i] * size / 24, cell[i] * size / 24};
  return n;
}

TEST(MarketColumns, MeasuredWidthsThenSmallerFontsThenShortenedTexts) {
  // At 1336 x 900 the frame is 464 wide and the list 452; every column needs a gap after its text,
  // 8 px at 24 px and smaller with the font.
  const auto l = market_layout(1336, 900);
  const std::array<float, 5> headers{60, 70, 60, 60, 60};
  struct Case {
    const char* name;
    std::array<float, 5> cell;
    int size;
    bool shortened;
    std::array<float, 5> width;
  } cases[] = {
      // 350 needed: the spare 102 is shared 200:150:300:150:300.
      {"measured plus spare", {50, 40, 50, 50, 50}, 24, false,
       {68 + 102 * 200 / 1100.0f, 78 + 102 * 150 / 1100.0f, 68 + 102 * 300 / 1100.0f, 68 + 102 * 150 / 1100.0f,
        68 + 102 * 300 / 1100.0f}},
      // 510 at 24 and 467.5 at 22 with their gaps; at 20 the gaps are 6.67 and 27 is spare.
      {"fonts shrink together", {100, 70, 120, 80, 100}, 20, false,
       {90 + 27 * 200 / 1100.0f, 65 + 27 * 150 / 1100.0f, 106.667f + 27 * 300 / 1100.0f,
        73.333f + 27 * 150 / 1100.0f, 90 + 27 * 300 / 1100.0f}},
      // At 18 (gaps 6) the others take 205.5; Good and Seller share 246.5 alike.
      {"Good and Seller shortened", {100, 70, 400, 80, 300}, 18, true, {81, 58.5f, 123.25f, 66, 123.25f}},
  };
  for (const Case& c : cases) {
    const auto cols = fit_columns(l, [&](int size) { return scaled_needs(headers, c.cell, size); });
    EXPECT_EQ(cols.font_size, c.size) << c.name;
    EXPECT_EQ(cols.shortened, c.shortened) << c.name;
    float x = 840;
    for (std::size_t i = 0; i < 5; ++i) {
      EXPECT_NEAR(cols.x[i], x, 0.05f) << c.name << " column " << i;
      EXPECT_NEAR(cols.width[i], c.width[i], 0.05f) << c.name << " column " << i;
      x += cols.width[i];
    }
    EXPECT_NEAR(x, 840 + 452, 0.05f) << c.name << ": the list's width is used up";
  }

  // The fixed geometry where the window and the texts take it.
  const auto wide = fit_columns(market_layout(2400, 900), [&](int size) {
    return scaled_needs(headers, {50, 40, 50, 50, 50}, size);
  });
  EXPECT_EQ(wide.x, (std::array<float, 5>{840, 1040, 1190, 1490, 1640}));
  EXPECT_EQ(wide.width, (std::array<float, 5>{200, 150, 300, 150, 300}));
}

TEST(MarketText, EllipsizeCutsWholeCharacters) {
  const auto measure = [](std::string_view t) { return static_cast<float>(t.size()); };  // a byte a pixel
  EXPECT_EQ(ellipsize("Seller", 6, measure), "Seller");
  EXPECT_EQ(ellipsize("Sellers", 6, measure), "Sel\u2026");  // the ellipsis is 3 bytes
  EXPECT_EQ(ellipsize("\u00e9\u00e9\u00e9", 5, measure), "\u00e9\u2026");
  EXPECT_EQ(ellipsize("abc", 1, measure), "\u2026");
}

}  // namespace market_layout_test
