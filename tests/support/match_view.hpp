// What a player's client shows of a match after handling a list of packets: the real match
// screen logic (on a recording host, without a window) is fed the packets in one update, and the
// table, scores, bank, rounds, turn and bidding state it then holds are taken out as one value.
// Two views compare equal when the screen would show the same match; the hand and deck are
// compared as sets, as their order on screen is the client's own.
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common.hpp"
#include "debug_text.hpp"
#include "match_host_fake.hpp"
#include "protocol/mod.hpp"
#include "scene/pvp/pvp_scene.hpp"

namespace test_support {

struct ClientMatchView {
  using Cards = std::vector<std::pair<std::string, common::Card>>;
  std::uint8_t phase = 0;
  std::optional<common::Id> table_id;
  std::uint32_t round = 0;
  std::vector<common::GameResult> round_results;
  bool round_ended = false;
  std::optional<common::RoundAbility> round_ability;
  std::int64_t bank = 0;
  common::Id turn_pid;
  std::int64_t move_end = 0;
  bool enemy_has_bid = false;
  std::optional<common::PlayerPublicProfile> player_profile, enemy_profile;
  std::optional<common::Id> player_id, enemy_id;
  std::optional<std::pair<std::string, common::Card>> hero;
  Cards player_row, player_hand, player_deck, enemy_row;
  std::vector<std::string> enemy_hand, enemy_deck;
  std::int64_t player_score = 0, enemy_score = 0;

  bool operator==(const ClientMatchView&) const = default;

  std::string text() const {
    const auto cards = [](const Cards& list) {
      std::string out;
      for (const auto& [id, card] : list)
        out += " " + id + "=" + card.id.str() + "(" + std::to_string(card.attack) + "+" +
               std::to_string(card.attack_buff) + "/" + std::to_string(card.debuff) + "+" +
               std::to_string(card.debuff_buff) + ")";
      return out;
    };
    const auto ids = [](const std::vector<std::string>& list) {
      std::string out;
      for (const auto& id : list) out += " " + id;
      return out;
    };
    std::string results;
    for (const auto& r : round_results) results += " " + common::debug_string(r);
    return "phase " + std::to_string(phase) + ", round " + std::to_string(round) + " ended " +
           std::to_string(round_ended) + ", results" + results + "\nbank " + std::to_string(bank) +
           ", turn " + turn_pid.str() + " until " + std::to_string(move_end) + ", enemy bid " +
           std::to_string(enemy_has_bid) + ", scores " + std::to_string(player_score) + ":" +
           std::to_string(enemy_score) + ", hero " + (hero ? hero->first : "none") +
           "\nplayer row" + cards(player_row) + "\nplayer hand" + cards(player_hand) + "\nplayer deck" +
           cards(player_deck) + "\nenemy row" + cards(enemy_row) + "\nenemy hand" + ids(enemy_hand) +
           "\nenemy deck" + ids(enemy_deck) + "\n";
  }
};

// Feeds `packets` to a fresh match screen of player `me` in one update and reads what it shows.
inline ClientMatchView client_view(const std::string& me, const std::vector<common::protocol::Packet>& packets) {
  namespace pvp = client::scene::pvp;
  auto host = std::make_unique<match_test::FakeHost>();
  host->me = common::Id(me);
  pvp::PvpScene scene(nullptr, std::move(host), client::animation::Random{5});
  {
    std::lock_guard lock(scene.packet_lock);
    scene.packet_queue.assign(packets.begin(), packets.end());
  }
  scene.update(0.0f);
  return scene.with_state([](const pvp::MatchState& s) {
    ClientMatchView v;
    const auto cards = [](const client::ClientCollection& list, bool sorted) {
      ClientMatchView::Cards out;
      for (const client::ClientCard& c : list) out.emplace_back(c.id, c.card);
      if (sorted) std::sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
      return out;
    };
    const auto ids = [](const client::ClientCollection& list) {
      std::vector<std::string> out;
      for (const client::ClientCard& c : list) out.push_back(c.id);
      std::sort(out.begin(), out.end());
      return out;
    };
    v.phase = s.phase;
    v.table_id = s.table_id;
    v.round = s.round;
    v.round_results = s.round_results;
    v.round_ended = s.round_ended;
    v.round_ability = s.round_ability;
    v.bank = s.bank;
    v.turn_pid = s.turn.pid;
    v.move_end = s.turn.move_end;
    v.enemy_has_bid = s.phase == pvp::kPhaseBidding && s.enemy_has_bid;  // shown by the bid window only
    v.player_profile = s.player_profile;
    v.enemy_profile = s.enemy_profile;
    v.player_id = s.table.player.player_id;
    v.enemy_id = s.table.enemy.player_id;
    if (s.table.player.hero) v.hero = std::pair{s.table.player.hero->id, s.table.player.hero->card};
    v.player_row = cards(s.table.player.row, false);
    v.player_hand = cards(s.table.player.hand, true);
    v.player_deck = cards(s.table.player.deck, true);
    v.enemy_row = cards(s.table.enemy.row, false);
    v.enemy_hand = ids(s.table.enemy.hand);
    v.enemy_deck = ids(s.table.enemy.deck);
    v.player_score = s.table.player.score;
    v.enemy_score = s.table.enemy.score;
    return v;
  });
}

}  // namespace test_support
