// Practice server: the asset bundle exchange, version check, registration, login with the
// remembered key after a restart, and refused logins.
#include <gtest/gtest.h>

#include "server_harness.hpp"

namespace server_login_test {

using test_support::login;
using test_support::Packet;
using test_support::RawClient;

class ServerLogin : public ::testing::Test {
 protected:
  // Each test starts a fresh harness. Tests that need other options stop it, change them and start
  // it again.
  void SetUp() override { ASSERT_NO_FATAL_FAILURE(harness.start()); }
  test_support::ServerHarness harness;
};

TEST_F(ServerLogin, SendsTheBundleOnlyWhenTheChecksumDiffers) {
  struct Case {
    const char* what;
    std::uint32_t client_crc;
    bool expect_bundle;
  };
  // A crc of 0 stands for a client with no cache. XOR with a nonzero mask gives a value that is
  // sure to differ from the server's checksum. The exact checksum is the only case in which the
  // bundle is left out.
  const Case cases[] = {
      {"no cache", 0, true},
      {"stale cache", harness.bundle_crc ^ 0x5a5a5a5au, true},
      {"current cache", harness.bundle_crc, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    RawClient client(harness.port());
    ASSERT_TRUE(client.connected());
    // "0.4.3" is the version these tests log in with; the next test shows that "0.4.2" is refused.
    client.send(Packet{Packet::InitRequest{common::InitRequestMessage{"0.4.3", c.client_crc}}});
    auto response = client.receive_until<Packet::InitResponse>();
    ASSERT_TRUE(response.has_value());
    // The server reports its checksum even when it omits the bundle.
    EXPECT_EQ(response->value.assets_crc, harness.bundle_crc);
    ASSERT_EQ(response->value.assets.has_value(), c.expect_bundle);
    if (c.expect_bundle) {
      // The bundle arrives as the very value that was stored, so its checksum is reproducible.
      EXPECT_EQ(*response->value.assets, test_support::sample_bundle());
    }
  }
}

TEST_F(ServerLogin, OtherClientVersionGetsVersionMismatchAndCannotLogIn) {
  RawClient client(harness.port());
  client.send(Packet{Packet::InitRequest{common::InitRequestMessage{"0.4.2", 0}}});
  auto message = client.receive_until<Packet::ServerSystemMessage>();
  ASSERT_TRUE(message.has_value());
  EXPECT_EQ(message->value, common::ServerSystemMessageKind::VersionMismatch);
  // Packets are answered in order, so the Pong shows the handshake before it got no answer.
  client.send(Packet{Packet::HandshakeRequest{
      common::HandshakeMessage{common::Id("old-client"), std::string("secret"), std::string("Old")}}});
  client.send(Packet{Packet::Ping{11}});
  auto next = client.receive();
  ASSERT_TRUE(next.has_value());
  EXPECT_TRUE(next->is<Packet::Pong>()) << common::debug_string(*next);
}

TEST_F(ServerLogin, HandshakeWithoutCredentialsAsksForThem) {
  // The three cases are: nothing given, an id without a key, and a key and name without an id.
  // Each one lacks an id or a key, and each must be answered with HandshakeAuthRequired.
  const common::HandshakeMessage incomplete[] = {
      {std::nullopt, std::nullopt, std::nullopt},
      {common::Id("someone"), std::nullopt, std::nullopt},
      {std::nullopt, std::string("key"), std::string("Name")},
  };
  RawClient client(harness.port());
  for (const auto& m : incomplete) {
    client.send(Packet{Packet::HandshakeRequest{m}});
    auto p = client.receive();
    ASSERT_TRUE(p.has_value());
    EXPECT_TRUE(p->is<Packet::HandshakeAuthRequired>()) << common::debug_string(*p);
  }
}

TEST_F(ServerLogin, RegistersWithStarterCollectionAndLogsInAgainAfterRestart) {
  {
    RawClient client(harness.port());
    // login returns the raw packets received as well as the key, profile, settings and inventory
    // parsed from them.
    auto first = login(client, "rowan", "oak-and-ash", "Rowan");
    ASSERT_TRUE(first.has_value());
    // Answers in the order the client relies on.
    ASSERT_GE(first->packets.size(), 4u);
    EXPECT_TRUE(first->packets[0].is<Packet::HandshakeResponse>());
    EXPECT_TRUE(first->packets[1].is<Packet::OnUpdatePlayerProfile>());
    EXPECT_TRUE(first->packets[2].is<Packet::ServerSettings>());
    EXPECT_TRUE(first->packets[3].is<Packet::InventoryOnUpdateCompressed>());
    EXPECT_EQ(first->key, "oak-and-ash");
    EXPECT_EQ(first->profile.public_profile.name, "Rowan");
    EXPECT_GT(first->profile.gold, 0);
    EXPECT_FALSE(first->settings.is_admin);
    EXPECT_FALSE(first->settings.cards.empty());
    EXPECT_FALSE(first->settings.items.empty());

    const auto& inv = first->inventory;
    EXPECT_EQ(inv.id, "rowan");
    // A new account gets a 32-card deck.
    EXPECT_EQ(test_support::total(inv.deck), 32u);
    // rarity_seen is indexed by each rarity's integer value, with four slots. The starter cards
    // must cover all four rarities, and at least one card must be held more than once.
    bool rarity_seen[4] = {};
    bool duplicate = false;
    for (const auto& [key, count] : inv.cards) {
      rarity_seen[static_cast<int>(key.second)] = true;
      duplicate = duplicate || count > 1;
    }
    EXPECT_TRUE(rarity_seen[0] && rarity_seen[1] && rarity_seen[2] && rarity_seen[3]);
    EXPECT_TRUE(duplicate);
    EXPECT_FALSE(inv.items.vec.empty());
    // Every card and item handed out exists in the catalogue the client was given.
    for (const auto& [key, count] : inv.cards) {
      EXPECT_TRUE(std::any_of(first->settings.cards.begin(), first->settings.cards.end(),
                              [&](const common::Card& c) { return c.id == key.first; }))
          << key.first.str();
    }
    // The items are kept both as a list of stacks and as a map keyed by item type. Each stack's
    // count must match its map entry.
    for (const auto& stack : inv.items.vec) EXPECT_EQ(inv.items.map.at(stack.item.ty), stack.num);
  }

  // A restart makes the second login read the account, key hash and collection back from the
  // database.
  harness.stop();
  ASSERT_NO_FATAL_FAILURE(harness.start());

  // The automatic handshake of a returning client carries no name.
  RawClient client(harness.port());
  auto again = login(client, "rowan", "oak-and-ash");
  ASSERT_TRUE(again.has_value());
  EXPECT_EQ(again->profile.public_profile.name, "Rowan");
  EXPECT_EQ(test_support::total(again->inventory.deck), 32u);
}

TEST_F(ServerLogin, RefusesWrongKeyAndUnknownPlayerWithAText) {
  {
    RawClient client(harness.port());
    ASSERT_TRUE(login(client, "mira", "right-key", "Mira"));
  }
  // auth_required_follows: a refused login that carried no name must be followed by
  // HandshakeAuthRequired. The wrong key sent with a name gets only the error.
  struct Case {
    const char* what;
    const char* pid;
    const char* key;
    std::optional<std::string> name;
    bool auth_required_follows;
  };
  const Case cases[] = {
      {"wrong key from the login form", "mira", "wrong-key", "Mira", false},
      {"wrong key from a remembered login", "mira", "wrong-key", std::nullopt, true},
      {"unknown id from a remembered login", "nobody", "any", std::nullopt, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    RawClient client(harness.port());
    std::vector<Packet> refusal;
    // The refusal vector receives the packets that arrived in place of a successful login.
    EXPECT_FALSE(login(client, c.pid, c.key, c.name, &refusal));
    ASSERT_FALSE(refusal.empty());
    auto* error = refusal[0].get_if<Packet::HandshakeRequestError>();
    ASSERT_NE(error, nullptr) << common::debug_string(refusal[0]);
    EXPECT_EQ(error->value, "Wrong player id or key");
    // The second packet is checked only when exactly two arrived, so an extra or missing packet
    // makes the expectation fail.
    EXPECT_EQ(refusal.size() == 2 && refusal[1].is<Packet::HandshakeAuthRequired>(),
              c.auth_required_follows);
    // Refused clients stay outside: requests of logged-in players are ignored.
    client.send(Packet{Packet::LeaderBoardRequest{}});
    client.send(Packet{Packet::Ping{7}});
    auto next = client.receive();
    ASSERT_TRUE(next.has_value());
    EXPECT_TRUE(next->is<Packet::Pong>()) << common::debug_string(*next);
  }
  // The refused attempts changed nothing: the right key still works.
  RawClient client(harness.port());
  // Logging in with no name works only for an existing account, so this proves the account and key
  // survived the refusals.
  EXPECT_TRUE(login(client, "mira", "right-key"));
}

TEST_F(ServerLogin, KeysAreStoredHashed) {
  {
    RawClient client(harness.port());
    ASSERT_TRUE(login(client, "sable", "very-secret-key-123", "Sable"));
  }
  harness.stop();
  // The files are read only after stop, so nothing is still being written to them.
  std::ifstream db(harness.options.db, std::ios::binary);
  const std::string content((std::istreambuf_iterator<char>(db)), std::istreambuf_iterator<char>());
  // The write-ahead log beside the database may hold recent writes that are not yet in the main
  // file, so the key is searched for in both files.
  std::ifstream wal(harness.options.db.string() + "-wal", std::ios::binary);
  const std::string wal_content((std::istreambuf_iterator<char>(wal)), std::istreambuf_iterator<char>());
  EXPECT_NE(content.find("sable"), std::string::npos);  // the file is the one written to
  EXPECT_EQ(content.find("very-secret-key-123"), std::string::npos);
  EXPECT_EQ(wal_content.find("very-secret-key-123"), std::string::npos);
  // "$argon2id$" starts an encoded argon2id hash. It may sit in either file, so the two are
  // searched together.
  EXPECT_NE((content + wal_content).find("$argon2id$"), std::string::npos);
}

TEST_F(ServerLogin, RecordFileListsReceivedPacketsWithKeysMasked) {
  harness.stop();
  const auto record = harness.dir.path() / "received.txt";
  // The record path lies in the harness's temporary directory and is set before start, which reads
  // it.
  harness.options.record = record;
  ASSERT_NO_FATAL_FAILURE(harness.start());
  {
    RawClient client(harness.port());
    // The Ping is sent before login, so packets from connections that have not logged in must be
    // recorded too.
    client.send(Packet{Packet::Ping{31}});
    ASSERT_TRUE(login(client, "tam", "hidden-key-77", "Tam"));
  }
  harness.stop();
  std::ifstream in(record);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  // There must be exactly two lines, one for each received packet: the Ping and the handshake.
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_NE(lines[0].find(" 1 Ping(31)"), std::string::npos) << lines[0];
  EXPECT_NE(lines[1].find("HandshakeRequest"), std::string::npos) << lines[1];
  EXPECT_NE(lines[1].find("tam"), std::string::npos) << lines[1];
  // The pid is written out, but the key must not appear anywhere in the line.
  EXPECT_EQ(lines[1].find("hidden-key-77"), std::string::npos) << lines[1];
}

}  // namespace server_login_test
