// Asset bundle loading (see asset_bundle.hpp).
#include "lobby/asset_bundle.hpp"

#include <fmt/format.h>

#include <memory>

#include "atomic_file.hpp"
#include "protocol/codec.hpp"
#include "protocol/mod.hpp"

namespace server {

// Reads the file and decodes it as an AssetsFile, so a broken bundle stops start-up. It then
// encodes both InitResponse frames once, for all connections.
common::expected<AssetBundle, std::string> load_asset_bundle(const std::filesystem::path& path) {
  using common::protocol::Packet;
  auto bytes = common::read_file(path);
  if (!bytes)
    return common::unexpected(fmt::format("cannot read asset bundle {}: {}", path.string(),
                                          bytes.error().message()));
  // The bytes move into a shared const buffer. The same buffer is decoded and then checksummed, so
  // the CRC covers exactly the file that was read.
  auto owner = std::make_shared<const std::vector<std::uint8_t>>(std::move(*bytes));
  auto assets = common::protocol::decode_value<common::AssetsFile>(*owner, owner);
  if (!assets)
    return common::unexpected(fmt::format("asset bundle {} does not decode: {}", path.string(),
                                          assets.error().text()));
  AssetBundle bundle;
  bundle.crc = common::protocol::crc32_of(*owner);
  bundle.file_bytes = owner->size();
  // The decoded assets are moved into the full frame, so after this only its encoded bytes hold
  // them.
  auto full = common::protocol::encode_packets(
      Packet{Packet::InitResponse{common::InitResponseMessage{std::move(*assets), bundle.crc}}});
  auto bare = common::protocol::encode_packets(
      Packet{Packet::InitResponse{common::InitResponseMessage{std::nullopt, bundle.crc}}});
  // An empty encoding counts as failure, which this function reports as the frame being too large
  // to send.
  if (full.empty() || bare.empty())
    return common::unexpected(fmt::format("asset bundle {} is too large to send", path.string()));
  // Both frames are shared and const, so every connection's send queue can hold the same bytes
  // without copying them.
  bundle.with_bundle = std::make_shared<const std::vector<std::uint8_t>>(std::move(full));
  bundle.without_bundle = std::make_shared<const std::vector<std::uint8_t>>(std::move(bare));
  return bundle;
}

}  // namespace server
