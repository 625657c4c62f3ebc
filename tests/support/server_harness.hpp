// Shared set-up of the practice server tests: an in-process server on a free loopback port with
// a temporary database, a small asset bundle and the repository's content, plus a login helper
// that collects the packets a successful login brings.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "protocol/codec.hpp"
#include "protocol/mod.hpp"
#include "raw_client.hpp"
#include "lobby/server.hpp"

namespace test_support {

using common::protocol::Packet;

class TempDir {
 public:
  TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "gildrake-server-XXXXXX").string();
    if (::mkdtemp(pattern.data())) path_ = pattern;
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  ~TempDir() {
    std::error_code ec;
    if (!path_.empty()) std::filesystem::remove_all(path_, ec);
  }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// A tiny but complete bundle: one texture, one sound, two languages; `padding` bytes more make
// it as large as a test needs.
inline common::AssetsFile sample_bundle(std::size_t padding = 0) {
  common::AssetsFile assets;
  assets.textures.emplace_back("card_back", common::Bytes{0x89, 'P', 'N', 'G', 1, 2, 3});
  if (padding > 0)
    assets.textures.emplace_back("bg_wood_dark", common::Bytes(std::vector<std::uint8_t>(padding, 0x5a)));
  assets.sounds.emplace_back("gui_click", common::Bytes{'O', 'g', 'g', 'S', 9});
  assets.translations[common::GuiLang::EN] = {{"cancel", "Cancel"}};
  assets.translations[common::GuiLang::RU] = {{"cancel", "Отмена"}};
  return assets;
}

struct LoginResult {
  std::string key;  // from HandshakeResponse
  common::PlayerProfile profile;
  common::ServerSettingsMessage settings;
  common::PlayerInventory inventory;
  std::vector<Packet> packets;  // everything received, in order
};

inline std::optional<common::PlayerInventory> inflate_inventory(const common::Bytes& compressed) {
  auto plain = common::protocol::inflate(compressed.span());
  if (!plain) return std::nullopt;
  auto inv = common::protocol::decode_value<common::PlayerInventory>(*plain);
  if (!inv) return std::nullopt;
  return std::move(*inv);
}

// Sends a HandshakeRequest and collects the answers of a successful login; nothing when the
// server refuses (the refusing packets are then in `refusal`, if given).
inline std::optional<LoginResult> login(RawClient& client, const std::string& pid,
                                        const std::string& key,
                                        std::optional<std::string> name = std::nullopt,
                                        std::vector<Packet>* refusal = nullptr) {
  client.send(Packet{Packet::HandshakeRequest{
      common::HandshakeMessage{common::Id(pid), key, std::move(name)}}});
  LoginResult result;
  bool accepted = false;
  while (auto p = client.receive()) {
    result.packets.push_back(*p);
    if (auto* r = p->get_if<Packet::HandshakeResponse>()) {
      accepted = true;
      result.key = r->key;
    } else if (auto* pr = p->get_if<Packet::OnUpdatePlayerProfile>()) {
      result.profile = pr->value;
    } else if (auto* s = p->get_if<Packet::ServerSettings>()) {
      result.settings = s->value;
    } else if (auto* inv = p->get_if<Packet::InventoryOnUpdateCompressed>()) {
      auto decoded = inflate_inventory(inv->value);
      if (!decoded) return std::nullopt;
      result.inventory = std::move(*decoded);
      return accepted ? std::optional<LoginResult>(std::move(result)) : std::nullopt;
    } else if (p->is<Packet::HandshakeRequestError>() || p->is<Packet::HandshakeAuthRequired>()) {
      // A refusal may be followed by HandshakeAuthRequired; take that too.
      if (auto more = client.receive(std::chrono::milliseconds(300))) result.packets.push_back(*more);
      if (refusal) *refusal = result.packets;
      return std::nullopt;
    }
  }
  if (refusal) *refusal = result.packets;
  return std::nullopt;
}

inline std::uint64_t total(const common::CardCounts& counts) {
  std::uint64_t n = 0;
  for (const auto& [key, count] : counts) n += count;
  return n;
}

inline std::uint64_t count_of(const common::CardCounts& counts, const common::Id& id,
                              common::Rarity rarity) {
  auto it = counts.find({id, rarity});
  return it == counts.end() ? 0 : it->second;
}

class ServerHarness {
 public:
  explicit ServerHarness(std::size_t bundle_padding = 0) {
    std::vector<std::uint8_t> bytes;
    common::protocol::encode_value(sample_bundle(bundle_padding), bytes);
    bundle_crc = common::protocol::crc32_of(bytes);
    std::ofstream(dir.path() / "assets.bin", std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    options.port = 0;
    options.db = dir.path() / "test.db";
    options.assets = dir.path() / "assets.bin";
    options.content = std::filesystem::path(GILDRAKE_SOURCE_DIR) / "server" / "content";
    options.key_hash_cost = server::KeyHashCost::Minimum;
  }

  // Starts (or starts again, on the same database) the server.
  void start() {
    server_.reset();
    auto started = server::Server::start(options);
    ASSERT_TRUE(started.has_value()) << started.error();
    server_ = std::move(*started);
  }
  void stop() { server_.reset(); }
  std::uint16_t port() const { return server_ ? server_->port() : 0; }

  TempDir dir;
  server::ServerOptions options;
  std::uint32_t bundle_crc = 0;

 private:
  std::unique_ptr<server::Server> server_;
};

}  // namespace test_support
