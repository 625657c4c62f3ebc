// An ordered list of cards on screen: index 0 is drawn first, the last card is topmost.
// Collections are small (a hand holds a few dozen cards at most), so look-ups are linear and
// removal shifts the rest in place.
#pragma once

#include <cstddef>
#include <vector>

#include "game/client_card.hpp"

namespace client {

class ClientCollection {
 public:
  using iterator = std::vector<ClientCard>::iterator;
  using const_iterator = std::vector<ClientCard>::const_iterator;

  void push_back(ClientCard card) { cards_.push_back(std::move(card)); }
  // Removes card `index` (< size()) and returns it; the others keep their order.
  ClientCard remove(std::size_t index);
  void clear() { cards_.clear(); }

  std::size_t size() const { return cards_.size(); }
  bool empty() const { return cards_.empty(); }
  ClientCard& operator[](std::size_t i) { return cards_[i]; }
  const ClientCard& operator[](std::size_t i) const { return cards_[i]; }
  iterator begin() { return cards_.begin(); }
  iterator end() { return cards_.end(); }
  const_iterator begin() const { return cards_.begin(); }
  const_iterator end() const { return cards_.end(); }

  // The player's hand order: raised cards first, then by display name in byte order; stable,
  // so cards that tie keep their order.
  void sort_hand();

 private:
  std::vector<ClientCard> cards_;
};

}  // namespace client
