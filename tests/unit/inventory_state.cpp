// The inventory working copy: building it from the server's copy, local keys, the backpack rows
// and their sort, every move with the packet it sends, and the rewards.
#include "app/inventory_state.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <set>
#include <string>
#include <tuple>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

#include "game/animation.hpp"
#include "app/app.hpp"
#include "game/client_card.hpp"
#include "common.hpp"
#include "lib.hpp"
#include "protocol/mod.hpp"

namespace inventory_state_test {

using client::BackpackRow;
using client::BackpackSort;
using client::ClientCard;
using client::InventoryState;
using common::Rarity;
using P = common::protocol::Packet;
namespace anim = client::animation;

// Sets only id, tier and the optional display text; rarity stays at its default, so tests that
// need one set it afterwards.
common::Card card_type(const char* id, std::int16_t tier = 1,
                       std::optional<std::string> text = std::nullopt) {
  common::Card c;
  c.id = common::Id{id};
  c.tier = common::Tier{tier};
  c.text = std::move(text);
  return c;
}

// A small catalogue, looked up the way the App's is.
struct Catalogue {
  // The tiers are 1, 2 and 3 for FireImp, Knight and Dragon, which the tier sort cases depend on.
  std::unordered_map<std::string, common::Card> cards = {
      {"FireImp", card_type("FireImp", 1)},
      {"Dragon", card_type("Dragon", 3)},
      {"Knight", card_type("Knight", 2)},
  };
  std::unordered_map<std::string, common::Item> items = {
      {"iron", common::Item{"iron", common::Tier{1}, std::nullopt}},
      {"gold", common::Item{"gold", common::Tier{2}, std::nullopt}},
  };
  // The returned lambda captures this, so it must not outlive the Catalogue. An unknown id gives
  // nullopt, which is what the skip-and-log tests feed in.
  client::CardLookup card_lookup() const {
    return [this](const std::string& id) -> std::optional<common::Card> {
      if (auto it = cards.find(id); it != cards.end()) return it->second;
      return std::nullopt;
    };
  }
  client::ItemLookup item_lookup() const {
    return [this](const std::string& id) -> std::optional<common::Item> {
      if (auto it = items.find(id); it != items.end()) return it->second;
      return std::nullopt;
    };
  }
};

// Keeps every packet handed to the sender in call order, so a test can compare the whole sequence
// in one EXPECT_EQ.
struct Sent {
  std::vector<P> packets;
  client::PacketSender sender() {
    return [this](P packet) { packets.push_back(std::move(packet)); };
  }
};

class Inventory : public ::testing::Test {
 protected:
  // Every fixture build uses player id p1, name Alice and the fixture's seeded random source, so
  // the local keys it draws depend only on the order of calls within a test.
  InventoryState build(common::CardCounts deck, common::CardCounts cards) {
    common::PlayerInventory inventory;
    inventory.id = common::Id{"p1"};
    inventory.deck = std::move(deck);
    inventory.cards = std::move(cards);
    return client::build_inventory_state(inventory, catalogue_.card_lookup(), "Alice", random_);
  }

  // Rows as (type id, rarity, count).
  static std::vector<std::tuple<std::string, Rarity, std::uint64_t>> rows_of(const InventoryState& s) {
    std::vector<std::tuple<std::string, Rarity, std::uint64_t>> out;
    for (const BackpackRow& row : s.rows) out.emplace_back(row.card.id.value, row.card.rarity, row.count);
    return out;
  }

  Catalogue catalogue_;
  // A fixed seed makes the drawn keys repeat from run to run.
  anim::Random random_{42};
  Sent sent_;
};

// Draws 2000 keys from seed 1. Each must be seven ASCII letters, all 52 upper- and lower-case
// letters must turn up, and no key may repeat.
TEST(LocalKey, SevenAsciiLettersOfBothCases) {
  anim::Random random(1);
  std::set<char> letters;
  std::set<std::string> keys;
  for (int i = 0; i < 2000; ++i) {
    const std::string key = client::make_local_key(random);
    ASSERT_EQ(key.size(), 7u);
    for (const char c : key) {
      ASSERT_TRUE((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) << key;
      letters.insert(c);
    }
    keys.insert(key);
  }
  EXPECT_EQ(letters.size(), 52u);  // every letter, in both cases
  EXPECT_EQ(keys.size(), 2000u);
  // Two sources built from the same seed must give the same key, so the key depends only on the
  // source's state.
  anim::Random again(1);
  anim::Random fresh(1);
  EXPECT_EQ(client::make_local_key(again), client::make_local_key(fresh));  // the source decides
}

// Inserting k1 a second time replaces its map entry but still appends to the list, so the map has
// 2 entries while the list has 3. Erasing k2 rebuilds the list from the map, leaving only k1 with
// the Dragon card.
TEST(CardSetTest, InsertEraseAndTheList) {
  client::CardSet set;
  common::Card imp = card_type("FireImp");
  set.insert(ClientCard("k1", imp));
  set.insert(ClientCard("k2", imp));
  ClientCard again("k1", card_type("Dragon"));
  set.insert(again);
  // The map entry is replaced, the list still gains the card.
  EXPECT_EQ(set.size(), 2u);
  EXPECT_EQ(set.map.at("k1").card.id, common::Id{"Dragon"});
  EXPECT_EQ(set.list.size(), 3u);
  // Erasing an absent key changes nothing.
  EXPECT_FALSE(set.erase("zz"));
  EXPECT_EQ(set.list.size(), 3u);
  // A removal rebuilds the list from the map.
  EXPECT_TRUE(set.erase("k2"));
  ASSERT_EQ(set.list.size(), 1u);
  EXPECT_EQ(set.list[0].id, "k1");
  EXPECT_EQ(set.list[0].card.id, common::Id{"Dragon"});
}

// order_like reorders fresh by card type to follow shown: Farmhand, then both Imps side by side,
// then Dragon. Wolf, a type shown never held, goes last. The two sets use different keys, so
// matching is by card id.
TEST(CardSetTest, OrderLikeKeepsWhatThePlayerSaw) {
  const auto ids = [](const client::CardSet& set) {
    std::vector<std::string> out;
    for (const ClientCard& c : set.list) out.push_back(c.card.id.value);
    return out;
  };
  client::CardSet shown;  // as the screen showed it: a moved Dragon appended last
  for (const char* id : {"Farmhand", "Imp", "Dragon"}) shown.insert(ClientCard(std::string("o") + id, card_type(id)));
  client::CardSet fresh;  // the server's copy, in its own order, with a type the screen lacked
  for (const char* id : {"Dragon", "Wolf", "Imp", "Farmhand", "Imp"})
    fresh.insert(ClientCard(std::string("n") + id + std::to_string(fresh.list.size()), card_type(id)));
  fresh.order_like(shown);
  EXPECT_EQ(ids(fresh), (std::vector<std::string>{"Farmhand", "Imp", "Imp", "Dragon", "Wolf"}));
}

// Three FireImp copies become three backpack cards and two Knight copies become two deck cards,
// all five under different keys. Each copy's key equals its id, its rarity comes from the
// inventory entry, its scale starts at 0.5 and FireImp's texture key is fire_imp. Items, freshness
// and the update stamp are carried over as given.
TEST_F(Inventory, BuildMakesOneCardPerCopyUnderDistinctKeys) {
  common::PlayerInventory inventory;
  inventory.id = common::Id{"p1"};
  inventory.deck = {{{"Knight", Rarity::Rare}, 2}};
  inventory.cards = {{{"FireImp", Rarity::Epic}, 3}};
  inventory.items.vec = {common::ItemStack{common::Item{"iron", common::Tier{1}, std::nullopt}, 5}};
  inventory.items.map = {{"iron", 5}};
  inventory.is_fresh = true;
  inventory.updated = 1700000000000;

  InventoryState s = client::build_inventory_state(inventory, catalogue_.card_lookup(), "Alice", random_);

  EXPECT_EQ(s.player_id, common::Id{"p1"});
  EXPECT_EQ(s.player_name, "Alice");
  EXPECT_EQ(s.items, inventory.items);
  EXPECT_TRUE(s.is_fresh);
  EXPECT_EQ(s.updated, 1700000000000);
  EXPECT_EQ(s.deck_count(), 2u);
  ASSERT_EQ(s.backpack.size(), 3u);
  EXPECT_EQ(s.backpack.list.size(), 3u);
  std::set<std::string> keys;
  for (const auto& [key, copy] : s.backpack.map) {
    EXPECT_EQ(copy.id, key);
    EXPECT_EQ(copy.card.id, common::Id{"FireImp"});
    EXPECT_EQ(copy.card.rarity, Rarity::Epic);  // the entry's rarity, not the catalogue's
    EXPECT_EQ(copy.transform.scale, 0.5f);
    EXPECT_EQ(copy.texture_key, "fire_imp");
    keys.insert(key);
  }
  for (const auto& [key, copy] : s.deck.map) keys.insert(key);
  EXPECT_EQ(keys.size(), 5u);
  for (const auto& [key, copy] : s.deck.map) EXPECT_EQ(copy.card.rarity, Rarity::Rare);

  // Screen state at its start values: a drag of an earlier inventory does not survive.
  EXPECT_TRUE(s.card_drag.idle());
  EXPECT_TRUE(s.item_drag.idle());
  EXPECT_FALSE(s.new_card);
  EXPECT_FALSE(s.item_reward);
  // A build leaves the rows empty, so rebuild_rows must run before the panel has anything to show.
  EXPECT_TRUE(s.rows.empty());
  EXPECT_EQ(s.sort_key, BackpackSort::ByCount);
  EXPECT_FALSE(s.sort_ascending);

  // One row gathers all three copies of the one type and rarity, is labelled with the spaced
  // display name, and lists exactly the backpack's keys.
  s.rebuild_rows();
  ASSERT_EQ(s.rows.size(), 1u);
  EXPECT_EQ(s.rows[0].count, 3u);
  EXPECT_EQ(s.rows[0].display_name, "Fire Imp");
  std::set<std::string> row_keys(s.rows[0].keys.begin(), s.rows[0].keys.end());
  std::set<std::string> backpack_keys;
  for (const auto& [key, copy] : s.backpack.map) backpack_keys.insert(key);
  EXPECT_EQ(row_keys, backpack_keys);
}

// An id missing from the catalogue is dropped with one Error record under target
// client::inventory, while known entries in the other list still load.
TEST_F(Inventory, UnknownCardTypesAreSkippedAndLogged) {
  auto log = common::logging::capture_for_tests();
  const InventoryState s = build({{{"Ghost", Rarity::Normal}, 2}}, {{{"Knight", Rarity::Normal}, 1}});
  EXPECT_EQ(s.deck_count(), 0u);
  EXPECT_EQ(s.backpack.size(), 1u);
  EXPECT_EQ(log->records(),
            (std::vector<common::logging::Record>{{common::logging::Level::Error, "client::inventory",
                                                   "Unknown card Ghost in inventory, skipped"}}));
}

// The deck's 30 copies are made in full, and the backpack only fills what remains up to
// kMaxInventoryCards. A count at the uint64 maximum is therefore cut, and one message reports the
// cut.
TEST_F(Inventory, AbsurdCountsAreCapped) {
  auto log = common::logging::capture_for_tests();
  const InventoryState s = build({{{"Knight", Rarity::Normal}, 30}},
                                 {{{"FireImp", Rarity::Normal}, std::numeric_limits<std::uint64_t>::max()}});
  EXPECT_EQ(s.deck_count(), 30u);
  EXPECT_EQ(s.deck_count() + s.backpack.size(), client::kMaxInventoryCards);
  EXPECT_EQ(log->messages(),
            std::vector<std::string>{"Inventory holds more than 10000 cards, the rest is skipped"});
}

// Count descending puts the 5 FireImps first, rarity descending orders Legendary, Rare, Normal,
// and tier descending puts tier 3 Dragon first. No two rows tie on any key, so each ascending
// order is the exact reverse.
TEST_F(Inventory, RowSortKeysAndDirections) {
  // FireImp: tier 1; Knight: tier 2; Dragon: tier 3.
  InventoryState s = build(
      {},
      {{{"FireImp", Rarity::Normal}, 5}, {{"Knight", Rarity::Legendary}, 2}, {{"Dragon", Rarity::Rare}, 3}});
  struct Case {
    BackpackSort key;
    bool ascending;
    std::vector<std::string> order;
  };
  const Case cases[] = {
      {BackpackSort::ByCount, false, {"FireImp", "Dragon", "Knight"}},
      {BackpackSort::ByCount, true, {"Knight", "Dragon", "FireImp"}},
      {BackpackSort::ByRarity, false, {"Knight", "Dragon", "FireImp"}},
      {BackpackSort::ByRarity, true, {"FireImp", "Dragon", "Knight"}},
      {BackpackSort::ByTier, false, {"Dragon", "Knight", "FireImp"}},
      {BackpackSort::ByTier, true, {"FireImp", "Knight", "Dragon"}},
      {BackpackSort::ByName, true, {"Dragon", "FireImp", "Knight"}},
      {BackpackSort::ByName, false, {"Knight", "FireImp", "Dragon"}},
  };
  for (const Case& c : cases) {
    // Labels each case as key times two plus direction, so a failure names which of the eight
    // cases it was.
    SCOPED_TRACE(static_cast<int>(c.key) * 2 + c.ascending);
    s.sort_key = c.key;
    s.sort_ascending = c.ascending;
    s.rebuild_rows();
    std::vector<std::string> order;
    for (const BackpackRow& row : s.rows) order.push_back(row.card.id.value);
    EXPECT_EQ(order, c.order);
  }
}

// Names compare byte by byte, so lower-case wisp follows Imp Lord, and Imp, a prefix of Imp Lord,
// comes before it. The two Imp rows tie and keep insertion order, Epic before Normal, in both
// directions, so the descending order is not a plain reverse.
TEST_F(Inventory, NameSortIsStableAndByteWise) {
  // Two rows with one name (one type in two rarities), a name that prefixes another, and a
  // lower-case name that sorts after every capital.
  catalogue_.cards["ImpLord"] = card_type("ImpLord", 1, std::string("Imp Lord"));
  catalogue_.cards["Imp"] = card_type("Imp", 1, std::string("Imp"));
  catalogue_.cards["Wisp"] = card_type("Wisp", 1, std::string("wisp"));
  InventoryState s;
  for (const auto& [type, rarity] : std::vector<std::pair<const char*, Rarity>>{{"Wisp", Rarity::Normal},
                                                                                {"Imp", Rarity::Epic},
                                                                                {"ImpLord", Rarity::Normal},
                                                                                {"Imp", Rarity::Normal}}) {
    common::Card c = catalogue_.cards.at(type);
    c.rarity = rarity;
    s.backpack.insert(ClientCard(client::make_local_key(random_), c));
  }
  s.sort_key = BackpackSort::ByName;
  // Each direction runs twice, so a rebuild from rows already in that order must reproduce it.
  for (const bool ascending : {true, true, false, false}) {
    SCOPED_TRACE(ascending);
    s.sort_ascending = ascending;
    s.rebuild_rows();
    std::vector<std::pair<std::string, Rarity>> order;
    for (const BackpackRow& row : s.rows) order.emplace_back(row.display_name, row.card.rarity);
    // The two "Imp" rows keep the order in which their cards joined the backpack.
    const std::vector<std::pair<std::string, Rarity>> expected =
        ascending ? std::vector<std::pair<std::string, Rarity>>{{"Imp", Rarity::Epic},
                                                                {"Imp", Rarity::Normal},
                                                                {"Imp Lord", Rarity::Normal},
                                                                {"wisp", Rarity::Normal}}
                  : std::vector<std::pair<std::string, Rarity>>{{"wisp", Rarity::Normal},
                                                                {"Imp Lord", Rarity::Normal},
                                                                {"Imp", Rarity::Epic},
                                                                {"Imp", Rarity::Normal}};
    EXPECT_EQ(order, expected);
  }
}

// Moving a row sends one request for its type and rarity and takes one copy out of the backpack.
// It then adds a deck copy under a newly drawn key.
TEST_F(Inventory, MoveRowToDeck) {
  InventoryState s = build({{{"Knight", Rarity::Normal}, 1}}, {{{"FireImp", Rarity::Epic}, 3}});
  s.rebuild_rows();
  const std::vector<std::string> old_keys = s.rows[0].keys;

  s.move_row_to_deck(s.rows[0], sent_.sender(), random_);

  EXPECT_EQ(sent_.packets,
            (std::vector<P>{P{P::RequestInventoryCardToDeck{common::Id{"FireImp"}, Rarity::Epic}}}));
  EXPECT_EQ(s.backpack.size(), 2u);
  EXPECT_EQ(s.backpack.list.size(), 2u);
  EXPECT_EQ(s.deck_count(), 2u);
  // The deck copy is new: its key is none of the backpack's old keys.
  for (const auto& [key, copy] : s.deck.map) {
    if (copy.card.id != common::Id{"FireImp"}) continue;
    EXPECT_EQ(copy.card.rarity, Rarity::Epic);
    EXPECT_EQ(std::ranges::count(old_keys, key), 0);
  }
  // The panel is walking the rows: they are only marked.
  EXPECT_TRUE(s.rows_stale);
  // The row still shows 3 because the rows are left as they were; rebuild_rows clears rows_stale
  // and shows 2.
  EXPECT_EQ(s.rows[0].count, 3u);
  s.rebuild_rows();
  EXPECT_FALSE(s.rows_stale);
  EXPECT_EQ(rows_of(s),
            (std::vector<std::tuple<std::string, Rarity, std::uint64_t>>{{"FireImp", Rarity::Epic, 2}}));
}

// When the backpack no longer holds the row's cards, the request is still sent and nothing is
// removed locally. The row is copied before the clear so that the test keeps its own copy of it.
TEST_F(Inventory, MoveRowToDeckWhenTheBackpackNoLongerHoldsIt) {
  InventoryState s = build({}, {{{"FireImp", Rarity::Epic}, 1}});
  s.rebuild_rows();
  const BackpackRow row = s.rows[0];
  s.backpack.clear();
  s.move_row_to_deck(row, sent_.sender(), random_);
  EXPECT_EQ(s.backpack.size(), 0u);
  EXPECT_EQ(sent_.packets,
            (std::vector<P>{P{P::RequestInventoryCardToDeck{common::Id{"FireImp"}, Rarity::Epic}}}));
}

// A dragged card moves under its own key, and the rows are rebuilt at once rather than marked
// stale. The backpack keeps three cards: two FireImps and the Knight.
TEST_F(Inventory, MoveDraggedToDeckKeepsTheKey) {
  InventoryState s = build({}, {{{"FireImp", Rarity::Epic}, 3}, {{"Knight", Rarity::Normal}, 1}});
  s.rebuild_rows();
  const auto imp_row =
      std::ranges::find_if(s.rows, [](const BackpackRow& r) { return r.card.id == "FireImp"; });
  const ClientCard dragged = s.backpack.map.at(imp_row->keys.back());

  s.move_dragged_to_deck(dragged, sent_.sender());

  EXPECT_EQ(sent_.packets,
            (std::vector<P>{P{P::RequestInventoryCardToDeck{common::Id{"FireImp"}, Rarity::Epic}}}));
  EXPECT_FALSE(s.backpack.contains(dragged.id));
  EXPECT_TRUE(s.deck.contains(dragged.id));
  EXPECT_EQ(s.deck.list.size(), 1u);
  EXPECT_EQ(s.backpack.list.size(), 3u);
  // Rows are rebuilt at once: the imp row lost one copy.
  EXPECT_EQ(rows_of(s), (std::vector<std::tuple<std::string, Rarity, std::uint64_t>>{
                            {"FireImp", Rarity::Epic, 2}, {"Knight", Rarity::Normal, 1}}));
}

// Moving a deck card back keeps its key, sends a backpack request for its type and rarity, and
// leaves one of the two Dragons in the deck.
TEST_F(Inventory, MoveToBackpackKeepsTheKey) {
  InventoryState s = build({{{"Dragon", Rarity::Legendary}, 2}}, {});
  const ClientCard deck_card = s.deck.list.front();

  s.move_to_backpack(deck_card, sent_.sender());

  EXPECT_EQ(sent_.packets,
            (std::vector<P>{P{P::RequestInventoryCardToBackpack{common::Id{"Dragon"}, Rarity::Legendary}}}));
  EXPECT_FALSE(s.deck.contains(deck_card.id));
  EXPECT_EQ(s.deck.list.size(), 1u);
  EXPECT_TRUE(s.backpack.contains(deck_card.id));
  EXPECT_EQ(rows_of(s),
            (std::vector<std::tuple<std::string, Rarity, std::uint64_t>>{{"Dragon", Rarity::Legendary, 1}}));
}

// After empty_deck, every deck card has joined the backpack under its old key. The three deck
// Knights merge with the backpack's one into a single row of 4.
TEST_F(Inventory, EmptyDeckTellsTheServerFirst) {
  InventoryState s = build({{{"Knight", Rarity::Normal}, 3}, {{"Dragon", Rarity::Rare}, 1}},
                           {{{"Knight", Rarity::Normal}, 1}});
  std::set<std::string> all_keys;
  for (const auto& [key, copy] : s.deck.map) all_keys.insert(key);
  for (const auto& [key, copy] : s.backpack.map) all_keys.insert(key);
  std::size_t deck_when_sent = 0;
  std::vector<P> packets;
  // The sender reads deck_count at the moment it is called; a reading of 4 proves the clear packet
  // goes out before any card moves locally.
  s.empty_deck([&](P packet) {
    deck_when_sent = s.deck_count();
    packets.push_back(std::move(packet));
  });

  EXPECT_EQ(packets, std::vector<P>{P{P::InventoryClearDeck{}}});
  EXPECT_EQ(deck_when_sent, 4u);
  EXPECT_EQ(s.deck_count(), 0u);
  EXPECT_TRUE(s.deck.list.empty());
  std::set<std::string> backpack_keys;
  for (const auto& [key, copy] : s.backpack.map) backpack_keys.insert(key);
  EXPECT_EQ(backpack_keys, all_keys);
  EXPECT_EQ(s.backpack.list.size(), 5u);
  std::vector<std::tuple<std::string, Rarity, std::uint64_t>> rows = rows_of(s);
  EXPECT_EQ(rows, (std::vector<std::tuple<std::string, Rarity, std::uint64_t>>{{"Knight", Rarity::Normal, 4},
                                                                               {"Dragon", Rarity::Rare, 1}}));
}

// A reward card always joins the backpack and becomes new_card, starting above the screen and
// flying to (200, 500) with scale falling to 0 over 0.5. Of the four states tried, only Inventory
// and Market rebuild the rows; elsewhere they keep their single row.
TEST_F(Inventory, RewardCardJoinsTheBackpackAndFliesIn) {
  using client::app::State;
  using client::app::StateTag;
  struct Case {
    StateTag tag;
    bool rows_follow;
  };
  const Case cases[] = {{StateTag::MainMenu, false},
                        {StateTag::Pvp, false},
                        {StateTag::Inventory, true},
                        {StateTag::Market, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.tag));
    InventoryState s = build({}, {{{"Knight", Rarity::Normal}, 1}});
    s.rebuild_rows();
    std::set<std::string> before;
    for (const auto& [key, copy] : s.backpack.map) before.insert(key);

    s.add_reward_card("Dragon", Rarity::Epic, catalogue_.card_lookup(), State::of(c.tag), Vector2{1336, 900},
                      random_);

    ASSERT_EQ(s.backpack.size(), 2u);
    std::string new_key;
    for (const auto& [key, copy] : s.backpack.map)
      if (!before.contains(key)) new_key = key;
    ASSERT_FALSE(new_key.empty());
    EXPECT_EQ(s.backpack.map.at(new_key).card.rarity, Rarity::Epic);

    ASSERT_TRUE(s.new_card);
    EXPECT_EQ(s.new_card->id, new_key);
    EXPECT_EQ(s.new_card->card.id, common::Id{"Dragon"});
    // The start point is random within the screen width and up to 200 above the top edge.
    EXPECT_GE(s.new_card->transform.position.x, 0);
    EXPECT_LT(s.new_card->transform.position.x, 1336);
    EXPECT_GE(s.new_card->transform.position.y, -200);
    EXPECT_LT(s.new_card->transform.position.y, 0);
    const auto* path = std::get_if<anim::Path>(&s.new_card->animation.value);
    ASSERT_NE(path, nullptr);
    ASSERT_EQ(path->steps.size(), 1u);
    EXPECT_EQ(path->steps.front().x, 200);
    EXPECT_EQ(path->steps.front().y, 500);
    EXPECT_EQ(path->steps.front().rotation, 0);
    EXPECT_EQ(path->steps.front().scale, 0);
    EXPECT_EQ(path->steps.front().time_left, 0.5f);

    EXPECT_EQ(s.rows.size(), c.rows_follow ? 2u : 1u);
  }
}

// A second source seeded with 9 would first draw the key already held. add_reward_card must draw
// again instead of overwriting the Knight.
TEST_F(Inventory, RewardKeysNeverReplaceAHeldCopy) {
  InventoryState s;
  anim::Random probe(9);
  const std::string taken = client::make_local_key(probe);
  s.backpack.insert(ClientCard(taken, card_type("Knight")));
  anim::Random same(9);  // would draw `taken` first
  s.add_reward_card("Dragon", Rarity::Normal, catalogue_.card_lookup(),
                    client::app::State::of(client::app::StateTag::MainMenu), Vector2{800, 600}, same);
  EXPECT_EQ(s.backpack.size(), 2u);
  EXPECT_EQ(s.backpack.map.at(taken).card.id, common::Id{"Knight"});
}

// Ids unknown to the lookups leave cards, items and both flight slots untouched. Each logs one
// message under client::inventory.
TEST_F(Inventory, UnknownRewardsChangeNothing) {
  auto log = common::logging::capture_for_tests();
  InventoryState s = build({}, {{{"Knight", Rarity::Normal}, 1}});
  s.add_reward_card("Ghost", Rarity::Rare, catalogue_.card_lookup(),
                    client::app::State::of(client::app::StateTag::Inventory), Vector2{800, 600}, random_);
  s.add_reward_items("moonstone", 3, catalogue_.item_lookup(), Vector2{800, 600}, random_);
  EXPECT_EQ(s.backpack.size(), 1u);
  EXPECT_FALSE(s.new_card);
  EXPECT_TRUE(s.items.vec.empty());
  EXPECT_FALSE(s.item_reward);
  EXPECT_EQ(log->messages(), (std::vector<std::string>{"Unknown card Ghost in reward, skipped",
                                                       "Unknown item moonstone in reward, skipped"}));
  for (const auto& record : log->records()) EXPECT_EQ(record.target, "client::inventory");
}

// A reward for a held item adds to its stack, and a new item is appended after the existing
// stacks. The sum saturates instead of wrapping, so max - 1 plus 5 gives max. The flying stack
// carries only the rewarded count and heads to (550, 500) over 0.5, with scale falling to 0.
TEST_F(Inventory, RewardItemsMergeSaturateAndFlyIn) {
  const common::Item iron = catalogue_.items.at("iron");
  const common::Item gold = catalogue_.items.at("gold");
  constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
  struct Case {
    const char* name;
    std::vector<common::ItemStack> held;
    const char* reward;
    std::uint64_t count;
    std::vector<common::ItemStack> after;
  };
  const std::vector<Case> cases = {
      {"new item appended", {{iron, 2}}, "gold", 3, {{iron, 2}, {gold, 3}}},
      {"same item merges", {{iron, 2}, {gold, 1}}, "iron", 5, {{iron, 7}, {gold, 1}}},
      {"count saturates", {{iron, kMax - 1}}, "iron", 5, {{iron, kMax}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    InventoryState s;
    // The state is built by hand, so vec and map are filled together to keep them in step.
    for (const common::ItemStack& stack : c.held) {
      s.items.vec.push_back(stack);
      s.items.map[stack.item.ty] = stack.num;
    }
    s.add_reward_items(c.reward, c.count, catalogue_.item_lookup(), Vector2{1920, 1080}, random_);
    EXPECT_EQ(s.items.vec, c.after);
    ASSERT_TRUE(s.item_reward);
    EXPECT_EQ(s.item_reward->stack.item.ty, common::Id{c.reward});
    EXPECT_EQ(s.item_reward->stack.num, c.count);
    EXPECT_GE(s.item_reward->position.x, 0);
    EXPECT_LT(s.item_reward->position.x, 1920);
    EXPECT_GE(s.item_reward->position.y, -200);
    EXPECT_LT(s.item_reward->position.y, 0);
    const auto end = anim::end_position(s.item_reward->animation);
    ASSERT_TRUE(end);
    EXPECT_EQ(end->x, 550);
    EXPECT_EQ(end->y, 500);
    const auto& step = std::get<anim::Path>(s.item_reward->animation.value).steps.front();
    EXPECT_EQ(step.time_left, 0.5f);
    EXPECT_EQ(step.scale, 0);
  }
}

}  // namespace inventory_state_test
