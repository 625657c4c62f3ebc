// Practice server under wrong and hostile match input. Each refusal answers exactly what the
// client needs to recover (or nothing at all), the connection goes on being served, and no gold,
// card or item appears or vanishes outside the rules: checked against the database after every
// case. The fuzz corpus's match and market packets are replayed in and out of matches the same
// way; a deck or purse that changed while its owner was queued is caught at pairing; a flooding
// searcher leaves the queue; a database error answers "Server error, please try again".
//
// What an answer is: everything the server sends before the Pong of a Ping queued behind the
// hostile packets. The server handles one connection's packets in order, so nothing that is
// an answer can come later, and "ignored" is an empty answer, not a guess after a wait.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "../../fuzz/corpus/seed_packets.hpp"
#include "db_probe.hpp"
#include "market_client.hpp"
#include "server_harness.hpp"
#include "store/sqlite.hpp"

namespace server_hostile_input_test {

using namespace std::chrono_literals;
using common::Id;
using common::IncomingCard;
using test_support::DbProbe;
using test_support::login;
using test_support::Packet;
using test_support::RawClient;

// Nothing fires on its own while a case runs; bots act at once.
server::MatchTimings slow_timings() {
  server::MatchTimings t;
  t.bid_ms = 30'000;
  t.turn_ms = 30'000;
  t.slack_ms = 50;
  t.round_pause_ms = 30'000;
  t.bot_delay_ms = 0;
  return t;
}

std::string text_of(const Packet& p) {
  if (const auto* m = p.get_if<Packet::GameStateMutation>())
    return m->value.empty() ? "empty GameStateMutation" : "GameStateMutation";
  if (const auto* t = p.get_if<Packet::ServerTitleMessage>())
    return std::string(t->kind == common::ServerMessageType::Danger ? "Danger: " : "Info: ") + t->text;
  if (const auto* s = p.get_if<Packet::ServerSystemMessage>())
    return "System: " + common::debug_string(s->value);
  if (const auto* e = p.get_if<Packet::MarketError>()) return "MarketError: " + common::debug_string(e->value);
  if (const auto* q = p.get_if<Packet::ResponseUpgradeCardChance>()) return "Chance: " + std::to_string(static_cast<int>(q->value));
  if (const auto* page = p.get_if<Packet::MarketResponseCompressed>()) {
    const auto lots = test_support::decode_lots(page->value);
    return lots ? "Lots: " + std::to_string(lots->size()) : "undecodable lots";
  }
  return std::visit([](const auto& body) { return std::string(std::remove_cvref_t<decltype(body)>::kName); }, p.v);
}

std::vector<std::string> texts_of(const std::vector<Packet>& packets) {
  std::vector<std::string> out;
  for (const auto& p : packets) out.push_back(text_of(p));
  return out;
}

std::uint64_t table_number(const std::string& id) { return id.size() > 1 ? std::stoull(id.substr(1)) : 0; }

std::vector<std::string> by_table_number(const common::CardCollection& cards) {
  std::vector<std::string> out;
  for (const auto& [id, card] : cards.map) out.push_back(id.str());
  std::sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return table_number(a) < table_number(b); });
  return out;
}

// One logged-in connection and everything it has received.
struct Side {
  Side(std::uint16_t port, std::string pid_) : client(port), pid(std::move(pid_)) {}

  RawClient client;
  std::string pid;
  std::vector<Packet> log;
  std::string match;  // the last GameFound's id
  std::optional<common::GameStartedMessage> started;
  std::vector<std::string> hand, deck;  // at the last round start, by table number
  std::optional<std::string> hero;

  void note(const Packet& p) {
    log.push_back(p);
    if (const auto* f = p.get_if<Packet::GameFound>()) {
      match = f->value.id.str();
    } else if (const auto* s = p.get_if<Packet::GameStarted>()) {
      started = s->value;
      hero.reset();
      if (s->value.player_hero) hero = s->value.player_hero->first.str();
    } else if (const auto* r = p.get_if<Packet::GameRoundStart>()) {
      hand = by_table_number(r->value.player_hand);
      deck = by_table_number(r->value.player_deck);
    }
  }

  // Reads (and keeps) packets until one of type T.
  template <class T>
  std::optional<T> until(std::chrono::milliseconds timeout = 5s) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      auto p = left.count() > 0 ? client.receive(left) : std::nullopt;
      if (!p) {
        ADD_FAILURE() << pid << ": no " << T::kName;
        return std::nullopt;
      }
      note(*p);
      if (const auto* hit = p->get_if<T>()) return *hit;
    }
  }

  // The server's answer to `packets`: what it sends before the Pong of a Ping sent behind them.
  std::vector<Packet> answer(std::vector<Packet> packets, std::chrono::milliseconds timeout = 5s) {
    static std::int64_t token = 1;
    const std::int64_t mine = ++token;
    packets.push_back(Packet{Packet::Ping{mine}});
    EXPECT_TRUE(client.send_batch(packets)) << pid;
    std::vector<Packet> out;
    for (;;) {
      auto p = client.receive(timeout);
      if (!p) {
        ADD_FAILURE() << pid << ": no Pong, the connection is no longer served";
        return out;
      }
      if (const auto* pong = p->get_if<Packet::Pong>(); pong && pong->value == mine) return out;
      note(*p);
      out.push_back(std::move(*p));
    }
  }

  bool in_match() const {
    for (auto it = log.rbegin(); it != log.rend(); ++it) {
      if (it->is<Packet::GameFinished>()) return false;
      if (it->is<Packet::GameFound>()) return true;
    }
    return false;
  }
};

// Gold (open stakes included) and every card copy and item unit the player owns, wherever it
// is: deck, backpack, item stacks or market lots.
struct Holdings {
  std::int64_t gold = 0;
  std::map<std::string, std::int64_t> goods;
  bool operator==(const Holdings&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Holdings& h) {
  os << "gold " << h.gold;
  for (const auto& [good, n] : h.goods) os << ", " << good << " x" << n;
  return os;
}

Holdings holdings(DbProbe& probe, const std::string& pid) {
  Holdings h;
  auto* db = probe.connection();
  if (!db) return h;
  const auto rows = [&](const char* sql, auto each) {
    auto s = db->prepare(sql);
    ASSERT_TRUE(s.has_value()) << s.error();
    s->bind(1, pid);
    for (;;) {
      auto row = s->step();
      ASSERT_TRUE(row.has_value()) << row.error();
      if (!*row) break;
      each(*s);
    }
  };
  rows("SELECT gold + (SELECT COALESCE(SUM(stake), 0) FROM match_stakes WHERE pid = ?1) FROM accounts WHERE pid = ?1",
       [&](server::sql::Statement& s) { h.gold = s.column_int(0); });
  rows("SELECT card, rarity, SUM(count) FROM cards WHERE pid = ?1 GROUP BY card, rarity",
       [&](server::sql::Statement& s) { h.goods["card " + s.column_text(0) + "/" + s.column_text(1)] += s.column_int(2); });
  rows("SELECT item, SUM(count) FROM items WHERE pid = ?1 GROUP BY item",
       [&](server::sql::Statement& s) { h.goods["item " + s.column_text(0)] += s.column_int(1); });
  rows("SELECT kind, good, rarity, SUM(quantity) FROM market_lots WHERE seller = ?1 GROUP BY kind, good, rarity",
       [&](server::sql::Statement& s) {
         const std::string key = s.column_int(0) == 0 ? "card " + s.column_text(1) + "/" + s.column_text(2)
                                                      : "item " + s.column_text(1);
         h.goods[key] += s.column_int(3);
       });
  std::erase_if(h.goods, [](const auto& e) { return e.second == 0; });
  return h;
}

// What the rules allow a player's holdings to become through the matches seen on `side`: the
// PvP stakes paid at each start, the payouts and reward items of each end.
Holdings after_matches(Holdings h, const Side& side, bool pvp) {
  for (const auto& p : side.log) {
    if (const auto* s = p.get_if<Packet::GameStarted>(); s && pvp) h.gold -= s->value.bank / 2;
    if (const auto* f = p.get_if<Packet::GameFinished>()) {
      h.gold += f->value.gold;
      for (const auto& stack : f->value.items) h.goods["item " + stack.item.ty.str()] += static_cast<std::int64_t>(stack.num);
    }
  }
  return h;
}

Packet play(const std::string& match, IncomingCard card) { return Packet{Packet::GamePlayCard{Id(match), std::move(card)}}; }
Packet play_card(const std::string& match, const std::string& id) { return play(match, IncomingCard::Card{Id(id)}); }
Packet play_hero(const std::string& match, const std::string& id) { return play(match, IncomingCard::HeroCard{Id(id)}); }
Packet pass(const std::string& match) { return Packet{Packet::GamePlayPass{Id(match)}}; }
Packet bid(const std::string& match, std::int64_t amount) {
  return Packet{Packet::GamePlayerPlaceBid{common::GamePlayerBidMessage{Id(match), amount}}};
}

class ServerHostileInput : public ::testing::Test {
 protected:
  void SetUp() override {
    harness.options.timings = slow_timings();
    harness.options.seed = 11;
    ASSERT_NO_FATAL_FAILURE(harness.start());
    probe.emplace(harness.options.db);
  }

  std::unique_ptr<Side> player(const std::string& pid) {
    auto side = std::make_unique<Side>(harness.port(), pid);
    EXPECT_TRUE(login(side->client, pid, "k", "Name " + pid).has_value()) << pid;
    return side;
  }

  // Both search the open queue (a first) and see the same GameFound.
  void find_match(Side& a, Side& b) {
    a.client.send(Packet{Packet::GameRandomRequest{}});
    ASSERT_TRUE(a.until<Packet::GameSearching>());
    b.client.send(Packet{Packet::GameRandomRequest{}});
    ASSERT_TRUE(a.until<Packet::GameFound>());
    ASSERT_TRUE(b.until<Packet::GameFound>());
    ASSERT_EQ(a.match, b.match);
  }
  // Both bid 10 and the first turn is announced to both.
  void start_match(Side& a, Side& b) {
    a.client.send(bid(a.match, 10));
    b.client.send(bid(b.match, 10));
    ASSERT_TRUE(a.until<Packet::GameNextTurn>());
    ASSERT_TRUE(b.until<Packet::GameNextTurn>());
  }

  test_support::ServerHarness harness;
  std::optional<DbProbe> probe;
};

// ---- one table of hostile match packets -----------------------------------------------------------

enum class Stage {
  NoMatch,            // logged in, not searching
  Bidding,            // GameFound, nobody bid
  Playing,            // round 1, the starter ("mover") on turn
  AfterPlay,          // the mover played his lowest hand card; the other is on turn
  AfterPlayAndPass,   // ... and the other passed: the mover is on turn again
  AfterHeroAndPass,   // the mover played his hero, the other passed: the mover is on turn
  RoundPause,         // both passed: round 1 is over, round 2 not begun
};

struct Table {
  std::unique_ptr<Side> mover, other;
  std::string match;
  std::string played;  // the mover's row card
};

// Who sends the hostile packets: the mover, the other player, or the mover's pid logged in on
// a second connection (which the match does not belong to).
enum class Sender { Mover, Other, MoverElsewhere };

TEST_F(ServerHostileInput, EveryWrongMatchPacketIsAnsweredByTheRulesAndChangesNothing) {
  using V = std::vector<std::string>;
  const V nothing;
  const V not_your_turn{"empty GameStateMutation", "Danger: Not your turn"};
  const V cannot_play{"empty GameStateMutation", "Danger: That card cannot be played"};
  using Make = std::function<std::vector<Packet>(const Table&)>;
  struct Case {
    const char* what;
    Stage stage;
    Sender sender;
    Make packets;
    V to_sender;
    V to_other;
  };
  const std::string elsewhere = "m999";
  const Case cases[] = {
      // Another match's id: ignored, whatever the packet.
      {"bid for another match", Stage::Bidding, Sender::Mover, [&](const Table&) { return std::vector{bid(elsewhere, 10)}; }, nothing, nothing},
      {"play for another match", Stage::Playing, Sender::Mover,
       [&](const Table& t) { return std::vector{play_card(elsewhere, t.mover->hand[0])}; }, nothing, nothing},
      {"pass for another match", Stage::Playing, Sender::Mover, [&](const Table&) { return std::vector{pass(elsewhere)}; }, nothing, nothing},
      // The match belongs to the connection that searched, not to the player.
      {"play from the player's other connection", Stage::Playing, Sender::MoverElsewhere,
       [](const Table& t) { return std::vector{play_card(t.match, t.mover->hand[0]), pass(t.match)}; }, nothing, nothing},
      {"surrender from the player's other connection", Stage::Playing, Sender::MoverElsewhere,
       [](const Table&) { return std::vector{Packet{Packet::GameSurrender{}}, Packet{Packet::GameCancelSearch{}}}; }, nothing, nothing},
      {"bid from the player's other connection", Stage::Bidding, Sender::MoverElsewhere,
       [](const Table& t) { return std::vector{bid(t.match, 10)}; }, nothing, nothing},
      // Bidding: nothing is played yet.
      {"play while bidding", Stage::Bidding, Sender::Mover, [](const Table& t) { return std::vector{play_card(t.match, "t1")}; },
       nothing, nothing},
      {"pass while bidding", Stage::Bidding, Sender::Mover, [](const Table& t) { return std::vector{pass(t.match)}; }, nothing, nothing},
      // Not the sender's turn: the dropped card comes back, "Not your turn".
      {"play off turn", Stage::Playing, Sender::Other,
       [](const Table& t) { return std::vector{play_card(t.match, t.other->hand[0])}; }, not_your_turn, nothing},
      {"play after passing", Stage::AfterPlayAndPass, Sender::Other,
       [](const Table& t) { return std::vector{play_card(t.match, t.other->hand[0])}; }, not_your_turn, nothing},
      {"play in the round pause", Stage::RoundPause, Sender::Mover,
       [](const Table& t) { return std::vector{play_card(t.match, t.mover->hand[1])}; }, not_your_turn, nothing},
      // On turn, but no card of his hand: "That card cannot be played".
      {"unknown table id", Stage::Playing, Sender::Mover, [](const Table& t) { return std::vector{play_card(t.match, "t9999")}; },
       cannot_play, nothing},
      {"a card type instead of a table id", Stage::Playing, Sender::Mover,
       [](const Table& t) { return std::vector{play_card(t.match, "Farmhand")}; }, cannot_play, nothing},
      {"enemy hand card", Stage::Playing, Sender::Mover,
       [](const Table& t) { return std::vector{play_card(t.match, t.other->hand[0])}; }, cannot_play, nothing},
      {"own deck card", Stage::Playing, Sender::Mover,
       [](const Table& t) { return std::vector{play_card(t.match, t.mover->deck[0])}; }, cannot_play, nothing},
      {"enemy row card", Stage::AfterPlay, Sender::Other,
       [](const Table& t) { return std::vector{play_card(t.match, t.played)}; }, cannot_play, nothing},
      {"own row card", Stage::AfterPlayAndPass, Sender::Mover,
       [](const Table& t) { return std::vector{play_card(t.match, t.played)}; }, cannot_play, nothing},
      {"hand card as the hero", Stage::Playing, Sender::Mover,
       [](const Table& t) { return std::vector{play_hero(t.match, t.mover->hand[0])}; }, cannot_play, nothing},
      {"enemy hero", Stage::Playing, Sender::Mover,
       [](const Table& t) { return std::vector{play_hero(t.match, *t.other->hero)}; }, cannot_play, nothing},
      {"hero as a hand card", Stage::Playing, Sender::Mover,
       [](const Table& t) { return std::vector{play_card(t.match, *t.mover->hero)}; }, cannot_play, nothing},
      {"hero played twice", Stage::AfterHeroAndPass, Sender::Mover,
       [](const Table& t) { return std::vector{play_hero(t.match, *t.mover->hero)}; }, cannot_play, nothing},
      {"Penalty card", Stage::Playing, Sender::Mover,
       [](const Table& t) { return std::vector{play(t.match, IncomingCard::PenaltyCard{})}; }, cannot_play, nothing},
      {"two refusals within 2 s: one title", Stage::Playing, Sender::Mover,
       [](const Table& t) { return std::vector{play_card(t.match, "t9999"), play_card(t.match, "t0")}; },
       {"empty GameStateMutation", "Danger: That card cannot be played", "empty GameStateMutation"}, nothing},
      // Passes that are not the sender's to make: ignored.
      {"pass off turn", Stage::Playing, Sender::Other, [](const Table& t) { return std::vector{pass(t.match)}; }, nothing, nothing},
      {"pass twice", Stage::Playing, Sender::Mover, [](const Table& t) { return std::vector{pass(t.match), pass(t.match)}; },
       {"GamePlayerPassed", "GameNextTurn"}, {"GamePlayerPassed", "GameNextTurn"}},
      {"pass after passing", Stage::AfterPlayAndPass, Sender::Other, [](const Table& t) { return std::vector{pass(t.match)}; },
       nothing, nothing},
      {"pass in the round pause", Stage::RoundPause, Sender::Other, [](const Table& t) { return std::vector{pass(t.match)}; },
       nothing, nothing},
      // Bids: only the first valid one counts, and only while bidding.
      {"bid of no bid amount", Stage::Bidding, Sender::Mover, [](const Table& t) { return std::vector{bid(t.match, 7)}; }, nothing, nothing},
      {"negative bid", Stage::Bidding, Sender::Mover, [](const Table& t) { return std::vector{bid(t.match, -10)}; }, nothing, nothing},
      {"second bid", Stage::Bidding, Sender::Mover, [](const Table& t) { return std::vector{bid(t.match, 10), bid(t.match, 50)}; },
       nothing, {"GameEnemyPlacedBid"}},
      {"bid after bidding", Stage::Playing, Sender::Mover, [](const Table& t) { return std::vector{bid(t.match, 20)}; }, nothing, nothing},
      {"bid in the round pause", Stage::RoundPause, Sender::Mover, [](const Table& t) { return std::vector{bid(t.match, 20)}; },
       nothing, nothing},
      // Nothing to stop, nothing to play in.
      {"surrender out of a match", Stage::NoMatch, Sender::Mover, [](const Table&) { return std::vector{Packet{Packet::GameSurrender{}}}; },
       nothing, nothing},
      {"cancel with no search", Stage::NoMatch, Sender::Mover, [](const Table&) { return std::vector{Packet{Packet::GameCancelSearch{}}}; },
       nothing, nothing},
      {"play and pass out of a match", Stage::NoMatch, Sender::Mover,
       [](const Table&) { return std::vector{play_card("m1", "t1"), pass("m1"), bid("m1", 10)}; }, nothing, nothing},
  };

  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string a_pid = "h" + std::to_string(n) + "a", b_pid = "h" + std::to_string(n) + "b";
    ++n;
    Table t;
    auto a = player(a_pid);
    auto b = player(b_pid);
    const Holdings a0 = holdings(*probe, a_pid), b0 = holdings(*probe, b_pid);
    if (c.stage != Stage::NoMatch) {
      ASSERT_NO_FATAL_FAILURE(find_match(*a, *b));
    }
    if (c.stage != Stage::NoMatch && c.stage != Stage::Bidding) {
      ASSERT_NO_FATAL_FAILURE(start_match(*a, *b));
      ASSERT_TRUE(a->started);
      const bool a_moves = a->started->turn.pid == a_pid;
      t.mover = std::move(a_moves ? a : b);
      t.other = std::move(a_moves ? b : a);
    } else {
      t.mover = std::move(a);
      t.other = std::move(b);
    }
    t.match = t.mover->match;
    Side& mover = *t.mover;
    Side& other = *t.other;
    const auto both_until_turn = [&] {
      ASSERT_TRUE(mover.until<Packet::GameNextTurn>());
      ASSERT_TRUE(other.until<Packet::GameNextTurn>());
    };
    switch (c.stage) {
      case Stage::AfterPlay:
      case Stage::AfterPlayAndPass:
        t.played = mover.hand[0];
        mover.client.send(play_card(t.match, t.played));
        ASSERT_NO_FATAL_FAILURE(both_until_turn());
        if (c.stage == Stage::AfterPlayAndPass) {
          other.client.send(pass(t.match));
          ASSERT_NO_FATAL_FAILURE(both_until_turn());
        }
        break;
      case Stage::AfterHeroAndPass:
        ASSERT_TRUE(mover.hero) << "the fixed seed deals a deck with a hero";
        mover.client.send(play_hero(t.match, *mover.hero));
        ASSERT_NO_FATAL_FAILURE(both_until_turn());
        other.client.send(pass(t.match));
        ASSERT_NO_FATAL_FAILURE(both_until_turn());
        break;
      case Stage::RoundPause:
        mover.client.send(pass(t.match));
        ASSERT_NO_FATAL_FAILURE(both_until_turn());
        other.client.send(pass(t.match));
        ASSERT_TRUE(mover.until<Packet::GameRoundEnd>());
        ASSERT_TRUE(other.until<Packet::GameRoundEnd>());
        break;
      default: break;
    }
    if (c.stage == Stage::Playing || c.stage == Stage::AfterPlay) {
      ASSERT_TRUE(mover.hero && other.hero) << "the fixed seed deals decks with heroes";
    }

    std::unique_ptr<Side> second;
    if (c.sender == Sender::MoverElsewhere) second = player(mover.pid);
    Side& sender = c.sender == Sender::Mover ? mover : c.sender == Sender::Other ? other : *second;
    Side& receiver = c.sender == Sender::Other ? mover : other;
    EXPECT_EQ(texts_of(sender.answer(c.packets(t))), c.to_sender);
    EXPECT_EQ(texts_of(receiver.answer({})), c.to_other);
    if (second) {
      EXPECT_TRUE(mover.answer({}).empty());
    }

    // Nothing changed hands: gold counts the open stakes.
    EXPECT_EQ(holdings(*probe, a_pid), a0);
    EXPECT_EQ(holdings(*probe, b_pid), b0);

    // Ended by a surrender, the match pays by the rules and by nothing else.
    if (c.stage != Stage::NoMatch) {
      (second ? mover : sender).client.send(Packet{Packet::GameSurrender{}});
      ASSERT_TRUE(mover.until<Packet::GameFinished>());
      ASSERT_TRUE(other.until<Packet::GameFinished>());
    }
    const Side& a_side = mover.pid == a_pid ? mover : other;
    const Side& b_side = mover.pid == a_pid ? other : mover;
    EXPECT_EQ(holdings(*probe, a_pid), after_matches(a0, a_side, true));
    EXPECT_EQ(holdings(*probe, b_pid), after_matches(b0, b_side, true));
  }
}

// ---- requests outside their bounds -----------------------------------------------------------------

// The bounds that the crafting, upgrade and market tests leave out; each answered by the rules,
// nothing taken.
TEST_F(ServerHostileInput, RequestsOutsideTheirBoundsTakeNothing) {
  auto p = player("bounds");
  probe->add_items("bounds", "sulfur", 5);
  probe->add_card("bounds", "Farmhand", 0, 1);
  const Holdings before = holdings(*probe, "bounds");
  using common::Rarity;
  constexpr auto kLowest = std::numeric_limits<std::int64_t>::min();
  constexpr auto kHighest = std::numeric_limits<std::int64_t>::max();
  const auto sell = [](common::MarketEntry entry, std::int64_t price, std::uint64_t q) {
    return Packet{Packet::MarketSell{common::SellRequestMessage{std::move(entry), price, q, 6}}};
  };
  const common::MarketEntry farmhand = common::MarketEntry::Card{Id("Farmhand"), Rarity::Normal};
  const common::MarketEntry sulfur = common::MarketEntry::Item{Id("sulfur")};
  struct Case {
    const char* what;
    Packet packet;
    std::vector<std::string> answer;
  };
  const Case cases[] = {
      {"craft of an unlisted card", Packet{Packet::RequestCardCraft{Id("SkeletonSquire")}}, {"Danger: This card cannot be crafted"}},
      {"upgrade staking the lowest amount", Packet{Packet::RequestUpgradeCard{Id("Farmhand"), Rarity::Normal, kLowest}}, {"ResponseUpgradeCardFail"}},
      {"chance of the lowest amount", Packet{Packet::RequestUpgradeCardChance{Id("Farmhand"), Rarity::Normal, kLowest}}, {"Chance: 0"}},
      {"chance of the highest amount", Packet{Packet::RequestUpgradeCardChance{Id("Farmhand"), Rarity::Normal, kHighest}}, {"Chance: 100"}},
      {"sale at a negative price", sell(farmhand, -5, 1), {"MarketError: GeneralError"}},
      {"sale at the lowest price", sell(farmhand, kLowest, 1), {"MarketError: GeneralError"}},
      {"sale of a million and one items", sell(sulfur, 10, 1'000'001), {"MarketError: GeneralError"}},
      {"sale of more items than held", sell(sulfur, 10, 1'000'000), {"MarketError: NoGood", "InventoryOnUpdateCompressed"}},
      {"sale of the largest quantity", sell(farmhand, 10, std::numeric_limits<std::uint64_t>::max()), {"MarketError: GeneralError"}},
      {"the last page there is", Packet{Packet::MarketRequest{test_support::market_filter(common::MarketSort::Price, common::SortDirection::Asc,
                                                                                        std::numeric_limits<std::uint64_t>::max())}},
       {"Lots: 0"}},
      {"buying a lot id past 2^63", Packet{Packet::MarketBuy{common::MarketFilter{}, Id("00000000"), Id("99999999999999999999")}},
       {"MarketError: GeneralError"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(texts_of(p->answer({c.packet})), c.answer);
    EXPECT_EQ(holdings(*probe, "bounds"), before);
  }
}

// ---- the fuzz corpus, replayed -------------------------------------------------------------------

bool is_match_or_market(const Packet& p) {
  const std::string_view name =
      std::visit([](const auto& body) { return std::string_view(std::remove_cvref_t<decltype(body)>::kName); }, p.v);
  return name.starts_with("Game") || name.starts_with("Market") || name == "Chat";
}

// The packet aimed at `match`, when it names a match; nothing otherwise.
std::optional<Packet> aimed_at(const Packet& p, const std::string& match) {
  Packet out = p;
  if (auto* b = out.get_if<Packet::GamePlayerPlaceBid>()) b->value.id = Id(match);
  else if (auto* c = out.get_if<Packet::GamePlayCard>()) c->game = Id(match);
  else if (auto* s = out.get_if<Packet::GamePlayPass>()) s->value = Id(match);
  else if (auto* ch = out.get_if<Packet::Chat>()) ch->game = Id(match);
  else return std::nullopt;
  return out;
}

std::vector<Packet> corpus_packets() {
  fuzz::SampleFiller filler(fuzz::kSeed);
  std::vector<Packet> out;
  for (auto& seed : fuzz::every_variant(filler))
    if (is_match_or_market(seed.packet)) out.push_back(std::move(seed.packet));
  return out;
}

TEST_F(ServerHostileInput, CorpusPacketsInAndOutOfMatchesChangeNothingOutsideTheRules) {
  const auto corpus = corpus_packets();
  ASSERT_EQ(corpus.size(), 28 * fuzz::kSamplesPerVariant);  // 19 match, 8 market variants and Chat
  // A lot on the market, so that the buying and selling seeds meet a listing.
  auto seller = player("fzseller");
  probe->add_items("fzseller", "sulfur", 3);
  seller->client.send(Packet{Packet::MarketSell{common::SellRequestMessage{common::MarketEntry::Item{Id("sulfur")}, 42, 1, 6}}});
  ASSERT_TRUE(seller->until<Packet::MarketResponseCompressed>());
  const Holdings seller0 = holdings(*probe, "fzseller");

  auto first = player("fz");
  auto foe = player("fzfoe");
  Holdings fz_expected = holdings(*probe, "fz");
  const Holdings foe0 = holdings(*probe, "fzfoe");

  // Out of any match: a search the previous packet began is cancelled first, a match it began
  // is ended at once.
  for (const auto& p : corpus) {
    SCOPED_TRACE(common::debug_string(p));
    first->answer({Packet{Packet::GameCancelSearch{}}, p});
    if (first->in_match()) {
      first->client.send(Packet{Packet::GameSurrender{}});
      ASSERT_TRUE(first->until<Packet::GameFinished>());
    }
  }
  fz_expected = after_matches(fz_expected, *first, false);

  // In a bot match, then in a PvP match: each packet as it is and aimed at the running match; a
  // match the packets end is followed by a new one.
  for (const bool pvp : {false, true}) {
    SCOPED_TRACE(pvp ? "PvP match" : "bot match");
    auto fz = player("fz");  // a fresh connection, with its own flood allowance
    const auto begin = [&] {
      if (pvp) {
        ASSERT_NO_FATAL_FAILURE(find_match(*fz, *foe));
        ASSERT_NO_FATAL_FAILURE(start_match(*fz, *foe));
      } else {
        fz->client.send(Packet{Packet::GameBotRequest{common::Rarity::Normal}});
        ASSERT_TRUE(fz->until<Packet::GameFound>());
        fz->client.send(bid(fz->match, 10));
        ASSERT_TRUE(fz->until<Packet::GameNextTurn>());
      }
    };
    ASSERT_NO_FATAL_FAILURE(begin());
    for (const auto& p : corpus) {
      SCOPED_TRACE(common::debug_string(p));
      std::vector<Packet> batch{p};
      if (auto aimed = aimed_at(p, fz->match)) batch.push_back(std::move(*aimed));
      fz->answer(batch);
      if (pvp) foe->answer({});
      if (!fz->in_match()) {
        if (pvp && foe->in_match()) {
          ASSERT_TRUE(foe->until<Packet::GameFinished>());
        }
        ASSERT_NO_FATAL_FAILURE(begin());
      }
    }
    fz->client.send(Packet{Packet::GameSurrender{}});
    ASSERT_TRUE(fz->until<Packet::GameFinished>());
    if (pvp) {
      ASSERT_TRUE(foe->until<Packet::GameFinished>());
    }
    fz_expected = after_matches(fz_expected, *fz, pvp);
  }

  // Gold counts open stakes, so a match still running would show here too.
  EXPECT_EQ(holdings(*probe, "fz"), fz_expected);
  EXPECT_EQ(holdings(*probe, "fzfoe"), after_matches(foe0, *foe, true));
  EXPECT_EQ(holdings(*probe, "fzseller"), seller0);
}

// ---- searches that go stale in the queue ---------------------------------------------------------

// A search is checked again when it is paired. A waiting player whose deck or purse changed on
// another connection is told why (the client leaves its search) and leaves the queue; a waiting
// connection that floods is closed and leaves it too. The partner waits on for the next searcher.
TEST_F(ServerHostileInput, PairingChecksEachSearchAgain) {
  enum class Change { DeckCard, GoldSpent, Flood };
  struct Case {
    const char* what;
    bool ranked;
    Change change;
    std::vector<std::string> told;  // to the stale searcher, from the change to the pairing
  };
  const Case cases[] = {
      {"open queue, a card moved out of the deck", false, Change::DeckCard, {"InventoryOnUpdateCompressed", "System: DeckInvalid"}},
      {"ranked queue, a card moved out of the deck", true, Change::DeckCard, {"InventoryOnUpdateCompressed", "System: DeckInvalid"}},
      {"open queue, gold spent on the market", false, Change::GoldSpent,
       {"OnUpdatePlayerProfile", "InventoryOnUpdateCompressed", "System: NoGoldForPvp"}},
      {"ranked queue, gold spent on the market", true, Change::GoldSpent,
       {"OnUpdatePlayerProfile", "InventoryOnUpdateCompressed", "System: NoGoldForPvp"}},
      {"open queue, the searcher floods", false, Change::Flood, {}},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string tag = "q" + std::to_string(n++);
    auto stale = player(tag + "stale");
    auto partner = player(tag + "partner");
    auto next = player(tag + "next");
    const Packet search = c.ranked ? Packet{Packet::GameRequest{}} : Packet{Packet::GameRandomRequest{}};
    EXPECT_EQ(texts_of(stale->answer({search})), std::vector<std::string>{"GameSearching"});
    Holdings expected = holdings(*probe, stale->pid);

    auto elsewhere = player(stale->pid);  // the same player on another connection
    switch (c.change) {
      case Change::DeckCard: {
        auto deck = probe->connection()->prepare("SELECT card, rarity FROM cards WHERE pid = ?1 AND place = 0 LIMIT 1");
        ASSERT_TRUE(deck.has_value());
        deck->bind(1, stale->pid);
        ASSERT_TRUE(deck->step().value_or(false));
        const Packet move{Packet::RequestInventoryCardToBackpack{Id(deck->column_text(0)), static_cast<common::Rarity>(deck->column_int(1))}};
        EXPECT_EQ(texts_of(elsewhere->answer({move})), std::vector<std::string>{"InventoryOnUpdateCompressed"});
        break;
      }
      case Change::GoldSpent: {
        auto seller = player(tag + "seller");
        probe->add_items(seller->pid, "bone", 1);
        const std::int64_t price = expected.gold - 5;
        seller->client.send(Packet{Packet::MarketSell{common::SellRequestMessage{common::MarketEntry::Item{Id("bone")}, price, 1, 6}}});
        auto page = seller->until<Packet::MarketResponseCompressed>();
        ASSERT_TRUE(page);
        auto lots = test_support::decode_lots(page->value);
        ASSERT_TRUE(lots && lots->size() == 1);
        const auto bought = elsewhere->answer({Packet{Packet::MarketBuy{common::MarketFilter{}, Id(lots->front().aux_text), lots->front().id}}});
        ASSERT_FALSE(bought.empty());
        EXPECT_EQ(text_of(bought.front()), "MarketBuyOk");
        expected.gold -= price;
        expected.goods["item bone"] += 1;
        break;
      }
      case Change::Flood: {
        stale->client.send_batch(std::vector<Packet>(1000, Packet{Packet::RequestOnlineCount{}}));
        EXPECT_TRUE(stale->client.closed_by_peer());
        break;
      }
    }

    // The partner's search finds nobody; the stale searcher hears why, and nothing else.
    EXPECT_EQ(texts_of(partner->answer({search})), std::vector<std::string>{"GameSearching"});
    if (c.change != Change::Flood) {
      EXPECT_EQ(texts_of(stale->answer({})), c.told);
    }
    // The partner kept his place: the next searcher is paired with him.
    EXPECT_EQ(texts_of(next->answer({search})), (std::vector<std::string>{"GameSearching", "GameFound"}));
    EXPECT_EQ(texts_of(partner->answer({})), std::vector<std::string>{"GameFound"});
    EXPECT_EQ(partner->match, next->match);
    if (c.change != Change::Flood) {
      EXPECT_TRUE(stale->answer({}).empty()) << "refused once, and out of the queue";
    }
    EXPECT_EQ(holdings(*probe, stale->pid), expected);
    partner->client.send(Packet{Packet::GameSurrender{}});
    ASSERT_TRUE(next->until<Packet::GameFinished>());
  }
}

// ---- database errors -------------------------------------------------------------------------------

// A write that fails (here: another connection holds the database's write lock past the server's
// 5 s busy wait) changes nothing and says so; a refused card move hands the client the stored
// inventory back, since it has already moved its copy.
TEST_F(ServerHostileInput, AFailedWriteIsToldAndChangesNothing) {
  auto p = player("locked");
  std::string card;
  std::int64_t rarity = 0;
  {  // a statement left open would keep the probe's read snapshot
    auto deck = probe->connection()->prepare("SELECT card, rarity FROM cards WHERE pid = 'locked' AND place = 0 LIMIT 1");
    ASSERT_TRUE(deck.has_value());
    ASSERT_TRUE(deck->step().value_or(false));
    card = deck->column_text(0);
    rarity = deck->column_int(1);
  }
  const std::int64_t in_deck = probe->cards("locked", card, rarity, DbProbe::kDeck);
  const Packet move{Packet::RequestInventoryCardToBackpack{Id(card), static_cast<common::Rarity>(rarity)}};
  {
    auto lock = server::sql::Transaction::begin(*probe->connection());
    ASSERT_TRUE(lock.has_value()) << lock.error();
    EXPECT_EQ(texts_of(p->answer({move}, 15s)),
              (std::vector<std::string>{"Danger: Server error, please try again", "InventoryOnUpdateCompressed"}));
  }
  EXPECT_EQ(probe->cards("locked", card, rarity, DbProbe::kDeck), in_deck);
  // Once the lock is gone the same move goes through, answered with the stored inventory.
  EXPECT_EQ(texts_of(p->answer({move})), std::vector<std::string>{"InventoryOnUpdateCompressed"});
  EXPECT_EQ(probe->cards("locked", card, rarity, DbProbe::kDeck), in_deck - 1);
}

}  // namespace server_hostile_input_test
