// The content files' JSON forms, parsed into the data model.
//
// cards.json   {"cards": [card, ...]}
//   card: "id" (required), "tier" (required), "kinds" (required, kind names), "attack", "debuff",
//         "attack_buff", "debuff_buff" (whole numbers, default 0), "rarity" (default "Normal"),
//         "text" (display name), "effect" + "trigger" (both or neither), "recipe"
//         ([[item id, count], ...]), "extra_flag" (bool), "listed" (bool, default true).
// items.json   {"items": [item, ...]}
//   item: "id" (required), "tier" (required), "recipe".
// <lang>.json  {"key": "text", ...}, one flat object per language.
//
// Unknown fields are errors, so a misspelt field name cannot silently fall back to a default.
// Every error names the file and the entry it is in.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "common.hpp"
#include "content_error.hpp"
#include "expected.hpp"

namespace content {

common::expected<std::vector<common::Card>, ContentError> parse_cards(std::string_view text,
                                                                      const std::string& file);
common::expected<std::vector<common::Item>, ContentError> parse_items(std::string_view text,
                                                                      const std::string& file);
common::expected<common::Translations, ContentError> parse_translations(std::string_view text,
                                                                        const std::string& file);

// Checks a translated template's placeholders: "{name}" or "{name:format}" with names from
// `allowed`, "{{" and "}}" for literal braces. Returns the problem, or an empty string.
std::string check_template(std::string_view text, const std::vector<std::string_view>& allowed);

}  // namespace content
