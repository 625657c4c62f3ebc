// One match of two seats, as a pure state machine: bidding, three rounds of turns, card effects,
// round abilities, and the end of the match. It does no I/O and reads no clock: every input
// carries `now` (wall-clock milliseconds), and every input returns the packets each seat must be
// sent, in order, already projected for that viewer (a player never learns which of his hand
// cards an enemy buff hit, nor the data of enemy cards he has not seen).
//
// The engine is a value: copying it copies the whole table and its random generator, which is how
// bots look ahead. All randomness comes from one Rng seeded at creation, so the same seed and the
// same inputs give the same packets byte for byte.
//
// The service around it (game_service) owns the connections, the timers and the database. Its
// part of the protocol:
//   - create the engine, call start(now) and send the GameFound packets;
//   - arm a timer for deadline() after every call and call timeout(now) when it fires (the engine
//     ignores a timeout that is not due yet);
//   - forward bids, plays, passes and surrenders of the seat's connection (the match id already
//     checked); a bid above a PvP player's gold is refused by the service, not passed on;
//   - when an output says `bids_settled`, take the stakes (PvP), then call begin_rounds(now), or
//     abort(now) when a stake cannot be paid;
//   - when an output says `finished`, read result() and send each seat its GameFinished.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "match/catalogue.hpp"
#include "common.hpp"
#include "protocol/mod.hpp"
#include "match/rng.hpp"
#include "match/rules.hpp"

namespace server {

enum class MatchPhase : std::uint8_t {
  Created,     // before start()
  Bidding,     // GameFound sent, bids awaited
  Settled,     // both bids known: the service takes the stakes, then begin_rounds() or abort()
  Playing,     // a round is running
  RoundPause,  // between a round's end and the next round's start
  RoundOver,   // look-ahead copies only: the round would end here; nothing more happens
  Finished,
};

enum class DeadlineKind : std::uint8_t { Bid, Turn, RoundPause };

// When the service's timer must fire (slack included) and what it is for.
struct MatchDeadline {
  DeadlineKind kind = DeadlineKind::Turn;
  std::int64_t fire_at_ms = 0;
  bool operator==(const MatchDeadline&) const = default;
};

// A time as GameFound's bid_timeout counts it: whole seconds rounded up, at least one.
inline std::int64_t whole_seconds(std::int64_t ms) { return std::max<std::int64_t>(1, (ms + 999) / 1000); }

struct MatchOutput {
  std::array<std::vector<common::protocol::Packet>, 2> packets;  // for seat 0 and seat 1, in order
  bool bids_settled = false;  // the match awaits its stakes (see the protocol above)
  bool finished = false;      // the match ended during this input: result() is ready
};

enum class MatchEnding : std::uint8_t {
  Decided,  // best of three won
  Drawn,    // equal round wins after three rounds
  Forfeit,  // surrender, cancel or disconnect after the start
  Aborted,  // ended in bidding or before its stakes were paid: nothing is paid or counted
};

struct MatchResult {
  MatchEnding ending = MatchEnding::Aborted;
  std::optional<int> winner;   // seat
  std::optional<int> quitter;  // seat, for a forfeit
  common::GameResult result;   // GameFinished.result
  std::int64_t stake = 0;      // each seat's stake; 0 when the bids never settled
  std::int64_t bank = 0;       // the bank at the end
  std::array<int, 2> round_wins{};
};

// What a seat may do on its turn; bots enumerate these.
struct MatchAction {
  enum class Kind : std::uint8_t { PlayCard, PlayHero, Pass };
  Kind kind = Kind::Pass;
  common::Id card;  // table id for PlayCard and PlayHero
  bool operator==(const MatchAction&) const = default;
};

// A card of the table with its current data.
struct TableCardView {
  common::Id id;  // table id ("t12")
  common::Card card;
};

struct MatchSeatSetup {
  common::PlayerPublicProfile profile;  // as GameFound shows it; its id is the seat's pid
  std::vector<std::pair<common::Id, common::Rarity>> deck;  // one entry per copy
  // A deck drawn from the collectable cards with this difficulty's rarity mix instead of `deck`
  // (bots, and both sides of a random-deck bot match).
  std::optional<common::Rarity> random_deck;
  bool human = true;  // a bot seat is sent nothing
};

struct MatchSetup {
  std::string id;  // "m7"
  std::uint64_t seed = 0;
  const Catalogue* catalogue = nullptr;  // outlives the match
  MatchTimings timings;
  std::array<MatchSeatSetup, 2> seats;  // seat 0 entered the search first
};

// Test hook: a table laid out card by card, in the middle of a round, without drawing from the
// random generator.
struct TablePlace {
  enum class Where : std::uint8_t { Deck, Hand, Row };
  common::Id table_id;  // "t<number>"
  common::Card card;    // also the data it gets back at a round start
  int owner = 0;
  Where where = Where::Hand;
};

struct TableHero {
  common::Id table_id;
  common::Card card;
  bool played = false;
};

struct TableSetup {
  std::string id = "m1";
  std::uint64_t seed = 1;
  const Catalogue* catalogue = nullptr;
  MatchTimings timings;
  std::array<common::PlayerPublicProfile, 2> profiles;
  std::vector<TablePlace> cards;  // rows take their cards in this order
  std::array<std::optional<TableHero>, 2> heroes;
  std::int64_t bank = 100;  // also the base of the bank cap
  // Round abilities of rounds 1, 2, 3; none means the round has no ability.
  std::array<std::optional<common::RoundAbility>, 3> abilities;
  int round = 1;
  int round_one_starter = 0;
  int turn = 0;  // whose turn it is now
  std::array<bool, 2> passed{};
  std::array<int, 2> round_wins{};
  std::vector<common::GameResult> round_results;  // of the rounds before `round`
};

class MatchEngine {
 public:
  // Draws, in this order: generated decks (seat 0 first), seat 0's shuffle, seat 1's shuffle, the
  // round abilities and their parameters. Heroes are chosen without randomness.
  explicit MatchEngine(MatchSetup setup);
  static MatchEngine from_table(TableSetup setup, std::int64_t now);

  // --- Inputs (seat = 0 or 1). Each returns what to send; invalid inputs return nothing, except
  // a refused play, which answers its sender as the client needs.
  MatchOutput start(std::int64_t now);                          // GameFound, bid deadline
  MatchOutput bid(int seat, std::int64_t amount, std::int64_t now);
  MatchOutput begin_rounds(std::int64_t now);                   // after the stakes: GameStarted, round 1
  MatchOutput play(int seat, const common::IncomingCard& card, std::int64_t now);
  MatchOutput pass(int seat, std::int64_t now);
  MatchOutput timeout(std::int64_t now);                        // the deadline's timer fired
  // Surrender, cancel or disconnect: an abort in bidding, a forfeit afterwards.
  MatchOutput surrender(int seat, std::int64_t now);
  MatchOutput abort(std::int64_t now);                          // stakes could not be paid
  MatchOutput act(int seat, const MatchAction& action, std::int64_t now);

  // --- State
  const std::string& id() const { return id_; }
  MatchPhase phase() const { return phase_; }
  std::optional<MatchDeadline> deadline() const { return deadline_; }
  const common::PlayerPublicProfile& profile(int seat) const { return seats_[seat].profile; }
  bool is_human(int seat) const { return seats_[seat].human; }
  std::optional<int> seat_of(std::string_view pid) const;
  std::optional<std::int64_t> bid_of(int seat) const { return seats_[seat].bid; }
  std::int64_t stake() const { return stake_; }
  std::int64_t bank() const { return bank_; }
  int round() const { return round_; }
  int turn_seat() const { return turn_; }
  std::int64_t move_end() const { return move_end_; }
  bool has_passed(int seat) const { return seats_[seat].passed; }
  int round_wins(int seat) const { return seats_[seat].round_wins; }
  const std::vector<common::GameResult>& round_results() const { return round_results_; }
  const common::RoundAbility* ability(int round) const;  // null when none (round 1..3)
  const MatchResult& result() const { return result_; }  // valid once finished

  // Σ attack of the own row − Σ debuff of the other row.
  std::int64_t score(int seat) const;
  std::int64_t margin(int seat) const { return score(seat) - score(1 - seat); }
  std::vector<TableCardView> hand(int seat) const;  // by table number
  std::vector<TableCardView> row(int seat) const;   // in row order
  std::vector<TableCardView> deck(int seat) const;  // by table number
  std::optional<TableCardView> hero(int seat) const;  // the unplayed hero
  // The seat's candidates on its turn: hand cards by table number, the unplayed hero, then Pass.
  // Empty when it is not the seat's turn.
  std::vector<MatchAction> legal_actions(int seat) const;

  // --- Look-ahead
  // One output of the match's generator, which seeds a look-ahead copy.
  std::uint64_t draw_seed() { return rng_.next(); }
  // A copy that draws from Rng(seed), builds no packets and stops where the round would end
  // (phase RoundOver), so an action is judged on the final rows.
  MatchEngine simulation(std::uint64_t seed) const;

  // --- Resuming (resync.cpp)
  // What puts a returning seat's client back at the table, as one frame: GameFound, then (after
  // bidding) GameStarted, each finished round's start and end, the running round's start, its rows
  // and bank, the passes, and the running turn with its unchanged deadline (or the round's end in
  // the pause). Rebuilt from the table as it stands, with nothing the seat could not see before.
  // Empty for a bot seat and for a match that has not started or is over.
  std::vector<common::protocol::Packet> resync(int seat, std::int64_t now) const;

 private:
  enum class Place : std::uint8_t { Gone, Deck, Hand, Row, Hero };

  struct TableCard {
    common::Id id;
    std::shared_ptr<const common::Card> dealt;  // the data it entered the match with
    common::Card data;
    int owner = 0;
    Place place = Place::Gone;
    std::int64_t calc_attack = 0;  // the part of attack_buff owned by the calc pass
    std::int64_t calc_debuff = 0;
    bool penalty = false;
  };

  struct Seat {
    common::PlayerPublicProfile profile;
    bool human = true;
    std::vector<std::uint32_t> row;   // card numbers in row order
    std::vector<std::uint32_t> hand;  // ascending
    std::vector<std::uint32_t> deck;  // ascending
    std::uint32_t hero = 0;           // 0: none
    bool hero_played = false;
    std::optional<std::int64_t> bid;
    bool passed = false;
    int round_wins = 0;
    bool score_reward_given = false;
    std::optional<std::int64_t> last_refusal_title_ms;
  };

  // Where an effect's consequence runs after the effect itself.
  struct FollowUp {
    enum class Kind : std::uint8_t { Touch, Retrigger, PlayedOnPlay };
    Kind kind;
    std::uint32_t card;
  };

  MatchEngine() = default;

  // Table primitives (match_engine.cpp).
  TableCard& card(std::uint32_t n) { return cards_[n]; }
  const TableCard& card(std::uint32_t n) const { return cards_[n]; }
  std::optional<std::uint32_t> number_of(const common::Id& id) const;
  std::uint32_t new_card(std::shared_ptr<const common::Card> dealt, int owner);
  common::Location location(Place place, int seat) const;
  void take_out(std::uint32_t n);
  void put(std::uint32_t n, Place place, int owner);  // appends to a row, sorted into a hand or deck
  // Moves a card and emits the per-viewer MoveCard/MoveCardReveal.
  void move(std::uint32_t n, Place place, int owner);
  void draw(int seat);  // one random card of the deck into the hand
  // Changes a card's numbers; CP to both when it is in a row, CH to its owner in a hand.
  void change(std::uint32_t n, const common::ChangeCard& change);
  void spawn(std::uint32_t n, const common::Location& from);  // a new card already in a row
  void destroy(std::uint32_t n);
  void set_bank(std::int64_t bank);
  void emit(int viewer, common::GameMutation mutation);
  void emit_both(const common::GameMutation& mutation);
  void flush_batch();
  void send(int seat, common::protocol::Packet packet);
  void send_both(const common::protocol::Packet& packet);
  bool in_row(std::uint32_t n) const { return n != 0 && cards_[n].place == Place::Row; }
  bool same_kind(const common::Card& a, const common::Card& b) const;

  // Flow (match_engine.cpp).
  void settle_bids();
  void start_round(std::int64_t now);
  void start_turn(int seat, std::int64_t now);
  void advance_turn(int actor, std::int64_t now);
  void end_round(std::int64_t now);
  void finish(MatchEnding ending, std::optional<int> winner, std::optional<int> quitter);
  MatchOutput refuse(int seat, std::string_view text, std::int64_t now);
  // The messages of a seat's own view, shared by the live match and its resync.
  common::GameStartedMessage started_message(int seat, common::GameNextTurnMessage turn) const;
  common::GameRoundStartMessage round_start_message(int seat) const;
  MatchOutput take_output();
  void enter_row(std::uint32_t n, int owner);  // a played card: entry, aura

  // Triggers and effects (effects.cpp).
  void fire(std::uint32_t n, int depth);  // the card's own effect at its current rarity
  void resolve(std::uint32_t source, const common::CardEffect& effect, int depth);
  void apply_effect(std::uint32_t source, const common::CardEffect& effect, std::vector<FollowUp>& follow);
  void fire_on_play(std::uint32_t n);
  void fire_on_enemy_play(int acting_seat);
  void fire_each_turn(int seat);
  void fire_on_round_start();
  void calc_pass();
  std::vector<std::uint32_t> own_pool(std::uint32_t source) const;
  std::int64_t computed_value(std::uint32_t source, const common::CardEffect& effect) const;
  void change_self(std::uint32_t source, const common::ChangeCard& change);
  void summon(const common::Id& card_type, int owner, common::Rarity rarity);

  // Round abilities (round_abilities.cpp).
  void choose_abilities();
  void ability_round_start();
  void ability_aura(std::uint32_t n);
  void score_check();
  void after_action();  // calc pass, then score check

  std::string id_;
  const Catalogue* catalogue_ = nullptr;
  MatchTimings timings_;
  Rng rng_{0};
  MatchPhase phase_ = MatchPhase::Created;
  bool simulation_ = false;  // a look-ahead copy: no packets, stops where the round would end
  std::vector<TableCard> cards_;  // index = table number; 0 unused
  std::array<Seat, 2> seats_;
  std::array<std::optional<common::RoundAbility>, 3> abilities_;
  std::shared_ptr<const common::Card> penalty_;
  std::int64_t stake_ = 0;
  std::int64_t bank_ = 0;
  std::int64_t opening_bank_ = 0;  // as GameStarted showed it
  std::int64_t bank_cap_ = 0;
  int round_ = 0;
  int round_one_starter_ = 0;
  int turn_ = 0;
  std::int64_t move_end_ = 0;
  int announced_turn_ = 0;  // the seat the last GameNextTurn named (until move_end_)
  std::optional<MatchDeadline> deadline_;
  std::vector<common::GameResult> round_results_;
  MatchResult result_;
  std::array<std::vector<common::GameMutation>, 2> batch_;  // the GameStateMutation being built
  MatchOutput out_;
};

}  // namespace server
