// Codec faults found while fuzzing, each kept as the smallest input that showed it.
//
// Memory amplification: a container element can take one or two bytes on the wire and hundreds
// in memory, so a frame within the frame limit could make the decoder allocate tens of GiB and
// end the program. Decoding charges every element against a fixed budget first; these inputs go
// over it and must fail cleanly without any large allocation, while the same shapes at normal
// sizes still decode.
#include <gtest/gtest.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "lib.hpp"
#include "protocol/codec.hpp"
#include "protocol/mod.hpp"

// The largest single allocation since the last reset, for the whole test program. Not inlined,
// so the compiler pairs these with each other rather than malloc with delete.
namespace {
std::atomic<std::size_t> g_largest_allocation{0};
}  // namespace

[[gnu::noinline]] void* operator new(std::size_t size) {
  std::size_t seen = g_largest_allocation.load(std::memory_order_relaxed);
  while (size > seen && !g_largest_allocation.compare_exchange_weak(seen, size, std::memory_order_relaxed)) {
  }
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
[[gnu::noinline]] void operator delete(void* p) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

using common::protocol::DecodeErrorKind;
using common::protocol::kMaxDecodedBytes;
using Bytes = std::vector<std::uint8_t>;

constexpr std::size_t kSmallAllocation = std::size_t{1} << 20;
constexpr std::uint8_t kGameStateMutationTag = 30;
constexpr std::uint8_t kRequestOnlineCountTag = 4;
constexpr std::uint8_t kNewBankTag = 7;

void put_count(Bytes& out, std::uint64_t count) {
  out.push_back(0xFD);
  for (int i = 0; i < 8; ++i) out.push_back(static_cast<std::uint8_t>(count >> (8 * i)));
}

void put_be64(Bytes& out, std::uint64_t value) {
  for (int shift = 56; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(value >> shift));
}

// GameStateMutation holding `count` NewBank(0) mutations: two bytes each on the wire.
Bytes mutation_packet(std::uint64_t count) {
  Bytes packet{kGameStateMutationTag};
  put_count(packet, count);
  for (std::uint64_t i = 0; i < count; ++i) packet.insert(packet.end(), {kNewBankTag, 0});
  return packet;
}

// A PlayerInventory whose backpack declares `count` entries of three bytes: id "", Normal, 0.
Bytes inventory_with_cards(std::uint64_t count) {
  Bytes value{0, 0};  // id "", empty deck
  put_count(value, count);
  for (std::uint64_t i = 0; i < count; ++i) value.insert(value.end(), {0, 0, 0});
  value.insert(value.end(), {0, 0, 0, 0});  // items.vec, items.map, is_fresh, updated
  return value;
}

Bytes body_of(const std::vector<Bytes>& packets) {
  Bytes body;
  put_be64(body, packets.size());
  for (const Bytes& packet : packets) {
    put_be64(body, packet.size());
    body.insert(body.end(), packet.begin(), packet.end());
  }
  return body;
}

const std::uint64_t kMutationsOverBudget = kMaxDecodedBytes / sizeof(common::GameMutation) + 1;

TEST(DecodeMemoryBudget, ListOfSmallWireElementsOverTheBudgetIsRefusedBeforeAllocating) {
  struct Case {
    std::uint64_t mutations;
    bool decodes;
  };
  for (const Case c : {Case{1000, true}, Case{kMutationsOverBudget, false}}) {
    SCOPED_TRACE(c.mutations);
    const Bytes packet = mutation_packet(c.mutations);
    g_largest_allocation = 0;
    const auto result = common::protocol::decode_value<common::protocol::Packet>(packet);
    if (c.decodes) {
      ASSERT_TRUE(result.has_value()) << result.error().text();
      const auto* mutations = result->get_if<common::protocol::Packet::GameStateMutation>();
      ASSERT_NE(mutations, nullptr);
      EXPECT_EQ(mutations->value.size(), c.mutations);
    } else {
      ASSERT_FALSE(result.has_value());
      EXPECT_EQ(result.error().kind, DecodeErrorKind::DecodedTooLarge);
      EXPECT_LT(g_largest_allocation.load(), kSmallAllocation);
    }
  }
}

TEST(DecodeMemoryBudget, HashMapEntriesCountTheirNodes) {
  const std::uint64_t over = kMaxDecodedBytes / sizeof(common::CardCounts::value_type) + 1;
  struct Case {
    std::uint64_t entries;
    bool decodes;
  };
  for (const Case c : {Case{1, true}, Case{over, false}}) {
    SCOPED_TRACE(c.entries);
    const Bytes value = inventory_with_cards(c.entries);
    g_largest_allocation = 0;
    const auto result = common::protocol::decode_value<common::PlayerInventory>(value);
    if (c.decodes) {
      ASSERT_TRUE(result.has_value()) << result.error().text();
      EXPECT_EQ(result->cards.size(), 1u);
    } else {
      ASSERT_FALSE(result.has_value());
      EXPECT_EQ(result.error().kind, DecodeErrorKind::DecodedTooLarge);
      EXPECT_LT(g_largest_allocation.load(), kSmallAllocation);
    }
  }
}

// The packets of one frame share the budget, the packet list included: neither a huge packet
// count nor a packet that would just fit on its own gets round it.
TEST(DecodeMemoryBudget, FrameOverTheBudgetYieldsNoPacketsAndLogsTheError) {
  constexpr std::size_t kPacketBytes = sizeof(common::protocol::Packet);
  const std::uint64_t packets_over = kMaxDecodedBytes / kPacketBytes + 1;
  const std::vector<Bytes> many_units(packets_over, Bytes{kRequestOnlineCountTag});

  const std::uint64_t fits_alone = (kMaxDecodedBytes - 2 * kPacketBytes) / sizeof(common::GameMutation) + 1;
  ASSERT_LE(fits_alone * sizeof(common::GameMutation), kMaxDecodedBytes);
  const std::vector<Bytes> units_then_mutations{Bytes{kRequestOnlineCountTag}, mutation_packet(fits_alone)};

  for (const auto* packets : {&many_units, &units_then_mutations}) {
    const Bytes body = body_of(*packets);
    auto log = common::logging::capture_for_tests(common::logging::Level::Error);
    g_largest_allocation = 0;
    EXPECT_TRUE(common::protocol::decode_packets(body).empty());
    EXPECT_LT(g_largest_allocation.load(), kSmallAllocation);
    const std::string expected = "Error decoding packet: decoded value would take more than " +
                                 std::to_string(kMaxDecodedBytes) + " bytes of memory";
    ASSERT_EQ(log->messages().size(), 1u);
    EXPECT_EQ(log->messages().front(), expected);
  }
}

}  // namespace
