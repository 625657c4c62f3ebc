// Loads the game content from a directory:
//   cards.json, items.json, translations/<lang>.json (lang: en, ru, es, el; en is required).
// Beyond what each file's parser checks, the loader checks the files against each other:
// every recipe names a known item, every effect that names a card names a known card, and the
// round-ability templates use only the placeholders their ability provides.
#pragma once

#include <filesystem>
#include <string>
#include <unordered_map>
#include <vector>

#include "common.hpp"
#include "content_error.hpp"
#include "expected.hpp"

namespace content {

struct Content {
  std::vector<common::Card> cards;  // in file order
  std::vector<common::Item> items;  // in file order
  std::unordered_map<common::GuiLang, common::Translations> translations;
};

common::expected<Content, ContentError> load_content(const std::filesystem::path& dir);

// Checks loaded content for references between files (see the file comment).
common::expected<void, ContentError> check_references(const Content& content);

// The placeholders a round ability's description may use, by the ability's variant name;
// empty when the name is not a round ability.
std::vector<std::string_view> round_ability_placeholders(std::string_view ability);

// The files a content directory is made of, for build dependencies and tests.
inline constexpr const char* kCardsFile = "cards.json";
inline constexpr const char* kItemsFile = "items.json";
inline constexpr const char* kTranslationsDir = "translations";

}  // namespace content
