// Turns stored account rows into the protocol's profile and inventory records, and compresses an
// inventory the way InventoryOnUpdateCompressed carries it.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "store/account_store.hpp"
#include "match/catalogue.hpp"
#include "common.hpp"
#include "expected.hpp"

namespace server {

// Whether a stored rarity is one of the four the protocol knows.
bool valid_rarity(std::int64_t rarity);

// `key` is the login key of the current session: the client keeps it in its profile.
common::PlayerProfile to_profile(const Account& account, const std::string& key);

// Cards and items the catalogue no longer knows are left out (they stay stored).
common::PlayerInventory to_player_inventory(const std::string& pid, const StoredInventory& stored,
                                            const Catalogue& catalogue, std::int64_t now_ms);

// zlib stream (RFC 1950) of already encoded bytes, as the compressed packets carry them.
common::expected<std::vector<std::uint8_t>, std::string> compress_encoded(std::span<const std::uint8_t> plain);

// zlib stream (RFC 1950) of the inventory's value encoding.
common::expected<std::vector<std::uint8_t>, std::string> compress_inventory(
    const common::PlayerInventory& inventory);

}  // namespace server
