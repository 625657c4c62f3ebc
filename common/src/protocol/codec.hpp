// The value encoding of the game protocol, shared by packets, the cached asset bundle and the two
// compressed payloads.
//
// Little-endian, no padding, no field names: unsigned integers as a variable-length form (below
// 251 one byte; else 0xFB + 2 bytes, 0xFC + 4 bytes or 0xFD + 8 bytes), signed integers zig-zag
// mapped first, bool as one byte, f32 as 4 bytes, strings and byte strings as length + bytes,
// optional values as a presence byte, lists / sets / maps as count + elements, records and
// tuples as their fields in order, newtypes as their inner value, enums as the variant index
// (a u32) followed by the variant's payload.
//
// Decoding is strict: truncated input, a 0xFE or 0xFF marker, a marker wider than the field,
// a bool or presence byte other than 0/1, an enum index out of range and invalid UTF-8 are
// errors; bytes after the value are ignored. Counts are never trusted for memory: a count that
// the remaining input cannot satisfy is reported as truncated input before anything is reserved.
//
// Supported types: every type of common.hpp, common::protocol::Packet, std::vector<MarketLot>
// (the compressed market payload) and the scalars (bool, u32, u64, i16, i64, f32, std::string,
// Bytes, Id, Tier, std::optional<bool>). The generic definitions are in codec_impl.hpp; another
// combination can be instantiated by including that header.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "common.hpp"
#include "expected.hpp"

namespace common::protocol {

enum class DecodeErrorKind : std::uint8_t {
  UnexpectedEnd,         // input ends before the value does (also: a count the input cannot hold)
  InvalidIntegerMarker,  // 0xFE or 0xFF as the first byte of an integer
  IntegerTooWide,        // a marker announcing more bytes than the field has
  InvalidBool,           // a bool byte other than 0 or 1
  InvalidPresence,       // an optional value's presence byte other than 0 or 1
  InvalidVariant,        // an enum index at or beyond the variant count
  InvalidUtf8,           // a string that is not UTF-8
  CorruptCompressed,     // a zlib stream that is damaged or ends early
  InflatedTooLarge,      // a zlib stream that inflates beyond kMaxInflatedBytes
  DecodedTooLarge,       // a value whose containers would take more than kMaxDecodedBytes
};

struct DecodeError {
  DecodeErrorKind kind = DecodeErrorKind::UnexpectedEnd;
  std::string message;

  const std::string& text() const noexcept { return message; }
};

// Largest output of inflate(). The compressed payloads are a player's inventory and one page of
// market lots: even a collection of tens of thousands of distinct cards and items encodes to a
// few megabytes. 64 MiB leaves an order of magnitude of room while stopping a small stream
// (deflate reaches ratios above 1000:1) from exhausting memory.
inline constexpr std::size_t kMaxInflatedBytes = std::size_t{64} << 20;

// Most memory the container elements of one decoded value, or of the packets of one frame, may
// take. An element can take a byte or two on the wire and hundreds in memory (a GameMutation:
// 2 bytes, 440 in memory), so the input size alone does not bound it: a frame at the frame limit
// could demand tens of GiB. The largest real value, the card catalogue, takes a few MiB once
// decoded (strings and byte strings are bounded by the input and not counted here); 256 MiB
// leaves ample room while keeping a hostile frame from exhausting memory.
inline constexpr std::size_t kMaxDecodedBytes = std::size_t{256} << 20;

// Appends the encoding of `value` to `out`; the size is computed first so `out` grows once.
template <class T>
void encode_value(const T& value, std::vector<std::uint8_t>& out);

// Number of bytes encode_value would append.
template <class T>
std::size_t encoded_size(const T& value);

// Decodes a T from the start of `input`. Byte strings inside the value are copied out.
template <class T>
common::expected<T, DecodeError> decode_value(std::span<const std::uint8_t> input);

// Decodes a T from the start of `input`, which lies in memory kept alive by `owner`. Byte strings
// inside the value become views into `input` that share ownership of it: no bulk copy, and the
// buffer stays alive as long as any of them does.
template <class T>
common::expected<T, DecodeError> decode_value(std::span<const std::uint8_t> input, std::shared_ptr<const void> owner);

// Inflates a zlib stream (header, deflate data, Adler-32). A damaged or truncated stream, or one
// whose output would exceed `max_output` bytes, is an error. Bytes after the end of the stream
// are ignored.
common::expected<std::vector<std::uint8_t>, DecodeError> inflate(std::span<const std::uint8_t> compressed,
                                                                 std::size_t max_output = kMaxInflatedBytes);

// zlib's CRC-32 of `bytes`.
std::uint32_t crc32_of(std::span<const std::uint8_t> bytes);

}  // namespace common::protocol
