// Practice server matches through the network: search checks, pairing, bidding and stakes, the
// turn timer, cancel and disconnect, chat, rating and rewards, the stake refund after a stop, and
// a flooding client. Timers are short (bid 300 ms, turn 200 ms, slack 50 ms, no pauses).
#include <gtest/gtest.h>

#include <thread>

#include "store/account_store.hpp"
#include "match_client.hpp"
#include "server_harness.hpp"
#include "store/sqlite.hpp"

namespace server_matches_test {

using namespace std::chrono_literals;
using test_support::login;
using test_support::MatchPlayer;
using test_support::Packet;
using test_support::RawClient;

// Builds the timings every test starts its server with; with no round pause and no bot delay, the
// only waits in a match are the bid and turn timers plus the slack.
server::MatchTimings short_timings() {
  server::MatchTimings t;
  t.bid_ms = 300;
  t.turn_ms = 200;
  t.slack_ms = 50;
  t.round_pause_ms = 0;
  t.bot_delay_ms = 0;
  t.reconnect_ms = 0;  // a closed connection ends its match at once (the held seat: server_resume)
  return t;
}

// Each test gets its own harness, started in SetUp; a test that needs other options stops it,
// changes harness.options and starts it again, as the flooding test does.
class ServerMatches : public ::testing::Test {
 protected:
  void SetUp() override {
    harness.options.timings = short_timings();
    harness.options.seed = 7;
    // ASSERT_NO_FATAL_FAILURE ends SetUp, and so skips the test body, when start() records a fatal
    // failure.
    ASSERT_NO_FATAL_FAILURE(harness.start());
  }

  // Registers the players, then (server stopped) sets their gold and rating.
  void prepare(std::initializer_list<std::tuple<std::string, std::int64_t, std::int64_t>> players) {
    // Logging in once with each id creates the account; each client is closed at the end of its
    // pass.
    for (const auto& [pid, gold, rating] : players) {
      RawClient c(harness.port());
      ASSERT_TRUE(login(c, pid, "k", "Name " + pid));
    }
    // The rows are edited only while the server is down, and the next start then serves the edited
    // gold and rating.
    harness.stop();
    // Binding follows the placeholders: ?1 is the pid, ?2 the gold and ?3 the rating.
    for (const auto& [pid, gold, rating] : players) run_sql("UPDATE accounts SET gold = ?2, rating = ?3 WHERE pid = ?1", pid, gold, rating);
    ASSERT_NO_FATAL_FAILURE(harness.start());
  }

  // Opens its own connection to the harness database on each call and binds exactly three values:
  // the pid, then two integers.
  void run_sql(const char* text, const std::string& pid, std::int64_t a, std::int64_t b) {
    auto db = server::sql::Connection::open(harness.options.db.string());
    ASSERT_TRUE(db.has_value());
    auto stmt = db->prepare(text);
    ASSERT_TRUE(stmt.has_value()) << stmt.error();
    stmt->bind(1, pid).bind(2, a).bind(3, b);
    ASSERT_TRUE(stmt->run().has_value());
  }

  // Uses EXPECT rather than ASSERT because ASSERT works only in functions returning void; on a
  // missing store or account the failure is recorded and a default Account is returned.
  server::Account account(const std::string& pid) {
    auto store = server::AccountStore::open(harness.options.db.string());
    EXPECT_TRUE(store.has_value());
    auto found = store->find_account(pid);
    EXPECT_TRUE(found.has_value() && found->has_value());
    return found->value_or(server::Account{});
  }

  // Counts every row of match_stakes; -1 means the query gave no row, so it cannot be confused
  // with an empty table.
  std::int64_t open_stakes() {
    auto db = server::sql::Connection::open(harness.options.db.string());
    auto stmt = db->prepare("SELECT COUNT(*) FROM match_stakes");
    auto row = stmt->step();
    return row && *row ? stmt->column_int(0) : -1;
  }

  // Both players search the open queue and play their bids until the match has started.
  static bool start_open_match(MatchPlayer& a, MatchPlayer& b,
                               std::chrono::milliseconds limit = std::chrono::seconds(3)) {
    // Both searches are sent before any pumping, so the open queue holds both at once.
    a.client.send(Packet{Packet::GameRandomRequest{}});
    b.client.send(Packet{Packet::GameRandomRequest{}});
    const auto deadline = std::chrono::steady_clock::now() + limit;
    // Pumps both players in turn so neither socket stalls while the other waits; the loop stops
    // once both have a start message or the limit passes.
    while ((!a.started || !b.started) && std::chrono::steady_clock::now() < deadline) {
      a.pump();
      b.pump();
    }
    return a.started && b.started;
  }

  // Copies the packets of type T in arrival order, so tests can read the latest with back() or
  // check order by index.
  template <class T>
  static std::vector<T> all_of(const std::vector<Packet>& packets) {
    std::vector<T> out;
    for (const auto& p : packets)
      if (const auto* hit = p.get_if<T>()) out.push_back(*hit);
    return out;
  }

  test_support::ServerHarness harness;
};

TEST_F(ServerMatches, SearchChecksAnswerInTheirOrder) {
  // "poor" holds 5 gold, too little for a PvP search; "busy" has enough gold, so only its deck can
  // make its searches fail.
  ASSERT_NO_FATAL_FAILURE(prepare({{"poor", 5, 1000}, {"busy", 1000, 1000}}));
  RawClient poor(harness.port());
  ASSERT_TRUE(login(poor, "poor", "k"));
  // Gold 5: PvP refused, bots accepted.
  for (const Packet& search : {Packet{Packet::GameRequest{}}, Packet{Packet::GameRandomRequest{}}}) {
    poor.send(search);
    // receive_until skips other packets until a ServerSystemMessage arrives.
    auto answer = poor.receive_until<Packet::ServerSystemMessage>();
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(answer->value, common::ServerSystemMessageKind::NoGoldForPvp);
  }
  poor.send(Packet{Packet::GameBotRequest{common::Rarity::Normal}});
  // Plain receive() is used because the bot search must answer GameSearching and then GameFound,
  // with nothing in between.
  auto first = poor.receive();
  ASSERT_TRUE(first.has_value());
  EXPECT_TRUE(first->is<Packet::GameSearching>()) << common::debug_string(*first);
  auto found = poor.receive();
  ASSERT_TRUE(found.has_value());
  ASSERT_TRUE(found->is<Packet::GameFound>()) << common::debug_string(*found);
  const auto& profiles = found->get_if<Packet::GameFound>()->value.profiles;
  ASSERT_EQ(profiles.size(), 2u);
  // The bot is the profile whose id is not "poor"; two profiles were asserted above, so the
  // iterator points at one.
  const auto bot = std::find_if(profiles.begin(), profiles.end(),
                                [](const auto& e) { return e.first != "poor"; });
  EXPECT_EQ(bot->second.name, "Apprentice");
  EXPECT_EQ(bot->second.rating, 800);
  // Already in a match: every kind of search is refused with a title.
  poor.send(Packet{Packet::GameRandomBotRequest{common::Rarity::Epic}});
  auto busy = poor.receive_until<Packet::ServerTitleMessage>();
  ASSERT_TRUE(busy.has_value());
  EXPECT_EQ(busy->kind, common::ServerMessageType::Danger);
  EXPECT_EQ(busy->text, "You are already in a match");

  // A deck of 31 fails before the gold check, in every own-deck mode; the random deck needs none.
  RawClient busy_client(harness.port());
  // A successful login returns the account data, which supplies a deck card to remove.
  auto inv = login(busy_client, "busy", "k");
  ASSERT_TRUE(inv.has_value());
  const auto card = inv->inventory.deck.begin()->first;
  // Moving one deck card to the backpack leaves the deck one short; the searches follow on the
  // same connection without waiting for an answer to the move.
  busy_client.send(Packet{Packet::RequestInventoryCardToBackpack{card.first, card.second}});
  for (const Packet& search : {Packet{Packet::GameRequest{}}, Packet{Packet::GameRandomRequest{}},
                               Packet{Packet::GameBotRequest{common::Rarity::Rare}}}) {
    busy_client.send(search);
    auto answer = busy_client.receive_until<Packet::ServerSystemMessage>();
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(answer->value, common::ServerSystemMessageKind::DeckInvalid);
  }
  // The random-deck bot search does not use the short deck and is matched.
  busy_client.send(Packet{Packet::GameRandomBotRequest{common::Rarity::Rare}});
  EXPECT_TRUE(busy_client.receive_until<Packet::GameFound>().has_value());
}

TEST_F(ServerMatches, RankedPairsCloseRatingsAndOpenPairsAnyone) {
  // a and b are 50 apart and should pair in the ranked queue; c and d are 300 apart and should
  // not.
  ASSERT_NO_FATAL_FAILURE(prepare({{"a", 1000, 1000}, {"b", 1000, 1050}, {"c", 1000, 1000}, {"d", 1000, 1300}}));
  RawClient a(harness.port()), b(harness.port()), c(harness.port()), d(harness.port());
  for (auto [client, pid] : {std::pair{&a, "a"}, {&b, "b"}, {&c, "c"}, {&d, "d"}})
    ASSERT_TRUE(login(*client, pid, "k"));

  // A repeated request drops the old search: one GameSearching each, one match.
  a.send(Packet{Packet::GameRequest{}});
  // The second identical request replaces the first, so a sits in the queue only once.
  a.send(Packet{Packet::GameRequest{}});
  b.send(Packet{Packet::GameRequest{}});
  auto fa = a.receive_until<Packet::GameFound>();
  auto fb = b.receive_until<Packet::GameFound>();
  ASSERT_TRUE(fa && fb);
  EXPECT_EQ(fa->value.id, fb->value.id);
  EXPECT_EQ(fa->value.profiles.size(), 2u);
  // Profiles are keyed by player id; at() throws if "b" is missing, which fails the test.
  EXPECT_EQ(fa->value.profiles.at(common::Id("b")).rating, 1050);
  // With bid_ms at 300, the found message is expected to carry a bid timeout of 1.
  EXPECT_EQ(fa->value.bid_timeout, 1);

  // 300 apart: no pair within half a second.
  c.send(Packet{Packet::GameRequest{}});
  d.send(Packet{Packet::GameRequest{}});
  // 500 ms is enough time for a close pair to have formed, so no GameFound here means c and d were
  // kept apart.
  EXPECT_FALSE(c.receive_until<Packet::GameFound>(500ms).has_value());
  // The open queue pairs at once; the ranked searches are dropped by the new request.
  c.send(Packet{Packet::GameRandomRequest{}});
  d.send(Packet{Packet::GameRandomRequest{}});
  auto fc = c.receive_until<Packet::GameFound>();
  auto fd = d.receive_until<Packet::GameFound>();
  ASSERT_TRUE(fc && fd);
  EXPECT_EQ(fc->value.id, fd->value.id);
  // A different id shows that c and d formed a new match.
  EXPECT_NE(fc->value.id, fa->value.id);
}

// Bids 50 and 200 give a bank of 100, twice the lower bid, and each account falls from 1000 to
// 950: each player stakes the lower bid, not its own.
TEST_F(ServerMatches, BidsFormTheBankAndTheStakesLeaveTheAccounts) {
  MatchPlayer ada(harness.port(), "ada"), bo(harness.port(), "bo");
  ASSERT_TRUE(ada.log_in() && bo.log_in());
  ada.bid = 50;
  bo.bid = 200;
  ada.acts = bo.acts = true;
  ASSERT_TRUE(start_open_match(ada, bo, 5s));
  EXPECT_EQ(ada.started->bank, 100);
  EXPECT_EQ(ada.started->turn.pid, "bo");  // the higher bid moves first
  EXPECT_EQ(bo.started->player_id, "bo");
  EXPECT_EQ(bo.started->enemy_id, "ada");
  for (auto* p : {&ada, &bo}) {
    // Each player hears exactly one enemy bid, the opponent's.
    EXPECT_EQ(all_of<Packet::GameEnemyPlacedBid>(p->received).size(), 1u);
    const auto profiles = all_of<Packet::OnUpdatePlayerProfile>(p->received);
    ASSERT_FALSE(profiles.empty());
    EXPECT_EQ(profiles.back().value.gold, 950);
  }
  // One stake row per player while the match runs.
  EXPECT_EQ(open_stakes(), 2);
}

TEST_F(ServerMatches, BiddingEdgeCases) {
  // 7 is no bid amount and is ignored; then the timer makes the missing bid 10: bank 20.
  {
    MatchPlayer a(harness.port(), "e1"), b(harness.port(), "e2");
    ASSERT_TRUE(a.log_in() && b.log_in());
    a.bid = 0;
    b.bid = 20;
    a.client.send(Packet{Packet::GameRandomRequest{}});
    b.client.send(Packet{Packet::GameRandomRequest{}});
    auto found = a.client.receive_until<Packet::GameFound>();
    ASSERT_TRUE(found.has_value());
    // a.bid is 0, so the pump loop sends no bid for a; this direct bid of 7 is the only one a
    // makes.
    a.client.send(Packet{Packet::GamePlayerPlaceBid{common::GamePlayerBidMessage{found->value.id, 7}}});
    const auto deadline = std::chrono::steady_clock::now() + 3s;
    while ((!a.started || !b.started) && std::chrono::steady_clock::now() < deadline) {
      a.pump();
      b.pump();
    }
    ASSERT_TRUE(a.started && b.started);
    // The timer's 10 for a against b's 20: the lower bid 10, doubled, gives a bank of 20.
    EXPECT_EQ(a.started->bank, 20);
    EXPECT_TRUE(all_of<Packet::GameEnemyPlacedBid>(b.received).empty());  // 7 was not accepted
    // Surrendering ends the match so that play_out can finish it within its limit.
    a.client.send(Packet{Packet::GameSurrender{}});
    // play_out pumps the listed players until their match finishes or the time runs out.
    ASSERT_TRUE(test_support::play_out({&a, &b}, 5s));
  }
  // Nobody bids: the match is cancelled when the timer fires, and nothing is paid.
  {
    MatchPlayer a(harness.port(), "n1"), b(harness.port(), "n2");
    ASSERT_TRUE(a.log_in() && b.log_in());
    a.bid = b.bid = 0;
    a.client.send(Packet{Packet::GameRandomRequest{}});
    b.client.send(Packet{Packet::GameRandomRequest{}});
    ASSERT_TRUE(test_support::play_out({&a, &b}, 5s));
    for (auto* p : {&a, &b}) {
      const auto titles = all_of<Packet::ServerTitleMessage>(p->received);
      ASSERT_FALSE(titles.empty());
      EXPECT_EQ(titles.back().text, "Match cancelled");
      // A cancelled match still ends with a finished message, and its result is a draw.
      EXPECT_TRUE(p->finished_message->result.is<common::GameResult::Draw>());
      EXPECT_FALSE(p->started.has_value());
    }
    // 1000 is the starting gold, untouched because no stake was taken.
    EXPECT_EQ(account("n1").gold, 1000);
  }
  // A bid above the gold: NotEnoughGold.
  {
    MatchPlayer a(harness.port(), "r1"), b(harness.port(), "r2");
    ASSERT_TRUE(a.log_in() && b.log_in());
    a.client.send(Packet{Packet::GameRandomRequest{}});
    b.client.send(Packet{Packet::GameRandomRequest{}});
    auto found = a.client.receive_until<Packet::GameFound>();
    ASSERT_TRUE(found.has_value());
    // 5000 is more than the 1000 gold an account starts with here.
    a.client.send(Packet{Packet::GamePlayerPlaceBid{common::GamePlayerBidMessage{found->value.id, 5000}}});
    auto refusal = a.client.receive_until<Packet::ServerSystemMessage>();
    ASSERT_TRUE(refusal.has_value());
    EXPECT_EQ(refusal->value, common::ServerSystemMessageKind::NotEnoughGold);
  }
}

TEST_F(ServerMatches, CancelAndDisconnect) {
  // Searching: cancel leaves the queue silently.
  RawClient lone(harness.port());
  ASSERT_TRUE(login(lone, "lone", "k", "Lone"));
  lone.send(Packet{Packet::GameRequest{}});
  ASSERT_TRUE(lone.receive_until<Packet::GameSearching>().has_value());
  lone.send(Packet{Packet::GameCancelSearch{}});
  // The Ping follows the cancel directly; a Pong as the very next packet shows the cancel itself
  // sent nothing back.
  lone.send(Packet{Packet::Ping{1}});
  auto next = lone.receive();
  ASSERT_TRUE(next.has_value());
  EXPECT_TRUE(next->is<Packet::Pong>()) << common::debug_string(*next);

  // Bidding: cancel aborts, both hear it, nobody pays.
  {
    MatchPlayer a(harness.port(), "c1"), b(harness.port(), "c2");
    ASSERT_TRUE(a.log_in() && b.log_in());
    a.bid = b.bid = 0;
    a.client.send(Packet{Packet::GameRandomRequest{}});
    b.client.send(Packet{Packet::GameRandomRequest{}});
    ASSERT_TRUE(a.client.receive_until<Packet::GameFound>().has_value());
    // GameCancelSearch sent during bidding aborts the found match, not just a search.
    a.client.send(Packet{Packet::GameCancelSearch{}});
    ASSERT_TRUE(test_support::play_out({&a, &b}, 5s));
    EXPECT_TRUE(b.finished_message->result.is<common::GameResult::Draw>());
    EXPECT_EQ(all_of<Packet::ServerTitleMessage>(b.received).back().text, "Match cancelled");
  }
  // Playing: a closed socket forfeits; the other wins the bank.
  {
    // Held in a unique_ptr so that reset() can close its socket in the middle of the match while b
    // keeps playing.
    auto a = std::make_unique<MatchPlayer>(harness.port(), "d1");
    MatchPlayer b(harness.port(), "d2");
    ASSERT_TRUE(a->log_in() && b.log_in());
    a->bid = b.bid = 100;
    a->client.send(Packet{Packet::GameRandomRequest{}});
    b.client.send(Packet{Packet::GameRandomRequest{}});
    const auto deadline = std::chrono::steady_clock::now() + 3s;
    while ((!a->started || !b.started) && std::chrono::steady_clock::now() < deadline) {
      a->pump();
      b.pump();
    }
    ASSERT_TRUE(a->started && b.started);
    // With reconnect_ms at 0, the closed socket ends the match at once instead of holding the
    // seat.
    a.reset();
    ASSERT_TRUE(test_support::play_out({&b}, 5s));
    const auto* winner = b.finished_message->result.get_if<common::GameResult::Winner>();
    ASSERT_NE(winner, nullptr);
    EXPECT_EQ(winner->player, "d2");
    // Both bid 100, so the bank is 200 and goes to d2, whose gold becomes 1000 - 100 + 200 = 1100.
    EXPECT_EQ(b.finished_message->gold, 200);
    // Equal ratings move 16 points, the same as the equal-rating case of the surrender test.
    EXPECT_EQ(b.finished_message->rating_change, 16);
    EXPECT_EQ(all_of<Packet::OnUpdatePlayerProfile>(b.received).back().value.gold, 1100);
    // Settlement deletes both stake rows.
    EXPECT_EQ(open_stakes(), 0);
  }
}

TEST_F(ServerMatches, IdlePlayersAreTimedOutWithAPenaltyAndTheMatchEnds) {
  MatchPlayer a(harness.port(), "i1"), b(harness.port(), "i2");
  ASSERT_TRUE(a.log_in() && b.log_in());
  a.acts = b.acts = false;  // nobody bids, plays or passes
  a.bid = b.bid = 10;
  a.client.send(Packet{Packet::GameRandomRequest{}});
  b.client.send(Packet{Packet::GameRandomRequest{}});
  auto found = a.client.receive_until<Packet::GameFound>();
  ASSERT_TRUE(found.has_value());
  // With acts off nobody would bid and the match would be cancelled, as in the bidding test; this
  // single manual bid lets the timer fill i2's bid and the match start.
  a.client.send(Packet{Packet::GamePlayerPlaceBid{common::GamePlayerBidMessage{found->value.id, 10}}});
  ASSERT_TRUE(test_support::play_out({&a, &b}, 10s));
  // Every turn ended by the timer: a Penalty card spawned into the idle player's row.
  std::size_t penalties = 0;
  for (const auto& m : all_of<Packet::GameStateMutation>(a.received))
    for (const auto& mutation : m.value)
      if (const auto* s = mutation.get_if<common::GameMutation::SpawnCard>(); s && s->data.id == "Penalty") {
        EXPECT_TRUE(s->from.is<common::Location::Void>());
        EXPECT_EQ(s->data.attack, -3);
        ++penalties;
      }
  EXPECT_GE(penalties, 4u);  // two per round, at least two rounds
  // Each penalty is paired with a forced pass, so the two counts must be equal.
  EXPECT_EQ(all_of<Packet::GamePlayerPassed>(a.received).size(), penalties);
}

TEST_F(ServerMatches, ChatIsRelayedWithinItsLimits) {
  MatchPlayer a(harness.port(), "t1"), b(harness.port(), "t2");
  ASSERT_TRUE(a.log_in() && b.log_in());
  a.client.send(Packet{Packet::GameRandomRequest{}});
  b.client.send(Packet{Packet::GameRandomRequest{}});
  const auto deadline = std::chrono::steady_clock::now() + 3s;
  while ((!a.started || !b.started) && std::chrono::steady_clock::now() < deadline) {
    a.pump();
    b.pump();
  }
  ASSERT_TRUE(a.started && b.started);  // from here on nobody acts: the turn timer does
  const common::Id match_id = a.started->id;
  // Every message claims pid "forged" and timestamp 5; the checks below expect the server to
  // replace both.
  const auto say = [&](const common::Id& id, std::string text) {
    a.client.send(Packet{Packet::Chat{id, common::ChatMessage{common::Id("forged"), 5, std::move(text)}}});
  };
  const auto before = std::chrono::system_clock::now();
  // Aimed at an id other than the running match, so it is not relayed.
  say(common::Id("m999"), "wrong match");
  // 201 characters, refused like the control character and the blank text after it.
  say(match_id, std::string(201, 'x'));
  say(match_id, "bell\x07");
  say(match_id, "   ");
  // Six quick messages: the first five are relayed and the sixth brings a warning instead.
  for (int i = 0; i < 6; ++i) say(match_id, "hello " + std::to_string(i));
  // drain gathers every packet that arrives within 200 ms.
  const auto got_a = a.client.drain(200ms);
  const auto got_b = b.client.drain(200ms);
  for (const auto* got : {&got_a, &got_b}) {
    const auto chats = all_of<Packet::Chat>(*got);
    ASSERT_EQ(chats.size(), 5u);
    for (int i = 0; i < 5; ++i) {
      EXPECT_EQ(chats[i].game, match_id);
      EXPECT_EQ(chats[i].message.pid, "t1");  // the server's, not the sender's claim
      EXPECT_EQ(chats[i].message.text, "hello " + std::to_string(i));
      // ts must be the server's clock at or after sending, which the forged 5 can never be.
      EXPECT_GE(chats[i].message.ts,
                std::chrono::duration_cast<std::chrono::milliseconds>(before.time_since_epoch()).count());
    }
  }
  const auto warnings = all_of<Packet::ServerTitleMessage>(got_a);
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_EQ(warnings[0].kind, common::ServerMessageType::Danger);
  EXPECT_EQ(warnings[0].text, "Slow down: too many chat messages");
  // The rate warning goes only to the sender.
  EXPECT_TRUE(all_of<Packet::ServerTitleMessage>(got_b).empty());
}

TEST_F(ServerMatches, SurrenderMovesRatingsAndTheLeaderBoard) {
  struct Case {
    std::int64_t winner_rating, loser_rating, change;
  };
  // Equal ratings move 16 points, while a 1000 beating a 1200 gains 24: the weaker winner gains
  // more.
  const Case cases[] = {{1000, 1000, 16}, {1000, 1200, 24}};
  int n = 0;
  for (const auto& c : cases) {
    // Fresh ids for each case keep earlier games out of the counts; n++ in the second initializer
    // gives l the same number as w.
    const std::string w = "w" + std::to_string(n), l = "l" + std::to_string(n++);
    // prepare restarts the server for each case.
    ASSERT_NO_FATAL_FAILURE(prepare({{w, 1000, c.winner_rating}, {l, 1000, c.loser_rating}}));
    MatchPlayer winner(harness.port(), w), loser(harness.port(), l);
    ASSERT_TRUE(winner.log_in() && loser.log_in());
    ASSERT_TRUE(start_open_match(winner, loser));
    loser.client.send(Packet{Packet::GameSurrender{}});
    ASSERT_TRUE(test_support::play_out({&winner, &loser}, 5s));
    EXPECT_EQ(winner.finished_message->rating_change, c.change);
    EXPECT_EQ(loser.finished_message->rating_change, -c.change);
    // The loser gets no gold from the bank.
    EXPECT_EQ(loser.finished_message->gold, 0);
    EXPECT_TRUE(loser.finished_message->items.empty());
    ASSERT_TRUE(winner.finished_message->winner.has_value());
    EXPECT_EQ(winner.finished_message->winner->rating, c.winner_rating + c.change);
    EXPECT_EQ(winner.finished_message->winner->wins, 1u);
    std::uint64_t rewards = 0;
    for (const auto& stack : winner.finished_message->items) rewards += stack.num;
    // The winner's reward items add up to two across all its stacks.
    EXPECT_EQ(rewards, 2u);
    const auto stored = account(l);
    EXPECT_EQ(stored.rating, c.loser_rating - c.change);
    EXPECT_EQ(stored.games, 1);
    EXPECT_EQ(stored.loses, 1);
  }
  RawClient viewer(harness.port());
  ASSERT_TRUE(login(viewer, "viewer", "k", "Viewer"));
  viewer.send(Packet{Packet::LeaderBoardRequest{}});
  auto board = viewer.receive_until<Packet::LeaderBoardResponse>();
  ASSERT_TRUE(board.has_value());
  // The beaten 1200 keeps the lead at 1176; then the two winners and the untouched 1000s.
  ASSERT_GE(board->value.size(), 3u);
  // l1 leads with 1200 - 24 = 1176, then w1 with 1000 + 24 = 1024 and w0 with 1000 + 16 = 1016;
  // positions count from 0.
  EXPECT_EQ(board->value[0], (common::LeaderBoardEntry{0, "Name l1", 1176}));
  EXPECT_EQ(board->value[1], (common::LeaderBoardEntry{1, "Name w1", 1024}));
  EXPECT_EQ(board->value[2], (common::LeaderBoardEntry{2, "Name w0", 1016}));
}

TEST_F(ServerMatches, StakesOfAStoppedMatchAreRefundedAtTheNextStart) {
  {
    MatchPlayer a(harness.port(), "s1"), b(harness.port(), "s2");
    ASSERT_TRUE(a.log_in() && b.log_in());
    a.bid = 200;
    b.bid = 500;
    a.acts = b.acts = true;
    ASSERT_TRUE(start_open_match(a, b));
    // The server stops mid-match, before any settlement, and the players' clients close only when
    // the block ends.
    harness.stop();
  }
  // Both stake rows are still in the table after the stop.
  EXPECT_EQ(open_stakes(), 2);
  // s1 staked the lower bid of 200, so 1000 - 200 = 800.
  EXPECT_EQ(account("s1").gold, 800);
  // Starting again refunds the stake rows; stopping again lets the database be read with no server
  // running.
  ASSERT_NO_FATAL_FAILURE(harness.start());
  harness.stop();
  EXPECT_EQ(open_stakes(), 0);
  EXPECT_EQ(account("s1").gold, 1000);
  EXPECT_EQ(account("s2").gold, 1000);
  // The refunded match is not counted as a game.
  EXPECT_EQ(account("s2").games, 0);
}

// A stake row that outlived its run (a refund that failed) must not be settled by a new match.
TEST_F(ServerMatches, MatchIdsCountOnAcrossRunsAndASettlementKeepsOtherPlayersStakes) {
  ASSERT_NO_FATAL_FAILURE(prepare({{"u1", 1000, 1000}, {"u2", 1000, 1000}, {"u3", 1000, 1000}}));
  std::string first_id;
  {
    MatchPlayer a(harness.port(), "u1"), b(harness.port(), "u2");
    ASSERT_TRUE(a.log_in() && b.log_in());
    ASSERT_TRUE(start_open_match(a, b));
    // Saved so the id of the next run's match can be compared with it.
    first_id = a.match_id;
    harness.stop();
  }
  ASSERT_NO_FATAL_FAILURE(harness.start());  // refunds the stopped match
  MatchPlayer a(harness.port(), "u1"), b(harness.port(), "u2");
  ASSERT_TRUE(a.log_in() && b.log_in());
  ASSERT_TRUE(start_open_match(a, b));
  // The new run gives a different id, so an old leftover row cannot carry the same id as a new
  // match.
  EXPECT_NE(a.match_id, first_id);
  // Another player's stake under the running match's id.
  {
    auto db = server::sql::Connection::open(harness.options.db.string());
    ASSERT_TRUE(db.has_value());
    // A stake for u3, who is not in this match, filed under the running match's id.
    auto stmt = db->prepare("INSERT INTO match_stakes (match_id, pid, stake) VALUES (?1, 'u3', 50)");
    ASSERT_TRUE(stmt.has_value()) << stmt.error();
    stmt->bind(1, a.match_id);
    ASSERT_TRUE(stmt->run().has_value());
  }
  a.client.send(Packet{Packet::GameSurrender{}});
  ASSERT_TRUE(test_support::play_out({&a, &b}, 5s));
  // Settlement removed only u1's and u2's rows; u3's row of 50 remains.
  EXPECT_EQ(open_stakes(), 1);
  EXPECT_EQ(account("u1").games, 1);
  EXPECT_EQ(account("u2").wins, 1);
}

TEST_F(ServerMatches, AFloodingConnectionIsClosedAndItsMatchForfeited) {
  // A flooding client loses at once, even where a dropped player's seat would be held.
  harness.stop();
  // A 60 s reconnect window would normally hold a dropped player's seat far longer than the 5 s
  // play_out limit.
  harness.options.timings.reconnect_ms = 60'000;
  ASSERT_NO_FATAL_FAILURE(harness.start());
  MatchPlayer a(harness.port(), "f1"), b(harness.port(), "f2");
  ASSERT_TRUE(a.log_in() && b.log_in());
  ASSERT_TRUE(start_open_match(a, b));
  // 1000 requests sent in one batch.
  std::vector<Packet> flood(1000, Packet{Packet::RequestOnlineCount{}});
  a.client.send_batch(flood);
  // The server closes the flooding connection.
  EXPECT_TRUE(a.client.closed_by_peer());
  // The win must come within 5 s, so the seat was not held for the reconnect window.
  ASSERT_TRUE(test_support::play_out({&b}, 5s));
  const auto* winner = b.finished_message->result.get_if<common::GameResult::Winner>();
  ASSERT_NE(winner, nullptr);
  EXPECT_EQ(winner->player, "f2");
  b.client.send(Packet{Packet::Ping{9}});
  // The server still answers the other client afterwards.
  EXPECT_TRUE(b.client.receive_until<Packet::Pong>().has_value());
}

}  // namespace server_matches_test
