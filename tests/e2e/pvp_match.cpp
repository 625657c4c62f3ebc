// The match screen driven like a player would, under X, against the practice server: a whole
// match against a Normal bot (bid, cards dragged onto the play zone, passes with Space, round
// windows closed, the result window's way back to the menu), a bot match whose connection is cut
// by a relay between client and server and that goes on at the same table after the client's
// reconnect, and two players who meet in the open search and chat. The checks read the server's record, the clients' logs (packets are logged at
// debug level) and screenshots kept under build/e2e/.
//
// Geometry is that of the default 1336 × 900 window: the side panel's lit half tells whose turn it
// is, the bid window's white amount buttons sit in one row, the round window's left border stands
// at x 268, the result window's at x 168 with its blue buttons in one row.
#include <gtest/gtest.h>
#include <signal.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

#include "e2e_harness.hpp"

namespace pvp_match_test {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using e2e::ClientWindow;
using e2e::count_of;
using e2e::Process;
using e2e::read_text;
using e2e::Rgb;
using e2e::Screen;

constexpr int kWidth = 1336;
constexpr int kHeight = 900;

// Main menu, PvP choice, bot difficulty, bot deck: points inside the buttons.
constexpr int kPvpX = 400, kPvpY = 285;
constexpr int kChoiceX = 290;
constexpr int kFirstChoiceY = 285;   // vs player / Normal / "Use my deck"
constexpr int kOpenSearchY = 375;    // the second PvP entry: the first opponent who steps up
constexpr int kVsBotY = 465;         // the third PvP entry

// The bid amounts: a row of white faces 48 high starting near y 505.
constexpr int kBidRowY = 510;
constexpr int kBidClickY = 528;

// A hand card: the fan's middle card stands at (W/2, H - 200); the play zone is centred on
// (W/2 + 100, H/2).
constexpr int kHandX = kWidth / 2, kHandY = kHeight - 200;
constexpr int kZoneX = kWidth / 2 + 100, kZoneY = kHeight / 2;

// Where the pointer rests between moves: over no card, button or window.
constexpr int kParkX = 1200, kParkY = 250;

// The chat tab's expand button (its right part is past the window's edge) and the text input of
// the expanded chat window, whose left edge is then at W - 689.
constexpr int kChatButtonX = kWidth - 10, kChatButtonY = 44;
constexpr int kChatInputX = 900, kChatInputY = 468;
constexpr int kChatFirstLineY = 116;

// Surrender at the default height: the side panel's lower gaps shrink so it ends inside 900.
constexpr int kSurrenderX = 131, kSurrenderY = 870;

// The result window's buttons: their faces above the labels.
constexpr int kResultButtonsY = 634;

constexpr Rgb kWindowBorder{57, 57, 66};
constexpr Rgb kInk{43, 42, 40};
constexpr Rgb kChatPanel{240, 232, 210};
constexpr Rgb kGreen{14, 150, 34};
constexpr Rgb kOrangeRed{194, 63, 16};
constexpr Rgb kSlate{57, 57, 66};

bool white(Rgb p) { return p.r >= 250 && p.g >= 250 && p.b >= 250; }
bool blue_face(Rgb p) { return p.b > 150 && p.b > p.r + 100; }

// Runs of at least `min_length` pixels satisfying `test` along row y, as [first, last] pairs.
std::vector<std::pair<int, int>> runs(const Screen& s, int y, const std::function<bool(Rgb)>& test,
                                      int min_length) {
  std::vector<std::pair<int, int>> out;
  int start = -1;
  for (int x = 0; x <= kWidth; ++x) {
    const bool in = x < kWidth && test(s.at(x, y));
    if (in && start < 0) start = x;
    if (!in && start >= 0) {
      if (x - start >= min_length) out.emplace_back(start, x - 1);
      start = -1;
    }
  }
  return out;
}

int middle(std::pair<int, int> run) { return (run.first + run.second) / 2; }

std::size_t bid_buttons(const Screen& s) { return runs(s, kBidRowY, white, 30).size(); }

// The side panel's half of whoever moves is lit purple over the black panel; left of the boxes.
enum class Turn { None, Mine, Theirs };
Turn lit_half(const Screen& s) {
  const Rgb upper = s.mean(8, 20, 15, kHeight / 2 - 20);
  const Rgb lower = s.mean(8, kHeight / 2 + 20, 15, kHeight - 30);
  const auto lit = [](Rgb a, Rgb b) { return a.r > b.r + 30 && a.b > b.b + 30; };
  if (lit(lower, upper)) return Turn::Mine;
  if (lit(upper, lower)) return Turn::Theirs;
  return Turn::None;
}

std::size_t border_pixels(const Screen& s, int x) {
  return s.count(x + 1, 360, x + 7, 540, [](Rgb p) { return e2e::near(p, kWindowBorder, 8); });
}
bool round_window_shown(const Screen& s) { return border_pixels(s, kWidth / 2 - 400) > 800; }
bool result_window_shown(const Screen& s) {
  return border_pixels(s, kWidth / 2 - 500) > 800 && runs(s, kResultButtonsY, blue_face, 40).size() == 3;
}

// The box of the chat panel's first line.
constexpr int kChatLineX0 = kWidth - 689 + 20, kChatLineX1 = kWidth - 300;
constexpr int kChatLineY0 = kChatFirstLineY, kChatLineY1 = kChatFirstLineY + 32;

// The expanded chat covers its first line's box with the panel's colour (text is thin, so this
// holds with a line there too).
bool chat_shown(const Screen& s) {
  const std::size_t panel =
      s.count(kChatLineX0, kChatLineY0, kChatLineX1, kChatLineY1, [](Rgb p) { return e2e::near(p, kChatPanel, 8); });
  return panel * 2 >= static_cast<std::size_t>((kChatLineX1 - kChatLineX0) * (kChatLineY1 - kChatLineY0));
}

// Ink on the chat panel's first line, counted only while the panel itself is there (the wood
// behind it is dark enough to pass for ink).
std::size_t ink_in_first_chat_line(const Screen& s) {
  if (!chat_shown(s)) return 0;
  return s.count(kChatLineX0, kChatLineY0, kChatLineX1, kChatLineY1, [](Rgb p) { return e2e::near(p, kInk, 40); });
}

// Frames the client received, ping answers aside.
std::size_t frames_received(const std::string& log) {
  return e2e::count_lines_with(log, {"common::protocol::codec] << "}) - e2e::count_lines_with(log, {"<< [Pong("});
}

// Whether the hand stands still between two looks: dealing and re-laying out a hand takes many
// frames on a busy machine, and a press only takes the card that is under the pointer at the time.
// Compared by the mean colours of 32-pixel blocks, which the cards' idle drift hardly changes.
bool hand_settled(const Screen& before, const Screen& now) {
  std::size_t blocks = 0, moved = 0;
  for (int y = kHandY - 80; y + 32 <= kHandY + 100; y += 32) {
    for (int x = 300; x + 32 <= kWidth - 300; x += 32) {
      const Rgb a = before.mean(x, y, x + 32, y + 32), b = now.mean(x, y, x + 32, y + 32);
      moved += std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b) > 30 ? 1 : 0;
      ++blocks;
    }
  }
  return moved * 4 < blocks;
}

// Whether a frame came after the last round's end (the next round's start), so that the turn the
// screen shows is not the finished round's.
bool next_round_begun(const std::string& log) {
  const auto end = log.rfind("GameRoundEnd(");
  if (end == std::string::npos) return true;
  const auto next_line = log.find('\n', end);
  return next_line != std::string::npos && frames_received(log.substr(next_line)) > 0;
}

// A TCP relay between the client and the server: it passes the bytes both ways and can cut every
// connection it carries at once, as a dropped network does; later connections pass again.
class Relay {
 public:
  Relay(const std::string& listen_host, const std::string& server_host) : server_host_(server_host) {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int one = 1;
    ::setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    const sockaddr_in address = at(listen_host);
    listening_ = ::bind(listener_, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 &&
                 ::listen(listener_, 8) == 0;
    thread_ = std::thread([this] { run(); });
  }
  ~Relay() {
    stop_ = true;
    thread_.join();
    for (auto [a, b] : pairs_) close_pair(a, b);
    ::close(listener_);
  }
  Relay(const Relay&) = delete;
  Relay& operator=(const Relay&) = delete;

  bool listening() const { return listening_; }
  void cut() { cut_ = true; }
  std::size_t accepted() const { return accepted_.load(); }

 private:
  static sockaddr_in at(const std::string& host) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(63444);
    ::inet_pton(AF_INET, host.c_str(), &address.sin_addr);
    return address;
  }
  static void close_pair(int a, int b) {
    ::shutdown(a, SHUT_RDWR);
    ::shutdown(b, SHUT_RDWR);
    ::close(a);
    ::close(b);
  }
  static bool pass_on(int from, int to) {
    char buffer[64 * 1024];
    const ssize_t n = ::recv(from, buffer, sizeof buffer, 0);
    if (n <= 0) return false;
    for (ssize_t sent = 0; sent < n;) {
      const ssize_t w = ::send(to, buffer + sent, static_cast<std::size_t>(n - sent), MSG_NOSIGNAL);
      if (w <= 0) return false;
      sent += w;
    }
    return true;
  }

  void run() {
    while (!stop_) {
      if (cut_.exchange(false)) {
        for (auto [a, b] : pairs_) close_pair(a, b);
        pairs_.clear();
      }
      std::vector<pollfd> fds{{listener_, POLLIN, 0}};
      for (auto [a, b] : pairs_) {
        fds.push_back({a, POLLIN, 0});
        fds.push_back({b, POLLIN, 0});
      }
      if (::poll(fds.data(), fds.size(), 50) <= 0) continue;
      std::vector<std::pair<int, int>> kept;
      for (std::size_t i = 0; i < pairs_.size(); ++i) {
        const auto [a, b] = pairs_[i];
        const bool ok = (!(fds[1 + 2 * i].revents & (POLLIN | POLLHUP | POLLERR)) || pass_on(a, b)) &&
                        (!(fds[2 + 2 * i].revents & (POLLIN | POLLHUP | POLLERR)) || pass_on(b, a));
        if (ok) kept.emplace_back(a, b);
        else close_pair(a, b);
      }
      pairs_ = std::move(kept);
      if (fds[0].revents & POLLIN) {
        const int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0) continue;
        const int server = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const sockaddr_in address = at(server_host_);
        if (::connect(server, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
          close_pair(client, server);
          continue;
        }
        pairs_.emplace_back(client, server);
        ++accepted_;
      }
    }
  }

  std::string server_host_;
  int listener_ = -1;
  bool listening_ = false;
  std::vector<std::pair<int, int>> pairs_;  // (client side, server side), relay thread only
  std::atomic<bool> stop_{false}, cut_{false};
  std::atomic<std::size_t> accepted_{0};
  std::thread thread_;
};

// Whether two looks at the match screen show the same table: the rows, hands and decks right of
// the side panel, and the panel's boxes (score, attack, debuff, bank, round) with its lit half.
// Compared by 32-pixel blocks, which the cards' idle drift hardly changes; the turn bar is left out.
bool same_table(const Screen& a, const Screen& b) {
  std::size_t blocks = 0, changed = 0;
  const auto compare = [&](int x0, int y0, int x1, int y1) {
    for (int y = y0; y + 32 <= y1; y += 32)
      for (int x = x0; x + 32 <= x1; x += 32) {
        const Rgb p = a.mean(x, y, x + 32, y + 32), q = b.mean(x, y, x + 32, y + 32);
        changed += std::abs(p.r - q.r) + std::abs(p.g - q.g) + std::abs(p.b - q.b) > 30 ? 1 : 0;
        ++blocks;
      }
  };
  compare(268, 0, kWidth, kHeight);
  compare(0, 0, 260, kHeight / 2 - 16);
  compare(0, kHeight / 2 + 16, 260, kHeight);
  return changed * 20 < blocks;
}

class PvpEndToEnd : public e2e::ClientServerTest {
 protected:
  void TearDown() override {
    second_.reset();
    if (second_display_) second_display_->stop(SIGTERM);
    e2e::ClientServerTest::TearDown();
  }

  // The second client gets an X server of its own: two windows on one screen overlap, and which
  // of them takes a click would hang on their stacking. False when none starts.
  bool start_second_display() {
    const auto xvfb = find_on_path("Xvfb");
    if (!xvfb) return false;
    std::random_device random;
    const int first = 600 + static_cast<int>(random() % 300);
    for (int n = first; n < first + 40; ++n) {
      const std::string socket = "/tmp/.X11-unix/X" + std::to_string(n);
      if (fs::exists(socket) || fs::exists("/tmp/.X" + std::to_string(n) + "-lock")) continue;
      second_display_ = std::make_unique<Process>(
          *xvfb, std::vector<std::string>{":" + std::to_string(n), "-screen", "0", "1920x1080x24", "-nolisten", "tcp"},
          fs::temp_directory_path());
      const auto deadline = std::chrono::steady_clock::now() + 10s;
      while (std::chrono::steady_clock::now() < deadline && second_display_->running() && !fs::exists(socket))
        std::this_thread::sleep_for(20ms);
      std::this_thread::sleep_for(100ms);
      if (second_display_->running() && fs::exists(socket)) {
        second_display_name_ = ":" + std::to_string(n);
        return true;
      }
      second_display_.reset();
    }
    return false;
  }

  // While alive, the tools this test runs (xdotool, import) talk to the second client's display.
  class OnSecondDisplay {
   public:
    explicit OnSecondDisplay(const std::string& display) : saved_(std::getenv("DISPLAY") ? std::getenv("DISPLAY") : "") {
      ::setenv("DISPLAY", display.c_str(), 1);
    }
    ~OnSecondDisplay() { ::setenv("DISPLAY", saved_.c_str(), 1); }
    OnSecondDisplay(const OnSecondDisplay&) = delete;
    OnSecondDisplay& operator=(const OnSecondDisplay&) = delete;

   private:
    std::string saved_;
  };

  // A second client with directories of its own, logged in as `pid`, on the second display.
  void start_second_client(const std::string& pid, const std::string& key) {
    fs::create_directories(root_ / "bin2");
    fs::create_directories(root_ / "work2");
    fs::copy_file(fs::path(GILDRAKE_BIN_DIR) / "gildrake", root_ / "bin2" / "gildrake");
    second_ = std::make_unique<Process>(
        "/usr/bin/stdbuf",
        std::vector<std::string>{"-oL", (root_ / "bin2" / "gildrake").string(), "server_addr=" + host_, "pid=" + pid,
                                 "key=" + key},
        root_ / "work2",
        second_environment(),
        root_ / "work2" / "stdout.txt");
  }
  std::vector<std::string> second_environment() const {
    auto env = e2e::client_environment();
    env.push_back("DISPLAY=" + second_display_name_);
    return env;
  }
  fs::path second_log() const { return root_ / "work2" / "log.txt"; }

  // Waits until the server's record holds `parts` on `times` lines.
  bool recorded(const std::vector<std::string>& parts, std::size_t times = 1, std::chrono::seconds timeout = 20s) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
      if (e2e::count_lines_with(read_text(record()), parts) >= times) return true;
      std::this_thread::sleep_for(100ms);
    }
    return e2e::count_lines_with(read_text(record()), parts) >= times;
  }

  // A press and a move seen in the same frame would start the drag at the wrong place.
  static void settle(const ClientWindow& window) { ASSERT_TRUE(window.settle()) << "the client stopped drawing"; }

  // The X window of client `pid`.
  static std::string window_id(pid_t pid) {
    const auto ids = e2e::run_tool({"xdotool", "search", "--pid", std::to_string(pid), "--name", "^Gildrake$"});
    std::istringstream lines(ids.value_or(""));
    std::string id;
    lines >> id;
    return id;
  }

  // A look at one client's window (on the display of $DISPLAY), remembered for keep().
  std::optional<Screen> grab(const std::string& id) {
    last_shot_ = e2e::grab_window(id);
    return last_shot_;
  }

  // Keeps the last look as build/e2e/<name>.png.
  void keep(const std::string& name) {
    if (last_shot_) e2e::keep_screen(*last_shot_, root_, name);
  }

  // Takes screenshots until one satisfies `ready` or the time is up; keeps the last one when named.
  std::optional<Screen> wait_shot(const std::string& id, const std::string& keep_as,
                                  const std::function<bool(const Screen&)>& ready,
                                  std::chrono::seconds timeout = 40s) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    std::optional<Screen> shot;
    do {
      shot = grab(id);
      if (shot && ready(*shot)) break;
      std::this_thread::sleep_for(100ms);
    } while (std::chrono::steady_clock::now() < deadline);
    if (!keep_as.empty()) keep(keep_as);
    return shot;
  }

  // A click the client sees at (x, y): the pointer gets there a frame before the button goes down,
  // as a player's would (at a few frames a second a move and a click can share one frame).
  static void click(const ClientWindow& window, int x, int y) {
    ASSERT_TRUE(window.move(x, y));
    ASSERT_NO_FATAL_FAILURE(settle(window));
    ASSERT_TRUE(e2e::run_tool({"xdotool", "click", "1"}));
  }

  // Opens the chat by its tab; a click lost on a stalled frame is made again.
  void open_chat(const ClientWindow& window, const std::string& id) {
    for (int attempt = 0;; ++attempt) {
      ASSERT_LT(attempt, 3) << "the chat did not open";
      ASSERT_NO_FATAL_FAILURE(click(window, kChatButtonX, kChatButtonY));
      const auto after = wait_shot(id, "", chat_shown, 10s);
      if (after && chat_shown(*after)) break;
    }
  }

  // Clicks through menu entries, each answered by a state change in `log`.
  void choose(const ClientWindow& window, const fs::path& log,
              const std::vector<std::tuple<int, int, std::string>>& steps) {
    for (const auto& [x, y, change] : steps) {
      ASSERT_NO_FATAL_FAILURE(settle(window));  // the previous click's frame has drawn the next menu
      ASSERT_NO_FATAL_FAILURE(click(window, x, y));
      ASSERT_TRUE(file_holds(log, "State " + change)) << change << "\n" << read_text(log);
      ASSERT_TRUE(window.move(kParkX, kParkY));
    }
  }

  // PvP, vs bot, Normal, "Use my deck".
  void search_normal_bot(const ClientWindow& window) {
    choose(window, client_log(),
           {{kPvpX, kPvpY, "MainMenu -> PvpSelect"},
            {kChoiceX, kVsBotY, "PvpSelect -> BotDifficultySelect"},
            {kChoiceX, kFirstChoiceY, "BotDifficultySelect -> BotDeckTypeSelect(Normal)"},
            {kChoiceX, kFirstChoiceY, "BotDeckTypeSelect(Normal) -> SearchBotGame(Normal)"}});
  }

  // Waits for the bid buttons, keeps the view as `shot` and clicks the amount at `index`.
  void bid(const ClientWindow& window, const std::string& id, const std::string& shot, std::size_t index,
           std::size_t expected_buttons) {
    const auto screen = wait_shot(id, shot, [&](const Screen& s) { return bid_buttons(s) == expected_buttons; });
    ASSERT_TRUE(screen);
    const auto buttons = runs(*screen, kBidRowY, white, 30);
    ASSERT_EQ(buttons.size(), expected_buttons) << "one button per amount the gold allows";
    // The buttons give way to the wait once the bid is taken; a click lost on a stalled frame is
    // made again.
    for (int attempt = 0;; ++attempt) {
      ASSERT_LT(attempt, 3) << "the bid was not taken";
      ASSERT_NO_FATAL_FAILURE(click(window, middle(buttons[index]), kBidClickY));
      ASSERT_TRUE(window.move(kParkX, kParkY));
      const auto after = wait_shot(id, "", [](const Screen& s) { return bid_buttons(s) == 0; }, 10s);
      if (after && bid_buttons(*after) == 0) break;
    }
  }

  // Drags the card under the hand's middle onto the play zone, a frame for each step.
  void drag_card_to_play_zone(const ClientWindow& window, const std::string& id, bool keep_shot) {
    ASSERT_TRUE(window.move(kHandX, kHandY));
    ASSERT_NO_FATAL_FAILURE(settle(window));
    ASSERT_TRUE(e2e::run_tool({"xdotool", "mousedown", "1"}));
    ASSERT_NO_FATAL_FAILURE(settle(window));
    ASSERT_TRUE(window.move((kHandX + kZoneX) / 2, (kHandY + kZoneY) / 2));
    ASSERT_NO_FATAL_FAILURE(settle(window));
    ASSERT_TRUE(window.move(kZoneX, kZoneY));
    ASSERT_NO_FATAL_FAILURE(settle(window));
    if (keep_shot && grab(id)) keep("pvp_dragging");
    ASSERT_TRUE(window.release());
    ASSERT_TRUE(window.move(kParkX, kParkY));
  }

  // Waits for the player's turn with the table standing still (dealt, cards landed in their rows)
  // and returns that look.
  std::optional<Screen> own_turn_settled(const ClientWindow& window, const std::string& id,
                                         std::chrono::seconds timeout = 60s) {
    std::optional<Screen> previous;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
      if (!window.settle()) return std::nullopt;
      auto screen = grab(id);
      if (screen && previous && lit_half(*screen) == Turn::Mine && same_table(*previous, *screen)) return screen;
      previous = std::move(screen);
    }
    return std::nullopt;
  }

  // Drags a hand card onto the play zone until the server has the `nth` GamePlayCard of the test;
  // a press that finds no card in place takes nothing, and the drag is tried again.
  void play_a_card(const ClientWindow& window, const std::string& id, std::size_t nth) {
    for (int attempt = 0;; ++attempt) {
      ASSERT_LT(attempt, 4) << read_text(client_log());
      ASSERT_TRUE(own_turn_settled(window, id));
      ASSERT_NO_FATAL_FAILURE(drag_card_to_play_zone(window, id, false));
      if (recorded({"GamePlayCard", "Card(\"t"}, nth, 3s)) return;
    }
  }

  // Passes with Space on each own turn and closes each round window until the result window shows.
  std::optional<Screen> pass_to_result(const ClientWindow& window, const std::string& id) {
    std::size_t passes = e2e::count_lines_with(read_text(record()), {"GamePlayPass"});
    const auto deadline = std::chrono::steady_clock::now() + 240s;
    while (std::chrono::steady_clock::now() < deadline) {
      if (!window.settle()) return std::nullopt;
      const auto screen = grab(id);
      if (!screen) continue;
      if (result_window_shown(*screen)) return screen;
      if (round_window_shown(*screen)) {
        window.key("Escape");
        wait_shot(id, "", [](const Screen& s) { return !round_window_shown(s); });
        continue;
      }
      if (lit_half(*screen) != Turn::Mine || !next_round_begun(read_text(client_log()))) continue;
      const std::size_t before = frames_received(read_text(client_log()));
      window.key("space");
      if (!recorded({"GamePlayPass"}, passes + 1)) continue;
      ++passes;
      const auto answer_deadline = std::chrono::steady_clock::now() + 30s;
      while (frames_received(read_text(client_log())) == before && std::chrono::steady_clock::now() < answer_deadline)
        std::this_thread::sleep_for(100ms);
    }
    return std::nullopt;
  }

  std::optional<Screen> last_shot_;
  std::unique_ptr<Process> second_display_;
  std::string second_display_name_;
  std::unique_ptr<Process> second_;
};

TEST_F(PvpEndToEnd, ABotMatchIsPlayedToItsResultAndLeftByTheMenuButton) {
  const std::string pid = "e2e-duelist";
  // A quick bot and a round pause long enough to look at the round's results.
  ASSERT_TRUE(start_server({"--seed", "5", "--turn-seconds", "60", "--bot-delay-ms", "300", "--round-pause-ms",
                            "10000"}));
  register_account(pid, "duelist-key");
  if (HasFatalFailure()) return;
  start_client({"pid=" + pid, "key=duelist-key"});
  ASSERT_TRUE(client_logged("State MainLoading -> MainMenu")) << read_text(client_log());
  auto window = ClientWindow::find(client_->pid());
  ASSERT_TRUE(window);
  ASSERT_EQ(window->width(), kWidth) << "the geometry assumes the default window";
  ASSERT_EQ(window->height(), kHeight);
  const std::string id = window_id(client_->pid());

  ASSERT_NO_FATAL_FAILURE(search_normal_bot(*window));
  ASSERT_TRUE(client_logged("State SearchBotGame(Normal) -> Pvp"));
  EXPECT_TRUE(recorded({"GameBotRequest(Normal)"}));

  // A new player's 1000 gold allows 10 to 1000: seven buttons. 200 (the fifth) outbids the bot's
  // 100, so the player moves first.
  ASSERT_NO_FATAL_FAILURE(bid(*window, id, "pvp_bid", 4, 7));
  ASSERT_TRUE(recorded({"GamePlayerPlaceBid", "bid: 200"})) << read_text(record());

  // Rounds: on each own turn the first move plays a card, the next one passes with Space; each
  // round window is looked at and closed with Escape, until the result window shows.
  std::size_t plays = 0, passes = 0, rounds_closed = 0, failed_drags = 0;
  bool played_this_round = false;
  std::optional<Screen> screen, previous;
  const auto deadline = std::chrono::steady_clock::now() + 240s;
  for (;;) {
    ASSERT_LT(std::chrono::steady_clock::now(), deadline) << read_text(client_log());
    ASSERT_NO_FATAL_FAILURE(settle(*window));
    previous = std::move(screen);
    screen = grab(id);
    ASSERT_TRUE(screen);
    if (result_window_shown(*screen)) break;
    if (round_window_shown(*screen)) {
      if (rounds_closed == 0) keep("pvp_round");
      ASSERT_TRUE(window->key("Escape"));
      const auto closed =
          wait_shot(id, "pvp_round_closed", [](const Screen& s) { return !round_window_shown(s); });
      ASSERT_TRUE(closed && !round_window_shown(*closed));
      ++rounds_closed;
      played_this_round = false;
      continue;
    }
    if (lit_half(*screen) != Turn::Mine || !next_round_begun(read_text(client_log()))) continue;
    const std::size_t before = frames_received(read_text(client_log()));
    if (!played_this_round) {
      // The hand is dealt (and changed by the round's ability) before a card is taken; a press
      // that still finds no card in place takes nothing, and the drag is tried again.
      if (!previous || !hand_settled(*previous, *screen)) continue;
      ASSERT_NO_FATAL_FAILURE(drag_card_to_play_zone(*window, id, plays == 0));
      if (!recorded({"GamePlayCard", "Card(\"t"}, plays + 1, 3s)) {
        ASSERT_LT(++failed_drags, 5u) << read_text(client_log());
        continue;
      }
      ++plays;
      played_this_round = true;
    } else {
      if (passes == 0) keep("pvp_table");
      ASSERT_TRUE(window->key("space"));
      ASSERT_TRUE(recorded({"GamePlayPass"}, passes + 1)) << read_text(record());
      ++passes;
    }
    // The server's answer (the next turn or the round's end) before the next look.
    const auto answer_deadline = std::chrono::steady_clock::now() + 30s;
    while (frames_received(read_text(client_log())) == before && std::chrono::steady_clock::now() < answer_deadline)
      std::this_thread::sleep_for(100ms);
  }

  const std::string log = read_text(client_log());
  // Every card played went into the player's row: the server revealed it there.
  EXPECT_GE(count_of(log, "Row(\"" + pid + "\"))"), plays) << log;
  const std::size_t round_ends = count_of(log, "GameRoundEnd(");
  EXPECT_GE(round_ends, 2u);
  EXPECT_LE(round_ends, 3u);
  EXPECT_EQ(rounds_closed, round_ends - 1) << "every round window but the last, which the result covers";
  EXPECT_EQ(plays, round_ends);
  EXPECT_GE(passes, round_ends - 1);
  ASSERT_EQ(count_of(log, "GameFinished("), 1u);

  // The title after the title messages have flown off: its colour says who won.
  ASSERT_TRUE(window->frames(210));  // 3.5 s of animation
  const auto result = grab(id);
  keep("pvp_result");
  ASSERT_TRUE(result && result_window_shown(*result));
  const std::string finished = log.substr(log.find("GameFinished("));
  const bool draw = finished.find("winner: None") != std::string::npos;
  const bool won = finished.find("winner: Some(PlayerPublicProfile { id: \"" + pid + "\"") != std::string::npos;
  const Rgb title_colour = draw ? kSlate : won ? kGreen : kOrangeRed;
  EXPECT_GT(result->count(kWidth / 2 - 250, 170, kWidth / 2 + 250, 280,
                          [&](Rgb p) { return e2e::near(p, title_colour, 12); }),
            400u)
      << (draw ? "Draw" : won ? "You won!" : "You lost ;(");

  // The third button leads back to the main menu; leaving a finished match tells the server nothing.
  const auto buttons = runs(*result, kResultButtonsY, blue_face, 40);
  ASSERT_EQ(buttons.size(), 3u);
  ASSERT_NO_FATAL_FAILURE(click(*window, middle(buttons[2]), kResultButtonsY + 20));
  ASSERT_TRUE(client_logged("State Pvp -> MainMenu")) << read_text(client_log());
  EXPECT_TRUE(client_->running());
  std::this_thread::sleep_for(1s);
  const std::string recorded_packets = read_text(record());
  EXPECT_EQ(count_of(recorded_packets, "GameSurrender"), 0u);
  EXPECT_EQ(count_of(recorded_packets, "GameCancelSearch"), 0u);
}

TEST_F(PvpEndToEnd, AMatchWhoseConnectionIsCutGoesOnAtTheSameTable) {
  const std::string pid = "e2e-returner";
  // The server gets a loopback address of its own; the client dials the relay at the test's.
  const std::string client_host = host_;
  const auto last_dot = host_.rfind('.');
  const int last = std::stoi(host_.substr(last_dot + 1));
  host_ = host_.substr(0, last_dot + 1) + std::to_string(last == 250 ? 2 : last + 1);
  // Turns long enough to outlast the client's 5 s wait before it reconnects; the seat is held 60 s.
  ASSERT_TRUE(start_server({"--seed", "5", "--turn-seconds", "120", "--bot-delay-ms", "300", "--round-pause-ms",
                            "10000"}));
  register_account(pid, "returner-key");
  if (HasFatalFailure()) return;
  Relay relay(client_host, host_);
  ASSERT_TRUE(relay.listening());
  host_ = client_host;
  start_client({"pid=" + pid, "key=returner-key"});
  ASSERT_TRUE(client_logged("State MainLoading -> MainMenu")) << read_text(client_log());
  auto window = ClientWindow::find(client_->pid());
  ASSERT_TRUE(window);
  ASSERT_EQ(window->width(), kWidth);
  ASSERT_EQ(window->height(), kHeight);
  const std::string id = window_id(client_->pid());
  ASSERT_NO_FATAL_FAILURE(search_normal_bot(*window));
  ASSERT_NO_FATAL_FAILURE(bid(*window, id, "", 4, 7));  // 200 outbids the bot: the player moves first

  // One card played by drag; the bot answers, and the player's turn comes back.
  ASSERT_NO_FATAL_FAILURE(play_a_card(*window, id, 1));
  const std::string row_reveal = "Row(\"" + pid + "\"))";
  ASSERT_TRUE(client_logged(row_reveal)) << read_text(client_log());
  ASSERT_TRUE(client_logged("GameNextTurn", 3)) << "the bot's turn and the player's again";
  const auto before = own_turn_settled(*window, id);
  ASSERT_TRUE(before);
  keep("resume_before");

  // The connection drops; the client reconnects by itself, logs in and is put back at the table
  // without passing through the main menu's loader or the bid window.
  relay.cut();
  ASSERT_TRUE(client_logged("State Pvp -> MainLoading")) << read_text(client_log());
  ASSERT_TRUE(client_logged("-> Pvp", 2, 30s)) << read_text(client_log());
  EXPECT_TRUE(recorded({"HandshakeRequest"}, 3)) << "the registration, the first login and the return";
  EXPECT_EQ(relay.accepted(), 2u);
  const auto after = wait_shot(id, "resume_after", [&](const Screen& s) { return same_table(*before, s); });
  ASSERT_TRUE(after && same_table(*before, *after)) << "the card in the row, the hand, the panel as before";
  EXPECT_EQ(lit_half(*after), Turn::Mine);
  EXPECT_EQ(bid_buttons(*after), 0u);

  // One more card, which the server takes; then the match is passed to its end and left by the
  // result window's menu button.
  const std::size_t reveals = count_of(read_text(client_log()), row_reveal);
  ASSERT_NO_FATAL_FAILURE(play_a_card(*window, id, 2));
  ASSERT_TRUE(client_logged(row_reveal, reveals + 1)) << read_text(client_log());
  EXPECT_EQ(count_of(read_text(client_log()), "That card cannot be played"), 0u);
  const auto result = pass_to_result(*window, id);
  ASSERT_TRUE(result) << read_text(client_log());
  keep("resume_result");
  const auto buttons = runs(*result, kResultButtonsY, blue_face, 40);
  ASSERT_EQ(buttons.size(), 3u);
  ASSERT_NO_FATAL_FAILURE(click(*window, middle(buttons[2]), kResultButtonsY + 20));
  ASSERT_TRUE(client_logged("State Pvp -> MainMenu")) << read_text(client_log());
  EXPECT_EQ(count_of(read_text(record()), "GameSurrender"), 0u);
}

TEST_F(PvpEndToEnd, TwoPlayersMeetInTheOpenSearchAndChat) {
  // Time enough for both bids, one window after the other, on a busy machine.
  ASSERT_TRUE(start_server({"--seed", "3", "--turn-seconds", "60", "--bid-seconds", "90"}));
  register_account("e2e-ann", "ann-key");
  register_account("e2e-ben", "ben-key");
  if (HasFatalFailure()) return;
  ASSERT_TRUE(start_second_display());
  start_client({"pid=e2e-ann", "key=ann-key"});
  start_second_client("e2e-ben", "ben-key");
  ASSERT_TRUE(client_logged("State MainLoading -> MainMenu")) << read_text(client_log());
  ASSERT_TRUE(file_holds(second_log(), "State MainLoading -> MainMenu")) << read_text(second_log());
  auto ann = ClientWindow::find(client_->pid());
  ASSERT_TRUE(ann);
  ASSERT_EQ(ann->width(), kWidth);
  const std::string ann_id = window_id(client_->pid());
  std::optional<ClientWindow> ben;
  std::string ben_id;
  {
    OnSecondDisplay on(second_display_name_);
    ben = ClientWindow::find(second_->pid());
    ASSERT_TRUE(ben);
    ASSERT_EQ(ben->height(), kHeight);
    ben_id = window_id(second_->pid());
  }

  // Both look for the first opponent who steps up, and find each other.
  const std::vector<std::tuple<int, int, std::string>> open_search{
      {kPvpX, kPvpY, "MainMenu -> PvpSelect"}, {kChoiceX, kOpenSearchY, "PvpSelect -> SearchRandomGame"}};
  ASSERT_NO_FATAL_FAILURE(choose(*ann, client_log(), open_search));
  {
    OnSecondDisplay on(second_display_name_);
    ASSERT_NO_FATAL_FAILURE(choose(*ben, second_log(), open_search));
  }
  ASSERT_TRUE(client_logged("State SearchRandomGame -> Pvp")) << read_text(client_log());
  ASSERT_TRUE(file_holds(second_log(), "State SearchRandomGame -> Pvp")) << read_text(second_log());
  EXPECT_TRUE(recorded({"GameRandomRequest"}, 2));

  // Both bid the least, and the match starts.
  ASSERT_NO_FATAL_FAILURE(bid(*ann, ann_id, "pvp_open_bid", 0, 7));
  {
    OnSecondDisplay on(second_display_name_);
    ASSERT_NO_FATAL_FAILURE(bid(*ben, ben_id, "pvp_open_bid_second", 0, 7));
  }
  ASSERT_TRUE(recorded({"GamePlayerPlaceBid", "bid: 10"}, 2)) << read_text(record());

  // Ann opens the chat by its tab and sends a line with Enter.
  const std::string line = "Good luck, have fun";
  const auto playing =
      wait_shot(ann_id, "pvp_open_table", [](const Screen& s) { return lit_half(s) != Turn::None; });
  ASSERT_TRUE(playing && lit_half(*playing) != Turn::None);
  ASSERT_NO_FATAL_FAILURE(open_chat(*ann, ann_id));
  ASSERT_NO_FATAL_FAILURE(click(*ann, kChatInputX, kChatInputY));
  ASSERT_NO_FATAL_FAILURE(settle(*ann));
  ASSERT_TRUE(ann->type(line));
  ASSERT_TRUE(ann->key("Return"));
  ASSERT_TRUE(recorded({"Chat(", line})) << read_text(record());
  EXPECT_EQ(count_of(read_text(record()), "GamePlayPass"), 0u) << "the spaces of the line went into the input";

  // The server sends the line to both; each shows what came back.
  ASSERT_TRUE(file_holds(second_log(), "<< [Chat(")) << read_text(second_log());
  EXPECT_EQ(e2e::count_lines_with(read_text(second_log()), {"<< [Chat(", "pid: \"e2e-ann\"", line}), 1u);
  EXPECT_TRUE(client_logged(line, 2)) << "sent, and echoed back";
  const auto sent = wait_shot(ann_id, "pvp_chat_sent", [](const Screen& s) { return ink_in_first_chat_line(s) > 150; });
  ASSERT_TRUE(sent);
  EXPECT_GT(ink_in_first_chat_line(*sent), 150u);

  {
    OnSecondDisplay on(second_display_name_);
    ASSERT_NO_FATAL_FAILURE(open_chat(*ben, ben_id));
    ASSERT_TRUE(ben->move(kParkX, kParkY + 400));
    const auto received =
        wait_shot(ben_id, "pvp_chat_received", [](const Screen& s) { return ink_in_first_chat_line(s) > 150; });
    ASSERT_TRUE(received);
    EXPECT_GT(ink_in_first_chat_line(*received), 150u);
  }

  // Ann surrenders: both matches end, Ben as the winner.
  ASSERT_NO_FATAL_FAILURE(click(*ann, kSurrenderX, kSurrenderY));
  ASSERT_TRUE(recorded({"GameSurrender"})) << read_text(record());
  ASSERT_TRUE(file_holds(second_log(), "GameFinished(")) << read_text(second_log());
  EXPECT_EQ(e2e::count_lines_with(read_text(second_log()), {"GameFinished(", "winner: Some(PlayerPublicProfile { id: \"e2e-ben\""}),
            1u);
  EXPECT_TRUE(client_logged("GameFinished("));
  EXPECT_TRUE(client_->running());
  EXPECT_TRUE(second_->running());
}

}  // namespace pvp_match_test
