// A scripted player for match tests: logs in over a RawClient, bids, and on each of its turns
// plays its hand card with the lowest table number (or passes when it holds none), following its
// hand through the server's mutations. Several players are driven from one thread with pump().
#pragma once

#include <algorithm>
#include <chrono>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "raw_client.hpp"
#include "server_harness.hpp"

namespace test_support {

class MatchPlayer {
 public:
  MatchPlayer(std::uint16_t port, std::string pid) : client(port), pid(std::move(pid)) {}

  bool log_in() {
    auto r = login(client, pid, "k", "Name " + pid);
    if (!r) return false;
    profile = r->profile;
    return true;
  }

  // Handles every packet that arrives within `wait`; true when anything came.
  bool pump(std::chrono::milliseconds wait = std::chrono::milliseconds(5)) {
    bool any = false;
    while (auto p = client.receive(wait)) {
      any = true;
      handle(*p);
      wait = std::chrono::milliseconds(1);
    }
    return any;
  }

  bool finished() const { return finished_message.has_value(); }

  // Orders of the script.
  std::int64_t bid = 10;        // 0: never bids
  bool plays_cards = true;      // false: passes on every turn
  bool acts = true;             // false: stays idle (the turn timer acts)

  RawClient client;
  std::string pid;
  common::PlayerProfile profile;
  std::string match_id;
  std::set<std::string> hand;
  std::vector<Packet> received;
  std::optional<common::GameStartedMessage> started;
  std::optional<common::GameFinishedMessage> finished_message;
  int turns = 0;

 private:
  static std::uint64_t table_number(const std::string& id) {
    return id.size() > 1 ? std::stoull(id.substr(1)) : 0;
  }

  void apply(const common::GameMutation& m) {
    const auto into = [&](const common::Id& card, const common::Location& to) {
      const auto* h = to.get_if<common::Location::Hand>();
      if (h && h->player == pid) hand.insert(card.str());
      else hand.erase(card.str());
    };
    if (const auto* mv = m.get_if<common::GameMutation::MoveCard>()) into(mv->card, mv->to);
    else if (const auto* rv = m.get_if<common::GameMutation::MoveCardReveal>()) into(rv->card, rv->to);
    else if (const auto* d = m.get_if<common::GameMutation::DestroyCard>()) hand.erase(d->card.str());
  }

  void handle(const Packet& p) {
    received.push_back(p);
    if (const auto* f = p.get_if<Packet::GameFound>()) {
      match_id = f->value.id.str();
      if (bid > 0 && acts)
        client.send(Packet{Packet::GamePlayerPlaceBid{common::GamePlayerBidMessage{f->value.id, bid}}});
    } else if (const auto* s = p.get_if<Packet::GameStarted>()) {
      started = s->value;
    } else if (const auto* r = p.get_if<Packet::GameRoundStart>()) {
      hand.clear();
      for (const auto& [id, card] : r->value.player_hand.map) hand.insert(id.str());
    } else if (const auto* m = p.get_if<Packet::GameStateMutation>()) {
      for (const auto& mutation : m->value) apply(mutation);
    } else if (const auto* t = p.get_if<Packet::GameNextTurn>()) {
      if (t->value.pid != pid || !acts) return;
      ++turns;
      if (plays_cards && !hand.empty()) {
        const auto first = *std::min_element(hand.begin(), hand.end(), [](const auto& a, const auto& b) {
          return table_number(a) < table_number(b);
        });
        client.send(Packet{Packet::GamePlayCard{common::Id(match_id), common::IncomingCard{
                                                    common::IncomingCard::Card{common::Id(first)}}}});
      } else {
        client.send(Packet{Packet::GamePlayPass{common::Id(match_id)}});
      }
    } else if (const auto* g = p.get_if<Packet::GameFinished>()) {
      finished_message = g->value;
    }
  }
};

// The packets of variant T among `packets`, in order.
template <class T>
std::vector<T> all_of(const std::vector<Packet>& packets) {
  std::vector<T> out;
  for (const auto& p : packets)
    if (const auto* hit = p.get_if<T>()) out.push_back(*hit);
  return out;
}

// Pumps the players until all have finished or `limit` passes; true when all finished.
inline bool play_out(std::initializer_list<MatchPlayer*> players,
                     std::chrono::milliseconds limit = std::chrono::seconds(60)) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < deadline) {
    bool all = true;
    for (auto* p : players) {
      p->pump();
      all = all && p->finished();
    }
    if (all) return true;
  }
  return false;
}

}  // namespace test_support
