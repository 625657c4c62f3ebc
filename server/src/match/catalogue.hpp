// The card and item catalogue the server plays with, indexed by id.
#pragma once

#include <string_view>
#include <unordered_map>
#include <vector>

#include "common.hpp"

namespace server {

class Catalogue {
 public:
  Catalogue() = default;
  Catalogue(std::vector<common::Card> cards, std::vector<common::Item> items);
  // The indexes point into the vectors' buffers: moving keeps them valid, copying would not.
  Catalogue(const Catalogue&) = delete;
  Catalogue& operator=(const Catalogue&) = delete;
  Catalogue(Catalogue&&) = default;
  Catalogue& operator=(Catalogue&&) = default;

  const std::vector<common::Card>& cards() const { return cards_; }
  const std::vector<common::Item>& items() const { return items_; }
  const common::Card* find_card(std::string_view id) const;
  const common::Item* find_item(std::string_view id) const;

  // Cards a player may collect: listed, not the penalty card, not a hero.
  const std::vector<const common::Card*>& collectable() const { return collectable_; }

 private:
  std::vector<common::Card> cards_;
  std::vector<common::Item> items_;
  std::unordered_map<std::string_view, std::size_t> card_index_;
  std::unordered_map<std::string_view, std::size_t> item_index_;
  std::vector<const common::Card*> collectable_;
};

}  // namespace server
