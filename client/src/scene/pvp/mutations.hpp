// Turns the server's lists of table changes into table operations, sounds and colour flashes, so
// the client's table mirrors the server's. The client decides nothing here: it moves, changes,
// creates and removes cards exactly as told and only chooses how the change looks.
//
// Runs on the frame thread inside the match update, with the match state lock held for a whole
// list: nothing is drawn between two changes of one list.
#pragma once

#include <cstdint>
#include <span>

#include "common.hpp"
#include "game/animation.hpp"
#include "game/client_card.hpp"
#include "game/table.hpp"
#include "scene/pvp/match_host.hpp"

namespace client::scene::pvp {

inline constexpr std::string_view kTarget = "client::scene::pvp";

// Flash colours of the changes that flash.
inline constexpr Color kFlashAttack{14, 150, 34, 255};
inline constexpr Color kFlashDebuff{212, 21, 59, 255};
inline constexpr Color kFlashRarity{192, 129, 55, 255};
inline constexpr float kFlashSeconds = 0.7f;
inline constexpr float kFlashSize = 64;

// Applies one list in order, laying out what each change touched at once, then every collection.
void apply_mutations(table::Table& table, std::int64_t& bank, std::span<const common::GameMutation> mutations,
                     MatchHost& host, animation::Random& random);

// Applies one change to a card's numbers or rarity; attack, debuff and rarity changes also send a
// flash from above the screen to where the card is heading.
void apply_change(ClientCard& card, const common::ChangeCard& change, MatchHost& host, animation::Random& random);

}  // namespace client::scene::pvp
