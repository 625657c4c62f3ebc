// Market screen geometry (the full layout where it fits, the scaled one where it does not), the
// per-unit price text and the sell window's price parsing.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "scene/market_layout.hpp"

namespace {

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

}  // namespace
