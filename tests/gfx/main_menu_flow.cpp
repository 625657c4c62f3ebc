// The main menu in a real window, driven by synthetic clicks: every entry of the four menu states
// enters its state and, through the state change, sends its request; the header row appears only
// with a profile; the wall is laid out once everything has loaded.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "app/app.hpp"
#include "frame_harness.hpp"
#include "gl_fixture.hpp"
#include "protocol/mod.hpp"
#include "scene/main_menu.hpp"

namespace main_menu_flow_test {

using namespace client;
using app::State;
using app::StateTag;
using common::Rarity;
using gl_test::ColorNear;
using P = common::protocol::Packet;

constexpr Color kIcons{40, 40, 200, 255};
constexpr Color kShade{9, 15, 10, 255};  // (0, 0, 0, 230) over the clear colour

class MainMenu : public frame_test::FrameTest {
 protected:
  void SetUp() override {
    frame_test::FrameTest::SetUp();
    add_textures({"pvp_icon", "coins", "loot_bag", "medal", "item_cog", "item_sulfur", "coin"}, kIcons);
  }
};

struct ClickCase {
  const char* name;
  State from;
  Vector2 at;
  State to;
  std::vector<P> expected;
};

// MainMenu rows start at y = 250, 70 apart, 100 below the first (its "Online" line); buttons at
// x = 250 + 48 + 24. PvpSelect and BotDifficultySelect rows are 90 apart from y = 250 at x = 250;
// BotDeckTypeSelect rows are 70 apart.
TEST_F(MainMenu, EveryEntryPerformsItsAction) {
  const State menu = State::of(StateTag::MainMenu);
  const State pvp = State::of(StateTag::PvpSelect);
  const State difficulty = State::of(StateTag::BotDifficultySelect);
  const State deck_epic = State::with(StateTag::BotDeckTypeSelect, Rarity::Epic);
  const std::vector<ClickCase> cases = {
      {"play", menu, {330, 285}, pvp, {}},
      {"market", menu, {330, 385}, State::of(StateTag::Market), {P{P::MarketRequest{common::MarketFilter{}}}}},
      {"inventory", menu, {330, 455}, State::of(StateTag::Inventory), {}},
      {"leaders", menu, {330, 525}, menu, {P{P::LeaderBoardRequest{}}}},
      {"wiki", menu, {330, 595}, State::of(StateTag::Wiki), {}},
      {"options", menu, {330, 665}, State::of(StateTag::Options), {}},
      {"quit", menu, {330, 735}, State::of(StateTag::Quit), {}},
      {"vs player", pvp, {260, 285}, State::of(StateTag::SearchGame), {P{P::GameRequest{}}}},
      {"vs random player", pvp, {260, 375}, State::of(StateTag::SearchRandomGame), {P{P::GameRandomRequest{}}}},
      {"vs bot", pvp, {260, 465}, difficulty, {}},
      {"back from pvp", pvp, {260, 555}, menu, {}},
      {"normal bot", difficulty, {260, 285}, State::with(StateTag::BotDeckTypeSelect, Rarity::Normal), {}},
      {"rare bot", difficulty, {260, 375}, State::with(StateTag::BotDeckTypeSelect, Rarity::Rare), {}},
      {"epic bot", difficulty, {260, 465}, deck_epic, {}},
      {"legendary bot", difficulty, {260, 555}, State::with(StateTag::BotDeckTypeSelect, Rarity::Legendary), {}},
      {"back from difficulty", difficulty, {260, 645}, pvp, {}},
      {"normal deck", deck_epic, {260, 285}, State::with(StateTag::SearchBotGame, Rarity::Epic),
       {P{P::GameBotRequest{Rarity::Epic}}}},
      {"random deck", deck_epic, {260, 355}, State::with(StateTag::SearchRandomBotGame, Rarity::Epic),
       {P{P::GameRandomBotRequest{Rarity::Epic}}}},
      {"back from deck", deck_epic, {260, 425}, difficulty, {}},
  };
  for (const ClickCase& c : cases) {
    SCOPED_TRACE(c.name);
    enter(c.from);
    frame();
    sent();
    click(static_cast<int>(c.at.x), static_cast<int>(c.at.y));
    const State now = app->snapshot().state;
    EXPECT_EQ(now, c.to) << app::to_string(now);
    EXPECT_EQ(sent(), c.expected);
  }
}

TEST_F(MainMenu, ClickBesideTheEntriesDoesNothing) {
  enter(State::of(StateTag::PvpSelect));
  frame();
  click(240, 285);    // left of the buttons
  click(260, 327);    // on the first entry's description line
  EXPECT_EQ(app->snapshot().state, State::of(StateTag::PvpSelect));
}

TEST_F(MainMenu, HeaderOnlyWithAProfile) {
  enter(State::of(StateTag::MainMenu));
  // The coin icon of the header row (10, 10), height 25: a 24-pixel square from (10, 10.5).
  frame([](const gl_test::Pixels& px) { EXPECT_TRUE(ColorNear(px.at(22, 22), kShade, 4)); });
  auto profile = std::make_shared<common::PlayerProfile>();
  profile->gold = 120;
  profile->public_profile.name = "Ann";
  profile->public_profile.rating = 1500;
  app->set_profile(profile);
  frame([](const gl_test::Pixels& px) { EXPECT_TRUE(ColorNear(px.at(22, 22), kIcons)); });
}

TEST_F(MainMenu, WallIsLaidOutOnceEverythingHasLoaded) {
  auto menu = context->services->service<scene::main_menu::MainMenuScene>();
  common::Card card;
  card.id = common::Id("FireImp");
  app->put_card(card);

  app->set_state(State::of(StateTag::MainMenu));  // no loaded parts yet
  menu->update(1.0f / 60.0f);
  EXPECT_TRUE(menu->wall_copy().empty());

  enter(State::of(StateTag::MainMenu));
  menu->update(1.0f / 60.0f);
  const std::vector<scene::main_menu::WallCard> wall = menu->wall_copy();
  // 1336 x 900 at scale 0.5625: 50 places. The first update already spent the first swap (on an
  // empty wall), so none is due yet.
  ASSERT_EQ(wall.size(), 50u);
  for (const auto& c : wall) {
    EXPECT_FALSE(c.leaving);
    EXPECT_EQ(c.card.card.id, "FireImp");
    EXPECT_EQ(c.card.transform.scale, 0.5625f);
  }
}

}  // namespace main_menu_flow_test
