// The application-wide layers of a frame, drawn into a real window: status line and debug
// overlay, sprite effects, the loader and its cancel button, the leader board shielding the
// scene, the tooltip panel, the error window and the cursor modes.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "game/animation.hpp"
#include "app/app.hpp"
#include "app/frame.hpp"
#include "frame_harness.hpp"
#include "gl_fixture.hpp"
#include "gui/gui_state.hpp"
#include "protocol/mod.hpp"
#include "renderer/renderer.hpp"
#include "gui/windows.hpp"

namespace frame_composition_test {

using namespace client;
using app::State;
using app::StateTag;
using frame_test::kHeight;
using frame_test::kWidth;
using gl_test::ColorNear;
using P = common::protocol::Packet;

constexpr Color kClear = frame_test::kClear;
constexpr Color kPanel{240, 232, 210, 255};

// `colour` drawn at `alpha` over the clear colour.
Color over_clear(Color colour, int alpha) {
  // Rounded integer blend: each channel is (top * alpha + bottom * (255 - alpha) + 127) / 255, and
  // the + 127 rounds to nearest. For example, top 255 over bottom 0 at alpha 127 gives (32385 +
  // 127) / 255 = 127.
  auto mix = [alpha](int top, int bottom) {
    return static_cast<unsigned char>((top * alpha + bottom * (255 - alpha) + 127) / 255);
  };
  // The result is always opaque. Only the colour channels are mixed.
  return Color{mix(colour.r, kClear.r), mix(colour.g, kClear.g), mix(colour.b, kClear.b), 255};
}

// Clears the named window's animation and forces scale 1, so its pixels sit at their final layout.
// The ASSERT only leaves this helper, so the calling test goes on after a missing window is
// reported.
void settle_window(renderer::Renderer& r, std::string_view name) {
  auto found = r.windows.find(name);
  ASSERT_NE(found, r.windows.end()) << name;
  found->second.animation = animation::CardAnimation{};
  found->second.scale = 1;
}

using FrameLayers = frame_test::FrameTest;

TEST(FrameText, OverlayLines) {
  struct Case {
    std::uint64_t bytes;
    const char* text;
  } cases[] = {
      {0, "TexCacheSize = 0"},          {401408, "TexCacheSize = 0.38"},  {802816, "TexCacheSize = 0.76"},
      {1048575, "TexCacheSize = 0.99"}, {1572864, "TexCacheSize = 1.5"},  {3 * 1048576, "TexCacheSize = 3"},
  };
  // One array is reused, so each format_overlay_lines call must overwrite every line it owns.
  std::array<std::string, frame::kOverlayLines> lines;
  for (const Case& c : cases) {
    frame::OverlayValues values;
    values.card_face_bytes = c.bytes;
    frame::format_overlay_lines(values, lines);
    EXPECT_EQ(lines[1], c.text);
  }

  frame::OverlayValues values;
  values.screen = Vector2{1336, 900};
  values.layer = 2;
  values.fps = 118;
  values.ping = 42;
  values.state = State::with(StateTag::SearchBotGame, common::Rarity::Epic);
  // Inserted as ServerAssets then Connection, but printed Connection first. The list follows the
  // set's order, not insertion order.
  values.loaded.insert(app::LoadedPart::ServerAssets);
  values.loaded.insert(app::LoadedPart::Connection);
  frame::format_overlay_lines(values, lines);
  const std::array<std::string, frame::kOverlayLines> expected = {
      "Screen = (1336, 900)", "TexCacheSize = 0",          "GuiLayer = 2",
      "FPS = 118",            "Ping = 42",                 "State = SearchBotGame(Epic)",
      "Loaded = [Connection, ServerAssets]"};
  EXPECT_EQ(lines, expected);

  // The non-empty start checks that format_status_line replaces the string rather than appending
  // to it.
  std::string status = "left over";
  frame::format_status_line(status, 17, "0.4.3-x86_64-Windows-release", 120, true);
  EXPECT_EQ(status, "17ms, 0.4.3-x86_64-Windows-release, 120fps, true");
}

TEST(FrameGeometry, TooltipFlipsAtTheRightEdge) {
  const float rows[] = {300, 100};
  // w = max(200 + 20, 300 + 52, 100 + 52); h = 40 + 20 + 2 * 48 + 10.
  Rectangle panel = frame::tooltip_rect(Vector2{100, 80}, 1336, Vector2{200, 40}, rows, true);
  EXPECT_EQ(panel.x, 100);
  EXPECT_EQ(panel.y, 80);
  EXPECT_EQ(panel.width, 352);
  EXPECT_EQ(panel.height, 166);

  // 984 + 352 = 1336 equals the screen width, so the panel flips to 984 - 352 = 632. At 983 the
  // right edge is 1335 and the panel stays put.
  panel = frame::tooltip_rect(Vector2{984, 80}, 1336, Vector2{200, 40}, rows, true);
  EXPECT_EQ(panel.x, 984 - 352) << "reaching the edge exactly flips";
  panel = frame::tooltip_rect(Vector2{983, 80}, 1336, Vector2{200, 40}, rows, true);
  EXPECT_EQ(panel.x, 983);

  // Without the recipe flag the panel is the title plus a 20-pixel margin. With the flag and no
  // rows it is still 10 pixels taller.
  panel = frame::tooltip_rect(Vector2{0, 0}, 1336, Vector2{200, 40}, {}, false);
  EXPECT_EQ(panel.width, 220);
  EXPECT_EQ(panel.height, 60);
  panel = frame::tooltip_rect(Vector2{0, 0}, 1336, Vector2{200, 40}, {}, true);
  EXPECT_EQ(panel.height, 70) << "an empty recipe still adds its margin";
}

TEST_F(FrameLayers, OverlayOffAddsOnlyTheStatusLine) {
  ASSERT_FALSE(app->debug_overlay.load());
  frame([&](const gl_test::Pixels& px) {
    // Disconnected: the dot is (194, 63, 16).
    EXPECT_TRUE(ColorNear(px.at(10, kHeight - 10), Color{194, 63, 16, 255}));
    // Sparse grid sampling leaves out the bottom 40 rows and the rightmost 60 columns; everything
    // else must be the clear colour.
    for (int y = 0; y < kHeight - 40; y += 37) {
      for (int x = 0; x < kWidth - 60; x += 41) {
        ASSERT_TRUE(ColorNear(px.at(x, y), kClear)) << x << "," << y;
      }
    }
  });

  app->debug_overlay.store(true);
  frame([&](const gl_test::Pixels& px) {
    // The overlay background is blended at alpha 127. (590, 170) lies inside its 600 x 175 area.
    EXPECT_TRUE(ColorNear(px.at(590, 170), over_clear(Color{192, 129, 55, 255}, 127), 4));
    EXPECT_TRUE(ColorNear(px.at(590, 180), kClear)) << "the overlay is 175 pixels high";
    EXPECT_TRUE(ColorNear(px.at(605, 20), kClear)) << "and 600 wide";
    // Counts near-white pixels in the text column as evidence that text was drawn.
    int white = 0;  // the seven lines of text
    for (int y = 0; y < 175; ++y)
      for (int x = 16; x < 200; ++x) white += ColorNear(px.at(x, y), Color{255, 255, 255, 255}, 10) ? 1 : 0;
    EXPECT_GT(white, 200);
  });
}

TEST_F(FrameLayers, SpriteEffectsTurnAboutTheirCentre) {
  add_textures({"flash"}, Color{230, 20, 20, 255});
  app->with_sprite_effects([](std::vector<animation::SpriteEffect>& effects) {
    animation::SpriteEffect effect;
    effect.texture = "flash";
    // The rotation is about the effect's centre, (600 + 40, 400 + 10) = (640, 410). The 80 x 20
    // sprite then stands 20 wide and 80 high.
    effect.position = Vector2{600, 400};  // unrotated top-left corner
    effect.size = Vector2{80, 20};
    effect.rotation = 90;
    effects.push_back(effect);
  });
  frame([&](const gl_test::Pixels& px) {
    // Turned a quarter about (640, 410): x 630..650, y 370..450.
    EXPECT_TRUE(ColorNear(px.at(640, 375), Color{230, 20, 20, 255}));
    EXPECT_TRUE(ColorNear(px.at(640, 445), Color{230, 20, 20, 255}));
    EXPECT_TRUE(ColorNear(px.at(605, 410), kClear));
    EXPECT_TRUE(ColorNear(px.at(675, 410), kClear));
  });
}

TEST_F(FrameLayers, LoaderCancelEndsTheSearch) {
  enter(State::of(StateTag::SearchGame));
  // Drains packets already queued, so the later check sees only the cancel.
  sent();
  app->set_loader(std::string("Searching"), true);
  frame([&](const gl_test::Pixels& px) {
    // Full-screen dim backdrop: black at alpha 215 over the clear colour.
    EXPECT_TRUE(ColorNear(px.at(20, 20), over_clear(Color{0, 0, 0, 255}, 215), 4));
  });
  // Centre (668, 386); the cancel button's top is 150 below the dots' top edge (354), 55 high.
  click(668, 530);
  EXPECT_EQ(app->snapshot().state, State::of(StateTag::MainMenu));
  EXPECT_FALSE(app->has_loader());
  EXPECT_EQ(sent(), std::vector<P>{P{P::GameCancelSearch{}}});

  // A loader without the flag has no button there.
  enter(State::of(StateTag::MainLoading));
  // No text and no cancel flag: the same click must reach nothing and leave the loader up.
  app->set_loader(std::nullopt, false);
  click(668, 530);
  EXPECT_TRUE(app->has_loader());
  EXPECT_EQ(app->snapshot().state, State::of(StateTag::MainLoading));
  EXPECT_TRUE(sent().empty());
}

TEST_F(FrameLayers, LeaderBoardShieldsTheSceneUntilClosed) {
  add_textures({"pvp_icon", "coins", "loot_bag", "medal", "item_cog", "item_sulfur"}, Color{40, 40, 200, 255});
  enter(State::of(StateTag::MainMenu));
  frame();  // the menu's buttons are seen once on the base layer
  sent();
  // The board opens as a window, which the following frame creates.
  app->set_leaders({{0, "Ann", 1500}, {1, "Bob", 1400}, {2, "Cid", 1300}});
  frame();
  ASSERT_TRUE(gui::has_window(*r, frame::kLeadersWindow));
  // Settling before the checked frame keeps an opening animation from shifting the sampled pixels.
  settle_window(*r, frame::kLeadersWindow);
  frame([&](const gl_test::Pixels& px) {
    // The open board raises the GUI layer to 1, and base-layer widgets stop reacting while it is
    // open.
    EXPECT_EQ(r->layer, 1u);
    // Window (368, 50, 600, 800); panel 16 inside; row 0 is place, a space, the medal.
    EXPECT_TRUE(ColorNear(px.at(368 + 16 + 70 + 24 + 16, 50 + 16 + 25), Color{40, 40, 200, 255}));
    EXPECT_TRUE(ColorNear(px.at(930, 70), kPanel)) << "the panel is cleared to #f0e8d2";
  });

  // The market entry (left of the window) does not react while the board is open.
  click(330, 385);
  EXPECT_EQ(app->snapshot().state, State::of(StateTag::MainMenu));
  EXPECT_TRUE(sent().empty());

  // Escape closes the board and empties the list; then the entry works.
  press(SDL_SCANCODE_ESCAPE);
  EXPECT_FALSE(gui::has_window(*r, frame::kLeadersWindow));
  EXPECT_TRUE(app->leaders().empty());
  click(330, 385);
  EXPECT_EQ(app->snapshot().state, State::of(StateTag::Market));
  EXPECT_EQ(sent(), std::vector<P>{P{P::MarketRequest{common::MarketFilter{}}}});
}

TEST_F(FrameLayers, TooltipShowsTheRecipeAndFlipsLeft) {
  add_textures({"pic_iron"}, Color{10, 200, 10, 255});
  common::Item iron{common::Id("iron"), common::Tier{2}, std::nullopt};
  // The ingredient must be registered under its id so that the tooltip's recipe row can find its
  // picture.
  app->put_item("iron", app::ItemRecord{iron, "pic_iron", "Iron", 5});
  common::Item sulfur{common::Id("sulfur"), common::Tier{3}, common::Recipe{{common::Id("iron"), 3}}};
  const gui::ItemTooltip tooltip{Vector2{400, 300}, gui::TooltipItem{sulfur, "pic_sulfur", "Sulfur", 2}};

  // The title's measured height sets where the recipe rows begin, so it is measured in the same
  // font.
  const Vector2 title = renderer::measure_text(*r, "2 x Sulfur", "play-36");
  frame(
      [&](const gl_test::Pixels& px) {
        // The first recipe row starts 26 pixels below the title.
        const float row_top = 300 + title.y + 26;
        EXPECT_TRUE(ColorNear(px.at(400 + 42 + 24, static_cast<int>(row_top + 24)), Color{10, 200, 10, 255}))
            << "the ingredient's slot shows its picture";
        // Near the slot's left edge the panel fill shows, not ink or picture.
        EXPECT_TRUE(ColorNear(px.at(400 + 6, static_cast<int>(row_top + 40)), kPanel));
        EXPECT_TRUE(ColorNear(px.at(390, 310), kClear)) << "the outline is 4 pixels outside";
      },
      [&] { r->tooltip = tooltip; });

  // Near the right edge the panel opens to the left of its anchor.
  gui::ItemTooltip right = tooltip;
  // 1300 plus the panel width passes 1336, so the panel opens leftwards: (1294, 302) is inside it
  // and (1310, 310) is outside.
  right.anchor = Vector2{1300, 300};
  frame(
      [&](const gl_test::Pixels& px) {
        EXPECT_TRUE(ColorNear(px.at(1294, 302), kPanel));
        EXPECT_TRUE(ColorNear(px.at(1310, 310), kClear));
      },
      [&] { r->tooltip = right; });
}

TEST_F(FrameLayers, ErrorWindowGrowsWithItsText) {
  // Both keys are measured as given, so the window's size follows the raw key text in each case.
  for (const std::string key : {"error.deck_invalid", "error.a_much_longer_text_that_has_no_translation_yet"}) {
    SCOPED_TRACE(key);
    app->change_state([&key](app::AppState& s) { s.error = key; });
    frame([&](const gl_test::Pixels& px) {
      EXPECT_TRUE(ColorNear(px.at(5, 5), over_clear(Color{0, 0, 0, 255}, 230), 4));
    });
    const Vector2 text = renderer::measure_text(*r, key, "play-40");
    const auto found = r->windows.find(frame::kErrorWindow);
    ASSERT_NE(found, r->windows.end());
    const Rectangle rect = found->second.rect;
    // The window is the text plus 32 pixels on each side, centred on the screen.
    EXPECT_FLOAT_EQ(rect.width, text.x + 64);
    EXPECT_FLOAT_EQ(rect.height, text.y + 64);
    EXPECT_FLOAT_EQ(rect.x, kWidth / 2.0f - rect.width / 2);
    EXPECT_FLOAT_EQ(rect.y, kHeight / 2.0f - rect.height / 2);
    EXPECT_EQ(r->layer, 1u);

    // Escape clears the error, removes the window and drops the GUI layer back to 0.
    press(SDL_SCANCODE_ESCAPE);
    EXPECT_FALSE(app->snapshot().error);
    EXPECT_FALSE(gui::has_window(*r, frame::kErrorWindow));
    EXPECT_EQ(r->layer, 0u);
  }
}

TEST_F(FrameLayers, CursorModeLastsOneFrame) {
  add_textures({"cursor_active"}, Color{100, 100, 100, 255});
  add_textures({"cursor_pick"}, Color{10, 10, 200, 255});
  // Puts the pointer at (200, 200), so (224, 224) falls on the cursor image.
  frame_test::push_motion(200, 200);
  frame();
  Color normal{};
  frame([&](const gl_test::Pixels& px) { normal = px.at(224, 224); });

  // The setup callback sets cursor_mode for this one frame only; mode 1 gives a grey distinct from
  // the normal cursor.
  frame([&](const gl_test::Pixels& px) { EXPECT_TRUE(ColorNear(px.at(224, 224), Color{115, 115, 115, 255})); },
        [&] { r->cursor_mode = 1; });  // drawn through "select"
  // With no setup the mode is back to normal, so a mode does not carry over to the next frame.
  frame([&](const gl_test::Pixels& px) { EXPECT_TRUE(ColorNear(px.at(224, 224), normal)); });
  frame([&](const gl_test::Pixels& px) { EXPECT_TRUE(ColorNear(px.at(224, 224), Color{10, 10, 200, 255})); },
        [&] { r->cursor_mode = 2; });
  // Without these checks the mode assertions above could pass even if no mode took effect.
  EXPECT_FALSE(ColorNear(normal, Color{115, 115, 115, 255}));
  EXPECT_FALSE(ColorNear(normal, Color{10, 10, 200, 255}));
}

}  // namespace frame_composition_test
