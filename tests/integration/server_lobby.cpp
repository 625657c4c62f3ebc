// Practice server: ping, online count, leader board, match search, the message of the day, and
// many clients logging in at once.
#include <gtest/gtest.h>

#include <limits>
#include <thread>

#include "store/account_store.hpp"
#include "server_harness.hpp"

namespace server_lobby_test {

using namespace std::chrono_literals;
using test_support::login;
using test_support::Packet;
using test_support::RawClient;

// Each test gets a fresh fixture and a harness started in SetUp. Tests that need other options or
// prepared data stop the harness, change it and start it again.
class ServerLobby : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_NO_FATAL_FAILURE(harness.start()); }

  // Asks until the count is `want` (a closed connection is noticed a moment later).
  static bool online_count_reaches(RawClient& client, std::uint64_t want) {
    // Polls up to 50 times with a 20 ms pause between tries. A login or disconnect therefore has
    // about one second to show in the count before the helper gives up and returns false.
    for (int attempt = 0; attempt < 50; ++attempt) {
      client.send(Packet{Packet::RequestOnlineCount{}});
      auto count = client.receive_until<Packet::ResponseOnlineCount>();
      // No response means the connection itself failed, so further tries could not succeed.
      if (!count) return false;
      if (count->value == want) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  }

  test_support::ServerHarness harness;
};

TEST_F(ServerLobby, PongEchoesThePingBeforeAndAfterLogin) {
  RawClient client(harness.port());
  // Zero, a negative value and both int64 extremes check that the value comes back unchanged, with
  // no truncation or sign change on the wire.
  const std::int64_t values[] = {0, -1, 1'700'000'000'000, std::numeric_limits<std::int64_t>::max(),
                                 std::numeric_limits<std::int64_t>::min()};
  for (int round = 0; round < 2; ++round) {
    for (auto v : values) {
      client.send(Packet{Packet::Ping{v}});
      auto reply = client.receive();
      ASSERT_TRUE(reply.has_value());
      auto* pong = reply->get_if<Packet::Pong>();
      ASSERT_NE(pong, nullptr) << common::debug_string(*reply);
      EXPECT_EQ(pong->value, v);
    }
    // Logging in between the two rounds shows that Ping is answered the same way before and after
    // the connection becomes a player.
    if (round == 0) {
      ASSERT_TRUE(login(client, "pinger", "k", "Pinger"));
    }
  }
}

TEST_F(ServerLobby, OnlineCountCountsLoggedInConnections) {
  // `anonymous` is connected but never logs in. The first check expects 1 rather than 2, so
  // connections that have not logged in must not be counted.
  RawClient anonymous(harness.port());
  RawClient first(harness.port());
  ASSERT_TRUE(login(first, "ada", "k", "Ada"));
  EXPECT_TRUE(online_count_reaches(first, 1));
  {
    RawClient second(harness.port());
    ASSERT_TRUE(login(second, "bo", "k", "Bo"));
    EXPECT_TRUE(online_count_reaches(first, 2));
  }
  EXPECT_TRUE(online_count_reaches(first, 1));
}

TEST_F(ServerLobby, LeaderBoardListsTheBestFiftyByRating) {
  // The server is stopped so accounts can be written straight into its database file. The store is
  // closed when the block ends, before start reads the file again.
  harness.stop();
  {
    auto store = server::AccountStore::open(harness.options.db.string());
    ASSERT_TRUE(store.has_value()) << store.error();
    // 60 players; two share a rating so the order between them is by name.
    for (int i = 0; i < 60; ++i) {
      server::Account a;
      a.pid = "p" + std::to_string(i);
      a.name = "Player " + std::to_string(i);
      a.key_hash = "unused";
      // Ratings are i*10, so 0, 10, … 580, except player 59, who also gets 580. "Player 58" and
      // "Player 59" therefore tie, and the name decides their order.
      a.rating = i == 59 ? 58 * 10 : i * 10;
      ASSERT_TRUE(store->create_account(a, {}).value_or(false));
    }
  }
  ASSERT_NO_FATAL_FAILURE(harness.start());
  RawClient client(harness.port());
  ASSERT_TRUE(login(client, "viewer", "k", "Viewer"));  // rating 1000: first place
  client.send(Packet{Packet::LeaderBoardRequest{}});
  auto board = client.receive_until<Packet::LeaderBoardResponse>();
  ASSERT_TRUE(board.has_value());
  // There are 61 accounts (60 plus the viewer), so the board must be cut to 50.
  ASSERT_EQ(board->value.size(), 50u);
  // Places are counted from 0 on the wire; the client shows place + 1.
  EXPECT_EQ(board->value[0], (common::LeaderBoardEntry{0, "Viewer", 1000}));
  EXPECT_EQ(board->value[1], (common::LeaderBoardEntry{1, "Player 58", 580}));
  EXPECT_EQ(board->value[2], (common::LeaderBoardEntry{2, "Player 59", 580}));
  // Each place must equal its index, and ratings must never rise further down the list.
  for (std::size_t i = 0; i < board->value.size(); ++i) {
    EXPECT_EQ(std::get<0>(board->value[i]), i);
    if (i > 0) {
      EXPECT_GE(std::get<2>(board->value[i - 1]), std::get<2>(board->value[i]));
    }
  }
}

TEST_F(ServerLobby, SearchRequestsAreAcknowledgedWhileTheDeckIsComplete) {
  RawClient client(harness.port());
  ASSERT_TRUE(login(client, "seeker", "k", "Seeker"));
  struct Case {
    Packet search;
    bool bot;  // a bot match starts at once; cancelling it in bidding aborts it
  };
  const Case cases[] = {{Packet::GameRequest{}, false},
                        {Packet::GameRandomRequest{}, false},
                        {Packet::GameBotRequest{common::Rarity::Epic}, true},
                        {Packet::GameRandomBotRequest{common::Rarity::Normal}, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(common::debug_string(c.search));
    client.send(c.search);
    auto reply = client.receive();
    ASSERT_TRUE(reply.has_value());
    EXPECT_TRUE(reply->is<Packet::GameSearching>()) << common::debug_string(*reply);
    // A bot match starts at once, so a GameFound follows the GameSearching acknowledgment.
    if (c.bot) {
      auto found = client.receive();
      ASSERT_TRUE(found.has_value());
      EXPECT_TRUE(found->is<Packet::GameFound>()) << common::debug_string(*found);
    }
    // For a bot match, cancelling aborts the game: a "Match cancelled" title, then a drawn
    // GameFinished with no winner. drain then discards anything else the aborted match sends, so
    // the Ping check sees only the Pong.
    client.send(Packet{Packet::GameCancelSearch{}});
    if (c.bot) {
      auto cancelled = client.receive();
      ASSERT_TRUE(cancelled.has_value());
      auto* t = cancelled->get_if<Packet::ServerTitleMessage>();
      ASSERT_NE(t, nullptr) << common::debug_string(*cancelled);
      EXPECT_EQ(t->text, "Match cancelled");
      auto finished = client.receive_until<Packet::GameFinished>();
      ASSERT_TRUE(finished.has_value());
      EXPECT_TRUE(finished->value.result.is<common::GameResult::Draw>());
      EXPECT_FALSE(finished->value.winner.has_value());
      client.drain(100ms);
    }
    // For ordinary searches the cancel gets no reply. Because packets are answered in order, a
    // Pong as the very next packet proves nothing else was sent in reply to the cancel.
    client.send(Packet{Packet::Ping{3}});
    auto next = client.receive();
    ASSERT_TRUE(next.has_value());
    EXPECT_TRUE(next->is<Packet::Pong>()) << common::debug_string(*next);  // cancel: no answer
  }
  // With the deck emptied, the same GameRequest that was acknowledged above is refused with
  // DeckInvalid.
  client.send(Packet{Packet::InventoryClearDeck{}});
  client.send(Packet{Packet::GameRequest{}});
  auto refusal = client.receive_until<Packet::ServerSystemMessage>();
  ASSERT_TRUE(refusal.has_value());
  EXPECT_EQ(refusal->value, common::ServerSystemMessageKind::DeckInvalid);
}

TEST_F(ServerLobby, MessageOfTheDayFollowsTheLogin) {
  harness.stop();
  // Options are read at start, so the message is set between stop and start.
  harness.options.motd = "Welcome to the practice hall";
  ASSERT_NO_FATAL_FAILURE(harness.start());
  RawClient client(harness.port());
  auto result = login(client, "guest", "k", "Guest");
  ASSERT_TRUE(result.has_value());
  auto title = client.receive_until<Packet::ServerTitleMessage>();
  ASSERT_TRUE(title.has_value());
  EXPECT_EQ(title->kind, common::ServerMessageType::Info);
  EXPECT_EQ(title->text, "Welcome to the practice hall");
}

TEST_F(ServerLobby, ManyClientsRegisterAtOnce) {
  // The 24 clients are all connected before any handshake is sent.
  constexpr int kClients = 24;
  std::vector<std::unique_ptr<RawClient>> clients;
  for (int i = 0; i < kClients; ++i) {
    clients.push_back(std::make_unique<RawClient>(harness.port()));
    ASSERT_TRUE(clients.back()->connected());
  }
  // Every handshake is on the wire before any answer is read.
  for (int i = 0; i < kClients; ++i) {
    clients[i]->send(Packet{Packet::HandshakeRequest{common::HandshakeMessage{
        common::Id("crowd" + std::to_string(i)), std::string("k"), std::string("Crowd")}}});
  }
  for (int i = 0; i < kClients; ++i) {
    auto response = clients[i]->receive_until<Packet::HandshakeResponse>();
    ASSERT_TRUE(response.has_value()) << i;
    // Each answer must carry its own client's id, so responses are not crossed between concurrent
    // connections.
    EXPECT_EQ(response->id, "crowd" + std::to_string(i));
  }
  // Only clients[0] polls, but the count must cover all 24 logins.
  EXPECT_TRUE(online_count_reaches(*clients[0], kClients));
}

}  // namespace server_lobby_test
