// The English description printed on a card face: the trigger's label and the effect's text, with
// the effect's numbers scaled to the card's rarity first. These texts are fixed and do not go
// through the translation table.
#pragma once

#include <string>
#include <string_view>

#include "common.hpp"
#include "game.hpp"

namespace client {

// "On play", "On enemy play", ...
std::string_view trigger_label(common::EffectTrigger trigger) noexcept;

// The rarity scaling is the shared one, so a card face prints the numbers the server applies.
using common::game::scaled_effect;

// The description of an (already scaled) effect; "\n" separates the lines on the card.
std::string describe_effect(const common::CardEffect& effect);

// The shortest plain decimal text that reads back as the same f32 (1.5, 2, 0.3), never in
// exponent form.
std::string shortest_float_text(float value);

}  // namespace client
