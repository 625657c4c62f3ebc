// An open error window shields every screen's own buttons: a click on one does nothing until the
// window is closed, and then the same click acts. The screens are entered with the error already
// up, so their buttons are first drawn while the window's layer is in force.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/app.hpp"
#include "app/frame.hpp"
#include "frame_harness.hpp"
#include "gui/gui.hpp"
#include "gui/windows.hpp"
#include "protocol/mod.hpp"

namespace {

using namespace client;
using app::State;
using app::StateTag;
using P = common::protocol::Packet;

class ModalShield : public frame_test::FrameTest {
 protected:
  void SetUp() override {
    frame_test::FrameTest::SetUp();
    add_textures(
        {"bg_wood_dark", "hammer", "pvp_icon", "coins", "loot_bag", "medal", "coin", "item_cog", "item_sulfur"});
    app->is_admin = true;
  }
};

TEST_F(ModalShield, ScreenButtonsDoNothingBehindTheErrorWindow) {
  // Options rows start at x 64; the admin row follows a 400-pixel label and a 24-pixel gap.
  const int admin_x = 64 + 400 + 24 + 20;
  const float cards_width =
      gui::draw_element(*r, gui::coloured_button(0, "Generate 100 cards", Color{26, 84, 171, 255}, 24), 0, 0, 48,
                        false, true)
          .width;
  const int gold_x = admin_x + static_cast<int>(cards_width) + 12;
  struct Case {
    const char* name;
    State screen;
    Vector2 at;
    State after;  // once the window is closed
    std::vector<P> sends;
  };
  const State options = State::of(StateTag::Options);
  const std::vector<Case> cases = {
      {"options back", options, {80, 35}, State::of(StateTag::MainMenu), {}},
      {"generate cards", options, {static_cast<float>(admin_x), 408}, options, {P{P::AdminGenCards{100}}}},
      {"generate gold", options, {static_cast<float>(gold_x), 408}, options, {P{P::AdminGenGold{10000}}}},
      {"wiki back", State::of(StateTag::Wiki), {80, 35}, State::of(StateTag::MainMenu), {}},
      {"main menu options", State::of(StateTag::MainMenu), {330, 665}, options, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    app->change_state([](app::AppState& s) { s.error = "error.deck_invalid"; });
    enter(c.screen);
    frame();
    frame();
    ASSERT_TRUE(gui::has_window(*r, frame::kErrorWindow));
    ASSERT_EQ(r->layer, 1u);
    sent();

    click(static_cast<int>(c.at.x), static_cast<int>(c.at.y));
    EXPECT_EQ(app->snapshot().state, c.screen) << "the click went through the window";
    EXPECT_TRUE(sent().empty());

    app->change_state([](app::AppState& s) { s.error.reset(); });
    frame();
    ASSERT_EQ(r->layer, 0u);
    click(static_cast<int>(c.at.x), static_cast<int>(c.at.y));
    EXPECT_EQ(app->snapshot().state, c.after) << "the same click acts once the window is closed";
    EXPECT_EQ(sent(), c.sends);
  }
}

}  // namespace
