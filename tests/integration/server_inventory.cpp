// Practice server: deck and backpack moves, each answered to the mover with the stored inventory,
// and their persistence; moves of cards the player does not have, updates to a second connection
// of the same player, and the administrator grants.
#include <gtest/gtest.h>

#include "server_harness.hpp"

namespace server_inventory_test {

using common::Rarity;
using test_support::count_of;
using test_support::login;
using test_support::Packet;
using test_support::RawClient;
using test_support::total;

// Waits until every packet sent before has been handled (the server answers in order).
void sync(RawClient& client) {
  // The Pong's tag is never compared with the 42 sent, so any Pong ends the wait.
  client.send(Packet{Packet::Ping{42}});
  ASSERT_TRUE(client.receive_until<Packet::Pong>().has_value());
}

class ServerInventory : public ::testing::Test {
 protected:
  void SetUp() override {
    // Only "warden" is set as administrator, before start() so the server starts with it; every
    // other test logs in under a different name and must be refused.
    harness.options.admins = {"warden"};
    ASSERT_NO_FATAL_FAILURE(harness.start());
  }
  // Each test gets its own harness, so players created in one test are not seen by the others.
  test_support::ServerHarness harness;
};

TEST_F(ServerInventory, MovesArePersistedAcrossRestart) {
  common::PlayerInventory before;
  // Keys are (id, rarity) pairs, the same key type as the cards and deck maps.
  std::pair<common::Id, Rarity> to_deck, to_backpack;
  {
    RawClient client(harness.port());
    auto first = login(client, "ilse", "k1", "Ilse");
    ASSERT_TRUE(first.has_value());
    before = first->inventory;
    ASSERT_FALSE(before.cards.empty());
    ASSERT_FALSE(before.deck.empty());
    // to_deck comes from the backpack map and to_backpack from the deck map; both are the first
    // entries of their maps.
    to_deck = before.cards.begin()->first;
    to_backpack = before.deck.begin()->first;
    // Both moves are sent before any answer is read, so the answers below must come back in send
    // order.
    client.send(Packet{Packet::RequestInventoryCardToDeck{to_deck.first, to_deck.second}});
    client.send(Packet{Packet::RequestInventoryCardToBackpack{to_backpack.first, to_backpack.second}});
    // The mover hears each move back, in order: the last inventory it gets follows its last move.
    auto expected_deck = before.deck;
    auto expected_cards = before.cards;
    // Example: if the backpack holds one copy of to_deck, its count drops to 0 and the key is
    // erased, so the equality checks require stored maps to hold no zero counts.
    ++expected_deck[to_deck];
    if (--expected_cards[to_deck] == 0) expected_cards.erase(to_deck);
    auto first_answer = client.receive_until<Packet::InventoryOnUpdateCompressed>();
    ASSERT_TRUE(first_answer.has_value());
    auto after_first = test_support::inflate_inventory(first_answer->value);
    ASSERT_TRUE(after_first.has_value());
    // Only the deck is checked after the first move; the backpack is compared once, after the last
    // answer.
    EXPECT_EQ(after_first->deck, expected_deck);
    ++expected_cards[to_backpack];
    if (--expected_deck[to_backpack] == 0) expected_deck.erase(to_backpack);
    auto last_answer = client.receive_until<Packet::InventoryOnUpdateCompressed>();
    ASSERT_TRUE(last_answer.has_value());
    auto after_last = test_support::inflate_inventory(last_answer->value);
    ASSERT_TRUE(after_last.has_value());
    EXPECT_EQ(after_last->deck, expected_deck);
    EXPECT_EQ(after_last->cards, expected_cards);
    // receive() takes the very next packet, so a third inventory update left over from the two
    // moves would be read here instead of the Pong.
    client.send(Packet{Packet::Ping{1}});
    auto next = client.receive();
    ASSERT_TRUE(next.has_value());
    EXPECT_TRUE(next->is<Packet::Pong>()) << "one answer a move: " << common::debug_string(*next);
  }
  // The client block has closed before the restart, and the second start() reuses the same
  // harness, so the login below reads what the first server stored.
  harness.stop();
  ASSERT_NO_FATAL_FAILURE(harness.start());

  RawClient client(harness.port());
  auto after = login(client, "ilse", "k1");
  ASSERT_TRUE(after.has_value());
  const auto& inv = after->inventory;
  // One move takes a copy out of one map and puts it in the other, so neither total may change.
  EXPECT_EQ(total(inv.deck), total(before.deck));
  EXPECT_EQ(total(inv.cards), total(before.cards));
  // Same arithmetic as the live answers, rebuilt from the login snapshot, since the earlier
  // expected maps went out of scope with the block.
  auto expected_deck = before.deck;
  auto expected_cards = before.cards;
  ++expected_deck[to_deck];
  if (--expected_cards[to_deck] == 0) expected_cards.erase(to_deck);
  ++expected_cards[to_backpack];
  if (--expected_deck[to_backpack] == 0) expected_deck.erase(to_backpack);
  EXPECT_EQ(inv.deck, expected_deck);
  EXPECT_EQ(inv.cards, expected_cards);
}

TEST_F(ServerInventory, ClearDeckMovesEveryDeckCardToTheBackpack) {
  RawClient client(harness.port());
  auto first = login(client, "otto", "k2", "Otto");
  ASSERT_TRUE(first.has_value());
  client.send(Packet{Packet::InventoryClearDeck{}});
  auto answer = client.receive_until<Packet::InventoryOnUpdateCompressed>();
  ASSERT_TRUE(answer.has_value()) << "the mover hears the stored inventory";
  auto answered = test_support::inflate_inventory(answer->value);
  ASSERT_TRUE(answered.has_value());
  EXPECT_TRUE(answered->deck.empty());
  // Waits until the server has handled everything sent so far, before a new connection reads the
  // stored state.
  ASSERT_NO_FATAL_FAILURE(sync(client));

  RawClient again(harness.port());
  auto after = login(again, "otto", "k2");
  ASSERT_TRUE(after.has_value());
  EXPECT_TRUE(after->inventory.deck.empty());
  // Every deck count is added to the backpack count of the same key; e.g. deck 2 of (X, Rare) plus
  // backpack 1 gives 3.
  auto expected = first->inventory.cards;
  for (const auto& [key, n] : first->inventory.deck) expected[key] += n;
  EXPECT_EQ(after->inventory.cards, expected);
}

TEST_F(ServerInventory, MoveOfACardNotOwnedChangesNothingAndResendsTheInventory) {
  RawClient client(harness.port());
  auto first = login(client, "pia", "k3", "Pia");
  ASSERT_TRUE(first.has_value());
  const auto& inv = first->inventory;
  // A deck card at a rarity the deck does not hold.
  const auto deck_card = inv.deck.begin()->first;
  // Legendary is used unless the deck holds it, then Epic; the assert below stops the test if the
  // deck holds both.
  const Rarity absent_rarity = count_of(inv.deck, deck_card.first, Rarity::Legendary) == 0
                                   ? Rarity::Legendary
                                   : Rarity::Epic;
  ASSERT_EQ(count_of(inv.deck, deck_card.first, absent_rarity), 0u);

  // An unknown id moved each way, then a known deck id at a rarity the deck lacks.
  const Packet requests[] = {
      Packet::RequestInventoryCardToDeck{common::Id("NoSuchCard"), Rarity::Normal},
      Packet::RequestInventoryCardToBackpack{common::Id("NoSuchCard"), Rarity::Rare},
      Packet::RequestInventoryCardToBackpack{deck_card.first, absent_rarity},
  };
  for (const auto& request : requests) {
    SCOPED_TRACE(common::debug_string(request));
    client.send(request);
    // Each refused move must still produce one update that equals the inventory from login.
    auto update = client.receive_until<Packet::InventoryOnUpdateCompressed>();
    ASSERT_TRUE(update.has_value());
    auto resent = test_support::inflate_inventory(update->value);
    ASSERT_TRUE(resent.has_value());
    EXPECT_EQ(resent->deck, inv.deck);
    EXPECT_EQ(resent->cards, inv.cards);
  }
}

TEST_F(ServerInventory, SecondConnectionOfThePlayerHearsOfMoves) {
  RawClient first(harness.port());
  auto one = login(first, "quin", "k4", "Quin");
  ASSERT_TRUE(one.has_value());
  RawClient second(harness.port());
  // Same name and key while the first connection stays open, so the player has two live
  // connections.
  ASSERT_TRUE(login(second, "quin", "k4"));

  first.send(Packet{Packet::InventoryClearDeck{}});
  // The update is read on the second connection, which did not send the clear.
  auto update = second.receive_until<Packet::InventoryOnUpdateCompressed>();
  ASSERT_TRUE(update.has_value());
  auto inv = test_support::inflate_inventory(update->value);
  ASSERT_TRUE(inv.has_value());
  EXPECT_TRUE(inv->deck.empty());
  // Totals only: after a clear, all copies from the deck and the backpack are in the backpack.
  EXPECT_EQ(total(inv->cards), total(one->inventory.cards) + total(one->inventory.deck));
}

TEST_F(ServerInventory, AdminGrantsAreRefusedToOtherPlayers) {
  RawClient client(harness.port());
  auto first = login(client, "rhea", "k5", "Rhea");
  ASSERT_TRUE(first.has_value());
  EXPECT_FALSE(first->settings.is_admin);
  const Packet requests[] = {Packet::AdminGenCards{100}, Packet::AdminGenGold{10000}};
  for (const auto& request : requests) {
    SCOPED_TRACE(common::debug_string(request));
    client.send(request);
    // The first reply must be the title message itself; receive() skips nothing.
    auto reply = client.receive();
    ASSERT_TRUE(reply.has_value());
    auto* title = reply->get_if<Packet::ServerTitleMessage>();
    ASSERT_NE(title, nullptr) << common::debug_string(*reply);
    EXPECT_EQ(title->kind, common::ServerMessageType::Danger);
    EXPECT_FALSE(title->text.empty());
  }
  RawClient again(harness.port());
  auto after = login(again, "rhea", "k5");
  ASSERT_TRUE(after.has_value());
  // Neither gold nor backpack may change after the refused grants.
  EXPECT_EQ(after->profile.gold, first->profile.gold);
  EXPECT_EQ(after->inventory.cards, first->inventory.cards);
}

TEST_F(ServerInventory, AdministratorReceivesCardsAndGold) {
  RawClient client(harness.port());
  auto first = login(client, "warden", "k6", "Warden");
  ASSERT_TRUE(first.has_value());
  EXPECT_TRUE(first->settings.is_admin);

  client.send(Packet{Packet::AdminGenCards{5}});
  common::CardCounts granted;
  // Five packets must follow, each an InventoryOnAddCard; a card granted twice arrives as two
  // packets, so counts add up in granted.
  for (int i = 0; i < 5; ++i) {
    auto add = client.receive();
    ASSERT_TRUE(add.has_value());
    auto* card = add->get_if<Packet::InventoryOnAddCard>();
    ASSERT_NE(card, nullptr) << common::debug_string(*add);
    EXPECT_EQ(card->count, 1u);  // the client adds one copy per packet
    ++granted[{card->id, card->rarity}];
  }
  // The grant ends with a profile update, which is read here so the gold cases below start from a
  // clean stream.
  ASSERT_TRUE(client.receive_until<Packet::OnUpdatePlayerProfile>().has_value());

  struct GoldCase {
    std::uint64_t asked;
    std::int64_t added;
  };
  // The second case asks for the largest uint64 but expects only 1'000'000 added; with gold g the
  // profile must show g+250, then g+1'000'250.
  const GoldCase gold_cases[] = {{250, 250}, {~std::uint64_t{0}, 1'000'000}};
  std::int64_t gold = first->profile.gold;
  for (const auto& c : gold_cases) {
    client.send(Packet{Packet::AdminGenGold{c.asked}});
    auto profile = client.receive_until<Packet::OnUpdatePlayerProfile>();
    ASSERT_TRUE(profile.has_value());
    gold += c.added;
    EXPECT_EQ(profile->value.gold, gold);
    // The profile sent back carries the key used at login.
    EXPECT_EQ(profile->value.key, "k6");
  }

  RawClient again(harness.port());
  auto after = login(again, "warden", "k6");
  ASSERT_TRUE(after.has_value());
  EXPECT_EQ(after->profile.gold, gold);
  auto expected = first->inventory.cards;
  // Granted copies are expected in the backpack, not the deck.
  for (const auto& [key, n] : granted) expected[key] += n;
  EXPECT_EQ(after->inventory.cards, expected);
}

}  // namespace server_inventory_test
