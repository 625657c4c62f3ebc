// Round abilities: which three a match gets, what each does when its round starts, the aura it
// puts on cards entering a row, and the score rewards given once per player and round.
#include <algorithm>
#include <array>

#include "game.hpp"
#include "match/match_engine.hpp"

namespace server {

namespace {

using common::CardKind;
using common::ChangeCard;
using common::RoundAbility;

constexpr std::array<CardKind, 9> kAbilityKinds = {CardKind::Demon,   CardKind::Human,   CardKind::Orc,
                                                   CardKind::Dragon,  CardKind::Magical, CardKind::Peasant,
                                                   CardKind::Royal,   CardKind::Dead,    CardKind::Elf};
constexpr std::size_t kAbilityVariants = 14;

}  // namespace

// Draws three distinct variant numbers by taking the first three of a partial Fisher-Yates pass
// over 0..13, then builds one ability per slot in draw order. The kind and tier lambdas consume
// random draws only for the variants that need them, so one seed always yields the same three
// abilities with the same parameters.
void MatchEngine::choose_abilities() {
  std::vector<std::size_t> variants(kAbilityVariants);
  for (std::size_t i = 0; i < kAbilityVariants; ++i) variants[i] = i;
  variants = rng_.choose(std::move(variants), 3);

  // Picks one of the nine kinds uniformly through below(9), so the order of kAbilityKinds is part
  // of what a seed reproduces.
  auto kind = [&] { return kAbilityKinds[rng_.below(kAbilityKinds.size())]; };
  // Tier 1 to 4: below(4) gives 0..3, and one is added.
  auto tier = [&] { return common::Tier(static_cast<std::int16_t>(1 + rng_.below(4))); };
  for (std::size_t r = 0; r < variants.size(); ++r) {
    RoundAbility a;
    // Variants 0 to 12 have fixed parameters; variant 13 is the only one reaching the default
    // branch.
    switch (variants[r]) {
      case 0: a = RoundAbility::BuffAttackRandomCard{3}; break;
      case 1: a = RoundAbility::BuffDebuffRandomCard{2}; break;
      case 2: a = RoundAbility::BuffAttackKind{kind(), 2}; break;
      case 3: a = RoundAbility::BuffDebuffKind{kind(), 1}; break;
      case 4: a = RoundAbility::MultiplyBank{1.5f}; break;
      case 5: a = RoundAbility::DrawCardsToHands{2}; break;
      case 6: a = RoundAbility::ReduceHands{1}; break;
      case 7: a = RoundAbility::ReduceDecks{3}; break;
      case 8: a = RoundAbility::BuffAttackTier{tier(), 2}; break;
      case 9: a = RoundAbility::BuffDebuffTier{tier(), 1}; break;
      case 10: a = RoundAbility::SetAttackKind{kind(), 5}; break;
      case 11: a = RoundAbility::SetDebuffKind{kind(), 2}; break;
      case 12: a = RoundAbility::DrawCardsIfScoreReached{20, 2}; break;
      // Candidates are listed cards that are not Hero, not "Penalty" and of tier 2 or lower,
      // gathered in catalogue order, so that order decides which card an index selects. An empty
      // pool leaves `summoned` default-constructed and consumes no draw.
      default: {
        std::vector<const common::Card*> pool;
        for (const common::Card& c : catalogue_->cards())
          if (c.listed && !c.kinds.contains(CardKind::Hero) && c.id != "Penalty" && c.tier.value <= 2)
            pool.push_back(&c);
        common::Id summoned;
        if (!pool.empty()) summoned = pool[rng_.below(pool.size())]->id;
        a = RoundAbility::SummonCardIfScoreReached{25, {summoned, common::Rarity::Rare}};
        break;
      }
    }
    // Slot r is the ability of the r-th drawn variant; abilities_ must hold at least three
    // entries.
    abilities_[r] = std::move(a);
  }
}

// Applies the one-shot effect of the current round's ability, seat 0 before seat 1, so the random
// draws always come in the same order. choose() takes its pool by value, so each loop walks a copy
// of the hand or deck and destroy() cannot disturb the iteration.
void MatchEngine::ability_round_start() {
  const RoundAbility* a = ability(round_);
  if (a == nullptr) return;
  if (const auto* buff = a->get_if<RoundAbility::BuffAttackRandomCard>()) {
    // An empty hand gives choose() a count of zero: nothing changes and no draw is consumed.
    for (int s = 0; s < 2; ++s)
      for (std::uint32_t n : rng_.choose(seats_[s].hand, 1)) change(n, ChangeCard::ModifyAttack{buff->amount});
  } else if (const auto* debuff = a->get_if<RoundAbility::BuffDebuffRandomCard>()) {
    for (int s = 0; s < 2; ++s)
      for (std::uint32_t n : rng_.choose(seats_[s].hand, 1)) change(n, ChangeCard::ModifyDeBuff{debuff->amount});
  } else if (const auto* bank = a->get_if<RoundAbility::MultiplyBank>()) {
    // The product is rounded and then clamped to [0, bank_cap_], so a factor above 1 can never
    // push the bank past its cap.
    const double product = static_cast<double>(bank_) * static_cast<double>(bank->factor);
    set_bank(std::clamp<std::int64_t>(common::game::round_to_i64(product), 0, bank_cap_));
  } else if (const auto* draws = a->get_if<RoundAbility::DrawCardsToHands>()) {
    // Each seat draws up to count cards and stops early once its deck runs out.
    for (int s = 0; s < 2; ++s)
      for (std::uint64_t i = 0; i < draws->count && !seats_[s].deck.empty(); ++i) draw(s);
  } else if (const auto* hands = a->get_if<RoundAbility::ReduceHands>()) {
    // Removes min(count, hand size) random cards. The victims are all chosen before the first
    // destroy.
    for (int s = 0; s < 2; ++s)
      for (std::uint32_t n : rng_.choose(seats_[s].hand, hands->count)) destroy(n);
  } else if (const auto* decks = a->get_if<RoundAbility::ReduceDecks>()) {
    for (int s = 0; s < 2; ++s)
      for (std::uint32_t n : rng_.choose(seats_[s].deck, decks->count)) destroy(n);
  }
}

// Called for a card n entering a row. Only the kind and tier variants act here; every other
// ability, and any penalty card, leaves the card untouched.
void MatchEngine::ability_aura(std::uint32_t n) {
  const RoundAbility* a = ability(round_);
  if (a == nullptr || cards_[n].penalty) return;
  const common::Card& data = cards_[n].data;
  if (const auto* v = a->get_if<RoundAbility::BuffAttackKind>()) {
    if (data.kinds.contains(v->kind)) change(n, ChangeCard::ModifyAttack{v->amount});
  } else if (const auto* v = a->get_if<RoundAbility::BuffDebuffKind>()) {
    if (data.kinds.contains(v->kind)) change(n, ChangeCard::ModifyDeBuff{v->amount});
  } else if (const auto* v = a->get_if<RoundAbility::BuffAttackTier>()) {
    if (data.tier == v->tier) change(n, ChangeCard::ModifyAttack{v->amount});
  } else if (const auto* v = a->get_if<RoundAbility::BuffDebuffTier>()) {
    if (data.tier == v->tier) change(n, ChangeCard::ModifyDeBuff{v->amount});
  } else if (const auto* v = a->get_if<RoundAbility::SetAttackKind>()) {
    // Base 0 and the value as the bonus: effectively the value at every rarity.
    if (data.kinds.contains(v->kind)) change(n, ChangeCard::SetAttack{0, v->amount});
  } else if (const auto* v = a->get_if<RoundAbility::SetDebuffKind>()) {
    if (data.kinds.contains(v->kind)) change(n, ChangeCard::SetDeBuff{0, v->amount});
  }
}

// Gives each seat the current round's score reward at most once, the first time its score reaches
// the threshold.
void MatchEngine::score_check() {
  const RoundAbility* a = ability(round_);
  if (a == nullptr) return;
  const auto* draw_reward = a->get_if<RoundAbility::DrawCardsIfScoreReached>();
  const auto* summon_reward = a->get_if<RoundAbility::SummonCardIfScoreReached>();
  if (draw_reward == nullptr && summon_reward == nullptr) return;
  // Safe because the check just above guarantees that one of the two rewards is present.
  const std::int64_t threshold = draw_reward ? draw_reward->score : summon_reward->score;
  bool table_changed = false;
  for (int s = 0; s < 2; ++s) {
    Seat& seat = seats_[s];
    // The flag is set before the reward is handed out, so a reward that yields nothing, such as a
    // draw from an empty deck, still counts as given.
    if (seat.score_reward_given || score(s) < threshold) continue;
    seat.score_reward_given = true;
    if (draw_reward) {
      for (std::uint64_t i = 0; i < draw_reward->count && !seat.deck.empty(); ++i) {
        draw(s);
        table_changed = true;
      }
    } else {
      // A summon is detected by cards_ growing; a summon that adds no card leaves table_changed as
      // it was.
      const std::size_t before = cards_.size();
      summon(summon_reward->card.first, s, summon_reward->card.second);
      table_changed = table_changed || cards_.size() != before;
    }
  }
  // Recalculates once, after both seats have been handled, and only when a card was actually
  // added.
  if (table_changed) calc_pass();
}

}  // namespace server
