// A small card catalogue and table helpers for match engine tests. Cards are named by role
// ("Orc4" is an Orc with attack 4), and mutation lists are compared in a short text form:
//   Rv(t5,R(ada)) Mv(t40,D(bo)) CP(t2,MA(9)) CH(t4,MD(2)) CP(t3,SA(5,3)) CP(t3,CR(Epic))
//   Spawn(t9,Wolf,R(ada),Void) Swap(t5,t40) Destroy(t7) Bank(150)
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "match/catalogue.hpp"
#include "common.hpp"
#include "match/match_engine.hpp"
#include "protocol/mod.hpp"

namespace match_fixture {

using common::Card;
using common::CardEffect;
using common::CardKind;
using common::EffectTrigger;
using common::GameMutation;
using common::Id;
using common::Rarity;
using common::RoundAbility;
using Packet = common::protocol::Packet;
using Where = server::TablePlace::Where;

// One fixed time value shared by the tests, so anything derived from it is the same on every run.
inline constexpr std::int64_t kNow = 1'700'000'000'000;

// Builds a listed card. The defaults give a Normal, tier-1 card with no debuff, and `tier` is
// narrowed to 16 bits. For example, make_card("Orc2", {Orc}, 2, 0, Normal, 2) has attack 2 and
// tier 2.
inline Card make_card(std::string id, std::initializer_list<CardKind> kinds, std::int64_t attack,
                      std::int64_t debuff = 0, Rarity rarity = Rarity::Normal, int tier = 1) {
  Card c;
  c.id = std::move(id);
  c.kinds = kinds;
  c.attack = attack;
  c.debuff = debuff;
  c.rarity = rarity;
  c.tier = static_cast<std::int16_t>(tier);
  c.listed = true;
  return c;
}

// Takes the card by value and returns the changed copy, so it chains with the others:
// at(with_effect(orc(), e, t), Rarity::Epic).
inline Card with_effect(Card c, CardEffect effect, EffectTrigger trigger) {
  c.effect = std::move(effect);
  c.trigger = trigger;
  return c;
}

inline Card at(Card c, Rarity rarity) {
  c.rarity = rarity;
  return c;
}

// The id is built from the attack, so orc() is "Orc4" and orc(7) is "Orc7". Of these, only "Orc4"
// is among the ids that catalogue() lists.
inline Card orc(std::int64_t attack = 4) { return make_card("Orc" + std::to_string(attack), {CardKind::Orc}, attack); }
inline Card human(std::int64_t attack = 3) {
  return make_card("Human" + std::to_string(attack), {CardKind::Human}, attack);
}
// Unlike orc() and human(), which stay at tier 1, elf() is tier 3, matching the catalogue's Elf5.
inline Card elf(std::int64_t attack = 5) { return make_card("Elf" + std::to_string(attack), {CardKind::Elf}, attack, 0, Rarity::Normal, 3); }

// Penalty, a few plain cards of several kinds and tiers, two heroes and a summon target.
inline std::shared_ptr<server::Catalogue> catalogue() {
  // The only card with negative attack. It is unlisted and carries the text "Penalty".
  Card penalty = make_card("Penalty", {CardKind::Special}, -3);
  penalty.text = "Penalty";
  penalty.listed = false;
  std::vector<Card> cards = {
      penalty,
      make_card("Orc4", {CardKind::Orc}, 4),
      make_card("Orc2", {CardKind::Orc}, 2, 0, Rarity::Normal, 2),
      make_card("Human3", {CardKind::Human}, 3, 1),
      make_card("Elf5", {CardKind::Elf}, 5, 0, Rarity::Normal, 3),
      make_card("Wolf", {CardKind::Elf}, 2),
      make_card("OrcHero", {CardKind::Hero, CardKind::Orc}, 6, 0, Rarity::Normal, 4),
      make_card("ElfHero", {CardKind::Hero, CardKind::Elf}, 5, 0, Rarity::Normal, 4),
  };
  // The item list is empty, so this catalogue holds cards only.
  return std::make_shared<server::Catalogue>(std::move(cards), std::vector<common::Item>{});
}

inline common::PlayerPublicProfile profile(std::string id) {
  common::PlayerPublicProfile p;
  p.id = id;
  p.name = id;
  p.rating = 1000;
  return p;
}

// A table in round 1 with ada (seat 0) to move, bank 100 and no ability.
inline server::TableSetup table(const server::Catalogue& cat, std::vector<server::TablePlace> cards,
                                std::uint64_t seed = 1) {
  server::TableSetup setup;
  setup.catalogue = &cat;
  setup.seed = seed;
  // The two profiles are ada first and bo second, the ids the short forms R(ada) and D(bo) refer
  // to.
  setup.profiles = {profile("ada"), profile("bo")};
  setup.cards = std::move(cards);
  return setup;
}

// Short form of a location; for example, bo's deck gives "D(bo)". A location that is not a deck,
// hand, row or void is printed as "Mouse".
inline std::string location_text(const common::Location& l) {
  if (const auto* d = l.get_if<common::Location::Deck>()) return "D(" + d->player.str() + ")";
  if (const auto* h = l.get_if<common::Location::Hand>()) return "H(" + h->player.str() + ")";
  if (const auto* r = l.get_if<common::Location::Row>()) return "R(" + r->player.str() + ")";
  if (l.is<common::Location::Void>()) return "Void";
  return "Mouse";
}

// Short form of a card change; for example, SetAttack with attack 5 and buff 3 gives "SA(5,3)".
inline std::string change_text(const common::ChangeCard& c) {
  using C = common::ChangeCard;
  if (const auto* v = c.get_if<C::ModifyAttack>()) return "MA(" + std::to_string(v->amount) + ")";
  if (const auto* v = c.get_if<C::ModifyDeBuff>()) return "MD(" + std::to_string(v->amount) + ")";
  if (const auto* v = c.get_if<C::SetAttack>())
    return "SA(" + std::to_string(v->attack) + "," + std::to_string(v->attack_buff) + ")";
  if (const auto* v = c.get_if<C::SetDeBuff>())
    return "SD(" + std::to_string(v->debuff) + "," + std::to_string(v->debuff_buff) + ")";
  // Any change not matched above is read as ChangeRarity and printed by its enum name, as in
  // "CR(Epic)".
  const auto* v = c.get_if<C::ChangeRarity>();
  return "CR(" + std::string(common::reflect::enum_name(v->rarity)) + ")";
}

// Short form of one mutation, wrapping the card id with change_text or location_text as in the
// header's examples. For example, moving t40 to bo's deck gives "Mv(t40,D(bo))".
inline std::string mutation_text(const GameMutation& m) {
  using M = GameMutation;
  if (const auto* v = m.get_if<M::ChangeHandCard>()) return "CH(" + v->card.str() + "," + change_text(v->change) + ")";
  if (const auto* v = m.get_if<M::ChangePlayedCard>()) return "CP(" + v->card.str() + "," + change_text(v->change) + ")";
  if (const auto* v = m.get_if<M::MoveCard>()) return "Mv(" + v->card.str() + "," + location_text(v->to) + ")";
  if (const auto* v = m.get_if<M::MoveCardReveal>()) return "Rv(" + v->card.str() + "," + location_text(v->to) + ")";
  if (const auto* v = m.get_if<M::DestroyCard>()) return "Destroy(" + v->card.str() + ")";
  if (const auto* v = m.get_if<M::SpawnCard>())
    return "Spawn(" + v->card.str() + "," + v->data.id.str() + "," + location_text(v->to) + "," + location_text(v->from) + ")";
  if (const auto* v = m.get_if<M::SwapPlayedCard>()) return "Swap(" + v->first.str() + "," + v->second.str() + ")";
  if (const auto* v = m.get_if<M::NewBank>()) return "Bank(" + std::to_string(v->bank) + ")";
  // Any mutation not matched above prints as this name.
  return "ApplyEffectNext";
}

// Every GameStateMutation a seat was sent, each as its short forms.
inline std::vector<std::vector<std::string>> batches(const std::vector<Packet>& packets) {
  // One inner list per GameStateMutation packet, in packet order. All other packets are skipped.
  std::vector<std::vector<std::string>> out;
  for (const Packet& p : packets) {
    const auto* batch = p.get_if<Packet::GameStateMutation>();
    if (batch == nullptr) continue;
    // The entry is added before the loop, so a batch with no mutations still shows up as an empty
    // list.
    auto& texts = out.emplace_back();
    for (const auto& m : batch->value) texts.push_back(mutation_text(m));
  }
  return out;
}

// The first GameStateMutation a seat was sent (empty when none).
inline std::vector<std::string> first_batch(const std::vector<Packet>& packets) {
  // Builds the short forms of every batch and keeps only the first.
  auto all = batches(packets);
  return all.empty() ? std::vector<std::string>{} : all.front();
}

// The packets' variant names, with the player id for turns and passes: "GameNextTurn(bo)".
inline std::vector<std::string> packet_names(const std::vector<Packet>& packets) {
  std::vector<std::string> out;
  for (const Packet& p : packets) {
    // Visits the packet's variant directly so that every packet kind gets a name, not only the
    // ones named here.
    std::visit(
        [&](const auto& v) {
          using V = std::decay_t<decltype(v)>;
          // Each variant type provides its own kName, which is the base of the printed name.
          std::string name(V::kName);
          if constexpr (std::is_same_v<V, Packet::GameNextTurn>) name += "(" + v.value.pid.str() + ")";
          // A GamePlayerPassed carries only the passing player's id, which is appended as for
          // turns.
          if constexpr (std::is_same_v<V, Packet::GamePlayerPassed>) name += "(" + v.value.str() + ")";
          out.push_back(std::move(name));
        },
        p.v);
  }
  return out;
}

// The returned pointer points into `packets`, so it is valid only while that vector lives and is
// not changed.
template <class V>
const V* find_packet(const std::vector<Packet>& packets) {
  for (const Packet& p : packets)
    if (const auto* v = p.get_if<V>()) return v;
  return nullptr;
}

// Lets expected lists be written inline, as texts({"Bank(150)", "Destroy(t7)"}), for comparison
// with batches() or packet_names().
inline std::vector<std::string> texts(std::initializer_list<const char*> list) {
  return std::vector<std::string>(list.begin(), list.end());
}

}  // namespace match_fixture
