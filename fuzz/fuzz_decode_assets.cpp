// Fuzz target: an asset bundle as received in InitResponse or read back from the disk cache,
// decoded through the shared-buffer path.
//
// The input is copied into a buffer held only by shared ownership, decoded, and the decoder's
// hold is the only one left: the byte strings must be views into that buffer and keep it alive
// (AddressSanitizer reports any read of freed memory). The result must equal the copying decode,
// encode to no more bytes than it came from, and decode back to the same value.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "check.hpp"
#include "common.hpp"
#include "protocol/codec.hpp"
#include "same_value.hpp"

namespace {

bool lies_within(const common::Bytes& bytes, const std::uint8_t* begin, const std::uint8_t* end) {
  return bytes.empty() || (bytes.data() >= begin && bytes.data() + bytes.size() <= end);
}

bool all_views_within(const common::AssetsFile& assets, const std::uint8_t* begin, const std::uint8_t* end) {
  for (const auto* list : {&assets.textures, &assets.sounds})
    for (const auto& [name, bytes] : *list)
      if (!lies_within(bytes, begin, end)) return false;
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> input(data, size);

  auto buffer = std::make_shared<const std::vector<std::uint8_t>>(input.begin(), input.end());
  const std::uint8_t* begin = buffer->data();
  const std::uint8_t* end = begin + buffer->size();
  const std::span<const std::uint8_t> shared_input(*buffer);
  const auto viewed = common::protocol::decode_value<common::AssetsFile>(shared_input, std::move(buffer));
  const auto copied = common::protocol::decode_value<common::AssetsFile>(input);

  FUZZ_CHECK(viewed.has_value() == copied.has_value());
  if (!viewed) {
    FUZZ_CHECK(viewed.error().kind == copied.error().kind);
    return 0;
  }
  FUZZ_CHECK(all_views_within(*viewed, begin, end));
  FUZZ_CHECK(fuzz::same_value(*viewed, *copied));
  (void)common::debug_string(*viewed);

  std::vector<std::uint8_t> encoded;
  common::protocol::encode_value(*viewed, encoded);
  FUZZ_CHECK(encoded.size() <= size);
  const auto again = common::protocol::decode_value<common::AssetsFile>(encoded);
  FUZZ_CHECK(again.has_value() && fuzz::same_value(*viewed, *again));
  return 0;
}
