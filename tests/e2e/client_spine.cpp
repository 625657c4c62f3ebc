// The real client against the real practice server under X: first start to the login screen,
// a stored login to the main menu with the bundle cached beside the executable, the catalogue
// logged and its faces warmed, no second bundle on the next start, cfg rewritten on resize, and
// the way back after the server dies.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "e2e_harness.hpp"

namespace client_spine_test {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using e2e::count_of;
using e2e::Process;
using e2e::read_text;

using ClientEndToEnd = e2e::ClientServerTest;

// The ids of every card the server sends, sorted byte-wise.
std::vector<std::string> catalogue_ids() {
  const auto catalogue =
      nlohmann::json::parse(read_text(fs::path(GILDRAKE_SOURCE_DIR) / "server" / "content" / "cards.json"));
  std::vector<std::string> ids;
  for (const auto& card : catalogue.at("cards")) ids.push_back(card.at("id").get<std::string>());
  std::sort(ids.begin(), ids.end());
  return ids;
}

// The faces the warm-up lines of `log` report before the first `mark`.
std::size_t faces_warmed_before(const std::string& log, const std::string& mark) {
  const std::regex line(R"(Warmed (\d+) card faces in \d+ms)");
  const std::string head = log.substr(0, log.find(mark));
  std::size_t faces = 0;
  for (auto it = std::sregex_iterator(head.begin(), head.end(), line); it != std::sregex_iterator(); ++it) {
    faces += std::stoul((*it)[1].str());
  }
  return faces;
}

TEST_F(ClientEndToEnd, FreshStartReachesTheLoginScreen) {
  ASSERT_TRUE(start_server());
  start_client({}, {"LOG_LEVEL=trace"});  // trace: the bundle's textures are logged as they load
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
  // It started itself once more with huge pages for its heap.
  const std::string environment = read_text(fs::path("/proc") / std::to_string(client_->pid()) / "environ");
  EXPECT_NE(environment.find("GLIBC_TUNABLES=glibc.malloc.hugetlb=1"), std::string::npos);
  // The first frame is timed once, and the bundle is loaded only after it, so the loader that
  // covers the pause is on screen.
  ASSERT_TRUE(client_logged("<< card_back"));
  const std::string log = read_text(client_log());
  EXPECT_EQ(count_of(log, "First frame presented in "), 1u);
  EXPECT_LT(log.find("First frame presented in "), log.find("<< card_back"));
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

  // The catalogue is logged card by card in id order, and every card's face was warmed at four
  // rarities before the menu opened, whichever of bundle and catalogue came first. (Profile and
  // inventory come in the same batch, too large to be logged whole; the integration tests follow
  // them into the App.)
  const std::string log = read_text(client_log());
  const std::vector<std::string> ids = catalogue_ids();
  std::size_t previous = 0;
  for (const std::string& id : ids) {
    const std::size_t at = log.find("Got " + id + "\n", previous);
    ASSERT_NE(at, std::string::npos) << id << " missing or out of order";
    previous = at;
  }
  EXPECT_EQ(faces_warmed_before(log, "State MainLoading -> MainMenu"), 4 * ids.size()) << log;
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

}  // namespace client_spine_test
