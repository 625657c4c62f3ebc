// Frame cutting for client connections (see frame_reader.hpp).
#include "net/frame_reader.hpp"

namespace server {
namespace {

std::uint64_t read_be64(const std::uint8_t* p) {
  std::uint64_t v = 0;
  for (int i = 0; i < 8; ++i) v = (v << 8) | p[i];
  return v;
}

}  // namespace

void FrameReader::append(std::span<const std::uint8_t> bytes) {
  if (failed_) return;
  // Drop consumed bytes before growing, so the buffer holds at most one frame plus one read.
  if (head_ > 0 && head_ == buffer_.size()) {
    buffer_.clear();
    head_ = 0;
  } else if (head_ > buffer_.size() / 2) {
    buffer_.erase(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(head_));
    head_ = 0;
  }
  buffer_.insert(buffer_.end(), bytes.begin(), bytes.end());
}

FrameReader::Status FrameReader::next(std::vector<common::protocol::Packet>& out) {
  out.clear();
  if (failed_) return failure_;
  const std::size_t available = buffer_.size() - head_;
  if (available < 8) return Status::NeedMore;
  const std::uint64_t length = read_be64(buffer_.data() + head_);
  announced_ = length;
  if (length > max_frame_bytes_) {
    failed_ = true;
    failure_ = Status::FrameTooLarge;
    buffer_.clear();
    buffer_.shrink_to_fit();
    head_ = 0;
    return failure_;
  }
  if (available - 8 < length) return Status::NeedMore;
  const std::span<const std::uint8_t> body(buffer_.data() + head_ + 8,
                                           static_cast<std::size_t>(length));
  head_ += 8 + static_cast<std::size_t>(length);
  // A body too short for its packet count, or a non-empty batch that decodes to nothing, is a
  // broken peer rather than an empty batch.
  if (body.size() < 8) {
    failed_ = true;
    failure_ = Status::Garbage;
    return failure_;
  }
  const std::uint64_t count = read_be64(body.data());
  out = common::protocol::decode_packets(body);
  if (count != 0 && out.empty()) {
    failed_ = true;
    failure_ = Status::Garbage;
    return failure_;
  }
  return Status::Ready;
}

}  // namespace server
