// GUI state without a window: element identities and their stored layers, slider and checkbox
// values, the button constructors' derived colours, and the window registry's effect on the layer.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "game/animation.hpp"
#include "gui/gui.hpp"
#include "renderer/renderer.hpp"
#include "gui/windows.hpp"

namespace {

namespace gui = client::gui;
using client::renderer::Renderer;

bool same(Color a, Color b) { return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a; }

gui::Button sample_button() {
  gui::Button b = gui::blue_button(0, "Play");
  b.icon = gui::Icon{"medal", 32, 32, 0, 4, 4};
  return b;
}

gui::ItemSlot sample_slot() {
  gui::ItemSlot slot;
  slot.item.ty = "ore";
  slot.item.tier = 2;
  slot.item.recipe = common::Recipe{{common::Id("coal"), 2}};
  slot.picture = "ore_png";
  slot.description = "Ore";
  slot.count = 3;
  return slot;
}

TEST(GuiIdentity, EveryFieldCountsAndSubPixelNoiseDoesNot) {
  struct Case {
    const char* name;
    std::function<gui::GuiElement()> changed;
    bool differs;
  };
  const gui::GuiElement base_text = gui::text_element(0, 30, "Gold", Color{1, 2, 3, 255}, 0);
  auto text_with = [](auto edit) {
    return [edit] {
      gui::Text t = gui::text_element(0, 30, "Gold", Color{1, 2, 3, 255}, 0);
      edit(t);
      return gui::GuiElement(t);
    };
  };
  const std::vector<Case> text_cases = {
      {"same content", text_with([](gui::Text&) {}), false},
      {"text", text_with([](gui::Text& t) { t.text = "Gold "; }), true},
      {"font", text_with([](gui::Text& t) { t.font = "play-32"; }), true},
      {"unused value", text_with([](gui::Text& t) { t.user_value = 7; }), true},
      {"unused bytes", text_with([](gui::Text& t) { t.user_bytes[3] = 1; }), true},
      {"margin by a hundredth", text_with([](gui::Text& t) { t.margin_before = 0.01f; }), true},
      {"margin by a ten-thousandth", text_with([](gui::Text& t) { t.margin_before = 0.0001f; }), false},
      {"hover colour", text_with([](gui::Text& t) { t.hover_colour.a = 254; }), true},
      {"alignment", text_with([](gui::Text& t) { t.align = gui::TextAlign::Centre; }), true},
      {"layer", text_with([](gui::Text& t) { t.layer = 1; }), true},
  };
  for (const Case& c : text_cases) {
    EXPECT_EQ(gui::element_hash(c.changed()) != gui::element_hash(base_text), c.differs) << c.name;
  }

  const gui::GuiElement base_button = sample_button();
  const gui::GuiElement base_slot = sample_slot();
  auto button_with = [](auto edit) {
    return [edit] {
      gui::Button b = sample_button();
      edit(b);
      return gui::GuiElement(b);
    };
  };
  auto slot_with = [](auto edit) {
    return [edit] {
      gui::ItemSlot s = sample_slot();
      edit(s);
      return gui::GuiElement(s);
    };
  };
  const std::vector<std::pair<Case, const gui::GuiElement*>> other_cases = {
      {{"button unchanged", button_with([](gui::Button&) {}), false}, &base_button},
      {{"button icon texture", button_with([](gui::Button& b) { b.icon->texture = "star"; }), true}, &base_button},
      {{"button without icon", button_with([](gui::Button& b) { b.icon.reset(); }), true}, &base_button},
      {{"button unused floats", button_with([](gui::Button& b) { b.user_values[2] = 1; }), true}, &base_button},
      {{"button layer", button_with([](gui::Button& b) { b.layer = 1; }), true}, &base_button},
      {{"button face hover", button_with([](gui::Button& b) { b.face_hover.r++; }), true}, &base_button},
      {{"slot unchanged", slot_with([](gui::ItemSlot&) {}), false}, &base_slot},
      {{"slot tier", slot_with([](gui::ItemSlot& s) { s.item.tier = 3; }), true}, &base_slot},
      {{"slot recipe quantity", slot_with([](gui::ItemSlot& s) { s.item.recipe->at(0).second = 3; }), true},
       &base_slot},
      {{"slot without recipe", slot_with([](gui::ItemSlot& s) { s.item.recipe.reset(); }), true}, &base_slot},
      {{"slot count", slot_with([](gui::ItemSlot& s) { s.count = 4; }), true}, &base_slot},
      {{"slot highlight", slot_with([](gui::ItemSlot& s) { s.highlighted = true; }), true}, &base_slot},
  };
  for (const auto& [c, base] : other_cases) {
    EXPECT_EQ(gui::element_hash(c.changed()) != gui::element_hash(*base), c.differs) << c.name;
  }

  EXPECT_NE(gui::element_hash(gui::Space{10}), gui::element_hash(gui::Space{11}));
  EXPECT_NE(gui::element_hash(gui::Space{0}), gui::element_hash(gui::Text{})) << "the variant counts";
}

TEST(GuiIdentity, FirstLayerSeenSticks) {
  Renderer r;
  r.layer = 0;
  EXPECT_EQ(gui::element_layer(r, 42), 0u);
  r.layer = 1;
  EXPECT_EQ(gui::element_layer(r, 42), 0u) << "a known element keeps its layer";
  EXPECT_EQ(gui::element_layer(r, 43), 1u) << "a new element takes the current layer";
}

TEST(GuiSliderState, ValuesAreClampedAndStored) {
  Renderer r;
  struct Case {
    float value;
    float stored;
  } cases[] = {{0.25f, 0.25f}, {-0.5f, 0.0f}, {1.0f, 1.0f}, {3.0f, 1.0f}, {std::nanf(""), 0.0f}};
  for (const Case& c : cases) {
    EXPECT_FLOAT_EQ(gui::set_slider(r, "volume", c.value, true), c.stored) << c.value;
    EXPECT_FLOAT_EQ(r.sliders.at("volume").first, c.stored);
    EXPECT_TRUE(r.sliders.at("volume").second);
  }
  gui::set_slider(r, "volume", 0.5f, false);
  EXPECT_FALSE(r.sliders.at("volume").second);
  gui::set_checkbox(r, "fullscreen", true);
  gui::set_checkbox(r, "fullscreen", false);
  EXPECT_FALSE(r.checkboxes.at("fullscreen"));
}

TEST(GuiConstructors, DerivedColoursAndFonts) {
  const Color face{200, 100, 10, 128};
  const gui::Button coloured = gui::coloured_button(2, "Sell", face, 20);
  EXPECT_EQ(coloured.label_font, "play-20");
  EXPECT_EQ(gui::coloured_button(2, "Sell", face, 24).label_font, "play-24");
  EXPECT_TRUE(same(coloured.face_hover, Color{160, 80, 8, 255}));
  EXPECT_EQ(coloured.layer, 2u);

  const gui::Button action = gui::action_button(0, "Pass", face, 10, 12);
  EXPECT_TRUE(same(action.border, Color{100, 50, 5, 255}));
  EXPECT_TRUE(same(action.face_hover, Color{160, 80, 8, 255}));
  EXPECT_FLOAT_EQ(action.label_width, 220);
  EXPECT_FLOAT_EQ(action.label_margin_after, 12);

  const gui::Text bold = gui::bold_text_element(1, 50, "1", Color{43, 42, 40, 100}, 70);
  EXPECT_EQ(bold.font, "play-bold-50");
  EXPECT_EQ(bold.colour.a, 255);
  EXPECT_EQ(gui::text_element(1, 30, "x", Color{}, 0).font, "play-30");
}

TEST(GuiWindowRegistry, ModalWindowsRaiseTheLayerOnce) {
  Renderer r;
  for (int frame = 0; frame < 3; ++frame) {
    r.layer = gui::open_modal_windows(r);  // the frame loop's recount
    gui::open_window(r, "leaders", client::animation::pop_in(), Rectangle{10, 10, 100, 100}, true, false, true,
                     "Leaders", false, true);
    EXPECT_EQ(r.layer, 1u) << "frame " << frame;
  }
  EXPECT_FLOAT_EQ(r.windows.at("leaders").scale, 0.8f) << "the pop-in starts small";

  gui::open_window(r, "auth", client::animation::CardAnimation{}, Rectangle{}, false, false, false, std::nullopt,
                   false, false);
  EXPECT_EQ(r.layer, 1u) << "a plain window leaves the layer";
  EXPECT_FLOAT_EQ(r.windows.at("auth").scale, 1.0f);

  gui::close_window(r, "leaders");
  EXPECT_EQ(r.layer, 0u);
  EXPECT_FALSE(gui::has_window(r, "leaders"));
  r.layer = gui::open_modal_windows(r);
  EXPECT_EQ(r.layer, 0u) << "the next recount agrees";

  gui::close_window(r, "unknown");
  gui::close_window(r, "auth");
  EXPECT_EQ(r.layer, 0u);
}

TEST(GuiWindowRegistry, ReopeningKeepsTheFirstArguments) {
  Renderer r;
  gui::open_window(r, "w", client::animation::CardAnimation{}, Rectangle{1, 2, 3, 4}, true, false, false, "One",
                   false, false);
  r.windows.at("w").rect.x = 50;  // dragged
  gui::open_window(r, "w", client::animation::CardAnimation{}, Rectangle{9, 9, 9, 9}, false, true, true, "Two",
                   true, true);
  const gui::GuiWindow& w = r.windows.at("w");
  EXPECT_FLOAT_EQ(w.rect.x, 50);
  EXPECT_EQ(w.title, "One");
  EXPECT_FALSE(w.modal);
  EXPECT_EQ(r.layer, 0u);
}

}  // namespace
