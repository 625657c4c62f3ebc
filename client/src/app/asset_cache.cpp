// Asset bundle cache files: paths, checksum, store, load and removal.
#include "app/asset_cache.hpp"

#include <array>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "atomic_file.hpp"
#include "lib.hpp"
#include "protocol/codec.hpp"

#ifdef _WIN32
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#endif

namespace client {

namespace fs = std::filesystem;

// On Windows the path buffer starts at MAX_PATH wide characters and doubles until the module path
// fits. Elsewhere the path comes from the /proc/self/exe link. Either way the result is the parent
// directory of the executable.
common::expected<fs::path, std::string> executable_dir() {
#ifdef _WIN32
  std::wstring buf(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = ::GetModuleFileNameW(nullptr, buf.data(), static_cast<DWORD>(buf.size()));
    if (n == 0) return common::unexpected("GetModuleFileNameW failed: error " + std::to_string(::GetLastError()));
    // GetModuleFileNameW returns the buffer size when it has to truncate, so only a count below
    // the size means the whole path fit. For example, a 300-character path in a 260-character
    // buffer returns 260, so the buffer grows to 520 and the call is retried.
    if (n < buf.size()) {
      buf.resize(n);
      break;
    }
    buf.resize(buf.size() * 2);
  }
  return fs::path(buf).parent_path();
#else
  std::error_code ec;
  const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  if (ec) return common::unexpected("cannot find the executable: " + ec.message());
  return exe.parent_path();
#endif
}

// The four bytes are read big-endian, so the bytes 12 34 56 78 give 0x12345678. Returning 0 for a
// missing or wrongly sized file means a stored checksum of 0 reads the same as no cache.
std::uint32_t read_assets_crc(const fs::path& dir) {
  const auto bytes = common::read_file(dir / kAssetsCrcName);
  if (!bytes || bytes->size() != 4) return 0;
  const auto& b = *bytes;
  return (std::uint32_t{b[0]} << 24) | (std::uint32_t{b[1]} << 16) | (std::uint32_t{b[2]} << 8) | b[3];
}

common::expected<void, std::string> store_assets(const fs::path& dir, std::span<const std::uint8_t> encoded_bundle,
                                                 std::uint32_t crc) {
  // The checksum is split most significant byte first, which is the layout read_assets_crc
  // reassembles.
  const std::array<std::uint8_t, 4> crc_bytes{static_cast<std::uint8_t>(crc >> 24), static_cast<std::uint8_t>(crc >> 16),
                                              static_cast<std::uint8_t>(crc >> 8), static_cast<std::uint8_t>(crc)};
  auto written = common::write_file_atomic(dir / kAssetsBinName, encoded_bundle);
  // The checksum is written only after the bundle write succeeded. A failed bundle write therefore
  // never pairs a new checksum with old bundle bytes.
  if (written) written = common::write_file_atomic(dir / kAssetsCrcName, crc_bytes);
  if (!written) {
    std::string message = "Unable to save local assets: " + written.error().message();
    common::logging::error("client::app", "{}", message);
    return common::unexpected(std::move(message));
  }
  return {};
}

// Encodes the bundle into a fresh buffer with the protocol codec, then stores those bytes through
// the span overload.
common::expected<void, std::string> store_assets(const fs::path& dir, const common::AssetsFile& bundle,
                                                 std::uint32_t crc) {
  std::vector<std::uint8_t> encoded;
  common::protocol::encode_value(bundle, encoded);
  return store_assets(dir, encoded, crc);
}

common::expected<common::AssetsFile, std::string> load_assets(const fs::path& dir) {
  auto bytes = common::read_file(dir / kAssetsBinName);
  if (!bytes) return common::unexpected(bytes.error().message());
  // The decoded textures and sounds are views into this buffer, which they keep alive.
  auto buffer = std::make_shared<const std::vector<std::uint8_t>>(std::move(*bytes));
  // The shared buffer is passed to the decoder as its owner, so the decoded bundle holds the
  // buffer alive after this function returns.
  auto bundle = common::protocol::decode_value<common::AssetsFile>(*buffer, buffer);
  if (!bundle) return common::unexpected(bundle.error().text());
  return std::move(*bundle);
}

namespace {

std::mutex unsaved_bundle_lock;
// Holds at most one bundle. A new keep replaces whatever was there.
std::optional<common::AssetsFile> unsaved_bundle;  // guarded by unsaved_bundle_lock

}  // namespace

void keep_unsaved_bundle(std::optional<common::AssetsFile> bundle) {
  std::lock_guard lock(unsaved_bundle_lock);
  // Passing nullopt clears any bundle left from an earlier hand-over.
  unsaved_bundle = std::move(bundle);
}

std::optional<common::AssetsFile> take_unsaved_bundle() {
  std::lock_guard lock(unsaved_bundle_lock);
  // The slot is emptied as it is read, so a second take without a new keep returns nullopt.
  return std::exchange(unsaved_bundle, std::nullopt);
}

void remove_damaged_cache(const fs::path& dir) {
  // Errors are ignored, so a missing file or a failed removal does not stop the other file being
  // removed.
  std::error_code ignored;
  fs::remove(dir / kAssetsBinName, ignored);
  fs::remove(dir / kAssetsCrcName, ignored);
}

}  // namespace client
