// The wiki in a real 1336 x 900 window, driven by synthetic input: the rarity squares pick the
// rarity a card is drawn in, the hammer of a craftable card puts its tooltip up, Escape and the
// back control leave, and the catalogue is read once.
//
// Geometry at this width: four cards a row centred at x = 192, 464, 736, 1008; the first group's
// cards are centred at y = 452, so their squares span y 224..256, the first card's from x = 128
// (Normal, Rare, Epic, Legendary, then the marker at 256). The next group's squares start at
// y = 872.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "app/app.hpp"
#include "renderer/color.hpp"
#include "frame_harness.hpp"
#include "gl_fixture.hpp"
#include "scene/wiki.hpp"

namespace wiki_scene_test {

using namespace client;
using app::State;
using app::StateTag;
using common::Rarity;
using gl_test::ColorNear;
using scene::wiki::WikiGroups;
using scene::wiki::WikiScene;

constexpr Color kWood{120, 80, 40, 255};
constexpr Color kWhite{255, 255, 255, 255};
constexpr int kSquaresMidY = 240;
// Middle of the first card's left frame edge (the card spans x 64..320, y 256..648).
constexpr int kFrameX = 68;
constexpr int kFrameY = 452;

common::Card card(std::string id, std::int16_t tier, bool craftable = false) {
  common::Card c;
  c.id = common::Id(std::move(id));
  c.tier = common::Tier(tier);
  c.listed = true;
  c.attack = 3;
  if (craftable) c.recipe = common::Recipe{{common::Id("iron"), 2}};
  return c;
}

// (0, 0, 0, alpha) blended over the wood.
Color shade_over_wood(unsigned char alpha) {
  const float keep = 1.0f - static_cast<float>(alpha) / 255.0f;
  auto channel = [keep](unsigned char c) { return static_cast<unsigned char>(static_cast<float>(c) * keep + 0.5f); };
  return Color{channel(kWood.r), channel(kWood.g), channel(kWood.b), 255};
}

class Wiki : public frame_test::FrameTest {
 protected:
  void SetUp() override {
    frame_test::FrameTest::SetUp();
    add_textures({"bg_wood_dark"}, kWood);
    // See-through: the marker's fill shows through the hammer, and the pointer hides nothing.
    add_textures({"hammer", "cursor_active"}, Color{0, 0, 0, 0});
    add_textures({"border", "archer", "brute", "zed", "item_unknown"}, Color{90, 90, 200, 255});
    wiki = context->services->service<WikiScene>();
    enter(State::of(StateTag::Wiki));
  }

  static void poll() {
    BeginDrawing();
    EndDrawing();
  }

  // One frame of the loop: the scene's update, then the drawing.
  void step() {
    wiki->update(GetFrameTime());
    frame();
  }

  // Parks the mouse away from the grid and draws a frame to look at.
  void look(const std::function<void(const gl_test::Pixels&)>& inspect) {
    frame_test::push_motion(700, 40);
    poll();
    wiki->update(GetFrameTime());
    frame(inspect);
  }

  void click_at(int x, int y) {
    frame_test::push_button(true, x, y);
    frame_test::push_button(false, x, y);
    poll();
    step();
  }

  Rarity selected(std::int16_t tier, std::size_t index) const {
    return wiki->groups().at(common::Tier(tier)).at(index).selected;
  }

  std::shared_ptr<WikiScene> wiki;
};

TEST_F(Wiki, RaritySquaresPickTheRarityACardIsDrawnIn) {
  app->put_card(card("Archer", 1));
  app->put_card(card("Brute", 1));
  app->put_card(card("Zed", 2));
  step();

  look([](const gl_test::Pixels& screen) {
    EXPECT_TRUE(ColorNear(screen.at(129, kSquaresMidY), kWhite)) << "Normal is outlined at first";
    EXPECT_TRUE(ColorNear(screen.at(144, kSquaresMidY), rarity_colour(Rarity::Normal)));
    EXPECT_TRUE(ColorNear(screen.at(193, kSquaresMidY), rarity_colour(Rarity::Epic))) << "Epic is not";
    EXPECT_TRUE(ColorNear(screen.at(240, kSquaresMidY), rarity_colour(Rarity::Legendary)));
    EXPECT_TRUE(ColorNear(screen.at(140, 873), kWhite)) << "the second group's card, 648 lower";
    EXPECT_TRUE(ColorNear(screen.at(kFrameX, kFrameY), rarity_colour(Rarity::Normal), 8)) << "Archer's frame";
  });

  struct Click {
    const char* name;
    int x;
    int y;
    Rarity expected;
  } clicks[] = {
      {"third square", 208, kSquaresMidY, Rarity::Epic},
      {"left of the squares", 127, kSquaresMidY, Rarity::Epic},
      {"just above them", 208, 223, Rarity::Epic},
      {"first square", 144, kSquaresMidY, Rarity::Normal},
      {"edge Normal|Rare: the right one wins", 160, kSquaresMidY, Rarity::Rare},
      {"edge Epic|Legendary", 224, 256, Rarity::Legendary},
      {"second square", 176, 225, Rarity::Rare},
  };
  for (const Click& c : clicks) {
    click_at(c.x, c.y);
    EXPECT_EQ(selected(1, 0), c.expected) << c.name;
  }
  click_at(208, kSquaresMidY);
  EXPECT_EQ(selected(1, 0), Rarity::Epic);
  EXPECT_EQ(selected(1, 1), Rarity::Normal) << "the other cards keep their own selection";
  EXPECT_EQ(selected(2, 0), Rarity::Normal);

  look([](const gl_test::Pixels& screen) {
    EXPECT_TRUE(ColorNear(screen.at(193, kSquaresMidY), kWhite)) << "Epic is outlined now";
    EXPECT_TRUE(ColorNear(screen.at(129, kSquaresMidY), rarity_colour(Rarity::Normal))) << "Normal no longer";
    EXPECT_TRUE(ColorNear(screen.at(401, kSquaresMidY), kWhite)) << "Brute still shows Normal";
    EXPECT_TRUE(ColorNear(screen.at(kFrameX, kFrameY), rarity_colour(Rarity::Epic), 8)) << "Archer's frame";
    EXPECT_TRUE(ColorNear(screen.at(kFrameX + 272, kFrameY), rarity_colour(Rarity::Normal), 8)) << "Brute's";
  });
  EXPECT_TRUE(r->card_faces.contains("_card_archer_Epic"));
}

TEST_F(Wiki, HammerOfACraftableCardPutsItsTooltipUp) {
  app->put_card(card("Archer", 1));
  app->put_card(card("Brute", 1, true));
  step();
  click_at(464 - 128 + 64 + 48, kSquaresMidY);  // Brute shown as Rare

  const Color idle = shade_over_wood(196);
  struct Case {
    const char* name;
    Vector2 mouse;
    Vector2 probe;                  // a pixel of the marker's place clear of the cursor
    std::optional<Color> colour;    // expected there
    std::optional<Vector2> anchor;  // of the tooltip, when one is expected
  } cases[] = {
      {"Brute's hammer hovered", {544, 240}, {530, 226}, kWhite, Vector2{628, 124}},
      {"Brute's hammer, bottom-right corner", {560, 256}, {530, 226}, kWhite, Vector2{628, 124}},
      {"next to it", {561, 240}, {530, 226}, idle, std::nullopt},
      {"where Archer would have one", {272, 240}, {260, 228}, kWood, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    frame_test::push_motion(static_cast<int>(c.mouse.x), static_cast<int>(c.mouse.y));
    poll();
    wiki->update(GetFrameTime());
    frame([&](const gl_test::Pixels& screen) {
      EXPECT_TRUE(ColorNear(screen.at(static_cast<int>(c.probe.x), static_cast<int>(c.probe.y)), *c.colour));
    });
    ASSERT_EQ(r->tooltip.has_value(), c.anchor.has_value());
    EXPECT_EQ(r->cursor_mode, c.anchor ? 1 : 0);
    if (!c.anchor) continue;
    EXPECT_FLOAT_EQ(r->tooltip->anchor.x, c.anchor->x);
    EXPECT_FLOAT_EQ(r->tooltip->anchor.y, c.anchor->y);
    const auto* shown = std::get_if<gui::TooltipCard>(&r->tooltip->subject);
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->card.id, "Brute");
    EXPECT_EQ(shown->card.rarity, Rarity::Rare) << "with its current rarity";
    EXPECT_TRUE(shown->card.recipe.has_value());
  }
}

TEST_F(Wiki, EscapeAndBackLeaveAndSelectionsStay) {
  app->put_card(card("Archer", 1));
  step();
  click_at(208, kSquaresMidY);
  ASSERT_EQ(selected(1, 0), Rarity::Epic);

  frame_test::push_key(SDL_SCANCODE_ESCAPE, true);
  frame_test::push_key(SDL_SCANCODE_ESCAPE, false);
  poll();
  wiki->update(GetFrameTime());
  EXPECT_EQ(app->snapshot().state, State::of(StateTag::MainMenu)) << "Escape";
  poll();  // the press lasts until the next poll

  enter(State::of(StateTag::Wiki));
  step();
  click_at(80, 35);
  EXPECT_EQ(app->snapshot().state, State::of(StateTag::MainMenu)) << "back";
  EXPECT_EQ(selected(1, 0), Rarity::Epic) << "kept for the next visit";
}

TEST_F(Wiki, CatalogueIsReadOnceItHasCards) {
  step();
  EXPECT_TRUE(wiki->groups().empty()) << "an empty catalogue builds nothing";
  look([](const gl_test::Pixels& screen) {
    EXPECT_TRUE(ColorNear(screen.at(700, 300), shade_over_wood(230))) << "only the footer below the back control";
  });

  app->put_card(card("Archer", 1));
  step();
  ASSERT_EQ(wiki->groups().size(), 1u);

  app->put_card(card("Brute", 1));
  app->put_card(card("Zed", 4));
  step();
  const WikiGroups groups = wiki->groups();
  ASSERT_EQ(groups.size(), 1u) << "cards arriving later are not shown";
  EXPECT_EQ(groups.at(common::Tier(1)).size(), 1u);
}

}  // namespace wiki_scene_test
