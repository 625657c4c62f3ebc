// Parsing of cards.json, items.json and the translation files.
#include "content_json.hpp"

#include <nlohmann/json.hpp>

#include <limits>
#include <optional>
#include <set>
#include <unordered_set>

#include "effect_json.hpp"

namespace content {

namespace {

using nlohmann::json;

// An empty `problem` means `value` holds the parsed document.
struct Parsed {
  json value;
  std::string problem;
};

// Parses JSON text, rejecting a key that appears twice in one object (the library would keep the
// last one silently, and a doubled translation key or card field is almost always a mistake).
Parsed parse_json(std::string_view text) {
  // One set of seen keys per object that is currently open. Nested objects get their own set, so
  // {"a":1,"b":{"a":2}} passes while {"a":1,"a":2} is flagged.
  std::vector<std::set<std::string>> open_objects;
  std::string duplicate;
  auto watch = [&](int, json::parse_event_t event, json& parsed) {
    switch (event) {
      case json::parse_event_t::object_start: open_objects.emplace_back(); break;
      case json::parse_event_t::object_end:
        if (!open_objects.empty()) open_objects.pop_back();
        break;
      // On a key event, `parsed` holds the key as a string. Only the first duplicate is recorded.
      case json::parse_event_t::key:
        if (!open_objects.empty() && parsed.is_string() &&
            !open_objects.back().insert(parsed.get<std::string>()).second && duplicate.empty())
          duplicate = parsed.get<std::string>();
        break;
      default: break;
    }
    // Returning true keeps every value. The callback only watches; it never prunes.
    return true;
  };
  Parsed out;
  try {
    // With exceptions on and comments not allowed, a syntax error throws and is reported before
    // any duplicate-key problem.
    out.value = json::parse(text.begin(), text.end(), watch, true, false);
  } catch (const json::exception& e) {
    out.problem = std::string("not valid JSON: ") + e.what();
    return out;
  }
  if (!duplicate.empty()) out.problem = "key \"" + duplicate + "\" appears twice in one object";
  return out;
}

common::unexpected<ContentError> fail(const std::string& file, std::string entry, std::string message) {
  return common::unexpected(ContentError{file, std::move(entry), std::move(message)});
}

std::optional<std::string> read_i64(const json& v, std::int64_t& out) {
  // Unsigned values are accepted up to INT64_MAX, so 9223372036854775808 is rejected. Negative
  // integers come through the second branch. Floats, including 1.0, and any non-number fall
  // through to the error.
  if (v.is_number_unsigned() &&
      v.get<std::uint64_t>() <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
    out = static_cast<std::int64_t>(v.get<std::uint64_t>());
    return std::nullopt;
  }
  if (v.is_number_integer() && !v.is_number_unsigned()) {
    out = v.get<std::int64_t>();
    return std::nullopt;
  }
  return "expected a whole number, got " + v.dump();
}

std::optional<std::string> read_tier(const json& v, common::Tier& out) {
  std::int64_t n = 0;
  if (auto problem = read_i64(v, n)) return problem;
  // A tier must fit int16_t (−32768..32767), so 40000 is rejected even though it is a valid whole
  // number.
  if (n < std::numeric_limits<std::int16_t>::min() || n > std::numeric_limits<std::int16_t>::max())
    return "tier out of range: " + v.dump();
  out = common::Tier(static_cast<std::int16_t>(n));
  return std::nullopt;
}

std::optional<std::string> read_recipe(const json& v, common::Recipe& out) {
  if (!v.is_array()) return "a recipe is [[item id, count], ...], got " + v.dump();
  std::unordered_set<std::string> seen;
  for (const json& entry : v) {
    // Every entry must be a two-element array whose id is a non-empty string. The count must be
    // unsigned and at least 1, so −1 and 0 are both rejected. Parsing stops at the first bad
    // entry.
    if (!entry.is_array() || entry.size() != 2 || !entry[0].is_string() ||
        entry[0].get_ref<const std::string&>().empty())
      return "a recipe entry is [item id, count], got " + entry.dump();
    if (!entry[1].is_number_unsigned() || entry[1].get<std::uint64_t>() == 0)
      return "a recipe count is a whole number 1 or more, got " + entry[1].dump();
    const std::string& id = entry[0].get_ref<const std::string&>();
    // The same item may not appear twice. For example, [["ore",1],["ore",2]] is rejected and must
    // be written as [["ore",3]].
    if (!seen.insert(id).second) return "recipe names item \"" + id + "\" twice";
    out.emplace_back(common::Id(id), entry[1].get<std::uint64_t>());
  }
  return std::nullopt;
}

// The entry's name for error messages: its id when it has a usable one, else its position.
std::string entry_name(const json& entry, std::size_t index) {
  if (entry.is_object()) {
    auto id = entry.find("id");
    if (id != entry.end() && id->is_string() && !id->get_ref<const std::string&>().empty())
      return id->get<std::string>();
  }
  // Positions are 1-based, so a third entry with no usable id is named "entry 3".
  return "entry " + std::to_string(index + 1);
}

common::expected<common::Card, std::string> parse_card(const json& entry) {
  if (!entry.is_object()) return common::unexpected("a card is an object, got " + entry.dump());
  common::Card card;
  // Defaults to listed unless the card says otherwise.
  card.listed = true;
  bool has_id = false, has_tier = false, has_kinds = false;
  std::optional<json> effect;
  // Fields may appear in any order. The first field with a problem ends parsing, and that problem
  // becomes the card's error.
  for (auto it = entry.begin(); it != entry.end(); ++it) {
    const std::string& key = it.key();
    const json& v = it.value();
    std::optional<std::string> problem;
    if (key == "id") {
      if (!v.is_string() || v.get_ref<const std::string&>().empty()) problem = "\"id\" must be a non-empty string";
      else card.id = common::Id(v.get<std::string>());
      has_id = true;
    } else if (key == "text") {
      if (!v.is_string()) problem = "\"text\" must be a string";
      else card.text = v.get<std::string>();
    } else if (key == "attack") {
      problem = read_i64(v, card.attack);
    } else if (key == "attack_buff") {
      problem = read_i64(v, card.attack_buff);
    } else if (key == "debuff") {
      problem = read_i64(v, card.debuff);
    } else if (key == "debuff_buff") {
      problem = read_i64(v, card.debuff_buff);
    } else if (key == "rarity") {
      auto r = parse_enum_name<common::Rarity>(v);
      if (r) card.rarity = *r;
      else problem = r.error();
    } else if (key == "tier") {
      problem = read_tier(v, card.tier);
      has_tier = true;
    } else if (key == "kinds") {
      has_kinds = true;
      // Kinds must be non-empty and contain no repeats; parsing stops at the first bad or repeated
      // name.
      if (!v.is_array() || v.empty()) {
        problem = "\"kinds\" must be a non-empty array of kind names";
      } else {
        for (const json& k : v) {
          auto kind = parse_enum_name<common::CardKind>(k);
          if (!kind) {
            problem = kind.error();
            break;
          }
          if (!card.kinds.insert(*kind).second) {
            problem = "kind " + k.dump() + " is listed twice";
            break;
          }
        }
      }
    } else if (key == "effect") {
      // The effect is only stored here and parsed after the loop, once every field has been read.
      effect = v;
    } else if (key == "trigger") {
      auto t = parse_enum_name<common::EffectTrigger>(v);
      if (t) card.trigger = *t;
      else problem = t.error();
    } else if (key == "recipe") {
      common::Recipe recipe;
      problem = read_recipe(v, recipe);
      card.recipe = std::move(recipe);
    } else if (key == "extra_flag") {
      if (!v.is_boolean()) problem = "\"extra_flag\" must be true or false";
      else card.extra_flag = v.get<bool>();
    } else if (key == "listed") {
      if (!v.is_boolean()) problem = "\"listed\" must be true or false";
      else card.listed = v.get<bool>();
    } else {
      problem = "unknown field \"" + key + "\"";
    }
    if (problem) return common::unexpected(*problem);
  }
  // Required fields are checked only after the loop, so a field error takes precedence over a
  // missing field.
  if (!has_id) return common::unexpected(std::string("missing \"id\""));
  if (!has_tier) return common::unexpected(std::string("missing \"tier\""));
  if (!has_kinds) return common::unexpected(std::string("missing \"kinds\""));
  if (effect) {
    auto parsed = parse_effect(*effect);
    if (!parsed) return common::unexpected(parsed.error());
    card.effect = std::move(*parsed);
  }
  // An effect and a trigger must both be present or both be absent. A trigger without an effect is
  // rejected just like an effect without a trigger.
  if (card.effect.has_value() != card.trigger.has_value())
    return common::unexpected(std::string(card.effect ? "an effect needs a \"trigger\""
                                                      : "a \"trigger\" needs an effect"));
  return card;
}

common::expected<common::Item, std::string> parse_item(const json& entry) {
  if (!entry.is_object()) return common::unexpected("an item is an object, got " + entry.dump());
  common::Item item;
  bool has_id = false, has_tier = false;
  for (auto it = entry.begin(); it != entry.end(); ++it) {
    const std::string& key = it.key();
    const json& v = it.value();
    std::optional<std::string> problem;
    if (key == "id") {
      if (!v.is_string() || v.get_ref<const std::string&>().empty()) problem = "\"id\" must be a non-empty string";
      else item.ty = common::Id(v.get<std::string>());
      has_id = true;
    } else if (key == "tier") {
      problem = read_tier(v, item.tier);
      has_tier = true;
    } else if (key == "recipe") {
      common::Recipe recipe;
      problem = read_recipe(v, recipe);
      item.recipe = std::move(recipe);
    } else {
      problem = "unknown field \"" + key + "\"";
    }
    if (problem) return common::unexpected(*problem);
  }
  if (!has_id) return common::unexpected(std::string("missing \"id\""));
  if (!has_tier) return common::unexpected(std::string("missing \"tier\""));
  return item;
}

// Reads {"<list_key>": [...]} and parses each entry, rejecting repeated ids.
template <class T, class ParseEntry, class IdOf>
common::expected<std::vector<T>, ContentError> parse_list(std::string_view text, const std::string& file,
                                                          const char* list_key, ParseEntry parse_entry,
                                                          IdOf id_of) {
  // The top level must be an object whose only key is the list. For example,
  // {"cards":[...],"extra":1} is rejected.
  Parsed doc = parse_json(text);
  if (!doc.problem.empty()) return fail(file, "", doc.problem);
  if (!doc.value.is_object() || !doc.value.contains(list_key) || !doc.value[list_key].is_array())
    return fail(file, "", std::string("expected an object with the array \"") + list_key + "\"");
  if (doc.value.size() != 1) return fail(file, "", std::string("only \"") + list_key + "\" is allowed at the top");
  std::vector<T> out;
  std::unordered_set<std::string> ids;
  const json& list = doc.value[list_key];
  for (std::size_t i = 0; i < list.size(); ++i) {
    auto parsed = parse_entry(list[i]);
    // An entry that fails is named by entry_name. A repeated id is named by the id itself, and the
    // first entry with that id is kept as the original. Entries keep their file order.
    if (!parsed) return fail(file, entry_name(list[i], i), parsed.error());
    if (!ids.insert(id_of(*parsed)).second) return fail(file, id_of(*parsed), "duplicate id");
    out.push_back(std::move(*parsed));
  }
  return out;
}

}  // namespace

common::expected<std::vector<common::Card>, ContentError> parse_cards(std::string_view text,
                                                                      const std::string& file) {
  return parse_list<common::Card>(text, file, "cards", parse_card,
                                  [](const common::Card& c) { return c.id.str(); });
}

common::expected<std::vector<common::Item>, ContentError> parse_items(std::string_view text,
                                                                      const std::string& file) {
  return parse_list<common::Item>(text, file, "items", parse_item,
                                  [](const common::Item& i) { return i.ty.str(); });
}

common::expected<common::Translations, ContentError> parse_translations(std::string_view text,
                                                                        const std::string& file) {
  Parsed doc = parse_json(text);
  if (!doc.problem.empty()) return fail(file, "", doc.problem);
  if (!doc.value.is_object()) return fail(file, "", "expected an object of key: text pairs");
  common::Translations out;
  // Keys must be non-empty and values must be strings. Doubled keys have already been rejected by
  // parse_json.
  for (auto it = doc.value.begin(); it != doc.value.end(); ++it) {
    if (it.key().empty()) return fail(file, "", "empty key");
    if (!it.value().is_string()) return fail(file, it.key(), "the text must be a string, got " + it.value().dump());
    out.emplace(it.key(), it.value().get<std::string>());
  }
  return out;
}

std::string check_template(std::string_view text, const std::vector<std::string_view>& allowed) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    // "}}" is a literal brace and is skipped as a pair. Any other '}' outside a placeholder is an
    // error.
    if (c == '}') {
      if (i + 1 < text.size() && text[i + 1] == '}') {
        ++i;
        continue;
      }
      return "Single '}' encountered in format string";
    }
    if (c != '{') continue;
    if (i + 1 < text.size() && text[i + 1] == '{') {
      ++i;
      continue;
    }
    // The placeholder runs up to the next '}'. Its name is the part before the first ':'. For
    // "Gain {bonus:+} to {kind}" with allowed {kind, bonus}, the names are "bonus" and "kind", and
    // the text passes. "{x}" returns "Invalid key: x", and an empty allowed list rejects every
    // placeholder.
    std::size_t close = text.find('}', i + 1);
    if (close == std::string_view::npos) return "Expected '}' before end of string";
    std::string_view inside = text.substr(i + 1, close - i - 1);
    std::string_view name = inside.substr(0, inside.find(':'));
    bool known = false;
    for (std::string_view a : allowed) known = known || a == name;
    if (!known) return "Invalid key: " + std::string(name);
    // Scanning continues after the closing brace.
    i = close;
  }
  return {};
}

}  // namespace content
