// Light compile-time reflection for the shared value types.
//
// Every protocol type declares what it is made of once, with one of the macros below, and the
// generic code (wire codec, debug text, equality) walks that description instead of being written
// per type:
//   GILDRAKE_RECORD(Type, a, b)  named fields, debug form `Type { a: .., b: .. }`
//   GILDRAKE_TUPLE(Type, a, b)   positional payload of an enum variant, debug form `Type(.., ..)`
//   GILDRAKE_UNIT(Type)          variant without payload, debug form `Type`
//   GILDRAKE_SUM(Type, A, B)     enum with payloads: `v` is a std::variant<A, B>, its index is the
//                                wire tag; converts implicitly from each alternative
//   GILDRAKE_ENUM(Type, X, Y)    plain enum; the order of the names is the wire tag
// The alternatives of a sum type are declared at namespace scope and aliased into it
// (`using Deck = location_variants::Deck;`): a class nested in the sum type would not count as
// default-constructible (its member initializers are not parsed yet) where std::variant asks.
// Field and variant names come from stringifying the macro arguments, so a name can never drift
// from the member it describes. A record may declare `static constexpr std::string_view kMasked`
// naming one field whose content is secret; the debug form then shows "***" in its place.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <unordered_map>
#include <unordered_set>
#include <variant>
#include <vector>

#include <boost/unordered/unordered_flat_map_fwd.hpp>

namespace common::reflect {

enum class Shape : std::uint8_t {
  Record,   // named fields
  Tuple,    // positional fields
  Unit,     // no fields
  Sum,      // one of several alternatives, member `v`
  Newtype,  // a wrapper whose wire form is exactly its member `value`
  Blob,     // an opaque byte string (see common::Bytes)
};

// Number of comma-separated names in a stringified macro argument list.
constexpr std::size_t count_names(std::string_view list) {
  if (list.empty()) return 0;
  std::size_t n = 1;
  for (char c : list) n += c == ',' ? 1 : 0;
  return n;
}

// Splits "a, b, c" into {"a", "b", "c"}.
template <std::size_t N>
constexpr std::array<std::string_view, N> split_names(std::string_view list) {
  std::array<std::string_view, N> names{};
  std::size_t i = 0;
  for (std::size_t k = 0; k < N; ++k) {
    while (i < list.size() && (list[i] == ',' || list[i] == ' ' || list[i] == '\n')) ++i;
    std::size_t j = i;
    while (j < list.size() && list[j] != ',' && list[j] != ' ' && list[j] != '\n') ++j;
    names[k] = list.substr(i, j - i);
    i = j;
  }
  return names;
}

template <class T>
concept Described = requires { T::kShape; };

template <class T, Shape S>
concept HasShape = Described<T> && T::kShape == S;

template <class T>
concept FieldShaped = HasShape<T, Shape::Record> || HasShape<T, Shape::Tuple> || HasShape<T, Shape::Unit>;

// Standard containers, by the role they play in the data model.
template <class T> struct is_optional : std::false_type {};
template <class T> struct is_optional<std::optional<T>> : std::true_type {};
template <class T> struct is_list : std::false_type {};
template <class T, class A> struct is_list<std::vector<T, A>> : std::true_type {};
template <class T, std::size_t E> struct is_list<std::span<T, E>> : std::true_type {};
template <class T> struct is_set : std::false_type {};
template <class T, class H, class Eq, class A> struct is_set<std::unordered_set<T, H, Eq, A>> : std::true_type {};
template <class T> struct is_map : std::false_type {};
template <class K, class V, class H, class Eq, class A>
struct is_map<std::unordered_map<K, V, H, Eq, A>> : std::true_type {};
template <class K, class V, class H, class Eq, class A>
struct is_map<boost::unordered_flat_map<K, V, H, Eq, A>> : std::true_type {};
template <class T> struct is_tuple : std::false_type {};
template <class A, class B> struct is_tuple<std::pair<A, B>> : std::true_type {};
template <class... Ts> struct is_tuple<std::tuple<Ts...>> : std::true_type {};

template <class T, class Variant>
struct is_alternative : std::false_type {};
template <class T, class... Alts>
struct is_alternative<T, std::variant<Alts...>> : std::bool_constant<(std::is_same_v<T, Alts> || ...)> {};
template <class T, class Variant>
inline constexpr bool is_alternative_v = is_alternative<T, Variant>::value;

// Plain enums: GILDRAKE_ENUM defines an ADL-visible `gildrake_enum_list(E)` returning the names.
template <class E>
concept ReflectedEnum = std::is_enum_v<E> && requires(E e) { gildrake_enum_list(e); };

template <ReflectedEnum E>
inline constexpr std::size_t enum_count = count_names(gildrake_enum_list(E{}));

template <ReflectedEnum E>
inline constexpr auto enum_names = split_names<enum_count<E>>(gildrake_enum_list(E{}));

template <ReflectedEnum E>
constexpr std::string_view enum_name(E e) {
  const auto i = static_cast<std::size_t>(e);
  return i < enum_count<E> ? enum_names<E>[i] : std::string_view("?");
}

template <ReflectedEnum E>
constexpr std::string_view enum_type_name() {
  return gildrake_enum_type_name(E{});
}

// Index of a field by name, or N when absent.
template <std::size_t N>
constexpr std::size_t field_index(const std::array<std::string_view, N>& names, std::string_view name) {
  for (std::size_t i = 0; i < N; ++i)
    if (names[i] == name) return i;
  return N;
}

}  // namespace common::reflect

#define GILDRAKE_FIELDS_(Type, ShapeValue, ...)                                                    \
  static constexpr std::string_view kName = #Type;                                                 \
  static constexpr ::common::reflect::Shape kShape = ::common::reflect::Shape::ShapeValue;         \
  static constexpr auto kFieldNames =                                                              \
      ::common::reflect::split_names<::common::reflect::count_names(#__VA_ARGS__)>(#__VA_ARGS__);  \
  auto fields() & { return std::tie(__VA_ARGS__); }                                                \
  auto fields() const& { return std::tie(__VA_ARGS__); }                                           \
  bool operator==(const Type&) const = default;

#define GILDRAKE_RECORD(Type, ...) GILDRAKE_FIELDS_(Type, Record, __VA_ARGS__)
#define GILDRAKE_TUPLE(Type, ...) GILDRAKE_FIELDS_(Type, Tuple, __VA_ARGS__)

#define GILDRAKE_UNIT(Type)                                                                        \
  static constexpr std::string_view kName = #Type;                                                 \
  static constexpr ::common::reflect::Shape kShape = ::common::reflect::Shape::Unit;               \
  static constexpr std::array<std::string_view, 0> kFieldNames{};                                  \
  std::tuple<> fields() const { return {}; }                                                       \
  bool operator==(const Type&) const = default;

#define GILDRAKE_SUM(Type, ...)                                                                    \
  GILDRAKE_SUM_BODY(Type, __VA_ARGS__)                                                             \
  bool operator==(const Type&) const = default;

// As GILDRAKE_SUM, but copying, moving, destroying and comparing are only declared: the type's
// source file defines them once (GILDRAKE_SUM_DEFINE_MEMBERS), so a sum type with many
// alternatives is not instantiated again in every file that uses it.
#define GILDRAKE_SUM_OUT_OF_LINE(Type, ...)                                                        \
  GILDRAKE_SUM_BODY(Type, __VA_ARGS__)                                                             \
  Type(const Type&);                                                                               \
  Type(Type&&) noexcept;                                                                           \
  Type& operator=(const Type&);                                                                    \
  Type& operator=(Type&&) noexcept;                                                                \
  ~Type();                                                                                         \
  bool operator==(const Type&) const;

#define GILDRAKE_SUM_DEFINE_MEMBERS(Type)                                                          \
  Type::Type(const Type&) = default;                                                               \
  Type::Type(Type&&) noexcept = default;                                                           \
  Type& Type::operator=(const Type&) = default;                                                    \
  Type& Type::operator=(Type&&) noexcept = default;                                                \
  Type::~Type() = default;                                                                         \
  bool Type::operator==(const Type&) const = default;

#define GILDRAKE_SUM_BODY(Type, ...)                                                               \
  using Variant = std::variant<__VA_ARGS__>;                                                       \
  Variant v;                                                                                       \
  static constexpr std::string_view kName = #Type;                                                 \
  static constexpr ::common::reflect::Shape kShape = ::common::reflect::Shape::Sum;                \
  Type() = default;                                                                                \
  template <class Alt>                                                                             \
    requires ::common::reflect::is_alternative_v<std::remove_cvref_t<Alt>, Variant>                \
  Type(Alt&& alt) : v(std::forward<Alt>(alt)) {}                                                   \
  std::size_t index() const noexcept { return v.index(); }                                         \
  template <class Alt>                                                                             \
  bool is() const noexcept { return std::holds_alternative<Alt>(v); }                              \
  template <class Alt>                                                                             \
  Alt* get_if() noexcept { return std::get_if<Alt>(&v); }                                          \
  template <class Alt>                                                                             \
  const Alt* get_if() const noexcept { return std::get_if<Alt>(&v); }

#define GILDRAKE_ENUM(Type, ...)                                                                   \
  enum class Type : std::uint8_t { __VA_ARGS__ };                                                  \
  constexpr std::string_view gildrake_enum_list(Type) { return #__VA_ARGS__; }                    \
  constexpr std::string_view gildrake_enum_type_name(Type) { return #Type; }
