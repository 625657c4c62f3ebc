// Connection thread, ping threads and the framed, lock-protected send path.
#include "network/network.hpp"

#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>
#include <thread>
#include <vector>

#include "app/app.hpp"
#include "app/asset_cache.hpp"
#include "app/fatal.hpp"
#include "app/wall_clock.hpp"
#include "lib.hpp"
#include "network/packet_handler.hpp"

namespace client::network {

namespace {

namespace p = common::protocol;

constexpr std::string_view kProtocolTarget = "common::protocol";
// A frame larger than this arrives over several recv calls, and the extractor joins the pieces.
constexpr std::size_t kReceiveChunk = 4096;
// Receive errors in a row after which the socket counts as broken (ends like an end of stream),
// so a failing socket cannot spin the thread.
constexpr int kMaxConsecutiveReadErrors = 8;

std::string errno_text(int error) { return std::system_category().message(error); }

// Errors that mean the connection is gone rather than a passing failure.
bool is_shutdown_error(int error) {
  return error == ECONNRESET || error == ECONNABORTED || error == ENOTCONN || error == EPIPE ||
         error == ESHUTDOWN || error == EBADF;
}

}  // namespace

// name is never set here and stays empty. As an example, a stored pid "a" with a "pid" argument
// "b" yields pid "b".
Credentials login_credentials(const LocalConfig& config, const std::vector<std::string>& args) {
  Credentials credentials;
  std::optional<std::string> pid = config.pid;
  std::optional<std::string> key = config.key;
  if (auto arg = common::find_arg(args, "key")) key = std::move(arg);
  if (auto arg = common::find_arg(args, "pid")) pid = std::move(arg);
  if (pid) credentials.pid = common::Id(std::move(*pid));
  credentials.key = std::move(key);
  return credentials;
}

namespace {

// The login values of a new connection: the remembered ones (with the arguments over them), and
// where nothing is remembered, those the thread was started with.
Credentials remembered_credentials(Credentials current, const LocalConfig& config,
                                   const std::vector<std::string>& args) {
  // Only values that are present replace the current ones, and name always comes from the values
  // the thread started with.
  const Credentials remembered = login_credentials(config, args);
  if (remembered.pid) current.pid = remembered.pid;
  if (remembered.key) current.key = remembered.key;
  return current;
}

}  // namespace

// Socket can't be copied, so each descriptor is closed once, when the last shared_ptr owner
// releases it.
Socket::~Socket() {
  if (fd_ >= 0) ::close(fd_);
}

// The descriptor stays open, so a recv blocked in another thread returns instead of using a closed
// fd.
void Socket::shutdown_both() const { ::shutdown(fd_, SHUT_RDWR); }

common::expected<std::shared_ptr<Socket>, std::string> connect_with_timeout(
    const SocketAddress& address, std::chrono::milliseconds timeout) {
  // The non-blocking mode lets connect return EINPROGRESS, so poll can bound the wait. Wrapping
  // the fd at once means every early return closes it.
  const int fd = ::socket(address.ip.family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return common::unexpected(errno_text(errno));
  auto socket = std::make_shared<Socket>(fd);

  sockaddr_storage storage{};
  const socklen_t length = address.to_sockaddr(storage);
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&storage), length) != 0) {
    if (errno != EINPROGRESS) return common::unexpected(errno_text(errno));
    // The deadline is fixed once, so a poll interrupted by EINTR resumes with only the time that
    // is left.
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (true) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) return common::unexpected(std::string("connection timed out"));
      pollfd waiting{fd, POLLOUT, 0};
      const int ready = ::poll(&waiting, 1, static_cast<int>(left.count()));
      if (ready < 0 && errno == EINTR) continue;
      if (ready < 0) return common::unexpected(errno_text(errno));
      if (ready == 0) return common::unexpected(std::string("connection timed out"));
      break;
    }
    int error = 0;
    socklen_t error_length = sizeof error;
    // Writability only means that connect finished; SO_ERROR tells success from failure. A failing
    // getsockopt reports its own errno.
    if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &error_length) != 0) error = errno;
    if (error != 0) return common::unexpected(errno_text(error));
  }

  // Back to blocking, so recv in read_until_closed blocks and send is bounded by SO_SNDTIMEO.
  // TCP_NODELAY sends small frames such as pings without delay.
  const int flags = ::fcntl(fd, F_GETFL);
  ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  const int one = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  return socket;
}

NetworkManager::NetworkManager(std::shared_ptr<common::AppContext> context, NetworkTimings timings)
    : context_(std::move(context)), timings_(timings) {}

// The time-out is split into seconds and microseconds: 1500 ms gives tv_sec 1 and tv_usec 500000.
// It is set before send can see the socket.
void NetworkManager::attach_socket(std::shared_ptr<Socket> socket) {
  if (socket) {
    timeval bound{};
    bound.tv_sec = static_cast<time_t>(timings_.send_timeout.count() / 1000);
    bound.tv_usec = static_cast<suseconds_t>((timings_.send_timeout.count() % 1000) * 1000);
    ::setsockopt(socket->fd(), SOL_SOCKET, SO_SNDTIMEO, &bound, sizeof bound);
  }
  std::lock_guard lock(socket_lock_);
  socket_ = std::move(socket);
}

void NetworkManager::send(p::Packet packet) {
  // The lock is held for the whole write loop, so no other frame interleaves and attach_socket
  // can't swap the socket in the middle of a frame.
  std::lock_guard lock(socket_lock_);
  if (!socket_) return;
  const std::vector<std::uint8_t> frame = p::encode_packets(packet);
  std::size_t written = 0;
  while (written < frame.size()) {
    const ssize_t n =
        ::send(socket_->fd(), frame.data() + written, frame.size() - written, MSG_NOSIGNAL);
    if (n > 0) {
      written += static_cast<std::size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    // A return of 0 counts as EPIPE. EAGAIN or EWOULDBLOCK mean the SO_SNDTIMEO bound ran out.
    const int error = n < 0 ? errno : EPIPE;
    const std::string text = (error == EAGAIN || error == EWOULDBLOCK) ? std::string("send timed out")
                                                                        : errno_text(error);
    common::logging::error(kTarget, "Error sending message: {}", text);
    // Half a frame on the wire would make every later frame unreadable: end the connection so
    // the connection thread starts a clean one.
    if (written > 0) socket_->shutdown_both();
    // When nothing was written, the frame is dropped and the connection stays up.
    return;
  }
}

bool NetworkManager::start(SocketAddress address, Credentials credentials,
                           std::shared_ptr<app::App> app) {
  // The thread is counted before it is spawned, so a shutdown right afterwards waits for it. The
  // count is undone if spawning fails. The lambda's shared_from_this requires the manager to be
  // owned by a shared_ptr.
  thread_started();
  try {
    std::thread([self = shared_from_this(), address, credentials = std::move(credentials),
                 app = std::move(app)]() mutable {
      self->run(address, std::move(credentials), std::move(app));
      self->thread_ended();
    }).detach();
  } catch (const std::system_error&) {
    thread_ended();
    return false;
  }
  return true;
}

void NetworkManager::run(SocketAddress address, Credentials credentials,
                         std::shared_ptr<app::App> app) {
  const std::string address_text = address.to_string();
  while (true) {
    // Every try counts, successful or not. With attempt_limit 15, reconnecting stops once the 15th
    // connection ends or fails.
    attempts_.fetch_add(1);
    auto socket = connect_with_timeout(address, timings_.connect_timeout);
    if (!socket) {
      common::logging::error(kTarget, "Unable to connect to {}: {}", address_text, socket.error());
      app->change_state([](app::AppState& s) { s.error = "Unable to connect"; });
    } else {
      common::logging::info(kTarget, "Connected: {}", address_text);
      connected_.store(true);
      // A new connection is not logged in until the server says so on it.
      app->change_state([](app::AppState& s) {
        s.loaded.insert(app::LoadedPart::Connection);
        s.player_id.reset();
      });
      // The socket is attached before the two sends below, because send drops packets while no
      // socket is attached.
      attach_socket(*socket);
      {
        std::lock_guard lock(stop_lock_);
        // The socket is published and the flag checked under one lock, so a shutdown that arrived
        // during the connect still wakes this reader.
        reading_socket_ = *socket;
        if (stop_requested_) (*socket)->shutdown_both();
      }

      auto dir = executable_dir();
      if (!dir) fatal_exit(kTarget, dir.error());
      const std::uint32_t crc = read_assets_crc(*dir);
      common::logging::debug(kTarget, "Assets crc {}", crc);
      // What is remembered now (a login made through the form since, for one) replaces what
      // was remembered when the thread started; "pid" and "key" arguments still win.
      credentials = remembered_credentials(credentials, app->local_config_copy(), context_->args);
      // InitRequest goes before HandshakeRequest, and both use the same locked path, so they are
      // written in that order.
      send(p::Packet{p::Packet::InitRequest{common::InitRequestMessage{kClientVersion, crc}}});
      send(p::Packet{p::Packet::HandshakeRequest{
          common::HandshakeMessage{credentials.pid, credentials.key, credentials.name}}});

      // Each connection gets its own flag, so the ping thread of a lost connection stops even
      // while a new one starts.
      auto connection_ended = std::make_shared<std::atomic<bool>>(false);
      start_ping_thread(connection_ended);
      read_until_closed(**socket, *app);

      connected_.store(false);
      // From here on, sends are dropped. The Socket closes once this loop's local reference and
      // reading_socket_ also let go of it.
      attach_socket(nullptr);
      app->change_state([](app::AppState& s) { s.player_id.reset(); });
      {
        std::lock_guard lock(stop_lock_);
        reading_socket_.reset();
        // The flag is set under stop_lock_, so the ping thread's wait predicate can't miss the
        // notify that follows.
        connection_ended->store(true);
      }
      stop_wakeup_.notify_all();
    }

    connected_.store(false);
    // Once cleared, keep_reconnecting_ is never set again in this file.
    if (attempts_.load() >= timings_.attempt_limit) keep_reconnecting_.store(false);
    if (!keep_reconnecting_.load()) {
      common::logging::warn(kTarget, "Will not try to reconnect any more");
      return;
    }
    // A shutdown during the delay ends the thread.
    if (!sleep_unless_stopped(timings_.reconnect_delay)) return;
    common::logging::warn(kTarget, "Reconnecting");
  }
}

void NetworkManager::read_until_closed(Socket& socket, app::App& app) {
  // The extractor lives for the whole connection and keeps partial frames between recv calls;
  // packet is reused as next's output.
  p::FrameExtractor extractor;
  std::vector<std::uint8_t> chunk(kReceiveChunk);
  p::Packet packet{p::Packet::Ping{}};
  int consecutive_errors = 0;
  while (true) {
    // A return of 0, meaning end of stream, falls through to the disconnect at the bottom.
    const ssize_t n = ::recv(socket.fd(), chunk.data(), chunk.size(), 0);
    if (n > 0) {
      consecutive_errors = 0;
      extractor.append(std::span<const std::uint8_t>(chunk.data(), static_cast<std::size_t>(n)));
      p::FrameExtractor::Status status;
      while ((status = extractor.next(packet)) == p::FrameExtractor::Status::Ready) {
        app::handle_packet(app, packet);
      }
      // Any status other than NeedMore, a refused oversized frame, falls through to the
      // disconnect.
      if (status == p::FrameExtractor::Status::NeedMore) continue;
      common::logging::error(kTarget, "Refused a frame of {} bytes (limit {})",
                             extractor.refused_frame_bytes(), p::kMaxFrameBytes);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else if (n < 0 && !is_shutdown_error(errno)) {
      common::logging::error(kProtocolTarget, "Error reading socket: {}", errno_text(errno));
      // Only failures in a row count, because a successful read resets the counter; shutdown
      // errors disconnect at once.
      if (++consecutive_errors < kMaxConsecutiveReadErrors) continue;
    }
    common::logging::trace(kProtocolTarget, "Force disconnected");
    common::logging::warn(kTarget, "Force disconnected");
    return;
  }
}

void NetworkManager::start_ping_thread(std::shared_ptr<std::atomic<bool>> connection_ended) {
  thread_started();
  try {
    // The first ping goes out immediately and then one every ping_period. wait_for returns true
    // only on a stop or the end of the connection, and a time-out loops.
    std::thread([self = shared_from_this(), connection_ended] {
      while (true) {
        self->send(p::Packet{p::Packet::Ping{unix_millis_now()}});
        // The stop lock is taken only after send has released socket_lock_, so this thread never
        // holds both locks.
        std::unique_lock lock(self->stop_lock_);
        const bool stop = self->stop_wakeup_.wait_for(lock, self->timings_.ping_period, [&] {
          return self->stop_requested_ || connection_ended->load();
        });
        if (stop) break;
      }
      self->thread_ended();
    }).detach();
  } catch (const std::system_error& e) {
    thread_ended();
    common::logging::error(kTarget, "Unable to start the ping thread: {}", e.what());
  }
}

bool NetworkManager::sleep_unless_stopped(std::chrono::milliseconds duration) {
  std::unique_lock lock(stop_lock_);
  return !stop_wakeup_.wait_for(lock, duration, [&] { return stop_requested_; });
}

void NetworkManager::thread_started() {
  std::lock_guard lock(stop_lock_);
  ++live_threads_;
}

// shutdown waits on this notify for live_threads_ to reach zero.
void NetworkManager::thread_ended() {
  {
    std::lock_guard lock(stop_lock_);
    --live_threads_;
  }
  stop_wakeup_.notify_all();
}

// Calling this from a counted thread would wait on itself, because that thread is part of
// live_threads_.
void NetworkManager::shutdown() {
  std::unique_lock lock(stop_lock_);
  stop_requested_ = true;
  // This wakes a reader blocked in recv; the notify below wakes the sleeps and the ping waits.
  if (reading_socket_) reading_socket_->shutdown_both();
  stop_wakeup_.notify_all();
  // wait releases stop_lock_, so the ending threads can decrement the count.
  stop_wakeup_.wait(lock, [&] { return live_threads_ == 0; });
}

}  // namespace client::network
