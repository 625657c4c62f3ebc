// Client connection I/O (see connection.hpp).
#include "net/connection.hpp"

#include "lib.hpp"

namespace server {
namespace {
constexpr std::string_view kLog = "server::net";
}

// The peer text is "address:port", or "unknown" when the endpoint cannot be read. no_delay sends
// small frames at once; a failure to set it is ignored.
Connection::Connection(asio::ip::tcp::socket socket, std::uint64_t id, ConnectionOwner& owner,
                       ConnectionLimits limits)
    : socket_(std::move(socket)),
      id_(id),
      owner_(owner),
      limits_(limits),
      reader_(limits.max_inbound_frame_bytes) {
  std::error_code ec;
  const auto endpoint = socket_.remote_endpoint(ec);
  peer_ = ec ? std::string("unknown") : endpoint.address().to_string() + ":" +
                                            std::to_string(endpoint.port());
  socket_.set_option(asio::ip::tcp::no_delay(true), ec);
}

// Must be called only once the Connection is owned by a shared_ptr, because read_more uses
// shared_from_this().
void Connection::start() { read_more(); }

void Connection::read_more() {
  // The captured self keeps the connection alive while a read is pending; end of file is reported
  // in plain words instead of an error message.
  socket_.async_read_some(asio::buffer(read_buffer_),
                          [self = shared_from_this()](std::error_code ec, std::size_t n) {
                            if (ec) {
                              self->close(ec == asio::error::eof ? "peer closed the connection"
                                                                 : ec.message());
                              return;
                            }
                            self->on_read(n);
                          });
}

// Cuts every complete frame out of the buffer before issuing the next read. Any closing path
// returns without re-arming the read, which lets the connection wind down.
void Connection::on_read(std::size_t bytes) {
  if (!open_) return;
  reader_.append(std::span<const std::uint8_t>(read_buffer_.data(), bytes));
  for (;;) {
    const auto status = reader_.next(batch_);
    if (status == FrameReader::Status::NeedMore) break;
    if (status == FrameReader::Status::FrameTooLarge) {
      common::logging::warn(kLog, "Connection {} ({}) announced a frame of {} bytes, dropping it",
                            id_, peer_, reader_.announced_bytes());
      close("frame too large");
      return;
    }
    if (status == FrameReader::Status::Garbage) {
      common::logging::warn(kLog, "Connection {} ({}) sent an undecodable frame, dropping it", id_,
                            peer_);
      close("undecodable frame");
      return;
    }
    // Keeps this object alive even if the owner drops its last reference while handling a packet.
    auto self = shared_from_this();
    for (auto& packet : batch_) {
      owner_.on_packet(self, packet);
      // The owner may close the connection from on_packet; the remaining packets of the batch are
      // then discarded.
      if (!open_) return;
    }
  }
  read_more();
}

void Connection::send(std::span<const common::protocol::Packet> packets) {
  if (!open_ || packets.empty()) return;
  auto frame = common::protocol::encode_packets(packets);
  if (frame.empty()) return;  // logged by the encoder
  send_frame(std::make_shared<const std::vector<std::uint8_t>>(std::move(frame)));
}

void Connection::send(const common::protocol::Packet& packet) {
  send(std::span<const common::protocol::Packet>(&packet, 1));
}

// Closes the connection, rather than growing the queue, when one more frame would break either
// bound. For example, with a 64 MiB byte bound, 63 MiB already queued plus a 2 MiB frame closes
// it.
void Connection::send_frame(SharedFrame frame) {
  if (!open_ || !frame || frame->empty()) return;
  if (queue_.size() >= limits_.max_queued_frames ||
      queued_bytes_ + frame->size() > limits_.max_queued_bytes) {
    common::logging::warn(kLog, "Connection {} ({}) does not read its data ({} bytes queued), dropping it",
                          id_, peer_, queued_bytes_);
    close("send queue full");
    return;
  }
  queued_bytes_ += frame->size();
  queue_.push_back(std::move(frame));
  // Only one async_write is in flight at a time; each completion starts the next.
  if (!writing_) write_next();
}

void Connection::write_next() {
  if (!open_ || queue_.empty()) {
    writing_ = false;
    return;
  }
  writing_ = true;
  const auto& frame = queue_.front();
  asio::async_write(socket_, asio::buffer(*frame),
                    // The frame rides along so its bytes outlive a close() during the write.
                    [self = shared_from_this(), frame](std::error_code ec, std::size_t) {
                      // close() has already emptied the queue, so the front must not be touched
                      // after it.
                      if (!self->open_) return;
                      if (ec) {
                        self->close(ec.message());
                        return;
                      }
                      self->queued_bytes_ -= self->queue_.front()->size();
                      self->queue_.pop_front();
                      self->write_next();
                    });
}

// Idempotent: the open_ flag makes the owner hear of the close only once, and shutdown or close
// errors are ignored.
void Connection::close(std::string_view reason) {
  if (!open_) return;
  open_ = false;
  common::logging::info(kLog, "Connection {} ({}) closed: {}", id_, peer_, reason);
  std::error_code ec;
  socket_.shutdown(asio::ip::tcp::socket::shutdown_both, ec);
  socket_.close(ec);
  queue_.clear();
  queued_bytes_ = 0;
  owner_.on_closed(*this);
}

}  // namespace server
