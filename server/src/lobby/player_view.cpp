// Profile and inventory records for the wire (see player_view.hpp).
#include "lobby/player_view.hpp"

#include <zlib.h>

#include "protocol/codec.hpp"

namespace server {
namespace {

// Negative stored counts become 0 instead of wrapping: -3 gives 0, not a value near 2^64.
std::uint64_t as_count(std::int64_t n) { return n > 0 ? static_cast<std::uint64_t>(n) : 0; }

void fill_counts(const std::map<CardKey, std::int64_t>& from, const Catalogue& catalogue,
                 common::CardCounts& to) {
  for (const auto& [key, count] : from) {
    // Rows with a count of zero or less, a rarity outside 0..3, or a card id the catalogue lacks
    // are skipped, so the cast below only sees valid rarities.
    if (count <= 0 || !valid_rarity(key.rarity) || !catalogue.find_card(key.id)) continue;
    // Adds to the entry instead of assigning it, so a count already present in `to` for this key
    // grows.
    to[{common::Id(key.id), static_cast<common::Rarity>(key.rarity)}] += as_count(count);
  }
}

}  // namespace

bool valid_rarity(std::int64_t r) { return r >= 0 && r <= 3; }

common::PlayerProfile to_profile(const Account& a, const std::string& key) {
  common::PlayerProfile p;
  p.id = common::Id(a.pid);
  p.gold = a.gold;
  p.last_poor_bonus = a.last_poor_bonus;
  p.is_fresh = false;
  p.public_profile = common::PlayerPublicProfile{common::Id(a.pid), a.name, a.rating,
                                                 as_count(a.games), as_count(a.wins),
                                                 as_count(a.loses)};
  p.key = key;
  return p;
}

common::PlayerInventory to_player_inventory(const std::string& pid, const StoredInventory& stored,
                                            const Catalogue& catalogue, std::int64_t now_ms) {
  common::PlayerInventory inv;
  inv.id = common::Id(pid);
  fill_counts(stored.deck, catalogue, inv.deck);
  fill_counts(stored.backpack, catalogue, inv.cards);
  // Unknown items and non-positive counts are dropped. map is keyed by item type, so two items of
  // one type leave both stacks in vec but only the later count in map.
  for (const auto& [id, count] : stored.items) {
    const auto* item = catalogue.find_item(id);
    if (!item || count <= 0) continue;
    inv.items.vec.push_back(common::ItemStack{*item, as_count(count)});
    inv.items.map[item->ty] = as_count(count);
  }
  inv.is_fresh = false;
  inv.updated = now_ms;
  return inv;
}

common::expected<std::vector<std::uint8_t>, std::string> compress_inventory(
    const common::PlayerInventory& inventory) {
  std::vector<std::uint8_t> plain;
  common::protocol::encode_value(inventory, plain);
  return compress_encoded(plain);
}

common::expected<std::vector<std::uint8_t>, std::string> compress_encoded(std::span<const std::uint8_t> plain) {
  // compressBound gives the worst-case output size. compress2 replaces size with the bytes
  // actually written, and the buffer is then shrunk to that. Z_BEST_SPEED is zlib level 1.
  uLongf size = compressBound(static_cast<uLong>(plain.size()));
  std::vector<std::uint8_t> out(size);
  if (compress2(out.data(), &size, plain.data(), static_cast<uLong>(plain.size()),
                Z_BEST_SPEED) != Z_OK)
    return common::unexpected(std::string("zlib compression failed"));
  out.resize(size);
  return out;
}

}  // namespace server
