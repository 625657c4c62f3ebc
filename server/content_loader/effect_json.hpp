// Card effects in JSON: {"VariantName": [payload values in order]}, or the bare name (or an
// empty array) for a variant without payload. Payload values are numbers, card ids (strings),
// kind names ("Demon") and rarity names ("Epic"), as the variant's fields ask.
#pragma once

#include <nlohmann/json.hpp>

#include <string>
#include <string_view>
#include <vector>

#include "common.hpp"
#include "expected.hpp"

namespace content {

// Parses one effect; the error text says what is wrong (unknown name, wrong payload size or type).
common::expected<common::CardEffect, std::string> parse_effect(const nlohmann::json& value);

// The names of all effect variants, in variant order.
std::vector<std::string_view> effect_names();

// Parses an enum of the data model by its variant name ("OnPlay", "Dragon", "Legendary").
template <common::reflect::ReflectedEnum E>
common::expected<E, std::string> parse_enum_name(const nlohmann::json& value) {
  const std::string_view type = common::reflect::enum_type_name<E>();
  if (!value.is_string())
    return common::unexpected("expected a " + std::string(type) + " name, got " + value.dump());
  const auto& name = value.get_ref<const std::string&>();
  const auto& names = common::reflect::enum_names<E>;
  for (std::size_t i = 0; i < names.size(); ++i)
    if (names[i] == name) return static_cast<E>(i);
  return common::unexpected("unknown " + std::string(type) + " \"" + name + "\"");
}

}  // namespace content
