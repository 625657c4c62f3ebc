// GUI elements drawn into a real window: layers behind a modal window, the pressed button face,
// slider dragging, checkboxes, clip dropping, row wrapping, item-slot geometry, the wood
// background and the Loader with its cancel button.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "gui/gui.hpp"
#include "gui_fixture.hpp"
#include "app/loader.hpp"
#include "renderer/renderer.hpp"

namespace gui_elements_test {

namespace gui = client::gui;
using gl_test::ColorNear;
using gl_test::Pixels;
using gui_test::count_colour;
using gui_test::next_frame;
using gui_test::push_button;
using gui_test::push_motion;

// Four plainly different colours, so a sampled pixel shows at once whether it is the plain face,
// the hovered face, the border or empty background.
constexpr Color kBlack{0, 0, 0, 255};
constexpr Color kFace{200, 40, 40, 255};
constexpr Color kFaceHover{40, 40, 200, 255};
constexpr Color kBorder{0, 255, 0, 255};

// Channel thresholds rather than exact matches: these checks only ask which of the two faces, red
// or blue, is showing.
bool reddish(Color c) { return c.r > 150 && c.b < 80; }
bool bluish(Color c) { return c.b > 150 && c.r < 80; }

// Starts from blue_button on the given layer and swaps in the test colours, so the face, hover
// face and border can be told apart in pixels.
gui::Button test_button(std::uint32_t layer) {
  gui::Button b = gui::blue_button(layer, "Go");
  b.face = kFace;
  b.face_hover = kFaceHover;
  b.border = kBorder;
  return b;
}

class GuiElements : public gui_test::GuiTest {
 protected:
  // Draws the element once at the origin in a 50 px row only to read the width it reports; the
  // pixels are thrown away. Tests use this width to aim clicks at the button's middle.
  float measure(const gui::GuiElement& e) {
    float width = 0;
    gl_test::render(kBlack, [&] { width = gui::draw_element(r, e, 0, 0, 50, false, true).width; });
    return width;
  }
};

// Elements built for the base layer are dead while a modal window is up, however they were drawn
// before: they report nothing and keep their plain colours.
TEST_F(GuiElements, BehindAModalWindowElementsAreDeadAndKeepTheirColours) {
  const Color text_colour{255, 255, 0, 255};
  const Color text_hover{0, 255, 255, 255};
  struct Case {
    const char* name;
    std::uint32_t first_layer;  // the layer in force when the elements are first drawn
    // The layer in force on the frame of the click, which decides whether the elements answer.
    std::uint32_t current_layer;
    // Whether the elements are expected to report clicks, turn the hover colours on and set
    // hover_clickable.
    bool active;
  } cases[] = {{"same layer", 0, 0, true},
               {"behind a modal window", 0, 1, false},
               {"first drawn behind a modal window", 1, 1, false},
               {"after a modal window closed", 1, 0, true}};
  for (const Case& c : cases) {
    const gui::GuiElement button = test_button(0);
    gui::Text text = gui::text_element(0, 64, "Hi", text_colour, 0);
    text.hover_colour = text_hover;
    const gui::GuiElement text_element = text;
    const float bx = 40, by = 40, tx = 180, ty = 40;
    // Measured afresh each case so the click at bx + u / 2 lands on the middle of the button.
    const float u = measure(button);

    // A first draw with no input, under the first layer, so any state left by drawing exists
    // before the click frame.
    r.layer = c.first_layer;
    gl_test::render(kBlack, [&] {
      gui::draw_element(r, button, bx, by, 50, false, false);
      gui::draw_element(r, text_element, tx, ty, 70, false, false);
    });

    r.layer = c.current_layer;
    // Cleared first so that only the click frame's draw can set it again; it must come back true
    // just when the elements are active.
    r.hover_clickable = false;
    push_button(true, static_cast<int>(bx + u / 2), static_cast<int>(by + 25));
    next_frame();
    gui::GuiResult pressed;
    Pixels px = gl_test::render(kBlack, [&] {
      pressed = gui::draw_element(r, button, bx, by, 50, false, false);
      gui::draw_element(r, text_element, tx, ty, 70, false, false);
    });
    EXPECT_EQ(pressed.kind, c.active ? gui::GuiResultKind::Clicked : gui::GuiResultKind::None) << c.name;
    EXPECT_EQ(r.hover_clickable, c.active) << c.name;
    // Eight px in from the button's left and 30 px down, inside the face: blue when the face
    // reacts to the hovering press, red when it is dead.
    const Color face = px.at(static_cast<int>(bx + 8), static_cast<int>(by + 30));
    EXPECT_TRUE(c.active ? bluish(face) : reddish(face)) << c.name << ": face (" << +face.r << "," << +face.g << ","
                                                         << +face.b << ")";

    // Released before the text is pressed, so the text sees a new press rather than a held button.
    push_button(false, static_cast<int>(bx + u / 2), static_cast<int>(by + 25));
    next_frame();
    push_button(true, static_cast<int>(tx + 10), static_cast<int>(ty + 35));
    next_frame();
    gui::GuiResult text_result;
    const Pixels text_px =
        gl_test::render(kBlack, [&] { text_result = gui::draw_element(r, text_element, tx, ty, 70, false, false); });
    EXPECT_EQ(text_result.kind, c.active ? gui::GuiResultKind::Clicked : gui::GuiResultKind::None) << c.name;
    // The text's area: 120 px wide and as tall as its 70 px row.
    const Rectangle text_box{tx, ty, 120, 70};
    // The hover colour shows only when active, and the plain colour only when not; both checks
    // together rule out a mix.
    EXPECT_EQ(count_colour(text_px, text_box, text_hover) > 0, c.active) << c.name;
    EXPECT_EQ(count_colour(text_px, text_box, text_colour) > 0, !c.active) << c.name;
    push_button(false, static_cast<int>(tx + 10), static_cast<int>(ty + 35));
    next_frame();
  }
}

TEST_F(GuiElements, HeldButtonDropsItsFaceButNotItsBottomEdge) {
  const gui::GuiElement button = test_button(0);
  const int x = 60, y = 60, row = 50;
  const float u = measure(button);
  // One vertical scan line through the border and the face, clear of the button's text.
  const int column = x + 8;
  // The up case only hovers, so its face is blue as well; held presses the button. Each scan
  // returns the first border row, the first face row and the last non-black row.
  auto scan = [&](bool held) {
    if (held) push_button(true, x + static_cast<int>(u / 2), y + 20);
    else push_motion(x + static_cast<int>(u / 2), y + 20);
    next_frame();
    Pixels px = frame([&] { gui::draw_element(r, button, x, y, row, false, false); });
    int first_border = -1, first_face = -1, last_drawn = -1;
    for (int yy = 0; yy < gl_test::kHeight; ++yy) {
      const Color c = px.at(column, yy);
      if (first_border < 0 && ColorNear(c, kBorder)) first_border = yy;
      if (first_face < 0 && bluish(c)) first_face = yy;
      if (!ColorNear(c, kBlack)) last_drawn = yy;
    }
    // Released before returning so the next scan starts with no button held.
    if (held) push_button(false, x + static_cast<int>(u / 2), y + 20);
    next_frame();
    return std::array<int, 3>{first_border, first_face, last_drawn};
  };
  const auto up = scan(false);
  const auto down = scan(true);
  EXPECT_EQ(up[0], y - 4) << "face outline above the face";
  EXPECT_EQ(up[1], y) << "hovered face starts at the row's top";
  // Held, the border and the face both drop by 5 px: with y = 60, from rows 56 and 60 to 61 and
  // 65.
  EXPECT_EQ(down[0], up[0] + 5);
  EXPECT_EQ(down[1], up[1] + 5);
  EXPECT_EQ(down[2], up[2]) << "the bottom edge stays";
  // With y = 60 and row = 50 the last drawn row is 60 + 50 - 4 + 12 + 4 - 1 = 121, in both states.
  EXPECT_EQ(up[2], y + row - 4 + 12 + 4 - 1) << "edge of 12 px starting border-width above the row's bottom";
}

TEST_F(GuiElements, SliderDragClampsAndEndsOnRelease) {
  const Color handle{255, 0, 0, 255};
  const gui::GuiElement slider =
      gui::Slider{"test_volume", 10, 20, 200, 6, 0.5f, handle, Color{255, 128, 0, 255}, Color{0, 0, 255, 255}};
  // mid is the row's vertical middle, 120; every press and move stays on it.
  const int x = 40, y = 100, row = 40, mid = y + row / 2;
  auto draw = [&] {
    gui::GuiResult result;
    Pixels px = frame([&] { result = gui::draw_element(r, slider, x, y, row, false, false); });
    return std::pair{result, std::move(px)};
  };

  push_button(true, x + 100, mid);  // on the handle at 0.5
  next_frame();
  EXPECT_EQ(draw().first.kind, gui::GuiResultKind::None) << "the press only starts the drag";
  // The slider's entry is a pair: first holds the value, and second is true from the press until
  // the release.
  EXPECT_TRUE(r.sliders.at("test_volume").second);

  struct Step {
    int mouse_x;
    float value;
  } steps[] = {{x + 50, 0.25f}, {x + 260, 1.0f}, {x - 30, 0.0f}, {x + 270, 1.0f}};
  for (const Step& s : steps) {
    push_motion(s.mouse_x, mid);
    next_frame();
    const auto [result, px] = draw();
    EXPECT_EQ(result.kind, gui::GuiResultKind::SliderMoved) << s.mouse_x;
    EXPECT_FLOAT_EQ(result.value(), s.value) << s.mouse_x;
  }
  // One more frame with no motion; the drag is still on, so the handle sits at the right end, 3 px
  // inside x + 200.
  const auto [at_end, px] = draw();
  EXPECT_TRUE(ColorNear(px.at(x + 200 - 3, mid), handle)) << "handle at the right end";

  push_button(false, x + 270, mid);
  next_frame();
  // The release frame still reports SliderMoved; only after it does the drag flag drop.
  EXPECT_EQ(draw().first.kind, gui::GuiResultKind::SliderMoved) << "the release frame still reports";
  EXPECT_FALSE(r.sliders.at("test_volume").second);
  // With the drag on, x + 20 would give 0.1. Once it has ended, the move reports nothing and the
  // value stays 1.
  push_motion(x + 20, mid);
  next_frame();
  const auto [after, px_after] = draw();
  EXPECT_EQ(after.kind, gui::GuiResultKind::None);
  EXPECT_FLOAT_EQ(r.sliders.at("test_volume").first, 1.0f) << "the last reported value stays";
  EXPECT_TRUE(ColorNear(px_after.at(x + 200 - 3, mid), handle));
}

TEST_F(GuiElements, CheckboxStartsOnAndOneClickTurnsItOff) {
  const Color mark{255, 255, 255, 255};
  const gui::GuiElement box =
      gui::Checkbox{"test_box", {40, 40}, {16, 16}, Color{90, 90, 90, 255}, mark, Color{200, 200, 0, 255}, true};
  const int x = 100, y = 100, row = 60;
  // The point where the mark should show: 20 px in and halfway down the 60 px row.
  const int cx = x + 20, cy = y + 30;

  gui::GuiResult result;
  Pixels px = frame([&] { result = gui::draw_element(r, box, x, y, row, false, false); });
  EXPECT_EQ(result.kind, gui::GuiResultKind::None);
  EXPECT_FLOAT_EQ(result.width, 40);
  EXPECT_TRUE(ColorNear(px.at(cx, cy), mark)) << "mark shown on the first draw";
  // Two px in from the left lies on the box's border, grey while not hovered.
  EXPECT_TRUE(ColorNear(px.at(x + 2, cy), Color{90, 90, 90, 255})) << "border";

  // A single press is enough: that same frame reports the toggle, shows the state as off and
  // records it in r.checkboxes.
  push_button(true, cx, cy);
  next_frame();
  const Pixels clicked_px = frame([&] { result = gui::draw_element(r, box, x, y, row, false, false); });
  EXPECT_EQ(result.kind, gui::GuiResultKind::Toggled);
  EXPECT_FALSE(result.state());
  EXPECT_TRUE(ColorNear(clicked_px.at(cx, cy), kBlack)) << "mark gone";
  // The mouse is still over the box, so the border takes the hover colour.
  EXPECT_TRUE(ColorNear(clicked_px.at(x + 2, cy), Color{200, 200, 0, 255})) << "hover border";
  EXPECT_FALSE(r.checkboxes.at("test_box"));
}

TEST_F(GuiElements, ClippedOutElementsUseNoWidth) {
  struct Case {
    const char* name;
    Rectangle clip;
    float x, y, row;
    bool dropped;
  } cases[] = {
      {"inside", {0, 0, 100, 100}, 10, 10, 20, false},
      {"left of the clip", {50, 0, 100, 100}, 40, 10, 20, true},
      {"right of the clip", {0, 0, 100, 100}, 101, 10, 20, true},
      {"on the right edge", {0, 0, 100, 100}, 95, 10, 20, false},  // the text starts at x = 100
      {"top above, bottom inside", {0, 50, 100, 100}, 10, 40, 20, false},
      {"row straddling the whole clip", {0, 50, 100, 10}, 10, 40, 30, true},
      {"below the clip", {0, 0, 100, 100}, 10, 150, 20, true},
  };
  // A 5 px Space then a 30 px text, so a row that keeps its text ends 35 px after its start.
  const std::vector<gui::GuiElement> row = {gui::Space{5},
                                            gui::text_element(0, 20, "abc", Color{255, 255, 255, 255}, 30)};
  for (const Case& c : cases) {
    gui::RowResult result;
    gl_test::render(kBlack, [&] {
      client::renderer::push_clip(r, c.clip);
      // The final true turns wrapping off, as in the unwrapped draw of the wrapping test, so only
      // the clip decides what is dropped.
      result = gui::draw_row(r, row, false, c.x, c.y, c.row, true);
      client::renderer::pop_clip(r);
    });
    // A dropped element still has its own result, only with a width of 0.
    ASSERT_EQ(result.results.size(), 2u);
    EXPECT_FLOAT_EQ(result.results[1].width, c.dropped ? 0 : 30) << c.name;
    // When the text is dropped the row ends where it started, so the leading Space's 5 px are not
    // counted either.
    EXPECT_FLOAT_EQ(result.end.x, c.dropped ? c.x : c.x + 35) << c.name;
  }
}

TEST_F(GuiElements, WrappingRowsBreakAtTheExactRightEdge) {
  const Color red{255, 0, 0, 255};
  const Color blue{0, 0, 255, 255};
  r.textures["test_red"] = gui_test::solid_texture(4, 4, red);
  r.textures["test_blue"] = gui_test::solid_texture(4, 4, blue);
  struct Case {
    float last_width;
    // The row's expected end point after the three icons.
    Vector2 end;
    // A pixel that must be red, showing which row the last icon landed on.
    Vector2 red_pixel;
  } cases[] = {
      {120, {120, 40}, {5, 55}},   // 200 + 120 reaches x = 320, the screen's edge
      {119, {319, 10}, {250, 25}},
  };
  // Row height 30 from y = 10: a wrapped icon starts at y = 40. With 119 the icons end at 100 +
  // 100 + 119 = 319 on the first row; with 120 the red icon moves down and the end is its width.
  for (const Case& c : cases) {
    const std::vector<gui::GuiElement> row = {gui::Icon{"test_blue", 100, 20, 0, 0, 0},
                                              gui::Icon{"test_blue", 100, 20, 0, 0, 0},
                                              gui::Icon{"test_red", c.last_width, 20, 0, 0, 0}};
    gui::RowResult result;
    Pixels px = frame([&] { result = gui::draw_row(r, row, false, 0, 10, 30, false); });
    EXPECT_FLOAT_EQ(result.end.x, c.end.x) << c.last_width;
    EXPECT_FLOAT_EQ(result.end.y, c.end.y) << c.last_width;
    EXPECT_TRUE(ColorNear(px.at(static_cast<int>(c.red_pixel.x), static_cast<int>(c.red_pixel.y)), red))
        << c.last_width;
    // The second blue icon spans x = 100 to 200 on the first row in both cases.
    EXPECT_TRUE(ColorNear(px.at(150, 25), blue)) << c.last_width;

    gui::RowResult unwrapped;
    // With wrapping off the icons stay on one row even when they pass the screen's edge.
    frame([&] { unwrapped = gui::draw_row(r, row, false, 0, 10, 30, true); });
    EXPECT_FLOAT_EQ(unwrapped.end.x, 200 + c.last_width) << "no-wrap never breaks";
  }
}

TEST_F(GuiElements, ItemSlotFrameCountAndTooltip) {
  const Color picture{100, 100, 100, 255};
  r.textures["test_ore"] = gui_test::solid_texture(8, 8, picture);
  gui::ItemSlot slot;
  slot.item.ty = "ore";
  slot.item.tier = 2;
  slot.picture = "test_ore";
  slot.description = "Ore";
  slot.count = 88;
  const int x = 100, y = 60;
  struct Case {
    bool highlighted;
    Color frame_colour;
  } cases[] = {{false, Color{0, 112, 221, 255}}, {true, Color{14, 150, 34, 255}}};
  for (const Case& c : cases) {
    slot.highlighted = c.highlighted;
    gui::GuiResult result;
    Pixels px = frame([&] { result = gui::draw_element(r, slot, x, y, 72, false, false); });
    // The slot takes the whole 72 px row as its width.
    EXPECT_FLOAT_EQ(result.width, 72);
    // Frame 4.8 px thick around the inner square (104.8 .. 167.2): pixels 100-104 and 167-171.
    const int row = y + 15;
    // Pixels 100 and 171 are the outer edge of the slot, which spans 100 to 172. Pixels 104 and
    // 167 are still partly covered by the frame, so they read as frame colour.
    for (int xx : {100, 104, 167, 171}) EXPECT_TRUE(ColorNear(px.at(xx, row), c.frame_colour)) << xx;
    // One px outside the slot on either side is background.
    for (int xx : {99, 172}) EXPECT_TRUE(ColorNear(px.at(xx, row), kBlack)) << xx;
    for (int xx : {105, 166}) EXPECT_TRUE(ColorNear(px.at(xx, row), picture)) << xx;
    // The mouse has not been moved onto the slot yet, so no tooltip is set.
    EXPECT_FALSE(r.tooltip.has_value()) << "not hovered";

    // The count: white over its shadow, centred 49.2 px right and down of the corner.
    int x0 = 1000, x1 = -1, y0 = 1000, y1 = -1;
    // Bounding box of the near-white pixels inside the slot, tolerance 40, which is taken as the
    // count's outline.
    for (int yy = y; yy < y + 72; ++yy)
      for (int xx = x; xx < x + 72; ++xx)
        if (ColorNear(px.at(xx, yy), Color{255, 255, 255, 255}, 40)) {
          x0 = std::min(x0, xx), x1 = std::max(x1, xx), y0 = std::min(y0, yy), y1 = std::max(y1, yy);
        }
    ASSERT_GE(x1, 0) << "count drawn";
    // The box's middle must sit within 1.5 px of 100 + 49.2 = 149.2.
    EXPECT_NEAR((x0 + x1 + 1) / 2.0, x + 49.2, 1.5);
    // Vertically the count must stay within 12 px (plus 0.5) of 60 + 49.2 = 109.2, that is between
    // 96.7 and 121.7.
    EXPECT_GE(y0, y + 49.2 - 12 - 0.5);
    EXPECT_LE(y1, y + 49.2 + 12 + 0.5);
    // The shadow is looked for 2 px right and down of the white outline, in its own colour with
    // tolerance 2.
    EXPECT_GT(count_colour(px, Rectangle{static_cast<float>(x0 + 2), static_cast<float>(y0 + 2), 30, 30},
                           Color{43, 42, 40, 255}, 2),
              0)
        << "shadow";
  }

  // (130, 90) lies inside the slot, so this frame hovers it.
  push_motion(x + 30, y + 30);
  next_frame();
  Pixels px = frame([&] { gui::draw_element(r, slot, x, y, 72, false, false); });
  ASSERT_TRUE(r.tooltip.has_value());
  // The tooltip is anchored at the slot's right edge, 172, and one slot height above its top, 60 -
  // 72 = -12.
  EXPECT_FLOAT_EQ(r.tooltip->anchor.x, x + 72);
  EXPECT_FLOAT_EQ(r.tooltip->anchor.y, y - 72);
  const auto* item = std::get_if<gui::TooltipItem>(&r.tooltip->subject);
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(item->count, 88);
  EXPECT_EQ(item->description, "Ore");
  EXPECT_TRUE(r.hover_clickable);
  // Under hover the grey picture, 100, is drawn as about 115.
  EXPECT_TRUE(ColorNear(px.at(110, y + 15), Color{115, 115, 115, 255}, 2)) << "picture brightened by select";
}

TEST_F(GuiElements, WoodBackgroundTilesFromMinus32) {
  const Color wood{120, 80, 40, 255};
  const Color marker{255, 0, 0, 255};
  // Marker in the texture's first pixel, so each tile's top-left corner is red and shows where
  // that tile was placed.
  r.textures["bg_wood_dark"] = gui_test::solid_texture(128, 128, wood, [&](Color* p) { p[0] = marker; });
  struct Case {
    // Screen size set just for this draw.
    Vector2 screen;
    // Pixels that must be a tile corner.
    std::vector<Vector2> markers;
    // Pixels that must stay unpainted.
    std::vector<Vector2> empty;
  } cases[] = {
      {{320, 240}, {{96, 96}, {224, 96}, {96, 224}, {224, 224}}, {}},
      {{224, 224}, {{96, 96}}, {{230, 50}, {50, 230}}},
      {{225, 225}, {{96, 96}, {224, 96}, {96, 224}, {224, 224}}, {}},
  };
  // Tiles start at -32 and are 128 px apart, so their corners land at 96 and 224. With a screen of
  // 224 no tile starts at 224, and (230, 50) and (50, 230) stay black; with 225 that tile is
  // drawn.
  for (const Case& c : cases) {
    r.screen_size = c.screen;
    Pixels px = frame([&] { gui::draw_wood_background(r); });
    // (0, 0) lies 32 px inside the tile that starts at -32, clear of its marker, so it shows wood.
    EXPECT_TRUE(ColorNear(px.at(0, 0), wood)) << c.screen.x;
    for (Vector2 m : c.markers) {
      EXPECT_TRUE(ColorNear(px.at(static_cast<int>(m.x), static_cast<int>(m.y)), marker)) << c.screen.x << " " << m.x;
    }
    for (Vector2 e : c.empty) {
      EXPECT_TRUE(ColorNear(px.at(static_cast<int>(e.x), static_cast<int>(e.y)), kBlack)) << c.screen.x << " " << e.x;
    }
  }
}

TEST_F(GuiElements, LoaderDrawsDotsTextAndACancelButton) {
  const Color normal{255, 0, 0, 255};
  const Color legendary{0, 255, 0, 255};
  r.textures["card_icon_normal"] = gui_test::solid_texture(4, 4, normal);
  // Rare and epic get dim colours unlike normal and legendary, so the edge checks can only match
  // the first and the last dots.
  r.textures["card_icon_rare"] = gui_test::solid_texture(4, 4, Color{60, 0, 0, 255});
  r.textures["card_icon_epic"] = gui_test::solid_texture(4, 4, Color{0, 60, 0, 255});
  r.textures["card_icon_legendary"] = gui_test::solid_texture(4, 4, legendary);
  const auto loader = client::loader::Loader::create(r.screen_size, "Wait", true);  // centre (160, 56)
  const Color blue_face{26, 84, 171, 255};

  // Starts true, so the check below shows that draw really returned false.
  bool clicked = true;
  Pixels px = frame([&] { clicked = loader.draw(r); });
  EXPECT_FALSE(clicked);
  EXPECT_TRUE(ColorNear(px.at(97, 30), normal)) << "first dot's left edge at 160 - 32 - 32";
  EXPECT_TRUE(ColorNear(px.at(174, 30), legendary)) << "last dot's right edge at 160 - 32 + 15 + 32";
  // White text from y = 89 down, and none above it.
  EXPECT_GT(count_colour(px, Rectangle{100, 89, 120, 64}, Color{255, 255, 255, 255}), 0) << "text under the dots";
  EXPECT_EQ(count_colour(px, Rectangle{0, 0, 320, 89}, Color{255, 255, 255, 255}), 0);
  // The cancel button's face, tolerance 8, appears from y = 174 and nowhere above 168.
  const int face_pixels = count_colour(px, Rectangle{0, 174, 320, 55}, blue_face, 8);
  EXPECT_GT(face_pixels, 0) << "cancel button from y = 174";
  EXPECT_EQ(count_colour(px, Rectangle{0, 0, 320, 168}, blue_face, 8), 0);

  // A press at (160, 200) lands on the cancel button; draw returns true on the frame of the press.
  push_button(true, 160, 200);
  next_frame();
  frame([&] { clicked = loader.draw(r); });
  EXPECT_TRUE(clicked);

  // No text and not cancellable: the lower part of the screen must hold no button face.
  const auto plain = client::loader::Loader::create(r.screen_size, std::nullopt, false);
  const Pixels plain_px = frame([&] { clicked = plain.draw(r); });
  EXPECT_FALSE(clicked);
  EXPECT_EQ(count_colour(plain_px, Rectangle{0, 150, 320, 90}, blue_face, 8), 0) << "no button when not cancellable";
}

}  // namespace gui_elements_test
