// The network manager against loopback servers written here: the introduction on every
// connection, frames split and joined across reads, a server that closes mid-frame, connect
// time-outs, the attempt limit, whole frames from concurrent senders, and senders on dead or
// stalled sockets.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <thread>
#include <vector>

#include "app/app.hpp"
#include "lib.hpp"
#include "network/network.hpp"
#include "app/services.hpp"
#include "protocol/mod.hpp"
#include "scene/auth_scene.hpp"
#include "scene/inventory.hpp"
#include "scene/main_menu.hpp"
#include "scene/market.hpp"
#include "scene/options.hpp"
#include "scene/pvp.hpp"
#include "scene/wiki.hpp"

namespace network_manager_test {

using namespace client;
using namespace std::chrono_literals;
namespace p = common::protocol;
using P = p::Packet;
using ::testing::Contains;

// Short timings so every case runs in well under a second or two.
network::NetworkTimings fast_timings() {
  network::NetworkTimings t;
  t.connect_timeout = 300ms;
  t.reconnect_delay = 50ms;
  t.ping_period = 10s;  // the first ping goes out at once; later ones would only add noise
  t.send_timeout = 300ms;
  t.attempt_limit = 15;
  return t;
}

// A listening socket on 127.0.0.1 with an ephemeral port.
class Listener {
 public:
  explicit Listener(int backlog = 16) {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const int one = 1;
    ::setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    EXPECT_EQ(::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    EXPECT_EQ(::listen(fd_, backlog), 0);
    socklen_t length = sizeof address;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
  }
  ~Listener() { ::close(fd_); }

  SocketAddress address() const { return SocketAddress{IpAddress::v4_loopback(), port_}; }

  // The next connection, or -1 after `timeout`.
  int accept_within(std::chrono::milliseconds timeout) const {
    pollfd waiting{fd_, POLLIN, 0};
    if (::poll(&waiting, 1, static_cast<int>(timeout.count())) <= 0) return -1;
    return ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
  }

 private:
  int fd_ = -1;
  std::uint16_t port_ = 0;
};

// Reads packets from an accepted connection.
class Peer {
 public:
  explicit Peer(int fd) : fd_(fd) {}
  ~Peer() { close(); }
  void close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }
  int fd() const { return fd_; }

  // The next packet, or none once the stream ends or `timeout` passes without one.
  std::optional<P> next(std::chrono::milliseconds timeout = 3s) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (true) {
      P packet{P::Ping{}};
      const auto status = extractor_.next(packet);
      if (status == p::FrameExtractor::Status::Ready) return packet;
      if (status == p::FrameExtractor::Status::FrameTooLarge) return std::nullopt;
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) return std::nullopt;
      pollfd waiting{fd_, POLLIN, 0};
      if (::poll(&waiting, 1, static_cast<int>(left.count())) <= 0) return std::nullopt;
      std::uint8_t buffer[4096];
      const ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
      if (n <= 0) return std::nullopt;
      extractor_.append(std::span<const std::uint8_t>(buffer, static_cast<std::size_t>(n)));
    }
  }

  // The next packet that is not a Ping.
  std::optional<P> next_non_ping(std::chrono::milliseconds timeout = 3s) {
    while (auto packet = next(timeout)) {
      if (!std::holds_alternative<P::Ping>(packet->v)) return packet;
    }
    return std::nullopt;
  }

  void write(std::span<const std::uint8_t> bytes) const {
    ASSERT_EQ(::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL),
              static_cast<ssize_t>(bytes.size()));
  }

 private:
  int fd_;
  p::FrameExtractor extractor_;
};

template <class T>
bool is(const std::optional<P>& packet) {
  return packet && std::holds_alternative<T>(packet->v);
}

// A full set of services (App, scenes, NetworkManager) in a private working directory.
class NetworkFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    log_ = common::logging::capture_for_tests(common::logging::Level::Trace);
    dir_ = std::filesystem::temp_directory_path() /
           ("gildrake-net-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(dir_);
    old_cwd_ = std::filesystem::current_path();
    std::filesystem::current_path(dir_);
  }

  void TearDown() override {
    if (network_) network_->shutdown();
    std::filesystem::current_path(old_cwd_);
    std::filesystem::remove_all(dir_);
  }

  void build(network::NetworkTimings timings = fast_timings()) {
    context_ = std::make_shared<common::AppContext>();
    context_->args = {"gildrake", "server_addr=127.0.0.1"};
    context_->services = std::make_shared<common::ServiceContainer>();
    network_ = register_services(context_, timings);
    app_ = app::App::create(context_);
  }


  void start(const SocketAddress& address, network::Credentials credentials = {}) {
    ASSERT_TRUE(network_->start(address, std::move(credentials), app_));
  }

  template <class Pred>
  bool eventually(Pred pred, std::chrono::milliseconds timeout = 5s) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
      if (pred()) return true;
      std::this_thread::sleep_for(5ms);
    }
    return pred();
  }

  bool logged(const std::string& message) {
    return eventually([&] {
      for (const auto& m : log_->messages()) {
        if (m == message) return true;
      }
      return false;
    });
  }

  std::shared_ptr<common::logging::Capture> log_;
  std::filesystem::path dir_;
  std::filesystem::path old_cwd_;
  std::shared_ptr<common::AppContext> context_;
  std::shared_ptr<network::NetworkManager> network_;
  std::shared_ptr<app::App> app_;
};

std::vector<std::uint8_t> frame_of(const std::vector<P>& packets) {
  return p::encode_packets(std::span<const P>(packets));
}

TEST_F(NetworkFixture, IntroducesItselfOnEveryConnection) {
  build();
  Listener listener;
  network::Credentials credentials;
  credentials.pid = common::Id("player-7");
  credentials.key = "secret";
  start(listener.address(), credentials);

  for (int connection = 0; connection < 2; ++connection) {
    SCOPED_TRACE(connection);
    Peer peer(listener.accept_within(3s));
    ASSERT_GE(peer.fd(), 0);
    const auto init = peer.next();
    ASSERT_TRUE(is<P::InitRequest>(init));
    EXPECT_EQ(std::get<P::InitRequest>(init->v).value.client_version, "0.4.3");
    const auto handshake = peer.next();
    ASSERT_TRUE(is<P::HandshakeRequest>(handshake));
    const auto& message = std::get<P::HandshakeRequest>(handshake->v).value;
    EXPECT_EQ(message.pid, std::optional<common::Id>(common::Id("player-7")));
    EXPECT_EQ(message.key, std::optional<std::string>("secret"));
    EXPECT_FALSE(message.name.has_value());
    // The ping thread starts after the introduction.
    EXPECT_TRUE(is<P::Ping>(peer.next()));
    EXPECT_TRUE(eventually([&] { return network_->connected(); }));
    EXPECT_TRUE(app_->snapshot().loaded.contains(app::LoadedPart::Connection));
    peer.close();  // the client reconnects after the delay
    EXPECT_TRUE(eventually([&] { return !network_->connected(); }));
  }
  EXPECT_TRUE(logged("Force disconnected"));
  EXPECT_TRUE(logged("Reconnecting"));
  EXPECT_TRUE(logged("Connected: " + listener.address().to_string()));
  EXPECT_TRUE(logged("Assets crc 0"));
  EXPECT_GE(network_->attempts(), 2u);
}

TEST_F(NetworkFixture, FramesSplitOrJoinedAcrossReadsAllArrive) {
  build();
  Listener listener;
  start(listener.address());
  Peer peer(listener.accept_within(3s));
  ASSERT_GE(peer.fd(), 0);
  ASSERT_TRUE(is<P::InitRequest>(peer.next()));

  // Two frames in one write: the handler sees both (auth required, then the refusal text).
  std::vector<std::uint8_t> both = frame_of({P{P::HandshakeAuthRequired{}}});
  const auto second = frame_of({P{P::HandshakeRequestError{"wrong key"}}});
  both.insert(both.end(), second.begin(), second.end());
  peer.write(both);
  EXPECT_TRUE(eventually([&] {
    const auto s = app_->snapshot();
    return s.state.tag == app::StateTag::AuthRequired && s.auth_error == "wrong key";
  }));

  // One frame dribbled out a byte at a time.
  const auto settings = frame_of({P{P::ServerSettings{common::ServerSettingsMessage{{}, {}, true}}}});
  for (std::uint8_t byte : settings) {
    peer.write(std::span<const std::uint8_t>(&byte, 1));
    std::this_thread::sleep_for(1ms);
  }
  EXPECT_TRUE(eventually([&] {
    return app_->snapshot().loaded.contains(app::LoadedPart::ServerAssets);
  }));
  EXPECT_TRUE(app_->is_admin.load());
}

TEST_F(NetworkFixture, ServerClosingMidFrameEndsTheConnectionCleanly) {
  build();
  Listener listener;
  start(listener.address());
  {
    Peer peer(listener.accept_within(3s));
    ASSERT_GE(peer.fd(), 0);
    ASSERT_TRUE(is<P::InitRequest>(peer.next()));
    const auto frame = frame_of({P{P::HandshakeAuthRequired{}}});
    peer.write(std::span<const std::uint8_t>(frame.data(), frame.size() - 1));
  }
  EXPECT_TRUE(logged("Force disconnected"));
  EXPECT_NE(app_->snapshot().state.tag, app::StateTag::AuthRequired);
  // The next connection starts with an empty buffer: a whole frame there is read as it is
  // (with the old half frame in front it would be garbage).
  Peer again(listener.accept_within(3s));
  ASSERT_GE(again.fd(), 0);
  ASSERT_TRUE(is<P::InitRequest>(again.next()));
  again.write(frame_of({P{P::HandshakeRequestError{"after"}}}));
  EXPECT_TRUE(eventually([&] { return app_->snapshot().auth_error == "after"; }));
  EXPECT_NE(app_->snapshot().state.tag, app::StateTag::AuthRequired);
}

TEST_F(NetworkFixture, OversizedFrameEndsTheConnection) {
  build();
  Listener listener;
  start(listener.address());
  Peer peer(listener.accept_within(3s));
  ASSERT_GE(peer.fd(), 0);
  ASSERT_TRUE(is<P::InitRequest>(peer.next()));
  // A header announcing one byte more than the bound.
  const std::uint64_t length = p::kMaxFrameBytes + 1;
  std::vector<std::uint8_t> header(8);
  for (int i = 0; i < 8; ++i) header[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(length >> (56 - 8 * i));
  peer.write(header);
  EXPECT_TRUE(logged("Force disconnected"));
  EXPECT_TRUE(eventually([&] { return !network_->connected(); }));
  Peer again(listener.accept_within(3s));
  EXPECT_GE(again.fd(), 0);
}

// A listener whose accept queue is full: further handshakes are never completed.
TEST_F(NetworkFixture, UnansweredConnectTimesOut) {
  auto timings = fast_timings();
  timings.attempt_limit = 1;
  build(timings);
  Listener listener(0);
  // Fill the accept queue with connections nobody accepts.
  std::vector<std::shared_ptr<network::Socket>> fillers;
  bool full = false;
  for (int i = 0; i < 64 && !full; ++i) {
    auto socket = network::connect_with_timeout(listener.address(), 200ms);
    if (socket) {
      fillers.push_back(*socket);
    } else {
      full = socket.error() == "connection timed out";
    }
  }
  ASSERT_TRUE(full) << "the loopback accept queue never filled";

  start(listener.address());
  const std::string expected =
      "Unable to connect to " + listener.address().to_string() + ": connection timed out";
  EXPECT_TRUE(logged(expected));
  EXPECT_TRUE(logged("Will not try to reconnect any more"));
  EXPECT_EQ(app_->snapshot().error, std::optional<std::string>("Unable to connect"));
  EXPECT_FALSE(network_->connected());
}

TEST_F(NetworkFixture, StopsAfterTheAttemptLimit) {
  auto timings = fast_timings();
  timings.attempt_limit = 4;
  timings.reconnect_delay = 10ms;
  build(timings);
  // A port nobody listens on: every attempt is refused at once.
  SocketAddress closed;
  {
    Listener gone;
    closed = gone.address();
  }
  start(closed);
  EXPECT_TRUE(logged("Will not try to reconnect any more"));
  network_->shutdown();  // the thread has ended; this only waits for it
  EXPECT_EQ(network_->attempts(), 4u);
  EXPECT_FALSE(network_->keep_reconnecting());
  EXPECT_FALSE(network_->connected());
  std::size_t failures = 0;
  std::size_t reconnects = 0;
  for (const auto& m : log_->messages()) {
    if (m.rfind("Unable to connect to " + closed.to_string() + ": ", 0) == 0) ++failures;
    if (m == "Reconnecting") ++reconnects;
  }
  EXPECT_EQ(failures, 4u);
  EXPECT_EQ(reconnects, 3u);
}

TEST_F(NetworkFixture, ConcurrentSendsArriveAsWholeFrames) {
  build();
  int fds[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
  network_->attach_socket(std::make_shared<network::Socket>(fds[0]));
  Peer peer(fds[1]);

  // Large packets so that writes are split by the kernel and would interleave without the lock.
  constexpr int kThreads = 4;
  constexpr int kPerThread = 50;
  const std::string filler(20000, 'x');
  std::vector<std::thread> senders;
  for (int t = 0; t < kThreads; ++t) {
    senders.emplace_back([&, t] {
      for (int i = 0; i < kPerThread; ++i) {
        network_->send(P{P::MarketSearchRequest{std::to_string(t) + ":" + std::to_string(i) + ":" + filler}});
      }
    });
  }
  std::vector<int> next_index(kThreads, 0);
  for (int received = 0; received < kThreads * kPerThread; ++received) {
    const auto packet = peer.next(5s);
    ASSERT_TRUE(is<P::MarketSearchRequest>(packet)) << "packet " << received;
    const std::string& text = std::get<P::MarketSearchRequest>(packet->v).value;
    const auto first = text.find(':');
    const auto second = text.find(':', first + 1);
    const int t = std::stoi(text.substr(0, first));
    const int i = std::stoi(text.substr(first + 1, second - first - 1));
    EXPECT_EQ(i, next_index[static_cast<std::size_t>(t)]++);  // each sender's order is kept
    EXPECT_EQ(text.substr(second + 1), filler);
  }
  for (auto& s : senders) s.join();
}

TEST_F(NetworkFixture, SendersOnDeadOrStalledSocketsDoNotHang) {
  build();
  // Peer gone: every send fails at once and is logged.
  {
    int fds[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
    network_->attach_socket(std::make_shared<network::Socket>(fds[0]));
    ::close(fds[1]);
    for (int i = 0; i < 3; ++i) network_->send(P{P::Ping{i}});
    std::size_t errors = 0;
    for (const auto& m : log_->messages()) errors += m.rfind("Error sending message: ", 0) == 0;
    EXPECT_EQ(errors, 3u);
  }
  // Peer alive but never reading: once the buffers are full a send gives up after the bound
  // instead of blocking the caller (and the socket lock) for good.
  {
    int fds[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
    network_->attach_socket(std::make_shared<network::Socket>(fds[0]));
    log_->clear();
    const std::string big(64 * 1024, 'y');
    bool gave_up = false;
    for (int i = 0; i < 200 && !gave_up; ++i) {
      network_->send(P{P::MarketSearchRequest{big}});
      for (const auto& m : log_->messages()) gave_up |= m == "Error sending message: send timed out";
    }
    EXPECT_TRUE(gave_up);
    ::close(fds[1]);
  }
  // Disconnected: dropped without a log line.
  network_->attach_socket(nullptr);
  log_->clear();
  network_->send(P{P::Ping{1}});
  EXPECT_TRUE(log_->messages().empty());
}

}  // namespace network_manager_test
