// Shared data model: variant order (the wire tags), round trips of every enum variant, map and
// set order independence, repeated map keys, large maps, byte strings, the rarity text form and
// the debug text forms.
#include "common.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <set>
#include <string>
#include <string_view>
#include <tuple>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

#include "protocol/codec.hpp"

namespace model_test {

using namespace common;
using common::protocol::decode_value;
using common::protocol::encode_value;
using Buffer = std::vector<std::uint8_t>;

// Encodes one value into a fresh buffer for whole-value round trips.
template <class T>
Buffer encode(const T& value) {
  Buffer out;
  encode_value(value, out);
  return out;
}

// Yields the kName of each alternative of Sum::Variant in index order, so a name's position in the
// list is the tag it is sent with.
template <class Sum, std::size_t... I>
std::vector<std::string_view> variant_names(std::index_sequence<I...>) {
  return {std::variant_alternative_t<I, typename Sum::Variant>::kName...};
}
template <class Sum>
std::vector<std::string_view> variant_names() {
  return variant_names<Sum>(std::make_index_sequence<std::variant_size_v<typename Sum::Variant>>{});
}
// Copies the reflected enumerator names of E, in the order reflect::enum_names holds them, into a
// comparable vector.
template <class E>
std::vector<std::string_view> enum_names() {
  const auto& names = reflect::enum_names<E>;
  return {names.begin(), names.end()};
}

using Names = std::vector<std::string_view>;

// Pins declaration order. Inserting, removing or reordering an alternative changes the number
// every later alternative is sent as, so the two sides would read each other's data wrongly.
// Change these lists only together with the wire format.
TEST(Model, VariantOrderIsTheWireOrder) {
  EXPECT_EQ(enum_names<Rarity>(), (Names{"Normal", "Rare", "Epic", "Legendary"}));
  EXPECT_EQ(enum_names<CardKind>(), (Names{"Special", "Demon", "Human", "Orc", "Dragon", "Magical", "Peasant",
                                           "Royal", "Dead", "Elf", "Hero"}));
  EXPECT_EQ(enum_names<EffectTrigger>(),
            (Names{"OnPlay", "OnEnemyPlay", "EachTurn", "OnTouch", "OnRoundStart", "EachTurnCalculate"}));
  EXPECT_EQ(enum_names<MarketSort>(), (Names{"NoSort", "Price", "Name", "Seller"}));
  EXPECT_EQ(enum_names<SortDirection>(), (Names{"Desc", "Asc"}));
  EXPECT_EQ(enum_names<MarketError>(), (Names{"NoGold", "NoGood", "NoBuyer", "NoSeller", "GeneralError"}));
  EXPECT_EQ(enum_names<ServerSystemMessageKind>(),
            (Names{"VersionMismatch", "DeckInvalid", "NoGoldForPvp", "NotEnoughGold", "UnableToConnect"}));
  EXPECT_EQ(enum_names<ServerMessageType>(), (Names{"Danger", "Info"}));
  EXPECT_EQ(enum_names<GuiLang>(), (Names{"EN", "RU", "ES", "EL"}));

  EXPECT_EQ(variant_names<Location>(), (Names{"Deck", "Hand", "Row", "Void", "Mouse"}));
  EXPECT_EQ(variant_names<IncomingCard>(), (Names{"Card", "HeroCard", "PenaltyCard"}));
  EXPECT_EQ(variant_names<MarketEntry>(), (Names{"Card", "Item"}));
  EXPECT_EQ(variant_names<GameResult>(), (Names{"Draw", "Winner"}));
  EXPECT_EQ(variant_names<ChangeCard>(),
            (Names{"ModifyAttack", "ModifyDeBuff", "SetAttack", "SetDeBuff", "ChangeRarity"}));
  EXPECT_EQ(variant_names<GameMutation>(),
            (Names{"ChangeHandCard", "ChangePlayedCard", "MoveCard", "MoveCardReveal", "DestroyCard", "SpawnCard",
                   "SwapPlayedCard", "NewBank", "ApplyEffectNext"}));
  EXPECT_EQ(variant_names<RoundAbility>(),
            (Names{"BuffAttackRandomCard", "BuffDebuffRandomCard", "BuffAttackKind", "BuffDebuffKind", "MultiplyBank",
                   "DrawCardsToHands", "ReduceHands", "ReduceDecks", "BuffAttackTier", "BuffDebuffTier",
                   "SetAttackKind", "SetDebuffKind", "DrawCardsIfScoreReached", "SummonCardIfScoreReached"}));
  EXPECT_EQ(variant_names<CardEffect>(),
            (Names{"ReturnPlayedToDeck",
                   "ReturnHandToDeck",
                   "ExchangePlayed",
                   "StealFromHand",
                   "StealFromDeck",
                   "BuffAllNamed",
                   "BuffSameKindAttack",
                   "BuffSameKindDebuff",
                   "BuffRandomAttack",
                   "BuffRandomDebuff",
                   "AttackFromTotalDebuff",
                   "DebuffFromTotalAttack",
                   "DrawCards",
                   "StealFromHandAndPlay",
                   "StealFromDeckAndPlay",
                   "Summon",
                   "ChanceSummon",
                   "ChanceBuffKindAttack",
                   "ChanceBuffKindDebuff",
                   "BuffSelfAttackPerKind",
                   "BuffSelfDebuffPerKind",
                   "BuffSelfAttackPerEnemyKind",
                   "BuffSelfDebuffPerEnemyKind",
                   "BuffSelfAttackPerEnemyCard",
                   "BuffSelfDebuffPerEnemyCard",
                   "ChanceBuffSelfAttack",
                   "ChanceBuffSelfDebuff",
                   "ChanceChangeRarity",
                   "MultiplyBank"}));
}

// Sets every field, including negative buffs, several ids, three kinds, a recipe and a trigger, so
// a round trip that drops or swaps any of them fails. The trigger test below resets only the
// trigger.
Card sample_card() {
  Card card;
  card.id = "Knight";
  card.attack = 7;
  card.attack_buff = -2;
  card.attack_ids = {"c1"};
  card.debuff = 3;
  card.debuff_buff = 1;
  card.debuff_ids = {"c2", "c3"};
  card.rarity = Rarity::Rare;
  card.text = "Knight of Ash";
  card.effect = CardEffect::BuffRandomAttack{2, 5};
  card.trigger = EffectTrigger::OnPlay;
  card.tier = Tier{2};
  card.kinds = {CardKind::Human, CardKind::Royal, CardKind::Hero};
  card.recipe = Recipe{{"iron", 3}, {"wood", 400}};
  card.extra_flag = false;
  card.listed = true;
  return card;
}

// Every variant of every enum with a payload, each decoded back equal and with its index as tag.
template <class Sum>
void expect_all_variants_round_trip(const std::vector<Sum>& samples) {
  // Collects the indices the samples cover; the final check fails if any alternative has no
  // sample, so adding one without a sample breaks this test.
  std::set<std::size_t> seen;
  for (const Sum& sample : samples) {
    SCOPED_TRACE(debug_string(sample));
    seen.insert(sample.index());
    const Buffer bytes = encode(sample);
    ASSERT_FALSE(bytes.empty());
    EXPECT_EQ(bytes[0], sample.index());
    // decode_value returns either the value or an error whose text is printed on failure.
    auto decoded = decode_value<Sum>(bytes);
    ASSERT_TRUE(decoded.has_value()) << decoded.error().text();
    EXPECT_EQ(*decoded, sample);
  }
  EXPECT_EQ(seen.size(), std::variant_size_v<typename Sum::Variant>) << "a variant has no sample";
}

TEST(Model, EveryEnumVariantRoundTrips) {
  using CE = CardEffect;
  // The payloads use negative numbers, fractional floats and card kinds, so signed, float and enum
  // fields inside alternatives are all exercised.
  expect_all_variants_round_trip<CardEffect>({
      CE::ReturnPlayedToDeck{2}, CE::ReturnHandToDeck{3}, CE::ExchangePlayed{}, CE::StealFromHand{},
      CE::StealFromDeck{}, CE::BuffAllNamed{"Knight", -4}, CE::BuffSameKindAttack{5}, CE::BuffSameKindDebuff{-6},
      CE::BuffRandomAttack{7, 8}, CE::BuffRandomDebuff{9, -10}, CE::AttackFromTotalDebuff{0.5f},
      CE::DebuffFromTotalAttack{2.25f}, CE::DrawCards{11}, CE::StealFromHandAndPlay{}, CE::StealFromDeckAndPlay{},
      CE::Summon{"Squire"}, CE::ChanceSummon{"Squire", 33.5f}, CE::ChanceBuffKindAttack{CardKind::Orc, 12, 50.0f},
      CE::ChanceBuffKindDebuff{CardKind::Elf, -13, 1.0f}, CE::BuffSelfAttackPerKind{CardKind::Dead, 14},
      CE::BuffSelfDebuffPerKind{CardKind::Demon, 15}, CE::BuffSelfAttackPerEnemyKind{CardKind::Dragon, 16},
      CE::BuffSelfDebuffPerEnemyKind{CardKind::Magical, 17}, CE::BuffSelfAttackPerEnemyCard{18},
      CE::BuffSelfDebuffPerEnemyCard{19}, CE::ChanceBuffSelfAttack{20, 75.0f}, CE::ChanceBuffSelfDebuff{21, 5.5f},
      CE::ChanceChangeRarity{Rarity::Legendary, 10.0f}, CE::MultiplyBank{1.5f},
  });
  using RA = RoundAbility;
  // Every RoundAbility alternative appears once, including a negative tier and a nested (id,
  // rarity) pair.
  expect_all_variants_round_trip<RoundAbility>({
      RA::BuffAttackRandomCard{1}, RA::BuffDebuffRandomCard{-2}, RA::BuffAttackKind{CardKind::Peasant, 3},
      RA::BuffDebuffKind{CardKind::Royal, 4}, RA::MultiplyBank{2.0f}, RA::DrawCardsToHands{5}, RA::ReduceHands{6},
      RA::ReduceDecks{7}, RA::BuffAttackTier{Tier{-1}, 8}, RA::BuffDebuffTier{Tier{3}, 9},
      RA::SetAttackKind{CardKind::Special, 10}, RA::SetDebuffKind{CardKind::Hero, 11},
      RA::DrawCardsIfScoreReached{-12, 13}, RA::SummonCardIfScoreReached{14, {"Dragon", Rarity::Epic}},
  });
  using GM = GameMutation;
  // Three of the mutations embed the full sample card, and one carries two locations, so nested
  // records round-trip inside an alternative.
  expect_all_variants_round_trip<GameMutation>({
      GM::ChangeHandCard{"c1", ChangeCard::ModifyAttack{3}},
      GM::ChangePlayedCard{"c2", ChangeCard::SetDeBuff{4, -5}},
      GM::MoveCard{"c3", Location::Hand{"p1"}},
      GM::MoveCardReveal{"c4", sample_card(), Location::Row{"p2"}},
      GM::DestroyCard{"c5"},
      GM::SpawnCard{"c6", sample_card(), Location::Deck{"p1"}, Location::Void{}},
      GM::SwapPlayedCard{"c7", "c8"},
      GM::NewBank{250},
      GM::ApplyEffectNext{"c9", "c10", sample_card()},
  });
  expect_all_variants_round_trip<ChangeCard>({ChangeCard::ModifyAttack{-1}, ChangeCard::ModifyDeBuff{2},
                                              ChangeCard::SetAttack{3, 4}, ChangeCard::SetDeBuff{5, 6},
                                              ChangeCard::ChangeRarity{Rarity::Epic}});
  expect_all_variants_round_trip<Location>({Location::Deck{"a"}, Location::Hand{"b"}, Location::Row{"c"},
                                            Location::Void{}, Location::Mouse{}});
  expect_all_variants_round_trip<IncomingCard>(
      {IncomingCard::Card{"x"}, IncomingCard::HeroCard{"y"}, IncomingCard::PenaltyCard{}});
  expect_all_variants_round_trip<MarketEntry>({MarketEntry::Card{"x", Rarity::Rare}, MarketEntry::Item{"iron"}});
  expect_all_variants_round_trip<GameResult>({GameResult::Draw{}, GameResult::Winner{"p1", 40, 38}});
}

// An effect with no trigger must come back unchanged: still no trigger and the same effect.
TEST(Model, CardWithEffectButNoTriggerIsValidOnTheWire) {
  Card card = sample_card();
  card.trigger.reset();
  auto decoded = decode_value<Card>(encode(card));
  ASSERT_TRUE(decoded.has_value());
  EXPECT_EQ(*decoded, card);
  EXPECT_FALSE(decoded->trigger.has_value());
}

// The same map sent in two different iteration orders decodes to equal values.
TEST(Model, MapsAndSetsDecodeEqualInAnyOrder) {
  const std::vector<std::pair<std::pair<Id, Rarity>, std::uint64_t>> entries = {
      {{"Knight", Rarity::Normal}, 3}, {{"Knight", Rarity::Epic}, 1}, {{"Dragon", Rarity::Rare}, 2}};
  // Writes a PlayerInventory by hand, field by field: id, deck, cards, items, is_fresh, updated.
  // This is the same order the JSON test below checks. The deck entries go out forward or
  // reversed.
  auto inventory_bytes = [&](bool reversed) {
    Buffer out;
    encode_value(Id{"p1"}, out);
    encode_value(std::uint64_t{entries.size()}, out);  // deck
    for (std::size_t k = 0; k < entries.size(); ++k) {
      // When reversed, entry n − 1 − k is picked, so the three entries go out last to first.
      const auto& [key, count] = entries[reversed ? entries.size() - 1 - k : k];
      encode_value(key.first, out);
      encode_value(key.second, out);
      encode_value(count, out);
    }
    // An empty cards map, then an empty ItemCollection, is_fresh true and updated 99.
    encode_value(std::uint64_t{0}, out);  // cards
    encode_value(ItemCollection{}, out);
    encode_value(true, out);
    encode_value(std::int64_t{99}, out);
    return out;
  };
  const Buffer forward = inventory_bytes(false);
  const Buffer backward = inventory_bytes(true);
  // The byte strings must differ, or the equality below would prove nothing.
  ASSERT_NE(forward, backward);
  auto a = decode_value<PlayerInventory>(forward);
  auto b = decode_value<PlayerInventory>(backward);
  ASSERT_TRUE(a.has_value() && b.has_value());
  EXPECT_EQ(*a, *b);
  EXPECT_EQ(a->deck.size(), 3u);
  // The two Knight keys differ only in rarity, so keys compare id and rarity together: Knight Epic
  // keeps count 1, not Normal's 3.
  EXPECT_EQ(a->deck.at({"Knight", Rarity::Epic}), 1u);

  // Sets: a default card whose kinds are listed in two orders (the set follows twelve one-byte
  // fields and precedes three more).
  auto card_with_kinds = [](CardKind first, CardKind second) {
    const auto k1 = static_cast<std::uint8_t>(first);
    const auto k2 = static_cast<std::uint8_t>(second);
    return Buffer{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, k1, k2, 0, 0, 0};
  };
  // The same two kinds arrive in both orders, and the decoded set must not depend on that order.
  auto c1 = decode_value<Card>(card_with_kinds(CardKind::Orc, CardKind::Elf));
  auto c2 = decode_value<Card>(card_with_kinds(CardKind::Elf, CardKind::Orc));
  ASSERT_TRUE(c1.has_value() && c2.has_value());
  EXPECT_EQ(*c1, *c2);
  EXPECT_EQ(c1->kinds, (common::KindSet{CardKind::Orc, CardKind::Elf}));
}

// A key sent twice is kept once, with the count sent last.
TEST(Model, RepeatedMapKeyKeepsTheLastValue) {
  // Two deck entries share the key Knight Epic with counts 1 then 5, and two item entries share
  // iron with counts 4 then 7.
  Buffer out;
  encode_value(Id{"p1"}, out);
  encode_value(std::uint64_t{3}, out);  // deck
  using Entry = std::tuple<const char*, Rarity, std::uint64_t>;
  for (const auto& [id, rarity, count] :
       {Entry{"Knight", Rarity::Epic, 1}, Entry{"Dragon", Rarity::Rare, 2}, Entry{"Knight", Rarity::Epic, 5}}) {
    encode_value(Id{id}, out);
    encode_value(rarity, out);
    encode_value(count, out);
  }
  encode_value(std::uint64_t{0}, out);  // cards
  // An ItemCollection goes out as its vec count followed by its map entries.
  encode_value(std::uint64_t{0}, out);  // items.vec
  encode_value(std::uint64_t{2}, out);  // items.map
  for (const std::uint64_t count : {std::uint64_t{4}, std::uint64_t{7}}) {
    encode_value(Id{"iron"}, out);
    encode_value(count, out);
  }
  encode_value(false, out);
  encode_value(std::int64_t{0}, out);

  const auto decoded = decode_value<PlayerInventory>(out);
  ASSERT_TRUE(decoded.has_value()) << decoded.error().text();
  // Three deck entries decode to two keys, with Knight Epic holding 5.
  EXPECT_EQ(decoded->deck, (CardCounts{{{"Knight", Rarity::Epic}, 5}, {{"Dragon", Rarity::Rare}, 2}}));
  EXPECT_EQ(decoded->items.map, (std::unordered_map<Id, std::uint64_t>{{"iron", 7}}));
}

// Hundreds of entries whose ids share prefixes and differ only in rarity: every one survives the
// round trip and is found again by its key.
TEST(Model, LargeCardCountsRoundTrip) {
  // Builds 600 distinct keys: ids Card0 to Card149, each with four rarities. For example, i = 5
  // gives Card1 with rarity value 1 and count 6.
  PlayerInventory inventory;
  inventory.id = "p1";
  for (std::uint64_t i = 0; i < 600; ++i)
    inventory.cards[{Id{"Card" + std::to_string(i / 4)}, static_cast<Rarity>(i % 4)}] = i + 1;
  // Confirms that no two keys collided before encoding.
  ASSERT_EQ(inventory.cards.size(), 600u);

  const auto decoded = decode_value<PlayerInventory>(encode(inventory));
  ASSERT_TRUE(decoded.has_value()) << decoded.error().text();
  EXPECT_EQ(*decoded, inventory);
  // Beyond whole-map equality, each key is looked up again with a freshly built key to show lookup
  // still works after decoding.
  for (std::uint64_t i = 0; i < 600; ++i) {
    const auto found = decoded->cards.find({Id{"Card" + std::to_string(i / 4)}, static_cast<Rarity>(i % 4)});
    ASSERT_NE(found, decoded->cards.end()) << i;
    EXPECT_EQ(found->second, i + 1);
  }
}

// Bytes compare by content and length, and an empty brace list equals an empty vector.
TEST(Model, BytesCompareByContentAndShareOnCopy) {
  const Bytes a{1, 2, 3};
  const Bytes b = Bytes::copy_of(std::vector<std::uint8_t>{1, 2, 3});
  EXPECT_EQ(a, b);
  EXPECT_NE(a, (Bytes{1, 2, 4}));
  EXPECT_NE(a, (Bytes{1, 2}));
  EXPECT_EQ(Bytes{}, Bytes(std::vector<std::uint8_t>{}));
  const Bytes copy = a;
  // A copy points at the same data, so copying shares the buffer.
  EXPECT_EQ(copy.data(), a.data());
  EXPECT_EQ(a.to_vector(), (std::vector<std::uint8_t>{1, 2, 3}));
}

TEST(Model, RarityTextForm) {
  EXPECT_EQ(rarity_text(Rarity::Normal), "normal");
  EXPECT_EQ(rarity_text(Rarity::Rare), "rare");
  EXPECT_EQ(rarity_text(Rarity::Epic), "epic");
  EXPECT_EQ(rarity_text(Rarity::Legendary), "legendary");
}

// Debug text follows one pattern. Alternatives print as Name(fields) or a bare Name, and records
// as Type { field: value }. Optionals print as Some(..) or None, and strings are quoted with inner
// quotes and newlines escaped. Floats keep at least one decimal. Two bytes are listed, while 1000
// bytes shrink to a count.
TEST(ModelDebug, GenericForms) {
  EXPECT_EQ(debug_string(Location{Location::Deck{"p1"}}), "Deck(\"p1\")");
  EXPECT_EQ(debug_string(Location{Location::Void{}}), "Void");
  EXPECT_EQ(debug_string(GameResult{GameResult::Winner{"p1", 3, -1}}), "Winner(\"p1\", 3, -1)");
  EXPECT_EQ(debug_string(RoundAbility{RoundAbility::SummonCardIfScoreReached{40, {"Dragon", Rarity::Epic}}}),
            "SummonCardIfScoreReached(40, (\"Dragon\", Epic))");
  EXPECT_EQ(debug_string(CardEffect{CardEffect::ChanceChangeRarity{Rarity::Rare, 2.0f}}),
            "ChanceChangeRarity(Rare, 2.0)");
  EXPECT_EQ(debug_string(ChatMessage{"p1", 5, "say \"hi\"\n"}),
            "ChatMessage { pid: \"p1\", ts: 5, text: \"say \\\"hi\\\"\\n\" }");
  EXPECT_EQ(debug_string(MarketFilter{}), "MarketFilter { page: 0, sort: NoSort, dir: Desc, search: None }");
  EXPECT_EQ(debug_string(InitRequestMessage{"0.4.3", 0}),
            "InitRequestMessage { client_version: \"0.4.3\", assets_crc: 0 }");
  EXPECT_EQ(debug_string(Item{"iron", Tier{1}, Recipe{{"ore", 2}}}),
            "Item { ty: \"iron\", tier: 1, recipe: Some([(\"ore\", 2)]) }");
  EXPECT_EQ(debug_string(GameFinishedMessage{}),
            "GameFinishedMessage { winner: None, result: Draw, items: [], rating_change: 0, gold: 0 }");
  EXPECT_EQ(debug_string(Bytes{1, 2}), "[1, 2]");
  EXPECT_EQ(debug_string(Bytes(std::vector<std::uint8_t>(1000))), "<1000 bytes>");
  EXPECT_EQ(debug_string(std::optional<float>(0.25f)), "Some(0.25)");
}

// The key prints only as ***, whether stored directly or inside an optional. A missing key still
// prints None, and the other fields print normally.
TEST(ModelDebug, SecretKeysAreMasked) {
  PlayerProfile profile;
  profile.id = "p1";
  profile.key = "hunter2-secret";
  profile.public_profile.name = "Alice";
  const std::string text = debug_string(profile);
  EXPECT_EQ(text.find("hunter2"), std::string::npos) << text;
  EXPECT_NE(text.find("key: ***"), std::string::npos) << text;
  EXPECT_NE(text.find("\"Alice\""), std::string::npos) << text;

  const HandshakeMessage with_key{Id{"p1"}, std::string("hunter2-secret"), std::nullopt};
  EXPECT_EQ(debug_string(with_key), "HandshakeMessage { pid: Some(\"p1\"), key: Some(***), name: None }");
  const HandshakeMessage without_key{std::nullopt, std::nullopt, std::string("Bob")};
  EXPECT_EQ(debug_string(without_key), "HandshakeMessage { pid: None, key: None, name: Some(\"Bob\") }");
}

// Settings print only the number of cards; the items are left out.
TEST(ModelDebug, ServerSettingsShowsOnlyTheCardCount) {
  ServerSettingsMessage settings;
  settings.cards = {sample_card(), sample_card()};
  settings.items = {Item{"iron", Tier{1}, std::nullopt}};
  EXPECT_EQ(debug_string(settings), "(cards: 2)");
}

// The inventory's debug text is JSON. Maps keyed by (id, rarity) become arrays of [[id, rarity],
// count], items.map becomes an object, and an absent recipe becomes null.
TEST(ModelDebug, InventoryIsItsJson) {
  PlayerInventory inventory;
  inventory.id = "p1";
  inventory.deck[{"Knight", Rarity::Epic}] = 2;
  inventory.cards[{"Squire", Rarity::Normal}] = 5;
  inventory.items.vec = {ItemStack{Item{"iron", Tier{1}, Recipe{{"ore", 3}}}, 4},
                         ItemStack{Item{"wood", Tier{0}, std::nullopt}, 1}};
  inventory.items.map = {{"iron", 4}, {"wood", 1}};
  inventory.is_fresh = true;
  inventory.updated = 1700000000000;

  const std::string text = debug_string(inventory);
  const auto json = nlohmann::json::parse(text);
  ASSERT_EQ(json.size(), 6u);
  // Each key's first position must follow the previous key's, so the fields appear in the listed
  // order.
  std::size_t last = 0;
  for (const char* key : {"\"id\"", "\"deck\"", "\"cards\"", "\"items\"", "\"is_fresh\"", "\"updated\""}) {
    const std::size_t at = text.find(key);
    ASSERT_NE(at, std::string::npos) << key;
    EXPECT_GE(at, last) << key << " out of order";
    last = at;
  }
  EXPECT_EQ(json["id"], "p1");
  EXPECT_EQ(json["deck"], nlohmann::json::parse(R"([[["Knight","Epic"],2]])"));
  EXPECT_EQ(json["cards"], nlohmann::json::parse(R"([[["Squire","Normal"],5]])"));
  EXPECT_EQ(json["items"]["vec"], nlohmann::json::parse(R"([
      {"item": {"ty": "iron", "tier": 1, "recipe": [["ore", 3]]}, "num": 4},
      {"item": {"ty": "wood", "tier": 0, "recipe": null}, "num": 1}])"));
  EXPECT_EQ(json["items"]["map"], nlohmann::json::parse(R"({"iron": 4, "wood": 1})"));
  EXPECT_EQ(json["is_fresh"], true);
  EXPECT_EQ(json["updated"], 1700000000000);
}

// Ids and tiers format as their bare values, while a message formats the way debug_string shows
// it.
TEST(ModelDebug, FmtFormatsIdsPlainAndRecordsInDebugForm) {
  EXPECT_EQ(fmt::format("Got {}", Id{"Knight"}), "Got Knight");
  EXPECT_EQ(fmt::format("{}", Tier{-2}), "-2");
  EXPECT_EQ(fmt::format("{}", GameNextTurnMessage{"p2", 10}), "GameNextTurnMessage { pid: \"p2\", move_end: 10 }");
}

}  // namespace model_test
