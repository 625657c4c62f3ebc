// The asset bundle the server hands to clients, loaded once at start.
//
// Its checksum is the CRC-32 of the encoded bundle file. Both possible InitResponse frames are
// encoded up front: the one with the bundle is tens of megabytes and is shared by every
// connection's send queue instead of being encoded per client.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "net/connection.hpp"
#include "expected.hpp"

namespace server {

struct AssetBundle {
  std::uint32_t crc = 0;
  std::size_t file_bytes = 0;
  SharedFrame with_bundle;     // InitResponse(Some(bundle), crc)
  SharedFrame without_bundle;  // InitResponse(None, crc)
};

common::expected<AssetBundle, std::string> load_asset_bundle(const std::filesystem::path& path);

}  // namespace server
