// One client connection: reads frames, hands their packets to the owner, and writes outgoing
// frames from a bounded queue.
//
// Every member runs on the server's single network thread, so nothing here is locked. A client
// that sends an oversized or undecodable frame is closed; so is one that lets its send queue
// grow past the bound (a slow or stalled reader), which keeps one client from holding memory or
// delaying the others.
#pragma once

#include <asio.hpp>

#include <array>
#include <cstdint>
#include <deque>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "net/frame_reader.hpp"
#include "protocol/mod.hpp"

namespace server {

class Connection;

class ConnectionOwner {
 public:
  virtual ~ConnectionOwner() = default;
  // One call per received packet, in arrival order.
  virtual void on_packet(const std::shared_ptr<Connection>& connection,
                         common::protocol::Packet& packet) = 0;
  virtual void on_closed(Connection& connection) = 0;
};

struct ConnectionLimits {
  std::uint64_t max_inbound_frame_bytes = 1 << 20;
  std::size_t max_queued_bytes = std::size_t{64} << 20;
  std::size_t max_queued_frames = 4096;
};

using SharedFrame = std::shared_ptr<const std::vector<std::uint8_t>>;

class Connection : public std::enable_shared_from_this<Connection> {
 public:
  Connection(asio::ip::tcp::socket socket, std::uint64_t id, ConnectionOwner& owner,
             ConnectionLimits limits);

  void start();
  // Encodes the packets as one frame and queues it.
  void send(std::span<const common::protocol::Packet> packets);
  void send(const common::protocol::Packet& packet);
  // Queues an already encoded frame; shared frames (the asset bundle) are not copied.
  void send_frame(SharedFrame frame);
  // Closes the socket; the owner hears of it once.
  void close(std::string_view reason);

  std::uint64_t id() const noexcept { return id_; }
  bool is_open() const noexcept { return open_; }
  const std::string& peer() const noexcept { return peer_; }

 private:
  void read_more();
  void on_read(std::size_t bytes);
  void write_next();

  asio::ip::tcp::socket socket_;
  std::uint64_t id_;
  ConnectionOwner& owner_;
  ConnectionLimits limits_;
  std::string peer_;
  bool open_ = true;
  FrameReader reader_;
  std::array<std::uint8_t, 64 * 1024> read_buffer_{};
  std::vector<common::protocol::Packet> batch_;
  std::deque<SharedFrame> queue_;
  std::size_t queued_bytes_ = 0;
  bool writing_ = false;
};

}  // namespace server
