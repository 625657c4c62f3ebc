// Packet handling: each server packet's effect on the App's state, its queues and the scenes;
// the ordering rules (the online count asked for before the login is stored, the Pvp state
// set before the match scene sees GameFound, arrival order in the match queue); damaged
// compressed payloads; the inventory packets, unknown ids and item counts that must not wrap.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <limits>
#include <map>
#include <future>
#include <memory>
#include <thread>
#include <vector>

#include "app/app.hpp"
#include "game/client_card.hpp"
#include "app/inventory_state.hpp"
#include "lib.hpp"
#include "app/local_config.hpp"
#include "network/network.hpp"
#include "network/packet_handler.hpp"
#include "protocol/mod.hpp"
#include "scene/inventory.hpp"
#include "scene/market.hpp"
#include "scene/pvp.hpp"
#include "app/services.hpp"

namespace packet_handler_test {

using namespace client;
using namespace std::chrono_literals;
using app::State;
using app::StateTag;
using client::CardSet;
using client::InventoryState;
using common::Id;
using common::Rarity;
using common::logging::Level;
using common::logging::Record;
namespace p = common::protocol;
using P = p::Packet;

// Log target that the tests' filters compare against; records under any other target never count
// toward the drop traces, the catalogue lines or the target checks on errors.
constexpr const char* kApp = "client::app";

// Deflates raw bytes with zlib at level 6. compressBound sizes the buffer for the worst case,
// compress2 rewrites size with the number of bytes it really wrote, and the resize trims the
// unused tail. The check uses EXPECT rather than ASSERT because gtest's ASSERT macros only work in
// functions that return void.
common::Bytes zlib_compress(std::span<const std::uint8_t> plain) {
  uLongf size = compressBound(static_cast<uLong>(plain.size()));
  std::vector<std::uint8_t> out(size);
  EXPECT_EQ(compress2(out.data(), &size, plain.data(), static_cast<uLong>(plain.size()), 6), Z_OK);
  out.resize(size);
  return common::Bytes(std::move(out));
}

// Encodes the value with the protocol's own encoder and deflates the result. This gives the
// payload a *Compressed packet carries, so the handler must inflate it and then decode it as it
// would for the server.
template <class T>
common::Bytes compressed(const T& value) {
  std::vector<std::uint8_t> plain;
  p::encode_value(value, plain);
  return zlib_compress(plain);
}

// Only the id and attack are set. Two cards with the same id but different attack let the
// catalogue test tell which entry survived.
common::Card card_of(const char* id, std::int64_t attack = 1) {
  common::Card card;
  card.id = Id(id);
  card.attack = attack;
  return card;
}

common::Item item_of(const char* ty) {
  common::Item item;
  item.ty = Id(ty);
  return item;
}

// Pairs an item of the given type with a count; used both to build inventories and to describe
// expected stacks.
common::ItemStack stack_of(const char* ty, std::uint64_t num) { return common::ItemStack{item_of(ty), num}; }

// Every lot sells the same Cog entry from the same seller, so lots differ only by id and price.
// That is enough for the vector comparisons to catch reordering or leftovers.
common::MarketLot lot_of(const char* id, std::int64_t price) {
  common::MarketLot lot;
  lot.id = Id(id);
  lot.entry = common::MarketEntry{common::MarketEntry::Item{Id("Cog")}};
  lot.price = price;
  lot.seller_name = "seller";
  return lot;
}

// A full set of services with the NetworkManager writing to one end of a socket pair; the test
// reads what was sent from the other end. Logs are captured.
class HandlerFixture : public ::testing::Test {
 protected:
  // Log capture starts first so records written while the services and the App are built are
  // captured too. The directory name joins the process id and the test's name, so separate test
  // processes and the tests of one run each get their own directory.
  void SetUp() override {
    log_ = common::logging::capture_for_tests(Level::Trace);
    dir_ = std::filesystem::temp_directory_path() /
           ("gildrake-packets-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(dir_);
    // The old working directory is kept so TearDown can step out of the temporary directory before
    // deleting it.
    old_cwd_ = std::filesystem::current_path();
    std::filesystem::current_path(dir_);  // "cfg" lives in the working directory

    context_ = std::make_shared<common::AppContext>();
    context_->args = {"gildrake", "server_addr=127.0.0.1"};
    context_->services = std::make_shared<common::ServiceContainer>();
    // register_services hands back the NetworkManager, and the scenes below come out of the same
    // container. The test therefore reads the very instances the handler writes to.
    network_ = register_services(context_);
    app_ = app::App::create(context_);
    pvp_ = context_->services->get<scene::pvp::PvpScene>();
    market_ = context_->services->get<scene::market::MarketScene>();
    inventory_scene_ = context_->services->get<scene::inventory::InventoryScene>();

    int fds[2];
    // The pair is non-blocking so sent() can drain the peer end: once no bytes are waiting, recv
    // fails instead of waiting, which ends its read loop.
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0, fds), 0);
    // fds[0] goes to the Socket the App writes through; fds[1] stays with the test and is closed
    // in TearDown.
    network_->attach_socket(std::make_shared<network::Socket>(fds[0]));
    peer_ = fds[1];
  }

  void TearDown() override {
    // The socket is detached before the peer end is closed. The working directory is restored
    // before removal, so remove_all never deletes the current directory.
    network_->attach_socket(nullptr);
    ::close(peer_);
    std::filesystem::current_path(old_cwd_);
    std::filesystem::remove_all(dir_);
  }

  // Runs the real packet handler synchronously on the calling thread; whatever it queues, sends or
  // logs is visible as soon as it returns.
  void handle(const P& packet) { app::handle_packet(*app_, packet); }

  // Every packet written since the last call.
  std::vector<P> sent() {
    // Reads until recv reports no more data (0, or -1 on the non-blocking socket) and feeds every
    // byte to extractor_. Because extractor_ is a member, a frame cut across two calls is
    // completed on the next call. Afterwards every complete frame is pulled out; the Ping only
    // gives next() a packet to overwrite.
    std::vector<P> packets;
    std::uint8_t buffer[4096];
    while (true) {
      const ssize_t n = ::recv(peer_, buffer, sizeof buffer, 0);
      if (n <= 0) break;
      extractor_.append(std::span<const std::uint8_t>(buffer, static_cast<std::size_t>(n)));
    }
    P packet{P::Ping{}};
    while (extractor_.next(packet) == p::FrameExtractor::Status::Ready) packets.push_back(packet);
    return packets;
  }

  // Drains the App's event queue, so a second call right after returns nothing. Cases that inspect
  // events inside their check rely on this to leave the queue empty for the loop's final check.
  std::vector<app::AppEvent> events() {
    std::vector<app::AppEvent> out;
    while (auto event = app_->pop_event()) out.push_back(std::move(*event));
    return out;
  }

  std::vector<P> pvp_queue() {
    // Copies under packet_lock, the mutex the handler queues under and the one the GameFound test
    // holds to stop it there.
    std::lock_guard lock(pvp_->packet_lock);
    return {pvp_->packet_queue.begin(), pvp_->packet_queue.end()};
  }

  // Collects Error records from every target; tests that care about the target check it
  // themselves.
  std::vector<Record> errors() {
    std::vector<Record> out;
    for (auto& r : log_->records()) {
      if (r.level == Level::Error) out.push_back(r);
    }
    return out;
  }

  std::shared_ptr<common::logging::Capture> log_;
  std::filesystem::path dir_;
  std::filesystem::path old_cwd_;
  std::shared_ptr<common::AppContext> context_;
  std::shared_ptr<network::NetworkManager> network_;
  std::shared_ptr<app::App> app_;
  std::shared_ptr<scene::pvp::PvpScene> pvp_;
  std::shared_ptr<scene::market::MarketScene> market_;
  std::shared_ptr<scene::inventory::InventoryScene> inventory_scene_;
  int peer_ = -1;
  // Keeps the bytes of an incomplete frame between sent() calls.
  p::FrameExtractor extractor_;
};

// Matches a PlaySoundEvent with this exact name and volume. The float is compared with ==, so the
// expected volume is written as the same literal the handler uses, e.g. 0.3f.
bool is_sound(const app::AppEvent& event, const char* name, float volume) {
  const auto* sound = std::get_if<app::PlaySoundEvent>(&event);
  return sound && sound->sound == name && sound->volume == volume;
}

// Packets whose whole effect is one field, one queue entry or one scene value. Each case starts
// from a fresh fixture state in MainMenu and checks that nothing was sent and the state stayed.
TEST_F(HandlerFixture, SimplePacketsChangeExactlyTheirState) {
  common::PlayerProfile profile;
  profile.id = Id("p-1");
  profile.gold = 120;
  profile.public_profile.name = "Alba";

  struct Case {
    const char* name;
    P packet;
    std::function<void()> check;
  };
  // Each check runs right after its packet is handled. Checks that call events() drain the queue
  // themselves, so the loop's final empty-queue expectation still holds for them.
  const std::vector<Case> cases = {
      {"online count", P{P::ResponseOnlineCount{17}},
       [&] { EXPECT_EQ(app_->snapshot().online_count, 17u); }},
      {"profile", P{P::OnUpdatePlayerProfile{profile}},
       [&] {
         ASSERT_TRUE(app_->profile());
         EXPECT_EQ(*app_->profile(), profile);
       }},
      {"leaders", P{P::LeaderBoardResponse{{{1, "Alba", 1500}, {2, "Bert", 1400}}}},
       [&] {
         // Entries are compared as a vector, so the leaders keep the order the packet listed them
         // in.
         EXPECT_EQ(app_->leaders(),
                   (std::vector<app::LeaderEntry>{{1, "Alba", 1500}, {2, "Bert", 1400}}));
       }},
      {"buy ok", P{P::MarketBuyOk{}},
       [&] {
         const auto queued = events();
         ASSERT_EQ(queued.size(), 1u);
         EXPECT_TRUE(is_sound(queued[0], "gui_buy", 1.0f));
       }},
      {"market error", P{P::MarketError{common::MarketError::NoBuyer}},
       [&] {
         std::lock_guard lock(market_->error_lock);
         EXPECT_EQ(market_->last_error, std::optional(common::MarketError::NoBuyer));
       }},
      {"upgrade chance", P{P::ResponseUpgradeCardChance{0.375f}},
       [&] {
         std::lock_guard lock(inventory_scene_->chance_lock);
         EXPECT_EQ(inventory_scene_->chance, 0.375f);
       }},
      {"upgrade fail", P{P::ResponseUpgradeCardFail{}},
       [&] {
         const auto queued = events();
         ASSERT_EQ(queued.size(), 1u);
         EXPECT_TRUE(is_sound(queued[0], "gui_fail", 0.3f));
         std::scoped_lock lock(inventory_scene_->amount_lock, inventory_scene_->chance_lock);
         EXPECT_EQ(inventory_scene_->amount, 0);
         EXPECT_EQ(inventory_scene_->chance, 0.0f);
       }},
      {"card added three times: one reward", P{P::InventoryOnAddCard{Id("Archer"), Rarity::Epic, 3}},
       [&] {
         // Adding three copies produces one ShowCardReward, not one per copy.
         const auto queued = events();
         ASSERT_EQ(queued.size(), 1u);
         const auto* reward = std::get_if<app::ShowCardReward>(&queued[0]);
         ASSERT_TRUE(reward);
         EXPECT_EQ(reward->card_id, "Archer");
         EXPECT_EQ(reward->rarity, Rarity::Epic);
       }},
      {"items added", P{P::InventoryOnAddItem{Id("Cog"), 5}},
       [&] {
         const auto queued = events();
         ASSERT_EQ(queued.size(), 1u);
         const auto* reward = std::get_if<app::ShowItemReward>(&queued[0]);
         ASSERT_TRUE(reward);
         EXPECT_EQ(reward->item_id, "Cog");
         EXPECT_EQ(reward->count, 5u);
       }},
  };
  // Before each case the state returns to MainMenu and the stake is set to 500 with chance 0.5.
  // This lets the upgrade-fail case show both zeroed and the upgrade-chance case show 0.5
  // overwritten with 0.375.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    app_->set_state(State::of(StateTag::MainMenu));
    {
      std::scoped_lock lock(inventory_scene_->amount_lock, inventory_scene_->chance_lock);
      inventory_scene_->amount = 500;
      inventory_scene_->chance = 0.5f;
    }
    handle(c.packet);
    c.check();
    EXPECT_EQ(app_->snapshot().state, State::of(StateTag::MainMenu));
    // sent() also drains the socket, so each case sees only what its own packet wrote.
    EXPECT_TRUE(sent().empty());
    EXPECT_TRUE(pvp_queue().empty());
    EXPECT_TRUE(events().empty());
  }
}

TEST_F(HandlerFixture, TitleMessagesQueueWithTheirKind) {
  // Both messages stay queued; the second does not replace the first, as the size check below
  // shows.
  handle(P{P::ServerTitleMessage{common::ServerMessageType::Danger, "Server restarts"}});
  handle(P{P::ServerTitleMessage{common::ServerMessageType::Info, "Welcome"}});
  // A fixed clock point and a zero time step give the same result on every run. The measuring
  // callback reports 10 by 10 for any text on a 1000 by 800 screen.
  const auto t0 = std::chrono::system_clock::time_point{} + 100s;
  app_->update_title_messages(0.0f, Vector2{1000, 800}, [](const std::string&) { return Vector2{10, 10}; },
                              t0);
  auto shown = app_->title_messages_copy();
  ASSERT_EQ(shown.size(), 2u);
  // Display order is not part of the check, so the copies are sorted by text. "Server restarts"
  // sorts before "Welcome", which puts the Danger message first.
  std::sort(shown.begin(), shown.end(), [](const auto& a, const auto& b) { return a.text < b.text; });
  EXPECT_EQ(shown[0].text, "Server restarts");
  // The Danger message's red channel and the Info message's green channel must equal what
  // make_title_message gives for a first argument of 0 and 1 respectively. This ties the kind in
  // the packet to the colour.
  EXPECT_EQ(shown[0].colour.r, app::make_title_message(0, "", {}, {}, true, t0).colour.r);
  EXPECT_EQ(shown[1].text, "Welcome");
  EXPECT_EQ(shown[1].colour.g, app::make_title_message(1, "", {}, {}, true, t0).colour.g);
}

TEST_F(HandlerFixture, SystemMessagesSetTheErrorOrStopTheClient) {
  using K = common::ServerSystemMessageKind;
  struct Case {
    K kind;
    State from;
    StateTag lands_in;
    std::optional<std::string> error;
    std::optional<std::string> loader;
  };
  const State inventory = State::of(StateTag::Inventory);
  const State searching = State::with(StateTag::SearchRandomBotGame, Rarity::Epic);
  // From a plain screen, the three player errors only set their error key and keep the state. From
  // a search, DeckInvalid and NoGoldForPvp end the search in MainMenu, while NotEnoughGold leaves
  // the search state in place. VersionMismatch and UnableToConnect land in SystemError with no
  // error key and one ShowLoader carrying the text.
  const std::vector<Case> cases = {
      {K::DeckInvalid, inventory, StateTag::Inventory, "error.deck_invalid", std::nullopt},
      {K::NoGoldForPvp, inventory, StateTag::Inventory, "error.no_gold_for_pvp", std::nullopt},
      {K::NotEnoughGold, inventory, StateTag::Inventory, "error.no_gold", std::nullopt},
      {K::VersionMismatch, inventory, StateTag::SystemError, std::nullopt, "Invalid client version, please update"},
      {K::UnableToConnect, inventory, StateTag::SystemError, std::nullopt, "Unable to connect"},
      // A refused search is over: back to the menu under the error, not searching behind it.
      {K::DeckInvalid, searching, StateTag::MainMenu, "error.deck_invalid", std::nullopt},
      {K::NoGoldForPvp, State::of(StateTag::SearchGame), StateTag::MainMenu, "error.no_gold_for_pvp", std::nullopt},
      {K::NotEnoughGold, searching, StateTag::SearchRandomBotGame, "error.no_gold", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.kind));
    // change_state writes the state and clears the error together. Whatever the change of state
    // may send is drained by the sent() right after, so the check after the loop counts only the
    // handler's writes.
    app_->change_state([&](app::AppState& s) {
      s.state = c.from;
      s.error.reset();
    });
    sent();
    handle(P{P::ServerSystemMessage{c.kind}});
    const app::AppState s = app_->snapshot();
    EXPECT_EQ(s.state.tag, c.lands_in);
    EXPECT_EQ(s.error, c.error);
    const auto queued = events();
    // Only the two kinds that reach SystemError queue an event; every other case must leave the
    // queue empty.
    if (c.loader) {
      ASSERT_EQ(queued.size(), 1u);
      const auto* loader = std::get_if<app::ShowLoader>(&queued[0]);
      ASSERT_TRUE(loader);
      EXPECT_EQ(loader->key, c.loader);
    } else {
      EXPECT_TRUE(queued.empty());
    }
  }
  EXPECT_TRUE(sent().empty());
}

TEST_F(HandlerFixture, HandshakeAsksForTheOnlineCountBeforeStoringTheLogin) {
  handle(P{P::HandshakeResponse{Id("p-42"), "the-key"}});
  // Exactly one packet goes out. The player id is stored and also written to "cfg" in the per-test
  // directory, where load_local_config reads it back.
  EXPECT_EQ(sent(), std::vector<P>{P{P::RequestOnlineCount{}}});
  EXPECT_EQ(app_->snapshot().player_id, std::optional(Id("p-42")));
  EXPECT_EQ(load_local_config("cfg").pid, std::optional<std::string>("p-42"));

  // The records come in the order things happened: the frame went out before "cfg" was written.
  const auto records = log_->records();
  // The sent frame is found as the record that starts with ">> " and names RequestOnlineCount.
  // Both iterators point into the same records vector, so request < written means the frame was
  // logged before the write.
  const auto request = std::find_if(records.begin(), records.end(), [](const Record& r) {
    return r.message.starts_with(">> ") && r.message.find("RequestOnlineCount") != std::string::npos;
  });
  // The cfg write is matched by its exact Debug record under the App target.
  const auto written =
      std::find(records.begin(), records.end(), Record{Level::Debug, kApp, "Write local cfg"});
  ASSERT_NE(request, records.end());
  ASSERT_NE(written, records.end());
  EXPECT_LT(request, written);
}

TEST_F(HandlerFixture, CatalogueIsInsertedInIdOrderAndLogged) {
  common::ServerSettingsMessage settings;
  // Four entries, Archer twice and out of order. The handler logs one "Got" line per entry,
  // duplicate included, sorted by id, while the catalogue ends up with three cards.
  settings.cards = {card_of("Wolf"), card_of("Archer", 1), card_of("Bear"), card_of("Archer", 2)};
  handle(P{P::ServerSettings{settings}});
  std::vector<std::string> got;
  for (const Record& r : log_->records()) {
    // Only App-target records starting with "Got " count, and each of them must be at Debug level.
    if (r.target == kApp && r.message.starts_with("Got ")) {
      EXPECT_EQ(r.level, Level::Debug);
      got.push_back(r.message);
    }
  }
  EXPECT_EQ(got, (std::vector<std::string>{"Got Archer", "Got Archer", "Got Bear", "Got Wolf"}));
  EXPECT_EQ(app_->card("Archer")->attack, 2);  // equal ids: the later one of the list
  EXPECT_EQ(app_->card_count(), 3u);
}

// GameFound: the state is Pvp before the match scene can see the packet. The test holds the
// queue's lock, so the handler can only get as far as queueing; the state must already be Pvp.
TEST_F(HandlerFixture, GameFoundSwitchesToPvpBeforeQueueing) {
  // Entering SearchBotGame with a rarity sends a GameBotRequest carrying that rarity. Draining it
  // here lets the last check show that handling GameFound sent nothing.
  app_->set_state(State::with(StateTag::SearchBotGame, Rarity::Rare));
  EXPECT_EQ(sent(), std::vector<P>{P{P::GameBotRequest{Rarity::Rare}}});
  common::GameFoundMessage found;
  found.id = Id("match-1");
  found.bid_timeout = 30;
  const P packet{P::GameFound{found}};
  std::future<void> handled;
  {
    // While this lock is held, the handler running on another thread through std::async can change
    // the state but blocks when it tries to queue. The loop polls the state for up to ten seconds
    // rather than sleeping once, so a slow thread does not fail the test.
    std::unique_lock lock(pvp_->packet_lock);
    handled = std::async(std::launch::async, [&] { handle(packet); });
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (app_->snapshot().state.tag != StateTag::Pvp && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(1ms);
    }
    EXPECT_EQ(app_->snapshot().state.tag, StateTag::Pvp);
    // The queue is read directly, not through pvp_queue(), which would lock the std::mutex this
    // thread already holds.
    EXPECT_TRUE(pvp_->packet_queue.empty());
  }
  // Leaving the block released the lock; get() waits for the handler to finish queueing and
  // rethrows anything it threw.
  handled.get();
  EXPECT_EQ(pvp_queue(), std::vector<P>{packet});
  EXPECT_TRUE(sent().empty());
}

// The match queue takes the match screen's packets while a match runs and nothing else: outside
// a match it stays empty, and a new match starts from an empty queue. Each drop leaves a trace.
TEST_F(HandlerFixture, MatchQueueHoldsOnlyTheRunningMatchsPackets) {
  common::ChatMessage line;
  line.pid = Id("p-2");
  line.text = "gl hf";
  const P chat{P::Chat{Id("match-1"), line}};
  const P passed{P::GamePlayerPassed{Id("p-2")}};
  const P mutation{P::GameStateMutation{{common::GameMutation{common::GameMutation::NewBank{40}}}}};
  const P bid{P::GameEnemyPlacedBid{}};
  const P sell_ok{P::MarketSellOk{Id("lot-9")}};
  const P request{P::AddDeckCardRequest{}};
  const P ping{P::Ping{5}};
  const P searching{P::GameSearching{}};
  common::GameFoundMessage found_message;
  found_message.id = Id("match-2");
  const P found{P::GameFound{found_message}};

  // Collects the App's Trace records in log order, one per dropped packet in the runs below.
  const auto traces = [&] {
    std::vector<std::string> out;
    for (const Record& r : log_->records()) {
      if (r.level == Level::Trace && r.target == kApp) out.push_back(r.message);
    }
    return out;
  };

  // Outside a match: a whole match's worth of packets and others leave the queue empty.
  app_->set_state(State::of(StateTag::MainMenu));
  // Clearing after the state change keeps any record of the change itself out of the drop count.
  log_->clear();
  for (int i = 0; i < 1000; ++i) {
    for (const P& packet : {sell_ok, chat, passed, mutation, bid, request, ping, searching}) handle(packet);
  }
  EXPECT_TRUE(pvp_queue().empty());
  const std::vector<std::string> dropped = traces();
  // 1000 rounds of 8 packets give 8000 drop lines, one per packet. Only the first round's wording
  // is checked, and each line gives the reason: a match packet outside a match, or a packet
  // nothing handles.
  ASSERT_EQ(dropped.size(), 8000u);
  EXPECT_EQ(std::vector<std::string>(dropped.begin(), dropped.begin() + 8),
            (std::vector<std::string>{"Dropped MarketSellOk: nothing handles it", "Dropped Chat outside a match",
                                      "Dropped GamePlayerPassed outside a match",
                                      "Dropped GameStateMutation outside a match",
                                      "Dropped GameEnemyPlacedBid outside a match",
                                      "Dropped AddDeckCardRequest: nothing handles it",
                                      "Dropped Ping: nothing handles it",
                                      "Dropped GameSearching: nothing handles it"}));
  EXPECT_EQ(app_->snapshot().state, State::of(StateTag::MainMenu));

  // In a match: the match packets in arrival order, the others still dropped.
  app_->set_state(State::of(StateTag::Pvp));
  // In Pvp the four match packets are queued in arrival order, while sell_ok and ping, interleaved
  // among them, are still dropped.
  for (const P& packet : {chat, sell_ok, passed, ping, mutation, bid}) handle(packet);
  EXPECT_EQ(pvp_queue(), (std::vector<P>{chat, passed, mutation, bid}));

  // The next match starts from its own GameFound: nothing of the last one replays into it.
  app_->set_state(State::of(StateTag::SearchGame));
  // This is the test's first sent() call, so it also shows that entering MainMenu and Pvp wrote
  // nothing; entering SearchGame wrote one GameRequest.
  EXPECT_EQ(sent(), std::vector<P>{P{P::GameRequest{}}});
  handle(found);
  // The four packets left from the last match are gone once the new GameFound is handled; only the
  // GameFound remains.
  EXPECT_EQ(pvp_queue(), std::vector<P>{found});
  EXPECT_TRUE(events().empty());
  EXPECT_TRUE(sent().empty());
}

// The server's Pong value is subtracted from the clock; extreme values saturate instead of
// overflowing (the sanitizer build stops on a signed overflow here).
TEST_F(HandlerFixture, PongOfAnyValueGivesASaturatedPing) {
  constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
  constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
  // Milliseconds since the epoch on the system clock; the recent-ping case builds its Pong from
  // this value.
  const auto now_ms = [] {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
  };
  struct Case {
    const char* name;
    std::int64_t age;  // the Pong carries now - age, or the value itself when `fixed`
    bool fixed;
    std::int64_t low;
    std::int64_t high;
  };
  // The lower bound named year_2000 holds as long as the system clock reads later than it. For a
  // Pong of 0 the ping is the clock itself; for -1000 it is the clock plus 1000.
  const std::int64_t year_2000 = 946684800000;
  // For kMin and kMin + 1, now minus the value would overflow, so both clamp to kMax. kMax gives
  // now minus kMax, a large negative number that stays under -(kMax - year_2000 * 100) while the
  // clock is below year_2000 * 100. The recent case allows 5000 ms on top of its 25 for the time
  // between reading the clock and handling the Pong.
  const Case cases[] = {
      {"a recent ping", 25, false, 25, 25 + 5000},
      {"the lowest value saturates", kMin, true, kMax, kMax},
      {"one above it still saturates", kMin + 1, true, kMax, kMax},
      {"a negative time", -1000, true, year_2000, kMax},
      {"the highest value", kMax, true, kMin, -(kMax - year_2000 * 100)},
      {"zero", 0, true, year_2000, kMax},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The ping is reset to 12345 before each case. That value lies outside every case's bounds, so
    // a Pong the handler ignored would fail.
    network_->set_ping(12345);
    handle(P{P::Pong{c.fixed ? c.age : now_ms() - c.age}});
    EXPECT_GE(network_->ping(), c.low);
    EXPECT_LE(network_->ping(), c.high);
  }
}

TEST_F(HandlerFixture, MarketPageReplacesTheLotsWhole) {
  {
    std::lock_guard lock(market_->lots_lock);
    // Three old lots stand to be replaced by a two-lot page. The vector comparison also checks
    // order, so "b" must stay before "a" as sent, with nothing merged or sorted.
    market_->lots = {lot_of("old-1", 1), lot_of("old-2", 2), lot_of("old-3", 3)};
  }
  const std::vector<common::MarketLot> page = {lot_of("b", 20), lot_of("a", 10)};
  handle(P{P::MarketResponseCompressed{compressed(page)}});
  std::lock_guard lock(market_->lots_lock);
  EXPECT_EQ(market_->lots, page);
}

// A damaged compressed payload is logged and dropped; what was there stays.
TEST_F(HandlerFixture, DamagedCompressedPayloadsAreLoggedAndDropped) {
  const std::vector<std::uint8_t> not_a_lot_list = {0xFF, 0xFF, 0xFF};
  const std::vector<std::uint8_t> truncated_inventory = {0x03, 'a'};
  struct Case {
    const char* name;
    P packet;
    std::string message_start;
  };
  // The prefix tells the two failing steps apart. Bytes that do not inflate, an empty payload
  // included, fail at "inflate"; bytes that inflate but do not decode as the expected value fail
  // at "decode".
  const std::vector<Case> cases = {
      {"market, not zlib", P{P::MarketResponseCompressed{common::Bytes{1, 2, 3, 4}}},
       "Unable to inflate MarketResponseCompressed: "},
      {"market, empty", P{P::MarketResponseCompressed{common::Bytes{}}},
       "Unable to inflate MarketResponseCompressed: "},
      {"market, not lots", P{P::MarketResponseCompressed{zlib_compress(not_a_lot_list)}},
       "Unable to decode MarketResponseCompressed: "},
      {"inventory, not zlib", P{P::InventoryOnUpdateCompressed{common::Bytes{0x78, 0x9c, 0x01}}},
       "Unable to inflate InventoryOnUpdateCompressed: "},
      {"inventory, truncated value", P{P::InventoryOnUpdateCompressed{zlib_compress(truncated_inventory)}},
       "Unable to decode InventoryOnUpdateCompressed: "},
  };
  // Before each case the lots are set to one known lot and the log is cleared. Afterwards there
  // must be exactly one error, under the App target, with the failing step's prefix and a cause
  // after it. Neither the lots nor the absent inventory may change.
  const std::vector<common::MarketLot> kept = {lot_of("kept", 1)};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    log_->clear();
    {
      std::lock_guard lock(market_->lots_lock);
      market_->lots = kept;
    }
    handle(c.packet);
    const auto logged = errors();
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_EQ(logged[0].target, kApp);
    EXPECT_TRUE(logged[0].message.starts_with(c.message_start)) << logged[0].message;
    EXPECT_GT(logged[0].message.size(), c.message_start.size());  // the cause follows
    std::lock_guard lock(market_->lots_lock);
    EXPECT_EQ(market_->lots, kept);
    EXPECT_FALSE(app_->inventory_copy());
  }
  // None of the damaged payloads reaches the match queue.
  EXPECT_TRUE(pvp_queue().empty());
}

// ---- inventory -------------------------------------------------------------------------------

class InventoryFixture : public HandlerFixture {
 protected:
  // The catalogue holds three cards and three items, so inventories naming Archer, Bear, Wolf,
  // Cog, Gem and Ore resolve, while Ghost and Dust are not in it. profile_ is only prepared here;
  // each test chooses when to send it.
  void SetUp() override {
    HandlerFixture::SetUp();
    common::ServerSettingsMessage settings;
    settings.cards = {card_of("Archer"), card_of("Bear"), card_of("Wolf")};
    settings.items = {item_of("Cog"), item_of("Gem"), item_of("Ore")};
    handle(P{P::ServerSettings{settings}});
    profile_.id = Id("p-1");
    profile_.public_profile.name = "Alba";
  }

  void handle_profile() { handle(P{P::OnUpdatePlayerProfile{profile_}}); }

  // Builds an inventory for player p-1. Each stack is written both to the items list, in order,
  // and to the type-keyed map, so the two views agree the way the handler's output is expected to.
  static common::PlayerInventory inventory_of(common::CardCounts deck, common::CardCounts cards,
                                              std::vector<common::ItemStack> stacks = {}) {
    common::PlayerInventory inventory;
    inventory.id = Id("p-1");
    inventory.deck = std::move(deck);
    inventory.cards = std::move(cards);
    for (auto& stack : stacks) {
      inventory.items.map.insert_or_assign(stack.item.ty, stack.num);
      inventory.items.vec.push_back(std::move(stack));
    }
    return inventory;
  }

  // Fails the test without stopping it when no inventory exists, and returns an empty state so the
  // later checks still run.
  InventoryState current() {
    auto inventory = app_->inventory_copy();
    EXPECT_TRUE(inventory);
    return inventory.value_or(InventoryState{});
  }

  // (type id, rarity) -> number of copies in a set, checked against the set's list too.
  static std::map<std::pair<std::string, Rarity>, int> counts(const CardSet& set) {
    std::map<std::pair<std::string, Rarity>, int> out;
    // Each map key must equal the copy's own id.
    for (const auto& [key, copy] : set.map) {
      EXPECT_EQ(key, copy.id);
      ++out[{copy.card.id.value, copy.card.rarity}];
    }
    std::map<std::pair<std::string, Rarity>, int> listed;
    for (const auto& copy : set.list) ++listed[{copy.card.id.value, copy.card.rarity}];
    EXPECT_EQ(listed, out);
    return out;
  }

  // Returns the stacks in list order with their counts. Each stack must appear in the map with the
  // same count, and the sizes must match, so the map holds no stack the list lacks.
  static std::vector<std::pair<std::string, std::uint64_t>> stacks(const InventoryState& inventory) {
    std::vector<std::pair<std::string, std::uint64_t>> out;
    for (const auto& stack : inventory.items.vec) {
      out.emplace_back(stack.item.ty.value, stack.num);
      const auto indexed = inventory.items.map.find(stack.item.ty);
      EXPECT_NE(indexed, inventory.items.map.end()) << stack.item.ty.value;
      if (indexed != inventory.items.map.end()) {
        EXPECT_EQ(indexed->second, stack.num);
      }
    }
    EXPECT_EQ(inventory.items.map.size(), inventory.items.vec.size());
    return out;
  }

  common::PlayerProfile profile_;
};

using Counts = std::map<std::pair<std::string, Rarity>, int>;

// Inventories arriving plain or compressed, before or after the profile, one after another in
// the same frame: each replaces the whole state; the last one stays.
TEST_F(InventoryFixture, EachInventoryReplacesTheWholeState) {
  // first holds a deck, a backpack and a Cog stack; second has no items. After "two in one frame"
  // the Cog stack must therefore be gone, not carried over from first.
  const auto first = inventory_of({{{Id("Archer"), Rarity::Normal}, 2}}, {{{Id("Bear"), Rarity::Epic}, 3}},
                                  {stack_of("Cog", 4)});
  const auto second =
      inventory_of({{{Id("Wolf"), Rarity::Rare}, 1}}, {{{Id("Archer"), Rarity::Legendary}, 2}});
  struct Case {
    const char* name;
    bool profile_first;
    std::vector<P> packets;
    std::string name_expected;
    Counts deck;
    Counts backpack;
    std::vector<std::pair<std::string, std::uint64_t>> items;
  };
  const std::vector<Case> cases = {
      {"plain", true, {P{P::InventoryOnUpdate{first}}}, "Alba",
       {{{"Archer", Rarity::Normal}, 2}}, {{{"Bear", Rarity::Epic}, 3}}, {{"Cog", 4}}},
      {"compressed", true, {P{P::InventoryOnUpdateCompressed{compressed(first)}}}, "Alba",
       {{{"Archer", Rarity::Normal}, 2}}, {{{"Bear", Rarity::Epic}, 3}}, {{"Cog", 4}}},
      {"before the profile", false, {P{P::InventoryOnUpdate{first}}}, "",
       {{{"Archer", Rarity::Normal}, 2}}, {{{"Bear", Rarity::Epic}, 3}}, {{"Cog", 4}}},
      {"two in one frame", true,
       {P{P::InventoryOnUpdate{first}}, P{P::InventoryOnUpdateCompressed{compressed(second)}}}, "Alba",
       {{{"Wolf", Rarity::Rare}, 1}}, {{{"Archer", Rarity::Legendary}, 2}}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The profile is cleared each round, so in "before the profile" the inventory arrives with no
    // profile and gets an empty player name, while player_id is still p-1.
    app_->set_profile(nullptr);
    // Drags in progress end with a new inventory; the player's sort order stays and orders it.
    InventoryState stale;
    stale.sort_key = client::BackpackSort::ByName;
    stale.card_drag.v = client::DragState<client::ClientCard>::Dragging{client::ClientCard(card_of("Bear"))};
    stale.deck_drag = client::ClientCard(card_of("Archer"));
    app_->set_inventory(stale);
    if (c.profile_first) handle_profile();
    for (const P& packet : c.packets) handle(packet);

    const InventoryState inventory = current();
    EXPECT_EQ(inventory.player_name, c.name_expected);
    EXPECT_EQ(inventory.player_id, Id("p-1"));
    EXPECT_EQ(counts(inventory.deck), c.deck);
    EXPECT_EQ(counts(inventory.backpack), c.backpack);
    EXPECT_EQ(stacks(inventory), c.items);
    EXPECT_TRUE(inventory.card_drag.idle());
    EXPECT_FALSE(inventory.deck_drag.has_value());
    EXPECT_EQ(inventory.sort_key, client::BackpackSort::ByName);
    EXPECT_EQ(inventory.rows.size(), c.backpack.size()) << "the backpack list is built on arrival";
    EXPECT_TRUE(errors().empty());
  }
}

// Card types the catalogue does not know are skipped and logged; the rest of the inventory stays.
TEST_F(InventoryFixture, UnknownCardsAreSkippedAndLogged) {
  handle_profile();
  // The two Ghost copies are dropped with a single error naming Ghost; the Wolf in the deck and
  // the Bear in the backpack survive.
  const common::CardCounts deck = {{{Id("Ghost"), Rarity::Rare}, 2}, {{Id("Wolf"), Rarity::Normal}, 1}};
  handle(P{P::InventoryOnUpdate{inventory_of(deck, {{{Id("Bear"), Rarity::Normal}, 1}})}});
  const InventoryState inventory = current();
  EXPECT_EQ(counts(inventory.deck), (Counts{{{"Wolf", Rarity::Normal}, 1}}));
  EXPECT_EQ(counts(inventory.backpack), (Counts{{{"Bear", Rarity::Normal}, 1}}));
  const auto logged = errors();
  ASSERT_EQ(logged.size(), 1u);
  EXPECT_NE(logged[0].message.find("Ghost"), std::string::npos) << logged[0].message;
}

// One copy of the named (type, rarity) leaves the backpack, the last of them in the map's order;
// the list and the rows follow. The count in the packet is not used.
TEST_F(InventoryFixture, RemovingACardTakesOneCopyAndRebuildsTheRows) {
  handle_profile();
  const common::CardCounts backpack = {
      {{Id("Bear"), Rarity::Epic}, 3}, {{Id("Bear"), Rarity::Normal}, 1}, {{Id("Wolf"), Rarity::Epic}, 1}};
  handle(P{P::InventoryOnUpdate{inventory_of({}, backpack)}});
  // The copy expected to leave is the last Epic Bear met while iterating the backpack's map.
  std::string last_epic_bear;
  for (const auto& [key, copy] : current().backpack.map) {
    if (copy.card.id == Id("Bear") && copy.card.rarity == Rarity::Epic) last_epic_bear = key;
  }

  // The packet's count of 5 is ignored: the three Epic Bears become two.
  handle(P{P::InventoryOnRemoveCard{Id("Bear"), Rarity::Epic, 5}});
  InventoryState inventory = current();
  EXPECT_EQ(counts(inventory.backpack), (Counts{{{"Bear", Rarity::Epic}, 2},
                                                 {{"Bear", Rarity::Normal}, 1},
                                                 {{"Wolf", Rarity::Epic}, 1}}));
  EXPECT_FALSE(inventory.backpack.contains(last_epic_bear));
  // Three rows, one for each (type, rarity) pair, with the two-copy Epic Bear row first.
  ASSERT_EQ(inventory.rows.size(), 3u);
  EXPECT_EQ(inventory.rows[0].count, 2u);  // largest count first
  EXPECT_EQ(inventory.rows[0].card.rarity, Rarity::Epic);

  // A copy the backpack does not hold, or a type nobody knows: nothing leaves.
  handle(P{P::InventoryOnRemoveCard{Id("Wolf"), Rarity::Legendary, 1}});
  handle(P{P::InventoryOnRemoveCard{Id("Ghost"), Rarity::Normal, 1}});
  // Neither removal changes the backpack or logs an error, unlike an unknown type in an inventory
  // update.
  EXPECT_EQ(counts(current().backpack), counts(inventory.backpack));
  EXPECT_TRUE(errors().empty());
}

// Item removals: the first pair naming an item counts, counts stop at zero, emptied stacks leave
// (the others keep their order) and the index follows.
TEST_F(InventoryFixture, RemovingItemsNeverWrapsAndDropsEmptyStacks) {
  constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
  using Stacks = std::vector<std::pair<std::string, std::uint64_t>>;
  struct Case {
    const char* name;
    P packet;
    Stacks left;
  };
  // Every case starts from Cog 5, Gem 2, Ore 1. Removing Cog 2 leaves 3. In the list case, Gem 2
  // empties Gem, Cog 1 leaves 4 and the later Gem 1 is ignored. Cog 6 from 5 stops at zero and
  // drops Cog, while Gem and Ore keep their order. kMax from Gem and Ore empties both without
  // wrapping. Dust and an empty list change nothing.
  const std::vector<Case> cases = {
      {"one item", P{P::InventoryOnRemoveItem{Id("Cog"), 2}}, {{"Cog", 3}, {"Gem", 2}, {"Ore", 1}}},
      {"several, first pair wins",
       P{P::InventoryOnRemoveItems{{{Id("Gem"), 2}, {Id("Cog"), 1}, {Id("Gem"), 1}}}},
       {{"Cog", 4}, {"Ore", 1}}},
      {"more than held", P{P::InventoryOnRemoveItem{Id("Cog"), 6}}, {{"Gem", 2}, {"Ore", 1}}},
      {"the largest count", P{P::InventoryOnRemoveItems{{{Id("Gem"), kMax}, {Id("Ore"), kMax}}}},
       {{"Cog", 5}}},
      {"unknown item", P{P::InventoryOnRemoveItem{Id("Dust"), 3}}, {{"Cog", 5}, {"Gem", 2}, {"Ore", 1}}},
      {"nothing named", P{P::InventoryOnRemoveItems{{}}}, {{"Cog", 5}, {"Gem", 2}, {"Ore", 1}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto held = inventory_of({}, {}, {stack_of("Cog", 5), stack_of("Gem", 2), stack_of("Ore", 1)});
    // A fresh InventoryOnUpdate before each case replaces whatever the previous case left.
    handle(P{P::InventoryOnUpdate{held}});
    handle(c.packet);
    EXPECT_EQ(stacks(current()), c.left);
  }
}

// Without an inventory the removals and the upgrade's deck change do nothing, and nothing breaks.
TEST_F(InventoryFixture, InventoryPacketsBeforeAnyInventoryChangeNothing) {
  {
    // The window holds a Bear before any inventory exists. The four packets must not create an
    // inventory, yet the upgrade still raises the window card to Rare.
    std::lock_guard lock(inventory_scene_->upgrade_lock);
    inventory_scene_->upgrade_card = client::ClientCard(card_of("Bear"));
  }
  handle(P{P::InventoryOnRemoveCard{Id("Bear"), Rarity::Normal, 1}});
  handle(P{P::InventoryOnRemoveItem{Id("Cog"), 1}});
  handle(P{P::InventoryOnRemoveItems{{{Id("Cog"), 1}}}});
  handle(P{P::ResponseUpgradeCardSuccess{Id("Bear"), Rarity::Normal, Rarity::Rare}});
  EXPECT_FALSE(app_->inventory_copy());
  std::lock_guard lock(inventory_scene_->upgrade_lock);
  EXPECT_EQ(inventory_scene_->upgrade_card->card.rarity, Rarity::Rare);
}

// A successful upgrade: the window's card takes the new rarity and bounces again, the first deck
// copy of the old rarity in the map's order follows, and the stake is reset. Without a card in
// the window only the sound and the reset happen.
TEST_F(InventoryFixture, UpgradeSuccessRaisesTheWindowCardAndOneDeckCopy) {
  for (const bool window_open : {true, false}) {
    SCOPED_TRACE(window_open ? "window open" : "window closed");
    // Two Normal Bears, one Rare Bear and a Normal Wolf. Each round starts from a fresh update, so
    // the closed-window round sees the full deck again.
    const common::CardCounts deck = {{{Id("Bear"), Rarity::Normal}, 2},
                                     {{Id("Bear"), Rarity::Rare}, 1},
                                     {{Id("Wolf"), Rarity::Normal}, 1}};
    handle(P{P::InventoryOnUpdate{inventory_of(deck, {})}});
    std::string first_normal_bear;
    // The window's card is built from the first Normal Bear in map order, so its key names the
    // deck copy the upgrade must change.
    for (const auto& [key, copy] : current().deck.map) {
      if (copy.card.id == Id("Bear") && copy.card.rarity == Rarity::Normal) {
        first_normal_bear = key;
        break;
      }
    }
    {
      std::scoped_lock lock(inventory_scene_->upgrade_lock, inventory_scene_->amount_lock,
                            inventory_scene_->chance_lock);
      inventory_scene_->upgrade_card.reset();
      if (window_open) {
        inventory_scene_->upgrade_card = client::ClientCard(first_normal_bear, card_of("Bear"));
      }
      // A stake of 1000 and a chance of 0.4 are set so their reset to zero is visible.
      inventory_scene_->amount = 1000;
      inventory_scene_->chance = 0.4f;
    }

    // The packet's own id is not the one matched: the window's card is.
    handle(P{P::ResponseUpgradeCardSuccess{Id("Wolf"), Rarity::Normal, Rarity::Rare}});

    const auto queued = events();
    ASSERT_EQ(queued.size(), 1u);
    EXPECT_TRUE(is_sound(queued[0], "gui_levelup", 1.5f));
    const InventoryState inventory = current();
    // With the window open, one Normal Bear becomes Rare: Normal goes from 2 to 1, Rare from 1 to
    // 2, and the copy under the window's key is the one raised. With the window closed the deck is
    // untouched, even though the sound still plays.
    if (window_open) {
      EXPECT_EQ(counts(inventory.deck), (Counts{{{"Bear", Rarity::Normal}, 1},
                                                 {{"Bear", Rarity::Rare}, 2},
                                                 {{"Wolf", Rarity::Normal}, 1}}));
      EXPECT_EQ(inventory.deck.map.at(first_normal_bear).card.rarity, Rarity::Rare);
    } else {
      EXPECT_EQ(counts(inventory.deck), (Counts{{{"Bear", Rarity::Normal}, 2},
                                                 {{"Bear", Rarity::Rare}, 1},
                                                 {{"Wolf", Rarity::Normal}, 1}}));
    }
    std::scoped_lock lock(inventory_scene_->upgrade_lock, inventory_scene_->amount_lock,
                          inventory_scene_->chance_lock);
    // A window card exists afterwards only if one was there before, and then it is Rare and
    // carries a Pulse animation.
    EXPECT_EQ(inventory_scene_->upgrade_card.has_value(), window_open);
    if (window_open) {
      EXPECT_EQ(inventory_scene_->upgrade_card->card.rarity, Rarity::Rare);
      const auto& bounce = inventory_scene_->upgrade_card->animation.value;
      EXPECT_TRUE(std::holds_alternative<client::animation::Pulse>(bounce));
    }
    EXPECT_EQ(inventory_scene_->amount, 0);
    EXPECT_EQ(inventory_scene_->chance, 0.0f);
  }
}

}  // namespace packet_handler_test
