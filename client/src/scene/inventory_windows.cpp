// The inventory screen's modal windows: the upgrade window with its stake buttons and chance,
// the clear-deck confirmation and the craft window; and leaving the screen, which closes them.
#include <array>
#include <string>
#include <utility>

#include "app/app.hpp"
#include "gui/gui.hpp"
#include "gui/windows.hpp"
#include "network/network.hpp"
#include "renderer/card_render.hpp"
#include "renderer/renderer.hpp"
#include "scene/inventory.hpp"
#include "scene/inventory_layout.hpp"

namespace client::scene::inventory {

namespace {

namespace p = common::protocol;

constexpr std::string_view kUpgradeWindow = "inventory_upgrade_card";
constexpr std::string_view kClearWindow = "confirm_clear_deck";
constexpr std::string_view kCraftWindow = "craft_window";

constexpr Color kScreenShade{0, 0, 0, 230};
constexpr Color kAmountInk{192, 129, 55, 255};  // #c08137

struct Stake {
  const char* label;
  std::int64_t delta;
};
// These are the stake buttons in left-to-right order; each delta is passed to adjust_amount.
constexpr std::array<Stake, 6> kStakes{
    {{"-1k", -1000}, {"-100", -100}, {"-50", -50}, {"+50", 50}, {"+100", 100}, {"+1k", 1000}}};

// The label keeps the same white colour on hover; only the face changes between face and
// face_hover.
gui::Button dialog_button(std::uint32_t layer, std::string label, Color border, Color face, Color face_hover) {
  gui::Button b;
  b.label = std::move(label);
  b.label_font = "play-34";
  b.label_margin_before = 15;
  b.label_margin_after = 15;
  b.label_colour = Color{255, 255, 255, 255};
  b.label_hover_colour = b.label_colour;
  b.label_align = gui::TextAlign::Middle;
  b.border_width = 4;
  b.border = border;
  b.roundness = 5;
  b.face = face;
  b.face_hover = face_hover;
  b.layer = layer;
  return b;
}

gui::Button green_button(std::uint32_t layer, std::string label) {
  return dialog_button(layer, std::move(label), Color{7, 75, 17, 255}, Color{14, 150, 34, 255},
                       Color{11, 120, 27, 255});
}

gui::Button red_button(std::uint32_t layer, std::string label) {
  return dialog_button(layer, std::move(label), Color{106, 10, 29, 255}, Color{212, 21, 59, 255},
                       Color{169, 16, 47, 255});
}

// Draws a row centred horizontally on `cx`, measured first.
gui::RowResult centred_row(renderer::Renderer& r, std::span<const gui::GuiElement> elements, float cx, float y,
                           float row_height) {
  float width = 0;
  // The width is summed from every element, spaces included, before the row is drawn. A 300-wide
  // row centred on cx 640 starts at x 490.
  for (const gui::GuiElement& element : elements) width += gui::draw_element(r, element, 0, 0, row_height, false, true).width;
  return gui::draw_row(r, elements, false, cx - width / 2, y, row_height, true);
}

void shade_screen(const renderer::Renderer& r) {
  DrawRectangleRec(Rectangle{0, 0, r.screen_size.x, r.screen_size.y}, kScreenShade);
}

void send(const std::shared_ptr<common::AppContext>& context, p::Packet packet) {
  context->services->service<network::NetworkManager>()->send(std::move(packet));
}

// Normal becomes Rare and Rare becomes Epic. Every other rarity, Legendary included, maps to
// Legendary.
common::Rarity next_rarity(common::Rarity rarity) {
  switch (rarity) {
    case common::Rarity::Normal:
      return common::Rarity::Rare;
    case common::Rarity::Rare:
      return common::Rarity::Epic;
    default:
      return common::Rarity::Legendary;
  }
}

}  // namespace

// All three windows are closed and their triggers cleared, so none reopens on return. The stake
// amount and the chance are left as they are.
void InventoryScene::leave() {
  renderer::Renderer& r = renderer::require();
  for (const std::string_view name : {kUpgradeWindow, kClearWindow, kCraftWindow}) gui::close_window(r, name);
  {
    std::lock_guard lock(upgrade_lock);
    upgrade_card.reset();
  }
  {
    std::lock_guard lock(craft_lock_);
    craft_choice_.reset();
  }
  // confirm_clear_ has no lock; only the render thread reads and writes it.
  confirm_clear_ = false;
}

void InventoryScene::draw_upgrade_window(renderer::Renderer& r, app::App& app) {
  const float w = r.screen_size.x;
  const float h = r.screen_size.y;
  if (!gui::has_window(r, kUpgradeWindow)) {
    // A freshly opened window clears the pending flag, so Try works again even if an earlier
    // answer never arrived.
    upgrade_pending = false;
    gui::open_window(r, kUpgradeWindow, animation::CardAnimation{}, Rectangle{w / 2 - 350, h / 2 - 365, 700, 730},
                     true, false, true, std::string("Upgrade"), false, true);
  }
  shade_screen(r);
  const gui::WindowFrame frame = gui::draw_window(r, kUpgradeWindow);
  // When the window has been closed, clearing upgrade_card stops the screen from drawing it on
  // later frames.
  if (!frame.visible) {
    gui::close_window(r, kUpgradeWindow);
    std::lock_guard lock(upgrade_lock);
    upgrade_card.reset();
    return;
  }
  if (frame.collapsed) return;

  // The card is animated in place under the lock and copied out, so drawing runs without holding
  // the lock the connection thread also takes.
  std::optional<ClientCard> shown;
  {
    std::lock_guard lock(upgrade_lock);
    // The card may have been cleared by the other thread since the caller checked it. Returning
    // here happens before push_clip, so no clip is left pushed.
    if (!upgrade_card) return;
    ClientCard& card = *upgrade_card;
    const float cx = frame.content.x + frame.content.width / 2;
    const float cy = frame.content.y + 228;
    card.transform.position = Vector2{cx - frame.content.width / 4, cy};
    card.transform.scale = 1.0f;
    card.hovered = false;
    float rotation = 0;
    animation::advance(card.animation, GetFrameTime(), card.transform.position, rotation, card.transform.scale);
    shown = card;
  }
  const float cx = frame.content.x + frame.content.width / 2;
  const float cy = frame.content.y + 228;
  renderer::push_clip(r, frame.content);

  card_render::draw_card(r, *shown);
  // The preview is a copy showing the next rarity. It sits a quarter width right of centre, the
  // current card a quarter width left, with the arrow texture between them.
  ClientCard preview = *shown;
  preview.id = "dummy";
  preview.card.rarity = next_rarity(shown->card.rarity);
  preview.transform.position = Vector2{cx + frame.content.width / 4, cy};
  preview.transform.scale = 1.0f;
  card_render::draw_card(r, preview);
  renderer::draw_texture(r, renderer::get_texture(r, "arrow"), Rectangle{cx - 32, cy, 64, 64});

  std::int64_t staked = 0;
  {
    std::lock_guard lock(amount_lock);
    staked = amount;
  }
  const std::array<gui::GuiElement, 3> amount_row{
      gui::bold_text_element(r.layer, 50, std::to_string(staked), kAmountInk, 0), gui::Space{12},
      gui::Icon{"coin", 64, 64, 0, 0, 0}};
  centred_row(r, amount_row, cx, cy + 228, 50);

  // Eleven slots hold the six buttons at even indices and five spaces at odd ones. The guard
  // leaves no space after the last button at index 10.
  std::array<gui::GuiElement, 11> stakes;
  for (std::size_t i = 0; i < kStakes.size(); ++i) {
    stakes[2 * i] = gui::blue_button(r.layer, kStakes[i].label);
    if (i + 1 < kStakes.size()) stakes[2 * i + 1] = gui::Space{12};
  }
  const gui::RowResult stake_row = centred_row(r, stakes, cx, cy + 292, 35);
  for (std::size_t i = 0; i < kStakes.size(); ++i) {
    if (!stake_row.results[2 * i].is(gui::GuiResultKind::Clicked)) continue;
    {
      std::lock_guard lock(amount_lock);
      // Each click sends a chance request with the new stake. The Try label changes only once the
      // answer writes chance.
      amount = adjust_amount(amount, kStakes[i].delta);
      staked = amount;
    }
    send(context_, p::Packet{p::Packet::RequestUpgradeCardChance{shown->card.id, shown->card.rarity, staked}});
  }

  float quoted = 0;
  {
    std::lock_guard lock(chance_lock);
    quoted = chance;
  }
  const std::array<gui::GuiElement, 1> try_row{green_button(r.layer, chance_label(r.translations.tr("try"), quoted))};
  // One stake at a time: clicks wait for the server's answer, which clears the flag.
  if (centred_row(r, try_row, cx, cy + 374, 70).results[0].is(gui::GuiResultKind::Clicked) &&
      !upgrade_pending.exchange(true)) {
    app.push_event(app::PlaySoundEvent{"gui_buy", 1.0f});
    send(context_, p::Packet{p::Packet::RequestUpgradeCard{shown->card.id, shown->card.rarity, staked}});
  }
  renderer::pop_clip(r);
}

void InventoryScene::draw_clear_window(renderer::Renderer& r, app::App& app) {
  const float w = r.screen_size.x;
  const float h = r.screen_size.y;
  if (!gui::has_window(r, kClearWindow)) {
    gui::open_window(r, kClearWindow, animation::CardAnimation{}, Rectangle{w / 2 - 150, h / 2 - 60, 300, 120}, true,
                     false, true, std::string("Confirm"), false, true);
  }
  const gui::WindowFrame frame = gui::draw_window(r, kClearWindow);
  // A frame that is no longer visible closes the window just as a button would.
  bool close = !frame.visible;
  if (frame.visible && !frame.collapsed) {
    const std::array<gui::GuiElement, 3> row{green_button(r.layer, "OK"), gui::Space{12}, red_button(r.layer, "NO")};
    const gui::RowResult result =
        centred_row(r, row, frame.content.x + frame.content.width / 2, frame.content.y + 32, 64);
    if (result.results[0].is(gui::GuiResultKind::Clicked)) {
      close = true;
      const auto network = context_->services->service<network::NetworkManager>();
      app.edit_inventory([&network](InventoryState& inventory) {
        // The whole deck is emptied under the inventory lock. The packets go out through the local
        // network pointer, which is captured by reference and used only inside this call.
        inventory.empty_deck([&network](p::Packet packet) { network->send(std::move(packet)); });
      });
    }
    // Index 2 is NO, because index 1 holds the space between the buttons.
    if (result.results[2].is(gui::GuiResultKind::Clicked)) close = true;
  }
  if (close) {
    gui::close_window(r, kClearWindow);
    // Clearing the flag stops the screen from drawing this window on later frames.
    confirm_clear_ = false;
  }
}

void InventoryScene::draw_craft_window(renderer::Renderer& r, app::App& app) {
  const float w = r.screen_size.x;
  const float h = r.screen_size.y;
  if (!gui::has_window(r, kCraftWindow)) {
    gui::open_window(r, kCraftWindow, animation::CardAnimation{}, Rectangle{w / 2 - 300, h / 2 - 350, 600, 700}, true,
                     false, true, std::string("Craft"), false, true);
  }
  shade_screen(r);
  const gui::WindowFrame frame = gui::draw_window(r, kCraftWindow);
  bool close = !frame.visible;
  std::optional<common::Card> choice;
  {
    std::lock_guard lock(craft_lock_);
    // The choice is copied out under the lock. Another thread clearing it mid-frame does not
    // affect this frame's drawing.
    choice = craft_choice_;
  }
  if (frame.visible && !frame.collapsed && choice) {
    const float cx = frame.content.x + frame.content.width / 2;
    const float y = frame.content.y;
    renderer::push_clip(r, frame.content);
    ClientCard card(*choice, 1.0f);
    card.transform.position = Vector2{cx, y + 228};
    card_render::draw_card(r, card);

    // Each ingredient, the last one included, is followed by a 12-pixel space. The measured width
    // therefore includes a trailing space.
    if (choice->recipe) {
      std::vector<gui::GuiElement> ingredients;
      for (const auto& [item, count] : *choice->recipe) {
        const std::optional<app::ItemRecord> record = app.item(item.value);
        if (!record) continue;  // unknown to the catalogue: not drawn
        gui::ItemSlot slot;
        slot.item = record->item;
        slot.picture = record->picture;
        slot.description = record->description;
        slot.count = static_cast<std::int64_t>(std::min<std::uint64_t>(count, INT64_MAX));
        slot.layer = r.layer;
        ingredients.emplace_back(std::move(slot));
        ingredients.emplace_back(gui::Space{12});
      }
      centred_row(r, ingredients, cx, y + 456, 72);
    }

    const std::array<gui::GuiElement, 1> craft_row{green_button(r.layer, std::string(r.translations.tr("craft")))};
    if (centred_row(r, craft_row, cx, y + 552, 64).results[0].is(gui::GuiResultKind::Clicked)) {
      renderer::play_sound(r, "gui_buy", 1.0f);
      // The request names only the card id; this window does not test the recipe itself.
      send(context_, p::Packet{p::Packet::RequestCardCraft{choice->id}});
      close = true;
    }
    renderer::pop_clip(r);
  }
  if (close) {
    gui::close_window(r, kCraftWindow);
    std::lock_guard lock(craft_lock_);
    // Clearing the choice under its lock ends the window, because the scene draws it only while a
    // choice is set.
    craft_choice_.reset();
  }
}

}  // namespace client::scene::inventory
