// Framing of packet batches: encoding a batch into one frame, decoding a frame body, the debug
// log lines of both directions, and cutting a byte stream into frames.
#include "protocol/mod.hpp"

#include <fmt/format.h>

#include <algorithm>

#include "lib.hpp"
#include "protocol/codec_impl.hpp"

// Packet's codec is the largest of all: the reading half is compiled in packet_decode.cpp.
GILDRAKE_INSTANTIATE_ENCODE(common::protocol::Packet)
extern template common::expected<common::protocol::Packet, common::protocol::DecodeError>
common::protocol::codec_detail::decode<common::protocol::Packet>(std::span<const std::uint8_t>,
                                                                 const std::shared_ptr<const void>*, std::size_t&);

namespace common::protocol {

GILDRAKE_SUM_DEFINE_MEMBERS(Packet)

namespace {

constexpr std::string_view kLogTarget = "common::protocol::codec";

// Batches up to this size are logged with their packets, larger ones with their size only.
constexpr std::uint64_t kMaxLoggedBatchBytes = 255;

// Frames at least this long are decoded in place, their byte strings sharing the receive buffer;
// smaller ones are cheaper to copy out of it.
constexpr std::uint64_t kShareFrameBytes = 64 * 1024;

// An emptied receive buffer keeps at most this much capacity for the next frames.
constexpr std::size_t kKeptBufferCapacity = 1 << 20;

void put_be64(std::vector<std::uint8_t>& out, std::uint64_t value) {
  for (int shift = 56; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(value >> shift));
}

void store_be64(std::uint8_t* p, std::uint64_t value) {
  for (int i = 0; i < 8; ++i) p[i] = static_cast<std::uint8_t>(value >> (56 - 8 * i));
}

std::uint64_t load_be64(const std::uint8_t* p) {
  std::uint64_t value = 0;
  for (int i = 0; i < 8; ++i) value = (value << 8) | p[i];
  return value;
}

std::vector<Packet> decode_body(std::span<const std::uint8_t> body, const std::shared_ptr<const void>* owner) {
  auto fail = [](const std::string& text) {
    logging::error(kLogTarget, "Error decoding packet: {}", text);
    return std::vector<Packet>{};
  };
  const std::string truncated = "unexpected end of input";
  if (body.size() < 8) return fail(truncated);
  const std::uint64_t count = load_be64(body.data());
  std::size_t pos = 8;
  // Each packet takes at least its 8-byte length: do not reserve for packets that cannot be there.
  if (count > (body.size() - pos) / 8) return fail(truncated);

  // The packets of one frame share one memory budget, the packet list included.
  std::size_t budget = kMaxDecodedBytes;
  if (count > budget / sizeof(Packet)) {
    return fail(fmt::format("decoded value would take more than {} bytes of memory", kMaxDecodedBytes));
  }
  budget -= static_cast<std::size_t>(count) * sizeof(Packet);

  std::vector<Packet> packets;
  packets.reserve(codec_detail::reserve_bound(count, sizeof(Packet)));
  for (std::uint64_t i = 0; i < count; ++i) {
    if (body.size() - pos < 8) return fail(truncated);
    const std::uint64_t length = load_be64(body.data() + pos);
    pos += 8;
    if (length > body.size() - pos) return fail(truncated);
    const auto bytes = body.subspan(pos, static_cast<std::size_t>(length));
    auto packet = codec_detail::decode<Packet>(bytes, owner, budget);
    if (!packet) return fail(packet.error().text());
    packets.push_back(std::move(*packet));
    pos += static_cast<std::size_t>(length);
  }
  if (logging::enabled(logging::Level::Debug)) {
    logging::emit(logging::Level::Debug, kLogTarget, batch_log_text("<<", body.size(), packets));
  }
  return packets;
}

}  // namespace

std::string batch_log_text(std::string_view arrow, std::uint64_t size, std::span<const Packet> packets) {
  if (size > kMaxLoggedBatchBytes) return fmt::format("{} {}b", arrow, size);
  std::string text(arrow);
  text += ' ';
  debug_write(text, packets);
  return text;
}

std::vector<std::uint8_t> encode_packets(std::span<const Packet> packets) {
  std::uint64_t body_length = 8;
  for (const Packet& packet : packets) body_length += 8 + encoded_size(packet);
  if (body_length > kMaxFrameBytes) {
    logging::error(kLogTarget, "Error encoding packet {}",
                   fmt::format("frame of {} bytes exceeds the limit of {} bytes", body_length, kMaxFrameBytes));
    return {};
  }

  std::vector<std::uint8_t> frame;
  frame.reserve(static_cast<std::size_t>(8 + body_length));
  put_be64(frame, body_length);
  put_be64(frame, packets.size());
  codec_detail::VectorSink sink{frame};
  for (const Packet& packet : packets) {
    const std::size_t length_at = frame.size();
    put_be64(frame, 0);
    codec_detail::write(sink, packet);
    store_be64(frame.data() + length_at, frame.size() - length_at - 8);
  }

  if (logging::enabled(logging::Level::Debug)) {
    logging::emit(logging::Level::Debug, kLogTarget, batch_log_text(">>", frame.size(), packets));
  }
  return frame;
}

std::vector<std::uint8_t> encode_packets(const Packet& packet) { return encode_packets(std::span(&packet, 1)); }

std::vector<Packet> decode_packets(std::span<const std::uint8_t> body) { return decode_body(body, nullptr); }

std::vector<Packet> decode_packets(std::span<const std::uint8_t> body, std::shared_ptr<const void> owner) {
  return decode_body(body, &owner);
}

// ---------------------------------------------------------------------------------------------
// FrameExtractor

FrameExtractor::FrameExtractor(std::uint64_t max_frame_bytes) : max_frame_bytes_(max_frame_bytes) {}

void FrameExtractor::append(std::span<const std::uint8_t> bytes) {
  if (refused_ || bytes.empty()) return;
  buffer_.insert(buffer_.end(), bytes.begin(), bytes.end());
  scan_headers();
}

void FrameExtractor::scan_headers() {
  while (buffer_.size() - scan_ >= 8) {
    const std::uint64_t length = load_be64(buffer_.data() + scan_);
    if (length > max_frame_bytes_) {
      refused_ = true;
      refused_length_ = length;
      buffer_.resize(scan_);  // keep only the complete frames before it
      return;
    }
    const std::uint64_t frame_end = scan_ + 8 + length;
    if (frame_end > buffer_.size()) {
      // Room for the announced frame, so a large one is not copied over and over while it
      // arrives. Pages are only touched as bytes come in.
      if (frame_end > buffer_.capacity()) buffer_.reserve(static_cast<std::size_t>(frame_end));
      return;
    }
    scan_ = static_cast<std::size_t>(frame_end);
  }
}

void FrameExtractor::decode_frame(std::size_t frame_start, std::uint64_t body_length) {
  const std::size_t body_start = frame_start + 8;
  const std::size_t frame_end = body_start + static_cast<std::size_t>(body_length);
  if (body_length >= kShareFrameBytes) {
    // The packets take over the buffer; the bytes after this frame move to a fresh one.
    auto shared = std::make_shared<std::vector<std::uint8_t>>(std::move(buffer_));
    buffer_.assign(shared->begin() + static_cast<std::ptrdiff_t>(frame_end), shared->end());
    scan_ -= frame_end;
    head_ = 0;
    const std::span<const std::uint8_t> body(shared->data() + body_start, static_cast<std::size_t>(body_length));
    ready_ = decode_packets(body, std::shared_ptr<const void>(std::move(shared)));
  } else {
    ready_ = decode_packets(std::span<const std::uint8_t>(buffer_).subspan(body_start, body_length));
    head_ = frame_end;
  }
  ready_next_ = 0;
}

FrameExtractor::Status FrameExtractor::next(Packet& out) {
  for (;;) {
    if (ready_next_ < ready_.size()) {
      out = std::move(ready_[ready_next_++]);
      return Status::Ready;
    }
    ready_.clear();
    ready_next_ = 0;
    if (head_ == scan_) break;
    decode_frame(head_, load_be64(buffer_.data() + head_));
  }
  compact();
  return refused_ ? Status::FrameTooLarge : Status::NeedMore;
}

void FrameExtractor::compact() {
  if (head_ == 0) return;
  buffer_.erase(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(head_));
  scan_ -= head_;
  head_ = 0;
  if (buffer_.empty() && buffer_.capacity() > kKeptBufferCapacity) std::vector<std::uint8_t>().swap(buffer_);
}

}  // namespace common::protocol
