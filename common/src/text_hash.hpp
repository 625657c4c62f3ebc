// A fast hash of short byte strings (identifiers, names), for the hash maps keyed by them.
//
// Ids are mostly 4 to 24 bytes, where a general-purpose byte hash spends more time on set-up, the
// library call and its word-at-a-time loop than on the bytes. This one reads the string as two
// (possibly overlapping) words and mixes them with two 64 x 64 -> 128-bit multiplications, each
// folded to 64 bits; longer strings first fold every 16 bytes into the seed. The length is mixed
// in, so strings that share a prefix or differ only in length still spread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace common {

namespace text_hash_detail {

__extension__ typedef unsigned __int128 Wide;

inline std::uint64_t load64(const char* p) noexcept {
  std::uint64_t v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

inline std::uint64_t load32(const char* p) noexcept {
  std::uint32_t v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

// The full product of a and b, its halves xor-ed together.
inline std::uint64_t fold_multiply(std::uint64_t a, std::uint64_t b) noexcept {
  const Wide product = static_cast<Wide>(a) * b;
  return static_cast<std::uint64_t>(product) ^ static_cast<std::uint64_t>(product >> 64);
}

inline constexpr std::uint64_t kSeed = 0xa0761d6478bd642fULL;
inline constexpr std::uint64_t kOdd1 = 0xe7037ed1a0b428dbULL;
inline constexpr std::uint64_t kOdd2 = 0x8ebc6af09c88c6e3ULL;

}  // namespace text_hash_detail

// `salt` folds a small value paired with the text (a card's rarity) into the seed, so such a pair
// is hashed in one pass rather than hashed and then combined.
inline std::size_t text_hash(std::string_view text, std::uint64_t salt = 0) noexcept {
  using namespace text_hash_detail;
  const char* p = text.data();
  const std::uint64_t n = text.size();
  std::uint64_t seed = kSeed ^ (salt * kOdd2);
  std::uint64_t a = 0, b = 0;
  if (n <= 16) {
    if (n >= 8) {
      a = load64(p);
      b = load64(p + n - 8);
    } else if (n >= 4) {
      a = load32(p);
      b = load32(p + n - 4);
    } else if (n > 0) {
      const auto byte = [](char c) { return static_cast<std::uint64_t>(static_cast<unsigned char>(c)); };
      a = byte(p[0]) << 16 | byte(p[n / 2]) << 8 | byte(p[n - 1]);
    }
  } else {
    const char* const last = p + n - 16;
    for (; p < last; p += 16) seed = fold_multiply(load64(p) ^ kOdd1, load64(p + 8) ^ seed);
    a = load64(last);
    b = load64(last + 8);
  }
  const Wide product = static_cast<Wide>(a ^ kOdd1) * (b ^ seed);
  return static_cast<std::size_t>(
      fold_multiply(static_cast<std::uint64_t>(product) ^ kSeed ^ n, static_cast<std::uint64_t>(product >> 64) ^ kOdd1));
}

}  // namespace common
