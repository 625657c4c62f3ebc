// Random but valid values of any protocol type, for the seed corpus.
//
// One generic walk over the type descriptions of reflect.hpp fills every field, so a new type or
// variant needs no code here. Integers favour the edges of the variable-length forms, strings mix
// ASCII with multi-byte UTF-8, floats include NaN, infinities and negative zero, and every enum
// with a payload picks a random variant (or the one asked for at the top level).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "common.hpp"
#include "reflect.hpp"

namespace fuzz {

class SampleFiller {
 public:
  explicit SampleFiller(std::uint64_t seed) : rng_(seed) {}

  template <class T>
  T make() {
    T value{};
    fill(value);
    return value;
  }

  // A sum type holding its alternative number `index`, with the payload filled.
  template <class Sum>
  Sum make_variant(std::size_t index) {
    Sum value;
    emplace_variant(value.v, index, std::make_index_sequence<std::variant_size_v<typename Sum::Variant>>{});
    return value;
  }

  template <class T>
  void fill(T& out) {
    namespace reflect = common::reflect;
    using reflect::Shape;
    if constexpr (std::is_same_v<T, bool>) {
      out = below(2) == 1;
    } else if constexpr (std::is_same_v<T, float>) {
      out = sample_float();
    } else if constexpr (std::is_integral_v<T>) {
      out = sample_integer<T>();
    } else if constexpr (std::is_same_v<T, std::string>) {
      out = sample_text();
    } else if constexpr (reflect::HasShape<T, Shape::Blob>) {
      std::vector<std::uint8_t> bytes(below(48));
      for (auto& b : bytes) b = static_cast<std::uint8_t>(below(256));
      out = common::Bytes(std::move(bytes));
    } else if constexpr (reflect::ReflectedEnum<T>) {
      out = static_cast<T>(below(reflect::enum_count<T>));
    } else if constexpr (reflect::is_optional<T>::value) {
      if (below(4) == 0) {
        out.reset();
      } else {
        fill(out.emplace());
      }
    } else if constexpr (reflect::is_list<T>::value) {
      out.resize(below(4));
      for (auto& element : out) fill(element);
    } else if constexpr (reflect::is_set<T>::value) {
      out.clear();
      for (std::size_t i = below(4); i > 0; --i) out.insert(make<typename T::value_type>());
    } else if constexpr (reflect::is_map<T>::value) {
      out.clear();
      for (std::size_t i = below(4); i > 0; --i)
        out.insert_or_assign(make<typename T::key_type>(), make<typename T::mapped_type>());
    } else if constexpr (reflect::is_tuple<T>::value) {
      std::apply([&](auto&... elements) { (fill(elements), ...); }, out);
    } else if constexpr (reflect::HasShape<T, Shape::Newtype>) {
      fill(out.value);
    } else if constexpr (reflect::FieldShaped<T>) {
      std::apply([&](auto&... fields) { (fill(fields), ...); }, out.fields());
    } else if constexpr (reflect::HasShape<T, Shape::Sum>) {
      constexpr std::size_t count = std::variant_size_v<typename T::Variant>;
      emplace_variant(out.v, below(count), std::make_index_sequence<count>{});
    } else {
      static_assert(!sizeof(T*), "no sample for this type");
    }
  }

  std::size_t below(std::size_t bound) { return static_cast<std::size_t>(rng_() % bound); }

 private:
  template <class V, std::size_t... I>
  void emplace_variant(V& v, std::size_t index, std::index_sequence<I...>) {
    (void)((I == index ? (fill(v.template emplace<I>()), true) : false) || ...);
  }

  template <class T>
  T sample_integer() {
    using Limits = std::numeric_limits<T>;
    static constexpr std::array<std::uint64_t, 10> kEdges = {0, 1, 250, 251, 0xFFFF, 0x10000, 0xFFFF'FFFF,
                                                              0x1'0000'0000, 42, 0xFFFF'FFFF'FFFF'FFFF};
    std::uint64_t raw = below(3) == 0 ? rng_() : kEdges[below(kEdges.size())];
    T value = static_cast<T>(raw);
    if constexpr (std::is_signed_v<T>) {
      if (below(3) == 0) value = below(2) == 0 ? Limits::min() : static_cast<T>(-static_cast<T>(below(300)));
    }
    return value;
  }

  float sample_float() {
    static constexpr std::array<float, 8> kValues = {0.0f, -0.0f, 1.5f, 100.0f, -3.25f,
                                                     std::numeric_limits<float>::infinity(),
                                                     std::numeric_limits<float>::quiet_NaN(), 1e-40f};
    return kValues[below(kValues.size())];
  }

  std::string sample_text() {
    static constexpr std::array<std::string_view, 10> kPieces = {
        "Penalty", "elf_archer", "Dragon", " ", "42", "\xC3\xA9", "\xD0\x96", "\xE9\xBE\x8D", "\xF0\x9F\x90\x89", ""};
    std::string text;
    for (std::size_t i = below(4); i > 0; --i) text += kPieces[below(kPieces.size())];
    return text;
  }

  std::mt19937_64 rng_;
};

}  // namespace fuzz
