// Table bookkeeping (add, remove, look-up) and the three layout passes: the row, the hand fan
// and the deck piles. Layout only schedules one-step paths; the scene advances them.
#include "game/table.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <random>

#include "lib.hpp"

namespace client::table {

namespace {

constexpr float kPi = std::numbers::pi_v<float>;

// Row layout.
constexpr float kRowGap = 10;
// Durations given to `animate` for row cards: settling in place, arriving from the player's own
// hand, and any other pending move.
constexpr float kRowSettle = 0.2f;
constexpr float kRowFromHand = 0.3f;  // the player has just dropped the card there
constexpr float kRowMove = 0.5f;

// Hand layout.
constexpr float kHandSettle = 0.2f;
// A draw from the player's own deck to their own hand lasts 0.4 + 0.05·i, so later fan slots land
// later: slot 4 takes 0.6.
constexpr float kOwnDrawBase = 0.4f;
constexpr float kOwnDrawPerIndex = 0.05f;
constexpr float kHandMove = 1.0f;

// Deck layout.
constexpr float kDeckMove = 1.2f;

// Row cards idle about where they land.
constexpr float kDriftRadius = 5;
constexpr float kDriftSpeed = 2;

// One hand's arc: a circle of `radius` around `centre`, covering `spread` quarter turns split
// evenly about `base_angle` + π/4, in radians, with cards drawn at `scale`.
struct Fan {
  float radius;
  Vector2 centre;
  float base_angle;
  float spread;
  float scale;
};

// The player id inside `location` when it holds `Alt`, else null; the pointer is valid only while
// `location` lives.
template <class Alt>
const common::Id* owner_if(const common::Location& location) {
  if (const auto* at = location.get_if<Alt>()) return &at->player;
  return nullptr;
}

}  // namespace

// Four width bands pick the fixed scales; the deck scale alone follows the width linearly, e.g.
// 1920 px gives 1920 / 7680 = 0.25.
Scales scales_for_width(float width) {
  Scales s;
  if (width >= 2000) {
    s = {0.65f, 0.35f, 0.6f, 0.78f, 0};
  } else if (width >= 1500) {
    s = {0.55f, 0.3f, 0.5f, 0.66f, 0};
  } else if (width >= 800) {
    s = {0.45f, 0.25f, 0.4f, 0.54f, 0};
  } else {
    s = {0.35f, 0.2f, 0.35f, 0.42f, 0};
  }
  s.deck = width / 7680;
  return s;
}

Table::Table() : random_(std::random_device{}()) {}

Table::Table(animation::Random random) : random_(std::move(random)) {}

// False while the player's id is unknown, so callers that branch on it treat every owner as the
// enemy until then.
bool Table::is_player(const common::Id& owner) const {
  return player.player_id && *player.player_id == owner;
}

std::optional<std::pair<common::Id, common::Id>> Table::names() const {
  if (!names_set()) return std::nullopt;
  return std::pair{*player.player_id, *enemy.player_id};
}

// Only deck, hand and row destinations have a collection; anything else is logged and the card
// dropped. The card, appended last and so topmost, only records its move; the next layout pass of
// that collection animates it.
void Table::add(std::optional<common::Location> from, common::Location to, ClientCard card) {
  ClientCollection* target = nullptr;
  if (const auto* owner = owner_if<common::Location::Deck>(to)) {
    target = &side_of(*owner).deck;
  } else if (const auto* owner = owner_if<common::Location::Hand>(to)) {
    target = &side_of(*owner).hand;
  } else if (const auto* owner = owner_if<common::Location::Row>(to)) {
    target = &side_of(*owner).row;
  }
  if (!target) {
    common::logging::error(kTarget, "Unable add to void");
    return;
  }
  card.move_to = std::move(to);
  card.move_from = std::move(from);
  target->push_back(std::move(card));
}

// Nothing is found before both ids are set. The search runs through the player's row, hand and
// deck, then the enemy's, and removes only the first card whose id matches.
std::optional<ClientCard> Table::remove(std::string_view id) {
  if (!names_set()) return std::nullopt;
  for (ClientCollection* collection :
       {&player.row, &player.hand, &player.deck, &enemy.row, &enemy.hand, &enemy.deck}) {
    for (std::size_t i = 0; i < collection->size(); ++i) {
      if ((*collection)[i].id == id) return collection->remove(i);
    }
  }
  return std::nullopt;
}

// Checks rows, then hands, then decks, the player's before the enemy's each time; an unknown id,
// or any id before the names are set, gives Void.
common::Location Table::find_location(std::string_view id) const {
  if (!names_set()) return common::Location::Void{};
  auto holds = [id](const ClientCollection& collection) {
    for (const ClientCard& card : collection)
      if (card.id == id) return true;
    return false;
  };
  const common::Id& me = *player.player_id;
  const common::Id& them = *enemy.player_id;
  if (holds(player.row)) return common::Location::Row{me};
  if (holds(enemy.row)) return common::Location::Row{them};
  if (holds(player.hand)) return common::Location::Hand{me};
  if (holds(enemy.hand)) return common::Location::Hand{them};
  if (holds(player.deck)) return common::Location::Deck{me};
  if (holds(enemy.deck)) return common::Location::Deck{them};
  return common::Location::Void{};
}

// A deck location lays out both decks whatever its owner. Each pass consumes the pending moves it
// animates, so a location listed twice gives its second pass only settle moves.
void Table::relayout(std::span<const common::Location> locations, const Screen& screen) {
  for (const common::Location& location : locations) {
    if (location.is<common::Location::Deck>()) {
      layout_decks(screen);
    } else if (const auto* owner = owner_if<common::Location::Hand>(location)) {
      layout_hand(is_player(*owner) ? Side::Player : Side::Enemy, screen);
    } else if (const auto* owner = owner_if<common::Location::Row>(location)) {
      layout_row(is_player(*owner) ? Side::Player : Side::Enemy, screen);
    }
  }
}

void Table::layout_all(const Screen& screen) {
  layout_row(Side::Player, screen);
  layout_row(Side::Enemy, screen);
  layout_hand(Side::Player, screen);
  layout_hand(Side::Enemy, screen);
  layout_decks(screen);
}

void Table::layout_row(Side which, const Screen& screen) {
  ClientCollection& row = side(which).row;
  if (row.empty()) return;
  const float w = screen.size.x;
  const float h = screen.size.y;
  const Scales scales = scales_for_width(w);
  const float s = scales.row;
  const float n = static_cast<float>(row.size());

  // Cards overlap only when the row would not fit otherwise; the gap between slots stays.
  const float cw = kCardWidth * s;
  // For s = 0.5, cw = 128; at w = 1920 five cards leave space = 1920 − 256 − 12 − 50 − 64 = 1538 ≥
  // 640, so step = 128, while fifteen leave 1438 < 1920, so step = 1438 / 15 ≈ 95.9 and neighbours
  // overlap.
  const float space = w - 256 - 12 - kRowGap * n - cw / 2;
  const float step = space < cw * n ? space / n : cw;

  // The player's row starts 5 px below the middle and the enemy's ends 5 px above it; `cy` is the
  // row's centre line.
  const float top = which == Side::Player ? h / 2 + 5 : h / 2 - kCardHeight * s - 5;
  const float cy = top + kCardHeight / 2 * s;
  // Centred 100 px right of the screen centre.
  const float x0 = w / 2 + 100 - 5 * n - n * step / 2;

  for (std::size_t i = 0; i < row.size(); ++i) {
    ClientCard& card = row[i];
    const CardTransform target{{x0 + cw / 2 + static_cast<float>(i) * (step + kRowGap), cy}, 0, s};
    if (!has_pending_move(card)) {
      animate(card, card.transform, target, kRowSettle);
    } else {
      CardTransform start = card.transform;
      float duration = kRowMove;
      // A card coming from the mouse starts at the mouse anchor; one from the player's own hand
      // starts at the pointer at own-hand scale over the shorter `kRowFromHand`; any other source
      // starts from its current transform.
      if (card.move_from->is<common::Location::Mouse>()) {
        start = anchor(*card.move_from, screen);
      } else if (const auto* owner = owner_if<common::Location::Hand>(*card.move_from);
                 owner && is_player(*owner)) {
        start = CardTransform{screen.mouse, 0, scales.own_hand};
        duration = kRowFromHand;
      }
      animate(card, start, target, duration);
    }
    // The move is consumed here, and every pass queues another drift, so `after_move` can hold
    // several drift entries; each one restarts the same drift.
    card.move_to.reset();
    card.move_from.reset();
    card.after_move.push_back(kActionDrift);
  }
}

void Table::layout_hand(Side which, const Screen& screen) {
  TableSide& owner_side = side(which);
  ClientCollection& hand = owner_side.hand;
  if (which == Side::Player) {
    hand.sort_hand();
    owner_side.hand_laid_out = true;
  }
  const float w = screen.size.x;
  const float h = screen.size.y;
  const Scales scales = scales_for_width(w);
  // The enemy fan hangs upside down from the top edge; the player's rises from below the bottom.
  const Fan fan = which == Side::Enemy
                      ? Fan{1000, {w / 2, -800}, kPi / 4, w / 10000, scales.enemy_hand}
                      : Fan{1400, {w / 2, h - 200 + 1400}, -3 * kPi / 4, w / 5000, scales.own_hand};

  const std::size_t n = hand.size();
  for (std::size_t i = 0; i < n; ++i) {
    ClientCard& card = hand[i];
    // t runs from 0 to 1 across the hand, with a lone card at 0.5, so the fan covers the same arc
    // whatever the card count.
    const float t = n == 1 ? 0.5f : static_cast<float>(i) / static_cast<float>(n - 1);
    // Equals base_angle + π/4 + (2t − 1)·spread·π/4. The player's fan centres at −π/2, straight up
    // to y = h − 200 with rotation 0; the enemy's centres at π/2, down to y = 200 with rotation
    // 180. At w = 1920 the player's spread 0.384 gives about 0.30 rad to each side.
    const float a = t * (2 * fan.spread * kPi / 4) + (kPi / 4 - fan.spread * kPi / 4) + fan.base_angle;
    const CardTransform slot{
        {fan.centre.x + fan.radius * std::cos(a), fan.centre.y + fan.radius * std::sin(a)},
        a * 180 / kPi + 90,
        fan.scale};
    if (!has_pending_move(card)) {
      animate(card, card.transform, slot, kHandSettle);
    } else {
      const CardTransform start = anchor(*card.move_from, screen);
      const auto* from_deck = owner_if<common::Location::Deck>(*card.move_from);
      const auto* to_hand = owner_if<common::Location::Hand>(*card.move_to);
      const bool own_draw = from_deck && to_hand && is_player(*from_deck) && is_player(*to_hand);
      animate(card, start, slot,
              own_draw ? kOwnDrawBase + kOwnDrawPerIndex * static_cast<float>(i) : kHandMove);
    }
    card.move_to.reset();
    card.move_from.reset();
  }
}

// Only deck cards with a pending move are touched: they fly to the deck anchor, and `assign`
// replaces any queued actions with a single hide.
void Table::layout_decks(const Screen& screen) {
  for (ClientCollection* deck : {&player.deck, &enemy.deck}) {
    for (ClientCard& card : *deck) {
      if (!has_pending_move(card)) continue;
      animate(card, card.transform, anchor(*card.move_to, screen), kDeckMove);
      // Resting deck cards are invisible: the scene draws the pile instead.
      card.after_move.assign(1, kActionHide);
      card.move_to.reset();
      card.move_from.reset();
    }
  }
}

// Rows sit 100 px off the middle and hands on the bottom or top edge. Deck anchors keep a 32 px
// margin plus half the scaled card (128·d, 196·d); with d = 0.25 the player's deck centre is (w −
// 64, h − 81).
CardTransform Table::anchor(const common::Location& location, const Screen& screen) {
  const float w = screen.size.x;
  const float h = screen.size.y;
  const Scales scales = scales_for_width(w);
  if (const auto* owner = owner_if<common::Location::Hand>(location)) {
    return is_player(*owner) ? CardTransform{{w / 2, h}, 0, scales.own_hand}
                             : CardTransform{{w / 2, 0}, 0, scales.enemy_hand};
  }
  if (const auto* owner = owner_if<common::Location::Row>(location)) {
    return CardTransform{{w / 2, is_player(*owner) ? h / 2 + 100 : h / 2 - 100}, 0, scales.row};
  }
  if (const auto* owner = owner_if<common::Location::Deck>(location)) {
    const float d = scales.deck;
    return is_player(*owner) ? CardTransform{{w - 32 - 128 * d, h - 32 - 196 * d}, 0, d}
                             : CardTransform{{291 + 128 * d, 32 + 196 * d}, 0, d};
  }
  if (location.is<common::Location::Mouse>()) return CardTransform{screen.mouse, 0, scales.mouse};
  // Void: anywhere on the screen. A degenerate screen gives its corner.
  std::uniform_real_distribution<float> across(0, std::max(w, 0.0f));
  std::uniform_real_distribution<float> down(0, std::max(h, 0.0f));
  const float x = across(random_);
  const float y = down(random_);
  return CardTransform{{x, y}, 0, 1};
}

// The card jumps to `start` at once and the new animation is chained onto its current one; when
// `next` is given it replaces the move, so `target` and `duration` go unused.
void animate(ClientCard& card, CardTransform start, CardTransform target, float duration,
             std::optional<animation::CardAnimation> next) {
  card.transform = start;
  animation::chain(
      card.animation,
      next ? std::move(*next) : animation::move_to(target.position, target.rotation, target.scale, duration));
}

// Does nothing until actions are queued and the animation has finished. Actions run in order and
// each replaces the animation, so the last one decides it; a non-drift action shows the card when
// nonzero and hides it when zero. Returns true once per batch, as the queue is then cleared.
bool run_after_move(ClientCard& card) {
  if (card.after_move.empty() || !animation::is_finished(card.animation)) return false;
  for (const std::uint8_t action : card.after_move) {
    if (action == kActionDrift) {
      card.animation = animation::drift(card.transform.position, kDriftRadius, kDriftSpeed);
    } else {
      card.visible = action != 0;
      card.animation = animation::CardAnimation{animation::Idle{}};
    }
  }
  card.after_move.clear();
  return true;
}

}  // namespace client::table
