// A set of the values of a small plain enum (GILDRAKE_ENUM), kept as one bit per value.
//
// Stands where a hash set of such values would: the same set operations, equality by content,
// and the same wire and debug forms (count + elements, `{a, b}`). It needs no allocation and no
// hashing, which matters where thousands of cards are decoded at once. Iteration visits the
// values in their declaration order, so equal sets also encode to equal bytes.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <utility>

#include "reflect.hpp"

namespace common {

template <reflect::ReflectedEnum E>
class EnumSet {
  static_assert(reflect::enum_count<E> <= 64, "an EnumSet holds at most 64 distinct values");

  // Every value of E, so that iterators can hand out references.
  static constexpr std::array<E, reflect::enum_count<E>> kValues = [] {
    std::array<E, reflect::enum_count<E>> values{};
    for (std::size_t i = 0; i < values.size(); ++i) values[i] = static_cast<E>(i);
    return values;
  }();

  static constexpr std::uint64_t bit_of(E value) noexcept { return std::uint64_t{1} << static_cast<unsigned>(value); }
  static constexpr bool is_named(E value) noexcept {
    return static_cast<std::size_t>(value) < reflect::enum_count<E>;
  }

 public:
  using value_type = E;
  using key_type = E;
  using size_type = std::size_t;

  class const_iterator {
   public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = E;
    using difference_type = std::ptrdiff_t;
    using pointer = const E*;
    using reference = const E&;

    constexpr const_iterator() noexcept = default;
    constexpr reference operator*() const noexcept {
      return kValues[static_cast<std::size_t>(std::countr_zero(rest_))];
    }
    constexpr pointer operator->() const noexcept { return &**this; }
    constexpr const_iterator& operator++() noexcept {
      rest_ &= rest_ - 1;  // drop the lowest value
      return *this;
    }
    constexpr const_iterator operator++(int) noexcept {
      const_iterator before = *this;
      ++*this;
      return before;
    }
    constexpr bool operator==(const const_iterator&) const noexcept = default;

   private:
    friend class EnumSet;
    constexpr explicit const_iterator(std::uint64_t rest) noexcept : rest_(rest) {}
    std::uint64_t rest_ = 0;  // the values not yet visited
  };
  using iterator = const_iterator;

  constexpr EnumSet() noexcept = default;
  constexpr EnumSet(std::initializer_list<E> values) noexcept {
    for (E value : values) insert(value);
  }
  template <std::input_iterator It, std::sentinel_for<It> End>
  constexpr EnumSet(It first, End last) {
    insert(first, last);
  }

  // As a hash set's insert: the position of the value and whether it was new. A value outside
  // the enum's named ones is not stored (false, end()).
  constexpr std::pair<iterator, bool> insert(E value) noexcept {
    if (!is_named(value)) return {end(), false};
    const bool added = (bits_ & bit_of(value)) == 0;
    bits_ |= bit_of(value);
    return {find(value), added};
  }
  template <std::input_iterator It, std::sentinel_for<It> End>
  constexpr void insert(It first, End last) {
    for (; first != last; ++first) insert(static_cast<E>(*first));
  }
  constexpr size_type erase(E value) noexcept {
    if (!contains(value)) return 0;
    bits_ &= ~bit_of(value);
    return 1;
  }
  constexpr void clear() noexcept { bits_ = 0; }

  constexpr bool contains(E value) const noexcept { return is_named(value) && (bits_ & bit_of(value)) != 0; }
  constexpr size_type count(E value) const noexcept { return contains(value) ? 1 : 0; }
  // The position of `value`: iterating from it visits `value` and the larger values.
  constexpr const_iterator find(E value) const noexcept {
    if (!contains(value)) return end();
    return const_iterator(bits_ & ~(bit_of(value) - 1));
  }
  constexpr size_type size() const noexcept { return static_cast<size_type>(std::popcount(bits_)); }
  constexpr bool empty() const noexcept { return bits_ == 0; }

  constexpr const_iterator begin() const noexcept { return const_iterator(bits_); }
  constexpr const_iterator end() const noexcept { return const_iterator(0); }

  constexpr bool operator==(const EnumSet&) const noexcept = default;

 private:
  std::uint64_t bits_ = 0;
};

namespace reflect {
template <class E>
struct is_set<EnumSet<E>> : std::true_type {};
template <class T>
struct is_enum_set : std::false_type {};
template <class E>
struct is_enum_set<EnumSet<E>> : std::true_type {};
}  // namespace reflect

}  // namespace common
