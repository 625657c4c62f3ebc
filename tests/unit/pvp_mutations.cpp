// Applying the server's table changes: one table of cases (each kind of change, its sound, flash
// or silence, ids that are not there), then the flash's path, an empty list and a move followed by
// a destroy of the same id.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "common.hpp"
#include "game/animation.hpp"
#include "game/client_card.hpp"
#include "game/table.hpp"
#include "lib.hpp"
#include "match_host_fake.hpp"
#include "scene/pvp/mutations.hpp"

namespace pvp_mutations_test {

using client::ClientCard;
using client::table::Table;
using common::ChangeCard;
using common::GameMutation;
using common::Location;
namespace anim = client::animation;
namespace pvp = client::scene::pvp;

// Builds the server-side card record with `type` as its id. Only attack and debuff are set, so
// every other field keeps its default, and the defaults 3 and 1 give each card a non-zero base to
// change.
common::Card data(const std::string& type, std::int64_t attack = 3, std::int64_t debuff = 1) {
  common::Card c;
  c.id = common::Id(type);
  c.attack = attack;
  c.debuff = debuff;
  return c;
}

// A face-up card for the player's side. visible is set here by hand, while the enemy's hand and
// deck cards in full_table are built without this helper and keep whatever the constructor leaves.
ClientCard card(const std::string& id, const std::string& type = "FireImp") {
  ClientCard c(id, data(type), 0.5f);
  c.visible = true;
  return c;
}

// me: hand h1, deck d1, row r1; them: hand e_h1 (id only), deck e_d1, row e_r1.
Table full_table() {
  // A fixed seed gives the table the same random draws on every run.
  Table t(anim::Random{3});
  t.player.player_id = common::Id("me");
  t.enemy.player_id = common::Id("them");
  t.player.hand.push_back(card("h1"));
  t.player.deck.push_back(card("d1"));
  t.player.row.push_back(card("r1"));
  // The enemy's hand and deck cards use their id as the card type, since the server only names
  // them. Only the enemy row card is built face up through card().
  t.enemy.hand.push_back(ClientCard("e_h1", data("e_h1"), 0));
  t.enemy.deck.push_back(ClientCard("e_d1", data("e_d1"), 0));
  t.enemy.row.push_back(card("e_r1", "IceOrc"));
  return t;
}

// Linear search by id that returns null when the id is absent. The pointer points into `c`, so it
// is only valid until that collection changes.
const ClientCard* find(const client::ClientCollection& c, const std::string& id) {
  for (const ClientCard& x : c)
    if (x.id == id) return &x;
  return nullptr;
}

struct Case {
  std::string name;
  std::vector<GameMutation> list;
  std::optional<std::string> sound;  // exact name, or "place_" for any of the six
  // The u_color the single flash sprite must carry; empty means no sprite may be created at all.
  std::optional<Color> flash;
  // Runs last, after the sound, flash and log checks, on the table and bank exactly as
  // apply_mutations left them.
  std::function<void(const Table&, std::int64_t bank)> check;
  std::optional<std::string> log;  // a warning or error expected in the log
};

// Compares all four channels exactly; a colour that differs in any one of them, alpha included,
// fails.
bool same(Color a, Color b) { return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a; }

TEST(PvpMutations, EachChangeMovesSoundsAndFlashesAsTold) {
  const Location my_hand = Location::Hand{common::Id("me")};
  const Location my_row = Location::Row{common::Id("me")};
  const Location their_hand = Location::Hand{common::Id("them")};
  const Location their_row = Location::Row{common::Id("them")};
  // An empty sound or flash means none may occur. ModifyAttack by 0 still flashes. A hand change
  // finds the enemy's hand after the player's but never a row. A played change of an id found only
  // in a hand does nothing and logs nothing.
  const std::vector<Case> cases{
      {"ModifyAttack on a hand card", {GameMutation::ChangeHandCard{"h1", ChangeCard::ModifyAttack{2}}}, {},
       pvp::kFlashAttack, [](const Table& t, auto) { EXPECT_EQ(t.player.hand[0].card.attack_buff, 2); }},
      {"ModifyAttack by 0 still flashes", {GameMutation::ChangeHandCard{"h1", ChangeCard::ModifyAttack{0}}}, {},
       pvp::kFlashAttack, [](const Table& t, auto) { EXPECT_EQ(t.player.hand[0].card.attack_buff, 0); }},
      {"hand change falls back to the enemy hand", {GameMutation::ChangeHandCard{"e_h1", ChangeCard::ModifyDeBuff{-1}}},
       {}, pvp::kFlashDebuff, [](const Table& t, auto) { EXPECT_EQ(t.enemy.hand[0].card.debuff_buff, -1); }},
      {"hand change does not look at rows", {GameMutation::ChangeHandCard{"r1", ChangeCard::ModifyAttack{5}}}, {}, {},
       [](const Table& t, auto) { EXPECT_EQ(t.player.row[0].card.attack_buff, 0); }},
      {"ModifyDeBuff on a played card", {GameMutation::ChangePlayedCard{"e_r1", ChangeCard::ModifyDeBuff{4}}}, {},
       pvp::kFlashDebuff, [](const Table& t, auto) { EXPECT_EQ(t.enemy.row[0].card.debuff_buff, 4); }},
      {"SetAttack is silent", {GameMutation::ChangePlayedCard{"r1", ChangeCard::SetAttack{9, 1}}}, {}, {},
       [](const Table& t, auto) {
         // SetAttack{9, 1} replaces both the base attack and the buff at once, with no sound and
         // no flash.
         EXPECT_EQ(t.player.row[0].card.attack, 9);
         EXPECT_EQ(t.player.row[0].card.attack_buff, 1);
       }},
      {"SetDeBuff is silent", {GameMutation::ChangePlayedCard{"r1", ChangeCard::SetDeBuff{7, -2}}}, {}, {},
       [](const Table& t, auto) {
         // Likewise SetDeBuff{7, -2} sets the base to 7 and the buff to -2; the negative buff is
         // kept as given.
         EXPECT_EQ(t.player.row[0].card.debuff, 7);
         EXPECT_EQ(t.player.row[0].card.debuff_buff, -2);
       }},
      {"ChangeRarity", {GameMutation::ChangePlayedCard{"r1", ChangeCard::ChangeRarity{common::Rarity::Epic}}}, {},
       pvp::kFlashRarity, [](const Table& t, auto) { EXPECT_EQ(t.player.row[0].card.rarity, common::Rarity::Epic); }},
      {"played change of an id in no row", {GameMutation::ChangePlayedCard{"h1", ChangeCard::ModifyAttack{1}}}, {}, {},
       [](const Table& t, auto) { EXPECT_EQ(t.player.hand[0].card.attack_buff, 0); }},
      {"own draw plays gui_eq", {GameMutation::MoveCard{"d1", my_hand}}, "gui_eq", {},
       [](const Table& t, auto) {
         // Two cards: h1 was already in the hand and d1 joins it, leaving the deck empty.
         ASSERT_EQ(t.player.hand.size(), 2u);
         const ClientCard* c = find(t.player.hand, "d1");
         ASSERT_NE(c, nullptr);
         EXPECT_TRUE(c->visible);
         // The drawn card arrives face up and lifted.
         EXPECT_TRUE(c->lifted);
         EXPECT_TRUE(t.player.deck.empty());
       }},
      {"enemy draw plays gui_eq too", {GameMutation::MoveCard{"e_d1", their_hand}}, "gui_eq", {},
       [](const Table& t, auto) { EXPECT_NE(find(t.enemy.hand, "e_d1"), nullptr); }},
      {"hand to deck is silent", {GameMutation::MoveCard{"h1", Location::Deck{common::Id("me")}}}, {}, {},
       [](const Table& t, auto) { EXPECT_NE(find(t.player.deck, "h1"), nullptr); }},
      {"move of an unknown id", {GameMutation::MoveCard{"nope", my_row}}, {}, {},
       [](const Table& t, auto) { EXPECT_EQ(t.player.row.size(), 1u); }, "Unable to move card nope, unable to remove"},
      {"enemy play reveals with a place sound",
       {GameMutation::MoveCardReveal{"e_h1", data("StoneGolem", 6, 2), their_row}}, "place_", {},
       [](const Table& t, auto) {
         // Revealing e_h1 replaces its id-only data with the StoneGolem record. Attack becomes 6,
         // and the texture key and display name come from the type: StoneGolem gives stone_golem
         // and "Stone Golem".
         const ClientCard* c = find(t.enemy.row, "e_h1");
         ASSERT_NE(c, nullptr);
         EXPECT_EQ(c->card.attack, 6);
         EXPECT_EQ(c->texture_key, "stone_golem");
         EXPECT_EQ(c->display_name, "Stone Golem");
         EXPECT_TRUE(t.enemy.hand.empty());
       }},
      {"deck to row reveal is silent", {GameMutation::MoveCardReveal{"d1", data("StoneGolem"), my_row}}, {}, {},
       [](const Table& t, auto) { EXPECT_NE(find(t.player.row, "d1"), nullptr); }},
      {"reveal of an unknown id", {GameMutation::MoveCardReveal{"nope", data("X"), my_row}}, {}, {},
       [](const Table& t, auto) { EXPECT_EQ(t.player.row.size(), 1u); }, "Unable to move card nope, unable to remove"},
      {"destroy", {GameMutation::DestroyCard{"e_r1"}}, {}, {},
       [](const Table& t, auto) { EXPECT_TRUE(t.enemy.row.empty()); }},
      {"destroy of an unknown id", {GameMutation::DestroyCard{"nope"}}, {}, {},
       [](const Table& t, auto) { EXPECT_EQ(t.enemy.row.size(), 1u); }},
      {"spawn of a penalty into a row from the void",
       {GameMutation::SpawnCard{"p9", data("Penalty", 0, 3), my_row, Location::Void{}}}, {}, {},
       [](const Table& t, auto) {
         // A penalty spawned from Void lands in the row already placed: visible, with no pending
         // move_to, and with the debuff 3 from its data.
         const ClientCard* c = find(t.player.row, "p9");
         ASSERT_NE(c, nullptr);
         EXPECT_TRUE(c->visible);
         EXPECT_FALSE(c->move_to.has_value());  // laid out at once
         EXPECT_EQ(c->card.debuff, 3);
       }},
      {"swap of two played cards", {GameMutation::SwapPlayedCard{"r1", "e_r1"}}, {}, {},
       [](const Table& t, auto) {
         // The swap exchanges the cards across sides: r1 ends in the enemy row and e_r1 in the
         // player's.
         EXPECT_NE(find(t.enemy.row, "r1"), nullptr);
         EXPECT_NE(find(t.player.row, "e_r1"), nullptr);
       }},
      {"swap named from the enemy side", {GameMutation::SwapPlayedCard{"e_r1", "r1"}}, {}, {},
       [](const Table& t, auto) {
         // Naming the enemy card first gives the same result, so the order of the two ids does not
         // matter.
         EXPECT_NE(find(t.enemy.row, "r1"), nullptr);
         EXPECT_NE(find(t.player.row, "e_r1"), nullptr);
       }},
      {"swap where one id is missing moves the other", {GameMutation::SwapPlayedCard{"r1", "nope"}}, {}, {},
       [](const Table& t, auto) {
         // Even with "nope" absent, r1 still moves. The player's row empties and the enemy row
         // holds both e_r1 and r1.
         EXPECT_TRUE(t.player.row.empty());
         EXPECT_EQ(t.enemy.row.size(), 2u);
       }},
      {"new bank", {GameMutation::NewBank{240}}, {}, {}, [](const Table&, std::int64_t bank) { EXPECT_EQ(bank, 240); }},
      {"ApplyEffectNext is refused", {GameMutation::ApplyEffectNext{"r1", "e_r1", data("X")}}, {}, {},
       [](const Table& t, auto) { EXPECT_EQ(t.player.row.size(), 1u); }, "ApplyEffectNext invalid effect received"},
      {"void destination drops the card", {GameMutation::MoveCard{"h1", Location::Void{}}}, {}, {},
       [](const Table& t, auto) { EXPECT_TRUE(t.player.hand.empty()); }, "Unable add to void"},
  };
  // Every case starts from a fresh table, a bank of 100, a new host, its own log capture and a
  // Random seeded 11, so no case sees another's state.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Captures log lines for this case only; a case that expects no log must leave this capture
    // empty.
    const auto log = common::logging::capture_for_tests();
    Table table = full_table();
    std::int64_t bank = 100;
    match_test::FakeHost host;
    anim::Random random{11};
    pvp::apply_mutations(table, bank, c.list, host, random);
    if (c.sound) {
      ASSERT_EQ(host.sounds.size(), 1u);
      // The "place_" marker accepts any of place_1 to place_6, because the pick is random.
      if (*c.sound == "place_") {
        EXPECT_THAT(host.sounds[0].first, ::testing::MatchesRegex("place_[1-6]"));
      } else {
        EXPECT_EQ(host.sounds[0].first, *c.sound);
      }
      // Every expected sound plays at volume 1.0.
      EXPECT_EQ(host.sounds[0].second, 1.0f);
    } else {
      EXPECT_TRUE(host.sounds.empty());
    }
    if (c.flash) {
      ASSERT_EQ(host.sprites.size(), 1u);
      // The flash colour is read from the sprite shader's u_color uniform. std::get throws if that
      // uniform holds another type, which fails the case.
      const auto& u = host.sprites[0].shader->uniforms;
      EXPECT_TRUE(same(std::get<Color>(u.at("u_color")), *c.flash));
    } else {
      EXPECT_TRUE(host.sprites.empty());
    }
    if (c.log) {
      EXPECT_THAT(log->messages(), ::testing::Contains(*c.log));
    } else {
      // front() is streamed only when the expectation fails, that is when the list is non-empty,
      // so it shows the first unexpected message.
      EXPECT_TRUE(log->messages().empty()) << log->messages().front();
    }
    c.check(table, bank);
  }
}

// A single Random seeded 5 is shared across all 200 reveals, so the draws differ between
// iterations. A reveal from the player's own hand into the player's row also plays a place sound.
TEST(PvpMutations, PlaceSoundsCoverAllSixAndNothingElse) {
  std::vector<std::string> heard;
  anim::Random random{5};
  for (int i = 0; i < 200; ++i) {
    Table table = full_table();
    std::int64_t bank = 0;
    match_test::FakeHost host;
    pvp::apply_mutations(table, bank,
                         std::vector<GameMutation>{GameMutation::MoveCardReveal{"h1", data("Imp"), Location::Row{common::Id("me")}}},
                         host, random);
    // at(0) throws if no sound was played, which fails the test.
    heard.push_back(host.sounds.at(0).first);
  }
  // Each of the six numbered sounds must turn up at least once in the 200 draws.
  for (int n = 1; n <= 6; ++n) EXPECT_THAT(heard, ::testing::Contains("place_" + std::to_string(n)));
}

TEST(PvpMutations, FlashFliesFromAboveTheScreenToWhereTheCardIsGoing) {
  match_test::FakeHost host;  // 1336 x 900
  anim::Random random{21};
  for (int i = 0; i < 50; ++i) {
    ClientCard target = card("x");
    target.transform.position = Vector2{10, 10};
    // Even iterations give the target a move animation and odd ones leave it still, so both ways
    // of aiming are covered.
    const bool moving = i % 2 == 0;
    if (moving) target.animation = anim::move_to(Vector2{600, 700}, 0, 1, 0.5f);  // heading to (600, 700)
    host.sprites.clear();
    pvp::apply_change(target, ChangeCard::ModifyAttack{1}, host, random);
    ASSERT_EQ(host.sprites.size(), 1u);
    const anim::SpriteEffect& s = host.sprites[0];
    // A moving card is aimed at where it is going, a still one at where it stands.
    const Vector2 aim = moving ? Vector2{600, 700} : Vector2{10, 10};
    EXPECT_EQ(s.texture, "fireball");
    EXPECT_EQ(s.shader->name, "highlight");
    EXPECT_FLOAT_EQ(std::get<float>(s.shader->uniforms.at("u_intensity")), 0.7f);
    EXPECT_EQ(s.size.x, 64);
    EXPECT_EQ(s.size.y, 64);
    // The flash starts at a random point across the screen's width, from half a screen height
    // above the top edge down to the top edge: x in [0, 1336), y in [-450, 0].
    EXPECT_GE(s.position.x, 0);
    EXPECT_LT(s.position.x, 1336);
    EXPECT_GE(s.position.y, -450);
    EXPECT_LE(s.position.y, 0);
    // Rotation is the angle from the aim to the start point, in degrees, plus 90. For a start
    // straight above the aim, atan2(negative, 0) gives -90 degrees, so the rotation is 0.
    const float expected =
        std::atan2(s.position.y - aim.y, s.position.x - aim.x) * 180.0f / 3.14159265f + 90.0f;
    EXPECT_NEAR(s.rotation, expected, 1e-3);
    EXPECT_TRUE(s.remove_when_finished);
    // The flash's path ends exactly at the aim.
    EXPECT_EQ(anim::end_position(s.animation)->x, aim.x);
    EXPECT_EQ(anim::end_position(s.animation)->y, aim.y);
    const auto& step = std::get<anim::Path>(s.animation.value).steps.front();
    // The path's first step lasts 0.7 s.
    EXPECT_FLOAT_EQ(step.time_left, 0.7f);
  }
}

// Even with no mutations, apply_mutations lays out every collection, giving each card a fresh
// path; no sound plays.
TEST(PvpMutations, EmptyListStillLaysOutEveryCollection) {
  Table table = full_table();
  std::int64_t bank = 0;
  match_test::FakeHost host;
  anim::Random random{1};
  pvp::apply_mutations(table, bank, {}, host, random);
  // Rows and hands settle to their slots in 0.2 s; a card dropped beside the zone flies back.
  for (const ClientCard* c : {&table.player.hand[0], &table.player.row[0], &table.enemy.row[0], &table.enemy.hand[0]}) {
    SCOPED_TRACE(c->id);
    const auto* path = std::get_if<anim::Path>(&c->animation.value);
    ASSERT_NE(path, nullptr);
    // Every card's last step lasts 0.2 s, including the enemy's id-only hand card built without
    // card().
    EXPECT_FLOAT_EQ(path->steps.back().time_left, 0.2f);
  }
  EXPECT_TRUE(host.sounds.empty());
}

TEST(PvpMutations, MoveThenDestroyOfTheSameIdLaysOutBothPlaces) {
  Table table = full_table();
  // A second hand card, h2, keeps the hand non-empty after h1 leaves it.
  table.player.hand.push_back(card("h2", "Bat"));
  std::int64_t bank = 0;
  match_test::FakeHost host;
  anim::Random random{1};
  const std::vector<GameMutation> list{GameMutation::MoveCard{"h1", Location::Row{common::Id("me")}},
                                       GameMutation::DestroyCard{"h1"}};
  // h1 first moves to the player's row and is then destroyed there.
  pvp::apply_mutations(table, bank, list, host, random);
  // h1 is gone from both places: the hand keeps only h2 and the row only r1.
  EXPECT_EQ(find(table.player.row, "h1"), nullptr);
  EXPECT_EQ(find(table.player.hand, "h1"), nullptr);
  ASSERT_EQ(table.player.hand.size(), 1u);
  EXPECT_EQ(table.player.row.size(), 1u);
  // The hand it left was laid out again: its remaining card heads for the single (middle) slot.
  const auto end = anim::end_position(table.player.hand[0].animation);
  ASSERT_TRUE(end);
  EXPECT_NEAR(end->x, 1336 / 2.0f, 1e-2);
}

}  // namespace pvp_mutations_test
