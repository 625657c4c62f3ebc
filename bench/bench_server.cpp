// Practice server benchmarks.
//
// BM_engine_bot_match: whole matches between two look-ahead bots in one process, engine and bots
// only (no network). Reports matches per second and the look-ahead's cost per bot move
// (lookahead_us, microseconds of bot decision per move).
//
// BM_resync_frame: the packets that put a returning player back at a full table (both rows of 10
// cards, his 10 hand cards and 20 deck cards, the opponent's likewise, round 3 after two finished
// rounds), built from the engine's state. Also reports the frame's encoded size (frame_bytes) and
// the time to encode it as the connection would (encode_us), the work that follows each build.
//
// BM_server_load/N: N loopback connections, each logged in and playing bot matches back to back
// against a server in this process (bot delay 0, short turn timer). Each client plays its lowest
// hand card on its turn, or passes. For every play or pass, the time until its answer (the next
// GameStateMutation or GamePlayerPassed) arrives; in the same run every client sends a Ping every
// 250 ms and times the Pong. Counters: p50/p99 of both in microseconds, play_p99_over_ping_p99
// (goal: at most 2), matches completed, stalled clients (a match with no packet for 5 s), and the
// server's resident memory per open match (resident set growth from the logged-in idle state to
// the busy state, divided by the matches open then; the clients' buffers are in the same process
// and counted too, so it is an upper bound).
//
// BM_market_query/N: one market page with N lots stored (spread over 200 sellers): page 0 of
// every sort and direction and one search, as the market's statements run them. A page should
// cost what a page costs, not what the market holds: compare /100 with /100000 in one run.
//
// Shared helpers (a temporary server with the repository's content) sit at the top so that more
// server benchmarks can be added to this file.
#include <benchmark/benchmark.h>

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <arpa/inet.h>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <set>
#include <string>
#include <sys/socket.h>
#include <vector>

#include "store/account_store.hpp"
#include "match/bot.hpp"
#include "match/bot_profile.hpp"
#include "match/catalogue.hpp"
#include "content_loader.hpp"
#include "store/market_store.hpp"
#include "match/match_engine.hpp"
#include "protocol/codec.hpp"
#include "protocol/mod.hpp"
#include "lobby/server.hpp"

namespace {

using common::protocol::Packet;
using Clock = std::chrono::steady_clock;

// ---- shared helpers ------------------------------------------------------------------------------

std::int64_t micros_since(Clock::time_point t) {
  // Elapsed steady-clock time since t in whole microseconds, truncated; the load benchmark also
  // uses it against a shared epoch to stamp pings.
  return std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - t).count();
}

std::int64_t resident_bytes() {
  // /proc/self/statm lists total and resident size in pages, so the second field times the page
  // size gives resident bytes; if the read fails both stay 0 and the result is 0.
  std::ifstream statm("/proc/self/statm");
  std::int64_t size = 0, resident = 0;
  statm >> size >> resident;
  return resident * sysconf(_SC_PAGESIZE);
}

double percentile(std::vector<std::int64_t> values, double p) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  // Takes the lower rank at p*(n-1), truncated: with 101 samples, p=0.99 picks index 99 and p=0.5
  // picks index 50. An empty list returns 0 before any indexing.
  const auto i = static_cast<std::size_t>(p * static_cast<double>(values.size() - 1));
  return static_cast<double>(values[i]);
}

// A server on a free loopback port with a temporary database and a one-texture bundle.
class BenchServer {
 public:
  explicit BenchServer(server::MatchTimings timings) {
    // mkdtemp replaces the trailing XXXXXX in place, which gives each server its own directory for
    // the database, bundle and log.
    std::string pattern = (std::filesystem::temp_directory_path() / "gildrake-bench-XXXXXX").string();
    if (::mkdtemp(pattern.data())) dir_ = pattern;
    common::AssetsFile assets;
    // The bundle holds one texture named card_back with the bytes 1, 2, 3. It is encoded with the
    // protocol's value codec and written where the options point.
    assets.textures.emplace_back("card_back", common::Bytes{1, 2, 3});
    std::vector<std::uint8_t> bytes;
    common::protocol::encode_value(assets, bytes);
    std::ofstream(dir_ / "assets.bin", std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    server::ServerOptions o;
    // Port 0 lets the socket layer pick a free port; port() reports the one actually bound.
    o.port = 0;
    o.db = dir_ / "bench.db";
    o.assets = dir_ / "assets.bin";
    o.content = std::filesystem::path(GILDRAKE_SOURCE_DIR) / "server" / "content";
    o.log = dir_ / "server.log";
    o.key_hash_cost = server::KeyHashCost::Minimum;
    o.seed = 1;
    o.timings = timings;
    // A failed start leaves server_ null and keeps the message, so callers must check ok() before
    // using port().
    auto started = server::Server::start(o);
    if (started) server_ = std::move(*started);
    else error_ = started.error();
  }
  ~BenchServer() {
    // The server is destroyed before its directory is removed, so it has stopped before its
    // database and log are deleted.
    server_.reset();
    std::error_code ec;
    if (!dir_.empty()) std::filesystem::remove_all(dir_, ec);
  }
  bool ok() const { return server_ != nullptr; }
  const std::string& error() const { return error_; }
  // Dereferences server_ without a check; valid only when ok() is true.
  std::uint16_t port() const { return server_->port(); }

 private:
  std::filesystem::path dir_;
  std::unique_ptr<server::Server> server_;
  std::string error_;
};

int connect_loopback(std::uint16_t port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) return -1;
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(port);
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) {
    ::close(fd);
    return -1;
  }
  // TCP_NODELAY sends each small packet at once instead of letting Nagle's algorithm hold it back,
  // which would add to the measured round trips.
  int one = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  return fd;
}

// ---- BM_engine_bot_match ------------------------------------------------------------------------

const server::Catalogue& repository_catalogue() {
  // Loaded once per process. If the content fails to load, the catalogue is empty and each
  // benchmark that uses it skips with "no content".
  static const server::Catalogue catalogue = [] {
    auto content = content::load_content(std::filesystem::path(GILDRAKE_SOURCE_DIR) / "server" / "content");
    if (!content) return server::Catalogue{};
    return server::Catalogue(std::move(content->cards), std::move(content->items));
  }();
  return catalogue;
}

// Two look-ahead bots (Epic against Legendary, random decks) play whole matches; the timers are
// skipped by calling the engine's timeout at each round pause's deadline.
void BM_engine_bot_match(benchmark::State& state) {
  const auto& catalogue = repository_catalogue();
  if (catalogue.collectable().empty()) {
    state.SkipWithError("no content");
    return;
  }
  const common::Rarity difficulty[2] = {common::Rarity::Epic, common::Rarity::Legendary};
  std::uint64_t seed = 1;
  std::int64_t moves = 0;
  double lookahead_seconds = 0;
  std::int64_t unfinished = 0;
  for (auto _ : state) {
    server::MatchSetup setup;
    // Each iteration gets a new seed and a matching id, so iterations do not replay one seed.
    setup.id = "m" + std::to_string(seed);
    setup.seed = seed++;
    setup.catalogue = &catalogue;
    for (int s = 0; s < 2; ++s) {
      setup.seats[s].profile = server::bot_profile(difficulty[s], setup.id);
      // The profile's id is replaced with a fixed id for each seat, "#bot-0" or "#bot-1".
      setup.seats[s].profile.id = common::Id("#bot-" + std::to_string(s));
      setup.seats[s].random_deck = difficulty[s];
      setup.seats[s].human = false;
    }
    server::MatchEngine match(std::move(setup));
    std::int64_t now = 0;
    match.start(now);
    // Both seats place kBotBid at time 0 before begin_rounds is called.
    match.bid(0, server::kBotBid, now);
    match.bid(1, server::kBotBid, now);
    match.begin_rounds(now);
    // The 1000-step cap bounds a match that does not finish; such a match is counted in unfinished
    // instead of looping forever.
    for (int step = 0; step < 1000 && match.phase() != server::MatchPhase::Finished; ++step) {
      if (match.phase() == server::MatchPhase::Playing) {
        const int seat = match.turn_seat();
        const auto t0 = Clock::now();
        // Only choose_bot_move is timed for lookahead_us; act and timeout run outside the measured
        // span.
        const auto move = server::choose_bot_move(match, seat, difficulty[seat]);
        lookahead_seconds += std::chrono::duration<double>(Clock::now() - t0).count();
        ++moves;
        benchmark::DoNotOptimize(match.act(seat, move, now));
      } else if (const auto deadline = match.deadline()) {
        // now moves only here, jumping to the deadline's fire_at_ms, so all bot moves between two
        // deadlines happen at the same simulated instant.
        now = deadline->fire_at_ms;
        benchmark::DoNotOptimize(match.timeout(now));
      } else {
        // If the match is neither playing nor waiting on a deadline, nothing can advance it; it is
        // left and counts as unfinished unless already Finished.
        break;
      }
    }
    if (match.phase() != server::MatchPhase::Finished) ++unfinished;
  }
  // kIsRate divides the iteration count by the elapsed time, giving whole matches per second.
  state.counters["matches_per_s"] = benchmark::Counter(static_cast<double>(state.iterations()),
                                                       benchmark::Counter::kIsRate);
  state.counters["lookahead_us"] = moves > 0 ? lookahead_seconds * 1e6 / static_cast<double>(moves) : 0;
  // max(1, …) keeps the average defined when no iteration ran.
  state.counters["moves_per_match"] =
      static_cast<double>(moves) / static_cast<double>(std::max<std::int64_t>(1, state.iterations()));
  state.counters["unfinished"] = static_cast<double>(unfinished);
}
BENCHMARK(BM_engine_bot_match)->Unit(benchmark::kMillisecond);

// ---- BM_resync_frame ----------------------------------------------------------------------------

void BM_resync_frame(benchmark::State& state) {
  const auto& catalogue = repository_catalogue();
  const auto& pool = catalogue.collectable();
  if (pool.empty()) {
    state.SkipWithError("no content");
    return;
  }
  server::TableSetup setup;
  setup.catalogue = &catalogue;
  setup.profiles = {server::bot_profile(common::Rarity::Epic, "m1"), server::bot_profile(common::Rarity::Rare, "m1")};
  setup.profiles[0].id = common::Id("ada");
  setup.profiles[1].id = common::Id("bo");
  std::uint32_t number = 0;
  // Each seat gets 10 row, 10 hand and 20 deck cards, 80 in all, with ids t1..t80. Definitions
  // cycle through the pool by number % pool.size(), so with a 30-card pool t31 reuses pool[0].
  for (int seat = 0; seat < 2; ++seat)
    for (auto [where, count] : {std::pair{server::TablePlace::Where::Row, 10}, std::pair{server::TablePlace::Where::Hand, 10},
                                std::pair{server::TablePlace::Where::Deck, 20}})
      for (int i = 0; i < count; ++i, ++number)
        setup.cards.push_back({common::Id("t" + std::to_string(number + 1)), *pool[number % pool.size()], seat, where});
  // Round 3 after one win each, with seat 1 already passed and a bank of 400, puts the table
  // mid-match instead of at a fresh start.
  setup.round = 3;
  setup.round_wins = {1, 1};
  setup.round_results = {common::GameResult::Winner{common::Id("ada"), 30, 12},
                         common::GameResult::Winner{common::Id("bo"), 25, 19}};
  setup.passed = {false, true};
  setup.bank = 400;
  auto match = server::MatchEngine::from_table(setup, 0);
  std::size_t bytes = 0;
  for (auto _ : state) {
    // Only building the frame is timed here; encoding it is measured separately after the loop.
    auto frame = match.resync(0, 1000);
    benchmark::DoNotOptimize(frame.data());
    bytes = frame.size();
  }
  const auto frame = match.resync(0, 1000);
  const auto t0 = Clock::now();
  constexpr int kEncodes = 200;
  // Encoding is timed by hand over 200 runs of one frame, and the total is divided by 200 to give
  // encode_us.
  for (int i = 0; i < kEncodes; ++i) {
    auto encoded = common::protocol::encode_packets(std::span<const Packet>(frame));
    // bytes ends as the encoded size, so frame_bytes reports wire bytes, while packets counts the
    // packets in the frame.
    bytes = encoded.size();
    benchmark::DoNotOptimize(encoded.data());
  }
  state.counters["encode_us"] = static_cast<double>(micros_since(t0)) / kEncodes;
  state.counters["frame_bytes"] = static_cast<double>(bytes);
  state.counters["packets"] = static_cast<double>(frame.size());
}
BENCHMARK(BM_resync_frame)->Unit(benchmark::kMicrosecond);

// ---- BM_server_load ------------------------------------------------------------------------------

struct LoadStats {
  // Play latencies, one per own turn: from sending a play or pass to the first mutation or pass
  // notice that follows it.
  std::vector<std::int64_t> play_us;
  // Ping round trips, in microseconds.
  std::vector<std::int64_t> ping_us;
  // Matches that reached GameFinished, summed over all clients.
  std::int64_t matches = 0;
};

class LoadClient {
 public:
  // The socket is opened in the constructor; fd() is negative when the connection failed, and the
  // caller must check it.
  LoadClient(std::uint16_t port, std::string pid) : fd_(connect_loopback(port)), pid_(std::move(pid)) {}
  ~LoadClient() {
    if (fd_ >= 0) ::close(fd_);
  }
  // Copying is deleted because the destructor closes fd_; two copies would close the same
  // descriptor.
  LoadClient(const LoadClient&) = delete;
  LoadClient& operator=(const LoadClient&) = delete;

  int fd() const { return fd_; }
  bool logged_in() const { return logged_in_; }
  bool in_match() const { return in_match_; }
  // A client between matches never counts as stalled. last_packet_ starts at construction, so a
  // client in a match that has heard nothing for 5 s counts.
  bool stalled() const { return in_match_ && Clock::now() - last_packet_ > std::chrono::seconds(5); }

  void start() {
    // Sends a handshake with the client's pid as id; logged_in() becomes true only when the first
    // compressed inventory update arrives.
    send(Packet{Packet::HandshakeRequest{
        common::HandshakeMessage{common::Id(pid_), std::string("k"), std::string("Load")}}});
  }

  void ping(Clock::time_point epoch) {
    // The Ping carries microseconds since the shared epoch; when the Pong arrives, its value is
    // subtracted from the current time.
    send(Packet{Packet::Ping{micros_since(epoch)}});
  }

  // Reads what is there and answers it; false when the connection is gone.
  bool on_readable(LoadStats& stats, bool playing, Clock::time_point epoch) {
    // Each read uses a 64 KiB stack buffer; anything larger arrives over later reads, and the
    // extractor keeps partial frames between reads.
    std::uint8_t buffer[64 * 1024];
    const auto n = ::recv(fd_, buffer, sizeof buffer, 0);
    // recv returns 0 when the peer closed and a negative value on error; both end the client, and
    // the pump turns that into a skipped run.
    if (n <= 0) return false;
    extractor_.append(std::span<const std::uint8_t>(buffer, static_cast<std::size_t>(n)));
    Packet p;
    while (extractor_.next(p) == common::protocol::FrameExtractor::Status::Ready) handle(p, stats, playing, epoch);
    return true;
  }

  void search() {
    // Sends a GameBotRequest at Normal rarity; the GameFound reply starts the match flow in
    // handle.
    send(Packet{Packet::GameBotRequest{common::Rarity::Normal}});
  }

 private:
  void send(const Packet& p) {
    const auto bytes = common::protocol::encode_packets(p);
    std::size_t sent = 0;
    while (sent < bytes.size()) {
      // MSG_NOSIGNAL turns a write to a closed peer into an error return instead of SIGPIPE.
      // Partial sends loop until every byte is out, and an error drops the rest of the packet.
      const auto n = ::send(fd_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
      if (n <= 0) return;
      sent += static_cast<std::size_t>(n);
    }
  }

  void answered(LoadStats& stats) {
    // Only the first answer after an own turn counts, so mutations caused by the opponent's moves
    // are not timed.
    if (!awaiting_) return;
    awaiting_ = false;
    stats.play_us.push_back(micros_since(sent_at_));
  }

  void handle(const Packet& p, LoadStats& stats, bool playing, Clock::time_point epoch) {
    // Every packet, of any kind, resets the stall clock.
    last_packet_ = Clock::now();
    if (const auto* pong = p.get_if<Packet::Pong>()) {
      // The round trip is the current time minus the stamp carried back, both measured from the
      // same epoch.
      stats.ping_us.push_back(micros_since(epoch) - pong->value);
    } else if (p.is<Packet::InventoryOnUpdateCompressed>() && !logged_in_) {
      // The first InventoryOnUpdateCompressed marks login as done; later ones fall through without
      // effect.
      logged_in_ = true;
    } else if (const auto* f = p.get_if<Packet::GameFound>()) {
      match_ = f->value.id;
      in_match_ = true;
      // Answers the found match with a bid of 100 right away.
      send(Packet{Packet::GamePlayerPlaceBid{common::GamePlayerBidMessage{match_, 100}}});
    } else if (const auto* r = p.get_if<Packet::GameRoundStart>()) {
      hand_.clear();
      // The hand is rebuilt at each round start, keyed by the numeric part of each card id.
      for (const auto& [id, card] : r->value.player_hand.map) hand_.insert(number(id));
    } else if (const auto* m = p.get_if<Packet::GameStateMutation>()) {
      answered(stats);
      for (const auto& mutation : m->value) apply(mutation);
    } else if (p.is<Packet::GamePlayerPassed>()) {
      answered(stats);
    } else if (const auto* t = p.get_if<Packet::GameNextTurn>()) {
      // The opponent's turns are ignored; only the client's own turn starts the latency clock.
      if (t->value.pid != pid_) return;
      sent_at_ = Clock::now();
      awaiting_ = true;
      if (!hand_.empty()) {
        // hand_ is ordered, so begin() holds the lowest number: with t4, t9 and t17 in hand, the
        // client plays t4.
        const auto id = common::Id("t" + std::to_string(*hand_.begin()));
        send(Packet{Packet::GamePlayCard{match_, common::IncomingCard{common::IncomingCard::Card{id}}}});
      } else {
        send(Packet{Packet::GamePlayPass{match_}});
      }
    } else if (p.is<Packet::GameFinished>()) {
      in_match_ = false;
      awaiting_ = false;
      ++stats.matches;
      // While the play phase lasts, a finished client queues its next bot match immediately.
      if (playing) search();
    }
  }

  static std::uint64_t number(const common::Id& id) {
    // Drops the first character and parses the rest, so "t17" gives 17; an id of one character or
    // less gives 0.
    return id.str().size() > 1 ? std::stoull(id.str().substr(1)) : 0;
  }

  void apply(const common::GameMutation& m) {
    const auto into = [&](const common::Id& card, const common::Location& to) {
      const auto* h = to.get_if<common::Location::Hand>();
      // A card moved into this client's own hand is added. A card moved anywhere else, including
      // the opponent's hand, is removed, so hand_ tracks only this client's cards.
      if (h && h->player == pid_) hand_.insert(number(card));
      else hand_.erase(number(card));
    };
    if (const auto* mv = m.get_if<common::GameMutation::MoveCard>()) into(mv->card, mv->to);
    else if (const auto* rv = m.get_if<common::GameMutation::MoveCardReveal>()) into(rv->card, rv->to);
    else if (const auto* d = m.get_if<common::GameMutation::DestroyCard>()) hand_.erase(number(d->card));
  }

  int fd_;
  std::string pid_;
  common::protocol::FrameExtractor extractor_;
  bool logged_in_ = false;
  bool in_match_ = false;
  bool awaiting_ = false;
  Clock::time_point sent_at_;
  Clock::time_point last_packet_ = Clock::now();
  common::Id match_;
  std::set<std::uint64_t> hand_;
};

void BM_server_load(benchmark::State& state) {
  const auto clients_wanted = static_cast<std::size_t>(state.range(0));
  constexpr auto kPlayTime = std::chrono::seconds(10);
  constexpr auto kPingEvery = std::chrono::milliseconds(250);
  server::MatchTimings timings;
  timings.bid_ms = 2000;
  timings.turn_ms = 1000;
  timings.slack_ms = 100;
  // With no round pause and no bot delay, the latencies measured are the server's own turnaround,
  // with no timer waits added.
  timings.round_pause_ms = 0;
  timings.bot_delay_ms = 0;
  for (auto _ : state) {
    // Each iteration starts a fresh server and database, so matches and memory from earlier runs
    // do not carry over.
    BenchServer server(timings);
    if (!server.ok()) {
      state.SkipWithError(server.error().c_str());
      return;
    }
    std::vector<std::unique_ptr<LoadClient>> clients;
    for (std::size_t i = 0; i < clients_wanted; ++i) {
      clients.push_back(std::make_unique<LoadClient>(server.port(), "load" + std::to_string(i)));
      if (clients.back()->fd() < 0) {
        state.SkipWithError("cannot connect");
        return;
      }
      clients.back()->start();
    }
    LoadStats stats;
    const auto epoch = Clock::now();
    std::vector<pollfd> fds(clients.size());
    // Polls every client for up to wait ms and lets each readable one handle its packets. A
    // timeout or a poll error counts as nothing to do; only a closed connection returns false.
    const auto pump = [&](bool playing, std::chrono::milliseconds wait) {
      for (std::size_t i = 0; i < clients.size(); ++i) fds[i] = pollfd{clients[i]->fd(), POLLIN, 0};
      if (::poll(fds.data(), fds.size(), static_cast<int>(wait.count())) <= 0) return true;
      for (std::size_t i = 0; i < clients.size(); ++i)
        if ((fds[i].revents & (POLLIN | POLLHUP | POLLERR)) && !clients[i]->on_readable(stats, playing, epoch))
          return false;
      return true;
    };
    // Log everybody in first; the idle resident size is the base of the per-match figure.
    const auto login_deadline = Clock::now() + std::chrono::seconds(60);
    // If the 60 s deadline passes before every client has logged in, the benchmark continues and
    // all clients still send a search.
    while (Clock::now() < login_deadline &&
           !std::all_of(clients.begin(), clients.end(), [](const auto& c) { return c->logged_in(); })) {
      if (!pump(false, std::chrono::milliseconds(10))) {
        state.SkipWithError("a connection was closed while logging in");
        return;
      }
    }
    // Sampled after login and before any search, so it covers logged-in clients with no match
    // open.
    const std::int64_t idle_resident = resident_bytes();
    for (auto& c : clients) c->search();
    const auto start = Clock::now();
    auto next_ping = start;
    std::int64_t busy_resident = 0;
    std::size_t open_at_sample = 0;
    bool sampled = false;
    while (Clock::now() - start < kPlayTime) {
      if (!pump(true, std::chrono::milliseconds(5))) {
        state.SkipWithError("a connection was closed during play");
        return;
      }
      if (Clock::now() >= next_ping) {
        for (auto& c : clients) c->ping(epoch);
        // Advancing from the previous slot, not from now, keeps pings on a 250 ms grid; if a pump
        // ran late, later passes catch up at one ping per pass.
        next_ping += kPingEvery;
      }
      // Memory is sampled once, at the halfway point of the 10 s play time, together with the
      // number of clients then in a match.
      if (!sampled && Clock::now() - start > kPlayTime / 2) {
        sampled = true;
        busy_resident = resident_bytes();
        open_at_sample = static_cast<std::size_t>(
            std::count_if(clients.begin(), clients.end(), [](const auto& c) { return c->in_match(); }));
      }
    }
    // Counted at the end: clients still in a match that have had no packet for 5 s.
    const auto stalled = std::count_if(clients.begin(), clients.end(), [](const auto& c) { return c->stalled(); });
    const double play_p99 = percentile(stats.play_us, 0.99);
    const double ping_p99 = percentile(stats.ping_us, 0.99);
    state.counters["play_p50_us"] = percentile(stats.play_us, 0.5);
    state.counters["play_p99_us"] = play_p99;
    state.counters["ping_p50_us"] = percentile(stats.ping_us, 0.5);
    state.counters["ping_p99_us"] = ping_p99;
    // Set to 0 when no Pong arrived, so the ratio never divides by zero.
    state.counters["play_p99_over_ping_p99"] = ping_p99 > 0 ? play_p99 / ping_p99 : 0;
    state.counters["plays"] = static_cast<double>(stats.play_us.size());
    state.counters["matches"] = static_cast<double>(stats.matches);
    state.counters["stalled"] = static_cast<double>(stalled);
    // Example: 20 MiB of growth with 100 clients in a match gives 20480 / 100 = 204.8 KB per
    // match. The counter is 0 when no client was in a match at the sample.
    state.counters["rss_per_match_kb"] =
        open_at_sample > 0 ? static_cast<double>(busy_resident - idle_resident) / 1024.0 /
                                 static_cast<double>(open_at_sample)
                           : 0;
  }
}
// One iteration at real time: the clients and the server spend most of the run waiting on sockets,
// so this thread's CPU time would miss most of it.
BENCHMARK(BM_server_load)->Arg(200)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// ---- market ----------------------------------------------------------------------------------

constexpr int kSellers = 200;

// Builds a database of sellers and lots outside the timed loop. market stays empty if any step
// fails, and the benchmark checks for that.
struct MarketFixture {
  std::filesystem::path dir;
  std::optional<server::AccountStore> accounts;
  std::optional<server::MarketStore> market;
  // The query time; every lot expires after it.
  std::int64_t now = 1'000'000;

  explicit MarketFixture(int lots) {
    // The directory name carries the process id and the lot count, so the /100 and /100000
    // fixtures never share a database. Any old directory is removed first.
    dir = std::filesystem::temp_directory_path() /
          ("gildrake-bench-market-" + std::to_string(::getpid()) + "-" + std::to_string(lots));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    auto store = server::AccountStore::open((dir / "bench.db").string());
    if (!store) return;
    accounts.emplace(std::move(*store));
    auto& db = accounts->connection();
    auto account = db.prepare(
        "INSERT INTO accounts (pid, name, key_hash, gold, rating) VALUES (?1, ?2, '', 1000, 1000)");
    auto lot = db.prepare(
        "INSERT INTO market_lots (seller, kind, good, rarity, quantity, price, sort_name, token, "
        "listed_at, expires_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, 'abcdef01', 0, ?8)");
    // All inserts share one transaction, committed once at the end.
    if (!account || !lot || !db.exec("BEGIN")) return;
    for (int i = 0; i < kSellers; ++i) {
      account->reset();
      // Seller names come from i*7919 % 200, so seller1 is named "Seller 119".
      account->bind(1, "seller" + std::to_string(i)).bind(2, "Seller " + std::to_string(i * 7919 % kSellers));
      if (!account->run()) return;
    }
    static const char* const kGoods[] = {"Fire Drake", "Squire", "dragon_scale", "Imp",
                                         "Witch of the Fen", "sulfur", "Dragon Egg", "Banshee"};
    for (int i = 0; i < lots; ++i) {
      const std::string good = kGoods[i % 8];
      lot->reset();
      // Example for i=3: seller3, kind 1 (every third lot), good "Imp", rarity 3, quantity 4,
      // price 1 + 23757 = 23758, expiring at now + 1,000,003; sort_name repeats the good.
      lot->bind(1, "seller" + std::to_string(i % kSellers))
          .bind(2, std::int64_t{i % 3 == 0 ? 1 : 0})
          .bind(3, good)
          .bind(4, std::int64_t{i % 4})
          .bind(5, std::int64_t{1 + i % 5})
          .bind(6, std::int64_t{1 + (i * 7919) % 999'999})
          .bind(7, good)
          .bind(8, now + 1'000'000 + i);
      if (!lot->run()) return;
    }
    if (!db.exec("COMMIT")) return;
    // The market is opened on the filled connection after the commit.
    auto m = server::MarketStore::open(db);
    if (m) market.emplace(std::move(*m));
  }
  ~MarketFixture() {
    // The market is reset first because it was opened on the account store's connection; the
    // directory is then removed, with errors ignored.
    market.reset();
    accounts.reset();
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
};

void BM_market_query(benchmark::State& state) {
  MarketFixture f(static_cast<int>(state.range(0)));
  if (!f.market) {
    state.SkipWithError("fixture database failed");
    return;
  }
  using common::MarketSort;
  using common::SortDirection;
  // Seven sort orders, each fetching page 0 with no search, plus the one search below, make eight
  // queries per iteration.
  const std::pair<MarketSort, SortDirection> orders[] = {
      {MarketSort::NoSort, SortDirection::Desc}, {MarketSort::Price, SortDirection::Asc},
      {MarketSort::Price, SortDirection::Desc},  {MarketSort::Name, SortDirection::Asc},
      {MarketSort::Name, SortDirection::Desc},   {MarketSort::Seller, SortDirection::Asc},
      {MarketSort::Seller, SortDirection::Desc}};
  const std::optional<std::string> search = std::string("dra");
  std::size_t rows = 0;
  for (auto _ : state) {
    for (const auto& [sort, dir] : orders) {
      auto page = f.market->query(sort, dir, 0, std::nullopt, f.now);
      rows += page ? page->size() : 0;
    }
    // The search for "dra" runs at price ascending, page 0.
    auto found = f.market->query(MarketSort::Price, SortDirection::Asc, 0, search, f.now);
    rows += found ? found->size() : 0;
  }
  benchmark::DoNotOptimize(rows);
  // rows is divided by eight queries per iteration, giving the average rows returned per query.
  state.counters["rows_per_query"] =
      benchmark::Counter(static_cast<double>(rows) / static_cast<double>(state.iterations() * 8));
}
BENCHMARK(BM_market_query)->Arg(100)->Arg(100'000)->Unit(benchmark::kMicrosecond);


}  // namespace

BENCHMARK_MAIN();
