// Packet handling on the connection thread against the practice server: a new player registers,
// and the server's real answers (bundle, login, catalogues, profile, the compressed inventory,
// the online count, the leader board, title messages and match-making packets) arrive in the
// App, its queues and the match queue the way the main thread expects them.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <thread>
#include <vector>

#include "app/app.hpp"
#include "app/asset_cache.hpp"
#include "app/inventory_state.hpp"
#include "lib.hpp"
#include "app/local_config.hpp"
#include "network/network.hpp"
#include "protocol/mod.hpp"
#include "scene/pvp.hpp"
#include "server_harness.hpp"
#include "app/services.hpp"

namespace packet_handler_test {

using namespace client;
using namespace std::chrono_literals;
using app::State;
using app::StateTag;
namespace p = common::protocol;
using P = p::Packet;

network::NetworkTimings fast_timings() {
  network::NetworkTimings t;
  t.connect_timeout = 2s;
  t.reconnect_delay = 50ms;
  t.ping_period = 10s;
  t.send_timeout = 2s;
  t.attempt_limit = 3;
  return t;
}

class ClientAgainstServer : public ::testing::Test {
 protected:
  void SetUp() override {
    log_ = common::logging::capture_for_tests(common::logging::Level::Debug);
    auto exe_dir = executable_dir();
    ASSERT_TRUE(exe_dir);
    cache_dir_ = *exe_dir;
    remove_damaged_cache(cache_dir_);  // a fresh client: the server sends its bundle
    old_cwd_ = std::filesystem::current_path();
    std::filesystem::current_path(server_.dir.path());  // "cfg" goes to the temporary directory
    server_.start();

    context_ = std::make_shared<common::AppContext>();
    context_->args = {"gildrake", "server_addr=127.0.0.1"};
    context_->services = std::make_shared<common::ServiceContainer>();
    network_ = register_services(context_, fast_timings());
    app_ = app::App::create(context_);
    pvp_ = context_->services->get<scene::pvp::PvpScene>();
  }

  void TearDown() override {
    if (network_) network_->shutdown();
    server_.stop();
    remove_damaged_cache(cache_dir_);
    std::filesystem::current_path(old_cwd_);
  }

  template <class Pred>
  bool eventually(Pred pred, std::chrono::milliseconds timeout = 10s) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
      if (pred()) return true;
      std::this_thread::sleep_for(5ms);
    }
    return pred();
  }

  std::vector<P> pvp_queue() {
    std::lock_guard lock(pvp_->packet_lock);
    return {pvp_->packet_queue.begin(), pvp_->packet_queue.end()};
  }

  // Registers "p-new" named "Nova" through the connection thread's own handshake.
  void register_player() {
    network::Credentials credentials;
    credentials.pid = common::Id("p-new");
    credentials.key = std::string("secret-key-123");
    credentials.name = std::string("Nova");
    ASSERT_TRUE(network_->start(SocketAddress{IpAddress::v4_loopback(), server_.port()}, credentials, app_));
    ASSERT_TRUE(eventually([&] { return app_->inventory_copy().has_value(); }));
  }

  test_support::ServerHarness server_;
  std::shared_ptr<common::logging::Capture> log_;
  std::filesystem::path cache_dir_;
  std::filesystem::path old_cwd_;
  std::shared_ptr<common::AppContext> context_;
  std::shared_ptr<network::NetworkManager> network_;
  std::shared_ptr<app::App> app_;
  std::shared_ptr<scene::pvp::PvpScene> pvp_;
};

TEST_F(ClientAgainstServer, LoginFillsTheAppFromTheServersAnswers) {
  register_player();

  // Bundle: stored beside the program before Init was marked.
  const app::AppState s = app_->snapshot();
  EXPECT_TRUE(s.loaded.contains(app::LoadedPart::Init));
  EXPECT_TRUE(s.loaded.contains(app::LoadedPart::ServerAssets));
  EXPECT_TRUE(s.assets_pending);
  EXPECT_EQ(read_assets_crc(cache_dir_), server_.bundle_crc);
  EXPECT_THAT(log_->messages(), testing::Contains(fmt::format("Server assets crc {}", server_.bundle_crc)));

  // Login: id, stored login, catalogue, profile.
  EXPECT_EQ(s.player_id, std::optional(common::Id("p-new")));
  const LocalConfig stored = load_local_config("cfg");
  EXPECT_EQ(stored.pid, std::optional<std::string>("p-new"));
  EXPECT_EQ(stored.key, std::optional<std::string>("secret-key-123"));
  EXPECT_GT(app_->card_count(), 0u);
  ASSERT_TRUE(app_->profile());
  EXPECT_EQ(app_->profile()->public_profile.name, "Nova");

  // The compressed inventory became the App's inventory, named after the profile that came first.
  const auto inventory = app_->inventory_copy();
  ASSERT_TRUE(inventory);
  EXPECT_EQ(inventory->player_name, "Nova");
  EXPECT_EQ(inventory->player_id, common::Id("p-new"));
  EXPECT_EQ(inventory->deck.map.size(), 32u);

  // The online count that HandshakeResponse asked for.
  EXPECT_TRUE(eventually([&] { return app_->snapshot().online_count >= 1; }));
  EXPECT_TRUE(pvp_queue().empty());
}

TEST_F(ClientAgainstServer, LaterRequestsComeBackToTheirPlaces) {
  register_player();
  app_->set_state(State::of(StateTag::MainMenu));

  network_->send(P{P::LeaderBoardRequest{}});
  EXPECT_TRUE(eventually([&] { return !app_->leaders().empty(); }));
  const auto leaders = app_->leaders();
  EXPECT_TRUE(std::any_of(leaders.begin(), leaders.end(),
                          [](const app::LeaderEntry& e) { return std::get<1>(e) == "Nova"; }));

  // Not an administrator: the refusal comes as a title message, queued for the main thread.
  network_->send(P{P::AdminGenCards{3}});
  const auto measure = [](const std::string&) { return Vector2{1, 1}; };
  EXPECT_TRUE(eventually([&] {
    app_->update_title_messages(0.0f, Vector2{800, 600}, measure, std::chrono::system_clock::now());
    const auto shown = app_->title_messages_copy();
    return std::any_of(shown.begin(), shown.end(), [](const app::TitleMessage& m) {
      return m.text == "Administrator rights required";
    });
  }));

  // Entering a search state sends the request; the server's answer arrives and, as nothing acts
  // on it, is dropped: the match queue takes only the match screen's packets.
  app_->set_state(State::of(StateTag::SearchGame));
  EXPECT_TRUE(eventually([&] {
    const auto records = log_->records();
    return std::any_of(records.begin(), records.end(), [](const common::logging::Record& r) {
      return r.message.starts_with("<< ") && r.message.find("GameSearching") != std::string::npos;
    });
  }));
  EXPECT_TRUE(pvp_queue().empty());
  EXPECT_EQ(app_->snapshot().state, State::of(StateTag::SearchGame));
}

}  // namespace packet_handler_test
