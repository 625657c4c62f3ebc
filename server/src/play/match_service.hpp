// Match-making and running matches on the server's network thread: the four search requests and
// their checks, the ranked and open queues, bot matches, the timers of bidding, turns and round
// pauses, routing of the engine's packets to the connection that asked, chat, disconnects, and
// the money of a match (stakes at the start, payouts, ratings and items at the end).
//
// A search and a match belong to one connection; profile and inventory changes reach every
// connection of the player. Everything the service sends goes through an outbox that is flushed
// when the handling of one event is over, so a connection closing during a send (a full queue)
// never changes a match while the service is still working on it, and each event's packets to
// one connection leave as one frame.
#pragma once

#include <asio.hpp>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "store/account_store.hpp"
#include "match/catalogue.hpp"
#include "play/chat_limits.hpp"
#include "match/match_engine.hpp"
#include "play/match_ledger.hpp"
#include "protocol/mod.hpp"
#include "match/rng.hpp"
#include "match/rules.hpp"
#include "play/search_queues.hpp"

namespace server {

// What the service needs from the connection layer.
struct MatchHost {
  // Sends one frame to a connection (ignored when it is gone).
  std::function<void(std::uint64_t connection, std::span<const common::protocol::Packet>)> send;
  // The player's profile packet for each of his connections, each with that login's key.
  std::function<std::vector<std::pair<std::uint64_t, common::protocol::Packet>>(
      const Account& account)>
      profiles;
  // The connections where the player is logged in.
  std::function<std::vector<std::uint64_t>(const std::string& pid)> connections;
  // The player's stored inventory as one packet, or nothing on a database error.
  std::function<std::optional<common::protocol::Packet>(const std::string& pid)> inventory;
};

enum class SearchMode { Ranked, Open, Bot, RandomBot };

struct MatchServiceSettings {
  std::uint64_t seed = 0;  // match k plays with seed + k
  MatchTimings timings;
  std::shared_ptr<std::atomic<std::int64_t>> clock_offset_ms;  // may be null
};

class MatchService {
 public:
  MatchService(asio::io_context& io, AccountStore& store, const Catalogue& catalogue,
               MatchServiceSettings settings, MatchHost host);
  ~MatchService();
  MatchService(const MatchService&) = delete;
  MatchService& operator=(const MatchService&) = delete;

  // Gives back the stakes of matches that a stop or crash cut short.
  void refund_open_stakes();

  void on_search(std::uint64_t connection, const std::string& pid, SearchMode mode,
                 common::Rarity difficulty);
  void on_cancel(std::uint64_t connection);
  void on_bid(std::uint64_t connection, const common::GamePlayerBidMessage& bid);
  void on_play(std::uint64_t connection, const common::Id& match_id,
               const common::IncomingCard& card);
  void on_pass(std::uint64_t connection, const common::Id& match_id);
  void on_surrender(std::uint64_t connection);
  void on_chat(std::uint64_t connection, const common::Id& match_id,
               const common::ChatMessage& message);
  // A closed connection's seat is held for the reconnection grace (the match goes on as if the
  // player were idle); with no grace the match ends at once, as a surrender would.
  void on_disconnect(std::uint64_t connection);
  // A login on `connection`: when the player's seat is held, it moves to this connection and the
  // packets that put the client back at the table are returned, to follow the login's answers in
  // the same frame. Empty otherwise.
  std::vector<common::protocol::Packet> on_login(std::uint64_t connection, const std::string& pid);
  // Drops every match and search without settling them (the stakes stay for the next start).
  void shutdown();

  std::size_t open_matches() const { return matches_.size(); }
  std::uint64_t finished_matches() const { return finished_; }

 private:
  struct Seat {
    std::string pid;               // a bot's id starts with "#bot-"
    std::uint64_t connection = 0;  // 0 for a bot, or once the player's connection closed
    bool bot = false;
    ChatRate chat;
    bool held = false;       // the connection closed; the player may come back
    std::uint64_t drops = 0;  // names the grace timer of the latest drop
  };
  struct Match;
  using Packet = common::protocol::Packet;
  using MatchPtr = std::unique_ptr<Match>;
  using Deck = std::vector<std::pair<common::Id, common::Rarity>>;

  std::int64_t now_ms() const;
  Match* match_of_connection(std::uint64_t connection);
  Match* find_match(const std::string& id);
  std::optional<int> seat_of(const Match& m, std::uint64_t connection) const;

  // Search checks 2 (when `deck` is given) and 3 (PvP); the refusal is queued when false.
  bool deck_and_gold_ok(std::uint64_t connection, const std::string& pid, bool pvp, Deck* deck);
  common::PlayerPublicProfile public_profile(const std::string& pid);
  void pair_searchers();
  void schedule_ranked_tick();
  std::string match_id(std::uint64_t run_number);
  void start_pvp(const Searcher& first, const Searcher& second, QueueKind kind, Deck deck0,
                 Deck deck1);
  void start_bot(std::uint64_t connection, const std::string& pid, common::Rarity difficulty,
                 bool random_deck, Deck own_deck);
  void open_match(MatchPtr match);

  // Every engine output goes through here: its packets are routed, stakes are taken when the
  // bids settle, the match is settled when it ends, and the timers follow the new state.
  void apply(Match& m, MatchOutput out);
  void take_stakes(Match& m);
  void arm_deadline(Match& m);
  void schedule_bot(Match& m);
  void on_deadline(const std::string& match_id);
  void on_bot_turn(const std::string& match_id);
  void quit(Match& m, int seat);
  void hold(Match& m, int seat);
  void on_grace_over(const std::string& match_id, int seat, std::uint64_t drop);
  // Cancel or surrender: the connection's seat leaves its match, if it has one.
  void quit_match_of(std::uint64_t connection, std::string_view what);
  void finish(Match& m);
  void erase(Match& m);
  void send_profile(const std::string& pid);

  void queue(std::uint64_t connection, Packet packet);
  void flush();

  asio::io_context& io_;
  AccountStore& store_;
  const Catalogue& catalogue_;
  MatchServiceSettings settings_;
  MatchHost host_;
  std::optional<MatchLedger> ledger_;
  SearchQueues queues_;
  asio::steady_timer ranked_tick_;
  bool ranked_tick_armed_ = false;
  std::map<std::string, MatchPtr> matches_;                       // by match id
  std::unordered_map<std::uint64_t, std::string> by_connection_;  // connection -> match id
  std::unordered_map<std::string, std::string> by_player_;        // pid -> match id
  std::uint64_t next_match_ = 1;
  std::uint64_t finished_ = 0;
  std::vector<std::pair<std::uint64_t, std::vector<Packet>>> outbox_;
};

}  // namespace server
