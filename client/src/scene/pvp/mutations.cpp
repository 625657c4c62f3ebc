// The table changes of one server list, applied in order; see mutations.hpp.
#include "scene/pvp/mutations.hpp"

#include <cmath>
#include <numbers>
#include <optional>
#include <random>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>

#include "game.hpp"
#include "lib.hpp"

namespace client::scene::pvp {

namespace {

using common::GameMutation;
using common::Location;
using table::Side;

// Played when a card moves from a deck into a hand.
constexpr std::string_view kDrawSound = "gui_eq";
// Placing a card picks one of the sounds place_1 to place_6 uniformly.
constexpr int kPlaceSounds = 6;
constexpr float kSpawnScale = 0.5f;
constexpr float kFlashIntensity = 0.7f;

// The flash starts in the band one half-screen high above the top edge.
Vector2 flash_start(Vector2 screen, animation::Random& random) {
  // x is uniform across the screen width and y is uniform over [-h/2, 0). For a 1336 x 900 window
  // the start lies between 450 pixels above the top edge and the top edge itself.
  std::uniform_real_distribution<float> x(0, screen.x);
  std::uniform_real_distribution<float> y(-screen.y / 2, 0);
  // x is drawn before y, so the same random state always gives the same start point.
  const float px = x(random);
  return Vector2{px, y(random)};
}

void launch_flash(const ClientCard& card, Color colour, MatchHost& host, animation::Random& random) {
  const Vector2 start = flash_start(host.screen().size, random);
  // The flash aims at the end of the card's running animation, so a card that is still moving is
  // met where it will land, not where it is now.
  const Vector2 target = animation::end_position(card.animation).value_or(card.transform.position);
  animation::SpriteEffect sprite;
  sprite.texture = "fireball";
  sprite.shader = animation::SpriteShader{"highlight", {{"u_color", colour}, {"u_intensity", kFlashIntensity}}};
  sprite.size = Vector2{kFlashSize, kFlashSize};
  sprite.position = start;
  // This is the angle of the line from target to start, turned into degrees and shifted by 90. For
  // a start directly above the target, atan2(-d, 0) is -90 degrees, which gives a rotation of 0.
  sprite.rotation = std::atan2(start.y - target.y, start.x - target.x) * 180.0f / std::numbers::pi_v<float> + 90.0f;
  sprite.animation = animation::move_to(target, 0, 1, kFlashSeconds);
  sprite.remove_when_finished = true;
  host.add_sprite(std::move(sprite));
}

// The first card with this id in the player's collection, else in the enemy's.
ClientCard* find_in(ClientCollection& mine, ClientCollection& theirs, std::string_view id) {
  // The player's collection is searched first, so an id present on both sides resolves to the
  // player's card.
  for (ClientCollection* collection : {&mine, &theirs}) {
    for (ClientCard& card : *collection)
      if (card.id == id) return &card;
  }
  return nullptr;
}

// Takes the first card with this id out of one collection.
std::optional<ClientCard> take(ClientCollection& collection, std::string_view id) {
  // Only the first match is removed; later cards with the same id stay in the collection.
  for (std::size_t i = 0; i < collection.size(); ++i)
    if (collection[i].id == id) return collection.remove(i);
  return std::nullopt;
}

// The card records where it came from and where it goes before it joins the end of the row.
void append_moving(ClientCollection& row, ClientCard card, Location from, Location to) {
  card.move_from = std::move(from);
  card.move_to = std::move(to);
  row.push_back(std::move(card));
}

// A visitor with one overload per GameMutation alternative. The screen size is read once at
// construction, so every change of one list is laid out for the same window size.
class Applier {
 public:
  Applier(table::Table& table, std::int64_t& bank, MatchHost& host, animation::Random& random)
      : table_(table), bank_(bank), host_(host), random_(random), screen_(host.screen()) {}

  // A change for a card found in neither hand is dropped without a log.
  void operator()(const GameMutation::ChangeHandCard& m) {
    if (ClientCard* card = find_in(table_.player.hand, table_.enemy.hand, m.card.value))
      apply_change(*card, m.change, host_, random_);
  }

  void operator()(const GameMutation::ChangePlayedCard& m) {
    if (ClientCard* card = find_in(table_.player.row, table_.enemy.row, m.card.value))
      apply_change(*card, m.change, host_, random_);
  }

  void operator()(const GameMutation::MoveCard& m) {
    // The location must be read before the removal, because afterwards the card can no longer be
    // found on the table.
    const Location old = table_.find_location(m.card.value);
    std::optional<ClientCard> card = table_.remove(m.card.value);
    // The draw sound depends only on the old and new locations, and it is chosen before the
    // removal result is checked.
    if (old.is<Location::Deck>() && m.to.is<Location::Hand>()) host_.play_sound(kDrawSound, 1);
    if (!card) {
      common::logging::warn(kTarget, "Unable to move card {}, unable to remove", m.card.value);
      return;
    }
    // The card is marked lifted and visible whatever its earlier state was.
    card->lifted = true;
    card->visible = true;
    card->dragging = false;  // the server took it: a card held by the mouse is let go
    table_.add(old, m.to, std::move(*card));
    // Only the two collections involved are laid out here; every other collection waits for
    // finish().
    table_.relayout({old, m.to}, screen_);
  }

  void operator()(const GameMutation::MoveCardReveal& m) {
    const Location old = table_.find_location(m.card.value);
    std::optional<ClientCard> card = table_.remove(m.card.value);
    if (old.is<Location::Hand>() && m.to.is<Location::Row>()) {
      std::uniform_int_distribution<int> pick(1, kPlaceSounds);
      host_.play_sound("place_" + std::to_string(pick(random_)), 1);
    }
    if (!card) {
      common::logging::warn(kTarget, "Unable to move card {}, unable to remove", m.card.value);
      return;
    }
    // A reveal replaces the card's data along with the texture key and name derived from it, and
    // created_at restarts from now.
    card->card = m.data;
    card->texture_key = card_texture_key(m.data);
    card->display_name = card_display_name(m.data);
    card->created_at = ClientCard::Clock::now();
    card->lifted = true;
    card->visible = true;
    card->dragging = false;
    table_.add(old, m.to, std::move(*card));
    table_.relayout({old, m.to}, screen_);
  }

  void operator()(const GameMutation::DestroyCard& m) {
    const Location old = table_.find_location(m.card.value);
    // The removed card is discarded; if none was found, the old location is still laid out.
    table_.remove(m.card.value);
    table_.relayout({old}, screen_);
  }

  void operator()(const GameMutation::SpawnCard& m) {
    // A spawned card starts at half scale on draw layer 1, so it is drawn above cards on layer 0.
    ClientCard card(m.card.value, m.data, kSpawnScale, ClientCard::Clock::now());
    card.visible = true;
    card.draw_layer = 1;
    table_.add(m.from, m.to, std::move(card));
    table_.relayout({m.from, m.to}, screen_);
  }

  void operator()(const GameMutation::SwapPlayedCard& m) {
    const auto names = table_.names();
    // Row locations are named by the two player ids, so a swap cannot be addressed until both are
    // known.
    if (!names) return;  // no ids yet: nothing can be on the rows
    const Location mine = Location::Row{names->first};
    const Location theirs = Location::Row{names->second};
    ClientCollection& player_row = table_.player.row;
    ClientCollection& enemy_row = table_.enemy.row;
    // Whether `first` is on the player's row decides the direction of the swap; `second` is then
    // looked for on the opposite row.
    const bool first_is_mine = [&] {
      for (const ClientCard& card : player_row)
        if (card.id == m.first) return true;
      return false;
    }();
    if (first_is_mine) {
      std::optional<ClientCard> a = take(player_row, m.first.value);
      std::optional<ClientCard> b = take(enemy_row, m.second.value);
      // Each card is appended at the end of the other side's row; a card missing on its side is
      // skipped and the other still moves.
      if (a) append_moving(enemy_row, std::move(*a), mine, theirs);
      if (b) append_moving(player_row, std::move(*b), theirs, mine);
    } else {
      std::optional<ClientCard> a = take(enemy_row, m.first.value);
      std::optional<ClientCard> b = take(player_row, m.second.value);
      if (a) append_moving(player_row, std::move(*a), theirs, mine);
      if (b) append_moving(enemy_row, std::move(*b), mine, theirs);
    }
    table_.layout_row(Side::Player, screen_);
    table_.layout_row(Side::Enemy, screen_);
  }

  void operator()(const GameMutation::NewBank& m) { bank_ = m.bank; }

  // This mutation changes nothing on the table; it is only logged as an error.
  void operator()(const GameMutation::ApplyEffectNext&) {
    common::logging::error(kTarget, "ApplyEffectNext invalid effect received");
  }

  // After the whole list, every collection is laid out again, including those that no single
  // change touched.
  void finish() { table_.layout_all(screen_); }

 private:
  table::Table& table_;
  std::int64_t& bank_;
  MatchHost& host_;
  animation::Random& random_;
  table::Screen screen_;
};

}  // namespace

// Modify changes add to the buff values with saturation, so they stop at the type's limit instead
// of wrapping. Set changes overwrite the base value and its buff and do not flash. The final
// branch covers every remaining alternative and sets the rarity.
void apply_change(ClientCard& card, const common::ChangeCard& change, MatchHost& host, animation::Random& random) {
  using C = common::ChangeCard;
  common::Card& data = card.card;
  std::optional<Color> flash;
  std::visit(
      [&](const auto& c) {
        using T = std::decay_t<decltype(c)>;
        if constexpr (std::is_same_v<T, C::ModifyAttack>) {
          data.attack_buff = common::game::saturating_add(data.attack_buff, c.amount);
          flash = kFlashAttack;
        } else if constexpr (std::is_same_v<T, C::ModifyDeBuff>) {
          data.debuff_buff = common::game::saturating_add(data.debuff_buff, c.amount);
          flash = kFlashDebuff;
        } else if constexpr (std::is_same_v<T, C::SetAttack>) {
          data.attack = c.attack;
          data.attack_buff = c.attack_buff;
        } else if constexpr (std::is_same_v<T, C::SetDeBuff>) {
          data.debuff = c.debuff;
          data.debuff_buff = c.debuff_buff;
        } else {
          data.rarity = c.rarity;
          flash = kFlashRarity;
        }
      },
      change.v);
  if (flash) launch_flash(card, *flash, host, random);
}

// Mutations are applied in list order with one Applier, so later changes see the results of
// earlier ones; finish() runs once, at the end.
void apply_mutations(table::Table& table, std::int64_t& bank, std::span<const common::GameMutation> mutations,
                     MatchHost& host, animation::Random& random) {
  Applier applier(table, bank, host, random);
  for (const common::GameMutation& mutation : mutations) std::visit(applier, mutation.v);
  applier.finish();
}

}  // namespace client::scene::pvp
