// Colour strings, palettes and shading.
#include <gtest/gtest.h>

#include <limits>

#include "renderer/color.hpp"
#include "common.hpp"

namespace color_test {

// Compares all four channels and on failure prints both colours. Unary + promotes the 8-bit
// channels so they print as numbers, not characters.
testing::AssertionResult same(Color actual, Color expected) {
  if (actual.r == expected.r && actual.g == expected.g && actual.b == expected.b && actual.a == expected.a)
    return testing::AssertionSuccess();
  return testing::AssertionFailure() << "got (" << +actual.r << ", " << +actual.g << ", " << +actual.b << ", "
                                     << +actual.a << "), want (" << +expected.r << ", " << +expected.g << ", "
                                     << +expected.b << ", " << +expected.a << ")";
}

// Hex digits are read in either case, and alpha is always 255.
TEST(Color, ParsesEitherLetterCase) {
  EXPECT_TRUE(same(client::parse_hex("#0070dd"), {0, 112, 221, 255}));
  EXPECT_TRUE(same(client::parse_hex("#0070DD"), {0, 112, 221, 255}));
  EXPECT_TRUE(same(client::parse_hex("#FfA0b9"), {255, 160, 185, 255}));
  EXPECT_TRUE(same(client::parse_hex("#000000"), {0, 0, 0, 255}));
}

// Input with no leading '#', with a doubled '#', or with nothing after it gets the first message,
// with the '#' signs dropped. A single '#' followed by a wrong digit count or a non-hex character
// gets the second, quoting the full text; "#+f0000" shows that a sign is not taken as part of a
// digit.
TEST(Color, RejectsMalformedText) {
  const std::pair<const char*, const char*> cases[] = {
      {"393942", "Incorrect input hex 393942"},
      {"##39394", "Incorrect input hex 39394"},
      {"#", "Incorrect input hex "},
      {"", "Incorrect input hex "},
      {"#39394g", "Cannot parse hex colour #39394g"},
      {"#+f0000", "Cannot parse hex colour #+f0000"},
      {"#39394", "Cannot parse hex colour #39394"},
      {"#3939421", "Cannot parse hex colour #3939421"},
  };
  for (const auto& [text, error] : cases) {
    const auto colour = client::try_parse_hex(text);
    ASSERT_FALSE(colour.has_value()) << text;
    EXPECT_EQ(colour.error(), error);
  }
}

// parse_hex does not return errors: it prints the message and exits with code 1. A death test runs
// it in a child process.
TEST(ColorDeathTest, MissingOrRepeatedHashEndsTheProgram) {
  EXPECT_EXIT(client::parse_hex("393942"), testing::ExitedWithCode(1), "Incorrect input hex 393942");
  EXPECT_EXIT(client::parse_hex("##39394"), testing::ExitedWithCode(1), "Incorrect input hex 39394");
  EXPECT_EXIT(client::parse_hex("#zz0000"), testing::ExitedWithCode(1), "Cannot parse hex colour #zz0000");
}

// Tiers 1 to 4 give the four rarity colours in order, and any other tier, including 0, negatives
// and 5, falls back to the Normal colour.
TEST(Color, Palettes) {
  using common::Rarity;
  EXPECT_TRUE(same(client::rarity_colour(Rarity::Normal), {57, 57, 66, 255}));
  EXPECT_TRUE(same(client::rarity_colour(Rarity::Rare), {0, 112, 221, 255}));
  EXPECT_TRUE(same(client::rarity_colour(Rarity::Epic), {163, 53, 238, 255}));
  EXPECT_TRUE(same(client::rarity_colour(Rarity::Legendary), {255, 128, 0, 255}));

  const std::pair<std::int16_t, Color> tiers[] = {
      {1, {57, 57, 66, 255}},    {2, {0, 112, 221, 255}}, {3, {163, 53, 238, 255}}, {4, {255, 128, 0, 255}},
      {5, {57, 57, 66, 255}},    {0, {57, 57, 66, 255}},  {-2, {57, 57, 66, 255}},
  };
  for (const auto& [tier, colour] : tiers)
    EXPECT_TRUE(same(client::item_colour(common::Item{"Gem", common::Tier{tier}, std::nullopt}), colour)) << tier;
}

// darken multiplies r, g and b by the factor, truncates and clamps to 0–255, keeping alpha:
// 200×0.7=140, 255×0.9=229.5→229, 200×2=400→255. A negative or NaN factor gives 0. lighten moves
// each channel toward 255 by the factor times its gap: 0+255×0.1=25.5→25 and 57+198×0.15=86.7→86.
// A factor of 2 saturates, and a negative factor changes nothing.
TEST(Color, Shading) {
  struct Case {
    Color (*shade)(Color, float);
    Color in;
    float factor;
    Color out;
  };
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const Case cases[] = {
      {client::darken, {200, 100, 10, 128}, 0.7f, {140, 70, 7, 128}},
      {client::darken, {255, 255, 255, 255}, 0.9f, {229, 229, 229, 255}},
      {client::darken, {200, 100, 10, 128}, 2.0f, {255, 200, 20, 128}},
      {client::darken, {200, 100, 10, 128}, -1.0f, {0, 0, 0, 128}},
      {client::darken, {200, 100, 10, 128}, nan, {0, 0, 0, 128}},
      {client::lighten, {250, 0, 100, 255}, 0.1f, {250, 25, 115, 255}},
      {client::lighten, {57, 57, 66, 255}, 0.15f, {86, 86, 94, 255}},
      {client::lighten, {10, 0, 255, 7}, 2.0f, {255, 255, 255, 7}},
      {client::lighten, {10, 0, 255, 7}, -0.5f, {10, 0, 255, 7}},
  };
  for (const auto& c : cases) EXPECT_TRUE(same(c.shade(c.in, c.factor), c.out)) << c.factor;
}

}  // namespace color_test
