// Effect parsing, driven by the data model's own description of each variant: the variant name
// selects the alternative, and its fields (in wire order) say how to read each payload value.
#include "effect_json.hpp"

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <tuple>
#include <type_traits>
#include <utility>
#include <variant>

namespace content {

namespace {

using nlohmann::json;
using Variant = common::CardEffect::Variant;

// Reads a count. Unsigned JSON integers are taken as they are, and signed ones only when they are
// not negative, so -1 is refused. A JSON float such as 2.0 is not an integer in nlohmann's typing
// and gets the error. Every read overload returns nullopt on success and the error text otherwise,
// which lets build stop at the first failure.
std::optional<std::string> read(const json& v, std::uint64_t& out) {
  if (v.is_number_unsigned()) {
    out = v.get<std::uint64_t>();
    return std::nullopt;
  }
  if (v.is_number_integer() && v.get<std::int64_t>() >= 0) {
    out = static_cast<std::uint64_t>(v.get<std::int64_t>());
    return std::nullopt;
  }
  return "expected a count (whole number 0 or more), got " + v.dump();
}

// A JSON unsigned value above INT64_MAX, such as 9223372036854775808, is refused instead of being
// cast into a negative number.
std::optional<std::string> read(const json& v, std::int64_t& out) {
  if (v.is_number_unsigned()) {
    if (v.get<std::uint64_t>() > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
      return "number out of range: " + v.dump();
    out = static_cast<std::int64_t>(v.get<std::uint64_t>());
    return std::nullopt;
  }
  if (v.is_number_integer()) {
    out = v.get<std::int64_t>();
    return std::nullopt;
  }
  return "expected a whole number, got " + v.dump();
}

// Takes any JSON number, integers included, through double. A value beyond float's finite range,
// such as 1e39, is refused instead of becoming infinity.
std::optional<std::string> read(const json& v, float& out) {
  if (!v.is_number()) return "expected a number, got " + v.dump();
  double d = v.get<double>();
  if (!std::isfinite(d) || std::fabs(d) > std::numeric_limits<float>::max())
    return "number out of range: " + v.dump();
  out = static_cast<float>(d);
  return std::nullopt;
}

// Only the form is checked here, a non-empty string. Whether the id names a known card is left to
// the loader's cross-file checks.
std::optional<std::string> read(const json& v, common::Id& out) {
  if (!v.is_string() || v.get_ref<const std::string&>().empty())
    return "expected a card id, got " + v.dump();
  out = common::Id(v.get<std::string>());
  return std::nullopt;
}

// Enum fields go through parse_enum_name, which needs an exact, case-sensitive match with a
// variant name and turns its position into the enum value.
template <common::reflect::ReflectedEnum E>
std::optional<std::string> read(const json& v, E& out) {
  auto parsed = parse_enum_name<E>(v);
  if (!parsed) return parsed.error();
  out = *parsed;
  return std::nullopt;
}

// Default-constructs the alternative and writes each JSON value through the references that
// fields() returns, in wire order. The number of values must equal the number of fields exactly.
template <class Alt>
common::expected<common::CardEffect, std::string> build(const json& args) {
  Alt alt{};
  auto fields = alt.fields();
  constexpr std::size_t arity = std::tuple_size_v<decltype(fields)>;
  const std::string name(Alt::kName);
  if (args.size() != arity)
    return common::unexpected(name + " takes " + std::to_string(arity) + " value" +
                              (arity == 1 ? "" : "s") + ", got " + std::to_string(args.size()));
  std::optional<std::string> problem;
  // The fold below reads only while no problem has been found, and i advances with each read, so
  // args[i] follows field order. If the second of three values fails, the third is never read and
  // problem holds the second one's error.
  std::size_t i = 0;
  std::apply(
      [&](auto&... field) {
        ((problem ? void() : void(problem = read(args[i++], field))), ...);
      },
      fields);
  // Past this point every value has been read into its field, so get<double> on args[f] in the
  // chance check sees a number. kFieldNames is taken by position, so it must line up with the
  // order of fields().
  if (problem) return common::unexpected(name + ": " + *problem);
  // Chances are percentages; anything outside 0..100 is a typo (0.25 meant as 25 is not caught).
  for (std::size_t f = 0; f < arity; ++f)
    if (Alt::kFieldNames[f] == "chance" && (args[f].get<double>() < 0 || args[f].get<double>() > 100))
      return common::unexpected(name + ": a chance is a percentage from 0 to 100, got " + args[f].dump());
  return common::CardEffect(std::move(alt));
}

// Compares name with each alternative's kName in variant index order at compile time, and the
// first match wins. Running past the last index means no variant has that name.
template <std::size_t I = 0>
common::expected<common::CardEffect, std::string> build_named(std::string_view name, const json& args) {
  if constexpr (I == std::variant_size_v<Variant>) {
    return common::unexpected("unknown effect \"" + std::string(name) + "\"");
  } else {
    using Alt = std::variant_alternative_t<I, Variant>;
    if (Alt::kName == name) return build<Alt>(args);
    return build_named<I + 1>(name, args);
  }
}

template <std::size_t... I>
std::vector<std::string_view> names_of(std::index_sequence<I...>) {
  // The names come out in variant index order, one per alternative.
  return {std::variant_alternative_t<I, Variant>::kName...};
}

}  // namespace

common::expected<common::CardEffect, std::string> parse_effect(const json& value) {
  // A bare name stands for a variant without payload. It is built from an empty array, so the bare
  // name of a variant with fields fails the arity check ("takes 2 values, got 0").
  if (value.is_string()) return build_named(value.get_ref<const std::string&>(), json::array());
  // Exactly one key is required, so {"A": [], "B": []} is refused instead of one of the two being
  // picked.
  if (!value.is_object() || value.size() != 1)
    return common::unexpected("an effect is {\"Name\": [values]} or \"Name\", got " + value.dump());
  // The single key is the variant name and its value holds the payload array.
  const std::string& name = value.begin().key();
  const json& args = value.begin().value();
  if (!args.is_array())
    return common::unexpected("the values of " + name + " must be an array, got " + args.dump());
  return build_named(name, args);
}

// The list has the same order as the variant's alternatives, so a name's position is its variant
// index.
std::vector<std::string_view> effect_names() {
  return names_of(std::make_index_sequence<std::variant_size_v<Variant>>{});
}

}  // namespace content
