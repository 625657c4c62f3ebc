// Construction of ClientCard values and the names derived from a card's id.
#include "game/client_card.hpp"

#include <utility>

#include "word_case.hpp"

namespace client {

std::string card_texture_key(const common::Card& card) { return common::to_snake_case(card.id.value); }

std::string card_display_name(const common::Card& card) {
  return card.text ? *card.text : common::to_title_case(card.id.value);
}

ClientCard::ClientCard(std::string copy_id, common::Card game_card, float scale, Clock::time_point built_at)
    : id(std::move(copy_id)),
      texture_key(card_texture_key(game_card)),
      display_name(card_display_name(game_card)),
      card(std::move(game_card)),
      transform{Vector2{0, 0}, 0, scale},
      created_at(built_at) {}

// The card is copied, not moved: the order in which the arguments are built is unspecified.
ClientCard::ClientCard(common::Card game_card, float scale)
    : ClientCard(game_card.id.value, game_card, scale) {}

bool has_pending_move(const ClientCard& card) { return card.move_to && card.move_from; }

}  // namespace client
