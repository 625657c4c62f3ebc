// The items and backpack panels: scroll panels over the inventory's stacks and backpack rows,
// the drags they start and end, the backpack's sort buttons and filter, and the fly-ins.
#include "scene/inventory_panels.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "app/app.hpp"
#include "game.hpp"
#include "gui/gui.hpp"
#include "gui/windows.hpp"
#include "lib.hpp"
#include "network/network.hpp"
#include "renderer/card_render.hpp"
#include "renderer/color.hpp"
#include "renderer/renderer.hpp"

namespace client::scene::inventory {

namespace {

constexpr std::string_view kItemsPanel = "inventory_items";
constexpr std::string_view kCardsPanel = "inventory_cards";
constexpr std::string_view kFilterInput = "inventory_card_filter";

// The scroll-panel content is narrower than the panel by the scroll-bar room, so content never
// sits under the bar.
constexpr float kContentWidth = kPanelWidth - kScrollbarRoom;
constexpr float kContentPadding = 96;
constexpr float kOutlineThickness = 4;
constexpr float kOutlineRadius = 4;
constexpr int kSegments = 5;

constexpr float kSlotSize = 72;
constexpr float kSlotStep = 76;
constexpr float kSlotMargin = 16;
constexpr float kSlotRowEnd = 300;
constexpr float kItemRowHeight = 84;
constexpr std::size_t kSlotsPerRow = 4;

constexpr float kRowStep = 76;
constexpr float kFirstRow = 64;
constexpr float kRowBoxHeight = 56;
constexpr float kRowHoverHeight = 64;

constexpr Color kItemsClear{153, 103, 44, 255};   // #99672c
constexpr Color kCardsClear{192, 129, 55, 255};   // #c08137
constexpr Color kPanelOutline{57, 57, 66, 255};   // #393942
constexpr Color kRowFace{240, 232, 210, 255};     // #f0e8d2
constexpr Color kRowFaceHover{246, 241, 228, 255};  // #f6f1e4
constexpr Color kInk{43, 42, 40, 255};            // #2b2a28
constexpr Color kAttackInk{89, 153, 106, 255};    // #59996a
constexpr Color kDebuffInk{194, 63, 16, 255};     // #c23f10
constexpr Color kHintShadow{0, 0, 0, 230};
constexpr Color kHintInk{193, 208, 232, 255};     // #c1d0e8
constexpr Color kWhite{255, 255, 255, 255};

// Decimal digits into a caller's buffer, so per-row numbers need no allocation.
template <std::size_t N, class Int>
std::string_view format_into(std::array<char, N>& buffer, std::string_view prefix, Int value) {
  // An over-long prefix is cut to the buffer size. The returned view points into the caller's
  // buffer, so it is valid only until that buffer is written again.
  const std::size_t n = std::min(prefix.size(), N);
  std::copy_n(prefix.begin(), n, buffer.begin());
  const auto written = std::to_chars(buffer.data() + n, buffer.data() + N, value);
  return std::string_view(buffer.data(), static_cast<std::size_t>(written.ptr - buffer.data()));
}

void draw_centred(renderer::Renderer& r, std::string_view text, Vector2 centre, Color colour) {
  const Vector2 size = renderer::measure_text(r, text, "play-24");
  renderer::draw_text(r, "play-24", text, Vector2{centre.x - size.x / 2, centre.y - size.y / 2}, colour);
}

// A light hint with a dark shadow, centred on `centre`, for an empty panel.
void draw_hint(renderer::Renderer& r, std::string_view text, Vector2 centre) {
  const Vector2 size = renderer::measure_text(r, text, "play-30");
  const Vector2 at{centre.x - size.x / 2, centre.y - size.y / 2};
  renderer::draw_text(r, "play-30", text, Vector2{at.x + 1, at.y + 1}, kHintShadow);
  renderer::draw_text(r, "play-30", text, at, kHintInk);
}

void outline(Rectangle bounds) {
  // The roundness is relative to the shorter side, which keeps the corner radius near 4 pixels at
  // any size. A 344-wide, 600-high panel uses 4/344.
  const float roundness = kOutlineRadius / std::min(bounds.width, bounds.height);
  DrawRectangleRoundedLinesEx(bounds, roundness, kSegments, kOutlineThickness, kPanelOutline);
}

// Only ASCII A to Z are lowered. Every other byte is returned as is, so other letters compare
// case-sensitively.
char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// The release of a drag and the end of a drop, after the panel's content is drawn.
template <class T>
void settle_drag(DragState<T>& drag, Vector2 mouse) {
  // A Dropped state survives exactly one call here. The frame that releases the mouse returns
  // Dropped to the caller, and the next frame's call turns it back to Idle.
  if (std::holds_alternative<typename DragState<T>::Dropped>(drag.v)) {
    drag.v = typename DragState<T>::Idle{};
  } else if (auto* dragging = std::get_if<typename DragState<T>::Dragging>(&drag.v);
             dragging && IsMouseButtonReleased(MOUSE_BUTTON_LEFT)) {
    // A release while Dragging moves the dragged value into Dropped together with the release
    // position. A release while Idle changes nothing.
    drag.v = typename DragState<T>::Dropped{std::move(dragging->value), mouse};
  }
}

gui::ItemSlot item_slot(const app::ItemRecord& record, std::uint64_t count, float size) {
  gui::ItemSlot slot;
  slot.item = record.item;
  slot.size_override = true;
  slot.size = size;
  slot.picture = record.picture;
  slot.description = record.description;
  // Counts above INT64_MAX are clamped, so the conversion to the slot's signed count cannot wrap.
  slot.count = static_cast<std::int64_t>(std::min<std::uint64_t>(count, INT64_MAX));
  return slot;
}

}  // namespace

bool typing(const renderer::Renderer& r) {
  // This is true if any registered text input has focus, whichever input it is.
  return std::ranges::any_of(r.text_inputs, [](const auto& entry) { return entry.second.focused; });
}

bool name_matches(std::string_view name, std::string_view filter) {
  if (filter.empty()) return true;
  // A filter longer than the name cannot fit, so the scan is skipped.
  if (filter.size() > name.size()) return false;
  // Each start position is tried in turn. "Fire Bolt" with the filter "bolt" fails at starts 0 to
  // 4 and matches at start 5.
  for (std::size_t start = 0; start + filter.size() <= name.size(); ++start) {
    std::size_t i = 0;
    while (i < filter.size() && lower(name[start + i]) == lower(filter[i])) ++i;
    if (i == filter.size()) return true;
  }
  return false;
}

// ---- ItemsPanel -------------------------------------------------------------------------------

ItemsPanel::ItemsPanel(std::shared_ptr<common::AppContext> context) : context_(std::move(context)) {}

DragState<common::ItemStack> ItemsPanel::draw(float x, float y, float height) {
  renderer::Renderer& r = renderer::require();
  const auto app = context_->services->service<app::App>();
  const Vector2 mouse = GetMousePosition();
  const bool pressed = IsMouseButtonPressed(MOUSE_BUTTON_LEFT);
  const float dt = GetFrameTime();
  DragState<common::ItemStack> result;

  // All reads and writes of the inventory happen inside this callback. result keeps its default
  // value unless the callback runs.
  app->edit_inventory([&](InventoryState& inventory) {
    const std::vector<common::ItemStack>& stacks = inventory.items.vec;
    // The height counts rows of four. With 9 stacks, ceil(9/4) = 3 rows, and the content is
    // max(height, 3 × 84 + 96 = 348) high.
    const float rows = std::ceil(static_cast<float>(stacks.size()) / static_cast<float>(kSlotsPerRow));
    const Rectangle bounds{x, y, kPanelWidth, height};
    const gui::ScrollPanelResult panel =
        gui::scroll_panel(r, kItemsPanel, {}, bounds,
                          Rectangle{0, 0, kContentWidth, std::max(height, rows * kItemRowHeight + kContentPadding)});
    outline(bounds);
    renderer::push_clip(r, panel.view);
    ClearBackground(kItemsClear);

    // The scroll offset moves the grid origin, so slot positions follow the scroll while the clip
    // keeps them inside the view.
    const float gx = x + panel.scroll.x;
    const float gy = y + panel.scroll.y;
    float sx = gx + kSlotMargin;
    float sy = gy + kSlotMargin;
    for (const common::ItemStack& stack : stacks) {
      // An item missing from the catalogue is not drawn, but the position still advances below,
      // leaving an empty slot in the grid.
      const std::optional<app::ItemRecord> record = app->item(stack.item.ty.value);
      if (record) {
        gui::draw_element(r, item_slot(*record, stack.num, kSlotSize), sx, sy, kSlotSize, false, false);
        // A slot scrolled out of the view is hidden and takes no press.
        if (pressed && gui::active(r, gui::kBaseLayer) && inside(mouse, panel.view) &&
            inside(mouse, Rectangle{sx, sy, kSlotSize, kSlotSize})) {
          // The drag holds a copy of the stack. The inventory is unchanged until the drop is
          // handled.
          inventory.item_drag.v = DragState<common::ItemStack>::Dragging{stack};
        }
      } else if (unknown_logged_.insert(stack.item.ty.value).second) {
        common::logging::error(kInventoryTarget, "Unknown item {} in inventory, not drawn", stack.item.ty.value);
      }
      // Slots start at margin 16 and step 76: 16, 92, 168, 244. Then 244 + 76 = 320 > 300 wraps,
      // which matches the four-a-row count used for the content height.
      if (sx + kSlotStep > gx + kSlotRowEnd) {
        sx = gx + kSlotMargin;
        sy += kSlotStep;
      } else {
        sx += kSlotStep;
      }
    }
    if (stacks.empty()) draw_hint(r, "Items will go here", Vector2{gx + kPanelWidth / 2, gy + 20});

    renderer::pop_clip(r);
    // Settling runs after the slot loop. A press and release in the same frame therefore goes from
    // Dragging straight to Dropped.
    settle_drag(inventory.item_drag, mouse);

    // The fly-in is drawn after pop_clip, so it can travel outside the panel. It is drawn at the
    // position from before this frame's advance.
    if (inventory.item_reward) {
      ItemFlyIn& flying = *inventory.item_reward;
      if (const std::optional<app::ItemRecord> record = app->item(flying.stack.item.ty.value)) {
        gui::draw_element(r, item_slot(*record, flying.stack.num, kSlotSize), flying.position.x, flying.position.y,
                          kSlotSize, false, false);
      }
      float rotation = 0;
      float scale = 1;
      // Only the position is kept in the reward. Rotation and scale are locals, so the item slot
      // is always drawn unrotated at the slot size.
      animation::advance(flying.animation, dt, flying.position, rotation, scale);
      if (animation::is_finished(flying.animation)) inventory.item_reward.reset();
    }
    // A copy is taken while the inventory is still held, so the caller can read it after the lock
    // is gone.
    result = inventory.item_drag;
  });
  return result;
}

// ---- BackpackPanel ----------------------------------------------------------------------------

BackpackPanel::BackpackPanel(std::shared_ptr<common::AppContext> context) : context_(std::move(context)) {}

DragState<ClientCard> BackpackPanel::draw(float x, float y, float height) {
  renderer::Renderer& r = renderer::require();
  const auto app = context_->services->service<app::App>();
  const auto network = context_->services->service<network::NetworkManager>();
  // The sender captures the local network pointer by reference. It is valid only during this call,
  // which is where move_row_to_deck uses it.
  const PacketSender send = [&network](common::protocol::Packet packet) { network->send(std::move(packet)); };
  const Vector2 mouse = GetMousePosition();
  const bool pressed = IsMouseButtonPressed(MOUSE_BUTTON_LEFT);
  const float dt = GetFrameTime();

  // Gold row: without a profile there is nothing to show; the panel goes on without it.
  if (const auto profile = app->profile()) {
    // Clearing the flag whenever a profile is present means each new spell without a profile is
    // logged once again.
    profile_missing_logged_ = false;
    std::array<char, 24> digits{};
    const std::array<gui::GuiElement, 3> gold{
        gui::Icon{"coin", 32, 32, 0, 0, 0}, gui::Space{12},
        gui::text_element(gui::kBaseLayer, 30, std::string(format_into(digits, "", profile->gold)), kWhite, 0)};
    gui::draw_row(r, gold, false, x, y - 50, 30, false);
  } else if (!profile_missing_logged_) {
    profile_missing_logged_ = true;
    common::logging::error("client::app", "Unable to get player profile");
  }

  DragState<ClientCard> result;
  app->edit_inventory([&](InventoryState& inventory) {
    // Sort buttons, right-anchored so "Q" is rightmost.
    const std::array<gui::GuiElement, 7> sorts{
        gui::coloured_button(gui::kBaseLayer, "Q", kSortFace, 20), gui::Space{12},
        gui::coloured_button(gui::kBaseLayer, "T", kSortFace, 20), gui::Space{12},
        gui::coloured_button(gui::kBaseLayer, "R", kSortFace, 20), gui::Space{12},
        gui::coloured_button(gui::kBaseLayer, "N", kSortFace, 20)};
    // The row is anchored at the panel's right edge. Its results follow element order, so the
    // buttons are at even indices and the spaces at odd ones, as kSortKeys expects.
    const gui::RowResult sort_row = gui::draw_row(r, sorts, true, x + kPanelWidth, y - 52, 24, false);
    constexpr std::array<std::pair<std::size_t, BackpackSort>, 4> kSortKeys{
        {{0, BackpackSort::ByCount}, {2, BackpackSort::ByTier}, {4, BackpackSort::ByRarity}, {6, BackpackSort::ByName}}};
    for (const auto& [index, key] : kSortKeys) {
      if (!sort_row.results[index].is(gui::GuiResultKind::Clicked)) continue;
      // Every click flips the direction, even a click that switches to a different key. The rows
      // are then rebuilt at once.
      inventory.sort_ascending = !inventory.sort_ascending;
      inventory.sort_key = key;
      inventory.rebuild_rows();
    }

    // An empty row list is regrouped here, so an empty backpack is regrouped on every frame.
    if (inventory.rows.empty()) inventory.group_rows();

    const std::vector<BackpackRow>& rows = inventory.rows;
    const Rectangle bounds{x, y, kPanelWidth, height};
    const float content_height =
        std::max(height, static_cast<float>(rows.size()) * kRowStep + kContentPadding);
    const gui::ScrollPanelResult panel =
        gui::scroll_panel(r, kCardsPanel, {}, bounds, Rectangle{0, 0, kContentWidth, content_height});
    outline(bounds);
    renderer::push_clip(r, panel.view);
    ClearBackground(kCardsClear);

    const float gx = x + panel.scroll.x;
    const float gy = y + panel.scroll.y;
    // The filter box sits in the scrolled content and scrolls away with the rows. Its text is read
    // back from the renderer's input map, and no entry means no filter.
    gui::text_input(r, kFilterInput, Rectangle{gx + 16, gy + 16, 300, 32}, std::nullopt);
    const auto input = r.text_inputs.find(kFilterInput);
    const std::string_view filter = input == r.text_inputs.end() ? std::string_view{} : input->second.text;
    // Key C counts only when no text input has focus, so typing a "c" into the filter moves no
    // card.
    const bool key_c = IsKeyPressed(KEY_C) && !typing(r);

    // Only rows inside the view are built and drawn; with no filter their indices follow from
    // the scroll offset, with one the hidden rows are skipped by name alone.
    const float view_top = panel.view.y;
    const float view_bottom = panel.view.y + panel.view.height;
    const bool mouse_in_panel = inside(mouse, bounds);
    const BackpackRow* moved = nullptr;
    auto draw_one = [&](const BackpackRow& row, float y0) {
      // The hover zone is 300 wide and 64 high from y0, while the drawn box is 56 high from y0 +
      // 4. Zones 76 apart never overlap, so at most one row is hovered.
      const bool hovered = mouse_in_panel && gui::active(r, gui::kBaseLayer) && mouse.x >= gx + 16 && mouse.x <= gx + 316 &&
                           mouse.y >= y0 && mouse.y <= y0 + kRowHoverHeight;
      const Color edge = rarity_colour(row.card.rarity);
      const Rectangle box{gx + 20, y0 + 4, 292, kRowBoxHeight};
      DrawRectangleRounded(box, 1.0f / 14.0f, kSegments, hovered ? kRowFaceHover : kRowFace);
      DrawRectangleRoundedLinesEx(box, 1.0f / 14.0f, kSegments, 4, edge);

      const Vector2 name_size = renderer::measure_text(r, row.display_name, "play-24");
      renderer::draw_text(r, "play-24", row.display_name, Vector2{gx + 48, y0 + 48 - name_size.y / 2}, edge);
      std::array<char, 32> buffer{};
      // One buffer serves all four numbers. Each draw_centred call has finished with its view
      // before the next format_into overwrites the buffer.
      draw_centred(r, format_into(buffer, "T", row.card.tier.value), Vector2{gx + 32, y0 + 16}, kInk);
      draw_centred(r, format_into(buffer, "", common::game::attack(row.card)), Vector2{gx + 64, y0 + 16}, kAttackInk);
      draw_centred(r, format_into(buffer, "", common::game::debuff(row.card)), Vector2{gx + 96, y0 + 16}, kDebuffInk);
      draw_centred(r, format_into(buffer, "x", row.count), Vector2{gx + 284, y0 + 32}, kInk);

      if (!hovered) return;
      r.cursor_mode = 1;
      // A press starts a drag only when none is in progress and the row still holds a key. The
      // last key of the row is the one dragged.
      if (pressed && !std::holds_alternative<DragState<ClientCard>::Dragging>(inventory.card_drag.v) &&
          !row.keys.empty()) {
        ClientCard dragged(row.keys.back(), row.card, kInventoryCardScale);
        dragged.transform.position = mouse;
        inventory.card_drag.v = DragState<ClientCard>::Dragging{std::move(dragged)};
      }
      // The row is only recorded here; moving it inside the walk would change rows while they are
      // being iterated.
      if (key_c && moved == nullptr) moved = &row;
    };

    const float first_y = gy + kFirstRow;
    if (filter.empty()) {
      // The skip is a lower bound and the per-row test below filters the rest. With first_y 100
      // and view_top 900: floor((900 − 100 − 64) / 76) = 9. Row 9 spans 784 to 848 and is not
      // drawn; row 10 spans 860 to 924 and is drawn. A negative skip starts at 0.
      const float skip = std::floor((view_top - first_y - kRowHoverHeight) / kRowStep);
      std::size_t i = skip > 0 ? static_cast<std::size_t>(skip) : 0;
      for (; i < rows.size(); ++i) {
        const float y0 = first_y + kRowStep * static_cast<float>(i);
        // Rows are evenly spaced, so the first row that starts below the view ends the walk.
        if (y0 > view_bottom) break;
        if (y0 + kRowHoverHeight >= view_top) draw_one(rows[i], y0);
      }
    } else {
      // With a filter, y0 advances only on matches, so matching rows pack together. Their
      // positions cannot be found from the scroll offset, so every row is tested by name until the
      // view is passed.
      float y0 = first_y;
      for (const BackpackRow& row : rows) {
        if (!name_matches(row.display_name, filter)) continue;
        if (y0 > view_bottom) break;
        if (y0 + kRowHoverHeight >= view_top) draw_one(row, y0);
        y0 += kRowStep;
      }
    }
    // The hint depends only on the row list, so a filter that matches nothing shows an empty panel
    // without the hint.
    if (rows.empty()) draw_hint(r, "Cards will go here", Vector2{gx + kContentWidth / 2, gy + 72});

    renderer::pop_clip(r);
    // The move runs after the walk: it changes the backpack the rows were drawn from.
    if (moved != nullptr) {
      // The row is copied first because move_row_to_deck changes the backpack, and moved points
      // into its rows.
      const BackpackRow row = *moved;
      inventory.move_row_to_deck(row, send);
    }
    settle_drag(inventory.card_drag, mouse);
    if (auto* dropped = std::get_if<DragState<ClientCard>::Dropped>(&inventory.card_drag.v)) {
      // The dropped card takes the release point as its position, so the caller can place it where
      // it was let go.
      dropped->value.transform.position = dropped->position;
    }
    // Rows marked stale, for example by this frame's move, are rebuilt before the next frame walks
    // them.
    if (inventory.rows_stale) inventory.rebuild_rows();

    if (inventory.new_card) {
      ClientCard& flying = *inventory.new_card;
      card_render::draw_card(r, flying);
      float rotation = flying.transform.rotation;
      float scale = flying.transform.scale;
      // As with the item fly-in, only the position is written back to the card. Rotation and scale
      // are local copies.
      animation::advance(flying.animation, dt, flying.transform.position, rotation, scale);
      if (animation::is_finished(flying.animation)) inventory.new_card.reset();
    }
    result = inventory.card_drag;
  });
  return result;
}

}  // namespace client::scene::inventory
