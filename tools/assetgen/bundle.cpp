// Bundle assembly. Textures come out sorted by name and sounds in a fixed order, so the same
// content always gives the same bytes (and so the same checksum).
#include "bundle.hpp"

#include <algorithm>
#include <array>
#include <map>

#include "card_art.hpp"
#include "icons.hpp"
#include "item_art.hpp"
#include "ogg.hpp"
#include "png.hpp"
#include "protocol/codec.hpp"
#include "sounds.hpp"
#include "word_case.hpp"

namespace assetgen {

namespace {

using common::CardKind;

// Which kind a picture leads with when a card has several: the most telling one.
constexpr std::array<CardKind, 11> kMotifPriority = {
    CardKind::Dragon, CardKind::Demon, CardKind::Dead,    CardKind::Elf,   CardKind::Orc,  CardKind::Royal,
    CardKind::Magical, CardKind::Peasant, CardKind::Special, CardKind::Human, CardKind::Hero};

// Copies id, tier and a hero flag, then lists the card's kinds in kMotifPriority order, so a card
// that is both Orc and Dragon always lists Dragon first.
CardLook look_of(const common::Card& card) {
  CardLook look;
  look.id = card.id.str();
  look.tier = card.tier.value;
  look.hero = card.kinds.contains(CardKind::Hero);
  for (CardKind k : kMotifPriority)
    if (card.kinds.contains(k)) look.kinds.push_back(static_cast<std::size_t>(k));
  return look;
}

}  // namespace

std::string card_texture_name(const common::Card& card) { return common::to_snake_case(card.id.str()); }

std::string item_texture_name(const common::Item& item) {
  return "item_" + common::to_snake_case(item.ty.str());
}

// Snake case of the enum name with underscores turned back into spaces, so Dragon gives
// "kind_dragon" and a multi-word name keeps spaces between its words.
std::string kind_texture_name(CardKind kind) {
  std::string words = common::to_snake_case(common::reflect::enum_name(kind));
  std::replace(words.begin(), words.end(), '_', ' ');
  return "kind_" + words;
}

// Textures are added in a set order (interface textures, kind tiles, the unknown-item picture,
// items, then cards), so on a name clash the earlier source is the one reported as already using
// the name.
common::expected<common::AssetsFile, std::string> build_bundle(const content::Content& content) {
  // name -> (what it pictures, the picture); the first word of the description names its source
  std::map<std::string, std::pair<std::string, Canvas>> pictures;
  // try_emplace only inserts when the name is free; otherwise the existing entry is kept and the
  // error names its source and the new one. For example, cards "FireDrake" and "fire_drake" both
  // map to "fire_drake".
  auto add = [&](std::string name, std::string source, Canvas canvas) -> common::expected<void, std::string> {
    auto [it, inserted] = pictures.try_emplace(name, source, std::move(canvas));
    if (!inserted)
      return common::unexpected("texture name \"" + name + "\" is used by both " + it->second.first +
                                " and " + source);
    return {};
  };

  for (auto& named : paint_interface_textures())
    if (auto r = add(named.name, "the interface texture " + named.name, std::move(named.canvas)); !r)
      return common::unexpected(r.error());
  // Every kind value from 0 to the enum count gets a tile, and paint_kind_icon receives the raw
  // index.
  for (std::size_t k = 0; k < common::reflect::enum_count<CardKind>; ++k) {
    auto kind = static_cast<CardKind>(k);
    if (auto r = add(kind_texture_name(kind), "the kind tile of " + std::string(common::reflect::enum_name(kind)),
                     paint_kind_icon(k));
        !r)
      return common::unexpected(r.error());
  }
  // "item_unknown" is added before any item, so an item whose type snake-cases to "unknown" fails
  // here as a clash.
  if (auto r = add("item_unknown", "the unknown-item picture", paint_unknown_item()); !r)
    return common::unexpected(r.error());
  for (const auto& item : content.items)
    if (auto r = add(item_texture_name(item), "item \"" + item.ty.str() + "\"",
                     paint_item_picture(item.ty.str(), item.tier.value));
        !r)
      return common::unexpected(r.error());
  for (const auto& card : content.cards)
    if (auto r = add(card_texture_name(card), "card \"" + card.id.str() + "\"", paint_card_picture(look_of(card)));
        !r)
      return common::unexpected(r.error());

  common::AssetsFile bundle;
  // The map iterates in name order, so texture order does not depend on the order in which
  // pictures were added. The first encoding failure aborts the whole bundle, prefixed with the
  // texture name.
  for (auto& [name, entry] : pictures) {
    auto png = encode_png(entry.second);
    if (!png) return common::unexpected(name + ": " + png.error());
    bundle.textures.emplace_back(name, common::Bytes(std::move(*png)));
  }
  // Sounds keep the order make_sounds returns them in.
  for (auto& named : make_sounds()) {
    auto ogg = encode_ogg(named.track);
    if (!ogg) return common::unexpected(named.name + ": " + ogg.error());
    bundle.sounds.emplace_back(named.name, common::Bytes(std::move(*ogg)));
  }
  bundle.translations = content.translations;
  return bundle;
}

// Writes the protocol encoding of the bundle into a fresh vector.
std::vector<std::uint8_t> encode_bundle(const common::AssetsFile& bundle) {
  std::vector<std::uint8_t> out;
  common::protocol::encode_value(bundle, out);
  return out;
}

}  // namespace assetgen
