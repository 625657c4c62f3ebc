// Translated GUI texts: the table that arrives with the asset bundle, looked up by key in the
// current language, and the round-ability title and description built from templates with named
// placeholders ("Bank x{multiplier}").
//
// A lookup never fails: a key without a text (and any text that is not a key at all, such as a
// message the server sends ready-made) is shown as itself.
#pragma once

#include <cstddef>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>

#include "common.hpp"
#include "expected.hpp"

namespace client {

class Translations {
 public:
  using Table = std::unordered_map<common::GuiLang, common::Translations>;

  // Replaces the whole table; done on every bundle load.
  void replace(Table table);

  // A copy of the text of `key` in the current language, or of `key` itself.
  std::string tr(std::string_view key) const;

  // The same without a copy: a view into the table (valid until the next replace) or `key`.
  std::string_view lookup(std::string_view key) const;

  common::GuiLang language() const noexcept { return language_; }

 private:
  struct KeyHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view key) const noexcept { return std::hash<std::string_view>{}(key); }
  };
  using Texts = std::unordered_map<std::string, std::string, KeyHash, std::equal_to<>>;

  std::unordered_map<common::GuiLang, Texts> texts_;
  common::GuiLang language_ = common::GuiLang::EN;
};

// One named placeholder value for format_named.
struct NamedValue {
  std::string_view name;
  std::string value;
};

// Fills "{name}" and "{name:spec}" placeholders. spec = [[fill]align][width][.precision][s] with
// align one of '<' (default), '^', '>'; precision cuts the value to that many characters. "{{" and
// "}}" stand for single braces. Fails with "Invalid key: {name}", "Single '}' encountered in format
// string", "Expected '}' before end of string" or "Invalid format spec: {spec}".
common::expected<std::string, std::string> format_named(std::string_view template_text,
                                                        std::span<const NamedValue> values);

struct RoundAbilityTexts {
  std::string title;
  std::string description;
};

// Title and description of a round ability from "round_ability.{Variant}.title" and ".desc". A
// description template that cannot be filled is logged as a warning and shown as its key.
RoundAbilityTexts round_ability_texts(const Translations& translations, const common::RoundAbility& ability);

}  // namespace client
