// Shared pieces of the end-to-end tests: child processes, the practice server on a private
// loopback address, the client started in a directory of its own, waiting for its log lines, a raw
// registration, and driving the client's X window (xdotool) and reading it back (screenshots).
//
// The client always dials port 63444, so each test gives its server a loopback address of its
// own (127.x.y.z) instead of a free port; nothing else on the machine is disturbed.
#pragma once

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "common.hpp"
#include "protocol/mod.hpp"
#include "raw_client.hpp"
#include "x_window.hpp"

namespace e2e {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

inline std::string read_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The lines of `text` (a log or the server's record) that hold every one of `parts`.
inline std::vector<std::string> lines_with(const std::string& text, const std::vector<std::string>& parts) {
  std::istringstream lines(text);
  std::vector<std::string> found;
  for (std::string line; std::getline(lines, line);) {
    bool all = true;
    for (const auto& part : parts) all = all && line.find(part) != std::string::npos;
    if (all) found.push_back(line);
  }
  return found;
}

inline std::size_t count_lines_with(const std::string& text, const std::vector<std::string>& parts) {
  return lines_with(text, parts).size();
}

inline std::size_t count_of(const std::string& text, const std::string& part) {
  std::size_t n = 0;
  for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

// The environment every test client starts with: debug logs, no sound card, light frames (no
// multisampling, 60 frames a second: on the test display's software GL a multisampled frame costs
// four times as much), and that GL drawing on one thread of its own: the tests beside it keep the
// cores busy, and handing each frame out to more threads cost more than it saved.
inline std::vector<std::string> client_environment() {
  return {"LOG_LEVEL=debug", "SDL_AUDIODRIVER=dummy", "GILDRAKE_LIGHT_FRAMES=1", "LP_NUM_THREADS=1"};
}

// A child process with its own working directory and environment additions; its standard
// output goes to `output` when one is given.
class Process {
 public:
  Process(const fs::path& program, const std::vector<std::string>& args, const fs::path& cwd,
          const std::vector<std::string>& env = {}, const fs::path& output = {}) {
    pid_ = ::fork();
    if (pid_ == 0) {
      if (::chdir(cwd.c_str()) != 0) ::_exit(127);
      if (!output.empty()) {
        const int fd = ::open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd < 0 || ::dup2(fd, STDOUT_FILENO) < 0) ::_exit(127);
        ::close(fd);
      }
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
  Process(const Process&) = delete;
  Process& operator=(const Process&) = delete;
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

// Runs a tool found on PATH to its end; its standard output, or nothing when it failed.
inline std::optional<std::string> run_tool(const std::vector<std::string>& args) {
  int pipe_fds[2];
  if (args.empty() || ::pipe2(pipe_fds, O_CLOEXEC) != 0) return std::nullopt;
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(pipe_fds[1], STDOUT_FILENO);
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    ::execvp(argv[0], argv.data());
    ::_exit(127);
  }
  ::close(pipe_fds[1]);
  std::string out;
  char buffer[4096];
  for (ssize_t n; (n = ::read(pipe_fds[0], buffer, sizeof buffer)) != 0;) {
    if (n < 0) {
      if (errno == EINTR) continue;
      break;
    }
    out.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(pipe_fds[0]);
  int status = 0;
  if (pid < 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    return std::nullopt;
  }
  return out;
}

struct Rgb {
  int r = 0;
  int g = 0;
  int b = 0;
};

inline bool near(Rgb a, Rgb b, int tolerance) {
  return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance && std::abs(a.b - b.b) <= tolerance;
}

// A look at the client window: its pixels, read in window coordinates.
class Screen {
 public:
  // A window's own pixels: window coordinates are the image's.
  static Screen of_window(WindowPixels pixels) {
    Screen s;
    s.width_ = pixels.width;
    s.height_ = pixels.height;
    s.samples_ = std::move(pixels.rgb);
    return s;
  }

  // The image as a binary PPM.
  std::string ppm() const {
    return "P6\n" + std::to_string(width_) + " " + std::to_string(height_) + "\n255\n" + samples_;
  }

  // The pixel at window coordinates (x, y); black outside the window.
  Rgb at(int x, int y) const {
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return {};
    const std::size_t i = (static_cast<std::size_t>(y) * static_cast<std::size_t>(width_) + static_cast<std::size_t>(x)) * 3;
    return Rgb{static_cast<unsigned char>(samples_[i]), static_cast<unsigned char>(samples_[i + 1]),
               static_cast<unsigned char>(samples_[i + 2])};
  }

  // How many pixels of the window rectangle [x0, x1) × [y0, y1) satisfy `test`.
  std::size_t count(int x0, int y0, int x1, int y1, const std::function<bool(Rgb)>& test) const {
    std::size_t n = 0;
    for (int y = y0; y < y1; ++y) {
      for (int x = x0; x < x1; ++x) n += test(at(x, y)) ? 1 : 0;
    }
    return n;
  }

  // The mean colour of a window rectangle.
  Rgb mean(int x0, int y0, int x1, int y1) const {
    long r = 0, g = 0, b = 0, n = 0;
    for (int y = y0; y < y1; ++y) {
      for (int x = x0; x < x1; ++x) {
        const Rgb p = at(x, y);
        r += p.r;
        g += p.g;
        b += p.b;
        ++n;
      }
    }
    if (n == 0) return {};
    return Rgb{static_cast<int>(r / n), static_cast<int>(g / n), static_cast<int>(b / n)};
  }

 private:
  Screen() = default;
  std::string samples_;
  int width_ = 0;
  int height_ = 0;
};

// Stores `screen` as build/e2e/<name>.png for people to look at (quick compression), by way of a
// file in `scratch`.
inline void keep_screen(const Screen& screen, const fs::path& scratch, const std::string& name) {
  const fs::path dir = fs::path(GILDRAKE_BIN_DIR) / ".." / "e2e";
  fs::create_directories(dir);
  const fs::path ppm = scratch / "screen.ppm";
  {
    std::ofstream out(ppm, std::ios::binary);
    out << screen.ppm();
  }
  run_tool({"convert", ppm.string(), "-quality", "10", (dir / (name + ".png")).string()});
}

// The pixels of X window `id` on the display of $DISPLAY; empty when they cannot be read.
inline std::optional<Screen> grab_window(const std::string& id) {
  const char* display = std::getenv("DISPLAY");
  auto window = display != nullptr ? XWindow::open(display, std::stoul(id)) : std::nullopt;
  auto pixels = window ? window->grab() : std::nullopt;
  if (!pixels) return std::nullopt;
  return Screen::of_window(std::move(*pixels));
}

// The practice server and one client, each in a directory of this test's own.
class ClientServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!start_private_display() && std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "needs an X display";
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
    if (display_) display_->stop(SIGTERM);  // lets Xvfb remove its lock file
    display_.reset();
    if (!HasFailure()) fs::remove_all(root_);
  }

  // Each test gets an X server of its own, so that the windows of tests running beside it (gfx
  // and e2e run in parallel) never take its clicks, keys or focus. False when Xvfb cannot run.
  bool start_private_display() {
    const auto xvfb = find_on_path("Xvfb");
    if (!xvfb) return false;
    std::random_device random;
    const int first = 200 + static_cast<int>(random() % 300);
    for (int n = first; n < first + 40; ++n) {
      const std::string socket = "/tmp/.X11-unix/X" + std::to_string(n);
      if (fs::exists(socket) || fs::exists("/tmp/.X" + std::to_string(n) + "-lock")) continue;
      display_ = std::make_unique<Process>(
          *xvfb, std::vector<std::string>{":" + std::to_string(n), "-screen", "0", "1920x1080x24", "-nolisten", "tcp"},
          fs::temp_directory_path());
      const auto deadline = std::chrono::steady_clock::now() + 10s;
      while (std::chrono::steady_clock::now() < deadline && display_->running() && !fs::exists(socket)) {
        std::this_thread::sleep_for(20ms);
      }
      // Another test may have taken the same number a moment earlier: then ours has exited.
      std::this_thread::sleep_for(100ms);
      if (display_->running() && fs::exists(socket)) {
        ::setenv("DISPLAY", (":" + std::to_string(n)).c_str(), 1);
        return true;
      }
      display_.reset();
    }
    return false;
  }

  static std::optional<fs::path> find_on_path(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::stringstream dirs(path != nullptr ? path : "");
    for (std::string dir; std::getline(dirs, dir, ':');) {
      if (dir.empty()) continue;
      const fs::path candidate = fs::path(dir) / name;
      if (::access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    return std::nullopt;
  }

  fs::path client_bin() const { return root_ / "bin" / "gildrake"; }
  fs::path work() const { return root_ / "work"; }
  fs::path client_log() const { return work() / "log.txt"; }
  fs::path client_stdout() const { return work() / "stdout.txt"; }
  fs::path record() const { return root_ / "server" / "record.txt"; }

  fs::path server_db() const { return root_ / "server" / "game.db"; }

  // Starts the server, with `extra` options after the usual ones, and waits until it accepts
  // connections; false when it does not.
  [[nodiscard]] bool start_server(const std::vector<std::string>& extra = {}) {
    std::vector<std::string> args{"--bind", host_, "--port", "63444", "--db", server_db().string(), "--record",
                                  record().string(), "--log", (root_ / "server" / "server.log").string(),
                                  "--key-hash-cost", "minimum"};
    args.insert(args.end(), extra.begin(), extra.end());
    server_ = std::make_unique<Process>(fs::path(GILDRAKE_BIN_DIR) / "gildrake-server", args, root_ / "server");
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

  // The client logs at debug level; its standard output (the graphics layer's messages) is kept.
  void start_client(std::vector<std::string> extra = {}, std::vector<std::string> extra_env = {}) {
    std::vector<std::string> args{"server_addr=" + host_};
    args.insert(args.end(), extra.begin(), extra.end());
    std::vector<std::string> env = client_environment();
    env.insert(env.end(), extra_env.begin(), extra_env.end());
    // Line-buffered, so that what the client printed is in the file before it is killed.
    args.insert(args.begin(), {"-oL", client_bin().string()});
    client_ = std::make_unique<Process>("/usr/bin/stdbuf", args, work(), env, client_stdout());
  }

  void stop_client() { client_.reset(); }

  // Waits until log.txt holds `text` at least `times` times.
  bool client_logged(const std::string& text, std::size_t times = 1,
                     std::chrono::seconds timeout = 60s) {
    return file_holds(client_log(), text, times, timeout);
  }

  // Waits until `file` holds `text` at least `times` times, or the client has ended.
  bool file_holds(const fs::path& file, const std::string& text, std::size_t times = 1,
                  std::chrono::seconds timeout = 60s) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
      if (count_of(read_text(file), text) >= times) return true;
      if (client_ && !client_->running()) break;
      std::this_thread::sleep_for(100ms);
    }
    return count_of(read_text(file), text) >= times;
  }

  // A protocol client logged in on this test's server as `pid` (an unknown pid is registered),
  // for a second player beside the real client; empty, with a failure added, when refused.
  std::unique_ptr<test_support::RawClient> log_in_raw(const std::string& pid, const std::string& key) {
    using P = common::protocol::Packet;
    auto client = std::make_unique<test_support::RawClient>(host_.c_str(), std::uint16_t{63444});
    const bool sent =
        client->connected() && client->send(P{P::InitRequest{common::InitRequestMessage{"0.4.3", 0}}}) &&
        client->send(P{P::HandshakeRequest{common::HandshakeMessage{common::Id(pid), key, "E2E Player"}}});
    if (sent && client->receive_until<P::HandshakeResponse>(20s)) return client;
    ADD_FAILURE() << "the server did not accept the login of " << pid;
    return nullptr;
  }

  // Registers an account with a raw protocol client, as the login form would.
  void register_account(const std::string& pid, const std::string& key) { ASSERT_TRUE(log_in_raw(pid, key)); }

  std::string host_;
  fs::path root_;
  std::unique_ptr<Process> display_;  // destroyed last
  std::unique_ptr<Process> server_;
  std::unique_ptr<Process> client_;
};

// The running client's X window: input through xdotool; its frames and pixels read straight from
// the X server (x_window.hpp).
class ClientWindow {
 public:
  // Finds the window of the client process `pid` on the display of $DISPLAY; empty when it does
  // not appear in time.
  static std::optional<ClientWindow> find(pid_t pid, std::chrono::seconds timeout = 30s) {
    const char* display = std::getenv("DISPLAY");
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (display != nullptr && std::chrono::steady_clock::now() < deadline) {
      const auto ids = run_tool({"xdotool", "search", "--pid", std::to_string(pid), "--name", "^Gildrake$"});
      std::istringstream lines(ids.value_or(""));
      std::string id;
      if (lines >> id) {
        const auto geometry = run_tool({"xdotool", "getwindowgeometry", "--shell", id});
        ClientWindow w;
        w.id_ = id;
        w.x_window_ = XWindow::open(display, std::stoul(id));
        if (w.x_window_ && geometry && w.parse_geometry(*geometry)) return w;
      }
      std::this_thread::sleep_for(200ms);
    }
    return std::nullopt;
  }

  const std::string& id() const { return id_; }
  int width() const { return width_; }
  int height() const { return height_; }

  // Moves the pointer to window coordinates (x, y).
  bool move(int x, int y) const {
    return run_tool({"xdotool", "mousemove", "--window", id_, std::to_string(x), std::to_string(y)}).has_value();
  }
  bool click(int x, int y) const {
    return move(x, y) && run_tool({"xdotool", "click", "1"}).has_value();
  }
  bool press(int x, int y) const { return move(x, y) && run_tool({"xdotool", "mousedown", "1"}).has_value(); }
  bool release() const { return run_tool({"xdotool", "mouseup", "1"}).has_value(); }
  // Turns the wheel `steps` notches towards the end of the content.
  bool scroll_down(int steps) const {
    return run_tool({"xdotool", "click", "--repeat", std::to_string(steps), "--delay", "20", "5"}).has_value();
  }
  bool type(const std::string& text) const {
    return run_tool({"xdotool", "type", "--delay", "40", text}).has_value();
  }
  bool key(const std::string& name) const { return run_tool({"xdotool", "key", name}).has_value(); }

  // Waits until the window has drawn `count` more frames: input sent before the call has been seen
  // by the second of them. False when the client stopped drawing.
  [[nodiscard]] bool frames(int count) const { return x_window_->wait_frames(count); }

  // Long enough for the last input to be seen, and for what it starts (a window opening, a page
  // scrolling) to have come to rest: animations advance at most 1/60 s a frame.
  [[nodiscard]] bool settle() const { return frames(kSettleFrames); }
  static constexpr int kSettleFrames = 20;

  // Reads the window's pixels; `keep_as` also stores them as a PNG under build/e2e/ for people to
  // look at (`scratch` holds the intermediate file).
  std::optional<Screen> screenshot(const fs::path& scratch, const std::string& keep_as = {}) const {
    auto pixels = x_window_->grab();
    if (!pixels) return std::nullopt;
    last_ = Screen::of_window(std::move(*pixels));
    if (!keep_as.empty()) keep(scratch, keep_as);
    return last_;
  }

  // Stores the last screenshot as build/e2e/<name>.png.
  void keep(const fs::path& scratch, const std::string& name) const {
    if (last_) keep_screen(*last_, scratch, name);
  }

  // Takes screenshots until one satisfies `ready` or the time is up, and keeps the last one.
  std::optional<Screen> wait_for(const fs::path& scratch, const std::string& keep_as,
                                 const std::function<bool(const Screen&)>& ready,
                                 std::chrono::seconds timeout = 30s) const {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    std::optional<Screen> shot;
    do {
      shot = screenshot(scratch);
      if (shot && ready(*shot)) break;
      std::this_thread::sleep_for(100ms);
    } while (std::chrono::steady_clock::now() < deadline);
    keep(scratch, keep_as);
    return shot;
  }

 private:
  bool parse_geometry(const std::string& shell) {
    std::istringstream lines(shell);
    std::string line;
    int found = 0;
    while (std::getline(lines, line)) {
      const auto eq = line.find('=');
      if (eq == std::string::npos) continue;
      const std::string name = line.substr(0, eq);
      const int value = std::atoi(line.c_str() + eq + 1);
      if (name == "WIDTH") width_ = value, ++found;
      if (name == "HEIGHT") height_ = value, ++found;
    }
    return found == 2 && width_ > 0 && height_ > 0;
  }

  std::string id_;
  std::optional<XWindow> x_window_;
  mutable std::optional<Screen> last_;  // for keep()
  int width_ = 0;
  int height_ = 0;
};

}  // namespace e2e
