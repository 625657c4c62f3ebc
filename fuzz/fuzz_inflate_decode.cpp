// Fuzz target: the two compressed payloads, a zlib stream holding an encoded PlayerInventory or
// an encoded list of MarketLot.
//
// A stream that inflates is inflated a second time under a small output limit, which must refuse
// it exactly when its output is larger than that limit. The output is decoded as both payload
// types. Input that is not a zlib stream is decoded as it is, so the two decoders also see the
// mutated bytes directly. Whatever decodes must encode to no more bytes than it came from and
// decode back to the same value.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "check.hpp"
#include "common.hpp"
#include "protocol/codec.hpp"
#include "same_value.hpp"

namespace {

using common::protocol::DecodeErrorKind;

constexpr std::size_t kSmallLimit = 4096;

template <class T>
void decode_round_trip(std::span<const std::uint8_t> bytes) {
  const auto value = common::protocol::decode_value<T>(bytes);
  if (!value) {
    FUZZ_CHECK(!value.error().text().empty());
    return;
  }
  (void)common::debug_string(*value);
  std::vector<std::uint8_t> encoded;
  common::protocol::encode_value(*value, encoded);
  FUZZ_CHECK(encoded.size() == common::protocol::encoded_size(*value));
  FUZZ_CHECK(encoded.size() <= bytes.size());
  const auto again = common::protocol::decode_value<T>(encoded);
  FUZZ_CHECK(again.has_value() && fuzz::same_value(*value, *again));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> input(data, size);
  const auto inflated = common::protocol::inflate(input);
  if (!inflated) {
    decode_round_trip<common::PlayerInventory>(input);
    decode_round_trip<std::vector<common::MarketLot>>(input);
    return 0;
  }
  FUZZ_CHECK(inflated->size() <= common::protocol::kMaxInflatedBytes);
  const auto limited = common::protocol::inflate(input, kSmallLimit);
  if (inflated->size() <= kSmallLimit) {
    FUZZ_CHECK(limited.has_value() && *limited == *inflated);
  } else {
    FUZZ_CHECK(!limited.has_value() && limited.error().kind == DecodeErrorKind::InflatedTooLarge);
  }
  decode_round_trip<common::PlayerInventory>(*inflated);
  decode_round_trip<std::vector<common::MarketLot>>(*inflated);
  return 0;
}
