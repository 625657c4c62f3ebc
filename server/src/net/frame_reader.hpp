// Cuts a client's byte stream into frame bodies and tells a damaged stream apart from a quiet one.
//
// The shared FrameExtractor decodes as it goes and swallows a body that fails to decode; the
// server must instead drop a client that sends such garbage, so it reads frames itself and
// decodes each body with decode_packets, knowing from the body's packet count whether an empty
// result was an empty batch or an error.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "protocol/mod.hpp"

namespace server {

class FrameReader {
 public:
  enum class Status : std::uint8_t { Ready, NeedMore, FrameTooLarge, Garbage };

  explicit FrameReader(std::uint64_t max_frame_bytes) : max_frame_bytes_(max_frame_bytes) {}

  void append(std::span<const std::uint8_t> bytes);

  // Ready: `out` holds the packets of the next complete frame (possibly none, for an empty
  // batch). FrameTooLarge and Garbage are final: the connection should be dropped.
  Status next(std::vector<common::protocol::Packet>& out);

  std::uint64_t announced_bytes() const noexcept { return announced_; }

 private:
  std::uint64_t max_frame_bytes_;
  std::vector<std::uint8_t> buffer_;
  std::size_t head_ = 0;
  std::uint64_t announced_ = 0;
  bool failed_ = false;
  Status failure_ = Status::Garbage;
};

}  // namespace server
