// Structural equality for the fuzz targets' round-trip checks.
//
// Like the types' own operator==, except that floats compare by their bits: the codec carries an
// f32 bit for bit, so a NaN that went in must come out as the same NaN, which == cannot tell.
// Maps compare by key lookup, so the order a map was decoded in does not matter.
#pragma once

#include <bit>
#include <cstdint>
#include <tuple>
#include <type_traits>
#include <utility>
#include <variant>

#include "reflect.hpp"

namespace fuzz {

template <class T>
bool same_value(const T& a, const T& b);

template <class Tuple, std::size_t... I>
bool same_elements(const Tuple& a, const Tuple& b, std::index_sequence<I...>) {
  return (same_value(std::get<I>(a), std::get<I>(b)) && ...);
}

template <class Tuple>
bool same_tuple(const Tuple& a, const Tuple& b) {
  return same_elements(a, b, std::make_index_sequence<std::tuple_size_v<Tuple>>{});
}

template <class T>
bool same_value(const T& a, const T& b) {
  namespace reflect = common::reflect;
  using reflect::Shape;
  if constexpr (std::is_same_v<T, float>) {
    return std::bit_cast<std::uint32_t>(a) == std::bit_cast<std::uint32_t>(b);
  } else if constexpr (reflect::is_optional<T>::value) {
    if (a.has_value() != b.has_value()) return false;
    return !a.has_value() || same_value(*a, *b);
  } else if constexpr (reflect::is_list<T>::value) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
      if (!same_value(a[i], b[i])) return false;
    return true;
  } else if constexpr (reflect::is_map<T>::value) {
    if (a.size() != b.size()) return false;
    for (const auto& [key, mapped] : a) {
      const auto found = b.find(key);
      if (found == b.end() || !same_value(mapped, found->second)) return false;
    }
    return true;
  } else if constexpr (reflect::is_tuple<T>::value) {
    return same_tuple(a, b);
  } else if constexpr (reflect::HasShape<T, Shape::Newtype>) {
    return same_value(a.value, b.value);
  } else if constexpr (reflect::FieldShaped<T>) {
    return same_tuple(a.fields(), b.fields());
  } else if constexpr (reflect::HasShape<T, Shape::Sum>) {
    if (a.v.index() != b.v.index()) return false;
    return std::visit(
        [&](const auto& alternative) {
          using Alt = std::remove_cvref_t<decltype(alternative)>;
          return same_value(alternative, std::get<Alt>(b.v));
        },
        a.v);
  } else {
    // Scalars, strings, byte strings and sets of plain enums.
    return a == b;
  }
}

}  // namespace fuzz
