// An open error window shields every screen's own controls: a click on one does nothing until the
// window is closed, and then the same click acts. The screens are entered with the error already
// up, so their controls are first drawn while the window's layer is in force.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/app.hpp"
#include "app/frame.hpp"
#include "frame_harness.hpp"
#include "gui/gui.hpp"
#include "gui/windows.hpp"
#include "protocol/mod.hpp"
#include "scene/inventory.hpp"
#include "scene/pvp/pvp_scene.hpp"
#include "scene/wiki.hpp"

namespace modal_shield_test {

using namespace client;
using app::State;
using app::StateTag;
using common::Rarity;
using P = common::protocol::Packet;
namespace pvp = client::scene::pvp;

constexpr Color kBlue{26, 84, 171, 255};
constexpr Color kOrange{230, 159, 18, 255};

class ModalShield : public frame_test::FrameTest {
 protected:
  void SetUp() override {
    frame_test::FrameTest::SetUp();
    add_textures({"bg_wood_dark", "hammer", "pvp_icon", "coins", "loot_bag", "medal", "coin", "item_cog",
                  "item_sulfur", "sort_down", "sort_up", "card_icon_normal", "card_icon_rare", "card_icon_epic",
                  "card_icon_legendary", "border", "archer", "brute", "dragon", "item_unknown", "upgrade", "arrow",
                  "chain_link", "card_back"});
    // Cursor textures are fully transparent, so a cursor drawn at the click point adds no pixels
    // over the controls.
    add_textures({"cursor_active", "cursor_pick"}, Color{0, 0, 0, 0});
    // Admin rights make the options screen draw its admin row, which the generate-cards and
    // generate-gold cases click.
    app->is_admin = true;
    app->put_card(frame_test::listed_card("Archer", 1));
    app->put_card(frame_test::listed_card("Brute", 2));
    app->put_card(frame_test::listed_card("Dragon", 3));
    auto profile = std::make_shared<common::PlayerProfile>();
    profile->id = common::Id("me");
    profile->gold = 15;  // one bid amount: 10
    app->set_profile(profile);
    common::PlayerInventory inventory;
    inventory.id = common::Id("me");
    // The three deck cards give the deck-sort case a list whose order deck_order reports and a
    // tier sort can change.
    inventory.deck[{common::Id("Archer"), Rarity::Normal}] = 1;
    inventory.deck[{common::Id("Brute"), Rarity::Rare}] = 1;
    inventory.deck[{common::Id("Dragon"), Rarity::Normal}] = 1;
    inventory.cards[{common::Id("Brute"), Rarity::Rare}] = 3;
    inventory.cards[{common::Id("Dragon"), Rarity::Normal}] = 1;
    app->build_inventory(inventory);
    // With the groups built here, wiki_rarity can look up the Tier 1 group in the first
    // observation, before the wiki screen has been drawn.
    context->services->service<scene::wiki::WikiScene>()->update(0);  // builds the wiki's groups
  }

  // Draws the button at the origin at size 24 and keeps only its width, which the callers use to
  // place clicks on buttons laid out in a row.
  float width_of(const gui::Button& button) { return gui::draw_element(*r, button, 0, 0, 24, false, true).width; }

  // The match as the server left it: bidding, or playing on the player's own turn.
  void set_match(std::uint8_t phase) {
    context->services->service<pvp::PvpScene>()->with_state([phase](pvp::MatchState& m) {
      // Resetting to a default MatchState first means nothing from an earlier case's match
      // survives into this one.
      m = pvp::MatchState{};
      m.phase = phase;
      m.table_id = common::Id("m1");
      m.table.player.player_id = common::Id("me");
      m.turn.pid = common::Id("me");
    });
  }
};

TEST_F(ModalShield, ScreenControlsDoNothingBehindTheErrorWindow) {
  // Options rows start at x 64; a control follows a 400-pixel label and a 24-pixel gap.
  const int control_x = 64 + 400 + 24;
  // Both admin buttons are hit 20 px in from their left edges: control_x is 64 + 400 + 24 = 488,
  // so the first click is at 508, and the second is one button width plus a 12-pixel gap further
  // right.
  const int admin_x = control_x + 20;
  const float cards_width = width_of(gui::coloured_button(0, "Generate 100 cards", kBlue, 24));
  const int gold_x = admin_x + static_cast<int>(cards_width) + 12;
  // The inventory's deck buttons from x 416 on y 592 (three craft cards), the backpack sorts
  // right-anchored at x 376, "Q" rightmost.
  const float clear_width = width_of(gui::coloured_button(0, r->translations.tr("clear_deck"), kOrange, 20));
  const float rarity_width = width_of(gui::coloured_button(0, r->translations.tr("sort.by_rarity"), kBlue, 20));
  const float tier_width = width_of(gui::coloured_button(0, r->translations.tr("sort.by_tier"), kBlue, 20));
  // This is the centre of the third deck button: from its left edge at 416, past the clear button,
  // a 12-px gap, the rarity button and another 12-px gap, then half of the tier button.
  const int by_tier_x = static_cast<int>(416 + clear_width + 12 + rarity_width + 12 + tier_width / 2);
  // Q's right edge is at 376, so subtracting half its width gives its centre.
  const int q_x = static_cast<int>(376 - width_of(gui::coloured_button(0, "Q", kBlue, 20)) / 2);
  // Pass and surrender rectangles for a 900-pixel-high screen; their cases click 110 px right of
  // and 20 px below each rectangle's corner.
  const pvp::SidePanelLayout panel = pvp::side_panel_layout(900);

  // Each call takes a fresh copy, so an observation shows the inventory as it is at that moment.
  const auto inventory = [this] { return *app->inventory_copy(); };
  const auto deck_order = [inventory] {
    std::string order;
    for (const ClientCard& c : inventory().deck.list) order += c.card.id.value + " ";
    return order;
  };
  const auto wiki_rarity = [this] {
    const auto groups = context->services->service<scene::wiki::WikiScene>()->groups();
    // The selected rarity of the first Tier 1 group, as a number, so that a click on a rarity
    // square changes the string.
    return std::to_string(static_cast<int>(groups.at(common::Tier(1)).at(0).selected));
  };
  const auto bid = [this] {
    return std::to_string(context->services->service<pvp::PvpScene>()->with_state([](pvp::MatchState& m) {
      return m.my_bid;
    }));
  };

  struct Case {
    const char* name;
    State screen;
    Vector2 at;
    // An empty list means the click sends nothing, and the test then requires observe() to change
    // instead.
    std::vector<P> sends;                    // once the window is closed
    std::function<std::string()> effect{};   // what else the click changes, besides the state
    // Runs after the screen is entered and before its first frames, to put the match into the
    // phase the control needs.
    std::function<void()> prepare{};
  };
  const State options = State::of(StateTag::Options);
  const State inventory_screen = State::of(StateTag::Inventory);
  const State match = State::of(StateTag::Pvp);
  const auto fx = [](int x, int y) { return Vector2{static_cast<float>(x), static_cast<float>(y)}; };
  const std::vector<Case> cases = {
      {"options back", options, fx(80, 35), {}},
      {"generate cards", options, fx(admin_x, 408), {P{P::AdminGenCards{100}}}},
      {"generate gold", options, fx(gold_x, 408), {P{P::AdminGenGold{10000}}}},
      {"volume slider", options, fx(control_x + 60, 158), {},
       [this] { return std::string(r->sliders.at("options_volume").second ? "dragging" : "still"); }},
      {"frame cap checkbox", options, fx(control_x + 30, 222), {}, [this] { return std::to_string(r->fps_limit); }},
      {"debug checkbox", options, fx(control_x + 30, 286), {},
       [this] { return std::to_string(app->debug_overlay.load()); }},
      {"wiki back", State::of(StateTag::Wiki), fx(80, 35), {}},
      {"wiki rarity square", State::of(StateTag::Wiki), fx(208, 240), {}, wiki_rarity},
      {"main menu options", State::of(StateTag::MainMenu), fx(330, 665), {}},
      {"market back", State::of(StateTag::Market), fx(60, 67), {}},
      {"inventory back", inventory_screen, fx(60, 67), {}},
      {"clear deck", inventory_screen, fx(430, 604), {},
       [this] {
         return std::to_string(context->services->service<scene::inventory::InventoryScene>()->confirm_clear());
       }},
      {"deck sort", inventory_screen, fx(by_tier_x, 604), {}, deck_order},
      {"backpack sort", inventory_screen, fx(q_x, 604), {},
       [inventory] {
         const InventoryState state = inventory();
         return std::to_string(static_cast<int>(state.sort_key)) + std::to_string(state.sort_ascending);
       }},
      {"bid amount", match, fx(668, 528), {P{P::GamePlayerPlaceBid{common::GamePlayerBidMessage{common::Id("m1"), 10}}}},
       bid, [this] { set_match(pvp::kPhaseBidding); }},
      {"pass", match, Vector2{panel.pass.x + 110, panel.pass.y + 20}, {P{P::GamePlayPass{common::Id("m1")}}}, {},
       [this] { set_match(pvp::kPhasePlaying); }},
      {"surrender", match, Vector2{panel.surrender.x + 110, panel.surrender.y + 20}, {P{P::GameSurrender{}}}, {},
       [this] { set_match(pvp::kPhasePlaying); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Joins the app state's name with the case's effect, so a change in either one changes the
    // string.
    const auto observe = [&] { return app::to_string(app->snapshot().state) + (c.effect ? " " + c.effect() : ""); };
    // The error is raised before entering, so the screen's controls are first drawn while the
    // error window's layer is in force.
    app->change_state([](app::AppState& s) { s.error = "error.deck_invalid"; });
    enter(c.screen);
    if (c.prepare) c.prepare();
    frame();
    frame();
    ASSERT_TRUE(gui::has_window(*r, frame::kErrorWindow));
    ASSERT_EQ(r->layer, 1u);
    // Drains the packets sent while entering, so that only the click's packets are counted
    // afterwards.
    sent();
    const std::string before = observe();

    // The first click must change neither the state, the effect nor the outgoing packets.
    click(static_cast<int>(c.at.x), static_cast<int>(c.at.y));
    EXPECT_EQ(observe(), before) << "the click went through the window";
    EXPECT_TRUE(sent().empty());

    // Clearing the error and drawing one frame closes the window and brings the layer back to 0.
    app->change_state([](app::AppState& s) { s.error.reset(); });
    frame();
    ASSERT_EQ(r->layer, 0u);
    click(static_cast<int>(c.at.x), static_cast<int>(c.at.y));
    // Cases that send must send exactly their listed packets; this also checks that the other
    // cases send none.
    EXPECT_EQ(sent(), c.sends) << "the same click acts once the window is closed";
    if (c.sends.empty()) {
      EXPECT_NE(observe(), before) << "the same click acts once the window is closed";
    }
    // Releasing the button at the same spot ends the slider case's drag, so the next case starts
    // with the mouse button up.
    frame_test::push_button(false, static_cast<int>(c.at.x), static_cast<int>(c.at.y));  // ends a slider drag
    // Every case therefore starts from the main menu before its own screen is entered with the
    // error already up.
    enter(State::of(StateTag::MainMenu));  // closes what the click opened
    frame();
  }
}

}  // namespace modal_shield_test
