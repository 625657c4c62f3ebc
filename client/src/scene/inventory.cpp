// The inventory page top to bottom: back button, craft header, items panel, craft grid, deck
// header and buttons, deck grid, backpack panel and the drags between deck and backpack. The
// windows live in inventory_windows.cpp.
#include "scene/inventory.hpp"

#include <algorithm>
#include <array>
#include <utility>
#include <variant>

#include "app/app.hpp"
#include "gui/gui.hpp"
#include "gui/windows.hpp"
#include "network/network.hpp"
#include "renderer/card_render.hpp"
#include "renderer/renderer.hpp"
#include "scene/inventory_layout.hpp"

namespace client::scene::inventory {

namespace {

// Registry name of the page's scroll panel.
constexpr std::string_view kMainPanel = "inventory_main";
constexpr float kHeaderSquare = 24;
constexpr float kCraftScale = 0.5f;
// Card scales relative to kCardWidth × kCardHeight: craft grid at half size, deck at 0.8, a
// dragged card at full size.
constexpr float kDeckScale = 0.8f;
constexpr float kDraggedScale = 1.0f;
constexpr float kUpgradeIcon = 32;
// The backpack column spans x 32 to 384. draw_drags uses this range for its drop test.
constexpr float kBackpackX = 32;
constexpr float kBackpackRight = 384;
constexpr float kDeckZoneX = 416;
constexpr float kDeckZoneHeight = 1318.4f;

constexpr Color kPageClear{89, 153, 106, 255};    // #59996a
constexpr Color kHeaderInk{57, 57, 66, 255};      // #393942
constexpr Color kClearDeckFace{230, 159, 18, 255};  // #e69f12
// Translucent shade painted over the deck zone while a backpack card is being dragged.
constexpr Color kDropShade{179, 59, 157, 100};

// The edges are inclusive, so rectangles that only touch count as overlapping, and a card lying
// exactly on the view's border is still drawn.
bool overlaps(Rectangle a, Rectangle b) {
  return a.x <= b.x + b.width && b.x <= a.x + a.width && a.y <= b.y + b.height && b.y <= a.y + a.height;
}

Rectangle card_rect(Vector2 centre, float scale) {
  const float w = kCardWidth * scale;
  const float h = kCardHeight * scale;
  return Rectangle{centre.x - w / 2, centre.y - h / 2, w, h};
}

// Captures the shared_ptr by value, so the sender keeps the network manager alive for as long as
// the callable lives.
PacketSender sender(const std::shared_ptr<common::AppContext>& context) {
  auto network = context->services->service<network::NetworkManager>();
  return [network](common::protocol::Packet packet) { network->send(std::move(packet)); };
}

// A copy of the card drawn at the mouse, full size.
void draw_at_mouse(renderer::Renderer& r, const ClientCard& card, Vector2 mouse) {
  // Works on a copy, so the stored card's transform and hover/dim flags stay as the grid set them.
  ClientCard shown = card;
  shown.transform.position = mouse;
  shown.transform.scale = kDraggedScale;
  shown.transform.rotation = 0;
  shown.hovered = false;
  shown.dimmed = false;
  card_render::draw_card(r, shown);
}

}  // namespace

// Draws the title centred across the screen width. Pairs of 24 px squares, set diagonally, fill
// each side at a 48 px step. The left loop stops before text_x - 48. For example, text_x 400 gives
// pairs at 0, 48 … 336, and the last one ends at 384, 16 px before the text.
void section_header(renderer::Renderer& r, float y, std::string_view text, Color colour) {
  const float w = r.screen_size.x;
  const Vector2 size = renderer::measure_text(r, text, "play-64");
  const float text_x = w / 2 - size.x / 2;
  renderer::draw_text(r, "play-64", text, Vector2{text_x, y}, colour);
  // Puts the first square just above the text's vertical centre and the second just below it.
  const float top = y + size.y / 2 - kHeaderSquare;
  auto pair_at = [&](float s) {
    DrawRectangleRec(Rectangle{s, top, kHeaderSquare, kHeaderSquare}, kHeaderInk);
    DrawRectangleRec(Rectangle{s + kHeaderSquare, top + kHeaderSquare, kHeaderSquare, kHeaderSquare}, kHeaderInk);
  };
  for (float s = 0; s < text_x - 2 * kHeaderSquare; s += 2 * kHeaderSquare) pair_at(s);
  for (float s = text_x + size.x + kHeaderSquare; s < w; s += 2 * kHeaderSquare) pair_at(s);
}

// Passes the member context_, not the moved-from parameter. This works only while context_ is
// declared before both panels, since members initialise in declaration order.
InventoryScene::InventoryScene(std::shared_ptr<common::AppContext> context)
    : context_(std::move(context)), items_panel_(context_), backpack_panel_(context_) {}

void InventoryScene::update(float) {}

bool InventoryScene::is_active(const app::State& state) const { return state.tag == app::StateTag::Inventory; }

// Returns a copy taken under the lock, so no caller holds a reference into the guarded state.
std::optional<common::Card> InventoryScene::craft_choice() const {
  std::lock_guard lock(craft_lock_);
  return craft_choice_;
}

std::vector<ClientCard> InventoryScene::craft_list() const {
  std::lock_guard lock(craft_list_lock_);
  return craft_list_;
}

Rectangle InventoryScene::deck_zone() const {
  std::lock_guard lock(deck_zone_lock_);
  return deck_zone_;
}

void InventoryScene::draw() {
  renderer::Renderer& r = renderer::require();
  const auto app = context_->services->service<app::App>();
  const float w = r.screen_size.x;
  const float h = r.screen_size.y;

  // The content is the full 1318-plus-px page, narrowed by kScrollbarRoom. Everything below is
  // offset by the panel's scroll.
  const gui::ScrollPanelResult page =
      gui::scroll_panel(r, kMainPanel, {"inventory_cards", "inventory_items"}, Rectangle{0, 0, w, h},
                        Rectangle{0, 0, w - kScrollbarRoom, kContentHeight});
  const float ox = page.scroll.x;
  const float oy = page.scroll.y;
  renderer::push_clip(r, page.view);
  ClearBackground(kPageClear);
  gui::draw_wood_background(r);

  if (gui::draw_element(r, gui::text_button(gui::kBaseLayer, "Back"), ox + 32, oy + 32, 70, false, false)
          .is(gui::GuiResultKind::Clicked)) {
    app->set_state(app::State::of(app::StateTag::MainMenu));
  }

  section_header(r, oy + 128, "Craft", kHeaderInk);
  items_panel_.draw(ox + 32, oy + 224, 0.7f * h);
  // top grows with the craft grid. For example, three row breaks push the deck section down by 3 ×
  // CraftGrid::kStepY.
  const float top = oy + 224 + draw_craft_grid(r, *app, Vector2{ox + 472, oy + 322});

  std::size_t deck_cards = 0;
  // If edit_inventory does not run the lambda, the count stays 0 and the header shows the
  // empty-deck text.
  app->edit_inventory([&](InventoryState& inventory) { deck_cards = inventory.deck_count(); });
  section_header(r, top + 270, deck_header_text(deck_cards), deck_header_colour(deck_cards));
  draw_deck_buttons(r, *app, top + 368);
  draw_deck_grid(r, *app, top + 576.8f, page.view);
  {
    // Written under its lock. draw_drags reads it later this same frame, so the drop zone matches
    // the position where the deck is drawn.
    std::lock_guard lock(deck_zone_lock_);
    deck_zone_ = Rectangle{kDeckZoneX, top + 420, w - 400, kDeckZoneHeight};
  }
  backpack_panel_.draw(kBackpackX, top + 420, kDeckZoneHeight);
  draw_drags(r, *app, top);
  renderer::pop_clip(r);

  // Each flag is read under its lock, and the lock is released before its window is drawn.
  bool upgrading = false;
  {
    std::lock_guard lock(upgrade_lock);
    upgrading = upgrade_card.has_value();
  }
  // Drawn after pop_clip, so the windows are not cut to the page view. Later ones draw over
  // earlier ones.
  if (upgrading) draw_upgrade_window(r, *app);
  if (confirm_clear_) draw_clear_window(r, *app);
  bool crafting = false;
  {
    std::lock_guard lock(craft_lock_);
    crafting = craft_choice_.has_value();
  }
  if (crafting) draw_craft_window(r, *app);
}

float InventoryScene::draw_craft_grid(renderer::Renderer& r, app::App& app, Vector2 origin) {
  {
    std::lock_guard lock(craft_list_lock_);
    // Built on the first draw from the catalogue, skipping unlisted cards and "Penalty". If
    // nothing qualifies, the list stays empty and this runs again every frame.
    if (craft_list_.empty()) {
      for (common::Card& card : app.cards_copy()) {
        if (!card.listed || card.id == "Penalty") continue;
        craft_list_.emplace_back(std::move(card), kCraftScale);
      }
      // The catalogue's own order is a hash order; tiers then names stay put from run to run.
      std::ranges::stable_sort(craft_list_, [](const ClientCard& a, const ClientCard& b) {
        if (a.card.tier != b.card.tier) return a.card.tier < b.card.tier;
        return a.display_name < b.display_name;
      });
    }
  }

  const Vector2 mouse = GetMousePosition();
  const bool pressed = IsMouseButtonPressed(MOUSE_BUTTON_LEFT);
  // The active clip rectangle, here the page view, or the whole screen when none is pushed. Used
  // only to skip drawing off-view cards.
  const Rectangle view = r.clip_stack.empty() ? Rectangle{0, 0, r.screen_size.x, r.screen_size.y} : r.clip_stack.back();
  CraftGrid grid(r.screen_size.x, origin);
  // The inventory lock is the outer one: the list and the choice are taken inside it.
  auto walk = [&](const InventoryState* inventory) {
    std::lock_guard list_lock(craft_list_lock_);
    for (ClientCard& card : craft_list_) {
      const bool can_craft = craftable(card.card, inventory);
      card.dimmed = !can_craft;
      card.transform.position = grid.centre();
      card.transform.scale = kCraftScale;
      // Hover counts only while the base layer is active, so a modal window on top blocks picking.
      card.hovered = gui::active(r, gui::kBaseLayer) && inside(mouse, card_rect(grid.centre(), kCraftScale));
      if (card.hovered) {
        if (can_craft) {
          r.cursor_mode = 1;
          std::lock_guard choice_lock(craft_lock_);
          // A click starts a craft only when none is pending, so clicks behind an open craft
          // window do not replace the choice.
          if (pressed && !craft_choice_) craft_choice_ = card.card;
        } else {
          r.tooltip = gui::ItemTooltip{Vector2{mouse.x + 64, mouse.y}, gui::TooltipCard{card.card}};
        }
      }
      // Position and hover are updated even for culled cards, and next() always advances, so the
      // layout does not depend on what is visible.
      if (overlaps(card_rect(grid.centre(), kCraftScale), view)) card_render::draw_card(r, card);
      grid.next();
    }
  };
  // edit_inventory returns false when it did not run the lambda. The grid is then walked with no
  // inventory, and craftable gets null.
  if (!app.edit_inventory([&](InventoryState& inventory) { walk(&inventory); })) walk(nullptr);
  return CraftGrid::kStepY * static_cast<float>(grid.breaks());
}

void InventoryScene::draw_deck_buttons(renderer::Renderer& r, app::App& app, float top) {
  const Translations& texts = r.translations;
  // Buttons sit at indexes 0, 2, 4 and 6 with spacers between them. Row results keep these
  // indexes, which is why kSorts uses 2, 4 and 6.
  const std::array<gui::GuiElement, 7> buttons{
      gui::coloured_button(gui::kBaseLayer, std::string(texts.tr("clear_deck")), kClearDeckFace, 20), gui::Space{12},
      gui::coloured_button(gui::kBaseLayer, std::string(texts.tr("sort.by_rarity")), kSortFace, 20), gui::Space{12},
      gui::coloured_button(gui::kBaseLayer, std::string(texts.tr("sort.by_tier")), kSortFace, 20), gui::Space{12},
      gui::coloured_button(gui::kBaseLayer, std::string(texts.tr("sort.by_name")), kSortFace, 20)};
  const gui::RowResult row = gui::draw_row(r, buttons, false, kDeckZoneX, top, 24, false);
  // Only raises the flag that makes draw() open the clear confirmation window.
  if (row.results[0].is(gui::GuiResultKind::Clicked)) confirm_clear_ = true;
  constexpr std::array<std::pair<std::size_t, DeckSort>, 3> kSorts{
      {{2, DeckSort::Rarity}, {4, DeckSort::Tier}, {6, DeckSort::Name}}};
  for (const auto& [index, key] : kSorts) {
    if (row.results[index].is(gui::GuiResultKind::Clicked)) {
      // A structured binding is copied by an init-capture: clang before 16 cannot capture one.
      app.edit_inventory([key = key](InventoryState& inventory) { sort_deck(inventory.deck, key); });
    }
  }
}

void InventoryScene::draw_deck_grid(renderer::Renderer& r, app::App& app, float first_y, const Rectangle& view) {
  const Vector2 mouse = GetMousePosition();
  const bool pressed = IsMouseButtonPressed(MOUSE_BUTTON_LEFT);
  // C is ignored while a text input is being typed in, so typing the letter does not move a card.
  const bool key_c = IsKeyPressed(KEY_C) && !typing(r);
  const PacketSender send = sender(context_);
  app.edit_inventory([&](InventoryState& inventory) {
    // Moving a card back is deferred until the loop ends, so deck.list is not changed while it is
    // being walked.
    std::optional<ClientCard> back_to_backpack;
    DeckGrid grid(r.screen_size.x, first_y);
    for (ClientCard& card : inventory.deck.list) {
      const Rectangle rect = card_rect(grid.centre(), kDeckScale);
      card.transform.position = grid.centre();
      card.transform.scale = kDeckScale;
      card.transform.rotation = 0;
      card.dimmed = false;
      card.hovered = gui::active(r, gui::kBaseLayer) && inside(mouse, rect);
      // The upgrade icon covers the card's top-left 32×32. Hovering it means upgrade (cursor mode
      // 1); hovering the rest of the card means pick up (mode 2).
      const Rectangle icon{rect.x, rect.y, kUpgradeIcon, kUpgradeIcon};
      const bool icon_hovered = card.hovered && inside(mouse, icon);
      if (icon_hovered) {
        r.cursor_mode = 1;
        std::lock_guard lock(upgrade_lock);
        if (pressed && !upgrade_card) upgrade_card = card;
      } else if (card.hovered) {
        r.cursor_mode = 2;
        // A drag starts only when none is in progress. The stored card is a copy taken from the
        // deck.
        if (pressed && !inventory.deck_drag) inventory.deck_drag = card;
        if (key_c) back_to_backpack = card;
      }
      if (overlaps(rect, view)) {
        card_render::draw_card(r, card);
        const renderer::TextureRef upgrade = renderer::get_texture(r, "upgrade");
        // The select shader brightens the icon only while it is hovered. EndShaderMode is called
        // only in that same case.
        if (icon_hovered) renderer::begin_shader(r, "select");
        renderer::draw_texture(r, upgrade, icon);
        if (icon_hovered) EndShaderMode();
      }
      grid.next();
    }
    if (back_to_backpack) inventory.move_to_backpack(*back_to_backpack, send);
  });
}

void InventoryScene::draw_drags(renderer::Renderer& r, app::App& app, float top) {
  const Vector2 mouse = GetMousePosition();
  const PacketSender send = sender(context_);
  const Rectangle zone = deck_zone();
  app.edit_inventory([&](InventoryState& inventory) {
    if (inventory.deck_drag) {
      draw_at_mouse(r, *inventory.deck_drag, mouse);
      if (IsMouseButtonReleased(MOUSE_BUTTON_LEFT)) {
        // The card is moved out and the optional emptied before the drop test, so releasing
        // anywhere but the backpack simply cancels the drag.
        const ClientCard dragged = std::move(*inventory.deck_drag);
        inventory.deck_drag.reset();
        // Inclusive bounds. The vertical span follows the scrolled top, the same one the backpack
        // panel is drawn at.
        const bool over_backpack = mouse.x >= kBackpackX && mouse.x <= kBackpackRight && mouse.y >= top + 420 &&
                                   mouse.y <= top + 420 + kDeckZoneHeight;
        if (over_backpack) inventory.move_to_backpack(dragged, send);
      }
    }

    // A card dragged from the backpack shades the deck zone and follows the mouse. Once it is
    // dropped, it moves to the deck only if the drop point lies inside this frame's deck zone.
    if (const auto* dragging = std::get_if<DragState<ClientCard>::Dragging>(&inventory.card_drag.v)) {
      DrawRectangleRec(zone, kDropShade);
      draw_at_mouse(r, dragging->value, mouse);
    } else if (const auto* dropped = std::get_if<DragState<ClientCard>::Dropped>(&inventory.card_drag.v)) {
      if (inside(dropped->position, zone)) {
        const ClientCard card = dropped->value;
        inventory.move_dragged_to_deck(card, send);
      }
    }
  });
}

}  // namespace client::scene::inventory
