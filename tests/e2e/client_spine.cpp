// The real client against the real practice server under X: first start to the login screen,
// a stored login to the main menu with the bundle cached beside the executable, no second
// bundle on the next start, cfg rewritten on resize, and the way back after the server dies.
//
// The client always dials port 63444, so each test gives its server a loopback address of its
// own (127.x.y.z) instead of a free port; nothing else on the machine is disturbed.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "common.hpp"
#include "protocol/mod.hpp"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
namespace p = common::protocol;
using P = p::Packet;

std::string read_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

std::size_t count_of(const std::string& text, const std::string& part) {
  std::size_t n = 0;
  for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

// A child process with its own working directory and environment additions.
class Process {
 public:
  Process(const fs::path& program, const std::vector<std::string>& args, const fs::path& cwd,
          const std::vector<std::string>& env = {}) {
    pid_ = ::fork();
    if (pid_ == 0) {
      if (::chdir(cwd.c_str()) != 0) ::_exit(127);
      for (const auto& e : env) ::putenv(const_cast<char*>(e.c_str()));
      std::vector<char*> argv;
      const std::string path = program.string();
      argv.push_back(const_cast<char*>(path.c_str()));
      for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
      argv.push_back(nullptr);
      ::execv(path.c_str(), argv.data());
      ::_exit(127);
    }
  }
  ~Process() { stop(SIGKILL); }

  bool running() {
    if (pid_ <= 0) return false;
    int status = 0;
    if (::waitpid(pid_, &status, WNOHANG) == pid_) {
      pid_ = -1;
      return false;
    }
    return true;
  }

  void stop(int signal) {
    if (pid_ <= 0) return;
    ::kill(pid_, signal);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
  }

  pid_t pid() const { return pid_; }

 private:
  pid_t pid_ = -1;
};

class ClientEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "needs an X display";
    std::random_device random;
    std::uniform_int_distribution<int> octet(2, 250);
    host_ = "127." + std::to_string(octet(random)) + "." + std::to_string(octet(random)) + "." +
            std::to_string(octet(random));
    root_ = fs::temp_directory_path() /
            ("gildrake-e2e-" + std::to_string(::getpid()) + "-" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root_);
    fs::create_directories(root_ / "bin");
    fs::create_directories(root_ / "work");
    fs::create_directories(root_ / "server");
    // A private copy of the client, so that its cache files land in this test's directory.
    fs::copy_file(fs::path(GILDRAKE_BIN_DIR) / "gildrake", client_bin());
  }

  void TearDown() override {
    client_.reset();
    server_.reset();
    if (!HasFailure()) fs::remove_all(root_);
  }

  fs::path client_bin() const { return root_ / "bin" / "gildrake"; }
  fs::path work() const { return root_ / "work"; }
  fs::path client_log() const { return work() / "log.txt"; }
  fs::path record() const { return root_ / "server" / "record.txt"; }

  // Starts the server and waits until it accepts connections; false when it does not.
  [[nodiscard]] bool start_server() {
    server_ = std::make_unique<Process>(
        fs::path(GILDRAKE_BIN_DIR) / "gildrake-server",
        std::vector<std::string>{"--bind", host_, "--port", "63444", "--db",
                                 (root_ / "server" / "game.db").string(), "--record",
                                 record().string(), "--log",
                                 (root_ / "server" / "server.log").string(), "--key-hash-cost",
                                 "minimum"},
        root_ / "server");
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    while (std::chrono::steady_clock::now() < deadline && server_->running()) {
      const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
      sockaddr_in address{};
      address.sin_family = AF_INET;
      address.sin_port = htons(63444);
      ::inet_pton(AF_INET, host_.c_str(), &address.sin_addr);
      const bool up = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
      ::close(fd);
      if (up) return true;
      std::this_thread::sleep_for(50ms);
    }
    ADD_FAILURE() << "the server did not start: " << read_text(root_ / "server" / "server.log");
    return false;
  }

  void start_client(std::vector<std::string> extra = {}) {
    std::vector<std::string> args{"server_addr=" + host_};
    args.insert(args.end(), extra.begin(), extra.end());
    client_ = std::make_unique<Process>(
        client_bin(), args, work(),
        std::vector<std::string>{"LOG_LEVEL=debug", "SDL_AUDIODRIVER=dummy"});
  }

  void stop_client() { client_.reset(); }

  // Waits until log.txt holds `text` at least `times` times.
  bool client_logged(const std::string& text, std::size_t times = 1,
                     std::chrono::seconds timeout = 60s) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
      if (count_of(read_text(client_log()), text) >= times) return true;
      if (client_ && !client_->running()) break;
      std::this_thread::sleep_for(100ms);
    }
    return count_of(read_text(client_log()), text) >= times;
  }

  // Registers an account with a raw protocol client, as the login form would.
  void register_account(const std::string& pid, const std::string& key) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(63444);
    ASSERT_EQ(::inet_pton(AF_INET, host_.c_str(), &address.sin_addr), 1);
    ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    const std::vector<P> hello{
        P{P::InitRequest{common::InitRequestMessage{"0.4.3", 0}}},
        P{P::HandshakeRequest{common::HandshakeMessage{common::Id(pid), key, "E2E Player"}}}};
    for (const P& packet : hello) {
      const auto frame = p::encode_packets(packet);
      ASSERT_EQ(::send(fd, frame.data(), frame.size(), MSG_NOSIGNAL),
                static_cast<ssize_t>(frame.size()));
    }
    p::FrameExtractor extractor;
    bool accepted = false;
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (!accepted && std::chrono::steady_clock::now() < deadline) {
      pollfd waiting{fd, POLLIN, 0};
      if (::poll(&waiting, 1, 200) <= 0) continue;
      std::vector<std::uint8_t> buffer(65536);
      const ssize_t n = ::recv(fd, buffer.data(), buffer.size(), 0);
      if (n <= 0) break;
      extractor.append(std::span<const std::uint8_t>(buffer.data(), static_cast<std::size_t>(n)));
      P packet{P::Ping{}};
      while (extractor.next(packet) == p::FrameExtractor::Status::Ready) {
        accepted |= std::holds_alternative<P::HandshakeResponse>(packet.v);
      }
    }
    ::close(fd);
    ASSERT_TRUE(accepted) << "the server did not accept the registration";
  }

  std::string host_;
  fs::path root_;
  std::unique_ptr<Process> server_;
  std::unique_ptr<Process> client_;
};

TEST_F(ClientEndToEnd, FreshStartReachesTheLoginScreen) {
  ASSERT_TRUE(start_server());
  start_client();
  ASSERT_TRUE(client_logged("State MainLoading -> AuthRequired")) << read_text(client_log());
  EXPECT_TRUE(client_logged("Connecting " + host_ + ":63444"));
  EXPECT_TRUE(client_logged("Connected: " + host_ + ":63444"));
  EXPECT_TRUE(client_logged("Assets crc 0"));
  // The bundle came and was cached beside the executable, not in the working directory.
  EXPECT_TRUE(client_logged("Server assets crc"));
  EXPECT_TRUE(fs::exists(root_ / "bin" / "ass.bin"));
  EXPECT_TRUE(fs::exists(root_ / "bin" / "ass.crc"));
  EXPECT_FALSE(fs::exists(work() / "ass.bin"));
  EXPECT_FALSE(fs::exists(work() / "cfg"));  // nothing to remember yet
  const std::string recorded = read_text(record());
  const auto init = recorded.find("InitRequest");
  const auto handshake = recorded.find("HandshakeRequest");
  ASSERT_NE(init, std::string::npos) << recorded;
  ASSERT_NE(handshake, std::string::npos) << recorded;
  EXPECT_LT(init, handshake);
  EXPECT_TRUE(client_->running());
}

TEST_F(ClientEndToEnd, StoredLoginReachesTheMainMenuAndSurvivesAServerRestart) {
  ASSERT_TRUE(start_server());
  register_account("e2e-player", "e2e-secret-key");
  if (HasFatalFailure()) return;

  // First run: the login comes from the command line and is remembered on acceptance.
  start_client({"pid=e2e-player", "key=e2e-secret-key"});
  ASSERT_TRUE(client_logged("State MainLoading -> MainMenu")) << read_text(client_log());
  EXPECT_TRUE(client_logged("Write local cfg"));
  const std::string cfg = read_text(work() / "cfg");
  EXPECT_NE(cfg.find("\"pid\": \"e2e-player\""), std::string::npos) << cfg;
  EXPECT_EQ(cfg.find("e2e-secret-key"), std::string::npos) << "the key is stored in the clear";
  EXPECT_EQ(read_text(client_log()).find("e2e-secret-key"), std::string::npos);
  ASSERT_TRUE(fs::exists(root_ / "bin" / "ass.crc"));
  ASSERT_EQ(fs::file_size(root_ / "bin" / "ass.crc"), 4u);
  stop_client();

  // Second run: the stored login and the cached bundle; the server sends no bundle this time.
  fs::remove(client_log());
  const auto records_before = count_of(read_text(record()), " InitRequest(");
  start_client();
  ASSERT_TRUE(client_logged("State MainLoading -> MainMenu")) << read_text(client_log());
  EXPECT_EQ(read_text(client_log()).find("Assets crc 0"), std::string::npos);
  EXPECT_EQ(read_text(client_log()).find("Server assets crc"), std::string::npos);
  EXPECT_EQ(count_of(read_text(record()), " InitRequest("), records_before + 1);
  EXPECT_GE(count_of(read_text(record()), " Ping("), 1u);

  // Resizing the window rewrites cfg with the new size.
  Process search("/usr/bin/xdotool", {"search", "--sync", "--name", "^Gildrake$", "windowsize",
                                      "%@", "1000", "700"},
                 work());
  EXPECT_TRUE(client_logged("Write local cfg", 1, 30s));
  const auto resized_deadline = std::chrono::steady_clock::now() + 30s;
  while (read_text(work() / "cfg").find("1000.0") == std::string::npos &&
         std::chrono::steady_clock::now() < resized_deadline) {
    std::this_thread::sleep_for(100ms);
  }
  const std::string resized = read_text(work() / "cfg");
  EXPECT_NE(resized.find("\"x\": 1000.0"), std::string::npos) << resized;
  EXPECT_NE(resized.find("\"y\": 700.0"), std::string::npos) << resized;
  EXPECT_NE(resized.find("\"pid\": \"e2e-player\""), std::string::npos) << resized;

  // The server dies: back to loading; it comes back: the client reconnects to the menu.
  server_->stop(SIGKILL);
  EXPECT_TRUE(client_logged("Force disconnected"));
  EXPECT_TRUE(client_logged("State MainMenu -> MainLoading"));
  ASSERT_TRUE(start_server());
  EXPECT_TRUE(client_logged("Reconnecting"));
  EXPECT_TRUE(client_logged("State MainLoading -> MainMenu", 2)) << read_text(client_log());
  EXPECT_TRUE(client_->running());
}

}  // namespace
