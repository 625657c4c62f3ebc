// Grid walks, deck header, craftable test, deck sort and stake arithmetic of the inventory page.
#include "scene/inventory_layout.hpp"

#include <algorithm>
#include <charconv>
#include <limits>

#include "game.hpp"

namespace client::scene::inventory {

// The grid starts at first_centre and remembers its x so that each row break can return the centre
// to the left column.
CraftGrid::CraftGrid(float screen_width, Vector2 first_centre)
    : screen_width_(screen_width), first_x_(first_centre.x), centre_(first_centre) {}

void CraftGrid::next() {
  // The test uses the current centre plus kReach. With a screen width of 1280 and a centre at x
  // 1100, 1100 + 200 = 1300 ≥ 1280, so the next card starts a new row at first_x_, 204 lower. At x
  // 1000 the sum is 1200, so the next card goes 136 to the right instead.
  if (centre_.x + kReach >= screen_width_) {
    centre_.x = first_x_;
    centre_.y += kStepY;
    // Only wraps are counted; the caller uses this count to push the content below the grid down
    // one row per break.
    ++breaks_;
  } else {
    centre_.x += kStepX;
  }
}

DeckGrid::DeckGrid(float screen_width, float first_y) : screen_width_(screen_width), centre_{kFirstX, first_y} {}

void DeckGrid::next() {
  // This test looks one full step ahead. At a width of 1280 the centres run 518.4, 731.2, 944,
  // 1156.8. Then 1156.8 + 212.8 = 1369.6 ≥ 1280 wraps, giving four cards a row.
  if (centre_.x + kStepX >= screen_width_) {
    centre_.x = kFirstX;
    centre_.y += kStepY;
  } else {
    centre_.x += kStepX;
  }
}

std::string deck_header_text(std::size_t deck_cards) {
  return "Deck " + std::to_string(deck_cards) + "/" + std::to_string(common::game::kDeckSize);
}

Color deck_header_colour(std::size_t deck_cards) {
  return deck_cards == static_cast<std::size_t>(common::game::kDeckSize) ? Color{57, 57, 66, 255}
                                                                         : Color{194, 63, 16, 255};
}

bool craftable(const common::Card& card, const InventoryState* inventory) {
  // A missing recipe or inventory fails before the loop. An empty recipe never enters the loop and
  // returns true.
  if (!card.recipe || inventory == nullptr) return false;
  for (const auto& [item, needed] : *card.recipe) {
    const auto held = inventory->items.map.find(item);
    // An item absent from the map fails, and so does one held in fewer than the recipe needs.
    if (held == inventory->items.map.end() || held->second < needed) return false;
  }
  return true;
}

void sort_deck(CardSet& deck, DeckSort key) {
  deck.rebuild_list();
  // The comparator puts b before a, so the order is descending. The stable sort keeps cards with
  // equal keys in the order rebuild_list left them.
  std::ranges::stable_sort(deck.list, [key](const ClientCard& a, const ClientCard& b) {
    switch (key) {
      case DeckSort::Rarity:
        return b.card.rarity < a.card.rarity;
      case DeckSort::Tier:
        return b.card.tier < a.card.tier;
      case DeckSort::Name:
        return b.display_name < a.display_name;
    }
    // This is reached only for a value outside the three listed keys; returning false there leaves
    // the order unchanged.
    return false;
  });
}

std::int64_t adjust_amount(std::int64_t amount, std::int64_t delta) {
  const std::int64_t next = common::game::saturating_add(amount, delta);
  // The sum is clamped at zero. A stake of 30 with the -50 button gives 0, not -20.
  return std::max<std::int64_t>(next, 0);
}

std::string chance_label(std::string_view try_text, float chance) {
  char digits[48];
  // With no format argument, to_chars writes the shortest form that reads back to the same float.
  // Try text "Try" with a chance of 12.5 gives "Try 12.5%".
  const auto written = std::to_chars(digits, digits + sizeof digits, chance);
  std::string label(try_text);
  label += ' ';
  label.append(digits, written.ptr);
  label += '%';
  return label;
}

}  // namespace client::scene::inventory
