// The market's packets: pages of lots with sort, paging and search, selling into escrow, buying
// (or withdrawing one's own lot) and the expiry sweep, with the answers to the requesting
// connection, the player's other connections and the seller.
//
// Runs on the network thread, like the rest of the game service; every change is one database
// transaction of the MarketStore, so a purchase either happens whole or not at all, and of two
// buyers of one lot exactly one gets it.
#pragma once

#include <asio.hpp>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "store/account_store.hpp"
#include "match/catalogue.hpp"
#include "net/connection.hpp"
#include "store/market_store.hpp"
#include "protocol/mod.hpp"

namespace server {

// What one connection is looking at; every market answer is this page.
struct MarketView {
  std::uint64_t page = 0;
  common::MarketSort sort = common::MarketSort::NoSort;
  common::SortDirection dir = common::SortDirection::Desc;
  std::optional<std::string> search;
};

// Sent to a player's connections: the profile (each with its own login key) and the stored
// inventory when asked, then `extra`.
struct PlayerUpdate {
  bool profile = false;
  bool inventory = false;
  std::vector<common::protocol::Packet> extra;
};

class MarketService {
 public:
  // Reaches every connection of a player except `skip` (when given).
  using UpdatePlayer =
      std::function<void(const std::string& pid, const Connection* skip, const PlayerUpdate&)>;

  // The market's requester: its connection, player, login key and view.
  struct Client {
    Connection& connection;
    const std::string& pid;
    const std::string& key;
    MarketView& view;
  };

  static constexpr std::int64_t kSweepMs = 60'000;
  static constexpr std::size_t kMaxSearchBytes = 64;

  // Sweeps expired lots and lots of goods the catalogue no longer knows, then every 60 s.
  MarketService(asio::io_context& io, AccountStore& accounts, const Catalogue& catalogue,
                std::mt19937_64& rng, std::shared_ptr<std::atomic<std::int64_t>> clock_offset_ms,
                UpdatePlayer update_player);
  MarketService(const MarketService&) = delete;
  MarketService& operator=(const MarketService&) = delete;
  ~MarketService();

  void on_request(Client c, const common::MarketFilter& filter);
  void on_search(Client c, const std::string& text);
  void on_sell(Client c, const common::SellRequestMessage& offer);
  void on_buy(Client c, const common::Id& token, const common::Id& lot_id);

  // Closes every expired lot, returning its goods and telling an online seller.
  void sweep();

  // The rules' clock: the wall clock plus the test offset.
  std::int64_t now_ms() const;

 private:
  using Packet = common::protocol::Packet;

  void schedule_sweep();
  void return_unknown_goods();
  // The view's page, or nothing after a database failure (logged).
  std::optional<Packet> page_packet(const MarketView& view);
  std::optional<Packet> profile_packet(const std::string& pid, const std::string& key);
  void error(Connection& c, common::MarketError kind);
  std::string sort_name(const common::MarketEntry& entry) const;
  std::string new_token();

  asio::steady_timer sweep_timer_;
  AccountStore& accounts_;
  const Catalogue& catalogue_;
  std::mt19937_64& rng_;
  std::shared_ptr<std::atomic<std::int64_t>> clock_offset_ms_;
  UpdatePlayer update_player_;
  std::optional<MarketStore> store_;  // absent when its statements could not be prepared
};

// The wire form of stored lots: a zlib stream of the encoded list of MarketLot.
common::expected<std::vector<std::uint8_t>, std::string> compress_lots(
    const std::vector<StoredLot>& lots);

}  // namespace server
