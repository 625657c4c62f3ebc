// Byte strings, the rarity text form and the debug forms that are not the generic one.
#include "common.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstring>

namespace common {

// ---------------------------------------------------------------------------------------------
// Bytes

Bytes::Bytes(std::vector<std::uint8_t> bytes) {
  // An empty input leaves data_ null and size 0, the same as a default Bytes.
  if (bytes.empty()) return;
  auto owner = std::make_shared<const std::vector<std::uint8_t>>(std::move(bytes));
  size_ = owner->size();
  // Aliasing constructor: data_ shares ownership of the vector but points at its first byte, so
  // the moved-in bytes are not copied.
  data_ = std::shared_ptr<const std::uint8_t>(owner, owner->data());
}

Bytes::Bytes(std::initializer_list<std::uint8_t> bytes) : Bytes(std::vector<std::uint8_t>(bytes)) {}

Bytes Bytes::copy_of(std::span<const std::uint8_t> bytes) {
  Bytes out;
  if (bytes.empty()) return out;
  auto owner = std::make_shared<const std::vector<std::uint8_t>>(bytes.begin(), bytes.end());
  out.size_ = owner->size();
  out.data_ = std::shared_ptr<const std::uint8_t>(owner, owner->data());
  return out;
}

// An empty span returns a default Bytes and lets go of `owner` instead of keeping it alive.
Bytes Bytes::view(std::shared_ptr<const void> owner, std::span<const std::uint8_t> bytes) noexcept {
  Bytes out;
  if (bytes.empty()) return out;
  out.data_ = std::shared_ptr<const std::uint8_t>(std::move(owner), bytes.data());
  out.size_ = bytes.size();
  return out;
}

bool operator==(const Bytes& a, const Bytes& b) noexcept {
  if (a.size_ != b.size_) return false;
  // Two empty values are equal without calling memcmp on null pointers. Views of the same memory
  // also skip the byte compare.
  if (a.size_ == 0 || a.data() == b.data()) return true;
  return std::memcmp(a.data(), b.data(), a.size_) == 0;
}

// ---------------------------------------------------------------------------------------------
// Rarity

std::string_view rarity_text(Rarity rarity) noexcept {
  switch (rarity) {
    case Rarity::Normal: return "normal";
    case Rarity::Rare: return "rare";
    case Rarity::Epic: return "epic";
    case Rarity::Legendary: return "legendary";
  }
  // Reached only for a value outside the four enumerators, which falls back to "normal".
  return "normal";
}

// ---------------------------------------------------------------------------------------------
// Debug forms

namespace {

using Json = nlohmann::ordered_json;

// An absent recipe becomes JSON null; otherwise a list of [id, count] pairs in recipe order.
Json recipe_json(const std::optional<Recipe>& recipe) {
  if (!recipe) return nullptr;
  Json pairs = Json::array();
  for (const auto& [id, count] : *recipe) pairs.push_back(Json::array({id.value, count}));
  return pairs;
}

// A map keyed by (card type id, rarity) has no JSON object form; it renders as a list of
// [[id, rarity], count] entries.
Json card_counts_json(const CardCounts& counts) {
  // Entries follow the hash table's iteration order, so the output is not sorted.
  Json entries = Json::array();
  for (const auto& [key, count] : counts) {
    entries.push_back(
        Json::array({Json::array({key.first.value, std::string(reflect::enum_name(key.second))}), count}));
  }
  return entries;
}

Json inventory_json(const PlayerInventory& inventory) {
  Json stacks = Json::array();
  for (const auto& stack : inventory.items.vec) {
    Json item;
    item["ty"] = stack.item.ty.value;
    item["tier"] = stack.item.tier.value;
    item["recipe"] = recipe_json(stack.item.recipe);
    Json entry;
    entry["item"] = std::move(item);
    entry["num"] = stack.num;
    stacks.push_back(std::move(entry));
  }
  Json counts = Json::object();
  // Item counts become a JSON object keyed by item type id.
  for (const auto& [id, count] : inventory.items.map) counts[id.value] = count;

  Json items;
  items["vec"] = std::move(stacks);
  items["map"] = std::move(counts);

  Json json;
  json["id"] = inventory.id.value;
  json["deck"] = card_counts_json(inventory.deck);
  json["cards"] = card_counts_json(inventory.cards);
  json["items"] = std::move(items);
  json["is_fresh"] = inventory.is_fresh;
  json["updated"] = inventory.updated;
  return json;
}

}  // namespace

void debug_write(std::string& out, const PlayerInventory& inventory) {
  // Invalid UTF-8 is replaced rather than thrown on: a log line must never fail.
  out += inventory_json(inventory).dump(-1, ' ', false, Json::error_handler_t::replace);
}

void debug_write(std::string& out, const ServerSettingsMessage& settings) {
  // Only the number of cards is written, not the cards themselves.
  fmt::format_to(std::back_inserter(out), "(cards: {})", settings.cards.size());
}

}  // namespace common
