// Builds the asset bundle from loaded content: a picture for every card and item, the interface
// textures and kind tiles, the interface sounds, and the content's translations.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "common.hpp"
#include "content_loader.hpp"
#include "expected.hpp"

namespace assetgen {

// Texture names by the client's naming rules.
std::string card_texture_name(const common::Card& card);    // snake case of the id
std::string item_texture_name(const common::Item& item);    // "item_" + snake case of the type
std::string kind_texture_name(common::CardKind kind);       // "kind_" + the kind's name in words

// Fails when two pictures would get the same name (for example cards "FireDrake" and
// "fire_drake"), naming both, or when an image or sound cannot be encoded.
common::expected<common::AssetsFile, std::string> build_bundle(const content::Content& content);

// The bundle in the protocol's value encoding, as cached and sent.
std::vector<std::uint8_t> encode_bundle(const common::AssetsFile& bundle);

}  // namespace assetgen
