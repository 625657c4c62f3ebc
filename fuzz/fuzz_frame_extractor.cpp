// Fuzz target: the byte stream of a connection, cut into reads of random sizes.
//
// The input is the stream. It goes through the extractor once in one piece and once in chunks
// whose sizes come from a generator seeded by the input, so the same input always splits the same
// way. Both must hand out the same packets and end in the same state, and those packets must be
// the ones a plain walk over the frames yields. Each run is done with a 1 MiB frame limit and
// with a small one taken from the input, so that refused frames behind good ones are explored.
// (Not the real limit: the extractor reserves room for an announced frame, and under
// AddressSanitizer reserving hundreds of MiB costs about a second per input, while the code
// paths are the same.)
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "check.hpp"
#include "protocol/mod.hpp"
#include "same_value.hpp"

namespace {

using common::protocol::FrameExtractor;
using common::protocol::Packet;

// Above the size from which frames are decoded in place, and above the largest input.
constexpr std::uint64_t kFrameLimit = std::uint64_t{1} << 20;

struct Outcome {
  std::vector<Packet> packets;
  FrameExtractor::Status status = FrameExtractor::Status::NeedMore;
  std::uint64_t refused_bytes = 0;
  std::size_t buffered = 0;
};

std::uint64_t load_be64(const std::uint8_t* p) {
  std::uint64_t value = 0;
  for (int i = 0; i < 8; ++i) value = (value << 8) | p[i];
  return value;
}

std::uint64_t fnv1a(std::span<const std::uint8_t> bytes) {
  std::uint64_t hash = 0xcbf29ce484222325ULL;
  for (std::uint8_t b : bytes) hash = (hash ^ b) * 0x100000001b3ULL;
  return hash;
}

std::uint64_t xorshift(std::uint64_t& state) {
  state ^= state << 13;
  state ^= state >> 7;
  state ^= state << 17;
  return state;
}

FrameExtractor::Status drain(FrameExtractor& extractor, std::vector<Packet>& out) {
  for (;;) {
    Packet packet;
    const auto status = extractor.next(packet);
    if (status != FrameExtractor::Status::Ready) return status;
    out.push_back(std::move(packet));
  }
}

Outcome finish(FrameExtractor& extractor, Outcome outcome) {
  if (outcome.status == FrameExtractor::Status::FrameTooLarge) outcome.refused_bytes = extractor.refused_frame_bytes();
  outcome.buffered = extractor.buffered_bytes();
  return outcome;
}

Outcome one_shot(std::span<const std::uint8_t> stream, std::uint64_t limit) {
  FrameExtractor extractor(limit);
  Outcome outcome;
  extractor.append(stream);
  outcome.status = drain(extractor, outcome.packets);
  return finish(extractor, std::move(outcome));
}

// Read sizes spread from 1 byte to 4 KiB on a logarithmic scale.
Outcome chunked(std::span<const std::uint8_t> stream, std::uint64_t limit, std::uint64_t seed) {
  FrameExtractor extractor(limit);
  Outcome outcome;
  std::uint64_t state = seed | 1;
  std::size_t pos = 0;
  do {
    const std::uint64_t span_max = std::uint64_t{1} << (xorshift(state) % 13);
    const std::size_t piece = std::min<std::size_t>(1 + xorshift(state) % span_max, stream.size() - pos);
    extractor.append(stream.subspan(pos, piece));
    pos += piece;
    outcome.status = drain(extractor, outcome.packets);
  } while (pos < stream.size());
  return finish(extractor, std::move(outcome));
}

// The frames of the stream taken one after the other, as the framing rules read.
Outcome reference(std::span<const std::uint8_t> stream, std::uint64_t limit) {
  Outcome outcome;
  std::size_t pos = 0;
  while (stream.size() - pos >= 8) {
    const std::uint64_t length = load_be64(stream.data() + pos);
    if (length > limit) {
      outcome.status = FrameExtractor::Status::FrameTooLarge;
      outcome.refused_bytes = length;
      return outcome;  // nothing of the refused frame stays buffered
    }
    if (length > stream.size() - pos - 8) break;
    const auto body = stream.subspan(pos + 8, static_cast<std::size_t>(length));
    for (Packet& packet : common::protocol::decode_packets(body)) outcome.packets.push_back(std::move(packet));
    pos += 8 + static_cast<std::size_t>(length);
  }
  outcome.buffered = stream.size() - pos;
  return outcome;
}

bool same_outcome(const Outcome& a, const Outcome& b) {
  return a.status == b.status && a.refused_bytes == b.refused_bytes && a.buffered == b.buffered &&
         fuzz::same_value(a.packets, b.packets);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::span<const std::uint8_t> stream(data, size);
  const std::uint64_t seed = fnv1a(stream);
  for (const std::uint64_t limit : {kFrameLimit, std::uint64_t{16} + seed % 2048}) {
    const Outcome whole = one_shot(stream, limit);
    FUZZ_CHECK(same_outcome(whole, reference(stream, limit)));
    FUZZ_CHECK(same_outcome(whole, chunked(stream, limit, seed)));
  }
  return 0;
}
