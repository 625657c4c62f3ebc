// The cached asset bundle beside the executable: "ass.bin" (the bundle in the codec's encoding)
// and "ass.crc" (the server's checksum of it, 4 bytes big-endian).
//
// Both files are replaced atomically, "ass.bin" first, so an interrupted store never leaves a
// torn bundle. A damaged cache (a checksum file that is not 4 bytes, a bundle that does not
// decode) is treated as absent, so the server sends a fresh bundle on the next start.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>

#include "common.hpp"
#include "expected.hpp"

namespace client {

inline constexpr const char* kAssetsBinName = "ass.bin";
inline constexpr const char* kAssetsCrcName = "ass.crc";

// Directory of the running executable. The caller treats an error as fatal.
common::expected<std::filesystem::path, std::string> executable_dir();

// The checksum stored in `dir`, or 0 when the file is missing, unreadable or not 4 bytes long.
std::uint32_t read_assets_crc(const std::filesystem::path& dir);

// Writes the bundle to "ass.bin", then `crc` to "ass.crc". On failure logs and returns
// "Unable to save local assets: <error>" (target "client::app"); "ass.crc" is then left as it was.
common::expected<void, std::string> store_assets(const std::filesystem::path& dir,
                                                 std::span<const std::uint8_t> encoded_bundle,
                                                 std::uint32_t crc);
common::expected<void, std::string> store_assets(const std::filesystem::path& dir,
                                                 const common::AssetsFile& bundle, std::uint32_t crc);

// Reads and decodes "ass.bin". The error is the bare cause; the caller reports it as
// "Unable to load local assets: {}".
common::expected<common::AssetsFile, std::string> load_assets(const std::filesystem::path& dir);

// Deletes both cache files (missing ones are fine), so the next start fetches a fresh bundle.
void remove_damaged_cache(const std::filesystem::path& dir);

// A bundle the cache could not store travels to the main thread in memory: the connection thread
// leaves it here (or none, when the cache holds the bundle to load) before it marks the bundle
// pending, and the main thread takes it instead of reading the cache. The next start downloads
// it again.
void keep_unsaved_bundle(std::optional<common::AssetsFile> bundle);
std::optional<common::AssetsFile> take_unsaved_bundle();

}  // namespace client
