// Packets and framing: the documented frames, a round trip of every packet variant, batches that
// fail as a whole, the debug log lines and their size threshold, the stream frame extractor, and
// the compressed payloads.
#include "protocol/mod.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "lib.hpp"
#include "protocol/codec.hpp"

namespace common::protocol {
// GoogleTest finds PrintTo by argument-dependent lookup, so it has to sit in the namespace of
// Packet. A failing comparison of packets then prints the debug_string text instead of raw bytes.
void PrintTo(const Packet& packet, std::ostream* os) { *os << debug_string(packet); }
}  // namespace common::protocol

namespace packet_test {

using namespace common;
using namespace common::protocol;
using Buffer = std::vector<std::uint8_t>;
using logging::Level;
using logging::Record;
using testing::ElementsAre;
using testing::IsEmpty;

// Every codec log record carries this target. The batch tests compare whole Records against it, so
// the codec and these tests must use the same target string.
constexpr std::string_view kCodecTarget = "common::protocol::codec";

// Writes v as eight bytes, most significant first, the same layout as the frame's size, count and
// length fields. For example, be64(0x12) is seven zero bytes followed by 0x12.
Buffer be64(std::uint64_t v) {
  Buffer out;
  for (int shift = 56; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(v >> shift));
  return out;
}

// Joins buffers in the given order, to put header fields or several whole frames back to back in
// one stream.
Buffer concat(std::initializer_list<Buffer> parts) {
  Buffer out;
  for (const Buffer& part : parts) out.insert(out.end(), part.begin(), part.end());
  return out;
}

// Runs the codec's own encoder on one value into a fresh buffer, with no batch count, length or
// frame size around it.
template <class T>
Buffer encode(const T& value) {
  Buffer out;
  encode_value(value, out);
  return out;
}

// A frame body built by hand from already encoded packets.
Buffer body_of(const std::vector<Buffer>& packets) {
  // Layout: an 8-byte packet count, then for each packet an 8-byte length and its bytes. Building
  // this by hand lets tests plant padded or invalid packets that encode_packets would never write.
  Buffer body = be64(packets.size());
  for (const Buffer& p : packets) {
    const Buffer len = be64(p.size());
    body.insert(body.end(), len.begin(), len.end());
    body.insert(body.end(), p.begin(), p.end());
  }
  return body;
}

// Puts the body's own 8-byte size in front of it, the same outer header encode_packets writes.
Buffer frame_of(const Buffer& body) { return concat({be64(body.size()), body}); }

Buffer zlib_compress(const Buffer& plain) {
  // compressBound gives the worst-case output size. compress2 at level 6 overwrites size with the
  // bytes it actually wrote, and resize trims the unused tail.
  uLongf size = compressBound(static_cast<uLong>(plain.size()));
  Buffer out(size);
  // A non-fatal EXPECT works in a plain helper: on failure the test is marked failed, but the
  // buffer is still returned.
  EXPECT_EQ(compress2(out.data(), &size, plain.data(), static_cast<uLong>(plain.size()), 6), Z_OK);
  out.resize(size);
  return out;
}

// ---------------------------------------------------------------------------------------------
// Sample values

Card sample_card(const char* id) {
  // The values mix negatives (-3, Tier{-3}), numbers above one byte (70000, 300), lists, a nested
  // effect variant and a recipe, so one card drives many encoder paths.
  Card card;
  card.id = id;
  card.attack = 12;
  card.attack_buff = -3;
  card.attack_ids = {"a1", "a2"};
  card.debuff = 4;
  card.debuff_buff = 70000;
  card.debuff_ids = {"d1"};
  card.rarity = Rarity::Epic;
  card.text = "Knight of Ash";
  card.effect = CardEffect::ChanceBuffKindAttack{CardKind::Orc, 4, 12.5f};
  card.trigger = EffectTrigger::EachTurnCalculate;
  card.tier = Tier{-3};
  card.kinds = {CardKind::Human, CardKind::Hero};
  card.recipe = Recipe{{"iron", 3}, {"wood", 300}};
  card.extra_flag = false;
  card.listed = true;
  return card;
}

PlayerPublicProfile sample_public(const char* id, const char* name) {
  // The field meanings are not spelled out here. The -12 keeps a negative integer in every profile
  // round trip.
  return PlayerPublicProfile{id, name, -12, 40, 25, 15};
}

PlayerInventory sample_inventory() {
  PlayerInventory inventory;
  inventory.id = "p1";
  inventory.deck = {{{"Knight", Rarity::Epic}, 2}, {{"Squire", Rarity::Normal}, 30}};
  inventory.cards = {{{"Dragon", Rarity::Legendary}, 1}};
  // The items are set both as a list of stacks and as a name-to-count map, so both forms are
  // encoded and compared.
  inventory.items.vec = {ItemStack{Item{"iron", Tier{1}, Recipe{{"ore", 2}}}, 5}};
  inventory.items.map = {{"iron", 5}};
  inventory.is_fresh = true;
  inventory.updated = 1700000000000;
  return inventory;
}

AssetsFile sample_assets() {
  AssetsFile assets;
  // The empty texture puts a zero-length byte field into the round trip.
  assets.textures = {{"card_back", Bytes{0x89, 'P', 'N', 'G'}}, {"gui", Bytes{}}};
  assets.sounds = {{"gui_click", Bytes{'O', 'g', 'g', 'S'}}};
  assets.translations[GuiLang::EN] = {{"main_menu.play", "Play"}};
  // A second language whose value is made of bytes above 0x7F goes through the same translation
  // map.
  assets.translations[GuiLang::RU] = {{"main_menu.play", "\xD0\x98\xD0\xB3\xD1\x80\xD0\xB0\xD1\x82\xD1\x8C"}};
  return assets;
}

MarketFilter sample_filter() { return MarketFilter{2, MarketSort::Price, SortDirection::Asc, std::string("sword")}; }

// One packet of every variant, in tag order.
std::vector<Packet> all_packets() {
  using P = Packet;
  // A collection filled in both its map and its list form. It is the first collection of
  // GameRoundStart, whose second collection is left empty.
  CardCollection hand;
  hand.map = {{"h1", sample_card("Knight")}};
  hand.vec = {sample_card("Knight")};
  // One mutation of each shown kind, with nested ChangeCard and Location variants, so
  // GameStateMutation carries a list of differently tagged values.
  const std::vector<GameMutation> mutations = {
      GameMutation::ChangeHandCard{"h1", ChangeCard::ModifyAttack{2}},
      GameMutation::MoveCard{"h1", Location::Row{"p1"}},
      GameMutation::SpawnCard{"s1", sample_card("Squire"), Location::Hand{"p2"}, Location::Deck{"p2"}},
      GameMutation::NewBank{500},
  };
  // The last field holds a key. In the Batch key test the same position holds text that must never
  // show up in a log line.
  PlayerProfile profile{"p1", 1000, 1699999999999, false, sample_public("p1", "Alice"), "secret-key"};
  // Field by field: g++ 12 -O3 misreads the exception cleanup of the nested aggregate initializer
  // as a use of an uninitialized string.
  GameStartedMessage started;
  started.id = "g1";
  started.turn.pid = "p1";
  started.turn.move_end = 1700000000000;
  started.bank = 300;
  started.enemy_id = "p2";
  started.player_id = "p1";
  started.round_ability = RoundAbility::MultiplyBank{1.5f};
  started.player_hero = std::pair<Id, Card>{"hero", sample_card("Hero")};
  // The entries must stay in variant order. The round-trip test checks each packet's index()
  // against its position, so a new variant needs its sample inserted at the matching place.
  return {
      P::AdminGenCards{100},
      P::AdminGenGold{10000},
      P::Ping{1700000000000},
      P::Pong{-5},
      P::RequestOnlineCount{},
      P::ResponseOnlineCount{1234567},
      P::InitRequest{{"0.4.3", 0xDEADBEEF}},
      P::InitResponse{{sample_assets(), 77}},
      P::HandshakeRequest{{Id{"p1"}, std::string("secret"), std::nullopt}},
      P::HandshakeAuthRequired{},
      P::HandshakeRequestError{"Wrong password"},
      P::HandshakeResponse{"p1", "k3y"},
      P::ServerSettings{{{sample_card("Knight"), sample_card("Squire")}, {Item{"iron", Tier{1}, std::nullopt}}, true}},
      P::GameCancelSearch{},
      P::GameRequest{},
      P::GameRandomRequest{},
      P::GameRandomBotRequest{Rarity::Legendary},
      P::GameBotRequest{Rarity::Rare},
      P::GameEnemyPlacedBid{},
      P::GameRoundEnd{GameResult::Winner{"p1", 30, 12}},
      P::GameRoundStart{{hand, CardCollection{}, {"e1", "e2"}, {"e3"},
                         RoundAbility::SummonCardIfScoreReached{40, {"Dragon", Rarity::Epic}}}},
      P::GameFound{{"g1", {{"p1", sample_public("p1", "Alice")}, {"p2", sample_public("p2", "Bob")}}, 30}},
      P::GamePlayerPlaceBid{{"g1", 150}},
      P::GameStarted{started},
      P::GameSearching{},
      P::GameFinished{{sample_public("p1", "Alice"), GameResult::Draw{},
                       {ItemStack{Item{"iron", Tier{1}, std::nullopt}, 3}}, -25, 100}},
      P::GameNextTurn{{"p2", 123456}},
      P::GamePlayCard{"g1", IncomingCard::HeroCard{"hero"}},
      P::GamePlayPass{"g1"},
      P::GamePlayerPassed{"p2"},
      P::GameStateMutation{mutations},
      P::GameSurrender{},
      P::InventoryOnUpdateCompressed{Bytes{0x78, 0x9C, 0x03, 0x00}},
      P::InventoryOnUpdate{sample_inventory()},
      P::InventoryOnAddCard{"Knight", Rarity::Epic, 3},
      P::InventoryOnRemoveCard{"Knight", Rarity::Normal, 1},
      P::InventoryOnAddItem{"iron", 5},
      P::InventoryOnRemoveItem{"iron", 2},
      P::InventoryOnRemoveItems{{{"iron", 1}, {"wood", 2}}},
      P::OnUpdatePlayerProfile{profile},
      P::ServerTitleMessage{ServerMessageType::Info, "Welcome"},
      P::ServerSystemMessage{ServerSystemMessageKind::DeckInvalid},
      P::AddDeckCardRequest{},
      P::RemoveDeckCardRequest{},
      P::LeaderBoardRequest{},
      P::LeaderBoardResponse{{{1, "Alice", 2100}, {2, "Bob", -3}}},
      P::MarketRequest{sample_filter()},
      P::MarketSearchRequest{"drag"},
      P::MarketResponseCompressed{Bytes{1, 2, 3}},
      P::MarketBuy{sample_filter(), "aux", "lot1"},
      P::MarketSell{{MarketEntry::Item{"iron"}, 500, 10, 24}},
      P::MarketBuyOk{},
      P::MarketSellOk{"lot9"},
      P::MarketError{MarketError::NoBuyer},
      P::RequestInventoryCardToDeck{"Knight", Rarity::Rare},
      P::RequestInventoryCardToBackpack{"Knight", Rarity::Legendary},
      P::RequestCardCraft{"Knight"},
      P::RequestUpgradeCard{"Knight", Rarity::Normal, 3},
      P::ResponseUpgradeCardSuccess{"Knight", Rarity::Normal, Rarity::Rare},
      P::ResponseUpgradeCardFail{},
      P::RequestUpgradeCardChance{"Knight", Rarity::Epic, 7},
      P::ResponseUpgradeCardChance{33.25f},
      P::InventoryClearDeck{},
      P::Chat{"g1", {"p1", 1700000000001, "gg"}},
  };
}

// ---------------------------------------------------------------------------------------------
// Frames and packet values

TEST(Packet, PingFrameHasTheDocumentedBytes) {
  // These 26 bytes are: frame size 0x12 (18), packet count 1, packet length 2, tag 0x02 for Ping,
  // then 0x0A for the value 5. That last byte is consistent with zig-zag signed integers, which
  // map 5 to 10.
  const Buffer expected = {0, 0, 0, 0, 0, 0, 0, 0x12, 0, 0, 0, 0, 0, 0, 0, 0x01,
                           0, 0, 0, 0, 0, 0, 0, 0x02, 0x02, 0x0A};
  EXPECT_EQ(encode_packets(Packet{Packet::Ping{5}}), expected);
}

TEST(Packet, InitRequestFrameHasTheDocumentedBytes) {
  // The 24-byte body is the count (8), the length (8) and 8 packet bytes. Those 8 bytes are tag
  // 0x06, string length 5, the five characters of "0.4.3", and 0x00 for the zero second field.
  const Buffer expected = {0, 0, 0, 0, 0, 0, 0, 0x18, 0, 0, 0, 0, 0, 0, 0, 0x01, 0, 0, 0, 0, 0, 0, 0, 0x08,
                           0x06, 0x05, 0x30, 0x2E, 0x34, 0x2E, 0x33, 0x00};
  EXPECT_EQ(encode_packets(Packet{Packet::InitRequest{{"0.4.3", 0}}}), expected);
  // 65536 is too large for the short forms, so it is written as marker 0xFC plus four bytes, least
  // significant first (00 00 01 00). Unlike Ping's value, it is not doubled.
  const Buffer with_crc = encode(Packet{Packet::InitRequest{{"0.4.3", 65536}}});
  EXPECT_EQ(Buffer(with_crc.end() - 5, with_crc.end()), (Buffer{0xFC, 0x00, 0x00, 0x01, 0x00}));
}

TEST(Packet, EveryVariantRoundTripsWithItsIndexAsTag) {
  const std::vector<Packet> packets = all_packets();
  // If a variant is added without a sample, this check stops the test before any tag is compared
  // against a shifted position.
  ASSERT_EQ(packets.size(), kPacketVariantCount);
  for (std::size_t i = 0; i < packets.size(); ++i) {
    const Packet& packet = packets[i];
    SCOPED_TRACE(debug_string(packet));
    ASSERT_EQ(packet.index(), i) << "samples must be in tag order";
    const Buffer bytes = encode(packet);
    // encoded_size must predict exactly the number of bytes encode_value writes, or callers that
    // size buffers ahead would be off.
    ASSERT_EQ(bytes.size(), encoded_size(packet));
    // The tag is the first byte and equals the variant index, so tags 0 to 63 each fit in one
    // byte.
    EXPECT_EQ(bytes[0], i);
    // On failure, error().text() supplies the reason shown in the assertion message.
    auto decoded = decode_value<Packet>(bytes);
    ASSERT_TRUE(decoded.has_value()) << decoded.error().text();
    EXPECT_EQ(*decoded, packet);
    // Also checks that copy-constructing a decoded packet keeps it equal to the original.
    const Packet copy = *decoded;
    EXPECT_EQ(copy, packet);
  }
}

TEST(Packet, EveryTruncatedPacketIsRejected) {
  for (const Packet& packet : all_packets()) {
    const Buffer bytes = encode(packet);
    // Every proper prefix, from zero bytes up to one byte short of the full encoding, must fail.
    // None may decode as a shorter valid packet.
    for (std::size_t n = 0; n < bytes.size(); ++n) {
      auto result = decode_value<Packet>(std::span(bytes.data(), n));
      ASSERT_FALSE(result.has_value()) << debug_string(packet) << " cut to " << n << " bytes";
    }
  }
}

TEST(Packet, AllVariantsInOneFrame) {
  const std::vector<Packet> packets = all_packets();
  const Buffer frame = encode_packets(packets);
  ASSERT_GE(frame.size(), 16u);
  // The first 8 bytes give the size of everything after them. decode_packets is handed only that
  // body, which starts with the count.
  EXPECT_EQ(Buffer(frame.begin(), frame.begin() + 8), be64(frame.size() - 8));
  EXPECT_EQ(Buffer(frame.begin() + 8, frame.begin() + 16), be64(packets.size()));
  EXPECT_EQ(decode_packets(std::span(frame).subspan(8)), packets);
}

TEST(Packet, UnitVariantsDecodeFromTheirTagAlone) {
  // Each tag is one of the variants built with empty braces in all_packets: for example, 4 is
  // RequestOnlineCount, 31 is GameSurrender and 62 is InventoryClearDeck. Their whole encoding is
  // the tag byte.
  for (std::uint8_t tag : {4, 9, 13, 14, 15, 18, 24, 31, 42, 43, 44, 51, 59, 62}) {
    auto packet = decode_value<Packet>(Buffer{tag});
    ASSERT_TRUE(packet.has_value()) << int{tag};
    EXPECT_EQ(packet->index(), tag);
  }
}

// ---------------------------------------------------------------------------------------------
// Batches

TEST(Batch, EmptyBatchIsNotAnError) {
  // A zero count decodes to no packets without an error, and the Debug log still records the empty
  // list.
  auto log = logging::capture_for_tests(Level::Debug);
  EXPECT_THAT(decode_packets(be64(0)), IsEmpty());
  EXPECT_THAT(log->records(), ElementsAre(Record{Level::Debug, std::string(kCodecTarget), "<< []"}));
}

TEST(Batch, BadThirdPacketDiscardsTheWholeBatch) {
  auto log = logging::capture_for_tests(Level::Debug);
  // The third packet is the single byte 0x40, which is 64, one past the last of the 64 variant
  // indices.
  const Buffer body = body_of({encode(Packet{Packet::Ping{1}}), encode(Packet{Packet::Pong{2}}), Buffer{0x40}});
  // The two valid packets before it are discarded too. The only record is the Error line: there is
  // no "<<" debug line for a failed batch.
  EXPECT_THAT(decode_packets(body), IsEmpty());
  EXPECT_THAT(log->records(),
              ElementsAre(Record{Level::Error, std::string(kCodecTarget),
                                 "Error decoding packet: invalid variant index 64 of Packet (64 variants)"}));
}

TEST(Batch, MalformedBodiesAreDecodeErrors) {
  const Buffer ping = encode(Packet{Packet::Ping{1}});
  const std::vector<Buffer> bodies = {
      {},                                                   // no count
      {0, 0, 0, 0, 0, 0, 0},                                // short count
      be64(1),                                              // count without packets
      concat({be64(std::uint64_t{1} << 60), be64(2), ping}),  // count the body cannot hold
      concat({be64(1), be64(3), ping}),                     // length past the end
      concat({be64(2), be64(2), ping}),                     // second packet missing
      concat({be64(1), be64(0)}),                           // empty packet
  };
  // A fresh capture per body, at Error level, so each malformed body must log exactly one record.
  for (const Buffer& body : bodies) {
    auto log = logging::capture_for_tests(Level::Error);
    EXPECT_THAT(decode_packets(body), IsEmpty());
    ASSERT_EQ(log->records().size(), 1u);
    // All seven cases, including the count the body cannot hold and the zero-length packet, report
    // the same end-of-input error.
    EXPECT_EQ(log->records()[0].message, "Error decoding packet: unexpected end of input");
  }
}

TEST(Batch, LeftoverBytesAfterAPacketAreIgnored) {
  // The two 0xFF bytes sit inside the Ping's length-delimited slice. Decoding the Ping ignores
  // them, and the next packet starts at the next length field.
  Buffer padded = encode(Packet{Packet::Ping{9}});
  padded.push_back(0xFF);
  padded.push_back(0xFF);
  const Buffer body = body_of({padded, encode(Packet{Packet::GameSurrender{}})});
  EXPECT_EQ(decode_packets(body), (std::vector<Packet>{Packet::Ping{9}, Packet::GameSurrender{}}));
}

TEST(Batch, SecretKeysNeverReachTheLog) {
  // Trace level captures every record, so any leak of the key into any log line would be seen.
  auto log = logging::capture_for_tests(Level::Trace);
  const std::vector<Packet> packets = {
      Packet::HandshakeRequest{{Id{"p1"}, std::string("hunter2"), std::string("Alice")}},
      Packet::HandshakeResponse{"p1", "hunter2"},
      Packet::OnUpdatePlayerProfile{PlayerProfile{"p1", 5, 0, true, sample_public("p1", "A"), "hunter2"}},
  };
  const Buffer frame = encode_packets(packets);
  // Keeps the frame within the 255-byte threshold, so both log lines contain full packet text,
  // which is where a key could leak.
  ASSERT_LE(frame.size(), 255u);
  ASSERT_EQ(decode_packets(std::span(frame).subspan(8)), packets);
  // One record for the encode (">> ") and one for the decode ("<< "), checked in that order below.
  ASSERT_EQ(log->records().size(), 2u);
  for (const Record& record : log->records()) EXPECT_EQ(record.message.find("hunter2"), std::string::npos);
  EXPECT_EQ(log->records()[0].message.substr(0, 3), ">> ");
  EXPECT_EQ(log->records()[1].message.substr(0, 3), "<< ");
}

TEST(BatchLog, DebugFormsOfPackets) {
  // Keys show as ***, strings are quoted, unit variants print their bare name, and a list is
  // wrapped in brackets. ServerSettings shows only a card count, and InventoryOnUpdate is checked
  // only for its opening and closing.
  EXPECT_EQ(debug_string(Packet{Packet::Ping{5}}), "Ping(5)");
  EXPECT_EQ(debug_string(Packet{Packet::RequestOnlineCount{}}), "RequestOnlineCount");
  EXPECT_EQ(debug_string(std::vector<Packet>{Packet::Ping{5}}), "[Ping(5)]");
  EXPECT_EQ(debug_string(Packet{Packet::HandshakeResponse{"p1", "k"}}), "HandshakeResponse(\"p1\", ***)");
  EXPECT_EQ(debug_string(Packet{Packet::ServerSettings{}}), "ServerSettings((cards: 0))");
  EXPECT_EQ(debug_string(Packet{Packet::MarketError{MarketError::NoGold}}), "MarketError(NoGold)");
  const std::string inventory = debug_string(Packet{Packet::InventoryOnUpdate{sample_inventory()}});
  EXPECT_EQ(inventory.substr(0, 19), "InventoryOnUpdate({");
  EXPECT_EQ(inventory.substr(inventory.size() - 2), "})");
}

// A frame whose size is `frame_size` bytes, holding one HandshakeRequestError.
Packet packet_for_frame_of(std::size_t frame_size) {
  // frame = 8 (L) + 8 (N) + 8 (len) + 1 (tag) + 1 (string length, below 251) + text
  return Packet::HandshakeRequestError{std::string(frame_size - 26, 'x')};
}

TEST(BatchLog, SentFramesUpTo255BytesAreLoggedWithTheirPackets) {
  // 255 is the largest frame logged with its packets; 256 is logged as its size with the suffix b.
  // The text lengths are 229 and 230, both under the 251 one-byte limit.
  for (std::size_t size : {255u, 256u}) {
    auto log = logging::capture_for_tests(Level::Debug);
    const Packet packet = packet_for_frame_of(size);
    // Confirms the 26-byte overhead that packet_for_frame_of assumes.
    ASSERT_EQ(encode_packets(packet).size(), size);
    const std::string expected = size == 255 ? ">> [" + debug_string(packet) + "]" : ">> 256b";
    EXPECT_THAT(log->records(), ElementsAre(Record{Level::Debug, std::string(kCodecTarget), expected}));
  }
}

TEST(BatchLog, ReceivedBodiesUpTo255BytesAreLoggedWithTheirPackets) {
  for (std::size_t body_size : {255u, 256u}) {
    auto log = logging::capture_for_tests(Level::Debug);
    // On receive, the threshold applies to the body, which lacks the 8-byte frame size. So a
    // 255-byte body comes from a 263-byte frame with 237 bytes of text.
    const Packet packet = packet_for_frame_of(body_size + 8);
    const Buffer body = body_of({encode(packet)});
    ASSERT_EQ(body.size(), body_size);
    ASSERT_EQ(decode_packets(body), std::vector<Packet>{packet});
    const std::string expected = body_size == 255 ? "<< [" + debug_string(packet) + "]" : "<< 256b";
    EXPECT_THAT(log->records(), ElementsAre(Record{Level::Debug, std::string(kCodecTarget), expected}));
  }
}

TEST(BatchLog, NothingIsFormattedAboveDebugLevel) {
  // At Info level, neither the encode nor the decode produces a debug record.
  auto log = logging::capture_for_tests(Level::Info);
  const Buffer frame = encode_packets(Packet{Packet::Ping{5}});
  EXPECT_EQ(decode_packets(std::span(frame).subspan(8)).size(), 1u);
  EXPECT_THAT(log->records(), IsEmpty());
}

TEST(Batch, FrameBeyondTheLimitIsNotEncoded) {
  auto log = logging::capture_for_tests(Level::Debug);
  // Uninitialised storage: only its size is looked at before the frame is refused.
  std::shared_ptr<std::uint8_t[]> storage(new std::uint8_t[kMaxFrameBytes]);
  // A view of kMaxFrameBytes bytes. With the tag, the payload length and the frame headers added,
  // the frame exceeds the limit, so encode_packets returns an empty buffer.
  const Bytes huge = Bytes::view(storage, std::span<const std::uint8_t>(storage.get(), kMaxFrameBytes));
  EXPECT_THAT(encode_packets(Packet{Packet::MarketResponseCompressed{huge}}), IsEmpty());
  ASSERT_EQ(log->records().size(), 1u);
  EXPECT_EQ(log->records()[0].level, Level::Error);
  // rfind with position 0 is a prefix test; the sizes that follow the prefix in the message are
  // not checked.
  EXPECT_EQ(log->records()[0].message.rfind("Error encoding packet frame of ", 0), 0u) << log->records()[0].message;
}

// ---------------------------------------------------------------------------------------------
// Frame extractor

std::vector<Packet> drain(FrameExtractor& extractor) {
  // Pulls packets until next stops returning Ready, whether it returns NeedMore or FrameTooLarge.
  // One Packet object is reused and copied out each time.
  std::vector<Packet> out;
  Packet packet;
  while (extractor.next(packet) == FrameExtractor::Status::Ready) out.push_back(packet);
  return out;
}

TEST(FrameExtractor, ReadsOfAnySizeYieldTheSamePackets) {
  const std::vector<Packet> packets = all_packets();
  // Three frames: the first two packets, a frame with no packets, then the rest.
  const std::vector<Packet> first(packets.begin(), packets.begin() + 2);
  const std::vector<Packet> rest(packets.begin() + 2, packets.end());
  // The middle frame has a count of zero and must yield nothing while still being consumed.
  const Buffer stream =
      concat({encode_packets(first), encode_packets(std::span<const Packet>{}), encode_packets(rest)});

  // Chunks of 1 and 7 bytes split every header and packet across appends; the last size delivers
  // the whole stream in one append.
  for (std::size_t chunk : {std::size_t{1}, std::size_t{7}, std::size_t{100}, stream.size()}) {
    SCOPED_TRACE(chunk);
    FrameExtractor extractor;
    std::vector<Packet> received;
    for (std::size_t at = 0; at < stream.size(); at += chunk) {
      // The final chunk is cut down to the bytes that are left.
      extractor.append(std::span(stream).subspan(at, std::min(chunk, stream.size() - at)));
      // Draining after each append checks that packets come out as soon as their frame is
      // complete, not only at the end.
      const auto more = drain(extractor);
      received.insert(received.end(), more.begin(), more.end());
    }
    EXPECT_EQ(received, packets);
    // After the last frame nothing stays buffered, and next reports NeedMore rather than an error.
    EXPECT_EQ(extractor.buffered_bytes(), 0u);
    Packet unused;
    EXPECT_EQ(extractor.next(unused), FrameExtractor::Status::NeedMore);
  }
}

TEST(FrameExtractor, SeveralFramesInOneRead) {
  FrameExtractor extractor;
  // Three frames arrive in one append, and drain must return all of them without more input.
  extractor.append(concat({encode_packets(Packet{Packet::Ping{1}}), encode_packets(Packet{Packet::Pong{2}}),
                           encode_packets(Packet{Packet::GameSurrender{}})}));
  EXPECT_EQ(drain(extractor),
            (std::vector<Packet>{Packet::Ping{1}, Packet::Pong{2}, Packet::GameSurrender{}}));
}

TEST(FrameExtractor, ABadFrameIsDroppedAndTheNextOneRead) {
  FrameExtractor extractor;
  // Tag 0x41 (65) is invalid, so the whole frame, including its two valid Pings, is dropped.
  // Reading resumes at the next frame's header.
  const Buffer bad =
      frame_of(body_of({encode(Packet{Packet::Ping{1}}), encode(Packet{Packet::Ping{2}}), Buffer{0x41}}));
  extractor.append(concat({bad, encode_packets(Packet{Packet::Pong{3}})}));
  EXPECT_EQ(drain(extractor), std::vector<Packet>{Packet::Pong{3}});
}

TEST(FrameExtractor, LargeFrameFollowedByMoreData) {
  // A bundle large enough to be decoded in place, then a small frame in the same reads.
  AssetsFile assets = sample_assets();
  Buffer texture(300000);
  // 300000 bytes of a repeating pattern (i * 13, truncated to a byte), so a slice copied from the
  // wrong offset compares unequal.
  for (std::size_t i = 0; i < texture.size(); ++i) texture[i] = static_cast<std::uint8_t>(i * 13);
  assets.textures.emplace_back("big", Bytes(texture));
  const Packet bundle = Packet::InitResponse{{assets, 1234}};
  const Buffer stream = concat({encode_packets(bundle), encode_packets(Packet{Packet::Ping{8}})});

  // 4096-byte reads spread the bundle over many appends; the whole-stream read hands over both
  // frames at once.
  for (std::size_t chunk : {std::size_t{4096}, stream.size()}) {
    FrameExtractor extractor;
    std::vector<Packet> received;
    for (std::size_t at = 0; at < stream.size(); at += chunk) {
      extractor.append(std::span(stream).subspan(at, std::min(chunk, stream.size() - at)));
      const auto more = drain(extractor);
      received.insert(received.end(), more.begin(), more.end());
    }
    ASSERT_EQ(received.size(), 2u);
    EXPECT_EQ(received[0], bundle);
    EXPECT_EQ(received[1], Packet{Packet::Ping{8}});
  }
}

TEST(FrameExtractor, OversizeFrameIsRefusedWithoutBuffering) {
  FrameExtractor extractor;
  const Buffer good = encode_packets(Packet{Packet::Ping{1}});
  // A good frame, then a header announcing kMaxFrameBytes + 1, then 1000 more bytes. Nothing after
  // the refused header may be kept.
  extractor.append(concat({good, be64(kMaxFrameBytes + 1), Buffer(1000, 0)}));
  EXPECT_LE(extractor.buffered_bytes(), good.size());
  // Input that arrives after the refusal is not buffered either.
  extractor.append(Buffer(5000, 0));
  EXPECT_LE(extractor.buffered_bytes(), good.size());

  Packet packet;
  ASSERT_EQ(extractor.next(packet), FrameExtractor::Status::Ready);  // the frame before it
  EXPECT_EQ(packet, Packet{Packet::Ping{1}});
  // Once the oversize header is reached, every later call keeps returning FrameTooLarge.
  EXPECT_EQ(extractor.next(packet), FrameExtractor::Status::FrameTooLarge);
  EXPECT_EQ(extractor.next(packet), FrameExtractor::Status::FrameTooLarge);
  // Reports the size the header announced, not the number of bytes received.
  EXPECT_EQ(extractor.refused_frame_bytes(), kMaxFrameBytes + 1);
  EXPECT_EQ(extractor.buffered_bytes(), 0u);
}

TEST(FrameExtractor, LimitIsInclusive) {
  // The constructor argument sets the limit. A header of exactly 100 is accepted and then waits
  // for its body.
  FrameExtractor at_limit(100);
  at_limit.append(be64(100));
  Packet packet;
  EXPECT_EQ(at_limit.next(packet), FrameExtractor::Status::NeedMore);

  FrameExtractor above(100);
  above.append(be64(101));
  EXPECT_EQ(above.next(packet), FrameExtractor::Status::FrameTooLarge);
}

// ---------------------------------------------------------------------------------------------
// Compressed payloads, as the packet handler unpacks them

TEST(CompressedPayload, InventoryAndMarketLotsSurviveCompression) {
  const PlayerInventory inventory = sample_inventory();
  const std::vector<MarketLot> lots = {
      MarketLot{"lot1", MarketEntry::Card{"Knight", Rarity::Epic}, 900, 3, "Alice", "ref-1", 7},
      MarketLot{"lot2", MarketEntry::Item{"iron"}, 10, 100, "Bob", "ref-2", 0},
  };
  // The payloads are zlib streams of the codec encoding of an inventory and of a lot list. The
  // packet codec carries them as opaque bytes.
  const std::vector<Packet> sent = {
      Packet::InventoryOnUpdateCompressed{Bytes(zlib_compress(encode(inventory)))},
      Packet::MarketResponseCompressed{Bytes(zlib_compress(encode(lots)))},
  };
  const Buffer frame = encode_packets(sent);
  const std::vector<Packet> received = decode_packets(std::span(frame).subspan(8));
  ASSERT_EQ(received.size(), 2u);

  // get_if selects the expected alternative, and value holds its compressed bytes. inflate turns
  // them back into codec bytes and reports a broken stream through has_value.
  auto inventory_bytes = inflate(received[0].get_if<Packet::InventoryOnUpdateCompressed>()->value);
  ASSERT_TRUE(inventory_bytes.has_value());
  // value() throws if decoding failed; otherwise the decoded inventory must equal the original
  // exactly.
  EXPECT_EQ(decode_value<PlayerInventory>(*inventory_bytes).value(), inventory);

  auto lot_bytes = inflate(received[1].get_if<Packet::MarketResponseCompressed>()->value);
  ASSERT_TRUE(lot_bytes.has_value());
  // The lot list goes through the same path, once as a vector.
  EXPECT_EQ(decode_value<std::vector<MarketLot>>(*lot_bytes).value(), lots);
}

}  // namespace packet_test
