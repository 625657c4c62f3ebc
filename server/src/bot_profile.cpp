// Bot identities and generated decks (see bot_profile.hpp).
#include "bot_profile.hpp"

#include <array>

#include "rules.hpp"

namespace server {
namespace {

// Public identity of a bot at one difficulty.
struct Persona {
  std::string_view name;
  std::int64_t rating;
};
// Indexed by the difficulty's enum value, so the entries follow the order of Rarity: Normal gives
// Apprentice at 800, and Legendary gives Grandmaster at 1400.
constexpr std::array<Persona, 4> kPersonas = {Persona{"Apprentice", 800}, Persona{"Journeyman", 1000},
                                              Persona{"Master", 1200}, Persona{"Grandmaster", 1400}};

// Upper bounds (exclusive) of a below(100) roll for Normal, Rare, Epic; the rest is Legendary.
struct Mix {
  // Exclusive upper bounds of a below(100) roll for Normal, Rare and Epic; each bound must not be
  // smaller than the one before it.
  int normal, rare, epic;
};
// Worked example for Epic, {20, 50, 100}: rolls 0–19 are Normal, 20–49 Rare, 50–99 Epic, and none
// is Legendary. Legendary's {0, 0, 0} sends every roll to Legendary.
constexpr std::array<Mix, 4> kMixes = {Mix{100, 100, 100}, Mix{75, 100, 100}, Mix{20, 50, 100},
                                       Mix{0, 0, 0}};

// Expects a roll from 0 to 99, as generate_deck draws with below(100), and the bounds in kMixes
// are written for that range.
common::Rarity rarity_of_roll(common::Rarity difficulty, std::uint64_t roll) {
  const Mix& m = kMixes[static_cast<std::size_t>(difficulty)];
  const auto r = static_cast<int>(roll);
  if (r < m.normal) return common::Rarity::Normal;
  if (r < m.rare) return common::Rarity::Rare;
  if (r < m.epic) return common::Rarity::Epic;
  return common::Rarity::Legendary;
}

}  // namespace

// The id is the bot prefix followed by the match id, so each match's bot has an id of its own that
// no registered player can hold.
common::PlayerPublicProfile bot_profile(common::Rarity difficulty, std::string_view match_id) {
  const Persona& p = kPersonas[static_cast<std::size_t>(difficulty)];
  common::PlayerPublicProfile profile;
  profile.id = common::Id(std::string(kBotIdPrefix) + std::string(match_id));
  profile.name = std::string(p.name);
  profile.rating = p.rating;
  return profile;
}

std::vector<common::Card> generate_deck(const Catalogue& catalogue, common::Rarity difficulty,
                                        Rng& rng) {
  const auto& pool = catalogue.collectable();
  std::vector<common::Card> deck;
  // With no collectable cards the deck is empty, and no draw is made from an empty pool.
  if (pool.empty()) return deck;
  deck.reserve(rules::kDeckSize);
  for (int i = 0; i < rules::kDeckSize; ++i) {
    // Copies the catalogue card and then replaces its rarity. Draws are made with replacement, so
    // one card can appear several times in a deck.
    common::Card card = *pool[rng.below(pool.size())];
    card.rarity = rarity_of_roll(difficulty, rng.below(100));
    deck.push_back(std::move(card));
  }
  return deck;
}

}  // namespace server
