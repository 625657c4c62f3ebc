// The App's state machine: text forms, transition side effects (which packet each transition
// sends, observed on the other end of a socket pair), the deck guard and active_scene.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <vector>

#include "app/app.hpp"
#include "network/network.hpp"
#include "app/services.hpp"
#include "network/packet_handler.hpp"
#include "app/local_config.hpp"
#include "protocol/mod.hpp"
#include "scene/auth_scene.hpp"
#include "scene/inventory.hpp"
#include "scene/main_menu.hpp"
#include "scene/market.hpp"
#include "scene/options.hpp"
#include "scene/pvp.hpp"
#include "scene/wiki.hpp"

namespace app_state_test {

using namespace client;
using app::State;
using app::StateTag;
using common::Rarity;
namespace p = common::protocol;
using P = p::Packet;

// An App wired to a NetworkManager whose socket is one end of a socket pair; the test reads
// what was sent from the other end.
class AppFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    // Each test gets its own directory, named after the process id and the test name, so that runs
    // and tests do not share a "cfg" file.
    dir_ = std::filesystem::temp_directory_path() /
           ("gildrake-app-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(dir_);
    old_cwd_ = std::filesystem::current_path();
    std::filesystem::current_path(dir_);  // "cfg" is read from the working directory

    context_ = std::make_shared<common::AppContext>();
    context_->args = {"gildrake", "server_addr=127.0.0.1"};
    context_->services = std::make_shared<common::ServiceContainer>();
    // register_services fills the service container and returns its NetworkManager. The App is
    // created afterwards from the same context, and the startup test below finds it registered in
    // that container.
    network_ = register_services(context_);
    app_ = app::App::create(context_);

    int fds[2];
    // The pair is non-blocking, so recv in sent() returns at once when nothing is waiting instead
    // of hanging the test.
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0, fds), 0);
    // The Socket is given fds[0]. The fixture keeps fds[1] as the peer and closes it in TearDown.
    network_->attach_socket(std::make_shared<network::Socket>(fds[0]));
    peer_ = fds[1];
  }

  void TearDown() override {
    ::close(peer_);
    // The working directory is restored before the temporary directory is removed, so the process
    // is not left in a deleted directory for the next test.
    std::filesystem::current_path(old_cwd_);
    std::filesystem::remove_all(dir_);
  }


  // Every packet written since the last call.
  std::vector<P> sent() {
    // Reads every waiting byte into the extractor first, then decodes all complete frames. Because
    // the extractor is a member, a partial frame would carry over to the next call. Ending on
    // NeedMore means no frame failed to decode.
    std::vector<P> packets;
    std::uint8_t buffer[4096];
    while (true) {
      const ssize_t n = ::recv(peer_, buffer, sizeof buffer, 0);
      // recv returns 0 once the other end is closed and -1 when nothing is waiting on the
      // non-blocking socket. Either ends the read loop.
      if (n <= 0) break;
      extractor_.append(std::span<const std::uint8_t>(buffer, static_cast<std::size_t>(n)));
    }
    P packet{P::Ping{}};
    p::FrameExtractor::Status status;
    // Each Ready result overwrites packet with the next decoded frame before it is copied into the
    // list.
    while ((status = extractor_.next(packet)) == p::FrameExtractor::Status::Ready) {
      packets.push_back(packet);
    }
    EXPECT_EQ(status, p::FrameExtractor::Status::NeedMore);
    return packets;
  }

  std::filesystem::path dir_;
  std::filesystem::path old_cwd_;
  std::shared_ptr<common::AppContext> context_;
  std::shared_ptr<network::NetworkManager> network_;
  std::shared_ptr<app::App> app_;
  int peer_ = -1;
  p::FrameExtractor extractor_;
};

TEST(StateText, VariantNameWithRarityForPayloadVariants) {
  EXPECT_EQ(app::to_string(State::of(StateTag::MainMenu)), "MainMenu");
  EXPECT_EQ(app::to_string(State::of(StateTag::AuthRequired)), "AuthRequired");
  // Tags that carry a rarity print it in parentheses after the tag name.
  EXPECT_EQ(app::to_string(State::with(StateTag::SearchBotGame, Rarity::Epic)),
            "SearchBotGame(Epic)");
  EXPECT_EQ(app::to_string(State::with(StateTag::SearchRandomBotGame, Rarity::Normal)),
            "SearchRandomBotGame(Normal)");
  EXPECT_EQ(app::to_string(State::with(StateTag::BotDeckTypeSelect, Rarity::Legendary)),
            "BotDeckTypeSelect(Legendary)");
  EXPECT_EQ(app::to_string(app::LoadedPart::ServerAssets), "ServerAssets");
}

TEST_F(AppFixture, StartsInMainLoadingWithTheGivenServerAddress) {
  // A fresh App starts loading with nothing loaded yet. It takes its server address from the
  // server_addr argument and has sent nothing.
  const app::AppState s = app_->snapshot();
  EXPECT_EQ(s.state, State::of(StateTag::MainLoading));
  EXPECT_TRUE(s.loaded.empty());
  EXPECT_EQ(s.server_ip.to_string(), "127.0.0.1");
  EXPECT_EQ(context_->services->get<app::App>(), app_);
  EXPECT_TRUE(sent().empty());
}

struct TransitionCase {
  const char* name;
  State from;
  State to;
  std::vector<P> expected;
};

// A request is sent only when a search or the market is entered from a different state. Switching
// from one bot search to the other, entering the same state again, or going back to the menu sends
// nothing. Leaving Pvp for a search sends the game request.
TEST_F(AppFixture, TransitionsSendTheirRequestsOnce) {
  const State menu = State::of(StateTag::MainMenu);
  const std::vector<TransitionCase> cases = {
      {"menu to player search", menu, State::of(StateTag::SearchGame), {P{P::GameRequest{}}}},
      {"menu to random search", menu, State::of(StateTag::SearchRandomGame),
       {P{P::GameRandomRequest{}}}},
      {"menu to bot search", menu, State::with(StateTag::SearchBotGame, Rarity::Epic),
       {P{P::GameBotRequest{Rarity::Epic}}}},
      {"menu to random bot search", menu, State::with(StateTag::SearchRandomBotGame, Rarity::Rare),
       {P{P::GameRandomBotRequest{Rarity::Rare}}}},
      {"bot search to random bot search", State::with(StateTag::SearchBotGame, Rarity::Epic),
       State::with(StateTag::SearchRandomBotGame, Rarity::Rare), {}},
      {"search to the same search", State::of(StateTag::SearchGame),
       State::of(StateTag::SearchGame), {}},
      {"search back to menu", State::of(StateTag::SearchRandomGame), menu, {}},
      {"menu to market", menu, State::of(StateTag::Market),
       {P{P::MarketRequest{common::MarketFilter{}}}}},
      {"market entered again", State::of(StateTag::Market), State::of(StateTag::Market), {}},
      {"pvp to search", State::of(StateTag::Pvp), State::of(StateTag::SearchGame),
       {P{P::GameRequest{}}}},
      {"menu to wiki", menu, State::of(StateTag::Wiki), {}},
      {"menu to inventory", menu, State::of(StateTag::Inventory), {}},
      {"market to menu", State::of(StateTag::Market), menu, {}},
  };
  for (const TransitionCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The start state is set and its packets are drained, so only the packets of the transition
    // under test are compared.
    app_->set_state(c.from);
    (void)sent();
    const app::AppState after = app_->set_state(c.to);
    EXPECT_EQ(after.state, c.to);
    EXPECT_EQ(sent(), c.expected);
  }
}

TEST_F(AppFixture, MarketEnteredTwiceSendsOneRequest) {
  app_->set_state(State::of(StateTag::MainMenu));
  app_->set_state(State::of(StateTag::Market));
  // Entering the market a second time while already there adds no second request.
  app_->set_state(State::of(StateTag::Market));
  EXPECT_EQ(sent(), std::vector<P>{P{P::MarketRequest{common::MarketFilter{}}}});
}

TEST_F(AppFixture, MarketEnteredAgainAsksForTheScreensPage) {
  // Left by a reconnect (through the loader to the main menu) on page 2 of a search: the list
  // asked for on return is that page, not the first page of the whole market.
  const auto market = context_->services->service<scene::market::MarketScene>();
  // The filter is written under filter_lock, so the App reads a complete filter when it builds the
  // request. Page 2 with the price sort and the search text is expected back unchanged in the
  // request.
  const common::MarketFilter kept{2, common::MarketSort::Price, common::SortDirection::Asc, "drag"};
  {
    std::lock_guard lock(market->filter_lock);
    market->filter = kept;
  }
  app_->set_state(State::of(StateTag::MainLoading));
  app_->set_state(State::of(StateTag::MainMenu));
  app_->set_state(State::of(StateTag::Market));
  EXPECT_EQ(sent(), std::vector<P>{P{P::MarketRequest{kept}}});
}

TEST_F(AppFixture, DeckGuardOnPvpSelect) {
  struct Case {
    const char* name;
    std::optional<std::size_t> deck;  // none: no inventory yet
    StateTag lands_in;
    std::optional<std::string> error;
  };
  const std::vector<Case> cases = {
      {"no inventory yet", std::nullopt, StateTag::PvpSelect, std::nullopt},
      {"31 cards", 31, StateTag::MainMenu, "error.deck_invalid"},
      {"33 cards", 33, StateTag::MainMenu, "error.deck_invalid"},
      {"32 cards", 32, StateTag::PvpSelect, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts from the main menu with the error cleared, so an error left by an earlier
    // case cannot satisfy this case's expectation.
    app_->change_state([](app::AppState& s) {
      s.state = State::of(StateTag::MainMenu);
      s.error.reset();
    });
    if (c.deck) {
      InventoryState inventory;
      for (std::size_t i = 0; i < *c.deck; ++i) {
        // Every card gets a distinct name, so each insert adds a new entry and the deck holds
        // exactly the number of cards the case asks for.
        inventory.deck.insert(ClientCard("copy" + std::to_string(i), common::Card{}));
      }
      app_->set_inventory(inventory);
    } else {
      app_->set_inventory(std::nullopt);
    }
    // Only exactly 32 cards passes the guard. Any other count sends the App back to the main menu
    // with the deck_invalid error key. Without an inventory the guard lets the change through.
    const app::AppState after = app_->set_state(State::of(StateTag::PvpSelect));
    EXPECT_EQ(after.state.tag, c.lands_in);
    EXPECT_EQ(after.error, c.error);
    // The stored state matches the state returned by set_state.
    EXPECT_EQ(app_->snapshot().state.tag, c.lands_in);
  }
  // The deck guard cases send no packets.
  EXPECT_TRUE(sent().empty());
}

TEST_F(AppFixture, SendsNothingWhileDisconnected) {
  // Detaching the socket leaves the App without a connection. State changes still apply, but no
  // request goes out.
  network_->attach_socket(nullptr);
  app_->set_state(State::of(StateTag::MainMenu));
  app_->set_state(State::of(StateTag::Market));
  EXPECT_EQ(app_->snapshot().state.tag, StateTag::Market);
  EXPECT_TRUE(sent().empty());
}

TEST_F(AppFixture, ActiveSceneFollowsTheState) {
  auto services = context_->services;
  const std::shared_ptr<scene::Scene> menu = services->get<scene::main_menu::MainMenuScene>();
  struct Case {
    State state;
    std::shared_ptr<scene::Scene> scene;
  };
  // Loading, searching, error and quit states have no scene. The menu, PvP-select and bot-select
  // states all share the main menu scene.
  const std::vector<Case> cases = {
      {State::of(StateTag::SearchGame), nullptr},
      {State::of(StateTag::MainLoading), nullptr},
      {State::of(StateTag::SystemError), nullptr},
      {State::of(StateTag::Quit), nullptr},
      {State::with(StateTag::SearchRandomBotGame, Rarity::Epic), nullptr},
      {State::of(StateTag::MainMenu), menu},
      {State::of(StateTag::PvpSelect), menu},
      {State::of(StateTag::BotDifficultySelect), menu},
      {State::with(StateTag::BotDeckTypeSelect, Rarity::Legendary), menu},
      {State::of(StateTag::Pvp), services->get<scene::pvp::PvpScene>()},
      {State::of(StateTag::Wiki), services->get<scene::wiki::WikiScene>()},
      {State::of(StateTag::Options), services->get<scene::options::OptionsScene>()},
      {State::of(StateTag::Inventory), services->get<scene::inventory::InventoryScene>()},
      {State::of(StateTag::Market), services->get<scene::market::MarketScene>()},
      {State::of(StateTag::AuthRequired), services->get<scene::auth_scene::AuthScene>()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(app::to_string(c.state));
    app_->set_state(c.state);
    EXPECT_EQ(app_->active_scene(), c.scene);
  }
}

TEST_F(AppFixture, TitleMessagesArriveMoveRestartAndExpire) {
  using namespace std::chrono_literals;
  const auto t0 = std::chrono::system_clock::time_point{} + 1000s;
  const Vector2 screen{1000, 800};
  // Every text measures 100 x 50, so a centred message sits at ((1000 - 100) / 2, (800 - 50) / 2)
  // = (450, 375).
  const auto measure = [](const std::string&) { return Vector2{100, 50}; };

  app_->push_title(0, "Danger!");
  app_->push_title(1, "Welcome");
  // Pushed titles show up only on the next update, and their 3 s lifetime counts from that
  // update's time, t0.
  app_->update_title_messages(0.0f, screen, measure, t0);
  auto shown = app_->title_messages_copy();
  ASSERT_EQ(shown.size(), 2u);

  // Half a second of movement takes both messages away from the centre.
  app_->update_title_messages(0.5f, screen, measure, t0 + 1s);
  for (const auto& m : app_->title_messages_copy()) {
    EXPECT_NE(m.position.x, 450) << m.text;  // moved away from the centre
  }

  // The same text again restarts from the centre with a fresh lifetime.
  app_->push_title(0, "Danger!");
  // Pushing the same text again restarts it from the centre. Its lifetime now counts from t0 + 2
  // s, giving t0 + 5 s.
  app_->update_title_messages(0.0f, screen, measure, t0 + 2s);
  shown = app_->title_messages_copy();
  ASSERT_EQ(shown.size(), 2u);
  for (const auto& m : shown) {
    if (m.text != "Danger!") continue;
    EXPECT_EQ(m.position.x, 450);
    EXPECT_EQ(m.position.y, 375);
    EXPECT_EQ(m.expires, t0 + 5s);
  }

  // "Welcome" expired at t0 + 3 s; "Danger!" lives until t0 + 5 s.
  app_->update_title_messages(0.0f, screen, measure, t0 + 4s);
  shown = app_->title_messages_copy();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].text, "Danger!");
  // At t0 + 5 s the remaining message is dropped, so a message goes once the time reaches its
  // expiry.
  app_->update_title_messages(0.0f, screen, measure, t0 + 5s);
  EXPECT_TRUE(app_->title_messages_copy().empty());
}

TEST_F(AppFixture, LoginPacketsReachTheState) {
  // A request for authentication moves the App into the AuthRequired state.
  app::handle_packet(*app_, P{P::HandshakeAuthRequired{}});
  EXPECT_EQ(app_->snapshot().state, State::of(StateTag::AuthRequired));

  // A handshake error is only stored for display and sends nothing.
  app::handle_packet(*app_, P{P::HandshakeRequestError{"Wrong key"}});
  EXPECT_EQ(app_->snapshot().auth_error, std::optional<std::string>("Wrong key"));
  EXPECT_TRUE(sent().empty());

  // Accepted: the online count is asked for first, then the id and the login are remembered.
  app::handle_packet(*app_, P{P::HandshakeResponse{common::Id("p-42"), "the-key"}});
  EXPECT_EQ(sent(), std::vector<P>{P{P::RequestOnlineCount{}}});
  EXPECT_EQ(app_->snapshot().player_id, std::optional<common::Id>(common::Id("p-42")));
  // The login is written to "cfg" in the test's working directory and also kept in the App's copy
  // of the local config.
  const LocalConfig stored = load_local_config("cfg");
  EXPECT_EQ(stored.pid, std::optional<std::string>("p-42"));
  EXPECT_EQ(stored.key, std::optional<std::string>("the-key"));
  EXPECT_EQ(app_->local_config_copy().pid, std::optional<std::string>("p-42"));

  const std::int64_t before = std::chrono::duration_cast<std::chrono::milliseconds>(
                                  std::chrono::system_clock::now().time_since_epoch())
                                  .count();
  // The Pong carries a time stamp in milliseconds from 250 ms ago. The measured ping must be at
  // least that, and the 60 s upper bound catches a wrong time unit.
  app::handle_packet(*app_, P{P::Pong{before - 250}});
  EXPECT_GE(network_->ping(), 250);
  EXPECT_LT(network_->ping(), 60'000);
}

TEST_F(AppFixture, InitResponseWithoutBundleMarksInitAndPending) {
  // With no bundle in the response, Init is marked as loaded and assets are flagged as still
  // pending, while the state stays MainLoading.
  app::handle_packet(*app_, P{P::InitResponse{common::InitResponseMessage{std::nullopt, 7}}});
  const app::AppState s = app_->snapshot();
  EXPECT_TRUE(s.loaded.contains(app::LoadedPart::Init));
  EXPECT_TRUE(s.assets_pending);
  EXPECT_EQ(s.state, State::of(StateTag::MainLoading));
}

TEST_F(AppFixture, ServerSettingsFillTheCataloguesAndTheAdminFlag) {
  common::ServerSettingsMessage settings;
  settings.is_admin = true;
  common::Card first;
  first.id = common::Id("FireDragon");
  first.attack = 1;
  common::Card duplicate = first;
  duplicate.attack = 2;  // same id, later in the list: this one stays
  common::Card other;
  other.id = common::Id("Archer");
  settings.cards = {first, other, duplicate};
  common::Item cog;
  cog.ty = common::Id("IronCog");
  settings.items = {cog};

  app::handle_packet(*app_, P{P::ServerSettings{settings}});
  EXPECT_TRUE(app_->is_admin.load());
  // Cards are keyed by id and the later entry replaces the earlier one, so three cards give two
  // entries and FireDragon keeps attack 2.
  EXPECT_EQ(app_->card_count(), 2u);
  ASSERT_TRUE(app_->card("FireDragon"));
  EXPECT_EQ(app_->card("FireDragon")->attack, 2);
  const auto item = app_->item("IronCog");
  ASSERT_TRUE(item);
  // The item's picture name and description are derived from its CamelCase id, and the item starts
  // with a count of 0.
  EXPECT_EQ(item->picture, "item_iron_cog");
  EXPECT_EQ(item->description, "Iron Cog");
  EXPECT_EQ(item->count, 0);
  EXPECT_TRUE(app_->snapshot().loaded.contains(app::LoadedPart::ServerAssets));
  EXPECT_TRUE(sent().empty());
}

}  // namespace app_state_test
