// Fuzz target: a frame body (everything after the length field) from a hostile peer.
//
// The input is decoded twice, once copying byte strings out and once as views into a shared
// buffer; both must give the same packets. Whatever decodes must encode into a frame whose length
// field is right and whose body decodes to the same packets again. The debug text of the batch
// is built too, since every received batch may be logged.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "check.hpp"
#include "protocol/mod.hpp"
#include "same_value.hpp"

namespace {

using common::protocol::Packet;

std::uint64_t load_be64(const std::uint8_t* p) {
  std::uint64_t value = 0;
  for (int i = 0; i < 8; ++i) value = (value << 8) | p[i];
  return value;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> body(data, size);
  const std::vector<Packet> packets = common::protocol::decode_packets(body);

  auto shared = std::make_shared<const std::vector<std::uint8_t>>(body.begin(), body.end());
  const std::span<const std::uint8_t> shared_body(*shared);
  const std::vector<Packet> viewed = common::protocol::decode_packets(shared_body, std::move(shared));
  FUZZ_CHECK(fuzz::same_value(packets, viewed));

  (void)common::protocol::batch_log_text("<<", 0, packets);

  if (packets.empty()) return 0;
  const std::vector<std::uint8_t> frame = common::protocol::encode_packets(packets);
  FUZZ_CHECK(frame.size() >= 16);
  FUZZ_CHECK(load_be64(frame.data()) == frame.size() - 8);
  FUZZ_CHECK(load_be64(frame.data() + 8) == packets.size());
  const std::vector<Packet> again = common::protocol::decode_packets(std::span(frame).subspan(8));
  FUZZ_CHECK(fuzz::same_value(packets, again));
  return 0;
}
