// The resync frame of a returning player (see MatchEngine::resync): the running match told again
// with the packets the client already handles, so a client that lost its connection rebuilds its
// table through its ordinary packet handling.
#include "match/match_engine.hpp"

namespace server {

using Packet = common::protocol::Packet;

std::vector<Packet> MatchEngine::resync(int seat, std::int64_t now) const {
  std::vector<Packet> out;
  if (seat < 0 || seat > 1 || !seats_[seat].human || simulation_) return out;
  const bool bidding = phase_ == MatchPhase::Bidding || phase_ == MatchPhase::Settled;
  if (!bidding && phase_ != MatchPhase::Playing && phase_ != MatchPhase::RoundPause) return out;
  const Seat& other = seats_[1 - seat];

  common::GameFoundMessage found;
  found.id = id_;
  for (const Seat& s : seats_) found.profiles.insert_or_assign(s.profile.id, s.profile);
  found.bid_timeout = whole_seconds(timings_.bid_ms);
  if (bidding && deadline_ && deadline_->kind == DeadlineKind::Bid)
    found.bid_timeout = whole_seconds(deadline_->fire_at_ms - timings_.slack_ms - now);  // what is left
  out.push_back(Packet::GameFound{std::move(found)});
  if (bidding) {
    // His own bid stands; the protocol has no packet that tells his client so.
    if (other.bid) out.push_back(Packet::GameEnemyPlacedBid{});
    return out;
  }

  out.push_back(Packet::GameStarted{started_message(seat, {seats_[announced_turn_].profile.id, move_end_})});
  // Finished rounds: a start and its end each, so the client counts the rounds and fills its round
  // table; the start closes the round window the end opened.
  const auto finished = static_cast<int>(round_results_.size()) - (phase_ == MatchPhase::RoundPause ? 1 : 0);
  for (int k = 1; k <= finished; ++k) {
    common::GameRoundStartMessage empty;
    const common::RoundAbility* a = ability(k);
    empty.round_ability = a ? *a : common::RoundAbility{};
    out.push_back(Packet::GameRoundStart{std::move(empty)});
    out.push_back(Packet::GameRoundEnd{round_results_[static_cast<std::size_t>(k - 1)]});
  }

  out.push_back(Packet::GameRoundStart{round_start_message(seat)});
  std::vector<common::GameMutation> table;
  for (int s : {seat, 1 - seat})
    for (std::uint32_t n : seats_[s].row)
      table.push_back(common::GameMutation::SpawnCard{cards_[n].id, cards_[n].data, location(Place::Row, s),
                                                      common::Location::Void{}});
  if (bank_ != opening_bank_) table.push_back(common::GameMutation::NewBank{bank_});
  if (!table.empty()) out.push_back(Packet::GameStateMutation{std::move(table)});

  for (const Seat& s : seats_)
    if (s.passed) out.push_back(Packet::GamePlayerPassed{s.profile.id});
  if (phase_ == MatchPhase::RoundPause)
    out.push_back(Packet::GameRoundEnd{round_results_.back()});
  else
    out.push_back(Packet::GameNextTurn{common::GameNextTurnMessage{seats_[announced_turn_].profile.id, move_end_}});
  return out;
}

}  // namespace server
