// A dropped connection does not lose the match: the practice server holds the seat, the timers
// run on, the opponent is told, and a player who logs in again is put back at the table by one
// resync frame that rebuilds on the client's match screen exactly what it showed before the drop.
// A player who does not come back within the grace loses as a disconnect always did.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "db_probe.hpp"
#include "match_client.hpp"
#include "match_view.hpp"
#include "server_harness.hpp"

namespace server_resume_test {

using namespace std::chrono_literals;
using test_support::all_of;
using test_support::MatchPlayer;
using test_support::Packet;

server::MatchTimings timings(std::int64_t turn_ms, std::int64_t reconnect_ms) {
  server::MatchTimings t;
  t.bid_ms = 10'000;
  t.turn_ms = turn_ms;
  t.slack_ms = 50;
  t.round_pause_ms = 0;
  t.bot_delay_ms = 0;
  t.reconnect_ms = reconnect_ms;
  return t;
}

// Pumps the players until `done` holds; false after `limit`.
bool pump_until(std::initializer_list<MatchPlayer*> players, const std::function<bool()>& done,
                std::chrono::milliseconds limit = 10s) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    for (auto* p : players) p->pump();
  }
  return true;
}

std::size_t turns_of(const MatchPlayer& p, const std::string& pid) {
  std::size_t n = 0;
  for (const auto& t : all_of<Packet::GameNextTurn>(p.received)) n += t.value.pid == pid ? 1 : 0;
  return n;
}

std::vector<std::string> titles(const MatchPlayer& p) {
  std::vector<std::string> out;
  for (const auto& t : all_of<Packet::ServerTitleMessage>(p.received)) out.push_back(t.text);
  return out;
}

void play_lowest(MatchPlayer& p) {
  const auto first = *std::min_element(p.hand.begin(), p.hand.end(), [](const auto& a, const auto& b) {
    return std::stoull(a.substr(1)) < std::stoull(b.substr(1));
  });
  p.client.send(Packet{Packet::GamePlayCard{common::Id(p.match_id), common::IncomingCard{common::IncomingCard::Card{common::Id(first)}}}});
}

void pass(MatchPlayer& p) { p.client.send(Packet{Packet::GamePlayPass{common::Id(p.match_id)}}); }

void bid(MatchPlayer& p, std::int64_t amount) {
  p.client.send(Packet{Packet::GamePlayerPlaceBid{common::GamePlayerBidMessage{common::Id(p.match_id), amount}}});
}

class ServerResume : public ::testing::Test {
 protected:
  void start(server::MatchTimings t, std::uint64_t seed = 7) {
    harness.options.timings = t;
    harness.options.seed = seed;
    ASSERT_NO_FATAL_FAILURE(harness.start());
  }

  // Two logged-in players (a searched first: seat 0) whose match has found them; nobody acts.
  void found(MatchPlayer& a, MatchPlayer& b) {
    ASSERT_TRUE(a.log_in() && b.log_in());
    for (auto* p : {&a, &b}) {
      p->acts = false;
      p->bid = 0;
    }
    a.client.send(Packet{Packet::GameRandomRequest{}});
    ASSERT_TRUE(a.client.receive_until<Packet::GameSearching>().has_value());
    b.client.send(Packet{Packet::GameRandomRequest{}});
    ASSERT_TRUE(pump_until({&a, &b}, [&] { return !a.match_id.empty() && !b.match_id.empty(); }));
  }

  // The match started with a bidding 100 and b 200 (b moves first, the bank is 200).
  void started(MatchPlayer& a, MatchPlayer& b) {
    ASSERT_NO_FATAL_FAILURE(found(a, b));
    bid(a, 100);
    bid(b, 200);
    ASSERT_TRUE(pump_until({&a, &b}, [&] { return turns_of(a, b.pid) == 1 && turns_of(b, b.pid) == 1; }));
  }

  test_support::DbProbe db() { return test_support::DbProbe(harness.options.db); }

  test_support::ServerHarness harness;
};

// The packets of a resync frame in play: from GameFound up to the running turn.
std::vector<Packet> resync_frame(const MatchPlayer& p) {
  std::vector<Packet> out;
  bool in = false;
  for (const auto& packet : p.received) {
    in = in || packet.is<Packet::GameFound>();
    if (!in) continue;
    out.push_back(packet);
    if (packet.is<Packet::GameNextTurn>()) break;
  }
  return out;
}

TEST_F(ServerResume, APlayerWhoDropsInRoundTwoIsPutBackAtTheSameTableAndTheMatchPlaysToItsEnd) {
  ASSERT_NO_FATAL_FAILURE(start(timings(10'000, 30'000)));
  MatchPlayer ada(harness.port(), "ada");
  auto bo = std::make_unique<MatchPlayer>(harness.port(), "bo");
  ASSERT_NO_FATAL_FAILURE(started(ada, *bo));

  // Round 1: bo plays, ada passes, bo passes. Round 2 opens with ada, who passes; bo plays and
  // is still to move when his connection drops.
  play_lowest(*bo);
  ASSERT_TRUE(pump_until({&ada, bo.get()}, [&] { return turns_of(*bo, "ada") == 1; }));
  pass(ada);
  ASSERT_TRUE(pump_until({&ada, bo.get()}, [&] { return turns_of(*bo, "bo") == 2; }));
  pass(*bo);
  ASSERT_TRUE(pump_until({&ada, bo.get()}, [&] { return turns_of(*bo, "ada") == 2; }));
  pass(ada);
  ASSERT_TRUE(pump_until({&ada, bo.get()}, [&] { return turns_of(*bo, "bo") == 3; }));
  play_lowest(*bo);
  ASSERT_TRUE(pump_until({&ada, bo.get()}, [&] { return turns_of(*bo, "bo") == 4 && turns_of(ada, "bo") == 4; }));
  const std::vector<Packet> before = bo->received;
  const auto shown = test_support::client_view("bo", before);
  ASSERT_EQ(shown.round, 2u);
  ASSERT_EQ(shown.round_results.size(), 1u);
  ASSERT_FALSE(shown.player_row.empty());
  bo.reset();
  ASSERT_TRUE(pump_until({&ada}, [&] { return !titles(ada).empty(); }));
  EXPECT_EQ(titles(ada), std::vector<std::string>{"Opponent disconnected"});

  std::this_thread::sleep_for(2s);
  MatchPlayer back(harness.port(), "bo");
  back.acts = false;
  back.bid = 0;
  ASSERT_TRUE(back.log_in());
  ASSERT_TRUE(pump_until({&back, &ada}, [&] { return turns_of(back, "bo") == 1 && titles(ada).size() == 2; }));
  EXPECT_EQ(titles(ada).back(), "Opponent reconnected");

  // The frame, item by item: found, started, round 1's start and end, round 2's start, the rows,
  // ada's pass, and bo's turn with the deadline it had.
  const auto frame = resync_frame(back);
  std::vector<std::string> names;
  for (const auto& p : frame) names.push_back(std::string(std::visit([](const auto& v) { return std::decay_t<decltype(v)>::kName; }, p.v)));
  EXPECT_EQ(names, (std::vector<std::string>{"GameFound", "GameStarted", "GameRoundStart", "GameRoundEnd",
                                             "GameRoundStart", "GameStateMutation", "GamePlayerPassed",
                                             "GameNextTurn"}));
  EXPECT_EQ(std::get<Packet::GamePlayerPassed>(frame[6].v).value, "ada");
  EXPECT_EQ(std::get<Packet::GameNextTurn>(frame.back().v).value, all_of<Packet::GameNextTurn>(before).back().value);
  EXPECT_EQ(std::get<Packet::GameStarted>(frame[1].v).value.bank, 200);
  // What the client shows from the frame alone is what it showed before the drop: hand, deck,
  // rows with their attack and debuff, scores, bank, rounds, turn and deadline.
  const auto resumed = test_support::client_view("bo", frame);
  EXPECT_EQ(resumed, shown) << "resumed:\n" << resumed.text() << "before:\n" << shown.text();

  // The match plays on to its end and is settled as if bo had never left.
  ada.acts = back.acts = true;
  play_lowest(back);
  ASSERT_TRUE(test_support::play_out({&ada, &back}, 30s));
  const auto bank = test_support::client_view("ada", ada.received).bank;
  const auto* winner = ada.finished_message->result.get_if<common::GameResult::Winner>();
  for (auto* p : {&ada, &back}) {
    const bool won = winner && winner->player == p->pid;
    EXPECT_EQ(p->finished_message->gold, winner ? (won ? bank : 0) : bank / 2) << p->pid;
    EXPECT_EQ(p->finished_message->rating_change, winner ? (won ? 16 : -16) : 0) << p->pid;
    EXPECT_EQ(db().gold(p->pid), 900 + p->finished_message->gold) << p->pid;
    EXPECT_EQ(db().counter(p->pid, "games"), 1);
  }
  EXPECT_EQ(db().open_stakes(), 0);
}

TEST_F(ServerResume, AGraceThatRunsOutEndsTheMatchAsADisconnectDid) {
  ASSERT_NO_FATAL_FAILURE(start(timings(10'000, 2'000)));
  // In play: bo forfeits, ada is told first and wins the bank.
  {
    MatchPlayer ada(harness.port(), "ada");
    auto bo = std::make_unique<MatchPlayer>(harness.port(), "bo");
    ASSERT_NO_FATAL_FAILURE(started(ada, *bo));
    bo.reset();
    ASSERT_TRUE(test_support::play_out({&ada}, 8s));
    EXPECT_EQ(titles(ada), std::vector<std::string>{"Opponent disconnected"});
    EXPECT_EQ(ada.finished_message->result, (common::GameResult{common::GameResult::Winner{common::Id("ada"), 0, 0}}));
    EXPECT_EQ(ada.finished_message->gold, 200);
    EXPECT_EQ(ada.finished_message->rating_change, 16);
    EXPECT_EQ(db().gold("ada"), 1100);
    EXPECT_EQ(db().gold("bo"), 900);
    EXPECT_EQ(db().counter("bo", "loses"), 1);
    EXPECT_EQ(db().open_stakes(), 0);
  }
  // In bidding: the match is cancelled, nobody pays; the player coming back later finds no match.
  {
    MatchPlayer cy(harness.port(), "cy");
    auto di = std::make_unique<MatchPlayer>(harness.port(), "di");
    ASSERT_NO_FATAL_FAILURE(found(cy, *di));
    bid(cy, 50);
    di.reset();
    ASSERT_TRUE(test_support::play_out({&cy}, 8s));
    EXPECT_EQ(titles(cy), (std::vector<std::string>{"Opponent disconnected", "Match cancelled"}));
    EXPECT_TRUE(cy.finished_message->result.is<common::GameResult::Draw>());
    EXPECT_EQ(db().gold("cy"), 1000);
    EXPECT_EQ(db().counter("di", "games"), 0);
    MatchPlayer late(harness.port(), "di");
    ASSERT_TRUE(late.log_in());
    EXPECT_FALSE(late.pump(300ms)) << "no match to come back to";
  }
}

// One seeded match twice: bo drops after his first play and logs in again when ada's round 2
// starts, or stays connected but idle as long. His held turn runs out with the Penalty card either
// way, and ada is sent the same packets (her titles about bo aside; deadlines are wall-clock).
TEST_F(ServerResume, OpponentIsSentTheSamePacketsAsIfThePlayerHadBeenIdle) {
  const auto run = [](bool drop) {
    test_support::ServerHarness h;
    h.options.timings = timings(1'500, 30'000);
    h.options.seed = 9;
    h.start();
    MatchPlayer ada(h.port(), "ada");
    auto bo = std::make_unique<MatchPlayer>(h.port(), "bo");
    EXPECT_TRUE(ada.log_in() && bo->log_in());
    for (auto* p : {&ada, bo.get()}) {
      p->acts = false;
      p->bid = 0;
    }
    ada.client.send(Packet{Packet::GameRandomRequest{}});
    EXPECT_TRUE(ada.client.receive_until<Packet::GameSearching>().has_value());
    bo->client.send(Packet{Packet::GameRandomRequest{}});
    EXPECT_TRUE(pump_until({&ada, bo.get()}, [&] { return !ada.match_id.empty() && !bo->match_id.empty(); }));
    bid(ada, 100);
    bid(*bo, 200);
    EXPECT_TRUE(pump_until({&ada, bo.get()}, [&] { return turns_of(*bo, "bo") == 1; }));
    play_lowest(*bo);
    EXPECT_TRUE(pump_until({&ada, bo.get()}, [&] { return turns_of(ada, "ada") == 1; }));
    play_lowest(ada);
    EXPECT_TRUE(pump_until({&ada, bo.get()}, [&] { return turns_of(ada, "bo") == 2; }));
    if (drop) bo.reset();
    // bo's turn runs out: his Penalty, his pass, ada's turn. ada passes: round 2 opens with her.
    EXPECT_TRUE(pump_until({&ada}, [&] { return turns_of(ada, "ada") == 2; }));
    pass(ada);
    EXPECT_TRUE(pump_until({&ada}, [&] { return turns_of(ada, "ada") == 3; }));
    if (drop) {
      bo = std::make_unique<MatchPlayer>(h.port(), "bo");
      bo->bid = 0;
      EXPECT_TRUE(bo->log_in());
      EXPECT_TRUE(pump_until({&ada, bo.get()}, [&] { return turns_of(*bo, "ada") == 1; }));
    }
    ada.acts = bo->acts = true;
    play_lowest(ada);
    EXPECT_TRUE(test_support::play_out({&ada, bo.get()}, 30s));
    return ada.received;
  };
  const auto dropped = run(true);
  const auto idle = run(false);

  const auto comparable = [](std::vector<Packet> packets) {
    std::vector<std::string> out;
    for (auto& p : packets) {
      if (auto* t = p.get_if<Packet::ServerTitleMessage>(); t && t->text.starts_with("Opponent ")) continue;
      if (auto* s = p.get_if<Packet::GameStarted>()) s->value.turn.move_end = 0;
      if (auto* n = p.get_if<Packet::GameNextTurn>()) n->value.move_end = 0;
      out.push_back(common::debug_string(p));
    }
    return out;
  };
  EXPECT_EQ(comparable(dropped), comparable(idle));
  std::vector<std::string> told;
  for (const auto& t : all_of<Packet::ServerTitleMessage>(dropped)) told.push_back(t.text);
  EXPECT_EQ(std::count(told.begin(), told.end(), "Opponent disconnected"), 1);
  EXPECT_EQ(std::count(told.begin(), told.end(), "Opponent reconnected"), 1);
  // The held turn ran out as an idle one: bo's Penalty card and his pass, before his return.
  std::size_t penalties = 0;
  for (const auto& m : all_of<Packet::GameStateMutation>(dropped))
    for (const auto& mutation : m.value)
      if (const auto* s = mutation.get_if<common::GameMutation::SpawnCard>(); s && s->data.id == "Penalty")
        penalties += s->to == common::Location{common::Location::Row{common::Id("bo")}} ? 1 : 0;
  EXPECT_GE(penalties, 1u);
  EXPECT_TRUE(std::any_of(dropped.begin(), dropped.end(), [](const Packet& p) {
    const auto* passed = p.get_if<Packet::GamePlayerPassed>();
    return passed && passed->value == "bo";
  }));
}

}  // namespace server_resume_test
