// The practice game server: loads content, the asset bundle and the database, listens on TCP and
// serves every client from one network thread, with a small worker pool for key hashing.
// Tests run it in-process: start() on port 0, port(), then stop() or destruction.
#pragma once

#include <asio.hpp>

#include <cstdint>
#include <memory>
#include <string>
#include <thread>

#include "expected.hpp"
#include "lobby/options.hpp"

namespace server {

class GameService;

class Server {
 public:
  static common::expected<std::unique_ptr<Server>, std::string> start(const ServerOptions& options);

  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;
  ~Server();

  // The port actually listened on (the chosen one when started with port 0).
  std::uint16_t port() const noexcept { return port_; }
  // Closes every connection and joins the threads. Idempotent.
  void stop();

 private:
  Server();
  void accept_next();
  void run_network();

  asio::io_context io_;
  asio::thread_pool workers_{2};
  asio::ip::tcp::acceptor acceptor_{io_};
  asio::steady_timer accept_retry_{io_};
  std::unique_ptr<GameService> service_;
  std::thread network_;
  std::uint16_t port_ = 0;
  std::uint64_t next_connection_id_ = 1;
  std::size_t max_queued_bytes_ = 0;
  bool stopped_ = false;
};

}  // namespace server
