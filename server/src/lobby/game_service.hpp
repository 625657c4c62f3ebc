// What the server does with each client packet: the asset exchange, login and registration,
// profile and inventory updates, card moves, the leader board, admin grants and match search.
//
// Runs on the network thread. Key hashing (deliberately slow) runs on a worker pool and its
// result comes back to the network thread, so one login never stalls the other clients.
//
// A player may be logged in on several connections at once (the client reconnects on its own,
// and two clients replacing each other would fight forever); every connection of that player
// hears of the changes made through any of them.
#pragma once

#include <asio.hpp>

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <unordered_map>

#include "store/account_store.hpp"
#include "lobby/asset_bundle.hpp"
#include "match/catalogue.hpp"
#include "net/connection.hpp"
#include "net/flood_guard.hpp"
#include "store/key_hash.hpp"
#include "play/match_service.hpp"
#include "market/market_service.hpp"
#include "net/packet_recorder.hpp"
#include "match/rng.hpp"
#include "match/rules.hpp"

namespace server {

inline constexpr std::string_view kClientVersion = "0.4.3";
inline constexpr std::int64_t kLeaderBoardSize = 50;
inline constexpr std::uint64_t kMaxAdminCards = 1000;
inline constexpr std::uint64_t kMaxAdminGold = 1'000'000;
inline constexpr std::size_t kMaxHeldPackets = 256;

struct ServiceSettings {
  std::set<std::string> admins;
  std::optional<std::string> motd;
  KeyHashCost key_hash_cost = KeyHashCost::Interactive;
  std::uint64_t seed = 0;  // base B of every random stream
  MatchTimings timings;
  std::shared_ptr<std::atomic<std::int64_t>> clock_offset_ms;  // may be null
};

class GameService final : public ConnectionOwner {
 public:
  GameService(asio::io_context& io, asio::thread_pool& workers, AccountStore store,
              Catalogue catalogue, AssetBundle bundle, ServiceSettings settings,
              std::optional<PacketRecorder> recorder);

  void on_open(const std::shared_ptr<Connection>& connection);
  void on_packet(const std::shared_ptr<Connection>& connection,
                 common::protocol::Packet& packet) override;
  void on_closed(Connection& connection) override;
  void close_all();

  std::size_t online_count() const;

 private:
  struct Session {
    std::weak_ptr<Connection> connection;
    std::optional<std::string> pid;  // set once logged in
    std::string key;                 // of this login; the client keeps it in its profile
    bool login_pending = false;
    bool version_rejected = false;
    FloodGuard flood;
    MarketView market;
    std::deque<common::protocol::Packet> held;  // received while a login is in progress
  };
  using Packet = common::protocol::Packet;

  void process(Connection& c, Session& s, Packet& packet);
  void dispatch(Connection& c, Session& s, Packet& packet);
  // Handles the packets held back during a login, once it is over.
  void resume(std::uint64_t id);

  void on_init(Connection& c, Session& s, const common::InitRequestMessage& m);
  void on_handshake(Connection& c, Session& s, const common::HandshakeMessage& m);
  void finish_verify(std::uint64_t id, std::string pid, std::string key, bool ok,
                     bool from_login_form);
  void finish_register(std::uint64_t id, std::string pid, std::string key, std::string name,
                       common::expected<std::string, std::string> hash);
  void complete_login(Connection& c, Session& s, const Account& account, const std::string& key);
  void refuse_login(Connection& c, Session& s, std::string_view text, bool from_login_form);

  void on_move(Connection& c, Session& s, const common::Id& card, common::Rarity rarity,
               Place from, Place to);
  void on_clear_deck(Connection& c, Session& s);
  // A card move the database refused: the error and the stored inventory to the mover.
  void refuse_change(Connection& c, const std::string& pid);
  void on_gen_cards(Connection& c, Session& s, std::uint64_t n);
  void on_gen_gold(Connection& c, Session& s, std::uint64_t n);
  void on_leader_board(Connection& c);
  // Crafting and upgrades (workshop.cpp).
  void on_craft(Connection& c, Session& s, const common::Id& id);
  void on_upgrade_chance(Connection& c, const common::Id& id, common::Rarity rarity, std::int64_t amount);
  void on_upgrade(Connection& c, Session& s, const common::Id& id, common::Rarity rarity, std::int64_t amount);

  bool is_admin(const Account& account) const;
  std::optional<Account> load_account(const std::string& pid);
  std::optional<Packet> inventory_packet(const std::string& pid);
  // Sends to every connection where `pid` is logged in, except `skip` (when given).
  void send_to_player(const std::string& pid, std::span<const Packet> packets,
                      const Connection* skip = nullptr);
  Session* session_of(std::uint64_t id, std::shared_ptr<Connection>& out);
  // The profile (with each connection's own key), the inventory and `extra` to `pid`'s
  // connections other than `skip`.
  void update_player(const std::string& pid, const Connection* skip, const PlayerUpdate& update);
  MarketService::Client market_client(Connection& c, Session& s) {
    return MarketService::Client{c, *s.pid, s.key, s.market};
  }

  asio::io_context& io_;
  asio::thread_pool& workers_;
  AccountStore store_;
  Catalogue catalogue_;
  AssetBundle bundle_;
  ServiceSettings settings_;
  KeyHasher hasher_;
  std::optional<PacketRecorder> recorder_;
  std::mt19937_64 rng_;
  Rng upgrade_rng_{settings_.seed};  // upgrade rolls: their own stream of the base seed
  std::unordered_map<std::uint64_t, Session> sessions_;
  std::unique_ptr<MatchService> matches_;
  MarketService market_;  // last: it works over store_, catalogue_ and rng_
};

}  // namespace server
