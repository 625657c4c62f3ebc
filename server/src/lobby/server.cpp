// Server start-up, accept loop and shutdown (see server.hpp).
#include "lobby/server.hpp"

#include <fmt/format.h>

#include <exception>
#include <future>
#include <random>

#include "store/account_store.hpp"
#include "lobby/asset_bundle.hpp"
#include "match/catalogue.hpp"
#include "content_loader.hpp"
#include "lobby/game_service.hpp"
#include "lib.hpp"
#include "net/packet_recorder.hpp"

namespace server {
namespace {
constexpr std::string_view kNetLog = "server::net";

// Combines two draws into one 64-bit seed, with the first shifted into the upper 32 bits.
std::uint64_t random_seed() {
  std::random_device device;
  return (std::uint64_t{device()} << 32) ^ device();
}
}  // namespace

Server::Server() = default;

// stop() returns at once when it already ran, so an explicit stop followed by destruction is
// harmless.
Server::~Server() { stop(); }

// Content, bundle, database and recorder are loaded in that order, and any failure returns before
// a socket is opened.
common::expected<std::unique_ptr<Server>, std::string> Server::start(const ServerOptions& o) {
  auto content = content::load_content(o.content);
  if (!content)
    return common::unexpected(fmt::format("cannot load content from {}: {}", o.content.string(),
                                          content.error().text()));
  auto bundle = load_asset_bundle(o.assets);
  if (!bundle) return common::unexpected(bundle.error());
  auto store = AccountStore::open(o.db.string());
  if (!store) return common::unexpected(fmt::format("database {}: {}", o.db.string(), store.error()));
  std::optional<PacketRecorder> recorder;
  if (o.record) {
    auto r = PacketRecorder::open(*o.record);
    if (!r) return common::unexpected(r.error());
    recorder.emplace(std::move(*r));
  }

  std::unique_ptr<Server> server(new Server());
  // The bundle frame may sit in a queue twice (a client asking again) without tripping the bound.
  server->max_queued_bytes_ =
      std::max<std::size_t>(std::size_t{64} << 20, 2 * bundle->with_bundle->size() + (1 << 20));
  common::logging::info(kNetLog, "Loaded {} cards, {} items, asset bundle of {} bytes (crc {})",
                        content->cards.size(), content->items.size(), bundle->file_bytes,
                        bundle->crc);
  // When no seed was given, a fresh random one is drawn here, once, for every random stream of
  // this run.
  server->service_ = std::make_unique<GameService>(
      server->io_, server->workers_, std::move(*store),
      Catalogue(std::move(content->cards), std::move(content->items)), std::move(*bundle),
      ServiceSettings{o.admins, o.motd, o.key_hash_cost,
                      o.seed ? *o.seed : random_seed(), o.timings, o.clock_offset_ms},
      std::move(recorder));

  std::error_code ec;
  const auto address = asio::ip::make_address(o.bind, ec);
  if (ec) return common::unexpected(fmt::format("invalid bind address {}: {}", o.bind, ec.message()));
  const asio::ip::tcp::endpoint endpoint(address, o.port);
  auto& acceptor = server->acceptor_;
  if (acceptor.open(endpoint.protocol(), ec); ec)
    return common::unexpected(fmt::format("cannot open a socket: {}", ec.message()));
  // Set before bind so a restart can take a port still held by closed connections. Its own error
  // is not acted on, because bind overwrites ec.
  acceptor.set_option(asio::ip::tcp::acceptor::reuse_address(true), ec);
  if (acceptor.bind(endpoint, ec); ec)
    return common::unexpected(fmt::format("cannot bind {}:{}: {}", o.bind, o.port, ec.message()));
  if (acceptor.listen(asio::socket_base::max_listen_connections, ec); ec)
    return common::unexpected(fmt::format("cannot listen: {}", ec.message()));
  // With port 0 this reads back the port the system picked, which the usage text says is printed.
  server->port_ = acceptor.local_endpoint(ec).port();
  common::logging::info(kNetLog, "Listening on {}:{}", o.bind, server->port_);

  // The first accept is queued before the thread starts, so the thread's io_.run() finds work
  // waiting.
  server->accept_next();
  server->network_ = std::thread([s = server.get()] { s->run_network(); });
  return server;
}

void Server::run_network() {
  // A handler that throws (out of memory, say) must not take the whole server down.
  for (;;) {
    try {
      io_.run();
      return;
    } catch (const std::exception& e) {
      common::logging::error(kNetLog, "Network handler failed: {}", e.what());
    } catch (...) {
      common::logging::error(kNetLog, "Network handler failed");
    }
  }
}

void Server::accept_next() {
  acceptor_.async_accept([this](std::error_code ec, asio::ip::tcp::socket socket) {
    if (ec) {
      // operation_aborted comes from closing the acceptor in stop(). No new accept is queued then,
      // so the accept chain ends.
      if (ec == asio::error::operation_aborted || !acceptor_.is_open()) return;
      // Out of descriptors, typically: wait a little instead of spinning on the error.
      common::logging::warn(kNetLog, "Accept failed: {}", ec.message());
      accept_retry_.expires_after(std::chrono::milliseconds(100));
      accept_retry_.async_wait([this](std::error_code wait_ec) {
        if (!wait_ec && acceptor_.is_open()) accept_next();
      });
      return;
    }
    {
      ConnectionLimits limits;
      limits.max_queued_bytes = max_queued_bytes_;
      // Connection ids grow by one per accepted socket. on_open runs before start(), so the
      // service knows the connection before its first read begins.
      auto connection = std::make_shared<Connection>(std::move(socket), next_connection_id_++,
                                                     *service_, limits);
      service_->on_open(connection);
      connection->start();
    }
    // Re-arms the acceptor for the next client once this one is handed over.
    accept_next();
  });
}

void Server::stop() {
  if (stopped_) return;
  stopped_ = true;
  if (network_.joinable()) {
    std::promise<void> closed;
    // The acceptor and the service are touched only on the network thread, so closing is posted
    // there. Waiting on the promise ensures close_all() ran before io_.stop() could drop the
    // posted handler.
    asio::post(io_, [this, &closed] {
      std::error_code ec;
      acceptor_.close(ec);
      accept_retry_.cancel();
      service_->close_all();
      closed.set_value();
    });
    closed.get_future().wait();
    io_.stop();
    network_.join();
  }
  // This also runs when the network thread never started, as when start() fails after creating the
  // server. It waits for work already queued on the pool.
  workers_.join();
  common::logging::info(kNetLog, "Server stopped");
}

}  // namespace server
