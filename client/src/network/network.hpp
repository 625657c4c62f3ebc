// The client's single TCP connection to the game server. A detached connection thread connects
// (with a time-out), introduces the client (InitRequest, then HandshakeRequest), starts a ping
// thread, reads frames and hands every packet to the packet handler, and reconnects after a
// loss up to a fixed number of attempts. Any thread may `send`; the socket lock is held for the
// encode and write of one whole frame, so concurrent frames never interleave.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common.hpp"
#include "concurrent_container.hpp"
#include "app/local_config.hpp"
#include "network/net_address.hpp"
#include "protocol/mod.hpp"

namespace client::app {
class App;
}

namespace client::network {

inline constexpr std::string_view kTarget = "client::network";
inline constexpr std::uint16_t kServerPort = 63444;
inline constexpr const char* kClientVersion = "0.4.3";

// Timing constants; tests shorten them, the program uses the defaults.
struct NetworkTimings {
  std::chrono::milliseconds connect_timeout{3000};
  std::chrono::milliseconds reconnect_delay{5000};
  std::chrono::milliseconds ping_period{10000};
  // Bound on one blocked write, so a sender never hangs on a peer that stopped reading.
  std::chrono::milliseconds send_timeout{5000};
  std::uint32_t attempt_limit = 15;
};

// Login values the connection thread sends with every HandshakeRequest.
struct Credentials {
  std::optional<common::Id> pid;
  std::optional<std::string> key;
  std::optional<std::string> name;
};

// The login values of this run: the stored ones, each replaced by the "pid" or "key" argument
// when one is given (for this run only).
Credentials login_credentials(const LocalConfig& config, const std::vector<std::string>& args);

// An owned socket descriptor.
class Socket {
 public:
  explicit Socket(int fd) : fd_(fd) {}
  ~Socket();
  Socket(const Socket&) = delete;
  Socket& operator=(const Socket&) = delete;
  int fd() const { return fd_; }
  // Wakes a reader blocked on the socket and makes further I/O fail.
  void shutdown_both() const;

 private:
  int fd_;
};

// Connects with a time-out; the error text of a time-out is "connection timed out".
common::expected<std::shared_ptr<Socket>, std::string> connect_with_timeout(
    const SocketAddress& address, std::chrono::milliseconds timeout);

class NetworkManager : public std::enable_shared_from_this<NetworkManager> {
 public:
  static constexpr std::string_view type_name = "client::network::NetworkManager";

  explicit NetworkManager(std::shared_ptr<common::AppContext> context, NetworkTimings timings = {});

  // Encodes `packet` as one frame and writes it whole; dropped silently while disconnected.
  void send(common::protocol::Packet packet);

  // Spawns the detached connection thread. False when the thread cannot be created.
  bool start(SocketAddress address, Credentials credentials, std::shared_ptr<app::App> app);

  bool connected() const { return connected_.load(); }
  std::int64_t ping() const { return ping_.load(); }
  void set_ping(std::int64_t millis) { ping_.store(millis); }
  std::uint32_t attempts() const { return attempts_.load(); }
  bool keep_reconnecting() const { return keep_reconnecting_.load(); }

  // Installs the socket that `send` writes to (replacing and closing any earlier one), or none.
  void attach_socket(std::shared_ptr<Socket> socket);

  // Ends the connection thread and its ping threads and waits for them. The program never calls
  // this (its threads end with the process); tests do, so no thread outlives its test.
  void shutdown();

 private:
  void run(SocketAddress address, Credentials credentials, std::shared_ptr<app::App> app);
  void read_until_closed(Socket& socket, app::App& app);
  void start_ping_thread(std::shared_ptr<std::atomic<bool>> connection_ended);
  // Sleeps up to `duration`; returns false when shutdown was requested.
  bool sleep_unless_stopped(std::chrono::milliseconds duration);
  void thread_started();
  void thread_ended();

  std::shared_ptr<common::AppContext> context_;
  const NetworkTimings timings_;

  std::mutex socket_lock_;
  std::shared_ptr<Socket> socket_;  // guarded by socket_lock_

  std::atomic<std::int64_t> ping_{0};
  std::atomic<std::uint32_t> attempts_{0};
  std::atomic<bool> keep_reconnecting_{true};
  std::atomic<bool> connected_{false};

  // Shutdown support: a stop flag the sleeps wait on, the socket being read (to wake the
  // reader), and a count of live threads.
  std::mutex stop_lock_;
  std::condition_variable stop_wakeup_;
  bool stop_requested_ = false;               // guarded by stop_lock_
  std::shared_ptr<Socket> reading_socket_;    // guarded by stop_lock_
  int live_threads_ = 0;                      // guarded by stop_lock_
};

}  // namespace client::network
