// Card drawing. A card's face (frame, name, picture, effect text, kind icons) is painted once and
// cached under a key made of the card's texture key and rarity; every frame the cached face is
// drawn at the card's transform with its drop shadow and shaders, and the live attack and debuff
// numbers are written over it. Face-down cards are drawn with the "card_back" texture.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "game/client_card.hpp"
#include "common.hpp"
#include "raylib.h"
#include "renderer/renderer.hpp"

namespace client::card_render {

// "kind_" and the kind's name cut into words, lower-cased and joined with single spaces
// ("kind_demon" for Demon).
std::string kind_texture_name(common::CardKind kind);

// "_card_", the texture key, "_" and the rarity's name: "_card_fire_imp_Rare".
std::string card_face_key(const ClientCard& card);

// Paints the card's face and stores it in the face cache under its key.
void paint_card_face(renderer::Renderer& renderer, const ClientCard& card);

// Draws a face-up card, painting its face first when the key is not cached yet.
void draw_card(renderer::Renderer& renderer, const ClientCard& card);

// Draws "card_back" with its unrotated top-left corner at centre - (128, 196) * scale, turned about
// that corner.
void draw_card_back(renderer::Renderer& renderer, Vector2 centre, float scale, float rotation);

// Where one of a card's numbers is written: the font size ("play-" and this number) and the centre
// of its box in the card's unrotated frame; the text is centred there and turned with the card.
struct NumberPlacement {
  int font_size = 0;
  Vector2 centre{};
};
NumberPlacement attack_placement(const ClientCard& card);
NumberPlacement debuff_placement(const ClientCard& card);

}  // namespace client::card_render
