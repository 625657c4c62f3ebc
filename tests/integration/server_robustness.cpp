// Practice server: a client that sends garbage, announces huge frames or stops reading is
// dropped alone; the other clients keep being served.
#include <gtest/gtest.h>

#include "server_harness.hpp"

namespace server_robustness_test {

using test_support::login;
using test_support::Packet;
using test_support::RawClient;

// Writes the value big-endian: the loop fills index 7 first with the lowest byte and shifts right
// by 8 each step, so 0x0102 comes out as six zero bytes followed by 01 02.
std::vector<std::uint8_t> be64(std::uint64_t v) {
  std::vector<std::uint8_t> out(8);
  for (int i = 7; i >= 0; --i, v >>= 8) out[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v);
  return out;
}

// Joins the parts in the order given, so the test frames below can be built piece by piece from
// length fields and raw payload bytes.
std::vector<std::uint8_t> concat(std::initializer_list<std::vector<std::uint8_t>> parts) {
  std::vector<std::uint8_t> out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// A frame whose body is N = 1 followed by one packet of these bytes.
std::vector<std::uint8_t> one_packet_frame(std::vector<std::uint8_t> packet) {
  // The leading length covers the body only: 8 bytes of count plus 8 bytes of packet length plus
  // the packet itself. A one-byte packet such as {64} therefore gets length 17 and 25 bytes in
  // all.
  return concat({be64(16 + packet.size()), be64(1), be64(packet.size()), packet});
}

// A fresh token has to come back in the Pong, which shows the connection is still answered.
// Because this helper uses ASSERT, a failure ends only the helper, so callers wrap it in
// ASSERT_NO_FATAL_FAILURE.
void expect_served(RawClient& client, std::int64_t token) {
  client.send(Packet{Packet::Ping{token}});
  auto pong = client.receive_until<Packet::Pong>();
  ASSERT_TRUE(pong.has_value());
  EXPECT_EQ(pong->value, token);
}

TEST(ServerRobustness, BrokenStreamsCloseOnlyTheirOwnConnection) {
  test_support::ServerHarness harness;
  ASSERT_NO_FATAL_FAILURE(harness.start());
  RawClient bystander(harness.port());
  ASSERT_TRUE(login(bystander, "steady", "k", "Steady"));

  struct Case {
    const char* what;
    std::vector<std::uint8_t> bytes;
  };
  // Every case is a stream the server must refuse. "body too short" declares 4 bytes, fewer than
  // the 8 a count needs. "count the body cannot hold" declares 8 bytes, room for the count alone,
  // but claims 3 packets. "packet length past the body" declares 16 bytes yet claims a 1000-byte
  // packet.
  const Case cases[] = {
      {"length of 2^63", be64(std::uint64_t{1} << 63)},
      {"length above the frame bound", concat({be64(common::protocol::kMaxFrameBytes + 1), be64(1)})},
      {"length above what a client ever sends", concat({be64(8u << 20), be64(1)})},
      {"variant tag out of range", one_packet_frame({64})},
      {"invalid integer marker", one_packet_frame({0xFF})},
      {"truncated payload", one_packet_frame({6, 5, '0', '.'})},
      {"packet length past the body", concat({be64(16), be64(1), be64(1000)})},
      {"body too short for the count", concat({be64(4), {0, 0, 0, 1}})},
      {"count that the body cannot hold", concat({be64(8), be64(3)})},
  };
  std::int64_t token = 100;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    RawClient offender(harness.port());
    ASSERT_TRUE(offender.connected());
    // The ping before the bad bytes proves this connection was being served, so a later close
    // comes from the bytes themselves and not from a failed connect.
    ASSERT_TRUE(offender.send(Packet{Packet::Ping{1}}));
    ASSERT_TRUE(offender.receive_until<Packet::Pong>().has_value());
    offender.send_bytes(c.bytes);
    EXPECT_TRUE(offender.closed_by_peer());
    // The token rises by one for each case, so the Pong checked here answers this case's ping.
    ASSERT_NO_FATAL_FAILURE(expect_served(bystander, ++token));
  }
}

TEST(ServerRobustness, EmptyBatchesAndSplitFramesAreFine) {
  test_support::ServerHarness harness;
  ASSERT_NO_FATAL_FAILURE(harness.start());
  RawClient client(harness.port());
  // A body length of 8 holds exactly the count, here 0, and nothing else.
  client.send_bytes(concat({be64(8), be64(0)}));  // N = 0: nothing to do, not an error
  // One frame sent a byte at a time, then two frames in one write.
  const auto ping = common::protocol::encode_packets(Packet{Packet::Ping{5}});
  // Sending one byte per write forces the server to assemble the frame across many partial reads
  // before it answers.
  for (std::uint8_t b : ping) ASSERT_TRUE(client.send_bytes(std::span<const std::uint8_t>(&b, 1)));
  auto first = client.receive_until<Packet::Pong>();
  ASSERT_TRUE(first.has_value());
  EXPECT_EQ(first->value, 5);
  const Packet two[] = {Packet::Ping{6}, Packet::Ping{7}};
  client.send_bytes(concat({common::protocol::encode_packets(two[0]),
                            common::protocol::encode_packets(two[1])}));
  // A batch of two packets in one frame is answered packet by packet as well.
  client.send_batch(two);
  // The two separate frames are answered 6 then 7, and the batch frame is answered 6 then 7 again.
  for (std::int64_t want : {6, 7, 6, 7}) {
    auto pong = client.receive_until<Packet::Pong>();
    ASSERT_TRUE(pong.has_value());
    EXPECT_EQ(pong->value, want);
  }
}

TEST(ServerRobustness, ClientThatStopsReadingIsDroppedAlone) {
  // A 4 MiB bundle: a client asking for it again and again without reading fills its queue.
  test_support::ServerHarness harness(4u << 20);
  ASSERT_NO_FATAL_FAILURE(harness.start());
  RawClient bystander(harness.port());
  ASSERT_TRUE(login(bystander, "patient", "k", "Patient"));

  RawClient hoarder(harness.port());
  const Packet ask{Packet::InitRequest{common::InitRequestMessage{"0.4.3", 0}}};
  // Forty requests for a 4 MiB bundle queue about 160 MiB of replies that the hoarder never reads.
  const std::vector<Packet> asks(40, ask);
  ASSERT_TRUE(hoarder.send_batch(asks));
  // The bystander is checked while the hoarder's queue is filling, then again after the close,
  // which may take up to 20 s.
  ASSERT_NO_FATAL_FAILURE(expect_served(bystander, 9));
  EXPECT_TRUE(hoarder.closed_by_peer(std::chrono::seconds(20)));
  ASSERT_NO_FATAL_FAILURE(expect_served(bystander, 10));
}

TEST(ServerRobustness, RequestsBeforeLoginAreIgnored) {
  test_support::ServerHarness harness;
  ASSERT_NO_FATAL_FAILURE(harness.start());
  RawClient client(harness.port());
  // Requests that need a logged-in player, sent before any login.
  const Packet early[] = {Packet::RequestOnlineCount{}, Packet::LeaderBoardRequest{},
                          Packet::InventoryClearDeck{}, Packet::AdminGenGold{5},
                          Packet::GameRequest{},
                          Packet::RequestInventoryCardToDeck{common::Id("X"), common::Rarity::Rare}};
  for (const auto& p : early) client.send(p);
  client.send(Packet{Packet::Ping{77}});
  // This is receive, not receive_until, so the very next packet must be the Pong. Any answer to
  // the early requests would arrive first and fail the check.
  auto reply = client.receive();
  ASSERT_TRUE(reply.has_value());
  ASSERT_TRUE(reply->is<Packet::Pong>()) << common::debug_string(*reply);
  // Still connected and able to log in.
  EXPECT_TRUE(login(client, "late", "k", "Late"));
}

TEST(ServerRobustness, AFloodingConnectionIsClosedAndTheOthersAreServed) {
  test_support::ServerHarness harness;
  ASSERT_NO_FATAL_FAILURE(harness.start());
  RawClient bystander(harness.port());
  ASSERT_TRUE(login(bystander, "calm", "k", "Calm"));
  RawClient flooder(harness.port());
  ASSERT_TRUE(login(flooder, "loud", "k", "Loud"));
  // A burst within the bucket is served.
  const std::vector<Packet> burst(300, Packet{Packet::RequestOnlineCount{}});
  ASSERT_TRUE(flooder.send_batch(burst));
  // Every one of the 300 requests in the burst gets its own answer, so none are dropped while the
  // bucket lasts.
  for (int i = 0; i < 300; ++i) ASSERT_TRUE(flooder.receive_until<Packet::ResponseOnlineCount>().has_value()) << i;
  const std::vector<Packet> flood(1000, Packet{Packet::RequestOnlineCount{}});
  // A further 1000 requests on top of the burst overrun the bucket, and the connection is expected
  // to close.
  flooder.send_batch(flood);
  EXPECT_TRUE(flooder.closed_by_peer());
  ASSERT_NO_FATAL_FAILURE(expect_served(bystander, 11));
}

TEST(ServerRobustness, PlayerIdsOfBotsCannotBeRegistered) {
  test_support::ServerHarness harness;
  ASSERT_NO_FATAL_FAILURE(harness.start());
  RawClient client(harness.port());
  std::vector<Packet> refusal;
  // A player id starting with # is refused, and the packets the server sent back are collected in
  // refusal.
  EXPECT_FALSE(login(client, "#bot-m1", "k", "Impostor", &refusal));
  ASSERT_FALSE(refusal.empty());
  const auto* error = refusal[0].get_if<Packet::HandshakeRequestError>();
  ASSERT_NE(error, nullptr);
  EXPECT_EQ(error->value, "Player id must not start with #");
}

}  // namespace server_robustness_test
