// Word-case conversion of identifiers such as card ids: "FireDragon", "fire-dragon" and
// "fire_dragon" all give the snake case "fire_dragon" and the title case "Fire Dragon".
//
// Words are cut at '_', '-' and ' ' (dropped), between a lower-case and an upper-case letter,
// between a letter and a digit either way, and before the last capital of a run of capitals that
// a lower-case letter follows ("HTMLParser" -> "HTML", "Parser"). Letter case follows Unicode, so
// "ÄrgerDrache" splits too. Invalid UTF-8 bytes become U+FFFD rather than failing.
#pragma once

#include <string>
#include <string_view>

namespace common {

// Every word lower-cased, joined with "_".
std::string to_snake_case(std::string_view text);

// Every word with its first letter upper-case and the rest lower-case, joined with " ".
std::string to_title_case(std::string_view text);

}  // namespace common
