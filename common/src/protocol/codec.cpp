// Value codec: the scalar readers with their error texts, UTF-8 checking, inflate, CRC-32, and
// the instantiation of the generic codec for the shared data model.
#include "protocol/codec.hpp"

#include <fmt/format.h>
#include <zlib.h>

#include <array>
#include <climits>
#include <cstring>

#include "protocol/codec_impl.hpp"

namespace common::protocol::codec_detail {

namespace {

// Stores the error in the reader and returns false, so callers can write `return fail(...)`.
// decode() hands r.error back once the top-level read returns false.
[[gnu::cold]] bool fail(Reader& r, DecodeErrorKind kind, std::string message) {
  r.error = DecodeError{kind, std::move(message)};
  return false;
}

// Assembles `bytes` (at most 8) bytes with the first byte lowest. For example, {0x10, 0x27} with 2
// gives 0x2710 = 10000.
std::uint64_t load_le(const std::uint8_t* p, int bytes) noexcept {
  std::uint64_t value = 0;
  for (int i = 0; i < bytes; ++i) value |= std::uint64_t{p[i]} << (8 * i);
  return value;
}

bool is_continuation(std::uint8_t b) noexcept { return (b & 0xC0) == 0x80; }

// Well-formed UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool valid_utf8(const std::uint8_t* s, std::size_t n) noexcept {
  // Scans in one pass. Each branch checks that the whole sequence lies inside `n` before it reads
  // any continuation byte.
  std::size_t i = 0;
  while (i < n) {
    // Eight ASCII bytes at a time: the common case for ids, names and translation keys.
    while (i + 8 <= n) {
      // memcpy reads the possibly unaligned word without breaking aliasing rules. Any byte with
      // its high bit set stops the fast path, and that byte is then decoded singly.
      std::uint64_t word;
      std::memcpy(&word, s + i, 8);
      if ((word & 0x8080808080808080ULL) != 0) break;
      i += 8;
    }
    // The word loop can end exactly at `n`, and reading s[i] there would go past the buffer.
    if (i >= n) break;
    const std::uint8_t c = s[i];
    if (c < 0x80) {
      ++i;
    } else if (c < 0xC2) {
      return false;
    } else if (c < 0xE0) {
      if (i + 1 >= n || !is_continuation(s[i + 1])) return false;
      i += 2;
    } else if (c < 0xF0) {
      if (i + 2 >= n) return false;
      const std::uint8_t c1 = s[i + 1];
      if (!is_continuation(c1) || !is_continuation(s[i + 2])) return false;
      // After E0, a second byte below A0 would encode a value under U+0800. After ED, a second
      // byte above 9F gives U+D800..U+DFFF.
      if (c == 0xE0 && c1 < 0xA0) return false;  // overlong
      if (c == 0xED && c1 > 0x9F) return false;  // surrogate
      i += 3;
    } else if (c < 0xF5) {
      if (i + 3 >= n) return false;
      const std::uint8_t c1 = s[i + 1];
      if (!is_continuation(c1) || !is_continuation(s[i + 2]) || !is_continuation(s[i + 3])) return false;
      // After F0, a second byte below 90 would encode a value under U+10000. After F4, a second
      // byte above 8F reaches past U+10FFFF.
      if (c == 0xF0 && c1 < 0x90) return false;  // overlong
      if (c == 0xF4 && c1 > 0x8F) return false;  // above U+10FFFF
      i += 4;
    } else {
      // F5..FF never begin a valid sequence.
      return false;
    }
  }
  return true;
}

// Reads a length prefix and checks that many bytes follow.
bool read_length(Reader& r, std::size_t& out) {
  std::uint64_t length = 0;
  // The length is compared as a 64-bit value before the cast, so the narrowing to size_t keeps it
  // whole. A length longer than the input is reported as truncation, not as a separate kind.
  if (!read_varint(r, 64, length)) return false;
  if (length > r.remaining()) return fail_end(r);
  out = static_cast<std::size_t>(length);
  return true;
}

}  // namespace

bool fail_end(Reader& r) { return fail(r, DecodeErrorKind::UnexpectedEnd, "unexpected end of input"); }

bool fail_too_large(Reader& r) {
  return fail(r, DecodeErrorKind::DecodedTooLarge,
              fmt::format("decoded value would take more than {} bytes of memory", kMaxDecodedBytes));
}

// Also handles a lone byte below 251, because the inline reader falls back here at end of input as
// well. Example: FC 10 27 00 00 in a 32-bit field needs 4 bytes, and 32 <= 32 gives 10000. The
// same marker in a 16-bit field fails as too wide. A wide form of a small value, such as FB 05 00,
// is accepted as 5.
bool read_varint_slow(Reader& r, int bits, std::uint64_t& out) {
  if (r.pos == r.end) return fail_end(r);
  const std::uint8_t marker = *r.pos++;
  if (marker < 251) {
    out = marker;
    return true;
  }
  int bytes = 0;
  switch (marker) {
    case 0xFB: bytes = 2; break;
    case 0xFC: bytes = 4; break;
    case 0xFD: bytes = 8; break;
    default:
      return fail(r, DecodeErrorKind::InvalidIntegerMarker, fmt::format("invalid integer marker 0x{:02X}", marker));
  }
  // Only the marker's width is checked against the field, not the value itself. An FB value always
  // fits 16 bits.
  if (bytes * 8 > bits) {
    return fail(r, DecodeErrorKind::IntegerTooWide,
                fmt::format("integer marker 0x{:02X} is too wide for a {}-bit field", marker, bits));
  }
  if (r.remaining() < static_cast<std::size_t>(bytes)) return fail_end(r);
  out = load_le(r.pos, bytes);
  r.pos += bytes;
  return true;
}

// Kept apart from read_presence_slow only so the two report different error kinds and texts.
bool read_bool_slow(Reader& r, bool& out) {
  if (r.pos == r.end) return fail_end(r);
  const std::uint8_t b = *r.pos++;
  if (b > 1) return fail(r, DecodeErrorKind::InvalidBool, fmt::format("invalid bool byte {}", b));
  out = b == 1;
  return true;
}

bool read_presence_slow(Reader& r, bool& present) {
  if (r.pos == r.end) return fail_end(r);
  const std::uint8_t b = *r.pos++;
  if (b > 1) return fail(r, DecodeErrorKind::InvalidPresence, fmt::format("invalid optional presence byte {}", b));
  present = b == 1;
  return true;
}

// Every bit pattern is accepted, NaN and infinities included.
bool read_f32(Reader& r, float& out) {
  if (r.remaining() < 4) return fail_end(r);
  out = std::bit_cast<float>(static_cast<std::uint32_t>(load_le(r.pos, 4)));
  r.pos += 4;
  return true;
}

bool read_string_slow(Reader& r, std::string& out) {
  std::size_t length = 0;
  // read_length has already ensured `length` bytes follow, so valid_utf8 and assign stay inside
  // the input. Length 0 yields an empty string.
  if (!read_length(r, length)) return false;
  if (!valid_utf8(r.pos, length)) return fail(r, DecodeErrorKind::InvalidUtf8, "invalid UTF-8 in string");
  out.assign(reinterpret_cast<const char*>(r.pos), length);
  r.pos += length;
  return true;
}

bool read_bytes(Reader& r, Bytes& out) {
  std::size_t length = 0;
  if (!read_length(r, length)) return false;
  const std::span<const std::uint8_t> bytes(r.pos, length);
  // With an owner, the Bytes shares ownership of the input buffer instead of copying the bytes.
  out = r.owner != nullptr ? Bytes::view(*r.owner, bytes) : Bytes::copy_of(bytes);
  r.pos += length;
  return true;
}

// The tag is read as a 32-bit varint, so an 0xFD marker fails as too wide before the range check.
// A variant_count of 0 rejects every tag.
bool read_tag_slow(Reader& r, std::size_t variant_count, std::string_view type_name, std::size_t& out) {
  std::uint64_t tag = 0;
  if (!read_varint(r, 32, tag)) return false;
  if (tag >= variant_count) {
    return fail(r, DecodeErrorKind::InvalidVariant,
                fmt::format("invalid variant index {} of {} ({} variants)", tag, type_name, variant_count));
  }
  out = static_cast<std::size_t>(tag);
  return true;
}

}  // namespace common::protocol::codec_detail

namespace common::protocol {

namespace {

// Output is produced in 32 KiB steps, and each step is checked against max_output before it is
// appended.
constexpr std::size_t kInflateChunk = 32768;

DecodeError corrupt(std::string message) { return DecodeError{DecodeErrorKind::CorruptCompressed, std::move(message)}; }

}  // namespace

common::expected<std::vector<std::uint8_t>, DecodeError> inflate(std::span<const std::uint8_t> compressed,
                                                                 std::size_t max_output) {
  // Value-initialising leaves zalloc, zfree and opaque null, so zlib uses its own allocator.
  // next_in and avail_in are 0 when inflateInit reads them.
  z_stream stream{};
  if (inflateInit(&stream) != Z_OK) return common::unexpected(corrupt("zlib inflate could not start"));

  std::vector<std::uint8_t> out;
  std::array<std::uint8_t, kInflateChunk> chunk;
  const std::uint8_t* next_in = compressed.data();
  std::size_t left_in = compressed.size();
  int status = Z_OK;
  DecodeError error;
  bool failed = false;

  while (status != Z_STREAM_END) {
    // Input is handed over only after zlib has used up the previous piece.
    if (stream.avail_in == 0 && left_in != 0) {
      // zlib counts input in 32-bit units; feed larger inputs piece by piece.
      const std::size_t piece = std::min<std::size_t>(left_in, UINT_MAX);
      stream.next_in = const_cast<Bytef*>(next_in);
      stream.avail_in = static_cast<uInt>(piece);
      next_in += piece;
      left_in -= piece;
    }
    // The total before this call is kept so that a call which neither reads input nor writes
    // output can be detected below.
    const uLong consumed_before = stream.total_in;
    stream.next_out = chunk.data();
    stream.avail_out = static_cast<uInt>(chunk.size());
    status = ::inflate(&stream, Z_NO_FLUSH);
    const std::size_t produced = chunk.size() - stream.avail_out;

    // Z_BUF_ERROR only means no progress could be made. Whether that is truncation is decided by
    // the progress check.
    if (status != Z_OK && status != Z_STREAM_END && status != Z_BUF_ERROR) {
      error = corrupt(fmt::format("corrupt zlib stream: {}", stream.msg != nullptr ? stream.msg : "error"));
      failed = true;
      break;
    }
    // out.size() never exceeds max_output, so this subtraction cannot wrap. Example: with 64 MiB
    // as the limit and 10 bytes to spare, a 32768-byte chunk fails. With max_output 0, any output
    // at all fails.
    if (produced > max_output - out.size()) {
      error = DecodeError{DecodeErrorKind::InflatedTooLarge, fmt::format("inflated data exceeds {} bytes", max_output)};
      failed = true;
      break;
    }
    out.insert(out.end(), chunk.begin(), chunk.begin() + static_cast<std::ptrdiff_t>(produced));
    // Once Z_STREAM_END is seen, the loop ends and any remaining input is never looked at.
    if (status != Z_STREAM_END && produced == 0 && stream.total_in == consumed_before) {
      // No progress with a full output buffer to spare: the input ended before the stream did.
      error = corrupt("truncated zlib stream");
      failed = true;
      break;
    }
  }
  // Runs after every path that got past inflateInit, so zlib's state is freed on errors too.
  inflateEnd(&stream);
  if (failed) return common::unexpected(std::move(error));
  return out;
}

// Seeded with zlib's initial CRC, which an empty span returns unchanged. Feeding pieces in order
// gives the same CRC as one call over the whole span.
std::uint32_t crc32_of(std::span<const std::uint8_t> bytes) {
  uLong crc = ::crc32(0L, Z_NULL, 0);
  const std::uint8_t* p = bytes.data();
  std::size_t left = bytes.size();
  while (left != 0) {
    // zlib takes the length as uInt, so spans longer than UINT_MAX are split.
    const std::size_t piece = std::min<std::size_t>(left, UINT_MAX);
    crc = ::crc32(crc, p, static_cast<uInt>(piece));
    p += piece;
    left -= piece;
  }
  // uLong may be wider than 32 bits, but the CRC always fits 32.
  return static_cast<std::uint32_t>(crc);
}

}  // namespace common::protocol

// The shared data model. Packet is instantiated next to its declaration (mod.cpp).
GILDRAKE_INSTANTIATE_CODEC(bool)
GILDRAKE_INSTANTIATE_CODEC(std::uint32_t)
GILDRAKE_INSTANTIATE_CODEC(std::uint64_t)
GILDRAKE_INSTANTIATE_CODEC(std::int16_t)
GILDRAKE_INSTANTIATE_CODEC(std::int64_t)
GILDRAKE_INSTANTIATE_CODEC(float)
GILDRAKE_INSTANTIATE_CODEC(std::string)
GILDRAKE_INSTANTIATE_CODEC(std::optional<bool>)
GILDRAKE_INSTANTIATE_CODEC(common::Bytes)
GILDRAKE_INSTANTIATE_CODEC(common::Id)
GILDRAKE_INSTANTIATE_CODEC(common::Tier)
GILDRAKE_INSTANTIATE_CODEC(common::IdCollection)
GILDRAKE_INSTANTIATE_CODEC(common::Recipe)
GILDRAKE_INSTANTIATE_CODEC(common::Translations)
GILDRAKE_INSTANTIATE_CODEC(common::Rarity)
GILDRAKE_INSTANTIATE_CODEC(common::CardKind)
GILDRAKE_INSTANTIATE_CODEC(common::EffectTrigger)
GILDRAKE_INSTANTIATE_CODEC(common::MarketSort)
GILDRAKE_INSTANTIATE_CODEC(common::SortDirection)
GILDRAKE_INSTANTIATE_CODEC(common::MarketError)
GILDRAKE_INSTANTIATE_CODEC(common::ServerSystemMessageKind)
GILDRAKE_INSTANTIATE_CODEC(common::ServerMessageType)
GILDRAKE_INSTANTIATE_CODEC(common::GuiLang)
GILDRAKE_INSTANTIATE_CODEC(common::Location)
GILDRAKE_INSTANTIATE_CODEC(common::IncomingCard)
GILDRAKE_INSTANTIATE_CODEC(common::MarketEntry)
GILDRAKE_INSTANTIATE_CODEC(common::GameResult)
GILDRAKE_INSTANTIATE_CODEC(common::ChangeCard)
GILDRAKE_INSTANTIATE_CODEC(common::CardEffect)
GILDRAKE_INSTANTIATE_CODEC(common::RoundAbility)
GILDRAKE_INSTANTIATE_CODEC(common::Card)
GILDRAKE_INSTANTIATE_CODEC(common::GameMutation)
GILDRAKE_INSTANTIATE_CODEC(common::Item)
GILDRAKE_INSTANTIATE_CODEC(common::ItemStack)
GILDRAKE_INSTANTIATE_CODEC(common::ItemCollection)
GILDRAKE_INSTANTIATE_CODEC(common::PlayerInventory)
GILDRAKE_INSTANTIATE_CODEC(common::PlayerPublicProfile)
GILDRAKE_INSTANTIATE_CODEC(common::PlayerProfile)
GILDRAKE_INSTANTIATE_CODEC(common::LeaderBoardEntry)
GILDRAKE_INSTANTIATE_CODEC(common::MarketFilter)
GILDRAKE_INSTANTIATE_CODEC(common::SellRequestMessage)
GILDRAKE_INSTANTIATE_CODEC(common::MarketLot)
GILDRAKE_INSTANTIATE_CODEC(std::vector<common::MarketLot>)
// The messages are instantiated in codec_messages.cpp, so two cores share the work.
