// Snake and title case of card ids.
#include <gtest/gtest.h>

#include <string>

#include "word_case.hpp"

namespace word_case_test {

// One id with its expected snake case and title case forms.
struct Case {
  const char* id;
  const char* snake;
  const char* title;
};

// Words break at a case change, at '-', '_' or space, and between letters and digits. A capital
// run ends before a capital that is followed by lowercase ("HTMLParser" gives html, parser). An
// apostrophe stays inside its word, letters without case (火龙) only split at digits, and input made
// only of separators gives the empty string.
const Case kCases[] = {
    {"FireDragon", "fire_dragon", "Fire Dragon"},
    {"fire-dragon", "fire_dragon", "Fire Dragon"},
    {"fire_dragon", "fire_dragon", "Fire Dragon"},
    {"fire dragon", "fire_dragon", "Fire Dragon"},
    {"FIRE_DRAGON", "fire_dragon", "Fire Dragon"},
    {"FireImp", "fire_imp", "Fire Imp"},
    {"HTMLParser", "html_parser", "Html Parser"},
    {"HTTPServer", "http_server", "Http Server"},
    {"getHTTPResponseCode", "get_http_response_code", "Get Http Response Code"},
    {"ABC", "abc", "Abc"},
    {"aB", "a_b", "A B"},
    {"Imp2", "imp_2", "Imp 2"},
    {"2ndImp", "2_nd_imp", "2 Nd Imp"},
    {"Card12Go", "card_12_go", "Card 12 Go"},
    {"HTTP2Server", "http_2_server", "Http 2 Server"},
    {"__fire--  dragon__", "fire_dragon", "Fire Dragon"},
    {"dragon's_egg", "dragon's_egg", "Dragon's Egg"},
    {"", "", ""},
    {"_- ", "", ""},
    {"ÄrgerDrache", "ärger_drache", "Ärger Drache"},
    {"ÉLAN", "élan", "Élan"},
    {"ΜεγάλοςΔράκος", "μεγάλος_δράκος", "Μεγάλος Δράκος"},
    {"огненныйДракон", "огненный_дракон", "Огненный Дракон"},
    {"火龙2", "火龙_2", "火龙 2"},
};

// Both conversions are checked on each raw id.
TEST(WordCase, TableOfIds) {
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.id);
    EXPECT_EQ(common::to_snake_case(c.id), c.snake);
    EXPECT_EQ(common::to_title_case(c.id), c.title);
  }
}

// Feeding each expected output back through its own conversion must return it unchanged.
TEST(WordCase, ConversionsAreStable) {
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.id);
    EXPECT_EQ(common::to_snake_case(c.snake), c.snake);
    EXPECT_EQ(common::to_title_case(c.title), c.title);
  }
}

// The stray 0xff and the truncated 0xc3 each become U+FFFD (bytes EF BF BD); no word break appears
// around it, so "Imp" is lowercased as part of the same word.
TEST(WordCase, InvalidUtf8BecomesReplacementCharacter) {
  const std::string bad = std::string("Bad\xff") + "Imp\xc3";
  EXPECT_EQ(common::to_snake_case(bad), "bad\xEF\xBF\xBDimp\xEF\xBF\xBD");
  EXPECT_EQ(common::to_title_case(bad), "Bad\xEF\xBF\xBDimp\xEF\xBF\xBD");
}

}  // namespace word_case_test
