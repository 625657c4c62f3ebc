// Bot identities (see bot_profile.hpp).
#include "match/bot_profile.hpp"

#include <array>

namespace server {
namespace {

struct Persona {
  std::string_view name;
  std::int64_t rating;
};
// Indexed by the numeric value of the difficulty, so the entries follow the order of Rarity.
constexpr std::array<Persona, 4> kPersonas = {Persona{"Apprentice", 800}, Persona{"Journeyman", 1000},
                                              Persona{"Master", 1200}, Persona{"Grandmaster", 1400}};

}  // namespace

common::PlayerPublicProfile bot_profile(common::Rarity difficulty, std::string_view match_id) {
  const Persona& p = kPersonas[static_cast<std::size_t>(difficulty)];
  common::PlayerPublicProfile profile;
  // The id is the prefix followed by the match id, so match "17" gives "#bot-17": one id per
  // match, of a form registration refuses.
  profile.id = common::Id(std::string(kBotIdPrefix) + std::string(match_id));
  profile.name = std::string(p.name);
  profile.rating = p.rating;
  return profile;
}

}  // namespace server
