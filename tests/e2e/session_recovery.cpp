// The real client against the real practice server under X, where a new player's session could be
// lost: a login made through the form survives a server restart (the reconnection logs in with
// the remembered id and key, and the menu comes back only after the server accepted them), and a
// client whose directory it cannot write still plays on the bundle it received, without touching
// the cache files it found there.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "e2e_harness.hpp"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using e2e::ClientWindow;
using e2e::count_of;
using e2e::read_text;
using e2e::Rgb;
using e2e::Screen;

constexpr Rgb kTabStrip{192, 129, 55};
constexpr Rgb kLoginFace{14, 150, 34};

bool dark_text(Rgb p) { return p.r < 120 && p.g < 120 && p.b < 120; }

// Lines of `text` that hold every one of `parts`.
std::vector<std::string> lines_with(const std::string& text, const std::vector<std::string>& parts) {
  std::istringstream lines(text);
  std::vector<std::string> found;
  for (std::string line; std::getline(lines, line);) {
    bool all = true;
    for (const auto& part : parts) all = all && line.find(part) != std::string::npos;
    if (all) found.push_back(line);
  }
  return found;
}

using SessionRecovery = e2e::ClientServerTest;

TEST_F(SessionRecovery, FormLoginIsUsedAgainAfterAServerRestart) {
  ASSERT_TRUE(start_server());
  start_client();
  ASSERT_TRUE(client_logged("State MainLoading -> AuthRequired")) << read_text(client_log());
  const auto window = ClientWindow::find(client_->pid());
  ASSERT_TRUE(window) << "no client window";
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

  // The server dies and comes back; the client reconnects on its own.
  server_->stop(SIGKILL);
  ASSERT_TRUE(client_logged("State MainMenu -> MainLoading")) << read_text(client_log());
  ASSERT_TRUE(start_server());
  ASSERT_TRUE(client_logged("Reconnecting"));
  ASSERT_TRUE(client_logged("Logged in as form-player", 2)) << read_text(client_log());
  ASSERT_TRUE(client_logged("State MainLoading -> MainMenu")) << read_text(client_log());
  EXPECT_TRUE(client_->running());

  // The reconnection's automatic handshake carried the remembered id and a key (the record masks
  // its text; the server's acceptance shows it was the right one).
  const std::string record_text = read_text(record());
  const auto automatic = lines_with(record_text, {"HandshakeRequest", "name: None"});
  ASSERT_EQ(automatic.size(), 2u) << record_text;  // the first start's, with nothing, then the reconnection's
  EXPECT_NE(automatic[0].find("pid: None"), std::string::npos) << automatic[0];
  EXPECT_NE(automatic[1].find("pid: Some(\"form-player\")"), std::string::npos) << automatic[1];
  EXPECT_NE(automatic[1].find("key: Some(***)"), std::string::npos) << automatic[1];

  // After the restart the client went to the menu only once the server had accepted the login on
  // the new connection, and never back to the form.
  const std::string log = read_text(client_log());
  const std::string after_restart = log.substr(log.find("State MainMenu -> MainLoading"));
  const auto accepted = after_restart.find("Logged in as form-player");
  const auto menu = after_restart.find("-> MainMenu");
  ASSERT_NE(accepted, std::string::npos);
  ASSERT_NE(menu, std::string::npos);
  EXPECT_LT(accepted, menu) << after_restart;
  EXPECT_EQ(after_restart.find("AuthRequired"), std::string::npos) << after_restart;
}

TEST_F(SessionRecovery, UnwritableCacheDirectoryStillPlaysAndKeepsTheOldCache) {
  ASSERT_TRUE(start_server());
  register_account("ro-player", "ro-player-key");
  if (HasFatalFailure()) return;

  // An out-of-date cache the client cannot replace: the server sends a new bundle.
  const std::vector<std::uint8_t> old_crc{0, 0, 0, 1};
  const std::string old_bundle = "not the current bundle";
  {
    std::ofstream(root_ / "bin" / "ass.crc", std::ios::binary)
        .write(reinterpret_cast<const char*>(old_crc.data()), static_cast<std::streamsize>(old_crc.size()));
    std::ofstream(root_ / "bin" / "ass.bin", std::ios::binary) << old_bundle;
  }

  // The executable's directory is not writable by the client. Root writes anywhere, so then the
  // client runs as an unprivileged user that owns only its working directory.
  fs::path program = "/usr/bin/stdbuf";
  std::vector<std::string> args{"-oL", client_bin().string(), "server_addr=" + host_, "pid=ro-player",
                                "key=ro-player-key"};
  if (::geteuid() == 0) {
    constexpr uid_t kNobody = 65534;
    ASSERT_EQ(::chown(work().c_str(), kNobody, kNobody), 0);
    program = "/usr/bin/setpriv";
    args.insert(args.begin(), {"--reuid=65534", "--regid=65534", "--clear-groups", "--", "/usr/bin/stdbuf"});
  } else {
    fs::permissions(root_ / "bin", fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
  }
  client_ = std::make_unique<e2e::Process>(program, args, work(),
                                           std::vector<std::string>{"LOG_LEVEL=debug", "SDL_AUDIODRIVER=dummy"},
                                           client_stdout());

  // The bundle is not cached, the player gets to the menu all the same.
  ASSERT_TRUE(client_logged("State MainLoading -> MainMenu")) << read_text(client_log()) << read_text(client_stdout());
  const std::string log = read_text(client_log());
  EXPECT_TRUE(client_logged("Unable to save local assets: ")) << log;
  EXPECT_EQ(log.find("Unable to load local assets"), std::string::npos) << log;
  EXPECT_GE(count_of(log, "Warmed "), 1u) << "the bundle from memory was loaded";
  const auto window = ClientWindow::find(client_->pid());
  ASSERT_TRUE(window) << "no client window";
  std::this_thread::sleep_for(1s);
  EXPECT_TRUE(client_->running());

  // The cache files found there are as they were.
  EXPECT_EQ(read_text(root_ / "bin" / "ass.bin"), old_bundle);
  const std::string crc = read_text(root_ / "bin" / "ass.crc");
  EXPECT_EQ(std::vector<std::uint8_t>(crc.begin(), crc.end()), old_crc);
  std::vector<std::string> files;
  for (const auto& entry : fs::directory_iterator(root_ / "bin")) files.push_back(entry.path().filename().string());
  std::sort(files.begin(), files.end());
  EXPECT_EQ(files, (std::vector<std::string>{"ass.bin", "ass.crc", "gildrake"}));

  if (::geteuid() != 0) {
    fs::permissions(root_ / "bin", fs::perms::owner_write, fs::perm_options::add);  // so TearDown can clean up
  }
}

}  // namespace
