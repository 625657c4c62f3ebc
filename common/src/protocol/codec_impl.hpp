// Generic definitions of the value codec declared in codec.hpp.
//
// One walk over a type's description serves three purposes: writing into a byte sink, counting
// the bytes it would write (so buffers are sized once), and reading back with full checking.
// Included by codec.cpp and mod.cpp, which instantiate it for the supported types.
#pragma once

#include <algorithm>
#include <bit>
#include <cstring>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <variant>

#include <boost/unordered/unordered_flat_map_fwd.hpp>

#include "protocol/codec.hpp"
#include "reflect.hpp"

namespace common::protocol::codec_detail {

template <class T>
inline constexpr bool always_false = false;

// ---------------------------------------------------------------------------------------------
// Writing

struct CountingSink {
  std::size_t size = 0;
  void put(std::uint8_t) noexcept { ++size; }
  void put(const std::uint8_t*, std::size_t n) noexcept { size += n; }
};

struct VectorSink {
  std::vector<std::uint8_t>& out;
  void put(std::uint8_t b) { out.push_back(b); }
  void put(const std::uint8_t* p, std::size_t n) {
    if (n != 0) out.insert(out.end(), p, p + n);
  }
};

template <class Sink>
void put_le(Sink& sink, std::uint64_t value, int bytes) {
  std::uint8_t buf[8];
  for (int i = 0; i < bytes; ++i) buf[i] = static_cast<std::uint8_t>(value >> (8 * i));
  sink.put(buf, static_cast<std::size_t>(bytes));
}

template <class Sink>
void put_varint(Sink& sink, std::uint64_t value) {
  if (value < 251) {
    sink.put(static_cast<std::uint8_t>(value));
  } else if (value <= 0xFFFF) {
    sink.put(0xFB);
    put_le(sink, value, 2);
  } else if (value <= 0xFFFF'FFFF) {
    sink.put(0xFC);
    put_le(sink, value, 4);
  } else {
    sink.put(0xFD);
    put_le(sink, value, 8);
  }
}

template <class T>
constexpr std::make_unsigned_t<T> zigzag(T value) noexcept {
  using U = std::make_unsigned_t<T>;
  constexpr int bits = sizeof(T) * 8;
  return static_cast<U>(static_cast<U>(static_cast<U>(value) << 1) ^ static_cast<U>(value >> (bits - 1)));
}

template <class U>
constexpr std::make_signed_t<U> unzigzag(U value) noexcept {
  const U mask = static_cast<U>(U{0} - static_cast<U>(value & 1u));
  return static_cast<std::make_signed_t<U>>(static_cast<U>(static_cast<U>(value >> 1) ^ mask));
}

template <class T>
concept WireInteger = std::is_same_v<T, std::uint16_t> || std::is_same_v<T, std::uint32_t> ||
                      std::is_same_v<T, std::uint64_t> || std::is_same_v<T, std::int16_t> ||
                      std::is_same_v<T, std::int64_t>;

template <class Sink, class T>
void write(Sink& sink, const T& value) {
  using reflect::Shape;
  if constexpr (std::is_same_v<T, bool>) {
    sink.put(value ? 1 : 0);
  } else if constexpr (WireInteger<T> && std::is_unsigned_v<T>) {
    put_varint(sink, value);
  } else if constexpr (WireInteger<T>) {
    put_varint(sink, zigzag(value));
  } else if constexpr (std::is_same_v<T, float>) {
    put_le(sink, std::bit_cast<std::uint32_t>(value), 4);
  } else if constexpr (std::is_same_v<T, std::string>) {
    put_varint(sink, value.size());
    sink.put(reinterpret_cast<const std::uint8_t*>(value.data()), value.size());
  } else if constexpr (reflect::HasShape<T, Shape::Blob>) {
    put_varint(sink, value.size());
    sink.put(value.data(), value.size());
  } else if constexpr (reflect::ReflectedEnum<T>) {
    put_varint(sink, static_cast<std::uint32_t>(value));
  } else if constexpr (reflect::is_optional<T>::value) {
    sink.put(value ? 1 : 0);
    if (value) write(sink, *value);
  } else if constexpr (reflect::is_list<T>::value || reflect::is_set<T>::value) {
    put_varint(sink, value.size());
    for (const auto& element : value) write(sink, element);
  } else if constexpr (reflect::is_map<T>::value) {
    put_varint(sink, value.size());
    for (const auto& [key, mapped] : value) {
      write(sink, key);
      write(sink, mapped);
    }
  } else if constexpr (reflect::is_tuple<T>::value) {
    std::apply([&](const auto&... elements) { (write(sink, elements), ...); }, value);
  } else if constexpr (reflect::HasShape<T, Shape::Newtype>) {
    write(sink, value.value);
  } else if constexpr (reflect::FieldShaped<T>) {
    std::apply([&](const auto&... fields) { (write(sink, fields), ...); }, value.fields());
  } else if constexpr (reflect::HasShape<T, Shape::Sum>) {
    put_varint(sink, static_cast<std::uint32_t>(value.v.index()));
    std::visit([&](const auto& alternative) { write(sink, alternative); }, value.v);
  } else {
    static_assert(always_false<T>, "type has no wire encoding");
  }
}

// ---------------------------------------------------------------------------------------------
// Reading

struct Reader {
  const std::uint8_t* pos;
  const std::uint8_t* end;
  const std::shared_ptr<const void>* owner;  // null: byte strings are copied
  DecodeError error;
  std::size_t budget = kMaxDecodedBytes;  // container memory the value may still take

  std::size_t remaining() const noexcept { return static_cast<std::size_t>(end - pos); }
};

// Non-generic pieces, defined in codec.cpp. Each returns false after recording the error.
bool fail_end(Reader& r);
bool fail_too_large(Reader& r);
bool read_f32(Reader& r, float& out);
bool read_bytes(Reader& r, Bytes& out);
// The complete readers; the inline ones below take the one-byte case themselves and call these
// for the rest (wide integers, errors).
bool read_varint_slow(Reader& r, int bits, std::uint64_t& out);
bool read_bool_slow(Reader& r, bool& out);
bool read_presence_slow(Reader& r, bool& present);
bool read_tag_slow(Reader& r, std::size_t variant_count, std::string_view type_name, std::size_t& out);
bool read_string_slow(Reader& r, std::string& out);

// Most integers, tags and flags on the wire are a single byte below 251.
inline bool read_varint(Reader& r, int bits, std::uint64_t& out) {
  if (r.pos != r.end && *r.pos < 251) [[likely]] {
    out = *r.pos++;
    return true;
  }
  return read_varint_slow(r, bits, out);
}

inline bool read_bool(Reader& r, bool& out) {
  if (r.pos != r.end && *r.pos <= 1) [[likely]] {
    out = *r.pos++ == 1;
    return true;
  }
  return read_bool_slow(r, out);
}

inline bool read_presence(Reader& r, bool& present) {
  if (r.pos != r.end && *r.pos <= 1) [[likely]] {
    present = *r.pos++ == 1;
    return true;
  }
  return read_presence_slow(r, present);
}

// Replaces `out` with the n <= 16 bytes at `from`, as two overlapping fixed-size copies rather
// than a call to memcpy. Only strings that fit the inline buffer take the copies: libstdc++ 12
// loses the tail of a resize_and_overwrite that has to grow the buffer.
inline void copy_short(std::string& out, const char* from, std::size_t n) {
  if (n > 15) {
    out.assign(from, n);
    return;
  }
  out.resize_and_overwrite(n, [from](char* to, std::size_t size) noexcept {
    if (size >= 8) {
      std::memcpy(to, from, 8);
      std::memcpy(to + size - 8, from + size - 8, 8);
    } else if (size >= 4) {
      std::memcpy(to, from, 4);
      std::memcpy(to + size - 4, from + size - 4, 4);
    } else if (size > 0) {
      to[0] = from[0];
      to[size / 2] = from[size / 2];
      to[size - 1] = from[size - 1];
    }
    return size;
  });
}

// Ids and names are mostly short ASCII: a one-byte length of at most 16 and bytes below 0x80,
// checked as two words (the input holds at least 17 more bytes, so both loads stay inside it).
inline bool read_string(Reader& r, std::string& out) {
  if (r.remaining() > 16 && r.pos[0] <= 16) [[likely]] {
    const std::size_t n = r.pos[0];
    std::uint64_t first, second;
    std::memcpy(&first, r.pos + 1, 8);
    std::memcpy(&second, r.pos + 9, 8);
    const std::uint64_t first_mask = n >= 8 ? ~std::uint64_t{0} : (std::uint64_t{1} << (8 * n)) - 1;
    const std::uint64_t second_mask =
        n <= 8 ? 0 : n == 16 ? ~std::uint64_t{0} : (std::uint64_t{1} << (8 * (n - 8))) - 1;
    if ((((first & first_mask) | (second & second_mask)) & 0x8080808080808080ULL) == 0) {
      copy_short(out, reinterpret_cast<const char*>(r.pos + 1), n);
      r.pos += 1 + n;
      return true;
    }
  }
  return read_string_slow(r, out);
}

inline bool read_tag(Reader& r, std::size_t variant_count, std::string_view type_name, std::size_t& out) {
  if (r.pos != r.end && *r.pos < 251 && *r.pos < variant_count) [[likely]] {
    out = *r.pos++;
    return true;
  }
  return read_tag_slow(r, variant_count, type_name, out);
}

// Fewest bytes any value of T encodes to; a declared count is checked against it.
template <class T>
constexpr std::size_t min_size();

template <class Tuple, std::size_t... I>
constexpr std::size_t min_size_of_elements(std::index_sequence<I...>) {
  return (std::size_t{0} + ... + min_size<std::remove_cvref_t<std::tuple_element_t<I, Tuple>>>());
}

template <class T>
constexpr std::size_t min_size() {
  using reflect::Shape;
  if constexpr (std::is_same_v<T, float>) {
    return 4;
  } else if constexpr (std::is_arithmetic_v<T> || std::is_enum_v<T> || std::is_same_v<T, std::string> ||
                       reflect::HasShape<T, Shape::Blob> || reflect::HasShape<T, Shape::Sum> ||
                       reflect::is_optional<T>::value || reflect::is_list<T>::value ||
                       reflect::is_set<T>::value || reflect::is_map<T>::value) {
    return 1;
  } else if constexpr (reflect::is_tuple<T>::value) {
    return min_size_of_elements<T>(std::make_index_sequence<std::tuple_size_v<T>>{});
  } else if constexpr (reflect::HasShape<T, Shape::Newtype>) {
    return min_size<decltype(T::value)>();
  } else if constexpr (reflect::FieldShaped<T>) {
    using Fields = decltype(std::declval<const T&>().fields());
    return min_size_of_elements<Fields>(std::make_index_sequence<std::tuple_size_v<Fields>>{});
  } else {
    static_assert(always_false<T>, "type has no wire encoding");
  }
}

// Checks a declared element count against the input left, so that nothing is reserved for
// elements that cannot be there.
inline bool check_count(Reader& r, std::uint64_t count, std::size_t element_min_size) {
  if (count > r.remaining() / element_min_size) return fail_end(r);
  return true;
}

// Charges `count` elements of `element_bytes` each against the value's memory budget, before
// any of them is decoded or reserved.
inline bool charge(Reader& r, std::uint64_t count, std::size_t element_bytes) {
  if (count > r.budget / element_bytes) return fail_too_large(r);
  r.budget -= static_cast<std::size_t>(count) * element_bytes;
  return true;
}

// A hash container's element also costs its node links, cached hash and bucket slot.
template <class T>
inline constexpr std::size_t hashed_element_bytes = sizeof(typename T::value_type) + 3 * sizeof(void*);

// An open-addressing table's element costs its slot and a little over a byte of metadata (counted
// as two), in a slot array that reserve() may leave as little as 7/16 full (the 7/8 maximum load,
// rounded up to a power of two).
template <class K, class V, class H, class Eq, class A>
inline constexpr std::size_t hashed_element_bytes<boost::unordered_flat_map<K, V, H, Eq, A>> =
    (sizeof(std::pair<const K, V>) + 2) * 16 / 7;

// How many elements to reserve up front: the declared count, but never more than 16 MiB of
// element storage; a container that really is larger grows as its elements arrive.
inline std::size_t reserve_bound(std::uint64_t count, std::size_t element_bytes) {
  const std::uint64_t cap = (std::uint64_t{16} << 20) / std::max<std::size_t>(element_bytes, 1);
  return static_cast<std::size_t>(std::min(count, cap));
}

template <class T>
bool read(Reader& r, T& out);

template <class V, std::size_t I>
bool read_alternative(Reader& r, V& v) {
  return read(r, v.template emplace<I>());
}

template <class V, std::size_t... I>
bool read_variant(Reader& r, V& v, std::size_t tag, std::index_sequence<I...>) {
  using Fn = bool (*)(Reader&, V&);
  static constexpr Fn table[] = {&read_alternative<V, I>...};
  return table[tag](r, v);
}

template <class T>
bool read(Reader& r, T& out) {
  using reflect::Shape;
  if constexpr (std::is_same_v<T, bool>) {
    return read_bool(r, out);
  } else if constexpr (WireInteger<T>) {
    std::uint64_t raw = 0;
    if (!read_varint(r, static_cast<int>(sizeof(T) * 8), raw)) return false;
    if constexpr (std::is_unsigned_v<T>) {
      out = static_cast<T>(raw);
    } else {
      out = unzigzag(static_cast<std::make_unsigned_t<T>>(raw));
    }
    return true;
  } else if constexpr (std::is_same_v<T, float>) {
    return read_f32(r, out);
  } else if constexpr (std::is_same_v<T, std::string>) {
    return read_string(r, out);
  } else if constexpr (reflect::HasShape<T, Shape::Blob>) {
    return read_bytes(r, out);
  } else if constexpr (reflect::ReflectedEnum<T>) {
    std::size_t tag = 0;
    if (!read_tag(r, reflect::enum_count<T>, reflect::enum_type_name<T>(), tag)) return false;
    out = static_cast<T>(tag);
    return true;
  } else if constexpr (reflect::is_optional<T>::value) {
    bool present = false;
    if (!read_presence(r, present)) return false;
    if (!present) {
      out.reset();
      return true;
    }
    return read(r, out.emplace());
  } else if constexpr (reflect::is_list<T>::value) {
    using E = typename T::value_type;
    static_assert(min_size<E>() >= 1, "a list element must take at least one byte");
    std::uint64_t count = 0;
    if (!read_varint(r, 64, count) || !check_count(r, count, min_size<E>()) || !charge(r, count, sizeof(E)))
      return false;
    out.clear();
    out.reserve(reserve_bound(count, sizeof(E)));
    for (std::uint64_t i = 0; i < count; ++i)
      if (!read(r, out.emplace_back())) return false;
    return true;
  } else if constexpr (reflect::is_enum_set<T>::value) {
    // Fixed storage: nothing to charge or reserve. A repeated value is kept once.
    using E = typename T::value_type;
    std::uint64_t count = 0;
    if (!read_varint(r, 64, count) || !check_count(r, count, min_size<E>())) return false;
    out.clear();
    for (std::uint64_t i = 0; i < count; ++i) {
      E element{};
      if (!read(r, element)) return false;
      out.insert(element);
    }
    return true;
  } else if constexpr (reflect::is_set<T>::value) {
    using E = typename T::value_type;
    static_assert(min_size<E>() >= 1, "a set element must take at least one byte");
    std::uint64_t count = 0;
    if (!read_varint(r, 64, count) || !check_count(r, count, min_size<E>()) ||
        !charge(r, count, hashed_element_bytes<T>))
      return false;
    out.clear();
    out.reserve(reserve_bound(count, sizeof(E)));
    for (std::uint64_t i = 0; i < count; ++i) {
      E element{};
      if (!read(r, element)) return false;
      out.insert(std::move(element));
    }
    return true;
  } else if constexpr (reflect::is_map<T>::value) {
    using K = typename T::key_type;
    using M = typename T::mapped_type;
    constexpr std::size_t entry_min = min_size<K>() + min_size<M>();
    static_assert(entry_min >= 1, "a map entry must take at least one byte");
    std::uint64_t count = 0;
    if (!read_varint(r, 64, count) || !check_count(r, count, entry_min) ||
        !charge(r, count, hashed_element_bytes<T>))
      return false;
    out.clear();
    out.reserve(reserve_bound(count, sizeof(typename T::value_type)));
    // Each read overwrites the whole of `key` and `mapped`, so they are reused for every entry.
    K key{};
    M mapped{};
    for (std::uint64_t i = 0; i < count; ++i) {
      if (!read(r, key) || !read(r, mapped)) return false;
      out.insert_or_assign(std::move(key), std::move(mapped));  // a repeated key: the last one wins
    }
    return true;
  } else if constexpr (reflect::is_tuple<T>::value) {
    return std::apply([&](auto&... elements) { return (read(r, elements) && ...); }, out);
  } else if constexpr (reflect::HasShape<T, Shape::Newtype>) {
    return read(r, out.value);
  } else if constexpr (reflect::HasShape<T, Shape::Unit>) {
    return true;
  } else if constexpr (reflect::FieldShaped<T>) {
    return std::apply([&](auto&... fields) { return (read(r, fields) && ...); }, out.fields());
  } else if constexpr (reflect::HasShape<T, Shape::Sum>) {
    constexpr std::size_t count = std::variant_size_v<typename T::Variant>;
    std::size_t tag = 0;
    if (!read_tag(r, count, T::kName, tag)) return false;
    return read_variant(r, out.v, tag, std::make_index_sequence<count>{});
  } else {
    static_assert(always_false<T>, "type has no wire encoding");
  }
}

// `budget` is the container memory still allowed; what the value takes is deducted from it, so
// that several values decoded from one frame share one budget.
template <class T>
common::expected<T, DecodeError> decode(std::span<const std::uint8_t> input, const std::shared_ptr<const void>* owner,
                                        std::size_t& budget) {
  Reader r{input.data(), input.data() + input.size(), owner, {}, budget};
  T value{};
  const bool ok = read(r, value);
  budget = r.budget;
  if (!ok) return common::unexpected(std::move(r.error));
  return value;
}

template <class T>
common::expected<T, DecodeError> decode(std::span<const std::uint8_t> input, const std::shared_ptr<const void>* owner) {
  std::size_t budget = kMaxDecodedBytes;
  return decode<T>(input, owner, budget);
}

}  // namespace common::protocol::codec_detail

namespace common::protocol {

template <class T>
std::size_t encoded_size(const T& value) {
  codec_detail::CountingSink sink;
  codec_detail::write(sink, value);
  return sink.size;
}

template <class T>
void encode_value(const T& value, std::vector<std::uint8_t>& out) {
  const std::size_t needed = out.size() + encoded_size(value);
  if (needed > out.capacity()) out.reserve(std::max(needed, out.capacity() * 2));
  codec_detail::VectorSink sink{out};
  codec_detail::write(sink, value);
}

template <class T>
common::expected<T, DecodeError> decode_value(std::span<const std::uint8_t> input) {
  return codec_detail::decode<T>(input, nullptr);
}

template <class T>
common::expected<T, DecodeError> decode_value(std::span<const std::uint8_t> input, std::shared_ptr<const void> owner) {
  return codec_detail::decode<T>(input, &owner);
}

}  // namespace common::protocol

// Explicit instantiation of the public entry points for one type: the writing half, the reading
// half, or both. A large type can have its halves in two sources, so two cores compile them.
#define GILDRAKE_INSTANTIATE_ENCODE(...)                                                           \
  template void common::protocol::encode_value<__VA_ARGS__>(const __VA_ARGS__&, std::vector<std::uint8_t>&); \
  template std::size_t common::protocol::encoded_size<__VA_ARGS__>(const __VA_ARGS__&);
#define GILDRAKE_INSTANTIATE_DECODE(...)                                                           \
  template common::expected<__VA_ARGS__, common::protocol::DecodeError>                            \
  common::protocol::decode_value<__VA_ARGS__>(std::span<const std::uint8_t>);                      \
  template common::expected<__VA_ARGS__, common::protocol::DecodeError>                            \
  common::protocol::decode_value<__VA_ARGS__>(std::span<const std::uint8_t>, std::shared_ptr<const void>);
#define GILDRAKE_INSTANTIATE_CODEC(...) \
  GILDRAKE_INSTANTIATE_ENCODE(__VA_ARGS__) GILDRAKE_INSTANTIATE_DECODE(__VA_ARGS__)
