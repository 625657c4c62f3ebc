// The single-packet seeds of the corpus: every packet variant, kSamplesPerVariant times, filled
// in variant order from one fixed seed. The seed program writes them as files; the server tests
// send the very same packets to a running server.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "protocol/mod.hpp"
#include "sample_values.hpp"

namespace fuzz {

inline constexpr std::uint64_t kSeed = 0x6e11d7a4e5eedULL;
inline constexpr std::size_t kSamplesPerVariant = 3;

template <std::size_t... I>
constexpr std::array<std::string_view, sizeof...(I)> packet_variant_names(std::index_sequence<I...>) {
  return {std::variant_alternative_t<I, common::protocol::Packet::Variant>::kName...};
}
inline constexpr auto kPacketNames =
    packet_variant_names(std::make_index_sequence<common::protocol::kPacketVariantCount>{});

struct SeedPacket {
  std::string name;  // the corpus file name: <variant index>_<variant name>_<sample>
  common::protocol::Packet packet;
};

// One packet of every variant, several times over; `filler` goes on from where they leave it.
inline std::vector<SeedPacket> every_variant(SampleFiller& filler) {
  std::vector<SeedPacket> packets;
  for (std::size_t index = 0; index < kPacketNames.size(); ++index) {
    for (std::size_t k = 0; k < kSamplesPerVariant; ++k) {
      std::string name = std::to_string(index) + "_" + std::string(kPacketNames[index]) + "_" + std::to_string(k);
      packets.push_back({std::move(name), filler.make_variant<common::protocol::Packet>(index)});
    }
  }
  return packets;
}

}  // namespace fuzz
