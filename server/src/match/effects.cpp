// Triggers and card effects: when a card fires, what each of the 29 effects does to the table,
// the follow-ups an effect causes (touched cards, a re-triggered card, a card played by an
// effect), and the calc pass that keeps the "each turn calculate" cards up to date.
//
// Every number comes from `scaled_effect` at the card's rarity when it fires, the same function
// the client prints the card's text with.
#include <algorithm>
#include <type_traits>

#include "game.hpp"
#include "match/match_engine.hpp"

namespace server {

namespace {

using common::Card;
using common::CardEffect;
using common::CardKind;
using common::ChangeCard;
using common::EffectTrigger;

// Effects whose value is computed from the table (attack or debuff of the card itself).
bool is_computed(const CardEffect& e) {
  // These eight effects take their value from the table rather than from a fixed amount. calc_pass
  // recomputes them for EachTurnCalculate cards, and fire_each_turn skips them for the same cards.
  return e.is<CardEffect::AttackFromTotalDebuff>() || e.is<CardEffect::DebuffFromTotalAttack>() ||
         e.is<CardEffect::BuffSelfAttackPerKind>() || e.is<CardEffect::BuffSelfDebuffPerKind>() ||
         e.is<CardEffect::BuffSelfAttackPerEnemyKind>() || e.is<CardEffect::BuffSelfDebuffPerEnemyKind>() ||
         e.is<CardEffect::BuffSelfAttackPerEnemyCard>() || e.is<CardEffect::BuffSelfDebuffPerEnemyCard>();
}

bool computes_attack(const CardEffect& e) {
  // Of the computed effects, these four change attack; the other four change debuff. Both
  // calc_pass and the fallback branch of apply_effect choose the stat this way.
  return e.is<CardEffect::AttackFromTotalDebuff>() || e.is<CardEffect::BuffSelfAttackPerKind>() ||
         e.is<CardEffect::BuffSelfAttackPerEnemyKind>() || e.is<CardEffect::BuffSelfAttackPerEnemyCard>();
}

std::int64_t times(std::int64_t n, std::int64_t count) {
  std::int64_t product = 0;
  // On overflow the product saturates instead of wrapping: INT64_MIN when exactly one factor is
  // negative, INT64_MAX otherwise. For example, a huge positive amount times 3 gives INT64_MAX.
  if (!__builtin_mul_overflow(n, count, &product)) return product;
  return (n < 0) != (count < 0) ? INT64_MIN : INT64_MAX;
}

std::int64_t rounded_product(std::int64_t value, float factor) {
  // The product is taken in double and rounded by round_to_i64. For example, a total of 7 with
  // factor 1.5 gives 10.5 before rounding.
  return common::game::round_to_i64(static_cast<double>(value) * static_cast<double>(factor));
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Triggers

void MatchEngine::fire(std::uint32_t n, int depth) {
  const Card& data = cards_[n].data;
  // Penalty cards and cards without an effect never fire. The effect is scaled at the card's
  // current rarity, so a rarity raised by ChanceChangeRarity fires stronger.
  if (!data.effect || cards_[n].penalty) return;
  resolve(n, common::game::scaled_effect(*data.effect, data.rarity), depth);
}

void MatchEngine::resolve(std::uint32_t source, const CardEffect& effect, int depth) {
  // The depth grows by one per follow-up level and every entry point starts at 1, so chains of
  // touches, retriggers and stolen plays stop after rules::kMaxDepth levels.
  if (depth > rules::kMaxDepth) return;
  std::vector<FollowUp> follow;
  // Follow-ups are only collected here and run after the whole effect has applied, so a touched
  // card never fires halfway through the effect that touched it.
  apply_effect(source, effect, follow);
  for (const FollowUp& f : follow) {
    // An earlier follow-up may already have moved this card out of a row, and then it no longer
    // reacts.
    if (!in_row(f.card)) continue;
    const Card& data = cards_[f.card].data;
    if (!data.effect || !data.trigger) continue;
    bool fires = false;
    // Touch fires only OnTouch cards. Retrigger fires any trigger except EachTurnCalculate.
    // PlayedOnPlay fires the OnPlay effect of a card that an effect put into a row.
    switch (f.kind) {
      case FollowUp::Kind::Touch: fires = *data.trigger == EffectTrigger::OnTouch; break;
      case FollowUp::Kind::Retrigger: fires = *data.trigger != EffectTrigger::EachTurnCalculate; break;
      case FollowUp::Kind::PlayedOnPlay: fires = *data.trigger == EffectTrigger::OnPlay; break;
    }
    if (fires) fire(f.card, depth + 1);
  }
}

void MatchEngine::fire_on_play(std::uint32_t n) {
  const Card& data = cards_[n].data;
  // An absent trigger compares unequal to OnPlay, so cards without a trigger do nothing here.
  if (data.trigger == EffectTrigger::OnPlay) fire(n, 1);
}

void MatchEngine::fire_on_enemy_play(int acting_seat) {
  // Only the opponent of the seat that just played reacts.
  const int watcher = 1 - acting_seat;
  // The row is copied because firing can reshuffle it, for example by ExchangePlayed or returns to
  // the deck. Each card is then checked again to be in this seat's row before it fires.
  const std::vector<std::uint32_t> listed = seats_[watcher].row;
  for (std::uint32_t n : listed) {
    const TableCard& c = cards_[n];
    if (c.place != Place::Row || c.owner != watcher) continue;
    if (c.data.trigger == EffectTrigger::OnEnemyPlay) fire(n, 1);
  }
}

void MatchEngine::fire_each_turn(int seat) {
  const std::vector<std::uint32_t> listed = seats_[seat].row;
  for (std::uint32_t n : listed) {
    const TableCard& c = cards_[n];
    if (c.place != Place::Row || c.owner != seat || !c.data.effect || !c.data.trigger) continue;
    // Plain EachTurn cards fire. EachTurnCalculate cards fire only when their effect is not
    // computed; computed ones are kept up to date by calc_pass instead.
    const bool each_turn = *c.data.trigger == EffectTrigger::EachTurn ||
                           (*c.data.trigger == EffectTrigger::EachTurnCalculate && !is_computed(*c.data.effect));
    if (each_turn) fire(n, 1);
  }
}

void MatchEngine::fire_on_round_start() {
  // Each entry records where the card was when listed, so a card moved by an earlier round-start
  // effect (stolen, played or returned) is skipped.
  struct Listed {
    std::uint32_t card;
    Place place;
    int owner;
  };
  std::vector<Listed> listed;
  for (int s = 0; s < 2; ++s) {
    const Seat& seat = seats_[s];
    // Round-start triggers only look at unplayed heroes and hand cards. Rows are already empty at
    // this point in start_round.
    if (seat.hero != 0 && !seat.hero_played) listed.push_back({seat.hero, Place::Hero, s});
    for (std::uint32_t n : seat.hand) listed.push_back({n, Place::Hand, s});
  }
  for (const Listed& entry : listed) {
    const TableCard& c = cards_[entry.card];
    if (c.place != entry.place || c.owner != entry.owner) continue;
    if (c.data.trigger == EffectTrigger::OnRoundStart) fire(entry.card, 1);
  }
}

// Only the change since the last pass is applied. calc_attack and calc_debuff hold the value
// already added, so buffs from other effects survive.
void MatchEngine::calc_pass() {
  for (int s = 0; s < 2; ++s) {
    const std::vector<std::uint32_t> listed = seats_[s].row;
    for (std::uint32_t n : listed) {
      TableCard& c = cards_[n];
      // Penalty cards are skipped, matching fire, which never fires them.
      if (c.place != Place::Row || c.owner != s || c.penalty) continue;
      if (c.data.trigger != EffectTrigger::EachTurnCalculate || !c.data.effect || !is_computed(*c.data.effect))
        continue;
      const CardEffect effect = common::game::scaled_effect(*c.data.effect, c.data.rarity);
      const std::int64_t v = computed_value(n, effect);
      Card& d = c.data;
      if (computes_attack(effect)) {
        if (v == c.calc_attack) continue;
        // For example, with calc_attack 6 and a new value of 10, attack_buff grows by 4 and
        // calc_attack becomes 10. If the value later drops to 2, attack_buff shrinks by 8.
        d.attack_buff = common::game::saturating_add(d.attack_buff, common::game::saturating_sub(v, c.calc_attack));
        c.calc_attack = v;
        // The mutation carries the full attack and buff rather than the delta, so the client sets
        // the same numbers the server holds.
        emit_both(common::GameMutation::ChangePlayedCard{c.id, ChangeCard::SetAttack{d.attack, d.attack_buff}});
      } else {
        if (v == c.calc_debuff) continue;
        d.debuff_buff = common::game::saturating_add(d.debuff_buff, common::game::saturating_sub(v, c.calc_debuff));
        c.calc_debuff = v;
        emit_both(common::GameMutation::ChangePlayedCard{c.id, ChangeCard::SetDeBuff{d.debuff, d.debuff_buff}});
      }
    }
  }
}

// ---------------------------------------------------------------------------------------------
// Effects

std::vector<std::uint32_t> MatchEngine::own_pool(std::uint32_t source) const {
  // The pool is the owner's row cards in play order, then hand cards in number order. It leaves
  // out the source itself and every penalty card. An unplayed hero sits in neither list.
  const Seat& seat = seats_[cards_[source].owner];
  std::vector<std::uint32_t> pool;
  for (std::uint32_t n : seat.row)
    if (n != source && !cards_[n].penalty) pool.push_back(n);
  for (std::uint32_t n : seat.hand)
    if (n != source && !cards_[n].penalty) pool.push_back(n);
  return pool;
}

// The value is recomputed from scratch from the current rows, so calling it twice on an unchanged
// table gives the same number.
std::int64_t MatchEngine::computed_value(std::uint32_t source, const CardEffect& effect) const {
  const int o = cards_[source].owner;
  const int e = 1 - o;
  auto count_kind = [&](const std::vector<std::uint32_t>& row, CardKind kind) {
    return static_cast<std::int64_t>(
        std::ranges::count_if(row, [&](std::uint32_t n) { return cards_[n].data.kinds.contains(kind); }));
  };
  return std::visit(
      [&](const auto& v) -> std::int64_t {
        using E = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<E, CardEffect::AttackFromTotalDebuff>) {
          std::int64_t total = 0;
          // The owner's row includes the source itself when it is played, so its own debuff adds
          // to the total.
          for (std::uint32_t n : seats_[o].row)
            total = common::game::saturating_add(total, common::game::debuff(cards_[n].data));
          return rounded_product(total, v.factor);
        } else if constexpr (std::is_same_v<E, CardEffect::DebuffFromTotalAttack>) {
          std::int64_t total = 0;
          for (std::uint32_t n : seats_[o].row)
            total = common::game::saturating_add(total, common::game::attack(cards_[n].data));
          return rounded_product(total, v.factor);
        } else if constexpr (std::is_same_v<E, CardEffect::BuffSelfAttackPerKind> ||
                             std::is_same_v<E, CardEffect::BuffSelfDebuffPerKind>) {
          // Matching cards in both rows count. For example, amount 2 with three of the kind in the
          // own row and one in the enemy row gives 2 × 4 = 8.
          return times(v.amount, count_kind(seats_[o].row, v.kind) + count_kind(seats_[e].row, v.kind));
        } else if constexpr (std::is_same_v<E, CardEffect::BuffSelfAttackPerEnemyKind> ||
                             std::is_same_v<E, CardEffect::BuffSelfDebuffPerEnemyKind>) {
          return times(v.amount, count_kind(seats_[e].row, v.kind));
        } else if constexpr (std::is_same_v<E, CardEffect::BuffSelfAttackPerEnemyCard> ||
                             std::is_same_v<E, CardEffect::BuffSelfDebuffPerEnemyCard>) {
          // Every enemy row card counts, penalty cards included.
          return times(v.amount, static_cast<std::int64_t>(seats_[e].row.size()));
        } else {
          // Effects that are not computed have no table value.
          return 0;
        }
      },
      effect.v);
}

void MatchEngine::change_self(std::uint32_t source, const ChangeCard& change_to_apply) {
  // An unplayed hero is in no hand or row: change() leaves it alone.
  change(source, change_to_apply);
}

void MatchEngine::summon(const common::Id& card_type, int owner, common::Rarity rarity) {
  // An unknown card type summons nothing.
  const Card* type = catalogue_->find_card(card_type.str());
  if (type == nullptr) return;
  Card dealt = *type;
  dealt.rarity = rarity;
  // The summoned card is a fresh copy at the given rarity with its id lists emptied, the same way
  // the constructor deals deck cards.
  dealt.attack_ids.clear();
  dealt.debuff_ids.clear();
  const std::uint32_t n = new_card(std::make_shared<const Card>(std::move(dealt)), owner);
  // The card goes straight into the owner's row and is shown as spawning from nowhere. No OnPlay
  // follow-up is queued, so its on-play effect does not fire.
  put(n, Place::Row, owner);
  spawn(n, common::Location::Void{});
  ability_aura(n);
}

void MatchEngine::apply_effect(std::uint32_t source, const CardEffect& effect, std::vector<FollowUp>& follow) {
  const int o = cards_[source].owner;
  const int e = 1 - o;

  auto touch = [&](std::uint32_t n) {
    // Only row cards other than the source are recorded, and each at most once per effect. A card
    // buffed twice by one effect reacts once.
    if (n == source || !in_row(n)) return;
    const bool listed = std::ranges::any_of(
        follow, [&](const FollowUp& f) { return f.kind == FollowUp::Kind::Touch && f.card == n; });
    if (!listed) follow.push_back({FollowUp::Kind::Touch, n});
  };
  auto buff = [&](std::uint32_t n, const ChangeCard& c) {
    // change ignores cards outside row and hand. Hand cards take the buff but are not touched,
    // because touch needs a row card.
    change(n, c);
    touch(n);
  };
  auto without_penalty = [&](const std::vector<std::uint32_t>& list) {
    std::vector<std::uint32_t> out;
    for (std::uint32_t n : list)
      if (!cards_[n].penalty) out.push_back(n);
    return out;
  };
  auto of_kind = [&](const std::vector<std::uint32_t>& pool, CardKind kind) {
    std::vector<std::uint32_t> out;
    for (std::uint32_t n : pool)
      if (cards_[n].data.kinds.contains(kind)) out.push_back(n);
    return out;
  };
  auto play_stolen = [&](std::uint32_t n) {
    // The card is moved from the enemy's hand or deck into the source owner's row. move reveals it
    // to both viewers, and its OnPlay is queued as a follow-up.
    move(n, Place::Row, o);
    ability_aura(n);
    follow.push_back({FollowUp::Kind::PlayedOnPlay, n});
  };
  auto attack = [](std::int64_t n) { return ChangeCard{ChangeCard::ModifyAttack{n}}; };
  auto debuff = [](std::int64_t n) { return ChangeCard{ChangeCard::ModifyDeBuff{n}}; };

  std::visit(
      [&](const auto& v) {
        using E = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<E, CardEffect::ReturnPlayedToDeck>) {
          // Cards are chosen from the enemy row without its penalty cards. Moving them to the deck
          // resets them to their dealt data.
          for (std::uint32_t n : rng_.choose(without_penalty(seats_[e].row), v.count)) move(n, Place::Deck, e);
        } else if constexpr (std::is_same_v<E, CardEffect::ReturnHandToDeck>) {
          for (std::uint32_t n : rng_.choose(seats_[e].hand, v.count)) move(n, Place::Deck, e);
        } else if constexpr (std::is_same_v<E, CardEffect::ExchangePlayed>) {
          // Exchange needs the source in a row. A hero or hand card firing this effect does
          // nothing.
          if (cards_[source].place != Place::Row) return;
          const auto picked = rng_.choose(without_penalty(seats_[e].row), 1);
          if (picked.empty()) return;
          const std::uint32_t x = picked[0];
          // take_out and put swap the two cards while keeping their buffs. The single
          // SwapPlayedCard mutation stands in for two separate moves.
          take_out(source);
          take_out(x);
          put(source, Place::Row, e);
          put(x, Place::Row, o);
          emit_both(common::GameMutation::SwapPlayedCard{cards_[source].id, cards_[x].id});
          // The received card is touched in its new row. The source, now in the enemy row, is not.
          touch(x);
        } else if constexpr (std::is_same_v<E, CardEffect::StealFromHand>) {
          for (std::uint32_t n : rng_.choose(seats_[e].hand, 1)) move(n, Place::Hand, o);
        } else if constexpr (std::is_same_v<E, CardEffect::StealFromDeck>) {
          for (std::uint32_t n : rng_.choose(seats_[e].deck, 1)) move(n, Place::Hand, o);
        } else if constexpr (std::is_same_v<E, CardEffect::BuffAllNamed>) {
          // The source buffs itself through change_self, so it gains the amount without touching
          // itself.
          if (cards_[source].data.id == v.card) change_self(source, attack(v.amount));
          for (std::uint32_t n : own_pool(source))
            if (cards_[n].data.id == v.card) buff(n, attack(v.amount));
        } else if constexpr (std::is_same_v<E, CardEffect::BuffSameKindAttack> ||
                             std::is_same_v<E, CardEffect::BuffSameKindDebuff>) {
          const Card& self = cards_[source].data;
          const ChangeCard c = std::is_same_v<E, CardEffect::BuffSameKindAttack> ? attack(v.amount) : debuff(v.amount);
          // same_kind ignores the Hero and Special kinds, so sharing only those does not qualify.
          for (std::uint32_t n : own_pool(source))
            if (same_kind(self, cards_[n].data)) buff(n, c);
        } else if constexpr (std::is_same_v<E, CardEffect::BuffRandomAttack> ||
                             std::is_same_v<E, CardEffect::BuffRandomDebuff>) {
          const ChangeCard c = std::is_same_v<E, CardEffect::BuffRandomAttack> ? attack(v.amount) : debuff(v.amount);
          for (std::uint32_t n : rng_.choose(own_pool(source), v.count)) buff(n, c);
        } else if constexpr (std::is_same_v<E, CardEffect::DrawCards>) {
          // Drawing stops early once the owner's deck is empty, so fewer than count cards may
          // arrive.
          for (std::uint64_t i = 0; i < v.count && !seats_[o].deck.empty(); ++i) draw(o);
        } else if constexpr (std::is_same_v<E, CardEffect::StealFromHandAndPlay>) {
          for (std::uint32_t n : rng_.choose(seats_[e].hand, 1)) play_stolen(n);
        } else if constexpr (std::is_same_v<E, CardEffect::StealFromDeckAndPlay>) {
          for (std::uint32_t n : rng_.choose(seats_[e].deck, 1)) play_stolen(n);
        } else if constexpr (std::is_same_v<E, CardEffect::Summon>) {
          // Summons always arrive at Normal rarity, whatever the source card's rarity.
          summon(v.card, o, common::Rarity::Normal);
        } else if constexpr (std::is_same_v<E, CardEffect::ChanceSummon>) {
          if (rng_.chance(v.chance)) summon(v.card, o, common::Rarity::Normal);
        } else if constexpr (std::is_same_v<E, CardEffect::ChanceBuffKindAttack> ||
                             std::is_same_v<E, CardEffect::ChanceBuffKindDebuff>) {
          if (!rng_.chance(v.chance)) return;
          const ChangeCard c =
              std::is_same_v<E, CardEffect::ChanceBuffKindAttack> ? attack(v.amount) : debuff(v.amount);
          for (std::uint32_t n : of_kind(own_pool(source), v.kind)) buff(n, c);
        } else if constexpr (std::is_same_v<E, CardEffect::ChanceBuffSelfAttack>) {
          if (rng_.chance(v.chance)) change_self(source, attack(v.amount));
        } else if constexpr (std::is_same_v<E, CardEffect::ChanceBuffSelfDebuff>) {
          if (rng_.chance(v.chance)) change_self(source, debuff(v.amount));
        } else if constexpr (std::is_same_v<E, CardEffect::ChanceChangeRarity>) {
          if (!rng_.chance(v.chance)) return;
          std::vector<std::uint32_t> pool;
          // Only the owner's row is eligible here, not the hand, unlike own_pool.
          for (std::uint32_t n : seats_[o].row)
            if (n != source && !cards_[n].penalty) pool.push_back(n);
          for (std::uint32_t n : rng_.choose(pool, 1)) {
            change(n, ChangeCard::ChangeRarity{v.rarity});
            // The changed card fires again right away at its new rarity, unless its trigger is
            // EachTurnCalculate.
            follow.push_back({FollowUp::Kind::Retrigger, n});
          }
        } else if constexpr (std::is_same_v<E, CardEffect::MultiplyBank>) {
          // For example, a bank of 200 with factor 1.5 becomes 300, then is kept within
          // 0..bank_cap_.
          set_bank(std::clamp<std::int64_t>(rounded_product(bank_, v.factor), 0, bank_cap_));
        } else {
          // Computed once, outside the calc pass: the value is added to the card itself.
          const std::int64_t value = computed_value(source, effect);
          change_self(source, computes_attack(effect) ? attack(value) : debuff(value));
        }
      },
      effect.v);
}

}  // namespace server
