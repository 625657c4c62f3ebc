// The one message type of the game protocol and its framing on the TCP stream.
//
// `Packet` has 64 variants; the position of a variant in the list is its tag on the wire, so the
// list must never be reordered. Each variant is a small struct: a single payload value is called
// `value`, several payload values have names. Build one as a plain value, e.g.
// `Packet p = Packet::Ping{now_ms};` or `Packet{Packet::RequestOnlineCount{}}`.
//
// A frame is: L (u64 big-endian, the length of the rest), N (u64 BE, the packet count), then per
// packet its length (u64 BE) and its value encoding (codec.hpp).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "common.hpp"
#include "protocol/codec.hpp"

namespace common::protocol {

// The alternatives of Packet.
namespace packet_variants {
// Administration and liveness
struct AdminGenCards { std::uint64_t value = 0; GILDRAKE_TUPLE(AdminGenCards, value) };
struct AdminGenGold { std::uint64_t value = 0; GILDRAKE_TUPLE(AdminGenGold, value) };
struct Ping { std::int64_t value = 0; GILDRAKE_TUPLE(Ping, value) };  // wall clock, ms
struct Pong { std::int64_t value = 0; GILDRAKE_TUPLE(Pong, value) };  // the Ping's value
struct RequestOnlineCount { GILDRAKE_UNIT(RequestOnlineCount) };
struct ResponseOnlineCount { std::uint64_t value = 0; GILDRAKE_TUPLE(ResponseOnlineCount, value) };

// Connection set-up and login
struct InitRequest { InitRequestMessage value; GILDRAKE_TUPLE(InitRequest, value) };
struct InitResponse { InitResponseMessage value; GILDRAKE_TUPLE(InitResponse, value) };
struct HandshakeRequest { HandshakeMessage value; GILDRAKE_TUPLE(HandshakeRequest, value) };
struct HandshakeAuthRequired { GILDRAKE_UNIT(HandshakeAuthRequired) };
struct HandshakeRequestError { std::string value; GILDRAKE_TUPLE(HandshakeRequestError, value) };
struct HandshakeResponse {
  Id id;
  std::string key;  // secret login key
  static constexpr std::string_view kMasked = "key";
  GILDRAKE_TUPLE(HandshakeResponse, id, key)
};
struct ServerSettings { ServerSettingsMessage value; GILDRAKE_TUPLE(ServerSettings, value) };

// Match making and the match
struct GameCancelSearch { GILDRAKE_UNIT(GameCancelSearch) };
struct GameRequest { GILDRAKE_UNIT(GameRequest) };
struct GameRandomRequest { GILDRAKE_UNIT(GameRandomRequest) };
struct GameRandomBotRequest { Rarity value = Rarity::Normal; GILDRAKE_TUPLE(GameRandomBotRequest, value) };
struct GameBotRequest { Rarity value = Rarity::Normal; GILDRAKE_TUPLE(GameBotRequest, value) };
struct GameEnemyPlacedBid { GILDRAKE_UNIT(GameEnemyPlacedBid) };
struct GameRoundEnd { GameResult value; GILDRAKE_TUPLE(GameRoundEnd, value) };
struct GameRoundStart { GameRoundStartMessage value; GILDRAKE_TUPLE(GameRoundStart, value) };
struct GameFound { GameFoundMessage value; GILDRAKE_TUPLE(GameFound, value) };
struct GamePlayerPlaceBid { GamePlayerBidMessage value; GILDRAKE_TUPLE(GamePlayerPlaceBid, value) };
struct GameStarted { GameStartedMessage value; GILDRAKE_TUPLE(GameStarted, value) };
struct GameSearching { GILDRAKE_UNIT(GameSearching) };
struct GameFinished { GameFinishedMessage value; GILDRAKE_TUPLE(GameFinished, value) };
struct GameNextTurn { GameNextTurnMessage value; GILDRAKE_TUPLE(GameNextTurn, value) };
struct GamePlayCard { Id game; IncomingCard card; GILDRAKE_TUPLE(GamePlayCard, game, card) };
struct GamePlayPass { Id value; GILDRAKE_TUPLE(GamePlayPass, value) };          // match id
struct GamePlayerPassed { Id value; GILDRAKE_TUPLE(GamePlayerPassed, value) };  // player id
struct GameStateMutation { std::vector<GameMutation> value; GILDRAKE_TUPLE(GameStateMutation, value) };
struct GameSurrender { GILDRAKE_UNIT(GameSurrender) };

// Inventory and profile
// A zlib stream of the encoded PlayerInventory.
struct InventoryOnUpdateCompressed { Bytes value; GILDRAKE_TUPLE(InventoryOnUpdateCompressed, value) };
struct InventoryOnUpdate { PlayerInventory value; GILDRAKE_TUPLE(InventoryOnUpdate, value) };
struct InventoryOnAddCard {
  Id id;
  Rarity rarity = Rarity::Normal;
  std::uint64_t count = 0;
  GILDRAKE_TUPLE(InventoryOnAddCard, id, rarity, count)
};
struct InventoryOnRemoveCard {
  Id id;
  Rarity rarity = Rarity::Normal;
  std::uint64_t count = 0;
  GILDRAKE_TUPLE(InventoryOnRemoveCard, id, rarity, count)
};
struct InventoryOnAddItem { Id id; std::uint64_t count = 0; GILDRAKE_TUPLE(InventoryOnAddItem, id, count) };
struct InventoryOnRemoveItem { Id id; std::uint64_t count = 0; GILDRAKE_TUPLE(InventoryOnRemoveItem, id, count) };
struct InventoryOnRemoveItems {
  std::vector<std::pair<Id, std::uint64_t>> value;
  GILDRAKE_TUPLE(InventoryOnRemoveItems, value)
};
struct OnUpdatePlayerProfile { PlayerProfile value; GILDRAKE_TUPLE(OnUpdatePlayerProfile, value) };
struct ServerTitleMessage {
  ServerMessageType kind = ServerMessageType::Danger;
  std::string text;
  GILDRAKE_TUPLE(ServerTitleMessage, kind, text)
};
struct ServerSystemMessage {
  ServerSystemMessageKind value = ServerSystemMessageKind::VersionMismatch;
  GILDRAKE_TUPLE(ServerSystemMessage, value)
};
struct AddDeckCardRequest { GILDRAKE_UNIT(AddDeckCardRequest) };
struct RemoveDeckCardRequest { GILDRAKE_UNIT(RemoveDeckCardRequest) };
struct LeaderBoardRequest { GILDRAKE_UNIT(LeaderBoardRequest) };
struct LeaderBoardResponse { std::vector<LeaderBoardEntry> value; GILDRAKE_TUPLE(LeaderBoardResponse, value) };

// Market
struct MarketRequest { MarketFilter value; GILDRAKE_TUPLE(MarketRequest, value) };
struct MarketSearchRequest { std::string value; GILDRAKE_TUPLE(MarketSearchRequest, value) };
// A zlib stream of the encoded list of MarketLot.
struct MarketResponseCompressed { Bytes value; GILDRAKE_TUPLE(MarketResponseCompressed, value) };
struct MarketBuy {
  MarketFilter filter;
  Id aux_text;  // the lot's aux_text
  Id lot_id;    // the lot's id
  GILDRAKE_TUPLE(MarketBuy, filter, aux_text, lot_id)
};
struct MarketSell { SellRequestMessage value; GILDRAKE_TUPLE(MarketSell, value) };
struct MarketBuyOk { GILDRAKE_UNIT(MarketBuyOk) };
struct MarketSellOk { Id value; GILDRAKE_TUPLE(MarketSellOk, value) };  // lot id
struct MarketError {
  common::MarketError value = common::MarketError::NoGold;
  GILDRAKE_TUPLE(MarketError, value)
};

// Deck, crafting and upgrades
struct RequestInventoryCardToDeck {
  Id id;
  Rarity rarity = Rarity::Normal;
  GILDRAKE_TUPLE(RequestInventoryCardToDeck, id, rarity)
};
struct RequestInventoryCardToBackpack {
  Id id;
  Rarity rarity = Rarity::Normal;
  GILDRAKE_TUPLE(RequestInventoryCardToBackpack, id, rarity)
};
struct RequestCardCraft { Id value; GILDRAKE_TUPLE(RequestCardCraft, value) };
struct RequestUpgradeCard {
  Id id;
  Rarity rarity = Rarity::Normal;
  std::int64_t amount = 0;
  GILDRAKE_TUPLE(RequestUpgradeCard, id, rarity, amount)
};
struct ResponseUpgradeCardSuccess {
  Id id;
  Rarity old_rarity = Rarity::Normal;
  Rarity new_rarity = Rarity::Normal;
  GILDRAKE_TUPLE(ResponseUpgradeCardSuccess, id, old_rarity, new_rarity)
};
struct ResponseUpgradeCardFail { GILDRAKE_UNIT(ResponseUpgradeCardFail) };
struct RequestUpgradeCardChance {
  Id id;
  Rarity rarity = Rarity::Normal;
  std::int64_t amount = 0;
  GILDRAKE_TUPLE(RequestUpgradeCardChance, id, rarity, amount)
};
struct ResponseUpgradeCardChance { float value = 0; GILDRAKE_TUPLE(ResponseUpgradeCardChance, value) };
struct InventoryClearDeck { GILDRAKE_UNIT(InventoryClearDeck) };
struct Chat { Id game; ChatMessage message; GILDRAKE_TUPLE(Chat, game, message) };
}  // namespace packet_variants

struct Packet {
  using AdminGenCards = packet_variants::AdminGenCards;
  using AdminGenGold = packet_variants::AdminGenGold;
  using Ping = packet_variants::Ping;
  using Pong = packet_variants::Pong;
  using RequestOnlineCount = packet_variants::RequestOnlineCount;
  using ResponseOnlineCount = packet_variants::ResponseOnlineCount;
  using InitRequest = packet_variants::InitRequest;
  using InitResponse = packet_variants::InitResponse;
  using HandshakeRequest = packet_variants::HandshakeRequest;
  using HandshakeAuthRequired = packet_variants::HandshakeAuthRequired;
  using HandshakeRequestError = packet_variants::HandshakeRequestError;
  using HandshakeResponse = packet_variants::HandshakeResponse;
  using ServerSettings = packet_variants::ServerSettings;
  using GameCancelSearch = packet_variants::GameCancelSearch;
  using GameRequest = packet_variants::GameRequest;
  using GameRandomRequest = packet_variants::GameRandomRequest;
  using GameRandomBotRequest = packet_variants::GameRandomBotRequest;
  using GameBotRequest = packet_variants::GameBotRequest;
  using GameEnemyPlacedBid = packet_variants::GameEnemyPlacedBid;
  using GameRoundEnd = packet_variants::GameRoundEnd;
  using GameRoundStart = packet_variants::GameRoundStart;
  using GameFound = packet_variants::GameFound;
  using GamePlayerPlaceBid = packet_variants::GamePlayerPlaceBid;
  using GameStarted = packet_variants::GameStarted;
  using GameSearching = packet_variants::GameSearching;
  using GameFinished = packet_variants::GameFinished;
  using GameNextTurn = packet_variants::GameNextTurn;
  using GamePlayCard = packet_variants::GamePlayCard;
  using GamePlayPass = packet_variants::GamePlayPass;
  using GamePlayerPassed = packet_variants::GamePlayerPassed;
  using GameStateMutation = packet_variants::GameStateMutation;
  using GameSurrender = packet_variants::GameSurrender;
  using InventoryOnUpdateCompressed = packet_variants::InventoryOnUpdateCompressed;
  using InventoryOnUpdate = packet_variants::InventoryOnUpdate;
  using InventoryOnAddCard = packet_variants::InventoryOnAddCard;
  using InventoryOnRemoveCard = packet_variants::InventoryOnRemoveCard;
  using InventoryOnAddItem = packet_variants::InventoryOnAddItem;
  using InventoryOnRemoveItem = packet_variants::InventoryOnRemoveItem;
  using InventoryOnRemoveItems = packet_variants::InventoryOnRemoveItems;
  using OnUpdatePlayerProfile = packet_variants::OnUpdatePlayerProfile;
  using ServerTitleMessage = packet_variants::ServerTitleMessage;
  using ServerSystemMessage = packet_variants::ServerSystemMessage;
  using AddDeckCardRequest = packet_variants::AddDeckCardRequest;
  using RemoveDeckCardRequest = packet_variants::RemoveDeckCardRequest;
  using LeaderBoardRequest = packet_variants::LeaderBoardRequest;
  using LeaderBoardResponse = packet_variants::LeaderBoardResponse;
  using MarketRequest = packet_variants::MarketRequest;
  using MarketSearchRequest = packet_variants::MarketSearchRequest;
  using MarketResponseCompressed = packet_variants::MarketResponseCompressed;
  using MarketBuy = packet_variants::MarketBuy;
  using MarketSell = packet_variants::MarketSell;
  using MarketBuyOk = packet_variants::MarketBuyOk;
  using MarketSellOk = packet_variants::MarketSellOk;
  using MarketError = packet_variants::MarketError;
  using RequestInventoryCardToDeck = packet_variants::RequestInventoryCardToDeck;
  using RequestInventoryCardToBackpack = packet_variants::RequestInventoryCardToBackpack;
  using RequestCardCraft = packet_variants::RequestCardCraft;
  using RequestUpgradeCard = packet_variants::RequestUpgradeCard;
  using ResponseUpgradeCardSuccess = packet_variants::ResponseUpgradeCardSuccess;
  using ResponseUpgradeCardFail = packet_variants::ResponseUpgradeCardFail;
  using RequestUpgradeCardChance = packet_variants::RequestUpgradeCardChance;
  using ResponseUpgradeCardChance = packet_variants::ResponseUpgradeCardChance;
  using InventoryClearDeck = packet_variants::InventoryClearDeck;
  using Chat = packet_variants::Chat;
  GILDRAKE_SUM_OUT_OF_LINE(Packet, AdminGenCards, AdminGenGold, Ping, Pong, RequestOnlineCount, ResponseOnlineCount,
               InitRequest, InitResponse, HandshakeRequest, HandshakeAuthRequired, HandshakeRequestError,
               HandshakeResponse, ServerSettings, GameCancelSearch, GameRequest, GameRandomRequest,
               GameRandomBotRequest, GameBotRequest, GameEnemyPlacedBid, GameRoundEnd, GameRoundStart,
               GameFound, GamePlayerPlaceBid, GameStarted, GameSearching, GameFinished, GameNextTurn,
               GamePlayCard, GamePlayPass, GamePlayerPassed, GameStateMutation, GameSurrender,
               InventoryOnUpdateCompressed, InventoryOnUpdate, InventoryOnAddCard, InventoryOnRemoveCard,
               InventoryOnAddItem, InventoryOnRemoveItem, InventoryOnRemoveItems, OnUpdatePlayerProfile,
               ServerTitleMessage, ServerSystemMessage, AddDeckCardRequest, RemoveDeckCardRequest,
               LeaderBoardRequest, LeaderBoardResponse, MarketRequest, MarketSearchRequest,
               MarketResponseCompressed, MarketBuy, MarketSell, MarketBuyOk, MarketSellOk, MarketError,
               RequestInventoryCardToDeck, RequestInventoryCardToBackpack, RequestCardCraft, RequestUpgradeCard,
               ResponseUpgradeCardSuccess, ResponseUpgradeCardFail, RequestUpgradeCardChance,
               ResponseUpgradeCardChance, InventoryClearDeck, Chat)
};

inline constexpr std::size_t kPacketVariantCount = std::variant_size_v<Packet::Variant>;
static_assert(kPacketVariantCount == 64);

// Largest frame length L (the bytes after the 8-byte length field) accepted from the peer or
// sent to it. The largest frame in normal use carries the asset bundle: every texture and sound
// of the game, tens of megabytes. 256 MiB leaves several times that headroom while a peer that
// announces an absurd length cannot make us buffer without end; a frame announcing more is
// refused and the connection treated as broken.
inline constexpr std::uint64_t kMaxFrameBytes = std::uint64_t{256} << 20;

// The complete frame (header included) for a batch of packets. On failure (a frame that would
// exceed kMaxFrameBytes) logs "Error encoding packet ..." and returns no bytes: nothing is sent.
std::vector<std::uint8_t> encode_packets(std::span<const Packet> packets);
std::vector<std::uint8_t> encode_packets(const Packet& packet);

// Decodes a frame body (everything after L). Any decode error discards the whole batch: it is
// logged ("Error decoding packet: ...") and the result is empty. Byte strings are copied out.
std::vector<Packet> decode_packets(std::span<const std::uint8_t> body);
// As above; `body` lies in memory kept alive by `owner`, and byte strings inside the packets
// become views into it instead of copies.
std::vector<Packet> decode_packets(std::span<const std::uint8_t> body, std::shared_ptr<const void> owner);

// The debug log line of a batch: "<arrow> <size>b" when `size` is above 255 bytes, otherwise
// "<arrow> " followed by the debug form of the packets. Sent frames are measured whole, received
// frames by their body.
std::string batch_log_text(std::string_view arrow, std::uint64_t size, std::span<const Packet> packets);

// Cuts the byte stream of a connection into frames and frames into packets, in order: several
// frames in one read and one frame spread over many reads are both fine. Feed it with append()
// and drain it with next() until it returns NeedMore.
//
// A frame announcing more than the limit is never buffered toward: the extractor stops storing
// input, hands out the packets of the frames before it, then reports FrameTooLarge on every call
// (the connection should be dropped).
class FrameExtractor {
 public:
  enum class Status : std::uint8_t { Ready, NeedMore, FrameTooLarge };

  explicit FrameExtractor(std::uint64_t max_frame_bytes = kMaxFrameBytes);

  void append(std::span<const std::uint8_t> bytes);

  // Ready: `out` holds the next packet. NeedMore: no complete frame is buffered.
  Status next(Packet& out);

  // Bytes received and not yet consumed.
  std::size_t buffered_bytes() const noexcept { return buffer_.size() - head_; }
  // The length announced by the refused frame (valid after FrameTooLarge).
  std::uint64_t refused_frame_bytes() const noexcept { return refused_length_; }

 private:
  void scan_headers();
  void decode_frame(std::size_t frame_start, std::uint64_t body_length);
  void compact();

  std::uint64_t max_frame_bytes_;
  std::vector<std::uint8_t> buffer_;
  std::size_t head_ = 0;  // start of the first frame not yet decoded
  std::size_t scan_ = 0;  // start of the first frame not yet complete
  bool refused_ = false;
  std::uint64_t refused_length_ = 0;
  std::vector<Packet> ready_;
  std::size_t ready_next_ = 0;
};

}  // namespace common::protocol
