// Catalogue indexing (see catalogue.hpp).
#include "match/catalogue.hpp"

namespace server {

Catalogue::Catalogue(std::vector<common::Card> cards, std::vector<common::Item> items)
    : cards_(std::move(cards)), items_(std::move(items)) {
  // The views point into the vectors, which never change after this.
  for (std::size_t i = 0; i < cards_.size(); ++i) card_index_[cards_[i].id.str()] = i;
  for (std::size_t i = 0; i < items_.size(); ++i) item_index_[items_[i].ty.str()] = i;
  for (const auto& card : cards_) {
    // The collectable pool leaves out unlisted cards, the card with id "Penalty" and every card of
    // the Hero kind. The pointers keep catalogue order.
    if (card.listed && card.id != "Penalty" && !card.kinds.contains(common::CardKind::Hero))
      collectable_.push_back(&card);
  }
}

const common::Card* Catalogue::find_card(std::string_view id) const {
  const auto it = card_index_.find(id);
  // Returns null for an unknown id. Otherwise it points into cards_, which this catalogue owns.
  return it == card_index_.end() ? nullptr : &cards_[it->second];
}

const common::Item* Catalogue::find_item(std::string_view id) const {
  const auto it = item_index_.find(id);
  return it == item_index_.end() ? nullptr : &items_[it->second];
}

}  // namespace server
