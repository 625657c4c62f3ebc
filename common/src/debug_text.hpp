// Debug text forms of the shared value types, used only in log lines.
//
// The form follows the usual debug notation of records and enums: `Name { field: value }` for
// records, `Name(a, b)` for variants with a payload, the bare name for variants without one,
// quoted and escaped strings, `[a, b]` lists, `{a, b}` sets, `{k: v}` maps, `(a, b)` tuples,
// `Some(x)` / `None` for optional values. Newtypes (`Id`, `Tier`) show their inner value. Byte
// strings show their bytes when short and only their length otherwise, so that a log line never
// carries a whole texture. A type that needs another form provides its own overload of
// `debug_write` next to its declaration; argument-dependent lookup picks it up from here.
//
// Also: an fmt formatter for every described type but byte strings. Newtypes format as their plain value (so
// "Got {}" with an `Id` prints the bare id); every other described type formats as its debug form.
#pragma once

#include <fmt/format.h>

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <variant>
#include <vector>

#include "reflect.hpp"

namespace common {

namespace debug_detail {

using reflect::is_list;
using reflect::is_map;
using reflect::is_optional;
using reflect::is_set;
using reflect::is_tuple;

template <class T> inline constexpr bool always_false = false;

// Byte strings longer than this show only their length.
inline constexpr std::size_t kMaxShownBytes = 64;

void write_quoted(std::string& out, std::string_view text);
void write_float(std::string& out, float value);
void write_blob(std::string& out, const std::uint8_t* data, std::size_t size);

}  // namespace debug_detail

template <class T>
void debug_write(std::string& out, const T& value);

template <class T>
std::string debug_string(const T& value) {
  std::string out;
  debug_write(out, value);
  return out;
}

namespace debug_detail {

template <class T, std::size_t I, class Field>
void write_field(std::string& out, const Field& field) {
  if constexpr (requires { T::kMasked; }) {
    if (T::kFieldNames[I] == T::kMasked) {
      if constexpr (is_optional<Field>::value) {
        out += field ? "Some(***)" : "None";
      } else {
        out += "***";
      }
      return;
    }
  }
  debug_write(out, field);
}

template <class T, std::size_t... I>
void write_fields(std::string& out, const T& value, std::index_sequence<I...>) {
  const auto fields = value.fields();
  auto one = [&]<std::size_t K>(std::integral_constant<std::size_t, K>) {
    if (K != 0) out += ", ";
    if constexpr (T::kShape == reflect::Shape::Record) {
      out += T::kFieldNames[K];
      out += ": ";
    }
    write_field<T, K>(out, std::get<K>(fields));
  };
  (one(std::integral_constant<std::size_t, I>{}), ...);
}

template <class Range>
void write_sequence(std::string& out, const Range& range, char open, char close) {
  out += open;
  bool first = true;
  for (const auto& element : range) {
    if (!first) out += ", ";
    first = false;
    debug_write(out, element);
  }
  out += close;
}

}  // namespace debug_detail

template <class T>
void debug_write(std::string& out, const T& value) {
  using namespace debug_detail;
  using reflect::Shape;
  if constexpr (std::is_same_v<T, bool>) {
    out += value ? "true" : "false";
  } else if constexpr (std::is_integral_v<T>) {
    fmt::format_to(std::back_inserter(out), "{}", value);
  } else if constexpr (std::is_same_v<T, float>) {
    write_float(out, value);
  } else if constexpr (std::is_same_v<T, std::string> || std::is_same_v<T, std::string_view>) {
    write_quoted(out, value);
  } else if constexpr (reflect::ReflectedEnum<T>) {
    out += reflect::enum_name(value);
  } else if constexpr (is_optional<T>::value) {
    if (value) {
      out += "Some(";
      debug_write(out, *value);
      out += ')';
    } else {
      out += "None";
    }
  } else if constexpr (is_list<T>::value) {
    write_sequence(out, value, '[', ']');
  } else if constexpr (is_set<T>::value) {
    write_sequence(out, value, '{', '}');
  } else if constexpr (is_map<T>::value) {
    out += '{';
    bool first = true;
    for (const auto& [key, mapped] : value) {
      if (!first) out += ", ";
      first = false;
      debug_write(out, key);
      out += ": ";
      debug_write(out, mapped);
    }
    out += '}';
  } else if constexpr (is_tuple<T>::value) {
    out += '(';
    std::apply(
        [&](const auto&... elements) {
          std::size_t i = 0;
          ((out += (i++ == 0 ? "" : ", "), debug_write(out, elements)), ...);
        },
        value);
    out += ')';
  } else if constexpr (reflect::HasShape<T, Shape::Newtype>) {
    debug_write(out, value.value);
  } else if constexpr (reflect::HasShape<T, Shape::Blob>) {
    write_blob(out, value.data(), value.size());
  } else if constexpr (reflect::HasShape<T, Shape::Sum>) {
    std::visit([&](const auto& alternative) { debug_write(out, alternative); }, value.v);
  } else if constexpr (reflect::HasShape<T, Shape::Unit>) {
    out += T::kName;
  } else if constexpr (reflect::HasShape<T, Shape::Tuple>) {
    out += T::kName;
    out += '(';
    write_fields(out, value, std::make_index_sequence<T::kFieldNames.size()>{});
    out += ')';
  } else if constexpr (reflect::HasShape<T, Shape::Record>) {
    out += T::kName;
    out += " { ";
    write_fields(out, value, std::make_index_sequence<T::kFieldNames.size()>{});
    out += " }";
  } else {
    static_assert(always_false<T>, "no debug form for this type");
  }
}

}  // namespace common

// Byte strings are left out: they are ranges, which fmt/ranges.h formats already.
template <class T, class Char>
struct fmt::formatter<T, Char,
                      std::enable_if_t<common::reflect::Described<T> &&
                                       !common::reflect::HasShape<T, common::reflect::Shape::Blob>>>
    : fmt::formatter<std::basic_string_view<Char>, Char> {
  template <class Context>
  auto format(const T& value, Context& ctx) const {
    if constexpr (common::reflect::HasShape<T, common::reflect::Shape::Newtype>) {
      return fmt::formatter<std::basic_string_view<Char>, Char>::format(fmt::to_string(value.value), ctx);
    } else {
      return fmt::formatter<std::basic_string_view<Char>, Char>::format(common::debug_string(value), ctx);
    }
  }
};
