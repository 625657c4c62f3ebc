// Practice server: crafting from held items, upgrade chance quotes, seeded upgrade rolls and the
// upgrades it refuses. Accounts are set up by writing the stored rows directly while the server
// is stopped, so each case starts from exactly the gold, items and deck it needs.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "server_harness.hpp"
#include "store/sqlite.hpp"

namespace server_workshop_test {

using common::Rarity;
using test_support::count_of;
using test_support::login;
using test_support::Packet;
using test_support::RawClient;

// One stored cards row. The rarity is written as its integer value.
struct Row {
  std::string card;
  Rarity rarity;
  std::int64_t count;
};

// The whole stored state make_player writes for a player: deck rows go to place 0 and backpack
// rows to place 1.
struct Holdings {
  std::int64_t gold = 0;
  std::vector<std::pair<std::string, std::int64_t>> items;
  std::vector<Row> deck;
  std::vector<Row> backpack;
};

class ServerWorkshop : public ::testing::Test {
 protected:
  // Registers `pid`, then replaces its gold, items and cards with `holdings` and starts the server
  // again on the same database.
  void make_player(const std::string& pid, const Holdings& holdings) {
    {
      // Logging in first creates the account row, which the UPDATE of gold below needs to exist.
      RawClient client(harness.port());
      ASSERT_TRUE(login(client, pid, "key", pid).has_value());
    }
    // The server is stopped before the database is written directly, so its next start loads the
    // rewritten rows.
    harness.stop();
    {
      auto db = server::sql::Connection::open(harness.options.db.string());
      ASSERT_TRUE(db.has_value()) << db.error();
      // Binds each argument in order to ?1, ?2, … (SQLite parameters count from 1) and runs the
      // statement. An ASSERT failure inside the lambda ends only that call.
      auto run = [&](const char* text, auto&&... binds) {
        auto statement = db->prepare(text);
        ASSERT_TRUE(statement.has_value()) << statement.error();
        int index = 1;
        (statement->bind(index++, binds), ...);
        auto done = statement->run();
        ASSERT_TRUE(done.has_value()) << done.error();
      };
      // The old item and card rows are deleted first, so afterwards the account holds exactly what
      // holdings lists.
      run("DELETE FROM items WHERE pid = ?1", std::string_view(pid));
      run("DELETE FROM cards WHERE pid = ?1", std::string_view(pid));
      run("UPDATE accounts SET gold = ?2 WHERE pid = ?1", std::string_view(pid), holdings.gold);
      for (const auto& [item, count] : holdings.items) {
        run("INSERT INTO items (pid, item, count) VALUES (?1, ?2, ?3)", std::string_view(pid),
            std::string_view(item), count);
      }
      for (const auto& [place, rows] : {std::pair{0, &holdings.deck}, std::pair{1, &holdings.backpack}}) {
        for (const Row& row : *rows) {
          run("INSERT INTO cards (pid, place, card, rarity, count) VALUES (?1, ?2, ?3, ?4, ?5)",
              std::string_view(pid), std::int64_t{place}, std::string_view(row.card),
              static_cast<std::int64_t>(row.rarity), row.count);
        }
      }
    }
    // options.db is unchanged, so the server restarts on the same file it was just edited in.
    ASSERT_NO_FATAL_FAILURE(harness.start());
  }

  void start(std::uint64_t seed) {
    harness.options.seed = seed;
    ASSERT_NO_FATAL_FAILURE(harness.start());
  }

  // The stored state as a fresh login sees it.
  std::optional<test_support::LoginResult> stored(const std::string& pid) {
    RawClient client(harness.port());
    return login(client, pid, "key");
  }

  test_support::ServerHarness harness;
};

// Gives 0 for an item that is missing, so an emptied stack and one never held read the same.
std::uint64_t item_count(const common::PlayerInventory& inventory, const std::string& item) {
  const auto found = inventory.items.map.find(common::Id(item));
  return found == inventory.items.map.end() ? 0 : found->second;
}

// Returns the text of the first title in the packets, or an empty string if there is none.
std::string danger_text(const std::vector<Packet>& packets) {
  for (const Packet& p : packets) {
    if (const auto* title = p.get_if<Packet::ServerTitleMessage>()) return title->text;
  }
  return {};
}

TEST_F(ServerWorkshop, CraftTakesTheRecipeAndAddsOneNormalCopy) {
  ASSERT_NO_FATAL_FAILURE(start(7));
  // The recipe takes 3 sulfur and 2 scales from the 5 and 2 held, which leaves 2 sulfur and no
  // scales.
  ASSERT_NO_FATAL_FAILURE(make_player("smith", Holdings{100, {{"sulfur", 5}, {"dragon_scale", 2}}, {}, {}}));

  RawClient client(harness.port());
  ASSERT_TRUE(login(client, "smith", "key").has_value());
  RawClient other(harness.port());
  // A second connection to the same account checks that the change reaches other sessions as well.
  ASSERT_TRUE(login(other, "smith", "key").has_value());

  // FireDrake: sulfur 3, dragon_scale 2.
  client.send(Packet{Packet::RequestCardCraft{common::Id("FireDrake")}});
  const std::vector<Packet> answer = client.drain();
  // The answer is exactly two packets: the items removed, then the one card added.
  ASSERT_EQ(answer.size(), 2u);
  const auto* removed = answer[0].get_if<Packet::InventoryOnRemoveItems>();
  ASSERT_NE(removed, nullptr) << common::debug_string(answer[0]);
  const std::vector<std::pair<common::Id, std::uint64_t>> expected_removed{{common::Id("sulfur"), 3},
                                                                           {common::Id("dragon_scale"), 2}};
  EXPECT_EQ(removed->value, expected_removed);
  const auto* added = answer[1].get_if<Packet::InventoryOnAddCard>();
  ASSERT_NE(added, nullptr) << common::debug_string(answer[1]);
  EXPECT_EQ(added->id, common::Id("FireDrake"));
  EXPECT_EQ(added->rarity, Rarity::Normal);
  EXPECT_EQ(added->count, 1u);

  const auto update = other.receive_until<Packet::InventoryOnUpdateCompressed>();
  ASSERT_TRUE(update.has_value()) << "the other connection hears the new inventory";
  const auto seen = test_support::inflate_inventory(update->value);
  ASSERT_TRUE(seen.has_value());
  EXPECT_EQ(count_of(seen->cards, common::Id("FireDrake"), Rarity::Normal), 1u);

  auto after = stored("smith");
  ASSERT_TRUE(after.has_value());
  EXPECT_EQ(item_count(after->inventory, "sulfur"), 2u);
  EXPECT_EQ(item_count(after->inventory, "dragon_scale"), 0u) << "an emptied stack is gone";
  // Only the sulfur stack remains, since the emptied scale stack is gone rather than kept at 0.
  EXPECT_EQ(after->inventory.items.vec.size(), 1u);
  EXPECT_EQ(count_of(after->inventory.cards, common::Id("FireDrake"), Rarity::Normal), 1u);

  // Now 2 sulfur and no scales: refused, the client gets the stored inventory, nothing changes.
  client.send(Packet{Packet::RequestCardCraft{common::Id("FireDrake")}});
  const std::vector<Packet> refused = client.drain();
  EXPECT_EQ(danger_text(refused), "Not enough materials");
  ASSERT_EQ(refused.size(), 2u);
  EXPECT_TRUE(refused[1].is<Packet::InventoryOnUpdateCompressed>());
  auto unchanged = stored("smith");
  ASSERT_TRUE(unchanged.has_value());
  EXPECT_EQ(item_count(unchanged->inventory, "sulfur"), 2u);
  EXPECT_EQ(count_of(unchanged->inventory.cards, common::Id("FireDrake"), Rarity::Normal), 1u);
}

TEST_F(ServerWorkshop, CardsWithoutARecipeOrUnknownCannotBeCrafted) {
  ASSERT_NO_FATAL_FAILURE(start(7));
  ASSERT_NO_FATAL_FAILURE(make_player("tinker", Holdings{100, {{"sulfur", 50}, {"bone", 50}}, {}, {}}));
  RawClient client(harness.port());
  ASSERT_TRUE(login(client, "tinker", "key").has_value());
  // Penalty and Farmhand have no recipe, NoSuchCard is unknown and the last id is empty. Each gets
  // one refusal and no inventory packet.
  for (const char* id : {"Penalty", "Farmhand", "NoSuchCard", ""}) {
    client.send(Packet{Packet::RequestCardCraft{common::Id(id)}});
    const std::vector<Packet> answer = client.drain();
    ASSERT_EQ(answer.size(), 1u) << id;
    EXPECT_EQ(danger_text(answer), "This card cannot be crafted") << id;
  }
  auto after = stored("tinker");
  ASSERT_TRUE(after.has_value());
  EXPECT_EQ(item_count(after->inventory, "sulfur"), 50u);
  // Neither the 50 sulfur nor the 50 bone were spent, and no card was added.
  EXPECT_TRUE(after->inventory.cards.empty());
}

TEST_F(ServerWorkshop, ChanceQuotesFollowTheStakedShareOfTheCost) {
  ASSERT_NO_FATAL_FAILURE(start(7));
  RawClient client(harness.port());
  ASSERT_TRUE(login(client, "quoter", "key", "Quoter").has_value());
  // The quote is stake / C × 100, held between 0 and 100: 50/200 gives 25, 100/1200 gives 8.33 and
  // 7200/7200 gives 100. A Legendary card, a negative stake and an unknown card give 0, and a huge
  // stake gives 100. EXPECT_EQ needs the exact float, so 8.333… must come back as 8.33f.
  struct Quote {
    const char* card;
    Rarity rarity;
    std::int64_t amount;
    float expected;
  } quotes[] = {
      {"Farmhand", Rarity::Normal, 50, 25.0f},           // tier 1: C = 200
      {"DragonEgg", Rarity::Rare, 100, 8.33f},           // tier 2: C = 1200
      {"BoneColossus", Rarity::Epic, 7200, 100.0f},      // tier 4: C = 7200
      {"Farmhand", Rarity::Legendary, 5000, 0.0f},
      {"Farmhand", Rarity::Normal, -5, 0.0f},
      {"Farmhand", Rarity::Normal, 1'000'000'000'000'000'000, 100.0f},
      {"NoSuchCard", Rarity::Normal, 100, 0.0f},
  };
  for (const Quote& q : quotes) {
    client.send(Packet{Packet::RequestUpgradeCardChance{common::Id(q.card), q.rarity, q.amount}});
    const auto chance = client.receive_until<Packet::ResponseUpgradeCardChance>();
    ASSERT_TRUE(chance.has_value()) << q.card;
    EXPECT_EQ(chance->value, q.expected) << q.card << " " << q.amount;
  }
}

// With --seed 1 the first upgrade roll is 1528 (of 10 000).
TEST_F(ServerWorkshop, SeededRollDecidesTheUpgrade) {
  // With C = 200 for a tier 1 Normal card, a stake of 31 gives a 15.5 % chance, which is 1550 of
  // 10 000 and beats a roll of 1528. A stake of 30 gives 1500, which does not.
  struct Case {
    std::int64_t amount;
    bool upgraded;
  } cases[] = {{31, true}, {30, false}};  // 15.5 % wins against 1528, 15 % does not
  for (const Case& c : cases) {
    SCOPED_TRACE(c.amount);
    harness.stop();
    // Each case uses its own database file, so the rows and gold of the previous case never carry
    // over.
    harness.options.db = harness.dir.path() / ("roll" + std::to_string(c.amount) + ".db");
    // Restarting with seed 1 makes every case start from the same first roll.
    ASSERT_NO_FATAL_FAILURE(start(1));
    ASSERT_NO_FATAL_FAILURE(make_player("gambler", Holdings{1000, {}, {{"Farmhand", Rarity::Normal, 2}}, {}}));
    RawClient client(harness.port());
    ASSERT_TRUE(login(client, "gambler", "key").has_value());
    client.send(Packet{Packet::RequestUpgradeCard{common::Id("Farmhand"), Rarity::Normal, c.amount}});
    const std::vector<Packet> answer = client.drain();
    // The result packet comes first, then the profile with the new gold.
    ASSERT_EQ(answer.size(), 2u);
    if (c.upgraded) {
      const auto* success = answer[0].get_if<Packet::ResponseUpgradeCardSuccess>();
      ASSERT_NE(success, nullptr) << common::debug_string(answer[0]);
      EXPECT_EQ(success->id, common::Id("Farmhand"));
      EXPECT_EQ(success->old_rarity, Rarity::Normal);
      EXPECT_EQ(success->new_rarity, Rarity::Rare);
    } else {
      EXPECT_TRUE(answer[0].is<Packet::ResponseUpgradeCardFail>()) << common::debug_string(answer[0]);
    }
    const auto* profile = answer[1].get_if<Packet::OnUpdatePlayerProfile>();
    ASSERT_NE(profile, nullptr);
    EXPECT_EQ(profile->value.gold, 1000 - c.amount);

    auto after = stored("gambler");
    ASSERT_TRUE(after.has_value());
    EXPECT_EQ(after->profile.gold, 1000 - c.amount);
    EXPECT_EQ(count_of(after->inventory.deck, common::Id("Farmhand"), Rarity::Rare), c.upgraded ? 1u : 0u);
    // A successful roll turns one of the two Normal copies into a Rare; a failed one leaves both
    // Normal.
    EXPECT_EQ(count_of(after->inventory.deck, common::Id("Farmhand"), Rarity::Normal), c.upgraded ? 1u : 2u);
  }
}

TEST_F(ServerWorkshop, RefusedUpgradesTakeNothing) {
  ASSERT_NO_FATAL_FAILURE(start(1));
  ASSERT_NO_FATAL_FAILURE(make_player(
      "miser", Holdings{1000, {}, {{"Farmhand", Rarity::Normal, 1}, {"DragonEgg", Rarity::Epic, 1}},
                     {{"Squire", Rarity::Normal, 1}}}));
  RawClient client(harness.port());
  RawClient other(harness.port());
  ASSERT_TRUE(login(client, "miser", "key").has_value());
  ASSERT_TRUE(login(other, "miser", "key").has_value());

  // Only in the backpack: refused with the stored inventory.
  client.send(Packet{Packet::RequestUpgradeCard{common::Id("Squire"), Rarity::Normal, 100}});
  std::vector<Packet> answer = client.drain();
  ASSERT_EQ(answer.size(), 2u);
  // A card that is only in the backpack is refused, and the stored inventory follows the refusal.
  EXPECT_TRUE(answer[0].is<Packet::ResponseUpgradeCardFail>());
  EXPECT_TRUE(answer[1].is<Packet::InventoryOnUpdateCompressed>());

  // Nothing staked, a Legendary card, an unknown card: refused without a roll.
  for (const auto& request : {Packet::RequestUpgradeCard{common::Id("Farmhand"), Rarity::Normal, 0},
                              Packet::RequestUpgradeCard{common::Id("Farmhand"), Rarity::Legendary, 100},
                              Packet::RequestUpgradeCard{common::Id("NoSuchCard"), Rarity::Normal, 100}}) {
    client.send(Packet{request});
    answer = client.drain();
    // These requests get a single refusal with no inventory packet after it.
    ASSERT_EQ(answer.size(), 1u);
    EXPECT_TRUE(answer[0].is<Packet::ResponseUpgradeCardFail>());
  }

  // Epic tier 2 costs 3600: more than the 1000 held.
  client.send(Packet{Packet::RequestUpgradeCard{common::Id("DragonEgg"), Rarity::Epic, 3600}});
  answer = client.drain();
  ASSERT_EQ(answer.size(), 1u);
  const auto* system = answer[0].get_if<Packet::ServerSystemMessage>();
  ASSERT_NE(system, nullptr);
  EXPECT_EQ(system->value, common::ServerSystemMessageKind::NotEnoughGold);
  // Waiting 100 ms on the other connection shows the refusal sent it nothing.
  EXPECT_TRUE(other.drain(std::chrono::milliseconds(100)).empty()) << "nothing changed, nothing to tell";

  auto unchanged = stored("miser");
  ASSERT_TRUE(unchanged.has_value());
  EXPECT_EQ(unchanged->profile.gold, 1000);

  // A huge stake pays only the cost (200 for tier 1 Normal) and is certain; the first roll of
  // seed 1 was not used by any refusal, and the other connection hears gold and inventory.
  client.send(Packet{Packet::RequestUpgradeCard{common::Id("Farmhand"), Rarity::Normal, 1'000'000'000'000'000'000}});
  answer = client.drain();
  ASSERT_EQ(answer.size(), 2u);
  EXPECT_TRUE(answer[0].is<Packet::ResponseUpgradeCardSuccess>());
  const std::vector<Packet> told = other.drain();
  // The other session hears the new gold first, then the inventory.
  ASSERT_EQ(told.size(), 2u);
  const auto* profile = told[0].get_if<Packet::OnUpdatePlayerProfile>();
  ASSERT_NE(profile, nullptr);
  EXPECT_EQ(profile->value.gold, 800);
  EXPECT_TRUE(told[1].is<Packet::InventoryOnUpdateCompressed>());
  auto after = stored("miser");
  ASSERT_TRUE(after.has_value());
  EXPECT_EQ(after->profile.gold, 800);
  EXPECT_EQ(count_of(after->inventory.deck, common::Id("Farmhand"), Rarity::Rare), 1u);
}

}  // namespace server_workshop_test
