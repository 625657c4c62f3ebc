// Removal and the hand order of a card collection.
#include "game/client_collection.hpp"

#include <algorithm>
#include <iterator>
#include <utility>

namespace client {

ClientCard ClientCollection::remove(std::size_t index) {
  const auto at = cards_.begin() + static_cast<std::ptrdiff_t>(index);
  ClientCard card = std::move(*at);
  cards_.erase(at);
  return card;
}

void ClientCollection::sort_hand() {
  // std::string compares as unsigned bytes, which is the order wanted here.
  std::ranges::stable_sort(cards_, [](const ClientCard& a, const ClientCard& b) {
    if (a.draw_layer != b.draw_layer) return a.draw_layer > b.draw_layer;
    return a.display_name < b.display_name;
  });
}

}  // namespace client
