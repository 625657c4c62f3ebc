// Table bookkeeping: where add puts a card, the search orders of remove and find_location, what
// happens while the player ids are unset, chaining in animate, and the after_move actions.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "game/animation.hpp"
#include "game/client_card.hpp"
#include "common.hpp"
#include "lib.hpp"
#include "game/table.hpp"

namespace table_lookup_test {

using client::CardTransform;
using client::ClientCard;
using client::ClientCollection;
using client::table::Table;
using common::Location;
namespace anim = client::animation;

// The table's random source is seeded with 3, and both ids are set so owner ids route to player or
// enemy.
Table make_table() {
  Table table(anim::Random{3});
  table.player.player_id = common::Id{"me"};
  table.enemy.player_id = common::Id{"them"};
  return table;
}

// Every card shares the catalogue id Imp, and attack carries the mark, so cards with the same
// table id can be told apart after remove.
ClientCard card(const std::string& id, std::int64_t mark = 0) {
  common::Card c;
  c.id = common::Id{"Imp"};
  c.attack = mark;  // tells copies with one id apart
  return ClientCard(id, c, 0.5f);
}

TEST(TableAdd, RoutesByOwnerAndRecordsTheMove) {
  struct Case {
    const char* name;
    Location to;
    // where picks the collection the card must land in for that destination.
    std::function<ClientCollection&(Table&)> where;
  };
  const std::vector<Case> cases = {
      {"own deck", Location::Deck{"me"}, [](Table& t) -> ClientCollection& { return t.player.deck; }},
      {"own hand", Location::Hand{"me"}, [](Table& t) -> ClientCollection& { return t.player.hand; }},
      {"own row", Location::Row{"me"}, [](Table& t) -> ClientCollection& { return t.player.row; }},
      {"enemy row", Location::Row{"them"}, [](Table& t) -> ClientCollection& { return t.enemy.row; }},
      {"a stranger's hand is the enemy's", Location::Hand{"stranger"},
       [](Table& t) -> ClientCollection& { return t.enemy.hand; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Table table = make_table();
    // A nullopt source records no move_from. A Void source is recorded like any other location.
    table.add(std::nullopt, c.to, card("first"));
    table.add(Location::Void{}, c.to, card("second"));
    ClientCollection& target = c.where(table);
    ASSERT_EQ(target.size(), 2u);
    EXPECT_EQ(target[0].id, "first");
    EXPECT_EQ(target[1].id, "second");  // appended at the end
    EXPECT_EQ(target[1].move_to, c.to);
    EXPECT_EQ(target[1].move_from, Location{Location::Void{}});
    EXPECT_FALSE(target[0].move_from);
    // Summing all six collections shows that nothing was placed twice or on another side.
    const std::size_t total = table.player.deck.size() + table.player.hand.size() + table.player.row.size() +
                              table.enemy.deck.size() + table.enemy.hand.size() + table.enemy.row.size();
    EXPECT_EQ(total, 2u);
  }
}

TEST(TableAdd, VoidAndMouseDropTheCard) {
  for (const Location& to : {Location{Location::Void{}}, Location{Location::Mouse{}}}) {
    // A fresh capture for each destination, so each iteration expects exactly one record.
    auto log = common::logging::capture_for_tests();
    Table table = make_table();
    table.add(Location::Hand{"me"}, to, card("lost"));
    // The dropped card is in no collection, so find_location falls back to Void.
    EXPECT_EQ(table.find_location("lost"), Location{Location::Void{}});
    EXPECT_EQ(log->records(), (std::vector<common::logging::Record>{
                                  {common::logging::Level::Error, "client::table", "Unable add to void"}}));
  }
}

// One card with the same id in every collection, marked with its collection's number.
Table table_with_id_everywhere(const std::string& id) {
  Table table = make_table();
  // Marks 1 to 6 follow remove's search order; find_location searches in a different order.
  table.player.row.push_back(card(id, 1));
  table.player.hand.push_back(card(id, 2));
  table.player.deck.push_back(card(id, 3));
  table.enemy.row.push_back(card(id, 4));
  table.enemy.hand.push_back(card(id, 5));
  table.enemy.deck.push_back(card(id, 6));
  return table;
}

TEST(TableLookup, RemoveSearchesPlayerSideFirst) {
  Table table = table_with_id_everywhere("x");
  // A hero with the same id, to show that remove does not touch heroes.
  table.player.hero = card("x", 99);
  table.player.hand.push_back(card("y"));
  std::vector<std::int64_t> order;
  while (auto removed = table.remove("x")) order.push_back(removed->card.attack);
  // remove takes one card per call, searching the player's row, hand and deck, then the enemy's.
  // The loop ends when the call comes back empty.
  EXPECT_EQ(order, (std::vector<std::int64_t>{1, 2, 3, 4, 5, 6}));
  // Heroes are not searched; the rest keeps its order.
  EXPECT_TRUE(table.player.hero);
  ASSERT_EQ(table.player.hand.size(), 1u);
  EXPECT_EQ(table.player.hand[0].id, "y");
}

TEST(TableLookup, RemoveKeepsTheOrderOfTheRest) {
  Table table = make_table();
  for (const char* id : {"a", "b", "c", "d"}) table.enemy.hand.push_back(card(id));
  ASSERT_TRUE(table.remove("b"));
  std::vector<std::string> left;
  for (const ClientCard& c : table.enemy.hand) left.push_back(c.id);
  EXPECT_EQ(left, (std::vector<std::string>{"a", "c", "d"}));
  // A second remove of the same id finds nothing, so the call reports failure.
  EXPECT_FALSE(table.remove("b"));
  EXPECT_FALSE(table.remove("B"));  // byte-exact
}

TEST(TableLookup, FindLocationSearchesRowsThenHandsThenDecks) {
  Table table = table_with_id_everywhere("x");
  const std::vector<Location> expected = {Location::Row{"me"},  Location::Row{"them"},
                                          Location::Hand{"me"}, Location::Hand{"them"},
                                          Location::Deck{"me"}, Location::Deck{"them"}};
  // Emptying the collections in search order reveals the next one each time.
  const std::vector<ClientCollection*> search = {&table.player.row, &table.enemy.row,   &table.player.hand,
                                                 &table.enemy.hand, &table.player.deck, &table.enemy.deck};
  for (std::size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE(i);
    // Rows come before hands and hands before decks, and within each kind the player's collection
    // comes first.
    EXPECT_EQ(table.find_location("x"), expected[i]);
    search[i]->clear();
  }
  // Once all six collections are cleared, the lookup falls back to Void.
  EXPECT_EQ(table.find_location("x"), Location{Location::Void{}});
}

TEST(TableLookup, NothingIsFoundWhileAnIdIsUnset) {
  for (const bool player_set : {false, true}) {
    SCOPED_TRACE(player_set);
    Table table = table_with_id_everywhere("x");
    if (player_set) {
      // Each iteration unsets one id. Either one missing is enough to disable names, lookup and
      // removal.
      table.enemy.player_id.reset();
    } else {
      table.player.player_id.reset();
    }
    EXPECT_FALSE(table.names());
    EXPECT_EQ(table.find_location("x"), Location{Location::Void{}});
    EXPECT_FALSE(table.remove("x"));
    // The failed remove leaves the player's row card in place.
    EXPECT_EQ(table.player.row.size(), 1u);
  }
  const Table named = make_table();
  ASSERT_TRUE(named.names());
  // names pairs the player id first and the enemy id second.
  EXPECT_EQ(named.names()->first, common::Id{"me"});
  EXPECT_EQ(named.names()->second, common::Id{"them"});
}

TEST(TableAnimate, ChainsOntoWhatIsRunning) {
  // start is applied to the card at once, and target becomes the single path step.
  const CardTransform start{{1, 2}, 3, 0.5f};
  const CardTransform target{{100, 200}, 0, 0.4f};
  struct Case {
    const char* name;
    anim::CardAnimation running;
    std::size_t sequence_members;  // 0: the result is the new path alone
  };
  // Idle and a drift are replaced by the new path. A running path becomes a two-member sequence
  // ending in the new path, and a sequence gains one member.
  const std::vector<Case> cases = {
      {"idle is replaced", anim::CardAnimation{anim::Idle{}}, 0},
      {"a drift is replaced", anim::drift({0, 0}, 5, 2), 0},
      {"a running path is followed", anim::move_to({9, 9}, 0, 1, 1), 2},
      {"a sequence is extended",
       anim::sequence({anim::move_to({9, 9}, 0, 1, 1), anim::move_to({8, 8}, 0, 1, 1)}), 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ClientCard moving = card("m");
    moving.animation = c.running;
    // The duration 0.7 becomes the new step's time_left.
    client::table::animate(moving, start, target, 0.7f);
    EXPECT_EQ(moving.transform.position.x, 1);
    EXPECT_EQ(moving.transform.position.y, 2);
    EXPECT_EQ(moving.transform.rotation, 3);
    EXPECT_EQ(moving.transform.scale, 0.5f);
    // last points at the whole animation unless the result is a sequence, in which case it points
    // at the sequence's final member.
    const anim::CardAnimation* last = &moving.animation;
    if (c.sequence_members > 0) {
      const auto* seq = std::get_if<anim::Sequence>(&moving.animation.value);
      ASSERT_NE(seq, nullptr);
      ASSERT_EQ(seq->members.size(), c.sequence_members);
      last = &seq->members.back();
    }
    const auto* path = std::get_if<anim::Path>(&last->value);
    ASSERT_NE(path, nullptr);
    ASSERT_EQ(path->steps.size(), 1u);
    EXPECT_EQ(path->steps.front().x, 100);
    EXPECT_EQ(path->steps.front().y, 200);
    EXPECT_EQ(path->steps.front().scale, 0.4f);
    EXPECT_EQ(path->steps.front().time_left, 0.7f);
  }
}

TEST(TableAnimate, AnExplicitAnimationIsScheduledInsteadOfThePath) {
  ClientCard moving = card("m");
  // With an explicit animation, start is still applied, but no path is built from target and
  // duration. The pop_in animation shows up as a Pulse.
  client::table::animate(moving, CardTransform{{5, 6}, 0, 1}, CardTransform{{100, 200}, 0, 1}, 0.7f,
                         anim::pop_in());
  EXPECT_TRUE(std::holds_alternative<anim::Pulse>(moving.animation.value));
  EXPECT_EQ(moving.transform.position.x, 5);
}

TEST(TableAfterMove, ActionsRunOnceTheAnimationHasFinished) {
  struct Case {
    const char* name;
    std::vector<std::uint8_t> actions;
    bool visible;
    bool drifting;
  };
  // 0 hides, 1 shows and 2 replaces the animation with a drift; other non-zero values show.
  // Actions run in list order, so a show after a drift ends the drift and leaves the card idle.
  const std::vector<Case> cases = {
      {"hide", {0}, false, false},
      {"show", {1}, true, false},
      {"drift", {2}, true, true},
      {"any non-zero value shows", {7}, true, false},
      {"in order: hide then drift", {0, 2}, false, true},
      {"in order: drift then show stops the drift", {2, 1}, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ClientCard moving = card("m");
    moving.visible = true;
    moving.after_move = c.actions;
    // A 0.01 s move to (40, 50) is still running until the frame advanced below.
    moving.animation = anim::move_to({40, 50}, 0, 1, 0.01f);

    // While the animation is unfinished, run_after_move returns false and keeps the list
    // untouched.
    EXPECT_FALSE(client::table::run_after_move(moving));  // still moving
    EXPECT_EQ(moving.after_move, c.actions);

    // One frame of 1/60 ≈ 0.0167 s exceeds the 0.01 s left, so the path completes and the card
    // reaches (40, 50).
    anim::advance(moving.animation, 1.0f / 60, moving.transform.position, moving.transform.rotation,
                  moving.transform.scale);
    ASSERT_TRUE(anim::is_finished(moving.animation));
    // Once finished, the whole list runs in one call and is cleared.
    EXPECT_TRUE(client::table::run_after_move(moving));
    EXPECT_TRUE(moving.after_move.empty());
    EXPECT_EQ(moving.visible, c.visible);
    if (c.drifting) {
      const auto* drift = std::get_if<anim::Drift>(&moving.animation.value);
      ASSERT_NE(drift, nullptr);
      EXPECT_EQ(drift->centre.x, 40);  // about where the card arrived
      EXPECT_EQ(drift->centre.y, 50);
      // Radius 5 and speed 2 are expected for every drift action, whatever the move was.
      EXPECT_EQ(drift->radius, 5);
      EXPECT_EQ(drift->speed, 2);
    } else {
      EXPECT_TRUE(std::holds_alternative<anim::Idle>(moving.animation.value));
    }
    EXPECT_FALSE(client::table::run_after_move(moving));  // nothing left to run
  }
}

}  // namespace table_lookup_test
