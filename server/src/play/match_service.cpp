// Match-making and running matches (see match_service.hpp).
#include "play/match_service.hpp"

#include <algorithm>

#include "match/bot.hpp"
#include "match/bot_profile.hpp"
#include "match/elo.hpp"
#include "lib.hpp"
#include "match/match_rewards.hpp"
#include "lobby/player_view.hpp"

namespace server {
namespace {

// Log target for match events; database failures are logged under kDbLogTarget instead.
constexpr std::string_view kMatchLog = "server::match";

using common::protocol::Packet;

// Wraps a title line of the given kind in a packet; used for server errors, opponent notices and
// chat warnings.
Packet title(common::ServerMessageType kind, std::string text) {
  return Packet{Packet::ServerTitleMessage{kind, std::move(text)}};
}

Packet system_message(common::ServerSystemMessageKind kind) {
  return Packet{Packet::ServerSystemMessage{kind}};
}

// True only when amount is one of rules::kBidAmounts. on_bid runs its gold check only for these
// amounts; any other amount goes straight to the engine.
bool is_bid_amount(std::int64_t amount) {
  return std::find(rules::kBidAmounts.begin(), rules::kBidAmounts.end(), amount) != rules::kBidAmounts.end();
}

}  // namespace

// Per-match state, owned by matches_ through a unique_ptr. Timer handlers capture the match id
// rather than a pointer and look the match up again, so a handler that runs after erase finds
// nothing and returns.
struct MatchService::Match {
  // asio::steady_timer has no default constructor, so both grace timers are built explicitly on
  // the same io_context.
  Match(asio::io_context& io, MatchEngine e)
      : engine(std::move(e)), deadline(io), bot_timer(io), grace{asio::steady_timer(io), asio::steady_timer(io)} {}

  // Copied from the engine after construction; it is the key in matches_, by_connection_ and
  // by_player_, and incoming packets must carry it.
  std::string id;
  // True for ranked and open matches; only these take stakes, change ratings and check a bid
  // against the player's gold.
  bool pvp = false;
  // Read only in bot matches: it picks the bot's moves, its prize and its reward tier.
  common::Rarity difficulty = common::Rarity::Normal;  // of the bot
  std::array<Seat, 2> seats;
  MatchEngine engine;
  asio::steady_timer deadline;
  asio::steady_timer bot_timer;
  std::array<asio::steady_timer, 2> grace;     // per seat, while it is held
  // Compared with engine.deadline() on every apply, so an unchanged deadline does not restart the
  // timer.
  std::optional<MatchDeadline> armed;          // what the deadline timer waits for
  // Key of the bot action already waiting on bot_timer, or nullopt when none is scheduled.
  std::optional<std::int64_t> bot_due_before;  // the deadline of the bot's scheduled action
};

MatchService::MatchService(asio::io_context& io, AccountStore& store, const Catalogue& catalogue,
                           MatchServiceSettings settings, MatchHost host)
    : io_(io),
      store_(store),
      catalogue_(catalogue),
      settings_(std::move(settings)),
      host_(std::move(host)),
      ranked_tick_(io) {
  common::logging::info(kMatchLog, "Matches use the random seed base {}", settings_.seed);
  // Without a ledger the service still runs, but every PvP match aborts when its stakes are due
  // and no result is ever settled.
  auto ledger = MatchLedger::open(store_.connection());
  if (!ledger) common::logging::error(kDbLogTarget, "Match ledger unavailable: {}", ledger.error());
  else ledger_.emplace(std::move(*ledger));
}

MatchService::~MatchService() = default;

// Every time handed to the engine comes from here, so deadlines and timestamps share one clock. A
// null offset adds nothing; an offset of 5000 makes every time read 5 s later.
std::int64_t MatchService::now_ms() const {
  const auto wall = std::chrono::duration_cast<std::chrono::milliseconds>(
                        std::chrono::system_clock::now().time_since_epoch())
                        .count();
  return wall + (settings_.clock_offset_ms ? settings_.clock_offset_ms->load() : 0);
}

void MatchService::refund_open_stakes() {
  // Without a ledger no stake was ever written, so there is nothing to refund.
  if (!ledger_) return;
  auto refunded = ledger_->refund_all();
  if (!refunded) {
    common::logging::error(kDbLogTarget, "Refunding open stakes failed: {}", refunded.error());
    return;
  }
  if (*refunded > 0)
    common::logging::info(kMatchLog, "Refunded {} stakes of matches cut short by a stop", *refunded);
}

// ---- outbox --------------------------------------------------------------------------------------

void MatchService::queue(std::uint64_t connection, Packet packet) {
  // Connection 0 marks a bot seat or a closed one. Its packets are dropped here, so callers can
  // queue to any seat without checking.
  if (connection == 0) return;
  // One entry per connection, so every packet queued to it during one event leaves in a single
  // send.
  for (auto& [id, packets] : outbox_) {
    if (id == connection) {
      packets.push_back(std::move(packet));
      return;
    }
  }
  // A new connection is appended after the others, so connections are served in the order they
  // first got a packet.
  outbox_.emplace_back(connection, std::vector<Packet>{});
  outbox_.back().second.push_back(std::move(packet));
}

void MatchService::flush() {
  // A send may close a connection, which comes back here through on_disconnect and queues more;
  // the batch is taken out first so that a nested flush sends only its own packets.
  while (!outbox_.empty()) {
    // A moved-from vector is only valid but unspecified, so the clear makes outbox_ surely empty
    // before any nested queue call.
    auto batch = std::move(outbox_);
    outbox_.clear();
    // Each connection's whole list goes out as one frame.
    for (auto& [connection, packets] : batch) host_.send(connection, packets);
  }
}

void MatchService::send_profile(const std::string& pid) {
  // Both a lookup error and a missing account end here silently. Otherwise one profile packet is
  // queued for each connection the player is logged in on.
  auto account = store_.find_account(pid);
  if (!account || !*account) return;
  for (auto& [connection, packet] : host_.profiles(**account)) queue(connection, std::move(packet));
}

// ---- lookups -------------------------------------------------------------------------------------

MatchService::Match* MatchService::find_match(const std::string& id) {
  auto it = matches_.find(id);
  return it == matches_.end() ? nullptr : it->second.get();
}

// Two steps: connection to match id, then id to match. A miss at either step gives null.
MatchService::Match* MatchService::match_of_connection(std::uint64_t connection) {
  auto it = by_connection_.find(connection);
  return it == by_connection_.end() ? nullptr : find_match(it->second);
}

std::optional<int> MatchService::seat_of(const Match& m, std::uint64_t connection) const {
  // Bot seats are skipped, so their connection 0 never matches.
  for (int seat = 0; seat < 2; ++seat)
    if (!m.seats[seat].bot && m.seats[seat].connection == connection) return seat;
  return std::nullopt;
}

common::PlayerPublicProfile MatchService::public_profile(const std::string& pid) {
  // When the account is missing or the lookup fails, the profile carries only the id and its other
  // fields stay at their defaults, so setup and rating math still go on.
  if (auto account = store_.find_account(pid); account && *account)
    return to_profile(**account, "").public_profile;
  common::PlayerPublicProfile p;
  p.id = common::Id(pid);
  return p;
}

// ---- searching -----------------------------------------------------------------------------------

bool MatchService::deck_and_gold_ok(std::uint64_t connection, const std::string& pid, bool pvp,
                                    Deck* deck) {
  if (deck) {
    // Only a load failure is a server error. A deck with the wrong size gets DeckInvalid instead.
    auto stored = store_.load_inventory(pid);
    if (!stored) {
      common::logging::error(kDbLogTarget, "Loading the deck of {} failed: {}", pid, stored.error());
      queue(connection, title(common::ServerMessageType::Danger, std::string(kServerError)));
      return false;
    }
    // Only cards the catalogue knows count, as the client's inventory shows only those.
    std::int64_t count = 0;
    Deck cards;
    for (const auto& [key, n] : stored->deck) {
      // Count is checked right after adding, so the loop stops as soon as it passes kDeckSize. For
      // example, an entry of 2 copies that lands one past the size breaks out, and the check below
      // refuses the deck.
      if (n <= 0 || !valid_rarity(key.rarity) || !catalogue_.find_card(key.id)) continue;
      count += n;
      if (count > rules::kDeckSize) break;
      // Appends n copies of the (id, rarity) pair, so the deck is a flat list with one entry per
      // card.
      cards.insert(cards.end(), static_cast<std::size_t>(n),
                   {common::Id(key.id), static_cast<common::Rarity>(key.rarity)});
    }
    // Exactly kDeckSize cards are needed, no fewer and no more. On refusal *deck is left as it
    // was.
    if (count != rules::kDeckSize) {
      queue(connection, system_message(common::ServerSystemMessageKind::DeckInvalid));
      return false;
    }
    *deck = std::move(cards);
  }
  if (pvp) {
    auto account = store_.find_account(pid);
    if (!account || !*account) {
      common::logging::error(kDbLogTarget, "Loading player {} failed", pid);
      queue(connection, title(common::ServerMessageType::Danger, std::string(kServerError)));
      return false;
    }
    // The purse must cover at least the smallest bid, or the player could not pay any stake.
    if ((*account)->gold < rules::kMinBid) {
      queue(connection, system_message(common::ServerSystemMessageKind::NoGoldForPvp));
      return false;
    }
  }
  return true;
}

void MatchService::on_search(std::uint64_t connection, const std::string& pid, SearchMode mode,
                             common::Rarity difficulty) {
  // hold keeps by_player_, so a player whose seat is held after a disconnect is refused here too,
  // on any connection.
  if (by_player_.contains(pid)) {
    queue(connection, title(common::ServerMessageType::Danger, "You are already in a match"));
    flush();
    return;
  }
  const bool pvp = mode == SearchMode::Ranked || mode == SearchMode::Open;
  Deck deck;
  // RandomBot passes no deck, so no deck is checked; start_bot then gives the player's seat the
  // difficulty in place of a deck.
  if (!deck_and_gold_ok(connection, pid, pvp, mode == SearchMode::RandomBot ? nullptr : &deck)) {
    flush();
    return;
  }
  // Removing the player first means he is never in two queues at once.
  queues_.remove_player(pid);  // a new search replaces the old one, silently
  // Queued before pairing, so when a match starts at once the client gets searching and then the
  // match packets in the same frame.
  queue(connection, Packet{Packet::GameSearching{}});
  if (pvp) {
    // The Searcher records the rating and the join time. next_ranked is given the current time
    // when it pairs.
    queues_.add(mode == SearchMode::Ranked ? QueueKind::Ranked : QueueKind::Open,
                Searcher{connection, pid, public_profile(pid).rating, std::chrono::steady_clock::now()});
    pair_searchers();
  } else {
    start_bot(connection, pid, difficulty, mode == SearchMode::RandomBot, std::move(deck));
  }
  flush();
}

void MatchService::pair_searchers() {
  const auto now = std::chrono::steady_clock::now();
  for (QueueKind kind : {QueueKind::Open, QueueKind::Ranked}) {
    for (;;) {
      // Each pass takes one pair out of the queue. The loop ends only when the queue has no pair
      // left to give.
      auto pair = kind == QueueKind::Open ? queues_.next_open() : queues_.next_ranked(now);
      if (!pair) break;
      // The decks are loaded again now, as the match's copies; a deck or a purse that changed
      // while searching is caught here, and only the player who fails leaves the queue.
      Deck deck0, deck1;
      const bool ok0 = deck_and_gold_ok(pair->first.connection, pair->first.pid, true, &deck0);
      const bool ok1 = deck_and_gold_ok(pair->second.connection, pair->second.pid, true, &deck1);
      if (ok0 && ok1) {
        start_pvp(pair->first, pair->second, kind, std::move(deck0), std::move(deck1));
        continue;
      }
      // The player who failed already has his refusal queued by deck_and_gold_ok. The other goes
      // back into the same queue and may be paired again in this loop.
      if (ok0) queues_.add(kind, std::move(pair->first));
      if (ok1) queues_.add(kind, std::move(pair->second));
    }
  }
  // Runs after both queues are drained, so the tick is armed only if ranked searchers are still
  // waiting.
  schedule_ranked_tick();
}

void MatchService::schedule_ranked_tick() {
  // ranked_tick_armed_ keeps at most one tick pending. Nothing is armed while the ranked queue is
  // empty.
  if (ranked_tick_armed_ || queues_.ranked_empty()) return;
  ranked_tick_armed_ = true;
  ranked_tick_.expires_after(std::chrono::seconds(1));
  ranked_tick_.async_wait([this](std::error_code ec) {
    // A cancelled wait returns without pairing.
    if (ec) return;
    // Cleared before pairing, so the re-run can arm the next tick itself.
    ranked_tick_armed_ = false;
    pair_searchers();
    // A timer handler is an event of its own, so it flushes what the pairing queued.
    flush();
  });
}

// ---- creating matches ----------------------------------------------------------------------------

std::string MatchService::match_id(std::uint64_t run_number) {
  // The database's count keeps ids unique across runs; without a ledger no stake is ever
  // written, so this run's own count is enough.
  if (ledger_) {
    auto stored = ledger_->next_match_number();
    if (stored) return "m" + std::to_string(*stored);
    // On a database error the id falls back to this run's counter.
    common::logging::error(kDbLogTarget, "Match number unavailable: {}", stored.error());
  }
  return "m" + std::to_string(run_number);
}

void MatchService::start_pvp(const Searcher& first, const Searcher& second, QueueKind kind,
                             Deck deck0, Deck deck1) {
  // The number seeds the match and backs up its id. For example, with seed base 100, match 3 plays
  // with seed 103.
  const std::uint64_t number = next_match_++;
  MatchSetup setup;
  setup.id = match_id(number);
  setup.seed = settings_.seed + number;
  setup.catalogue = &catalogue_;
  setup.timings = settings_.timings;
  setup.seats[0] = MatchSeatSetup{public_profile(first.pid), std::move(deck0), std::nullopt, true};
  setup.seats[1] = MatchSeatSetup{public_profile(second.pid), std::move(deck1), std::nullopt, true};
  auto m = std::make_unique<Match>(io_, MatchEngine(std::move(setup)));
  m->id = m->engine.id();
  m->pvp = true;
  // Human seats have no bot flag and a fresh chat limiter; the bot seat below gets connection 0.
  m->seats[0] = Seat{first.pid, first.connection, false, {}};
  m->seats[1] = Seat{second.pid, second.connection, false, {}};
  common::logging::info(kMatchLog, "Match {} ({}): {} against {}", m->id,
                        kind == QueueKind::Ranked ? "ranked" : "open", first.pid, second.pid);
  open_match(std::move(m));
}

void MatchService::start_bot(std::uint64_t connection, const std::string& pid,
                             common::Rarity difficulty, bool random_deck, Deck own_deck) {
  const std::uint64_t number = next_match_++;
  MatchSetup setup;
  setup.id = match_id(number);
  setup.seed = settings_.seed + number;
  setup.catalogue = &catalogue_;
  setup.timings = settings_.timings;
  // Built from the difficulty and the match id; its id becomes the bot seat's pid.
  const auto bot = bot_profile(difficulty, setup.id);
  setup.seats[0] = MatchSeatSetup{public_profile(pid), std::move(own_deck),
                                  random_deck ? std::optional(difficulty) : std::nullopt, true};
  // The bot seat gets no deck, only the difficulty.
  setup.seats[1] = MatchSeatSetup{bot, {}, difficulty, false};
  auto m = std::make_unique<Match>(io_, MatchEngine(std::move(setup)));
  m->id = m->engine.id();
  m->difficulty = difficulty;
  m->seats[0] = Seat{pid, connection, false, {}};
  m->seats[1] = Seat{bot.id.str(), 0, true, {}};
  common::logging::info(kMatchLog, "Match {}: {} against the {} bot{}", m->id, pid,
                        common::rarity_text(difficulty), random_deck ? " (random decks)" : "");
  open_match(std::move(m));
}

void MatchService::open_match(MatchPtr owned) {
  Match& m = *owned;
  // Registered before start, so the packets of the first output find their connections.
  matches_.emplace(m.id, std::move(owned));
  for (const auto& seat : m.seats) {
    // Bots are never indexed; only human seats can be found by connection or by pid.
    if (seat.bot) continue;
    by_connection_[seat.connection] = m.id;
    by_player_[seat.pid] = m.id;
  }
  // The start output goes through apply like any other, which arms the first deadline and may
  // schedule the bot.
  apply(m, m.engine.start(now_ms()));
}

// ---- player input --------------------------------------------------------------------------------

void MatchService::on_cancel(std::uint64_t connection) {
  // A connection that was only searching just leaves the queue. Otherwise the request means
  // leaving its match.
  if (queues_.remove_connection(connection)) return;  // no answer
  quit_match_of(connection, "cancel");
}

void MatchService::on_surrender(std::uint64_t connection) { quit_match_of(connection, "surrender"); }

void MatchService::quit_match_of(std::uint64_t connection, std::string_view what) {
  Match* m = match_of_connection(connection);
  if (!m) {
    common::logging::info(kMatchLog, "Connection {}: nothing to {}", connection, what);
    return;
  }
  quit(*m, *seat_of(*m, connection));
  flush();
}

void MatchService::on_disconnect(std::uint64_t connection) {
  // Leaving the queues first keeps a closed connection from being paired later.
  queues_.remove_connection(connection);
  Match* m = match_of_connection(connection);
  if (!m) return;
  const int seat = *seat_of(*m, connection);
  // Only the connection index goes; by_player_ stays so on_login can find the held seat by pid.
  by_connection_.erase(connection);
  m->seats[seat].connection = 0;  // nothing more is sent there
  // A grace of zero or less ends the match at once, through the same path as a surrender.
  if (settings_.timings.reconnect_ms > 0) hold(*m, seat);
  else quit(*m, seat);
  flush();
}

// Timers run on: a held seat's bid is filled in and its turns time out, as an idle player's would.
void MatchService::hold(Match& m, int seat) {
  Seat& s = m.seats[seat];
  s.held = true;
  // The handler captures this count. If the player drops, returns and drops again, the first
  // timer's handler sees drops 2, not 1, and does nothing.
  const std::uint64_t drop = ++s.drops;  // each drop has its own grace
  // A bot or closed opponent has connection 0, so the notice is dropped.
  queue(m.seats[1 - seat].connection, title(common::ServerMessageType::Info, "Opponent disconnected"));
  common::logging::info(kMatchLog, "Match {}: {} disconnected, seat held for {} ms", m.id, s.pid,
                        settings_.timings.reconnect_ms);
  // expires_after cancels any wait still pending on this seat's timer.
  m.grace[seat].expires_after(std::chrono::milliseconds(settings_.timings.reconnect_ms));
  m.grace[seat].async_wait([this, id = m.id, seat, drop](std::error_code ec) {
    if (!ec) on_grace_over(id, seat, drop);
  });
}

void MatchService::on_grace_over(const std::string& match_id, int seat, std::uint64_t drop) {
  Match* m = find_match(match_id);
  // Ignored when the match is gone, when the player came back (held is false), or when a newer
  // drop started its own grace.
  if (!m || !m->seats[seat].held || m->seats[seat].drops != drop) return;
  common::logging::info(kMatchLog, "Match {}: {} did not come back", m->id, m->seats[seat].pid);
  quit(*m, seat);
  flush();
}

std::vector<Packet> MatchService::on_login(std::uint64_t connection, const std::string& pid) {
  auto it = by_player_.find(pid);
  // A connection already playing a match (another account's) cannot take a second one.
  if (it == by_player_.end() || by_connection_.contains(connection)) return {};
  Match* m = find_match(it->second);
  if (!m) return {};
  for (int seat = 0; seat < 2; ++seat) {
    Seat& s = m->seats[seat];
    // Only a held human seat of this same pid is taken over.
    if (s.bot || !s.held || s.pid != pid) continue;
    s.held = false;
    s.connection = connection;
    // Cancelling makes the pending wait finish with an error. A handler already queued is stopped
    // by the held check in on_grace_over.
    m->grace[seat].cancel();
    // by_player_ still names this match, so only the connection index needs restoring.
    by_connection_[connection] = m->id;
    queue(m->seats[1 - seat].connection, title(common::ServerMessageType::Info, "Opponent reconnected"));
    common::logging::info(kMatchLog, "Match {}: {} is back on connection {}", m->id, pid, connection);
    // Flushed now so the opponent's notice leaves at once. The resync packets are returned for the
    // caller to send with the login answers.
    flush();
    return m->engine.resync(seat, now_ms());
  }
  return {};
}

// A cancel, surrender or disconnect: an abort while bidding, a forfeit afterwards.
void MatchService::quit(Match& m, int seat) { apply(m, m.engine.surrender(seat, now_ms())); }

void MatchService::on_bid(std::uint64_t connection, const common::GamePlayerBidMessage& bid) {
  Match* m = match_of_connection(connection);
  // The bid must come from a match member, name that match, and arrive during bidding.
  if (!m || bid.id != m->id || m->engine.phase() != MatchPhase::Bidding) {
    common::logging::info(kMatchLog, "Connection {}: bid outside its bidding ignored", connection);
    return;
  }
  const int seat = *seat_of(*m, connection);
  // Lazy, so the account is read only when the cheaper conditions hold. A lookup failure counts as
  // 0 gold.
  const auto gold = [&] {
    auto account = store_.find_account(m->seats[seat].pid);
    return account && *account ? (*account)->gold : 0;
  };
  // Example: a listed bid of 500 with 300 gold, and no bid yet from this seat, is refused here and
  // never reaches the engine.
  if (m->pvp && is_bid_amount(bid.bid) && !m->engine.bid_of(seat) && bid.bid > gold()) {
    // The client shows its bid as done; the default bid applies when the timer fires.
    queue(connection, system_message(common::ServerSystemMessageKind::NotEnoughGold));
    flush();
    return;
  }
  // Every other bid goes to the engine, which decides whether it counts.
  apply(*m, m->engine.bid(seat, bid.bid, now_ms()));
  flush();
}

void MatchService::on_play(std::uint64_t connection, const common::Id& match_id,
                           const common::IncomingCard& card) {
  Match* m = match_of_connection(connection);
  if (!m || match_id != m->id) {
    common::logging::info(kMatchLog, "Connection {}: play outside its match ignored", connection);
    return;
  }
  // The seat comes from the connection, not the packet; the engine validates the card.
  apply(*m, m->engine.play(*seat_of(*m, connection), card, now_ms()));
  flush();
}

void MatchService::on_pass(std::uint64_t connection, const common::Id& match_id) {
  Match* m = match_of_connection(connection);
  if (!m || match_id != m->id) {
    common::logging::info(kMatchLog, "Connection {}: pass outside its match ignored", connection);
    return;
  }
  apply(*m, m->engine.pass(*seat_of(*m, connection), now_ms()));
  flush();
}

void MatchService::on_chat(std::uint64_t connection, const common::Id& match_id,
                           const common::ChatMessage& message) {
  Match* m = match_of_connection(connection);
  if (!m || match_id != m->id) {
    common::logging::info(kMatchLog, "Connection {}: chat outside its match dropped", connection);
    return;
  }
  Seat& sender = m->seats[*seat_of(*m, connection)];
  // Disallowed text is dropped without a reply, and the rate limiter is consulted only for allowed
  // text.
  if (!chat_text_allowed(message.text)) return;
  switch (sender.chat.check(now_ms())) {
    case ChatRate::Verdict::Drop:
      return;
    case ChatRate::Verdict::DropAndWarn:
      queue(connection, title(common::ServerMessageType::Danger, "Slow down: too many chat messages"));
      flush();
      return;
    case ChatRate::Verdict::Relay:
      break;
  }
  // The sender hears his own line back: the client shows only what the server relays.
  const Packet relayed{Packet::Chat{
      common::Id(m->id), common::ChatMessage{common::Id(sender.pid), now_ms(), message.text}}};
  // The bot seat and closed seats have connection 0, so queue drops their copy.
  for (const auto& s : m->seats) queue(s.connection, relayed);
  flush();
}

// ---- engine output, stakes, timers, the bot ------------------------------------------------------

void MatchService::apply(Match& m, MatchOutput out) {
  // Packets for a seat with connection 0 (a bot, or a held player) are lost; a returning player
  // gets his state from resync.
  for (int seat = 0; seat < 2; ++seat)
    for (auto& p : out.packets[seat]) queue(m.seats[seat].connection, std::move(p));
  // take_stakes applies the begin_rounds or abort output itself. Returning here keeps the timers
  // from being armed from the bidding state.
  if (out.bids_settled) {
    take_stakes(m);  // applies the next output itself
    return;
  }
  // finish erases m, so nothing may touch it afterwards.
  if (out.finished) {
    finish(m);
    return;
  }
  arm_deadline(m);
  schedule_bot(m);
}

void MatchService::take_stakes(Match& m) {
  if (m.pvp) {
    const std::int64_t stake = m.engine.stake();
    // Without a ledger a failure is built, so the same abort path runs as for a database error.
    auto paid = ledger_ ? ledger_->take_stakes(m.id, {m.seats[0].pid, m.seats[1].pid}, stake)
                        : sql::Result<StakeOutcome>(common::unexpected(sql::Error{"no ledger"}));
    if (!paid) {
      common::logging::error(kDbLogTarget, "Taking the stakes of {} failed: {}", m.id, paid.error());
      for (const auto& seat : m.seats)
        queue(seat.connection, title(common::ServerMessageType::Danger, std::string(kServerError)));
      // The abort output goes back through apply and ends in finish with an aborted result.
      apply(m, m.engine.abort(now_ms()));
      return;
    }
    // The ledger refused the stakes; each seat it marks as short of gold is told why.
    if (!paid->paid) {
      for (int seat = 0; seat < 2; ++seat)
        if (paid->short_of_gold[seat])
          queue(m.seats[seat].connection, system_message(common::ServerSystemMessageKind::NotEnoughGold));
      apply(m, m.engine.abort(now_ms()));
      return;
    }
    // The gold after the stake reaches the players before GameStarted, in the same frame.
    for (const auto& seat : m.seats) send_profile(seat.pid);
  }
  // Bot matches skip stakes entirely and go straight to the rounds.
  apply(m, m.engine.begin_rounds(now_ms()));
}

void MatchService::arm_deadline(Match& m) {
  const auto deadline = m.engine.deadline();
  // Two nullopts, or the same deadline, mean the timer is already right.
  if (deadline == m.armed) return;
  m.armed = deadline;
  m.deadline.cancel();
  if (!deadline) return;
  // Clamped at 0, so a deadline already past fires at once. For example, fire_at 10000 and now
  // 10250 give a wait of 0.
  const std::int64_t wait = std::max<std::int64_t>(0, deadline->fire_at_ms - now_ms());
  m.deadline.expires_after(std::chrono::milliseconds(wait));
  m.deadline.async_wait([this, id = m.id](std::error_code ec) {
    if (!ec) on_deadline(id);
  });
}

void MatchService::on_deadline(const std::string& id) {
  Match* m = find_match(id);
  if (!m) return;
  // Clearing it makes arm_deadline inside apply arm the timer again, even when the deadline has
  // not moved.
  m->armed.reset();
  // Re-checked by the engine: a packet handled just before may have moved the deadline, and a
  // timeout that is not due yet changes nothing (the timer is armed again below).
  apply(*m, m->engine.timeout(now_ms()));
  flush();
}

void MatchService::schedule_bot(Match& m) {
  // -1 in a PvP match, where nothing is scheduled.
  const int bot = m.seats[0].bot ? 0 : m.seats[1].bot ? 1 : -1;
  if (bot < 0) return;
  const auto phase = m.engine.phase();
  // An action is due during bidding when the bot has not bid yet, and during play when it is the
  // bot's turn and it has not passed.
  const bool due = (phase == MatchPhase::Bidding && !m.engine.bid_of(bot)) ||
                   (phase == MatchPhase::Playing && m.engine.turn_seat() == bot &&
                    !m.engine.has_passed(bot));
  // One action per bidding or turn, named by its deadline.
  const auto key = due ? std::optional<std::int64_t>(
                             m.engine.deadline() ? m.engine.deadline()->fire_at_ms : 0)
                       : std::nullopt;
  // Example: a turn with deadline 42000 is scheduled once. Later applies with the same key return
  // here, and the next turn's new deadline reschedules.
  if (key == m.bot_due_before) return;
  m.bot_due_before = key;
  // The old action is cancelled. When nothing is due, no new one is armed.
  m.bot_timer.cancel();
  if (!due) return;
  m.bot_timer.expires_after(std::chrono::milliseconds(settings_.timings.bot_delay_ms));
  m.bot_timer.async_wait([this, id = m.id](std::error_code ec) {
    if (!ec) on_bot_turn(id);
  });
}

void MatchService::on_bot_turn(const std::string& id) {
  Match* m = find_match(id);
  if (!m) return;
  // Reset so that schedule_bot, run from apply, can schedule the next action even if the key
  // repeats.
  m->bot_due_before.reset();
  // Only bot matches arm this timer, so seat 1 is the bot whenever seat 0 is not.
  const int bot = m->seats[0].bot ? 0 : 1;
  const auto phase = m->engine.phase();
  if (phase == MatchPhase::Bidding) {
    apply(*m, m->engine.bid(bot, kBotBid, now_ms()));
  } else if (phase == MatchPhase::Playing && m->engine.turn_seat() == bot) {
    // The same validated path as a player's packet.
    const MatchAction move = choose_bot_move(m->engine, bot, m->difficulty);
    apply(*m, m->engine.act(bot, move, now_ms()));
  } else {
    // The phase moved on before the delay ended; schedule_bot decides again whether anything is
    // due.
    schedule_bot(*m);
  }
  flush();
}

// ---- match end -----------------------------------------------------------------------------------

void MatchService::finish(Match& m) {
  const MatchResult& result = m.engine.result();
  // An aborted match pays nothing and changes no rating. Every connected human gets a notice, a
  // draw result and a fresh profile.
  if (result.ending == MatchEnding::Aborted) {
    for (const auto& s : m.seats) {
      if (s.bot || s.connection == 0) continue;
      queue(s.connection, title(common::ServerMessageType::Info, "Match cancelled"));
      common::GameFinishedMessage msg;
      msg.result = common::GameResult{common::GameResult::Draw{}};
      queue(s.connection, Packet{Packet::GameFinished{std::move(msg)}});
      send_profile(s.pid);
    }
    common::logging::info(kMatchLog, "Match {} cancelled", m.id);
    erase(m);
    return;
  }

  std::array<PlayerSettlement, 2> settle;
  std::array<std::vector<common::ItemStack>, 2> items;
  // Seeded from the engine's draw seed, so a match's item rolls follow from its seed.
  Rng rewards(m.engine.draw_seed());
  const auto winner = result.winner;
  for (int seat = 0; seat < 2; ++seat) settle[seat].pid = m.seats[seat].pid;
  if (m.pvp) {
    const std::array<std::int64_t, 2> ratings{public_profile(m.seats[0].pid).rating,
                                              public_profile(m.seats[1].pid).rating};
    // The score is from seat 0's view, with 0.5 for a draw. Seat 1 takes the negated delta, so the
    // two changes sum to zero.
    const double score0 = !winner ? 0.5 : *winner == 0 ? 1.0 : 0.0;
    const std::int64_t delta = elo_delta(ratings[0], ratings[1], score0);
    settle[0].rating_delta = delta;
    settle[1].rating_delta = -delta;
    for (int seat = 0; seat < 2; ++seat) {
      settle[seat].rated = true;
      // Comparing the optional with an int is false when there is no winner, so a draw sets
      // neither won nor lost.
      settle[seat].won = winner == seat;
      settle[seat].lost = winner.has_value() && *winner != seat;
    }
    // The winner takes the whole bank. In a draw each takes half by integer division, so a bank of
    // 301 pays 150 each.
    if (winner) {
      settle[*winner].payout = result.bank;
      items[*winner] = roll_items(catalogue_, rewards, 2, 4);
    } else {
      for (int seat = 0; seat < 2; ++seat) {
        settle[seat].payout = result.bank / 2;
        items[seat] = roll_items(catalogue_, rewards, 1, 4);
      }
    }
  } else if (winner && !m.seats[*winner].bot) {
    // Only a human winner of a bot match is paid, from kBotPrize indexed by the difficulty. A loss
    // or a draw pays nothing.
    settle[*winner].payout = rules::kBotPrize[static_cast<std::size_t>(m.difficulty)];
    items[*winner] = roll_items(catalogue_, rewards, 1, bot_reward_tier(m.difficulty));
  }

  std::vector<PlayerSettlement> rows;
  // Only human seats get a row; each item stack becomes its type string and count.
  for (int seat = 0; seat < 2; ++seat) {
    if (m.seats[seat].bot) continue;
    for (const auto& stack : items[seat])
      settle[seat].items.emplace_back(stack.item.ty.str(), static_cast<std::int64_t>(stack.num));
    rows.push_back(settle[seat]);
  }
  bool settled = false;
  // Without a ledger, or on a database error, settled stays false.
  if (ledger_) {
    if (auto r = ledger_->settle(m.id, rows); r) settled = true;
    else common::logging::error(kDbLogTarget, "Settling match {} failed: {}", m.id, r.error());
  }
  if (!settled) {
    // Nothing was written; the stakes stay recorded and come back at the next start.
    items = {};
    // Zeroed so GameFinished reports no gold, no rating change and no items for a result that was
    // not written.
    settle[0].payout = settle[1].payout = 0;
    settle[0].rating_delta = settle[1].rating_delta = 0;
  }

  std::optional<common::PlayerPublicProfile> winner_profile;
  if (winner) {
    const Seat& w = m.seats[*winner];
    // A bot's profile comes from the engine; a human's is read again from the store.
    winner_profile = w.bot ? m.engine.profile(*winner) : public_profile(w.pid);
  }
  for (int seat = 0; seat < 2; ++seat) {
    const Seat& s = m.seats[seat];
    if (s.bot) continue;
    // The error title is queued before the result in the same frame.
    if (!settled) queue(s.connection, title(common::ServerMessageType::Danger, std::string(kServerError)));
    common::GameFinishedMessage msg;
    msg.winner = winner_profile;
    msg.result = result.result;
    msg.items = items[seat];
    msg.rating_change = settle[seat].rating_delta;
    msg.gold = settle[seat].payout;
    queue(s.connection, Packet{Packet::GameFinished{std::move(msg)}});
    send_profile(s.pid);
    if (!items[seat].empty()) {
      // The match connection adds the reward items itself; the player's other connections need
      // the whole inventory.
      const auto others = host_.connections(s.pid);
      // The inventory is loaded only if the player has a connection besides the match one. A load
      // failure sends nothing.
      if (std::any_of(others.begin(), others.end(), [&](auto c) { return c != s.connection; }))
        if (auto inventory = host_.inventory(s.pid))
          for (const auto connection : others)
            if (connection != s.connection) queue(connection, *inventory);
    }
  }
  common::logging::info(kMatchLog, "Match {} finished: {}", m.id, common::debug_string(result.result));
  // Counts settled and unsettled endings alike; aborted matches return earlier and are not
  // counted.
  ++finished_;
  erase(m);
}

void MatchService::erase(Match& m) {
  for (const auto& s : m.seats) {
    if (s.bot) continue;
    // An index entry is removed only if it still names this match.
    if (auto it = by_connection_.find(s.connection); it != by_connection_.end() && it->second == m.id)
      by_connection_.erase(it);
    if (auto it = by_player_.find(s.pid); it != by_player_.end() && it->second == m.id)
      by_player_.erase(it);
  }
  // A cancelled handler gets an error and returns; one already queued finds no match once the
  // entry is gone.
  m.deadline.cancel();
  m.bot_timer.cancel();
  for (auto& timer : m.grace) timer.cancel();
  // Copied because m.id is destroyed along with m during the erase.
  const std::string id = m.id;
  matches_.erase(id);  // destroys m
}

// Nothing is settled or refunded here; the recorded stakes stay for refund_open_stakes.
void MatchService::shutdown() {
  ranked_tick_.cancel();
  queues_ = SearchQueues{};
  for (auto& [id, m] : matches_) {
    m->deadline.cancel();
    m->bot_timer.cancel();
    for (auto& timer : m->grace) timer.cancel();
  }
  matches_.clear();
  by_connection_.clear();
  by_player_.clear();
  // Cleared so packets queued before the stop are never sent.
  outbox_.clear();
}

}  // namespace server
