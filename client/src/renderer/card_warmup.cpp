// The card-face warm-up: one paint batch for the whole catalogue, so the faces share bound pages
// and flushes instead of paying for a render target each.
#include "renderer/card_warmup.hpp"

#include <string>
#include <utility>

#include "renderer/card_render.hpp"
#include "game/client_card.hpp"
#include "renderer/face_atlas.hpp"

namespace client::card_warmup {

std::size_t warm_card_faces(renderer::Renderer& renderer, std::span<const common::Card> cards) {
  constexpr common::Rarity kRarities[] = {common::Rarity::Normal, common::Rarity::Rare, common::Rarity::Epic,
                                          common::Rarity::Legendary};
  std::size_t painted = 0;
  face_atlas::PaintBatch batch(renderer);
  for (const common::Card& card : cards) {
    for (common::Rarity rarity : kRarities) {
      common::Card copy = card;
      copy.rarity = rarity;
      const ClientCard dummy("dummy", std::move(copy));
      const std::string key = card_render::card_face_key(dummy);
      if (renderer.card_faces.contains(key)) continue;
      card_render::paint_card_face(renderer, dummy);
      ++painted;
    }
  }
  return painted;
}

}  // namespace client::card_warmup
