// Warming the card-face cache after an asset bundle load: every catalogue card is painted at each
// rarity, so later screens never stall on a first face.
#pragma once

#include <cstddef>
#include <span>

#include "common.hpp"
#include "renderer/renderer.hpp"

namespace client::card_warmup {

// Paints, for every card and each rarity Normal, Rare, Epic, Legendary in that order, the face of
// a temporary card named "dummy" built from it, skipping faces that are cached already. Returns the
// number of faces painted.
std::size_t warm_card_faces(renderer::Renderer& renderer, std::span<const common::Card> cards);

}  // namespace client::card_warmup
