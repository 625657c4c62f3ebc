// The client's working copy of the player's inventory (deck, backpack, items and the state the
// inventory screens share). Only the deck size is modelled so far: entering the PvP selection
// needs it.
#pragma once

#include <cstddef>

namespace client {

struct InventoryState {
  std::size_t deck_cards = 0;

  std::size_t deck_count() const { return deck_cards; }
};

}  // namespace client
