// Wire codec throughput: decode and encode of the large values the server sends (the card
// catalogue in ServerSettings, a player inventory, a page of market lots, the asset bundle), each
// set against memcpy of the same number of bytes into an already-touched buffer, measured in the
// same run just before the case.
//
// Bytes processed are the encoded bytes. Counters: memcpy_MBps is the memcpy rate measured for
// that byte count, x_memcpy the case's time per iteration divided by that memcpy's time (1.0 means
// as fast as copying the bytes). Both use thread CPU time, as the reported rates do.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <memory>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "common.hpp"
#include "protocol/codec.hpp"
#include "protocol/mod.hpp"

namespace {

using common::protocol::Packet;
using ByteVector = std::vector<std::uint8_t>;

constexpr std::size_t kCatalogueCards = 1000;
constexpr std::size_t kCatalogueItems = 60;
constexpr std::size_t kInventoryDeckCards = 100;
constexpr std::size_t kInventoryBackpackCards = 400;  // with the deck: 500 card entries
constexpr std::size_t kInventoryItems = 40;
constexpr std::size_t kMarketLots = 100;
constexpr std::size_t kTextureCount = 64;
// Each texture is 1 MiB (1 << 20 bytes), so the 64 textures put 64 MiB of raw bytes into the
// bundle before any encoding overhead.
constexpr std::size_t kTextureBytes = std::size_t{1} << 20;

// Counts only CPU time of the calling thread, so time spent descheduled is left out; the memcpy
// reference and every case use this same clock, which keeps x_memcpy a like-for-like ratio.
double thread_cpu_seconds() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

// ---------------------------------------------------------------------------------------------
// memcpy reference

// Source and destination stay allocated and touched for the whole run.
struct CopyBuffers {
  ByteVector source;
  ByteVector target;
  // Only grows: a later, smaller request reuses the larger buffers as they are. assign writes
  // every byte, so all pages are faulted in before any copy is timed.
  void ensure(std::size_t bytes) {
    if (source.size() >= bytes) return;
    source.assign(bytes, 0x5a);
    target.assign(bytes, 0xa5);
  }
};

// One function-local instance shared by memcpy_seconds and BM_memcpy_assets, so the buffers stay
// allocated and touched across all cases.
CopyBuffers& copy_buffers() {
  static CopyBuffers buffers;
  return buffers;
}

// Best time of one memcpy of `bytes`, over at least 5 copies and 20 ms.
double memcpy_seconds(std::size_t bytes) {
  CopyBuffers& buffers = copy_buffers();
  buffers.ensure(bytes);
  double best = 1e9, spent = 0;
  // Runs at least 5 copies and keeps going until 20 ms have been spent; a 0.1 ms copy therefore
  // runs 200 times. The round cap stops tiny copies after about 10,000 rounds.
  for (int round = 0; round < 5 || spent < 0.02; ++round) {
    const double start = thread_cpu_seconds();
    std::memcpy(buffers.target.data(), buffers.source.data(), bytes);
    // Makes the copied bytes count as observed, so the compiler cannot drop the memcpy.
    benchmark::ClobberMemory();
    const double took = thread_cpu_seconds() - start;
    // Keeps the minimum, the copy least disturbed by other activity, rather than an average.
    best = std::min(best, took);
    spent += took;
    if (round > 10000) break;
  }
  return best;
}

// Runs `op` as the benchmark loop and adds the memcpy comparison for `bytes` per iteration.
template <class Op>
void measure_against_memcpy(benchmark::State& state, std::size_t bytes, Op&& op) {
  const double copy = memcpy_seconds(bytes);
  const double start = thread_cpu_seconds();
  for (auto _ : state) op();
  // The max with 1 avoids dividing by zero when the loop ran no iterations.
  const double per_iteration = (thread_cpu_seconds() - start) / static_cast<double>(std::max<benchmark::IterationCount>(state.iterations(), 1));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(bytes));
  // Example: 1,000,000 bytes copied in 0.0001 s gives 10,000 MB/s; a case taking 0.0005 s per
  // iteration then has x_memcpy 5.0.
  state.counters["memcpy_MBps"] = static_cast<double>(bytes) / copy / 1e6;
  state.counters["x_memcpy"] = per_iteration / copy;
}

// ---------------------------------------------------------------------------------------------
// Data: shaped like the real thing, deterministic.

constexpr std::array<const char*, 12> kWords = {"Arch", "Fire", "Elf", "Stone", "Night", "Royal",
                                                "Orc", "Storm", "Grave", "Sun", "Iron", "Wild"};
constexpr std::array<const char*, 8> kRoles = {"Archer", "Dragon", "Knight", "Mage",
                                               "Peasant", "Priest", "Warden", "Shade"};

// Word cycles every 12, role every 96 and the index makes each name unique: i = 13 gives kWords[1]
// and kRoles[1], "FireDragon13".
std::string card_name(std::size_t i) {
  return std::string(kWords[i % kWords.size()]) + kRoles[(i / kWords.size()) % kRoles.size()] + std::to_string(i);
}

// For example i = 2 gives "item_Elf2".
std::string item_name(std::size_t i) { return std::string("item_") + kWords[i % kWords.size()] + std::to_string(i); }

// Cycles through the first four Rarity values in order.
common::Rarity rarity_of(std::size_t i) { return static_cast<common::Rarity>(i % 4); }

// Cycles through five effect kinds; cases 0 and 3 carry names of other cards, built from i + 7 and
// i + 3.
common::CardEffect effect_of(std::size_t i) {
  switch (i % 5) {
    case 0: return common::CardEffect::BuffAllNamed{card_name(i + 7), 3};
    case 1: return common::CardEffect::ChanceBuffKindAttack{common::CardKind::Elf, 4, 25.0f};
    case 2: return common::CardEffect::DrawCards{2};
    case 3: return common::CardEffect::ChanceSummon{card_name(i + 3), 12.5f};
    default: return common::CardEffect::BuffRandomDebuff{3, -2};
  }
}

// Residues of i vary the optional parts: text on every third card, effect and trigger on three of
// four, a recipe on even cards, and every tenth card unlisted. Card 0 has all four: text "The
// ArchArcher0", a BuffAllNamed effect, a recipe and listed false.
common::Card make_card(std::size_t i) {
  common::Card card;
  card.id = card_name(i);
  card.attack = static_cast<std::int64_t>(i % 13);
  card.attack_buff = 0;
  card.debuff = static_cast<std::int64_t>(i % 7);
  card.debuff_buff = 0;
  card.rarity = rarity_of(i);
  if (i % 3 == 0) card.text = "The " + card_name(i);
  if (i % 4 != 3) {
    card.effect = effect_of(i);
    card.trigger = static_cast<common::EffectTrigger>(i % 6);
  }
  card.tier = static_cast<std::int16_t>(i % 5);
  // Two kinds from 1 to 9; i = 11 gives kinds 3 and 2, while i = 0 gives kind 1 twice.
  card.kinds = {static_cast<common::CardKind>(1 + i % 9), static_cast<common::CardKind>(1 + (i / 9) % 9)};
  if (i % 2 == 0) card.recipe = common::Recipe{{item_name(i % 17), 3}, {item_name(i % 23), 1}};
  card.listed = i % 10 != 0;
  return card;
}

// Every third item gets a recipe that names the next item.
common::Item make_item(std::size_t i) {
  common::Item item;
  item.ty = item_name(i);
  item.tier = static_cast<std::int16_t>(i % 4);
  if (i % 3 == 0) item.recipe = common::Recipe{{item_name(i + 1), 2}};
  return item;
}

Packet settings_packet() {
  common::ServerSettingsMessage settings;
  for (std::size_t i = 0; i < kCatalogueCards; ++i) settings.cards.push_back(make_card(i));
  for (std::size_t i = 0; i < kCatalogueItems; ++i) settings.items.push_back(make_item(i));
  return Packet::ServerSettings{std::move(settings)};
}

// The deck keys use rarity_of(i); the backpack uses rarity_of(i / 3), so three consecutive
// backpack names share a rarity. Items go into both vec and map with the same counts.
common::PlayerInventory inventory() {
  common::PlayerInventory inv;
  inv.id = "player_8f3a2c41";
  for (std::size_t i = 0; i < kInventoryDeckCards; ++i) inv.deck[{card_name(i), rarity_of(i)}] = 1 + i % 3;
  for (std::size_t i = 0; i < kInventoryBackpackCards; ++i) inv.cards[{card_name(i), rarity_of(i / 3)}] = 1 + i % 9;
  for (std::size_t i = 0; i < kInventoryItems; ++i) {
    inv.items.vec.push_back(common::ItemStack{make_item(i), 5 + i});
    inv.items.map[item_name(i)] = 5 + i;
  }
  inv.is_fresh = false;
  inv.updated = 1'734'000'000'000;
  return inv;
}

// Every third lot is an item entry and the others are card entries; prices grow by 13 per lot, so
// lot 99 costs 1337.
std::vector<common::MarketLot> market_lots() {
  std::vector<common::MarketLot> lots;
  for (std::size_t i = 0; i < kMarketLots; ++i) {
    common::MarketLot lot;
    lot.id = "lot_" + std::to_string(100000 + i);
    if (i % 3 == 0) {
      lot.entry = common::MarketEntry::Item{item_name(i)};
    } else {
      lot.entry = common::MarketEntry::Card{card_name(i), rarity_of(i)};
    }
    lot.price = static_cast<std::int64_t>(50 + i * 13);
    lot.q = 1 + i % 5;
    lot.seller_name = std::string("seller") + kWords[i % kWords.size()];
    lot.aux_text = "ref-" + std::to_string(9000 + i);
    lot.aux_number = i;
    lots.push_back(std::move(lot));
  }
  return lots;
}

// Texture bytes come from a linear congruential generator with the fixed seed 12345, so every run
// encodes the same bundle.
common::AssetsFile assets() {
  common::AssetsFile file;
  std::uint32_t state = 12345;
  for (std::size_t t = 0; t < kTextureCount; ++t) {
    ByteVector bytes(kTextureBytes);
    for (auto& b : bytes) {
      state = state * 1664525u + 1013904223u;
      // Takes the top 8 bits of each step, since the low bits of a power-of-two-modulus generator
      // repeat with short periods.
      b = static_cast<std::uint8_t>(state >> 24);
    }
    file.textures.emplace_back("card_art_" + std::to_string(t), common::Bytes(std::move(bytes)));
  }
  file.translations[common::GuiLang::EN] = {{"menu_play", "Play"}, {"menu_exit", "Exit"}};
  return file;
}

template <class T>
ByteVector encoded(const T& value) {
  ByteVector out;
  common::protocol::encode_value(value, out);
  return out;
}

// Built once, on first use.
struct Fixtures {
  // Members are initialised in declaration order, and the lambdas below read members declared
  // above them, so the order must stay as it is.
  Packet settings = settings_packet();
  ByteVector settings_body = [this] {
    ByteVector frame = common::protocol::encode_packets(settings);
    // Drops the first 8 bytes of the encoded frame and keeps the body that BM_decode_settings
    // passes to decode_packets; BM_encode_settings adds those 8 bytes back to its byte count.
    return ByteVector(frame.begin() + 8, frame.end());
  }();
  common::PlayerInventory inv = inventory();
  ByteVector inv_bytes = encoded(inv);
  std::vector<common::MarketLot> lots = market_lots();
  ByteVector lots_bytes = encoded(lots);
  common::AssetsFile bundle = assets();
  // Held by shared_ptr so BM_decode_assets can hand the decoder an owner to keep its views alive.
  std::shared_ptr<const ByteVector> bundle_bytes = std::make_shared<const ByteVector>(encoded(bundle));
};

const Fixtures& fixtures() {
  // Built on the first call, which each case makes before measure_against_memcpy starts timing, so
  // building the data is never measured.
  static const Fixtures f;
  return f;
}

// ---------------------------------------------------------------------------------------------
// Cases

void BM_decode_settings(benchmark::State& state) {
  const auto& body = fixtures().settings_body;
  measure_against_memcpy(state, body.size(), [&] {
    auto packets = common::protocol::decode_packets(body);
    // Any packet count other than one is treated as a failed decode.
    if (packets.size() != 1) state.SkipWithError("decode failed");
    benchmark::DoNotOptimize(packets);
  });
}

void BM_encode_settings(benchmark::State& state) {
  const auto& f = fixtures();
  // encode_packets returns the whole frame, so the byte count is the body plus the 8 bytes
  // stripped in Fixtures.
  measure_against_memcpy(state, f.settings_body.size() + 8, [&] {
    auto frame = common::protocol::encode_packets(f.settings);
    benchmark::DoNotOptimize(frame.data());
  });
}

void BM_decode_inventory(benchmark::State& state) {
  const auto& bytes = fixtures().inv_bytes;
  measure_against_memcpy(state, bytes.size(), [&] {
    auto value = common::protocol::decode_value<common::PlayerInventory>(bytes);
    if (!value) state.SkipWithError("decode failed");
    benchmark::DoNotOptimize(value);
  });
}

void BM_encode_inventory(benchmark::State& state) {
  const auto& f = fixtures();
  // Lives outside the lambda; clear() keeps the capacity, so from the second iteration on the
  // encoder writes into memory that is already allocated.
  ByteVector out;
  measure_against_memcpy(state, f.inv_bytes.size(), [&] {
    out.clear();
    common::protocol::encode_value(f.inv, out);
    benchmark::DoNotOptimize(out.data());
  });
}

void BM_decode_lots(benchmark::State& state) {
  const auto& bytes = fixtures().lots_bytes;
  measure_against_memcpy(state, bytes.size(), [&] {
    auto value = common::protocol::decode_value<std::vector<common::MarketLot>>(bytes);
    if (!value) state.SkipWithError("decode failed");
    benchmark::DoNotOptimize(value);
  });
}

void BM_encode_lots(benchmark::State& state) {
  const auto& f = fixtures();
  ByteVector out;
  measure_against_memcpy(state, f.lots_bytes.size(), [&] {
    out.clear();
    common::protocol::encode_value(f.lots, out);
    benchmark::DoNotOptimize(out.data());
  });
}

// The bundle's byte strings become views into the shared input buffer.
void BM_decode_assets(benchmark::State& state) {
  const auto& owner = fixtures().bundle_bytes;
  measure_against_memcpy(state, owner->size(), [&] {
    // Passing the owning pointer lets the decoded byte strings refer to the buffer instead of
    // copying out of it.
    auto value = common::protocol::decode_value<common::AssetsFile>(*owner, owner);
    if (!value) state.SkipWithError("decode failed");
    benchmark::DoNotOptimize(value);
  });
}

// The naive alternative: every byte string copied out into fresh memory.
void BM_decode_assets_copying(benchmark::State& state) {
  const auto& bytes = *fixtures().bundle_bytes;
  measure_against_memcpy(state, bytes.size(), [&] {
    auto value = common::protocol::decode_value<common::AssetsFile>(bytes);
    if (!value) state.SkipWithError("decode failed");
    benchmark::DoNotOptimize(value);
  });
}

void BM_encode_assets(benchmark::State& state) {
  const auto& f = fixtures();
  ByteVector out;
  out.resize(f.bundle_bytes->size());  // touched, as memcpy's target is; clear() keeps the pages
  measure_against_memcpy(state, f.bundle_bytes->size(), [&] {
    out.clear();
    common::protocol::encode_value(f.bundle, out);
    benchmark::DoNotOptimize(out.data());
  });
}

// Times the same copy that memcpy_seconds makes, but through the benchmark loop, as a check on the
// reference ratio.
void BM_memcpy_assets(benchmark::State& state) {
  const std::size_t bytes = fixtures().bundle_bytes->size();
  CopyBuffers& buffers = copy_buffers();
  buffers.ensure(bytes);
  measure_against_memcpy(state, bytes, [&] {
    std::memcpy(buffers.target.data(), buffers.source.data(), bytes);
    benchmark::ClobberMemory();
  });
}

}  // namespace

// No iteration counts are set, so the library picks how many iterations each case runs.
BENCHMARK(BM_decode_settings);
BENCHMARK(BM_encode_settings);
BENCHMARK(BM_decode_inventory);
BENCHMARK(BM_encode_inventory);
BENCHMARK(BM_decode_lots);
BENCHMARK(BM_encode_lots);
BENCHMARK(BM_decode_assets);
BENCHMARK(BM_decode_assets_copying);
BENCHMARK(BM_encode_assets);
BENCHMARK(BM_memcpy_assets);

BENCHMARK_MAIN();
