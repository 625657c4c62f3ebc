// The real client against the real practice server under X, where a new player's session could be
// lost: a login made through the form survives a server restart (the reconnection logs in with
// the remembered id and key, and the menu comes back only after the server accepted them), and a
// client whose cache directory it cannot write still plays on the bundle it received, without
// touching the cache files it found there.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "e2e_harness.hpp"

namespace session_recovery_test {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using e2e::ClientWindow;
using e2e::lines_with;
using e2e::read_text;
using e2e::Rgb;
using e2e::Screen;

constexpr Rgb kTabStrip{192, 129, 55};
constexpr Rgb kLoginFace{14, 150, 34};

bool bright(Rgb p) { return p.r > 180 && p.g > 180 && p.b > 180; }
bool dark_text(Rgb p) { return p.r < 120 && p.g < 120 && p.b < 120; }
// Enough white header text (gold, rating, name) at the top left, on an undimmed screen.
bool header_shown(const Screen& s) { return s.count(10, 10, 400, 36, bright) > 300; }

// Walks the client's log in order: each connection starts logged out, and the main menu may only
// be entered once the server has accepted a login on the connection of the moment. Returns the
// lines that entered the menu without one.
std::vector<std::string> menus_entered_logged_out(const std::string& log) {
  std::istringstream lines(log);
  std::vector<std::string> wrong;
  bool logged_in = false;
  for (std::string line; std::getline(lines, line);) {
    if (line.find("] Connected: ") != std::string::npos) logged_in = false;
    if (line.find("] Logged in as ") != std::string::npos) logged_in = true;
    if (line.find(" -> MainMenu") != std::string::npos && !logged_in) wrong.push_back(line);
  }
  return wrong;
}

using SessionRecovery = e2e::ClientServerTest;

TEST_F(SessionRecovery, FormLoginIsUsedAgainAfterAServerRestart) {
  ASSERT_TRUE(start_server());
  start_client();
  ASSERT_TRUE(client_logged("State MainLoading -> AuthRequired")) << read_text(client_log());
  const auto window = ClientWindow::find(client_->pid());
  ASSERT_TRUE(window) << "no client window";

  // The form: a 400 × 280 window centred on the screen; each input is typed into in turn.
  const int fx = window->width() / 2 - 200;
  const int fy = window->height() / 2 - 140;
  const auto form = window->wait_for(root_, "recovery_login_form", [&](const Screen& s) {
    return e2e::near(s.at(fx + 200, fy + 8), kTabStrip, 6) && e2e::near(s.at(fx + 160, fy + 192), kLoginFace, 8);
  });
  ASSERT_TRUE(form && e2e::near(form->at(fx + 160, fy + 192), kLoginFace, 8));
  for (const auto& [top, text] : std::vector<std::pair<int, std::string>>{
           {fy + 32, "form-player"}, {fy + 80, "form-secret-key"}, {fy + 128, "Form Player"}}) {
    ASSERT_TRUE(window->click(fx + 200, top + 16));
    ASSERT_TRUE(window->type(text));
    const auto typed = window->wait_for(root_, "recovery_typed", [&, top = top](const Screen& s) {
      return s.count(fx + 34, top + 2, fx + 190, top + 30, dark_text) > 40;
    });
    ASSERT_TRUE(typed && typed->count(fx + 34, top + 2, fx + 190, top + 30, dark_text) > 40) << text;
  }
  ASSERT_TRUE(window->click(fx + 200, fy + 178 + 24));
  ASSERT_TRUE(client_logged("State AuthRequired -> MainMenu")) << read_text(client_log());
  ASSERT_TRUE(window->move(window->width() - 86, 120));

  // The server dies and comes back on the same address and database; the client reconnects on
  // its own and lands in the menu again.
  server_->stop(SIGKILL);
  ASSERT_TRUE(client_logged("State MainMenu -> MainLoading")) << read_text(client_log());
  ASSERT_TRUE(start_server());
  ASSERT_TRUE(client_logged("Logged in as form-player", 2)) << read_text(client_log());
  ASSERT_TRUE(client_logged("State MainLoading -> MainMenu")) << read_text(client_log());
  const auto menu = window->wait_for(root_, "recovery_menu_again", header_shown);
  ASSERT_TRUE(menu);
  EXPECT_TRUE(header_shown(*menu));
  EXPECT_TRUE(client_->running());

  // The handshakes the client sent by itself (the form's carries the typed name): the first start's
  // with nothing, then the reconnection's with the remembered id and a key. The record masks the
  // key's text; the server accepting it on the new connection shows it was the right one.
  const std::string record_text = read_text(record());
  const auto automatic = lines_with(record_text, {"HandshakeRequest", "name: None"});
  ASSERT_EQ(automatic.size(), 2u) << record_text;
  EXPECT_NE(automatic[0].find("pid: None"), std::string::npos) << automatic[0];
  EXPECT_NE(automatic[1].find("pid: Some(\"form-player\")"), std::string::npos) << automatic[1];
  EXPECT_NE(automatic[1].find("key: Some(***)"), std::string::npos) << automatic[1];
  EXPECT_EQ(lines_with(record_text, {"HandshakeRequest", "name: Some(\"Form Player\")"}).size(), 1u) << record_text;

  // Both ways into the menu came after a login on their own connection; the form never came back.
  const std::string log = read_text(client_log());
  EXPECT_EQ(lines_with(log, {"] State ", " -> MainMenu"}).size(), 2u) << log;
  EXPECT_EQ(menus_entered_logged_out(log), std::vector<std::string>{}) << log;
  EXPECT_EQ(lines_with(log, {"-> AuthRequired"}).size(), 1u) << log;
}

TEST_F(SessionRecovery, UnwritableCacheDirectoryStillPlaysAndKeepsTheOldCache) {
  // Root writes anywhere: the client then runs as an unprivileged user that owns only its working
  // directory. Any other user simply gets a cache directory without write permission.
  const bool as_root = ::geteuid() == 0;
  const auto setpriv = find_on_path("setpriv");
  const auto stdbuf = find_on_path("stdbuf");
  if (as_root && !setpriv) {
    GTEST_SKIP() << "running as root, and without setpriv the client cannot be started as another user";
  }
  ASSERT_TRUE(stdbuf) << "stdbuf is not on PATH";
  ASSERT_TRUE(start_server());
  register_account("ro-player", "ro-player-key");
  if (HasFatalFailure()) return;

  // An out-of-date cache the client cannot replace: the server sends a new bundle.
  const std::string old_crc("\x00\x00\x00\x01", 4);
  const std::string old_bundle = "not the current bundle";
  std::ofstream(root_ / "bin" / "ass.crc", std::ios::binary) << old_crc;
  std::ofstream(root_ / "bin" / "ass.bin", std::ios::binary) << old_bundle;

  fs::path program = *stdbuf;
  std::vector<std::string> args{"-oL", client_bin().string(), "server_addr=" + host_, "pid=ro-player",
                                "key=ro-player-key"};
  if (as_root) {
    constexpr uid_t kNobody = 65534;
    ASSERT_EQ(::chown(work().c_str(), kNobody, kNobody), 0);
    program = *setpriv;
    args.insert(args.begin(), {"--reuid=65534", "--regid=65534", "--clear-groups", "--", stdbuf->string()});
  } else {
    fs::permissions(root_ / "bin", fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
  }
  client_ = std::make_unique<e2e::Process>(program, args, work(), e2e::client_environment(), client_stdout());

  // The bundle could not be cached, and the player gets to a drawn menu all the same.
  ASSERT_TRUE(client_logged("State MainLoading -> MainMenu")) << read_text(client_log()) << read_text(client_stdout());
  const std::string log = read_text(client_log());
  EXPECT_EQ(lines_with(log, {"ERROR client::app] Unable to save local assets: Permission denied"}).size(), 1u) << log;
  EXPECT_EQ(log.find("Unable to load local assets"), std::string::npos) << log;
  const auto window = ClientWindow::find(client_->pid());
  ASSERT_TRUE(window) << "no client window";
  const auto menu = window->wait_for(root_, "unwritable_cache_menu", header_shown);
  ASSERT_TRUE(menu);
  EXPECT_TRUE(header_shown(*menu));
  EXPECT_TRUE(client_->running());

  // The cache files found there are as they were, and nothing was left beside them.
  EXPECT_EQ(read_text(root_ / "bin" / "ass.bin"), old_bundle);
  EXPECT_EQ(read_text(root_ / "bin" / "ass.crc"), old_crc);
  std::vector<std::string> files;
  for (const auto& entry : fs::directory_iterator(root_ / "bin")) files.push_back(entry.path().filename().string());
  std::sort(files.begin(), files.end());
  EXPECT_EQ(files, (std::vector<std::string>{"ass.bin", "ass.crc", "gildrake"}));

  if (!as_root) fs::permissions(root_ / "bin", fs::perms::owner_write, fs::perm_options::add);  // for TearDown
}

}  // namespace session_recovery_test
