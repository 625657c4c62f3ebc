// The game data shared by the client and the server: cards and their effects, round abilities,
// table mutations, profiles, inventory, market, chat and the asset bundle.
//
// Plain values with public fields. The field order of every record and the variant order of every
// enum is the order on the wire and must not change. Enums with payloads are structs holding a
// std::variant `v` of one small struct per variant; the variant index is the wire tag. Each type is
// described once with the macros of reflect.hpp, which gives it equality, the wire codec
// (protocol/codec.hpp) and its debug text form (debug_string) without per-type code.
//
// Naming of payload fields: a variant with a single payload value calls it `value` only in the
// packet catalogue; here every payload field has a name saying what it holds.
#pragma once

#include <compare>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include <boost/unordered/unordered_flat_map.hpp>

#include "debug_text.hpp"
#include "enum_set.hpp"
#include "reflect.hpp"
#include "text_hash.hpp"

namespace common {

// ---------------------------------------------------------------------------------------------
// Byte strings

// An immutable byte string. Copies share the bytes. A decoded `Bytes` may be a view into the
// buffer it was decoded from, which it then keeps alive, so that megabytes of texture data are not
// copied out of a received frame. Equality compares content.
class Bytes {
 public:
  static constexpr reflect::Shape kShape = reflect::Shape::Blob;

  Bytes() noexcept = default;
  Bytes(std::vector<std::uint8_t> bytes);  // takes ownership, no copy
  Bytes(std::initializer_list<std::uint8_t> bytes);

  static Bytes copy_of(std::span<const std::uint8_t> bytes);
  // A view of `bytes`, which must lie in memory that `owner` keeps alive.
  static Bytes view(std::shared_ptr<const void> owner, std::span<const std::uint8_t> bytes) noexcept;

  const std::uint8_t* data() const noexcept { return data_.get(); }
  std::size_t size() const noexcept { return size_; }
  bool empty() const noexcept { return size_ == 0; }
  std::span<const std::uint8_t> span() const noexcept { return {data_.get(), size_}; }
  operator std::span<const std::uint8_t>() const noexcept { return span(); }
  const std::uint8_t* begin() const noexcept { return data_.get(); }
  const std::uint8_t* end() const noexcept { return data_.get() + size_; }
  std::uint8_t operator[](std::size_t i) const noexcept { return data_.get()[i]; }
  std::vector<std::uint8_t> to_vector() const { return {begin(), end()}; }

  friend bool operator==(const Bytes& a, const Bytes& b) noexcept;

 private:
  std::shared_ptr<const std::uint8_t> data_;
  std::size_t size_ = 0;
};

// ---------------------------------------------------------------------------------------------
// Identifiers and small wrappers

// A string identifier of a card type, item type, player, game or market lot.
struct Id {
  static constexpr reflect::Shape kShape = reflect::Shape::Newtype;
  std::string value;

  Id() = default;
  Id(std::string v) : value(std::move(v)) {}
  Id(std::string_view v) : value(v) {}
  Id(const char* v) : value(v) {}

  const std::string& str() const noexcept { return value; }
  bool operator==(const Id&) const = default;
  std::strong_ordering operator<=>(const Id&) const = default;  // byte-wise
  bool operator==(std::string_view other) const noexcept { return value == other; }
  bool operator==(const std::string& other) const noexcept { return value == other; }
  bool operator==(const char* other) const noexcept { return value == other; }
};

// The tier of a card or item.
struct Tier {
  static constexpr reflect::Shape kShape = reflect::Shape::Newtype;
  std::int16_t value = 0;

  constexpr Tier() = default;
  constexpr Tier(std::int16_t v) : value(v) {}
  bool operator==(const Tier&) const = default;
  std::strong_ordering operator<=>(const Tier&) const = default;
};

// ---------------------------------------------------------------------------------------------
// Plain enums

GILDRAKE_ENUM(Rarity, Normal, Rare, Epic, Legendary)
GILDRAKE_ENUM(CardKind, Special, Demon, Human, Orc, Dragon, Magical, Peasant, Royal, Dead, Elf, Hero)
GILDRAKE_ENUM(EffectTrigger, OnPlay, OnEnemyPlay, EachTurn, OnTouch, OnRoundStart, EachTurnCalculate)
GILDRAKE_ENUM(MarketSort, NoSort, Price, Name, Seller)
GILDRAKE_ENUM(SortDirection, Desc, Asc)
GILDRAKE_ENUM(MarketError, NoGold, NoGood, NoBuyer, NoSeller, GeneralError)
GILDRAKE_ENUM(ServerSystemMessageKind, VersionMismatch, DeckInvalid, NoGoldForPvp, NotEnoughGold,
              UnableToConnect)
GILDRAKE_ENUM(ServerMessageType, Danger, Info)
GILDRAKE_ENUM(GuiLang, EN, RU, ES, EL)

// The kinds of a card, visited in declaration order.
using KindSet = EnumSet<CardKind>;

// "normal", "rare", "epic", "legendary": the form used in resource names ("card_icon_epic").
std::string_view rarity_text(Rarity rarity) noexcept;

}  // namespace common

// The two hashes below are deliberately not noexcept: libstdc++ then keeps each element's hash in
// its node, so that an insert or lookup does not hash the neighbouring keys of its bucket again.
template <>
struct std::hash<common::Id> {
  std::size_t operator()(const common::Id& id) const { return common::text_hash(id.value); }
};

template <>
struct std::hash<std::pair<common::Id, common::Rarity>> {
  std::size_t operator()(const std::pair<common::Id, common::Rarity>& key) const {
    return common::text_hash(key.first.value, static_cast<std::uint64_t>(key.second));
  }
};

namespace common {

// ---------------------------------------------------------------------------------------------
// Collections with their own names

using IdCollection = std::vector<Id>;
// Ingredient item id and quantity.
using Recipe = std::vector<std::pair<Id, std::uint64_t>>;
// Text key to translated text.
using Translations = std::unordered_map<std::string, std::string>;
// Card counts by (card type id, rarity). One open-addressing table rather than a node per entry:
// an inventory holds hundreds of entries and arrives with every inventory update.
using CardCounts =
    boost::unordered_flat_map<std::pair<Id, Rarity>, std::uint64_t, std::hash<std::pair<Id, Rarity>>>;
// Place, player name, rating.
using LeaderBoardEntry = std::tuple<std::uint64_t, std::string, std::int64_t>;


// ---------------------------------------------------------------------------------------------
// Enums with payloads

// The alternatives of Location.
namespace location_variants {
struct Deck { Id player; GILDRAKE_TUPLE(Deck, player) };
struct Hand { Id player; GILDRAKE_TUPLE(Hand, player) };
struct Row { Id player; GILDRAKE_TUPLE(Row, player) };
struct Void { GILDRAKE_UNIT(Void) };
struct Mouse { GILDRAKE_UNIT(Mouse) };
}  // namespace location_variants

// Where a card is on the table; `player` is the owner.
struct Location {
  using Deck = location_variants::Deck;
  using Hand = location_variants::Hand;
  using Row = location_variants::Row;
  using Void = location_variants::Void;
  using Mouse = location_variants::Mouse;
  GILDRAKE_SUM(Location, Deck, Hand, Row, Void, Mouse)
};

// The alternatives of IncomingCard.
namespace incoming_card_variants {
struct Card { Id id; GILDRAKE_TUPLE(Card, id) };
struct HeroCard { Id id; GILDRAKE_TUPLE(HeroCard, id) };
struct PenaltyCard { GILDRAKE_UNIT(PenaltyCard) };
}  // namespace incoming_card_variants

// What a player plays.
struct IncomingCard {
  using Card = incoming_card_variants::Card;
  using HeroCard = incoming_card_variants::HeroCard;
  using PenaltyCard = incoming_card_variants::PenaltyCard;
  GILDRAKE_SUM(IncomingCard, Card, HeroCard, PenaltyCard)
};

// The alternatives of MarketEntry.
namespace market_entry_variants {
struct Card { Id id; Rarity rarity = Rarity::Normal; GILDRAKE_TUPLE(Card, id, rarity) };
struct Item { Id id; GILDRAKE_TUPLE(Item, id) };
}  // namespace market_entry_variants

// The good of a market lot.
struct MarketEntry {
  using Card = market_entry_variants::Card;
  using Item = market_entry_variants::Item;
  GILDRAKE_SUM(MarketEntry, Card, Item)
};

// The alternatives of GameResult.
namespace game_result_variants {
struct Draw { GILDRAKE_UNIT(Draw) };
struct Winner {
  Id player;
  std::int64_t winner_score = 0;
  std::int64_t other_score = 0;
  GILDRAKE_TUPLE(Winner, player, winner_score, other_score)
};
}  // namespace game_result_variants

// Outcome of a round or game.
struct GameResult {
  using Draw = game_result_variants::Draw;
  using Winner = game_result_variants::Winner;
  GILDRAKE_SUM(GameResult, Draw, Winner)
};

// The alternatives of ChangeCard.
namespace change_card_variants {
struct ModifyAttack { std::int64_t amount = 0; GILDRAKE_TUPLE(ModifyAttack, amount) };
struct ModifyDeBuff { std::int64_t amount = 0; GILDRAKE_TUPLE(ModifyDeBuff, amount) };
struct SetAttack {
  std::int64_t attack = 0;
  std::int64_t attack_buff = 0;
  GILDRAKE_TUPLE(SetAttack, attack, attack_buff)
};
struct SetDeBuff {
  std::int64_t debuff = 0;
  std::int64_t debuff_buff = 0;
  GILDRAKE_TUPLE(SetDeBuff, debuff, debuff_buff)
};
struct ChangeRarity { Rarity rarity = Rarity::Normal; GILDRAKE_TUPLE(ChangeRarity, rarity) };
}  // namespace change_card_variants

// A change applied to one card on the table.
struct ChangeCard {
  using ModifyAttack = change_card_variants::ModifyAttack;
  using ModifyDeBuff = change_card_variants::ModifyDeBuff;
  using SetAttack = change_card_variants::SetAttack;
  using SetDeBuff = change_card_variants::SetDeBuff;
  using ChangeRarity = change_card_variants::ChangeRarity;
  GILDRAKE_SUM(ChangeCard, ModifyAttack, ModifyDeBuff, SetAttack, SetDeBuff, ChangeRarity)
};

// The alternatives of CardEffect.
namespace card_effect_variants {
struct ReturnPlayedToDeck { std::uint64_t count = 0; GILDRAKE_TUPLE(ReturnPlayedToDeck, count) };
struct ReturnHandToDeck { std::uint64_t count = 0; GILDRAKE_TUPLE(ReturnHandToDeck, count) };
struct ExchangePlayed { GILDRAKE_UNIT(ExchangePlayed) };
struct StealFromHand { GILDRAKE_UNIT(StealFromHand) };
struct StealFromDeck { GILDRAKE_UNIT(StealFromDeck) };
struct BuffAllNamed { Id card; std::int64_t amount = 0; GILDRAKE_TUPLE(BuffAllNamed, card, amount) };
struct BuffSameKindAttack { std::int64_t amount = 0; GILDRAKE_TUPLE(BuffSameKindAttack, amount) };
struct BuffSameKindDebuff { std::int64_t amount = 0; GILDRAKE_TUPLE(BuffSameKindDebuff, amount) };
struct BuffRandomAttack {
  std::uint64_t count = 0;
  std::int64_t amount = 0;
  GILDRAKE_TUPLE(BuffRandomAttack, count, amount)
};
struct BuffRandomDebuff {
  std::uint64_t count = 0;
  std::int64_t amount = 0;
  GILDRAKE_TUPLE(BuffRandomDebuff, count, amount)
};
struct AttackFromTotalDebuff { float factor = 0; GILDRAKE_TUPLE(AttackFromTotalDebuff, factor) };
struct DebuffFromTotalAttack { float factor = 0; GILDRAKE_TUPLE(DebuffFromTotalAttack, factor) };
struct DrawCards { std::uint64_t count = 0; GILDRAKE_TUPLE(DrawCards, count) };
struct StealFromHandAndPlay { GILDRAKE_UNIT(StealFromHandAndPlay) };
struct StealFromDeckAndPlay { GILDRAKE_UNIT(StealFromDeckAndPlay) };
struct Summon { Id card; GILDRAKE_TUPLE(Summon, card) };
struct ChanceSummon { Id card; float chance = 0; GILDRAKE_TUPLE(ChanceSummon, card, chance) };
struct ChanceBuffKindAttack {
  CardKind kind = CardKind::Special;
  std::int64_t amount = 0;
  float chance = 0;
  GILDRAKE_TUPLE(ChanceBuffKindAttack, kind, amount, chance)
};
struct ChanceBuffKindDebuff {
  CardKind kind = CardKind::Special;
  std::int64_t amount = 0;
  float chance = 0;
  GILDRAKE_TUPLE(ChanceBuffKindDebuff, kind, amount, chance)
};
struct BuffSelfAttackPerKind {
  CardKind kind = CardKind::Special;
  std::int64_t amount = 0;
  GILDRAKE_TUPLE(BuffSelfAttackPerKind, kind, amount)
};
struct BuffSelfDebuffPerKind {
  CardKind kind = CardKind::Special;
  std::int64_t amount = 0;
  GILDRAKE_TUPLE(BuffSelfDebuffPerKind, kind, amount)
};
struct BuffSelfAttackPerEnemyKind {
  CardKind kind = CardKind::Special;
  std::int64_t amount = 0;
  GILDRAKE_TUPLE(BuffSelfAttackPerEnemyKind, kind, amount)
};
struct BuffSelfDebuffPerEnemyKind {
  CardKind kind = CardKind::Special;
  std::int64_t amount = 0;
  GILDRAKE_TUPLE(BuffSelfDebuffPerEnemyKind, kind, amount)
};
struct BuffSelfAttackPerEnemyCard {
  std::int64_t amount = 0;
  GILDRAKE_TUPLE(BuffSelfAttackPerEnemyCard, amount)
};
struct BuffSelfDebuffPerEnemyCard {
  std::int64_t amount = 0;
  GILDRAKE_TUPLE(BuffSelfDebuffPerEnemyCard, amount)
};
struct ChanceBuffSelfAttack {
  std::int64_t amount = 0;
  float chance = 0;
  GILDRAKE_TUPLE(ChanceBuffSelfAttack, amount, chance)
};
struct ChanceBuffSelfDebuff {
  std::int64_t amount = 0;
  float chance = 0;
  GILDRAKE_TUPLE(ChanceBuffSelfDebuff, amount, chance)
};
struct ChanceChangeRarity {
  Rarity rarity = Rarity::Normal;
  float chance = 0;
  GILDRAKE_TUPLE(ChanceChangeRarity, rarity, chance)
};
struct MultiplyBank { float factor = 0; GILDRAKE_TUPLE(MultiplyBank, factor) };
}  // namespace card_effect_variants

// The effect printed on a card. `chance` is in percent, `factor` a multiplier.
struct CardEffect {
  using ReturnPlayedToDeck = card_effect_variants::ReturnPlayedToDeck;
  using ReturnHandToDeck = card_effect_variants::ReturnHandToDeck;
  using ExchangePlayed = card_effect_variants::ExchangePlayed;
  using StealFromHand = card_effect_variants::StealFromHand;
  using StealFromDeck = card_effect_variants::StealFromDeck;
  using BuffAllNamed = card_effect_variants::BuffAllNamed;
  using BuffSameKindAttack = card_effect_variants::BuffSameKindAttack;
  using BuffSameKindDebuff = card_effect_variants::BuffSameKindDebuff;
  using BuffRandomAttack = card_effect_variants::BuffRandomAttack;
  using BuffRandomDebuff = card_effect_variants::BuffRandomDebuff;
  using AttackFromTotalDebuff = card_effect_variants::AttackFromTotalDebuff;
  using DebuffFromTotalAttack = card_effect_variants::DebuffFromTotalAttack;
  using DrawCards = card_effect_variants::DrawCards;
  using StealFromHandAndPlay = card_effect_variants::StealFromHandAndPlay;
  using StealFromDeckAndPlay = card_effect_variants::StealFromDeckAndPlay;
  using Summon = card_effect_variants::Summon;
  using ChanceSummon = card_effect_variants::ChanceSummon;
  using ChanceBuffKindAttack = card_effect_variants::ChanceBuffKindAttack;
  using ChanceBuffKindDebuff = card_effect_variants::ChanceBuffKindDebuff;
  using BuffSelfAttackPerKind = card_effect_variants::BuffSelfAttackPerKind;
  using BuffSelfDebuffPerKind = card_effect_variants::BuffSelfDebuffPerKind;
  using BuffSelfAttackPerEnemyKind = card_effect_variants::BuffSelfAttackPerEnemyKind;
  using BuffSelfDebuffPerEnemyKind = card_effect_variants::BuffSelfDebuffPerEnemyKind;
  using BuffSelfAttackPerEnemyCard = card_effect_variants::BuffSelfAttackPerEnemyCard;
  using BuffSelfDebuffPerEnemyCard = card_effect_variants::BuffSelfDebuffPerEnemyCard;
  using ChanceBuffSelfAttack = card_effect_variants::ChanceBuffSelfAttack;
  using ChanceBuffSelfDebuff = card_effect_variants::ChanceBuffSelfDebuff;
  using ChanceChangeRarity = card_effect_variants::ChanceChangeRarity;
  using MultiplyBank = card_effect_variants::MultiplyBank;
  GILDRAKE_SUM(CardEffect, ReturnPlayedToDeck, ReturnHandToDeck, ExchangePlayed, StealFromHand,
               StealFromDeck, BuffAllNamed, BuffSameKindAttack, BuffSameKindDebuff, BuffRandomAttack,
               BuffRandomDebuff, AttackFromTotalDebuff, DebuffFromTotalAttack, DrawCards,
               StealFromHandAndPlay, StealFromDeckAndPlay, Summon, ChanceSummon, ChanceBuffKindAttack,
               ChanceBuffKindDebuff, BuffSelfAttackPerKind, BuffSelfDebuffPerKind,
               BuffSelfAttackPerEnemyKind, BuffSelfDebuffPerEnemyKind, BuffSelfAttackPerEnemyCard,
               BuffSelfDebuffPerEnemyCard, ChanceBuffSelfAttack, ChanceBuffSelfDebuff,
               ChanceChangeRarity, MultiplyBank)
};

// The alternatives of RoundAbility.
namespace round_ability_variants {
struct BuffAttackRandomCard { std::int64_t amount = 0; GILDRAKE_TUPLE(BuffAttackRandomCard, amount) };
struct BuffDebuffRandomCard { std::int64_t amount = 0; GILDRAKE_TUPLE(BuffDebuffRandomCard, amount) };
struct BuffAttackKind {
  CardKind kind = CardKind::Special;
  std::int64_t amount = 0;
  GILDRAKE_TUPLE(BuffAttackKind, kind, amount)
};
struct BuffDebuffKind {
  CardKind kind = CardKind::Special;
  std::int64_t amount = 0;
  GILDRAKE_TUPLE(BuffDebuffKind, kind, amount)
};
struct MultiplyBank { float factor = 0; GILDRAKE_TUPLE(MultiplyBank, factor) };
struct DrawCardsToHands { std::uint64_t count = 0; GILDRAKE_TUPLE(DrawCardsToHands, count) };
struct ReduceHands { std::uint64_t count = 0; GILDRAKE_TUPLE(ReduceHands, count) };
struct ReduceDecks { std::uint64_t count = 0; GILDRAKE_TUPLE(ReduceDecks, count) };
struct BuffAttackTier { Tier tier; std::int64_t amount = 0; GILDRAKE_TUPLE(BuffAttackTier, tier, amount) };
struct BuffDebuffTier { Tier tier; std::int64_t amount = 0; GILDRAKE_TUPLE(BuffDebuffTier, tier, amount) };
struct SetAttackKind {
  CardKind kind = CardKind::Special;
  std::int64_t amount = 0;
  GILDRAKE_TUPLE(SetAttackKind, kind, amount)
};
struct SetDebuffKind {
  CardKind kind = CardKind::Special;
  std::int64_t amount = 0;
  GILDRAKE_TUPLE(SetDebuffKind, kind, amount)
};
struct DrawCardsIfScoreReached {
  std::int64_t score = 0;
  std::uint64_t count = 0;
  GILDRAKE_TUPLE(DrawCardsIfScoreReached, score, count)
};
struct SummonCardIfScoreReached {
  std::int64_t score = 0;
  std::pair<Id, Rarity> card;
  GILDRAKE_TUPLE(SummonCardIfScoreReached, score, card)
};
}  // namespace round_ability_variants

// The rule that holds for one round of a match.
struct RoundAbility {
  using BuffAttackRandomCard = round_ability_variants::BuffAttackRandomCard;
  using BuffDebuffRandomCard = round_ability_variants::BuffDebuffRandomCard;
  using BuffAttackKind = round_ability_variants::BuffAttackKind;
  using BuffDebuffKind = round_ability_variants::BuffDebuffKind;
  using MultiplyBank = round_ability_variants::MultiplyBank;
  using DrawCardsToHands = round_ability_variants::DrawCardsToHands;
  using ReduceHands = round_ability_variants::ReduceHands;
  using ReduceDecks = round_ability_variants::ReduceDecks;
  using BuffAttackTier = round_ability_variants::BuffAttackTier;
  using BuffDebuffTier = round_ability_variants::BuffDebuffTier;
  using SetAttackKind = round_ability_variants::SetAttackKind;
  using SetDebuffKind = round_ability_variants::SetDebuffKind;
  using DrawCardsIfScoreReached = round_ability_variants::DrawCardsIfScoreReached;
  using SummonCardIfScoreReached = round_ability_variants::SummonCardIfScoreReached;
  GILDRAKE_SUM(RoundAbility, BuffAttackRandomCard, BuffDebuffRandomCard, BuffAttackKind, BuffDebuffKind,
               MultiplyBank, DrawCardsToHands, ReduceHands, ReduceDecks, BuffAttackTier, BuffDebuffTier,
               SetAttackKind, SetDebuffKind, DrawCardsIfScoreReached, SummonCardIfScoreReached)
};

// ---------------------------------------------------------------------------------------------
// Card

struct Card {
  Id id;
  std::int64_t attack = 0;
  std::int64_t attack_buff = 0;
  std::vector<Id> attack_ids;
  std::int64_t debuff = 0;
  std::int64_t debuff_buff = 0;
  std::vector<Id> debuff_ids;
  Rarity rarity = Rarity::Normal;
  std::optional<std::string> text;  // display name; without it the name comes from `id`
  std::optional<CardEffect> effect;
  std::optional<EffectTrigger> trigger;
  Tier tier;
  KindSet kinds;
  std::optional<Recipe> recipe;
  std::optional<bool> extra_flag;
  bool listed = false;
  GILDRAKE_RECORD(Card, id, attack, attack_buff, attack_ids, debuff, debuff_buff, debuff_ids, rarity, text,
                  effect, trigger, tier, kinds, recipe, extra_flag, listed)
};

// The alternatives of GameMutation.
namespace game_mutation_variants {
struct ChangeHandCard { Id card; ChangeCard change; GILDRAKE_TUPLE(ChangeHandCard, card, change) };
struct ChangePlayedCard { Id card; ChangeCard change; GILDRAKE_TUPLE(ChangePlayedCard, card, change) };
struct MoveCard { Id card; Location to; GILDRAKE_TUPLE(MoveCard, card, to) };
struct MoveCardReveal {
  Id card;
  Card data;
  Location to;
  GILDRAKE_TUPLE(MoveCardReveal, card, data, to)
};
struct DestroyCard { Id card; GILDRAKE_TUPLE(DestroyCard, card) };
struct SpawnCard {
  Id card;
  Card data;
  Location to;
  Location from;
  GILDRAKE_TUPLE(SpawnCard, card, data, to, from)
};
struct SwapPlayedCard { Id first; Id second; GILDRAKE_TUPLE(SwapPlayedCard, first, second) };
struct NewBank { std::int64_t bank = 0; GILDRAKE_TUPLE(NewBank, bank) };
struct ApplyEffectNext {
  Id first;
  Id second;
  Card data;
  GILDRAKE_TUPLE(ApplyEffectNext, first, second, data)
};
}  // namespace game_mutation_variants

// One step of a table update sent by the server.
struct GameMutation {
  using ChangeHandCard = game_mutation_variants::ChangeHandCard;
  using ChangePlayedCard = game_mutation_variants::ChangePlayedCard;
  using MoveCard = game_mutation_variants::MoveCard;
  using MoveCardReveal = game_mutation_variants::MoveCardReveal;
  using DestroyCard = game_mutation_variants::DestroyCard;
  using SpawnCard = game_mutation_variants::SpawnCard;
  using SwapPlayedCard = game_mutation_variants::SwapPlayedCard;
  using NewBank = game_mutation_variants::NewBank;
  using ApplyEffectNext = game_mutation_variants::ApplyEffectNext;
  GILDRAKE_SUM(GameMutation, ChangeHandCard, ChangePlayedCard, MoveCard, MoveCardReveal, DestroyCard, SpawnCard,
               SwapPlayedCard, NewBank, ApplyEffectNext)
};

// ---------------------------------------------------------------------------------------------
// Items and inventory

struct Item {
  Id ty;
  Tier tier;
  std::optional<Recipe> recipe;
  GILDRAKE_RECORD(Item, ty, tier, recipe)
};

struct ItemStack {
  Item item;
  std::uint64_t num = 0;
  GILDRAKE_RECORD(ItemStack, item, num)
};

// `map` (item type id to count) is kept in step with `vec`.
struct ItemCollection {
  std::vector<ItemStack> vec;
  std::unordered_map<Id, std::uint64_t> map;
  GILDRAKE_RECORD(ItemCollection, vec, map)
};

// Debug form: JSON text (see debug_write below).
struct PlayerInventory {
  Id id;
  CardCounts deck;
  CardCounts cards;
  ItemCollection items;
  bool is_fresh = false;
  std::int64_t updated = 0;
  GILDRAKE_RECORD(PlayerInventory, id, deck, cards, items, is_fresh, updated)
};

// ---------------------------------------------------------------------------------------------
// Profiles

struct PlayerPublicProfile {
  Id id;
  std::string name;
  std::int64_t rating = 0;
  std::uint64_t games = 0;
  std::uint64_t wins = 0;
  std::uint64_t loses = 0;
  GILDRAKE_RECORD(PlayerPublicProfile, id, name, rating, games, wins, loses)
};

// `public` is a C++ keyword, hence `public_profile`; its wire position is unchanged.
struct PlayerProfile {
  Id id;
  std::int64_t gold = 0;
  std::int64_t last_poor_bonus = 0;
  bool is_fresh = false;
  PlayerPublicProfile public_profile;
  std::string key;  // secret login key
  static constexpr std::string_view kMasked = "key";
  GILDRAKE_RECORD(PlayerProfile, id, gold, last_poor_bonus, is_fresh, public_profile, key)
};

// ---------------------------------------------------------------------------------------------
// Market

// Default: page 0, no sort, descending, no search text.
struct MarketFilter {
  std::uint64_t page = 0;
  MarketSort sort = MarketSort::NoSort;
  SortDirection dir = SortDirection::Desc;
  std::optional<std::string> search;
  GILDRAKE_RECORD(MarketFilter, page, sort, dir, search)
};

struct SellRequestMessage {
  MarketEntry entry;
  std::int64_t price = 0;
  std::uint64_t q = 0;
  std::uint64_t interval_hours = 0;
  GILDRAKE_RECORD(SellRequestMessage, entry, price, q, interval_hours)
};

// `aux_text` is sent back as the first id of MarketBuy.
struct MarketLot {
  Id id;
  MarketEntry entry;
  std::int64_t price = 0;
  std::uint64_t q = 0;
  std::string seller_name;
  std::string aux_text;
  std::uint64_t aux_number = 0;
  GILDRAKE_RECORD(MarketLot, id, entry, price, q, seller_name, aux_text, aux_number)
};

// ---------------------------------------------------------------------------------------------
// Chat and match messages

struct ChatMessage {
  Id pid;
  std::int64_t ts = 0;  // milliseconds since 1970-01-01 UTC
  std::string text;
  GILDRAKE_RECORD(ChatMessage, pid, ts, text)
};

struct GameNextTurnMessage {
  Id pid;
  std::int64_t move_end = 0;  // milliseconds since 1970-01-01 UTC
  GILDRAKE_RECORD(GameNextTurnMessage, pid, move_end)
};

struct GamePlayerBidMessage {
  Id id;
  std::int64_t bid = 0;
  GILDRAKE_RECORD(GamePlayerBidMessage, id, bid)
};

struct GameFoundMessage {
  Id id;
  std::unordered_map<Id, PlayerPublicProfile> profiles;
  std::int64_t bid_timeout = 0;  // seconds
  GILDRAKE_RECORD(GameFoundMessage, id, profiles, bid_timeout)
};

struct GameStartedMessage {
  Id id;
  GameNextTurnMessage turn;
  std::int64_t bank = 0;
  Id enemy_id;
  Id player_id;
  RoundAbility round_ability;
  std::optional<std::pair<Id, Card>> player_hero;
  GILDRAKE_RECORD(GameStartedMessage, id, turn, bank, enemy_id, player_id, round_ability, player_hero)
};

// Cards with their instance ids.
struct CardCollection {
  std::unordered_map<Id, Card> map;
  std::vector<Card> vec;
  GILDRAKE_RECORD(CardCollection, map, vec)
};

struct GameRoundStartMessage {
  CardCollection player_hand;
  CardCollection player_deck;
  IdCollection enemy_hand;
  IdCollection enemy_deck;
  RoundAbility round_ability;
  GILDRAKE_RECORD(GameRoundStartMessage, player_hand, player_deck, enemy_hand, enemy_deck, round_ability)
};

struct GameFinishedMessage {
  std::optional<PlayerPublicProfile> winner;
  GameResult result;
  std::vector<ItemStack> items;  // rewards
  std::int64_t rating_change = 0;
  std::int64_t gold = 0;
  GILDRAKE_RECORD(GameFinishedMessage, winner, result, items, rating_change, gold)
};

// ---------------------------------------------------------------------------------------------
// Asset bundle and connection messages

// Textures are PNG files, sounds Ogg Vorbis files, each under its resource name.
struct AssetsFile {
  std::vector<std::pair<std::string, Bytes>> textures;
  std::vector<std::pair<std::string, Bytes>> sounds;
  std::unordered_map<GuiLang, Translations> translations;
  GILDRAKE_RECORD(AssetsFile, textures, sounds, translations)
};

struct InitRequestMessage {
  std::string client_version;
  std::uint32_t assets_crc = 0;
  GILDRAKE_RECORD(InitRequestMessage, client_version, assets_crc)
};

struct InitResponseMessage {
  std::optional<AssetsFile> assets;
  std::uint32_t assets_crc = 0;
  GILDRAKE_RECORD(InitResponseMessage, assets, assets_crc)
};

struct HandshakeMessage {
  std::optional<Id> pid;
  std::optional<std::string> key;  // secret login key
  std::optional<std::string> name;
  static constexpr std::string_view kMasked = "key";
  GILDRAKE_RECORD(HandshakeMessage, pid, key, name)
};

// Debug form: "(cards: N)".
struct ServerSettingsMessage {
  std::vector<Card> cards;
  std::vector<Item> items;
  bool is_admin = false;
  GILDRAKE_RECORD(ServerSettingsMessage, cards, items, is_admin)
};

// Debug forms that differ from the generic one.
void debug_write(std::string& out, const PlayerInventory& inventory);
void debug_write(std::string& out, const ServerSettingsMessage& settings);

}  // namespace common
