// Randomized reliability run of the market: 20 players trade through a real server (sell, buy,
// withdraw, craft, upgrade, deck moves, clock jumps past expiry) while a model predicts every answer. After every
// step the database must hold exactly the model's state (every card copy and item unit in one
// place: deck, backpack, item stack or lot) and the gold and goods totals may change only by the
// rules. The second run kills the server with SIGKILL at random moments and restarts it: after
// each restart the same must hold, with every answered operation still there.
//
// The server runs in a forked child process (the clock offset lives in shared memory, so a time
// jump survives a restart). CI runs fixed seeds and a bounded number of operations (2,500, and
// 1,000 with 20 kills). Longer runs outside CI:
//   MARKET_RELIABILITY_OPS=10000 tests/integration_tests --gtest_filter=MarketReliability.*Random*
//   MARKET_RELIABILITY_SECONDS=600 MARKET_RELIABILITY_SEED=7
//   tests/integration_tests --gtest_filter=MarketReliability.*Killed*
// The second repeats runs of 4,000 operations with successive seeds until the time is up and
// prints what each did.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "market_client.hpp"
#include "match/rng.hpp"
#include "server_harness.hpp"
#include "store/sqlite.hpp"

namespace market_reliability_test {

using test_support::Packet;
using test_support::RawClient;

// The players use pids p100..p119, each with its own logged-in client.
constexpr int kPlayers = 20;
// Clock jumps and lot durations are both counted in hours of this many milliseconds.
constexpr std::int64_t kHourMs = 3'600'000;

// ---- the model ----------------------------------------------------------------------------------

using CardSlot = std::tuple<std::int64_t, std::string, std::int64_t>;  // place, card, rarity

// A player's gold, card copies keyed by (place, card, rarity), and item stacks. Place 0 is the
// deck and place 1 is the backpack.
struct Holdings {
  std::int64_t gold = 0;
  std::map<CardSlot, std::int64_t> cards;
  std::map<std::string, std::int64_t> items;
  bool operator==(const Holdings&) const = default;
};

// kind 0 is a card lot and kind 1 an item lot. rarity matters only for cards, and token is the one
// the server reported for the lot.
struct Lot {
  std::string seller;
  std::int64_t kind = 0;
  std::string good;
  std::int64_t rarity = 0;
  std::int64_t q = 0;
  std::int64_t price = 0;
  std::string token;
  bool operator==(const Lot&) const = default;
};

// The whole comparable market state, with players keyed by pid and lots keyed by lot id. Both the
// model and the database snapshot use this form.
struct World {
  std::map<std::string, Holdings> players;
  std::map<std::int64_t, Lot> lots;
  bool operator==(const World&) const = default;
};

// A count that reaches zero is erased, so the model keeps no zero entries. The card query reads
// only rows with count > 0, so the two can compare equal.
void add(std::map<CardSlot, std::int64_t>& m, const CardSlot& k, std::int64_t n) {
  if ((m[k] += n) == 0) m.erase(k);
}
void add(std::map<std::string, std::int64_t>& m, const std::string& k, std::int64_t n) {
  if ((m[k] += n) == 0) m.erase(k);
}

// A card lot returns to the backpack (place 1), and an item lot returns to the item stack.
void give_back(World& w, const Lot& lot, const std::string& to) {
  auto& h = w.players[to];
  if (lot.kind == 0) add(h.cards, CardSlot{1, lot.good, lot.rarity}, lot.q);
  else add(h.items, lot.good, lot.q);
}

// Units of every good and all gold, wherever they are.
struct Totals {
  std::int64_t gold = 0;
  std::map<std::pair<std::string, std::int64_t>, std::int64_t> cards;
  std::map<std::string, std::int64_t> items;
  bool operator==(const Totals&) const = default;
};

// Sums each good over every owner, place and lot. Listing, buying, withdrawing, moving and
// expiring therefore leave the totals unchanged; only crafts and upgrades change them.
Totals totals(const World& w) {
  Totals t;
  for (const auto& [pid, h] : w.players) {
    t.gold += h.gold;
    for (const auto& [slot, n] : h.cards) t.cards[{std::get<1>(slot), std::get<2>(slot)}] += n;
    for (const auto& [item, n] : h.items) t.items[item] += n;
  }
  for (const auto& [id, lot] : w.lots) {
    if (lot.kind == 0) t.cards[{lot.good, lot.rarity}] += lot.q;
    else t.items[lot.good] += lot.q;
  }
  return t;
}

// Any failed prepare or step yields nullopt. step() gives an empty result on error and false once
// the rows run out. Players are created on first sight, so a player with goods but no account row
// still appears.
std::optional<World> read_world(server::sql::Connection* conn) {
  if (!conn) return std::nullopt;
  World w;
  auto accounts = conn->prepare("SELECT pid, gold FROM accounts");
  auto cards = conn->prepare("SELECT pid, place, card, rarity, count FROM cards WHERE count > 0");
  auto items = conn->prepare("SELECT pid, item, count FROM items");
  auto lots = conn->prepare(
      "SELECT lot_id, seller, kind, good, rarity, quantity, price, token FROM market_lots");
  if (!accounts || !cards || !items || !lots) return std::nullopt;
  for (;;) {
    auto row = accounts->step();
    if (!row) return std::nullopt;
    if (!*row) break;
    w.players[accounts->column_text(0)].gold = accounts->column_int(1);
  }
  for (;;) {
    auto row = cards->step();
    if (!row) return std::nullopt;
    if (!*row) break;
    w.players[cards->column_text(0)].cards[CardSlot{cards->column_int(1), cards->column_text(2),
                                                    cards->column_int(3)}] = cards->column_int(4);
  }
  for (;;) {
    auto row = items->step();
    if (!row) return std::nullopt;
    if (!*row) break;
    w.players[items->column_text(0)].items[items->column_text(1)] = items->column_int(2);
  }
  for (;;) {
    auto row = lots->step();
    if (!row) return std::nullopt;
    if (!*row) break;
    w.lots[lots->column_int(0)] = Lot{lots->column_text(1), lots->column_int(2), lots->column_text(3),
                                      lots->column_int(4),  lots->column_int(5), lots->column_int(6),
                                      lots->column_text(7)};
  }
  return w;
}

// A line per player and lot, used in failure messages to show stored and expected state side by
// side.
std::string describe(const World& w) {
  std::string out;
  for (const auto& [pid, h] : w.players) {
    out += pid + " gold " + std::to_string(h.gold) + ":";
    for (const auto& [slot, n] : h.cards)
      out += " " + std::to_string(std::get<0>(slot)) + "/" + std::get<1>(slot) + "/" +
             std::to_string(std::get<2>(slot)) + "x" + std::to_string(n);
    for (const auto& [item, n] : h.items) out += " " + item + "x" + std::to_string(n);
    out += "\n";
  }
  for (const auto& [id, lot] : w.lots)
    out += "lot " + std::to_string(id) + " " + lot.seller + " " + lot.good + "x" +
           std::to_string(lot.q) + " @" + std::to_string(lot.price) + "\n";
  return out;
}

// ---- the server in a child process ---------------------------------------------------------------

class ChildServer {
 public:
  // The offset lives in an anonymous MAP_SHARED page, so values the parent stores after a fork are
  // seen by the child. The shared_ptr's deleter does nothing because the page is released by
  // munmap in the destructor.
  explicit ChildServer(std::uint64_t seed) {
    void* shared = ::mmap(nullptr, sizeof(std::atomic<std::int64_t>), PROT_READ | PROT_WRITE,
                          MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (shared != MAP_FAILED) {
      auto* offset = new (shared) std::atomic<std::int64_t>(0);
      offset_ = std::shared_ptr<std::atomic<std::int64_t>>(offset, [](auto*) {});
    }
    harness_.options.clock_offset_ms = offset_;
    harness_.options.seed = seed;
  }
  ~ChildServer() {
    kill();
    if (offset_) ::munmap(offset_.get(), sizeof(std::atomic<std::int64_t>));
  }

  // The child starts the server on a free port and reports the port through a pipe.
  bool start() {
    int fds[2];
    if (::pipe(fds) != 0) return false;
    pid_ = ::fork();
    if (pid_ < 0) return false;
    if (pid_ == 0) {
      ::close(fds[0]);
      auto server = server::Server::start(harness_.options);
      std::uint16_t port = server ? (*server)->port() : 0;
      (void)!::write(fds[1], &port, sizeof port);
      if (!server) ::_exit(3);
      // The child's main thread only waits here until kill() ends the process.
      for (;;) ::pause();
    }
    ::close(fds[1]);
    std::uint16_t port = 0;
    const bool ok = ::read(fds[0], &port, sizeof port) == sizeof port && port != 0;
    ::close(fds[0]);
    port_ = port;
    return ok;
  }
  // SIGKILL gives the server no chance to clean up, just like a crash. waitpid reaps the child,
  // and pid_ = -1 makes a second call, such as the destructor's after run(), do nothing.
  void kill() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
  }

  std::uint16_t port() const { return port_; }
  const std::filesystem::path& db() const { return harness_.options.db; }
  std::atomic<std::int64_t>& offset() { return *offset_; }

 private:
  test_support::ServerHarness harness_;  // temporary database, bundle and options; never started
  std::shared_ptr<std::atomic<std::int64_t>> offset_;
  pid_t pid_ = -1;
  std::uint16_t port_ = 0;
};

// ---- the run -------------------------------------------------------------------------------------

struct RunStats {
  // Counts of what a run did, for the report and for the tests' checks that each kind of operation
  // happened.
  int operations = 0;
  int kills = 0;
  int listed = 0, bought = 0, withdrawn = 0, refused = 0, expired = 0, moves = 0, jumps = 0;
  int crafted = 0, upgraded = 0, upgrade_failed = 0;
  int lost_in_flight = 0;  // unanswered operations the kill undid (allowed)
};

class MarketRun {
 public:
  MarketRun(std::uint64_t seed, int operations, int max_kills)
      : seed_(seed), operations_(operations), max_kills_(max_kills), rng_(seed), server_(seed) {}

  // The model starts as whatever the freshly started server's database holds, and the ledger
  // starts as its totals. The loop stops at the first failed check.
  RunStats run() {
    if (!start_server()) return stats_;
    auto initial = read_world(probe());
    if (!initial) {
      ADD_FAILURE() << "cannot read the database";
      return stats_;
    }
    model_ = *initial;
    ledger_ = totals(model_);
    for (int i = 0; i < operations_ && !::testing::Test::HasFailure(); ++i) step(i);
    server_.kill();
    return stats_;
  }

 private:
  // What one step may lead to. error and buy_ok must match the answer exactly, and the remaining
  // flags tell check_answer and restart_and_check how to pick and complete the outcome.
  struct Expectation {
    struct Outcome {
      World world;
      Totals ledger;  // the totals the rules allow after it
    };
    // Acceptable states after the step: one, or (an upgrade) failure then success.
    std::vector<Outcome> outcomes;
    bool upgrade = false;
    std::optional<bool> crafts;  // a craft: whether it succeeds
    std::optional<common::MarketError> error;
    bool buy_ok = false;
    bool withdraw = false;
    bool listing = false;  // the new lot's id and token come from the answer or the database
    Lot new_lot;
    bool jump = false;
  };

  // The test's own connection to the database, opened after the server (never across a fork).
  server::sql::Connection* probe() {
    if (!probe_) {
      auto c = server::sql::Connection::open(server_.db().string());
      if (!c) return nullptr;
      probe_.emplace(std::move(*c));
    }
    return &*probe_;
  }

  // Every restart logs all players in again on fresh clients. The card catalogue is taken only
  // from the first login.
  bool start_server() {
    // Before the fork, so the child holds no client socket and no database connection of ours.
    clients_.clear();
    probe_.reset();
    if (!server_.start()) {
      ADD_FAILURE() << "server did not start";
      return false;
    }
    for (int i = 0; i < kPlayers; ++i) {
      auto c = std::make_unique<RawClient>(server_.port());
      const std::string pid = pid_of(i);
      auto logged = test_support::login(*c, pid, "k", "Trader " + std::to_string(i));
      if (!logged) {
        ADD_FAILURE() << "login of " << pid;
        return false;
      }
      if (catalogue_.empty()) catalogue_ = logged->settings.cards;
      clients_.push_back(std::move(c));
    }
    return true;
  }

  static std::string pid_of(int i) { return "p" + std::to_string(100 + i); }

  std::int64_t below(std::int64_t n) { return static_cast<std::int64_t>(rng_.below(static_cast<std::uint64_t>(n))); }

  // Open lots of a seller.
  std::int64_t open_lots(const std::string& pid) const {
    std::int64_t n = 0;
    for (const auto& [id, lot] : model_.lots) n += lot.seller == pid ? 1 : 0;
    return n;
  }

  // The roll picks sell with 30%, buy 27%, move 20%, craft 6%, upgrade 8% and clock jump 9%. The
  // ping appended to the batch marks the end of this operation's answer.
  void step(int index) {
    ++stats_.operations;
    const int who = static_cast<int>(below(kPlayers));
    const std::string pid = pid_of(who);
    std::vector<Packet> request;
    Expectation e;
    const auto roll = below(100);
    if (roll < 30) plan_sell(pid, request, e);
    else if (roll < 57) plan_buy(pid, request, e);
    else if (roll < 77) plan_move(pid, request, e);
    else if (roll < 83) plan_craft(pid, request, e);
    else if (roll < 91) plan_upgrade(pid, request, e);
    else plan_jump(request, e);

    // The value is unique per operation, so a late pong from an earlier step cannot end this one's
    // answer.
    const std::int64_t ping = 1'000'000 + index;
    request.push_back(Packet{Packet::Ping{ping}});
    RawClient& client = *clients_[static_cast<std::size_t>(who)];

    // While kills remain, about one step in 25 kills the server. Half of those kills happen before
    // the answer is read.
    const bool kill = stats_.kills < max_kills_ && below(25) == 0;
    if (kill && below(2) == 0) {
      // Mid-operation: the answer is never read, so either outcome is allowed.
      client.send_batch(request);
      // A random pause of up to 3 ms lets the kill land anywhere between receipt and commit.
      std::this_thread::sleep_for(std::chrono::microseconds(below(3000)));
      restart_and_check(e, /*answered=*/false);
      return;
    }
    client.send_batch(request);
    std::vector<Packet> answer;
    for (;;) {
      auto p = client.receive(std::chrono::seconds(10));
      if (!p) {
        ADD_FAILURE() << "no answer to operation " << index;
        return;
      }
      if (auto* pong = p->get_if<Packet::Pong>(); pong && pong->value == ping) break;
      answer.push_back(std::move(*p));
    }
    check_answer(index, answer, e);
    if (::testing::Test::HasFailure()) return;
    check_database(index);
    // The answered operation is already in the model, so after the restart the database must match
    // it unchanged.
    if (kill) {
      Expectation unchanged;
      unchanged.outcomes.push_back({model_, ledger_});
      restart_and_check(unchanged, /*answered=*/true);
    }
  }

  // An offer is refused with GeneralError when its price is 0, its interval is 7 hours, or the
  // seller already has 50 open lots. Otherwise it is refused with NoGood when the player holds too
  // little. Only an accepted offer takes the goods out of the backpack.
  void plan_sell(const std::string& pid, std::vector<Packet>& request, Expectation& e) {
    const auto& h = model_.players[pid];
    common::SellRequestMessage offer;
    Lot lot;
    lot.seller = pid;
    std::int64_t held = 0;
    // Mostly goods the player holds; now and then something it lacks, or a bad offer.
    std::vector<std::pair<std::string, std::int64_t>> backpack;
    for (const auto& [slot, n] : h.cards)
      if (std::get<0>(slot) == 1) backpack.emplace_back(std::get<1>(slot), std::get<2>(slot));
    const bool item = below(2) == 0 && !h.items.empty();
    if (item) {
      auto it = std::next(h.items.begin(), below(static_cast<std::int64_t>(h.items.size())));
      lot.kind = 1;
      lot.good = it->first;
      held = it->second;
      // The quantity is 1..held, and one time in 8 it is up to held + 3. For example, with held 5
      // the quantity can reach 8, which must be refused with NoGood.
      lot.q = 1 + below(held + (below(8) == 0 ? 3 : 0));
      offer.entry = common::MarketEntry::Item{common::Id(lot.good)};
    } else {
      if (!backpack.empty() && below(10) != 0) {
        const auto& pick = backpack[static_cast<std::size_t>(below(static_cast<std::int64_t>(backpack.size())))];
        lot.good = pick.first;
        lot.rarity = pick.second;
      } else {
        lot.good = "Squire";
        lot.rarity = below(4);
      }
      auto it = h.cards.find(CardSlot{1, lot.good, lot.rarity});
      held = it == h.cards.end() ? 0 : it->second;
      // The quantity is 1..min(held, 3), at least 1, and one time in 8 one more. A card the player
      // lacks (held 0) gives quantity 1 or 2, which must be refused.
      lot.q = 1 + below(std::max<std::int64_t>(1, std::min<std::int64_t>(held, 3)) + (below(8) == 0 ? 1 : 0));
      offer.entry = common::MarketEntry::Card{common::Id(lot.good), static_cast<common::Rarity>(lot.rarity)};
    }
    lot.price = 1 + below(300);
    std::uint64_t hours = std::array<std::uint64_t, 3>{6, 12, 24}[static_cast<std::size_t>(below(3))];
    const auto bad = below(20);
    if (bad == 0) lot.price = 0;
    else if (bad == 1) hours = 7;
    offer.price = lot.price;
    offer.q = static_cast<std::uint64_t>(lot.q);
    offer.interval_hours = hours;
    request.push_back(Packet{Packet::MarketSell{offer}});

    World after = model_;
    if (bad <= 1 || open_lots(pid) >= 50) {
      e.error = common::MarketError::GeneralError;
    } else if (held < lot.q) {
      e.error = common::MarketError::NoGood;
    } else {
      auto& hp = after.players[pid];
      if (lot.kind == 0) add(hp.cards, CardSlot{1, lot.good, lot.rarity}, -lot.q);
      else add(hp.items, lot.good, -lot.q);
      e.listing = true;
      e.new_lot = lot;
      // The offset and hours are kept under key -1 until the answer or the database gives the new
      // lot's id.
      expiry_[-1] = {offset_now_, static_cast<std::int64_t>(hours)};
    }
    e.outcomes.push_back({std::move(after), ledger_});
  }

  // A withdrawal of one's own lot moves no gold. A purchase needs the lot's price in gold, and it
  // moves the price from buyer to seller and the goods to the buyer's backpack.
  void plan_buy(const std::string& pid, std::vector<Packet>& request, Expectation& e) {
    World after = model_;
    if (model_.lots.empty() || below(15) == 0) {
      // A lot that is gone, or a wrong token.
      const std::int64_t id = model_.lots.empty() ? 424242 : model_.lots.rbegin()->first;
      request.push_back(Packet{Packet::MarketBuy{common::MarketFilter{}, common::Id("zzzzzzzz"),
                                                 common::Id(std::to_string(id))}});
      e.error = common::MarketError::NoSeller;
      e.outcomes.push_back({std::move(after), ledger_});
      return;
    }
    // Often one's own lot (a withdrawal).
    std::vector<std::int64_t> mine, all;
    for (const auto& [id, lot] : model_.lots) {
      all.push_back(id);
      if (lot.seller == pid) mine.push_back(id);
    }
    const auto& pool = (!mine.empty() && below(4) == 0) ? mine : all;
    const std::int64_t id = pool[static_cast<std::size_t>(below(static_cast<std::int64_t>(pool.size())))];
    const Lot lot = model_.lots.at(id);
    request.push_back(Packet{Packet::MarketBuy{common::MarketFilter{}, common::Id(lot.token),
                                               common::Id(std::to_string(id))}});
    if (lot.seller == pid) {
      give_back(after, lot, pid);
      after.lots.erase(id);
      e.buy_ok = true;
      e.withdraw = true;
    } else if (after.players[pid].gold < lot.price) {
      e.error = common::MarketError::NoGold;
    } else {
      after.players[pid].gold -= lot.price;
      after.players[lot.seller].gold += lot.price;
      give_back(after, lot, pid);
      after.lots.erase(id);
      e.buy_ok = true;
    }
    e.outcomes.push_back({std::move(after), ledger_});
  }

  // No error is expected for moves. A move of a slot the player lacks is expected to change
  // nothing.
  void plan_move(const std::string& pid, std::vector<Packet>& request, Expectation& e) {
    World after = model_;
    auto& h = after.players[pid];
    // One time in 40 the whole deck goes back to the backpack. The deck slots are copied out first
    // because add() erases entries from the map being read.
    if (below(40) == 0) {
      request.push_back(Packet{Packet::InventoryClearDeck{}});
      std::vector<std::pair<CardSlot, std::int64_t>> deck;
      for (const auto& [slot, n] : h.cards)
        if (std::get<0>(slot) == 0) deck.emplace_back(slot, n);
      for (const auto& [slot, n] : deck) {
        add(h.cards, slot, -n);
        add(h.cards, CardSlot{1, std::get<1>(slot), std::get<2>(slot)}, n);
      }
      ++stats_.moves;
      e.outcomes.push_back({std::move(after), ledger_});
      return;
    }
    const std::int64_t from = below(2);  // 0 deck -> backpack, 1 backpack -> deck
    std::vector<CardSlot> slots;
    for (const auto& [slot, n] : h.cards)
      if (std::get<0>(slot) == from) slots.push_back(slot);
    // The fallback slot is a random imp in the chosen place, and the player may not have it.
    CardSlot slot{from, "Imp", below(4)};
    if (!slots.empty() && below(10) != 0)
      slot = slots[static_cast<std::size_t>(below(static_cast<std::int64_t>(slots.size())))];
    const common::Id card(std::get<1>(slot));
    const auto rarity = static_cast<common::Rarity>(std::get<2>(slot));
    if (from == 1) request.push_back(Packet{Packet::RequestInventoryCardToDeck{card, rarity}});
    else request.push_back(Packet{Packet::RequestInventoryCardToBackpack{card, rarity}});
    if (h.cards.contains(slot)) {
      add(h.cards, slot, -1);
      add(h.cards, CardSlot{1 - from, std::get<1>(slot), std::get<2>(slot)}, 1);
      ++stats_.moves;
    }
    e.outcomes.push_back({std::move(after), ledger_});
  }

  // Crafting: the recipe's items (merged by id) become one Normal backpack copy.
  void plan_craft(const std::string& pid, std::vector<Packet>& request, Expectation& e) {
    std::vector<const common::Card*> craftable;
    for (const auto& c : catalogue_)
      if (c.recipe && c.listed && c.id != "Penalty") craftable.push_back(&c);
    World after = model_;
    Totals ledger = ledger_;
    if (craftable.empty()) {
      e.outcomes.push_back({std::move(after), ledger});
      e.crafts = false;
      return;
    }
    const common::Card& card = *craftable[static_cast<std::size_t>(below(static_cast<std::int64_t>(craftable.size())))];
    request.push_back(Packet{Packet::RequestCardCraft{card.id}});
    std::map<std::string, std::int64_t> needs;
    for (const auto& [item, n] : *card.recipe) needs[item.str()] += static_cast<std::int64_t>(n);
    auto& h = after.players[pid];
    bool enough = true;
    for (const auto& [item, n] : needs) {
      auto it = h.items.find(item);
      enough = enough && it != h.items.end() && it->second >= n;
    }
    // Crafting succeeds only if every merged need is covered. For example, a recipe naming the
    // same item twice with 1 each needs 2 of it.
    e.crafts = enough;
    if (enough) {
      for (const auto& [item, n] : needs) {
        add(h.items, item, -n);
        if ((ledger.items[item] -= n) == 0) ledger.items.erase(item);
      }
      add(h.cards, CardSlot{1, card.id.str(), 0}, 1);
      ledger.cards[{card.id.str(), 0}] += 1;
    }
    e.outcomes.push_back({std::move(after), ledger});
  }

  // An upgrade of a deck card: min(stake, cost) gold is taken; the roll decides the rarity.
  void plan_upgrade(const std::string& pid, std::vector<Packet>& request, Expectation& e) {
    World after = model_;
    auto& h = after.players[pid];
    std::vector<CardSlot> deck;
    for (const auto& [slot, n] : h.cards)
      if (std::get<0>(slot) == 0) deck.push_back(slot);
    CardSlot slot{0, "Imp", 0};
    if (!deck.empty() && below(10) != 0)
      slot = deck[static_cast<std::size_t>(below(static_cast<std::int64_t>(deck.size())))];
    const std::string& id = std::get<1>(slot);
    const std::int64_t rarity = std::get<2>(slot);
    std::int64_t tier = 1;
    for (const auto& c : catalogue_)
      if (c.id == id) tier = c.tier.value;
    std::int64_t cost = 0;
    if (rarity < 3) {
      cost = 200 * std::clamp<std::int64_t>(tier, 1, 4);
      for (std::int64_t i = 0; i < rarity; ++i) cost *= 3;
    }
    const std::int64_t amount = 1 + below(cost > 0 ? cost + cost / 4 : 100);
    request.push_back(Packet{Packet::RequestUpgradeCard{common::Id(id), static_cast<common::Rarity>(rarity), amount}});
    const std::int64_t charged = std::min(amount, cost);
    // Nothing changes when the rarity is already the highest, the slot is not in the deck, or the
    // player cannot pay the charge.
    if (cost == 0 || !h.cards.contains(slot) || h.gold < charged) {
      e.outcomes.push_back({std::move(after), ledger_});
      return;
    }
    e.upgrade = true;
    Totals ledger = ledger_;
    ledger.gold -= charged;
    h.gold -= charged;
    World success = after;
    Totals success_ledger = ledger;
    auto& hs = success.players[pid];
    add(hs.cards, slot, -1);
    add(hs.cards, CardSlot{0, id, rarity + 1}, 1);
    if ((success_ledger.cards[{id, rarity}] -= 1) == 0) success_ledger.cards.erase({id, rarity});
    success_ledger.cards[{id, rarity + 1}] += 1;
    e.outcomes.push_back({std::move(after), ledger});
    e.outcomes.push_back({std::move(success), success_ledger});
  }

  // The clock jumps; a market request makes the server sweep at once (it would also do so
  // within a minute on its own). Every boundary is at least an hour away from the jump, so real
  // time passing during the run never decides an expiry.
  void plan_jump(std::vector<Packet>& request, Expectation& e) {
    const std::int64_t hours = std::array<std::int64_t, 4>{1, 7, 13, 25}[static_cast<std::size_t>(below(4))];
    offset_now_ += hours * kHourMs;
    server_.offset().store(offset_now_);
    ++stats_.jumps;
    World after = model_;
    for (auto it = after.lots.begin(); it != after.lots.end();) {
      // Expired lots are returned to their own sellers in the model, just as the server's sweep
      // should do.
      const auto& [listed_offset, lot_hours] = expiry_.at(it->first);
      if (offset_now_ - listed_offset >= lot_hours * kHourMs) {
        give_back(after, it->second, it->second.seller);
        it = after.lots.erase(it);
        ++stats_.expired;
      } else {
        ++it;
      }
    }
    request.push_back(Packet{Packet::MarketRequest{common::MarketFilter{}}});
    e.outcomes.push_back({std::move(after), ledger_});
    e.jump = true;
  }

  // The answer decides which outcome happened. error and buy_ok must match the expectation
  // exactly, or the step fails before the model is touched.
  void check_answer(int index, const std::vector<Packet>& answer, Expectation& e) {
    std::optional<common::MarketError> error;
    bool buy_ok = false;
    std::optional<std::vector<common::MarketLot>> page;
    for (const auto& p : answer) {
      if (auto* err = p.get_if<Packet::MarketError>()) error = err->value;
      if (p.is<Packet::MarketBuyOk>()) buy_ok = true;
      if (auto* r = p.get_if<Packet::MarketResponseCompressed>()) page = test_support::decode_lots(r->value);
    }
    ASSERT_EQ(error, e.error) << "operation " << index;
    ASSERT_EQ(buy_ok, e.buy_ok) << "operation " << index;
    std::size_t chosen = 0;
    if (e.upgrade) {
      bool success = false, failure = false;
      for (const auto& p : answer) {
        success |= p.is<Packet::ResponseUpgradeCardSuccess>();
        failure |= p.is<Packet::ResponseUpgradeCardFail>();
      }
      // Exactly one of the two upgrade answers must arrive. Success selects outcome 1 and failure
      // outcome 0.
      ASSERT_NE(success, failure) << "operation " << index << ": one upgrade answer";
      chosen = success ? 1 : 0;
      ++(success ? stats_.upgraded : stats_.upgrade_failed);
    }
    // crafts is an optional, so this branch runs for every planned craft. An expected failure must
    // then add no card.
    if (e.crafts) {
      bool added = false;
      for (const auto& p : answer) added |= p.is<Packet::InventoryOnAddCard>();
      ASSERT_EQ(added, *e.crafts) << "operation " << index << ": craft";
      stats_.crafted += added ? 1 : 0;
    }
    World after = e.outcomes[chosen].world;
    ledger_ = e.outcomes[chosen].ledger;
    // The page's first lot gives the new id and token, and the id must be one the model does not
    // yet hold.
    if (e.listing) {
      // Newest first: the new lot heads the seller's page.
      ASSERT_TRUE(page && !page->empty()) << "operation " << index;
      const auto& wire = page->front();
      Lot lot = e.new_lot;
      lot.token = wire.aux_text;
      const std::int64_t id = std::stoll(wire.id.str());
      ASSERT_FALSE(model_.lots.contains(id));
      after.lots[id] = lot;
      // The pending entry under key -1 becomes the new lot's entry, so later jumps can expire it.
      expiry_[id] = expiry_.at(-1);
      ++stats_.listed;
    } else if (e.buy_ok) {
      ++(e.withdraw ? stats_.withdrawn : stats_.bought);
    } else if (e.error) {
      ++stats_.refused;
    }
    model_ = std::move(after);
  }

  // The totals are compared first, so a lost or created unit is reported separately from a unit
  // that is merely in the wrong place.
  void check_database(int index) {
    auto db = read_world(probe());
    ASSERT_TRUE(db.has_value()) << "operation " << index;
    ASSERT_EQ(totals(*db), ledger_) << "goods or gold created or lost at operation " << index;
    ASSERT_TRUE(*db == model_) << "operation " << index << "\nstored:\n" << describe(*db)
                               << "expected:\n" << describe(model_);
  }

  // Kills the server, starts it again and checks that the database holds the model, or (for an
  // operation the server had not answered) the model with that operation applied.
  void restart_and_check(Expectation e, bool answered) {
    server_.kill();
    ++stats_.kills;
    ASSERT_TRUE(start_server());
    auto db = read_world(probe());
    ASSERT_TRUE(db.has_value());
    if (answered) {
      ASSERT_EQ(totals(*db), ledger_) << "goods or gold created or lost across kill " << stats_.kills;
      ASSERT_TRUE(*db == model_) << "an answered operation was lost by kill " << stats_.kills;
      return;
    }
    // For an unanswered operation, each allowed outcome is tried in turn. The first that matches
    // the database becomes the new model.
    World after;
    for (auto& outcome : e.outcomes) {
      after = outcome.world;
      if (e.listing) {
        // The lot, if it was committed, is the one stored lot the model does not know.
        for (const auto& [id, lot] : db->lots) {
          Lot expected = e.new_lot;
          expected.token = lot.token;
          if (!model_.lots.contains(id) && lot == expected) {
            after.lots[id] = lot;
            expiry_[id] = expiry_.at(-1);
          }
        }
      }
      if (*db == after) {
        ASSERT_EQ(totals(*db), outcome.ledger) << "goods or gold created or lost across kill " << stats_.kills;
        // The listing is counted only when the matched outcome really gained a lot.
        if (e.listing && after.lots.size() > model_.lots.size()) ++stats_.listed;
        model_ = std::move(after);
        ledger_ = outcome.ledger;
        return;
      }
    }
    // Even when no outcome matches, gold and goods must not have been created or lost.
    ASSERT_EQ(totals(*db), ledger_) << "goods or gold created or lost across kill " << stats_.kills;
    // Unanswered and not applied: allowed, except for a clock jump, whose sweep the restarted
    // server runs at start-up.
    ASSERT_TRUE(!e.jump && *db == model_)
        << "kill " << stats_.kills << " left a state that is neither before nor after\nstored:\n"
        << describe(*db) << "before:\n" << describe(model_) << "after:\n" << describe(after);
    ++stats_.lost_in_flight;
  }

  // seed_ is kept with the run. The same seed drives rng_ and the server's seed option.
  std::uint64_t seed_;
  int operations_;
  int max_kills_;
  server::Rng rng_;
  ChildServer server_;
  std::vector<std::unique_ptr<RawClient>> clients_;
  std::optional<server::sql::Connection> probe_;
  std::vector<common::Card> catalogue_;
  World model_;
  Totals ledger_;
  // The model's copy of the clock offset, stored into the shared page on every jump.
  std::int64_t offset_now_ = 0;
  // Per lot: the clock offset when it was listed and its hours (key -1: the listing in flight).
  std::map<std::int64_t, std::pair<std::int64_t, std::int64_t>> expiry_;
  RunStats stats_;
};

// The fallback is used only when the variable is unset. A set but non-numeric value reads as 0.
std::int64_t env_int(const char* name, std::int64_t fallback) {
  const char* v = std::getenv(name);
  return v ? std::atoll(v) : fallback;
}

void report(const char* what, std::uint64_t seed, const RunStats& s) {
  std::printf("%s seed %llu: %d operations (%d listed, %d bought, %d withdrawn, %d refused, "
              "%d expired, %d deck moves, %d crafts, %d upgrades won, %d lost, %d clock jumps), "
              "%d kills survived, %d unanswered operations undone by a kill\n",
              what, static_cast<unsigned long long>(seed), s.operations, s.listed, s.bought,
              s.withdrawn, s.refused, s.expired, s.moves, s.crafted, s.upgraded, s.upgrade_failed,
              s.jumps, s.kills, s.lost_in_flight);
}

// A fixed seed without kills must run every operation and must include at least one purchase, one
// withdrawal and one expiry.
TEST(MarketReliability, RandomOperationsKeepEveryUnitInOnePlace) {
  const auto seed = static_cast<std::uint64_t>(env_int("MARKET_RELIABILITY_SEED", 20261214));
  const auto ops = static_cast<int>(env_int("MARKET_RELIABILITY_OPS", 2'500));
  auto stats = MarketRun(seed, ops, 0).run();
  report("without kills", seed, stats);
  EXPECT_EQ(stats.operations, ops);
  EXPECT_GT(stats.bought, 0);
  EXPECT_GT(stats.withdrawn, 0);
  EXPECT_GT(stats.expired, 0);
}

TEST(MarketReliability, KilledServerLosesNoAnsweredOperation) {
  const auto seed = static_cast<std::uint64_t>(env_int("MARKET_RELIABILITY_SEED", 20261215));
  const auto seconds = env_int("MARKET_RELIABILITY_SECONDS", 0);
  if (seconds <= 0) {
    // With a 1-in-25 kill chance, 1,000 operations are expected to kill about 40 times, so
    // reaching the cap of 20 is required.
    auto stats = MarketRun(seed, 1000, 20).run();
    report("with kills", seed, stats);
    EXPECT_EQ(stats.kills, 20);
    return;
  }
  // The long run: successive seeds until the time is up.
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  RunStats sum;
  std::uint64_t s = seed;
  // The loop stops at the first failure. s is advanced after each run, so s - 1 is the last seed
  // run.
  for (; std::chrono::steady_clock::now() < end && !::testing::Test::HasFailure(); ++s) {
    // A cap of 1,000 kills is far above the roughly 160 kills expected in 4,000 operations, so it
    // does not limit the long run.
    auto stats = MarketRun(s, 4000, 1000).run();
    report("with kills", s, stats);
    sum.operations += stats.operations;
    sum.kills += stats.kills;
    sum.lost_in_flight += stats.lost_in_flight;
  }
  std::printf("long run: seeds %llu..%llu, %d operations, %d kills survived\n",
              static_cast<unsigned long long>(seed), static_cast<unsigned long long>(s - 1),
              sum.operations, sum.kills);
}

}  // namespace market_reliability_test
