// A blocking protocol client for integration tests: connects over loopback, sends packets or raw
// bytes, and reads packets with a deadline. Header-only so any test program can include it.
//
//   test_support::RawClient client(port);
//   client.send(Packet{Packet::Ping{5}});
//   auto pong = client.receive_until<Packet::Pong>();
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "protocol/mod.hpp"

namespace test_support {

using namespace std::chrono_literals;

class RawClient {
 public:
  using Packet = common::protocol::Packet;

  explicit RawClient(std::uint16_t port) : RawClient("127.0.0.1", port) {}
  // Any IPv4 loopback address (the end-to-end tests give each server one of its own).
  RawClient(const char* host, std::uint16_t port) {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd_ < 0) return;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    if (::inet_pton(AF_INET, host, &addr.sin_addr) != 1) {
      ::close(fd_);
      fd_ = -1;
      return;
    }
    if (::connect(fd_, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) {
      ::close(fd_);
      fd_ = -1;
      return;
    }
    int one = 1;
    ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  }
  RawClient(const RawClient&) = delete;
  RawClient& operator=(const RawClient&) = delete;
  ~RawClient() {
    if (fd_ >= 0) ::close(fd_);
  }

  bool connected() const { return fd_ >= 0; }

  // False when the connection is gone.
  bool send(const Packet& packet) { return send_bytes(common::protocol::encode_packets(packet)); }
  bool send_batch(std::span<const Packet> packets) {
    return send_bytes(common::protocol::encode_packets(packets));
  }
  bool send_bytes(std::span<const std::uint8_t> bytes) {
    std::size_t sent = 0;
    while (sent < bytes.size()) {
      const auto n = ::send(fd_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
      if (n <= 0) return false;
      sent += static_cast<std::size_t>(n);
    }
    return true;
  }

  // The next packet, or nothing when none arrives in time or the server closed the connection.
  std::optional<Packet> receive(std::chrono::milliseconds timeout = 5s) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    Packet packet;
    for (;;) {
      const auto status = extractor_.next(packet);
      if (status == common::protocol::FrameExtractor::Status::Ready) return packet;
      if (status == common::protocol::FrameExtractor::Status::FrameTooLarge || closed_)
        return std::nullopt;
      if (!read_some(deadline)) return std::nullopt;
    }
  }

  // Skips other packets until one of variant T arrives.
  template <class T>
  std::optional<T> receive_until(std::chrono::milliseconds timeout = 5s) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) return std::nullopt;
      auto packet = receive(left);
      if (!packet) return std::nullopt;
      if (auto* hit = packet->get_if<T>()) return std::move(*hit);
    }
  }

  // Every packet that arrives until nothing more comes for `quiet`.
  std::vector<Packet> drain(std::chrono::milliseconds quiet = 300ms) {
    std::vector<Packet> out;
    while (auto p = receive(quiet)) out.push_back(std::move(*p));
    return out;
  }

  // True when the server closes the connection within `timeout` (data before that is skipped).
  bool closed_by_peer(std::chrono::milliseconds timeout = 5s) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!closed_) {
      if (!read_some(deadline)) break;
    }
    return closed_;
  }

 private:
  bool read_some(std::chrono::steady_clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0 || fd_ < 0) return false;
    pollfd p{fd_, POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) return false;
    std::uint8_t buffer[64 * 1024];
    const auto n = ::recv(fd_, buffer, sizeof buffer, 0);
    if (n <= 0) {
      closed_ = true;
      return false;
    }
    extractor_.append(std::span<const std::uint8_t>(buffer, static_cast<std::size_t>(n)));
    return true;
  }

  int fd_ = -1;
  bool closed_ = false;
  common::protocol::FrameExtractor extractor_;
};

}  // namespace test_support
