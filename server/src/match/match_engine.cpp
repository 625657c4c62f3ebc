// The match's table, its flow from bidding to the last round, and what each viewer is told.
#include "match/match_engine.hpp"

#include <algorithm>
#include <map>
#include <stdexcept>
#include <utility>

#include "game.hpp"

namespace server {

namespace {

using common::Card;
using common::CardKind;
using common::ChangeCard;
using common::GameMutation;
using common::Id;
using common::Location;
using common::Rarity;
using Packet = common::protocol::Packet;

// A seat gets at most one refusal title per two seconds. Faster refusals only get the empty
// mutation.
constexpr std::int64_t kRefusalTitleGapMs = 2'000;
constexpr std::string_view kNotYourTurn = "Not your turn";
constexpr std::string_view kCannotBePlayed = "That card cannot be played";
constexpr std::string_view kPenaltyId = "Penalty";

// For example, 5 becomes "t5". parse_table_id accepts exactly this form, so ids round-trip.
std::string table_id(std::uint32_t number) { return "t" + std::to_string(number); }

// The table number of "t<number>", or nothing for any other text.
std::optional<std::uint32_t> parse_table_id(const Id& id) {
  const std::string& text = id.str();
  // This rejects a bare "t", any leading zero (so "t0" and "t012" fail) and more than nine digits.
  // Every accepted id is then the exact text table_id would produce.
  if (text.size() < 2 || text.size() > 10 || text[0] != 't' || text[1] == '0') return std::nullopt;
  std::uint64_t number = 0;
  for (std::size_t i = 1; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') return std::nullopt;
    number = number * 10 + static_cast<std::uint64_t>(text[i] - '0');
  }
  if (number == 0 || number > 0xFFFF'FFFFull) return std::nullopt;
  return static_cast<std::uint32_t>(number);
}

// Any value above Legendary's is rejected.
bool valid_rarity(Rarity rarity) { return static_cast<unsigned>(rarity) <= static_cast<unsigned>(Rarity::Legendary); }

// The rarity a generated deck card gets from a roll of 0..99 at a bot difficulty.
Rarity generated_rarity(Rarity difficulty, std::uint64_t roll) {
  // The roll is 0..99. At Rare difficulty 75 give Normal and 25 give Rare. At Epic, 20 give
  // Normal, 30 give Rare and 50 give Epic. Normal and Legendary difficulty ignore the roll.
  switch (difficulty) {
    case Rarity::Normal: return Rarity::Normal;
    case Rarity::Rare: return roll < 75 ? Rarity::Normal : Rarity::Rare;
    case Rarity::Epic: return roll < 20 ? Rarity::Normal : roll < 50 ? Rarity::Rare : Rarity::Epic;
    case Rarity::Legendary: return Rarity::Legendary;
  }
  return Rarity::Normal;
}

bool has_kind_besides_hero_and_special(const Card& card, CardKind kind) {
  // Hero and Special never count as a shared kind, even when the card has them.
  return kind != CardKind::Hero && kind != CardKind::Special && card.kinds.contains(kind);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Creation

MatchEngine::MatchEngine(MatchSetup setup)
    : id_(std::move(setup.id)), catalogue_(setup.catalogue), timings_(setup.timings), rng_(setup.seed) {
  if (catalogue_ == nullptr) throw std::invalid_argument("a match needs a catalogue");
  // Slot 0 is never a card, so a hero number of 0 means no hero, and table ids start at t1.
  cards_.resize(1);
  // Without a "Penalty" card in the catalogue, penalty_ stays empty and turn timeouts add no
  // penalty card.
  if (const Card* penalty = catalogue_->find_card(kPenaltyId)) {
    Card dealt = *penalty;
    dealt.rarity = Rarity::Normal;
    penalty_ = std::make_shared<const Card>(std::move(dealt));
  }
  for (int s = 0; s < 2; ++s) {
    seats_[s].profile = setup.seats[s].profile;
    seats_[s].human = setup.seats[s].human;
  }

  std::array<std::vector<std::pair<Id, Rarity>>, 2> decks;
  for (int s = 0; s < 2; ++s) {
    const auto& seat = setup.seats[s];
    if (!seat.random_deck) {
      decks[s] = seat.deck;
      continue;
    }
    const auto& pool = catalogue_->collectable();
    // With no collectable cards, a random-deck seat starts with an empty deck.
    if (pool.empty()) continue;
    for (int i = 0; i < rules::kDeckSize; ++i) {
      // Cards are picked with repetition, kDeckSize picks in all, each with its own rarity roll.
      const Card* picked = pool[rng_.below(pool.size())];
      decks[s].emplace_back(picked->id, generated_rarity(*seat.random_deck, rng_.below(100)));
    }
  }

  // Cards of one type and rarity share their dealt data.
  std::map<std::pair<Id, Rarity>, std::shared_ptr<const Card>> dealt_cache;
  auto dealt_of = [&](const Card& type, Rarity rarity) {
    // Equal type and rarity map to one shared dealt card, and each deck card copies its data from
    // it.
    auto& slot = dealt_cache[{type.id, rarity}];
    if (!slot) {
      Card dealt = type;
      dealt.rarity = rarity;
      dealt.attack_ids.clear();
      dealt.debuff_ids.clear();
      slot = std::make_shared<const Card>(std::move(dealt));
    }
    return slot;
  };

  for (int s = 0; s < 2; ++s) {
    auto& deck = decks[s];
    // Entries with an unknown card id or an out-of-range rarity are dropped silently.
    std::erase_if(deck, [&](const auto& entry) {
      return !valid_rarity(entry.second) || catalogue_->find_card(entry.first.str()) == nullptr;
    });
    // Sorting first makes the dealt order depend only on the seed and the deck's contents, not on
    // the order the deck was submitted in.
    std::sort(deck.begin(), deck.end());
    rng_.shuffle(deck);
    for (const auto& [type, rarity] : deck) {
      const std::uint32_t n = new_card(dealt_of(*catalogue_->find_card(type.str()), rarity), s);
      put(n, Place::Deck, s);
    }
  }

  // Heroes: the listed hero sharing a kind with the most deck cards; ties to the earlier one.
  for (int s = 0; s < 2; ++s) {
    const Card* best = nullptr;
    // Starting below zero means the first listed hero wins even when it shares a kind with no deck
    // card.
    int best_count = -1;
    for (const Card& candidate : catalogue_->cards()) {
      if (!candidate.listed || !candidate.kinds.contains(CardKind::Hero)) continue;
      int count = 0;
      for (std::uint32_t n : seats_[s].deck) {
        const Card& dealt = *cards_[n].dealt;
        const bool shares = std::ranges::any_of(candidate.kinds, [&](CardKind kind) {
          return has_kind_besides_hero_and_special(dealt, kind);
        });
        count += shares ? 1 : 0;
      }
      if (count > best_count) {
        best = &candidate;
        best_count = count;
      }
    }
    if (best != nullptr) {
      const std::uint32_t n = new_card(dealt_of(*best, Rarity::Normal), s);
      put(n, Place::Hero, s);
      seats_[s].hero = n;
    }
  }

  choose_abilities();
}

MatchEngine MatchEngine::from_table(TableSetup setup, std::int64_t now) {
  // from_table builds a match already in play from a described table, without bidding or dealing.
  if (setup.catalogue == nullptr) throw std::invalid_argument("a match needs a catalogue");
  MatchEngine e;
  e.id_ = std::move(setup.id);
  e.catalogue_ = setup.catalogue;
  e.timings_ = setup.timings;
  e.rng_ = Rng(setup.seed);
  if (const Card* penalty = e.catalogue_->find_card(kPenaltyId)) {
    Card dealt = *penalty;
    dealt.rarity = Rarity::Normal;
    e.penalty_ = std::make_shared<const Card>(std::move(dealt));
  }
  for (int s = 0; s < 2; ++s) e.seats_[s].profile = setup.profiles[s];

  auto place_card = [&](const Id& id, const Card& data, int owner) {
    const auto number = parse_table_id(id);
    if (!number) throw std::invalid_argument("table ids are t<number>: " + id.str());
    // Numbers need not be contiguous. Gaps stay as empty default slots, and new_card later appends
    // after the highest number.
    if (e.cards_.size() <= *number) e.cards_.resize(*number + 1);
    // A slot that already has dealt data means the same table id appeared twice, which is
    // rejected.
    if (e.cards_[*number].dealt) throw std::invalid_argument("table id used twice: " + id.str());
    TableCard& c = e.cards_[*number];
    c.id = id;
    c.dealt = std::make_shared<const Card>(data);
    c.data = data;
    c.owner = owner;
    c.penalty = data.id == kPenaltyId;
    return *number;
  };
  e.cards_.resize(1);
  for (const TablePlace& placed : setup.cards) {
    const std::uint32_t n = place_card(placed.table_id, placed.card, placed.owner);
    // Any placement other than Row or Hand goes to the deck.
    const Place where = placed.where == TablePlace::Where::Row    ? Place::Row
                        : placed.where == TablePlace::Where::Hand ? Place::Hand
                                                                  : Place::Deck;
    e.put(n, where, placed.owner);
  }
  for (int s = 0; s < 2; ++s) {
    if (!setup.heroes[s]) continue;
    const std::uint32_t n = place_card(setup.heroes[s]->table_id, setup.heroes[s]->card, s);
    e.seats_[s].hero = n;
    e.seats_[s].hero_played = setup.heroes[s]->played;
    // A hero that has already been played gets a number but no place, so it appears nowhere on the
    // table.
    if (!setup.heroes[s]->played) e.put(n, Place::Hero, s);
  }

  e.abilities_ = setup.abilities;
  e.round_results_ = std::move(setup.round_results);
  e.bank_ = setup.bank;
  e.opening_bank_ = setup.bank;
  // A negative bank gives a cap of 0. The stake is half the bank, matching settle_bids, where the
  // bank is twice the stake.
  e.bank_cap_ = std::max<std::int64_t>(0, setup.bank) * rules::kBankCap;
  e.stake_ = setup.bank / 2;
  // The round is forced into 1..kRounds.
  e.round_ = std::clamp(setup.round, 1, common::game::kRounds);
  e.round_one_starter_ = setup.round_one_starter;
  e.turn_ = setup.turn;
  for (int s = 0; s < 2; ++s) {
    e.seats_[s].passed = setup.passed[s];
    e.seats_[s].round_wins = setup.round_wins[s];
  }
  e.phase_ = MatchPhase::Playing;
  // The turn restarts at full length from now, and the deadline adds the usual slack.
  e.move_end_ = now + e.timings_.turn_ms;
  e.announced_turn_ = setup.turn;
  e.deadline_ = MatchDeadline{DeadlineKind::Turn, e.move_end_ + e.timings_.slack_ms};
  return e;
}

MatchEngine MatchEngine::simulation(std::uint64_t seed) const {
  // The copy keeps all table state but draws from its own seed. simulation_ silences every
  // mutation and packet, and end_round stops without scoring.
  MatchEngine copy = *this;
  copy.rng_ = Rng(seed);
  copy.simulation_ = true;
  copy.out_ = {};
  copy.batch_ = {};
  return copy;
}

// ---------------------------------------------------------------------------------------------
// Inputs

MatchOutput MatchEngine::start(std::int64_t now) {
  // Only a freshly created match starts; later calls return nothing.
  if (phase_ != MatchPhase::Created) return {};
  phase_ = MatchPhase::Bidding;
  common::GameFoundMessage found;
  found.id = id_;
  for (const Seat& seat : seats_) found.profiles.insert_or_assign(seat.profile.id, seat.profile);
  found.bid_timeout = whole_seconds(timings_.bid_ms);
  send_both(Packet::GameFound{std::move(found)});
  // The deadline runs slack_ms past the bid time shown to players, so late bids still count.
  deadline_ = MatchDeadline{DeadlineKind::Bid, now + timings_.bid_ms + timings_.slack_ms};
  return take_output();
}

MatchOutput MatchEngine::bid(int seat, std::int64_t amount, std::int64_t /*now*/) {
  // Each seat bids once while bidding is open. Repeated or out-of-turn bids are ignored.
  if (phase_ != MatchPhase::Bidding || seat < 0 || seat > 1 || seats_[seat].bid) return {};
  // Only amounts listed in kBidAmounts are accepted.
  if (std::ranges::find(rules::kBidAmounts, amount) == rules::kBidAmounts.end()) return {};
  seats_[seat].bid = amount;
  // The opponent learns that a bid was placed, not its amount.
  send(1 - seat, Packet::GameEnemyPlacedBid{});
  if (seats_[1 - seat].bid) settle_bids();
  return take_output();
}

void MatchEngine::settle_bids() {
  const std::int64_t a = *seats_[0].bid;
  const std::int64_t b = *seats_[1].bid;
  // For example, bids of 100 and 50 give a stake of 50, a bank of 100, and seat 0 opening round
  // one. Equal bids pick the starter at random.
  stake_ = std::min(a, b);
  bank_ = 2 * stake_;
  opening_bank_ = bank_;
  bank_cap_ = bank_ * rules::kBankCap;
  round_one_starter_ = a > b ? 0 : b > a ? 1 : static_cast<int>(rng_.below(2));
  phase_ = MatchPhase::Settled;
  deadline_.reset();
  // begin_rounds accepts only the Settled phase, so rounds start on a separate call after this
  // flag is reported.
  out_.bids_settled = true;
}

MatchOutput MatchEngine::begin_rounds(std::int64_t now) {
  if (phase_ != MatchPhase::Settled) return {};
  for (int s = 0; s < 2; ++s)
    send(s, Packet::GameStarted{started_message(
                s, common::GameNextTurnMessage{seats_[round_one_starter_].profile.id, now + timings_.turn_ms})});
  round_ = 1;
  start_round(now);
  return take_output();
}

MatchOutput MatchEngine::play(int seat, const common::IncomingCard& incoming, std::int64_t now) {
  if (seat < 0 || seat > 1) return {};
  // During a round pause a play is refused with a message; in other non-playing phases it is
  // ignored.
  if (phase_ == MatchPhase::RoundPause) return refuse(seat, kNotYourTurn, now);
  if (phase_ != MatchPhase::Playing) return {};
  Seat& player = seats_[seat];
  if (turn_ != seat || player.passed) return refuse(seat, kNotYourTurn, now);

  std::optional<std::uint32_t> n;
  bool hero = false;
  if (const auto* in_hand = incoming.get_if<common::IncomingCard::Card>()) {
    n = number_of(in_hand->id);
    // A hand card must be in this seat's own hand; otherwise it counts as unplayable.
    if (n && (cards_[*n].place != Place::Hand || cards_[*n].owner != seat)) n.reset();
  } else if (const auto* as_hero = incoming.get_if<common::IncomingCard::HeroCard>()) {
    n = number_of(as_hero->id);
    // A hero play must name this seat's own hero, and only before it has been played.
    if (n && (*n != player.hero || player.hero_played)) n.reset();
    hero = true;
  }
  if (!n) return refuse(seat, kCannotBePlayed, now);

  if (hero) {
    player.hero_played = true;
    // The hero leaves its Hero place for the row. SpawnCard gives both viewers its data, with the
    // seat's hand as the origin.
    take_out(*n);
    put(*n, Place::Row, seat);
    emit_both(GameMutation::SpawnCard{cards_[*n].id, cards_[*n].data, location(Place::Row, seat),
                                      location(Place::Hand, seat)});
    ability_aura(*n);
  } else {
    enter_row(*n, seat);
  }
  // Order matters: the card's own on-play effect fires first, then the opponent's on-enemy-play
  // cards, then calc_pass and score_check. Only after that is the batch sent as one packet and the
  // turn handed over.
  fire_on_play(*n);
  fire_on_enemy_play(seat);
  after_action();
  flush_batch();
  advance_turn(seat, now);
  return take_output();
}

MatchOutput MatchEngine::pass(int seat, std::int64_t now) {
  // Passing is final for the round; a passed seat gets no more turns until start_round clears the
  // flag.
  if (phase_ != MatchPhase::Playing || seat < 0 || seat > 1 || turn_ != seat || seats_[seat].passed) return {};
  seats_[seat].passed = true;
  send_both(Packet::GamePlayerPassed{seats_[seat].profile.id});
  advance_turn(seat, now);
  return take_output();
}

MatchOutput MatchEngine::timeout(std::int64_t now) {
  if (!deadline_ || now < deadline_->fire_at_ms) return {};
  switch (deadline_->kind) {
    case DeadlineKind::Bid:
      if (phase_ != MatchPhase::Bidding) break;
      // If neither seat bid, the match is aborted. If one seat did, the missing bid becomes
      // kMinBid.
      if (!seats_[0].bid && !seats_[1].bid) {
        finish(MatchEnding::Aborted, std::nullopt, std::nullopt);
        break;
      }
      for (Seat& seat : seats_)
        if (!seat.bid) seat.bid = rules::kMinBid;
      settle_bids();
      break;
    case DeadlineKind::Turn: {
      if (phase_ != MatchPhase::Playing) break;
      const int p = turn_;
      if (penalty_) {
        // The idle seat gets a penalty card in its row, and the timeout counts as a pass.
        const std::uint32_t n = new_card(penalty_, p);
        put(n, Place::Row, p);
        spawn(n, Location::Void{});
        after_action();
        flush_batch();
      }
      seats_[p].passed = true;
      send_both(Packet::GamePlayerPassed{seats_[p].profile.id});
      advance_turn(p, now);
      break;
    }
    case DeadlineKind::RoundPause:
      if (phase_ != MatchPhase::RoundPause) break;
      // After the pause the next round starts, which redeals and sets the phase back to Playing.
      ++round_;
      start_round(now);
      break;
  }
  return take_output();
}

MatchOutput MatchEngine::surrender(int seat, std::int64_t /*now*/) {
  if (seat < 0 || seat > 1) return {};
  switch (phase_) {
    case MatchPhase::Bidding:
    // Before play starts, surrender aborts with no stake. Once play has started, it forfeits and
    // the other seat wins.
    case MatchPhase::Settled: finish(MatchEnding::Aborted, std::nullopt, std::nullopt); break;
    case MatchPhase::Playing:
    case MatchPhase::RoundPause: finish(MatchEnding::Forfeit, 1 - seat, seat); break;
    default: return {};
  }
  return take_output();
}

MatchOutput MatchEngine::abort(std::int64_t /*now*/) {
  // Only matches that have not reached play can be aborted.
  if (phase_ != MatchPhase::Bidding && phase_ != MatchPhase::Settled) return {};
  finish(MatchEnding::Aborted, std::nullopt, std::nullopt);
  return take_output();
}

MatchOutput MatchEngine::act(int seat, const MatchAction& action, std::int64_t now) {
  switch (action.kind) {
    case MatchAction::Kind::PlayCard: return play(seat, common::IncomingCard::Card{action.card}, now);
    case MatchAction::Kind::PlayHero: return play(seat, common::IncomingCard::HeroCard{action.card}, now);
    case MatchAction::Kind::Pass: return pass(seat, now);
  }
  return {};
}

MatchOutput MatchEngine::refuse(int seat, std::string_view text, std::int64_t now) {
  // The empty list makes the client lay its hand out again, so the dropped card returns.
  send(seat, Packet::GameStateMutation{});
  auto& last = seats_[seat].last_refusal_title_ms;
  // For example, with refusals at 1000, 2500 and 3000 ms, only the first and third get a title.
  if (!last || now - *last >= kRefusalTitleGapMs) {
    last = now;
    send(seat, Packet::ServerTitleMessage{common::ServerMessageType::Danger, std::string(text)});
  }
  return take_output();
}

// The collected output is handed over once and the buffer reset, so nothing is sent twice.
MatchOutput MatchEngine::take_output() { return std::exchange(out_, MatchOutput{}); }

common::GameStartedMessage MatchEngine::started_message(int seat, common::GameNextTurnMessage turn) const {
  common::GameStartedMessage started;
  started.id = id_;
  started.turn = std::move(turn);
  started.bank = opening_bank_;
  started.enemy_id = seats_[1 - seat].profile.id;
  started.player_id = seats_[seat].profile.id;
  // The start message shows round one's ability, or an empty one when there is none.
  const common::RoundAbility* first = ability(1);
  started.round_ability = first ? *first : common::RoundAbility{};
  // An unplayed hero is sent only to its owner's own message.
  if (const std::uint32_t h = seats_[seat].hero; h != 0 && !seats_[seat].hero_played)
    started.player_hero = std::pair{cards_[h].id, cards_[h].data};
  return started;
}

// The round's start as the seat sees it: his own hand and deck with their data, the other's ids.
common::GameRoundStartMessage MatchEngine::round_start_message(int seat) const {
  common::GameRoundStartMessage m;
  for (std::uint32_t n : seats_[seat].hand) common::game::insert(m.player_hand, cards_[n].id, cards_[n].data);
  for (std::uint32_t n : seats_[seat].deck) common::game::insert(m.player_deck, cards_[n].id, cards_[n].data);
  for (std::uint32_t n : seats_[1 - seat].hand) m.enemy_hand.push_back(cards_[n].id);
  for (std::uint32_t n : seats_[1 - seat].deck) m.enemy_deck.push_back(cards_[n].id);
  const common::RoundAbility* current = ability(round_);
  m.round_ability = current ? *current : common::RoundAbility{};
  return m;
}

// ---------------------------------------------------------------------------------------------
// Rounds and turns

void MatchEngine::start_round(std::int64_t now) {
  phase_ = MatchPhase::Playing;
  for (Seat& seat : seats_) {
    // Row cards are discarded for good (Gone), not returned to hands or decks.
    for (std::uint32_t n : seat.row) cards_[n].place = Place::Gone;
    seat.row.clear();
    seat.passed = false;
    seat.score_reward_given = false;
  }
  for (TableCard& c : cards_) {
    // Cards in hands, decks and hero places drop every buff and computed value from earlier
    // rounds.
    if (c.place != Place::Hand && c.place != Place::Deck && c.place != Place::Hero) continue;
    c.data = *c.dealt;
    c.calc_attack = 0;
    c.calc_debuff = 0;
  }
  // The first round deals kFirstHand cards, later rounds kRoundDraw. Each is a random deck card,
  // and dealing stops early on an empty deck.
  const int count = round_ == 1 ? rules::kFirstHand : rules::kRoundDraw;
  for (int s = 0; s < 2; ++s) {
    for (int i = 0; i < count && !seats_[s].deck.empty(); ++i) {
      const std::uint32_t n = seats_[s].deck[rng_.below(seats_[s].deck.size())];
      // take_out and put move the cards silently. Humans see their new hands through the
      // GameRoundStart message.
      take_out(n);
      put(n, Place::Hand, s);
    }
  }

  for (int s = 0; s < 2; ++s)
    if (!simulation_ && seats_[s].human) send(s, Packet::GameRoundStart{round_start_message(s)});

  ability_round_start();
  fire_on_round_start();
  after_action();
  flush_batch();
  // Round two opens with the other seat; rounds one and three open with the round-one starter.
  const int starter = round_ == 2 ? 1 - round_one_starter_ : round_one_starter_;
  start_turn(starter, now);
}

void MatchEngine::start_turn(int seat, std::int64_t now) {
  turn_ = seat;
  // Each-turn effects fire before the check below, so an effect that draws can still give an
  // empty-handed seat something to play.
  fire_each_turn(seat);
  after_action();
  flush_batch();
  Seat& next = seats_[seat];
  // A seat with no hand card and no unplayable-hero left passes automatically. advance_turn then
  // moves on, ending the round if both seats have passed.
  if (next.hand.empty() && (next.hero == 0 || next.hero_played)) {
    next.passed = true;
    send_both(Packet::GamePlayerPassed{next.profile.id});
    advance_turn(seat, now);
    return;
  }
  move_end_ = now + timings_.turn_ms;
  announced_turn_ = seat;
  send_both(Packet::GameNextTurn{common::GameNextTurnMessage{next.profile.id, move_end_}});
  deadline_ = MatchDeadline{DeadlineKind::Turn, move_end_ + timings_.slack_ms};
}

void MatchEngine::advance_turn(int actor, std::int64_t now) {
  const int other = 1 - actor;
  // Turns alternate while both seats are in. Once one seat passes, the other keeps playing alone,
  // and when both have passed the round ends.
  if (!seats_[other].passed)
    start_turn(other, now);
  else if (!seats_[actor].passed)
    start_turn(actor, now);
  else
    end_round(now);
}

void MatchEngine::end_round(std::int64_t now) {
  deadline_.reset();
  // A simulation stops at RoundOver without scoring, recording or sending anything.
  if (simulation_) {
    phase_ = MatchPhase::RoundOver;
    return;
  }
  const std::int64_t first = score(0);
  const std::int64_t second = score(1);
  common::GameResult result = common::GameResult::Draw{};
  // A drawn round gives neither seat a win.
  if (first != second) {
    const int winner = first > second ? 0 : 1;
    result = common::GameResult::Winner{seats_[winner].profile.id, std::max(first, second), std::min(first, second)};
    ++seats_[winner].round_wins;
  }
  round_results_.push_back(result);
  send_both(Packet::GameRoundEnd{std::move(result)});

  const int wins0 = seats_[0].round_wins;
  const int wins1 = seats_[1].round_wins;
  // The match ends when a seat has two round wins or the last round is over. Equal wins, for
  // example 1–1 with one drawn round, end in a draw.
  if (wins0 >= 2 || wins1 >= 2 || round_ >= common::game::kRounds) {
    if (wins0 == wins1)
      finish(MatchEnding::Drawn, std::nullopt, std::nullopt);
    else
      finish(MatchEnding::Decided, wins0 > wins1 ? 0 : 1, std::nullopt);
    return;
  }
  phase_ = MatchPhase::RoundPause;
  // The next round starts when timeout sees this deadline pass.
  deadline_ = MatchDeadline{DeadlineKind::RoundPause, now + timings_.round_pause_ms};
}

void MatchEngine::finish(MatchEnding ending, std::optional<int> winner, std::optional<int> quitter) {
  phase_ = MatchPhase::Finished;
  deadline_.reset();
  result_.ending = ending;
  result_.winner = winner;
  result_.quitter = quitter;
  // An aborted match carries no stake.
  result_.stake = ending == MatchEnding::Aborted ? 0 : stake_;
  result_.bank = bank_;
  result_.round_wins = {seats_[0].round_wins, seats_[1].round_wins};
  if (winner)
    result_.result = common::GameResult::Winner{seats_[*winner].profile.id, seats_[*winner].round_wins,
                                                seats_[1 - *winner].round_wins};
  else
    result_.result = common::GameResult::Draw{};
  out_.finished = true;
}

void MatchEngine::enter_row(std::uint32_t n, int owner) {
  move(n, Place::Row, owner);
  ability_aura(n);
}

void MatchEngine::after_action() {
  // calc_pass runs first so that score_check sees up-to-date computed values.
  calc_pass();
  score_check();
}

// ---------------------------------------------------------------------------------------------
// State queries

std::optional<int> MatchEngine::seat_of(std::string_view pid) const {
  for (int s = 0; s < 2; ++s)
    if (seats_[s].profile.id == pid) return s;
  return std::nullopt;
}

const common::RoundAbility* MatchEngine::ability(int round) const {
  // Rounds are numbered from 1, and abilities_ holds round r at index r − 1.
  if (round < 1 || round > common::game::kRounds || !abilities_[round - 1]) return nullptr;
  return &*abilities_[round - 1];
}

std::int64_t MatchEngine::score(int seat) const {
  return common::game::score(seats_[seat].row, seats_[1 - seat].row,
                             [this](std::uint32_t n) -> const Card& { return cards_[n].data; });
}

std::vector<TableCardView> MatchEngine::hand(int seat) const {
  std::vector<TableCardView> out;
  for (std::uint32_t n : seats_[seat].hand) out.push_back({cards_[n].id, cards_[n].data});
  return out;
}

std::vector<TableCardView> MatchEngine::row(int seat) const {
  std::vector<TableCardView> out;
  for (std::uint32_t n : seats_[seat].row) out.push_back({cards_[n].id, cards_[n].data});
  return out;
}

std::vector<TableCardView> MatchEngine::deck(int seat) const {
  std::vector<TableCardView> out;
  for (std::uint32_t n : seats_[seat].deck) out.push_back({cards_[n].id, cards_[n].data});
  return out;
}

std::optional<TableCardView> MatchEngine::hero(int seat) const {
  const Seat& s = seats_[seat];
  if (s.hero == 0 || s.hero_played) return std::nullopt;
  return TableCardView{cards_[s.hero].id, cards_[s.hero].data};
}

std::vector<MatchAction> MatchEngine::legal_actions(int seat) const {
  std::vector<MatchAction> out;
  // Outside the seat's own active turn there are no actions. Inside it, every hand card, the
  // unplayed hero and passing are all legal.
  if (phase_ != MatchPhase::Playing || turn_ != seat || seats_[seat].passed) return out;
  for (std::uint32_t n : seats_[seat].hand) out.push_back({MatchAction::Kind::PlayCard, cards_[n].id});
  if (seats_[seat].hero != 0 && !seats_[seat].hero_played)
    out.push_back({MatchAction::Kind::PlayHero, cards_[seats_[seat].hero].id});
  out.push_back({MatchAction::Kind::Pass, {}});
  return out;
}

// ---------------------------------------------------------------------------------------------
// Table primitives

std::optional<std::uint32_t> MatchEngine::number_of(const Id& id) const {
  const auto n = parse_table_id(id);
  // The id must be canonical, in range, not Gone, and equal to the id stored in that slot.
  if (!n || *n >= cards_.size() || cards_[*n].place == Place::Gone || cards_[*n].id != id) return std::nullopt;
  return n;
}

std::uint32_t MatchEngine::new_card(std::shared_ptr<const Card> dealt, int owner) {
  // Numbers only grow, so table ids are never reused within a match.
  const auto n = static_cast<std::uint32_t>(cards_.size());
  TableCard& c = cards_.emplace_back();
  c.id = table_id(n);
  c.data = *dealt;
  // A card counts as a penalty card when its dealt id is "Penalty".
  c.penalty = dealt->id == kPenaltyId;
  c.dealt = std::move(dealt);
  c.owner = owner;
  return n;
}

Location MatchEngine::location(Place place, int seat) const {
  const Id& pid = seats_[seat].profile.id;
  switch (place) {
    case Place::Deck: return Location::Deck{pid};
    case Place::Hand: return Location::Hand{pid};
    case Place::Row: return Location::Row{pid};
    // Hero and Gone places have no visible location and show as Void.
    default: return Location::Void{};
  }
}

void MatchEngine::take_out(std::uint32_t n) {
  TableCard& c = cards_[n];
  Seat& seat = seats_[c.owner];
  // Only row, hand and deck have lists; a hero card only has its place reset.
  switch (c.place) {
    case Place::Row: std::erase(seat.row, n); break;
    case Place::Hand: std::erase(seat.hand, n); break;
    case Place::Deck: std::erase(seat.deck, n); break;
    default: break;
  }
  c.place = Place::Gone;
}

void MatchEngine::put(std::uint32_t n, Place place, int owner) {
  TableCard& c = cards_[n];
  c.place = place;
  c.owner = owner;
  Seat& seat = seats_[owner];
  auto sorted_insert = [n](std::vector<std::uint32_t>& list) {
    // upper_bound keeps hand and deck in ascending number order. Rows keep play order instead.
    list.insert(std::ranges::upper_bound(list, n), n);
  };
  switch (place) {
    case Place::Row: seat.row.push_back(n); break;
    case Place::Hand: sorted_insert(seat.hand); break;
    case Place::Deck: sorted_insert(seat.deck); break;
    default: break;
  }
}

void MatchEngine::move(std::uint32_t n, Place place, int owner) {
  TableCard& c = cards_[n];
  const Place from = c.place;
  const int from_owner = c.owner;
  // A card leaving a row for a hand or deck goes back to its dealt data.
  if (from == Place::Row && (place == Place::Hand || place == Place::Deck)) {
    // Buffs gained on the table do not travel.
    c.data = *c.dealt;
    c.calc_attack = 0;
    c.calc_debuff = 0;
  }
  take_out(n);
  put(n, place, owner);
  const Location to = location(place, owner);
  const bool from_hidden = from == Place::Hand || from == Place::Deck;
  for (int v = 0; v < 2; ++v) {
    const bool into_own = (place == Place::Hand || place == Place::Deck) && owner == v;
    const bool from_own = from_hidden && from_owner == v;
    if (place == Place::Row || (into_own && !from_own))
      emit(v, GameMutation::MoveCardReveal{c.id, c.data, to});
    else
      emit(v, GameMutation::MoveCard{c.id, to});
  }
}

void MatchEngine::draw(int seat) {
  auto& deck = seats_[seat].deck;
  if (deck.empty()) return;
  // The drawn card is a random deck card, not the top one.
  move(deck[rng_.below(deck.size())], Place::Hand, seat);
}

void MatchEngine::change(std::uint32_t n, const ChangeCard& change) {
  TableCard& c = cards_[n];
  // Cards outside row and hand are left unchanged and nothing is emitted.
  if (c.place != Place::Row && c.place != Place::Hand) return;
  Card& d = c.data;
  if (const auto* m = change.get_if<ChangeCard::ModifyAttack>())
    d.attack_buff = common::game::saturating_add(d.attack_buff, m->amount);
  else if (const auto* m = change.get_if<ChangeCard::ModifyDeBuff>())
    d.debuff_buff = common::game::saturating_add(d.debuff_buff, m->amount);
  else if (const auto* m = change.get_if<ChangeCard::SetAttack>()) {
    d.attack = m->attack;
    d.attack_buff = m->attack_buff;
  } else if (const auto* m = change.get_if<ChangeCard::SetDeBuff>()) {
    d.debuff = m->debuff;
    d.debuff_buff = m->debuff_buff;
  } else if (const auto* m = change.get_if<ChangeCard::ChangeRarity>())
    d.rarity = m->rarity;
  // Row changes go to both viewers; hand changes go only to the owner.
  if (c.place == Place::Row)
    emit_both(GameMutation::ChangePlayedCard{c.id, change});
  else
    emit(c.owner, GameMutation::ChangeHandCard{c.id, change});
}

void MatchEngine::spawn(std::uint32_t n, const Location& from) {
  const TableCard& c = cards_[n];
  emit_both(GameMutation::SpawnCard{c.id, c.data, location(Place::Row, c.owner), from});
}

void MatchEngine::destroy(std::uint32_t n) {
  take_out(n);
  emit_both(GameMutation::DestroyCard{cards_[n].id});
}

void MatchEngine::set_bank(std::int64_t bank) {
  bank_ = bank;
  emit_both(GameMutation::NewBank{bank});
}

bool MatchEngine::same_kind(const Card& a, const Card& b) const {
  return std::ranges::any_of(a.kinds, [&](CardKind kind) { return has_kind_besides_hero_and_special(b, kind); });
}

void MatchEngine::emit(int viewer, GameMutation mutation) {
  // Simulations and bot seats collect no mutations.
  if (simulation_ || !seats_[viewer].human) return;
  batch_[viewer].push_back(std::move(mutation));
}

void MatchEngine::emit_both(const GameMutation& mutation) {
  emit(0, mutation);
  emit(1, mutation);
}

void MatchEngine::flush_batch() {
  for (int v = 0; v < 2; ++v) {
    if (batch_[v].empty()) continue;
    // Each viewer gets all of an action's mutations as one packet, and the batch is emptied.
    send(v, Packet::GameStateMutation{std::exchange(batch_[v], {})});
  }
}

void MatchEngine::send(int seat, Packet packet) {
  // Simulations and bot seats are never sent packets.
  if (simulation_ || !seats_[seat].human) return;
  out_.packets[seat].push_back(std::move(packet));
}

void MatchEngine::send_both(const Packet& packet) {
  send(0, packet);
  send(1, packet);
}

}  // namespace server
