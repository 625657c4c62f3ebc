// The market screen (see market.hpp). draw() runs the screen's steps in drawing order:
// back control; goods frame, headers, search, paging and the goods list under the lots lock;
// the inventory panels; the card preview; drops onto the goods frame; then the buy, sell and
// error windows.
#include "scene/market.hpp"

#include <fmt/format.h>

#include <array>
#include <chrono>
#include <variant>

#include "app/app.hpp"
#include "game/animation.hpp"
#include "gui/gui.hpp"
#include "gui/windows.hpp"
#include "lib.hpp"
#include "network/network.hpp"
#include "raylib.h"
#include "renderer/card_render.hpp"
#include "renderer/color.hpp"
#include "renderer/renderer.hpp"
#include "word_case.hpp"

namespace client::scene::market {

namespace {

constexpr std::string_view kLog = "client::scene::market";

constexpr Color kFrameLine{57, 57, 66, 255};      // #393942
constexpr Color kInk{43, 42, 40, 255};            // #2b2a28
constexpr Color kPriceInk{192, 129, 55, 255};     // #c08137
constexpr Color kListFill{240, 232, 210, 255};    // #f0e8d2
constexpr Color kRowHighlight{26, 84, 171, 25};
constexpr Color kBlue{26, 84, 171, 255};          // #1a54ab
constexpr Color kNextFace{14, 150, 34, 255};      // #0e9622
constexpr Color kBackFace{235, 213, 16, 255};     // #ebd510
constexpr Color kDropFill{179, 59, 157, 100};
constexpr Color kWindowShade{0, 0, 0, 215};
constexpr Color kErrorShade{0, 0, 0, 230};
constexpr Color kWhite{255, 255, 255, 255};

constexpr float kRowHeight = 32;
constexpr float kHeaderRow = 22;
constexpr float kBackX = 32;
constexpr float kBackRow = 70;

// Inclusive on every edge: a point exactly on the right or bottom border counts as inside.
bool inside(Vector2 p, Rectangle r) {
  return p.x >= r.x && p.x <= r.x + r.width && p.y >= r.y && p.y <= r.y + r.height;
}

// True when any element of the row, spacer, icon or text, reports a click.
bool clicked(const gui::RowResult& row) {
  for (const auto& res : row.results)
    if (res.is(gui::GuiResultKind::Clicked)) return true;
  return false;
}

// The confirm (green) and cancel (red) buttons of the market's windows.
gui::Button window_button(std::uint32_t layer, std::string label, bool confirm) {
  gui::Button b;
  b.label = std::move(label);
  b.label_font = "play-34";
  b.label_margin_before = 15;
  b.label_margin_after = 15;
  b.label_colour = kWhite;
  b.label_hover_colour = kWhite;
  b.label_align = gui::TextAlign::Middle;
  b.border_width = 4;
  b.border = confirm ? Color{7, 75, 17, 255} : Color{106, 10, 29, 255};
  b.roundness = 5;
  b.face = confirm ? Color{14, 150, 34, 255} : Color{212, 21, 59, 255};
  b.face_hover = confirm ? Color{11, 120, 27, 255} : Color{169, 16, 47, 255};
  b.layer = layer;
  return b;
}

// The fallback after the switch covers values outside the four enumerators. The word forms icon
// names such as "card_icon_epic" in refresh_views.
std::string_view rarity_word(common::Rarity r) {
  switch (r) {
    case common::Rarity::Normal: return "normal";
    case common::Rarity::Rare: return "rare";
    case common::Rarity::Epic: return "epic";
    case common::Rarity::Legendary: return "legendary";
  }
  return "normal";
}

// Values outside the enumerators map to the general error key.
std::string_view error_key(common::MarketError e) {
  switch (e) {
    case common::MarketError::NoGold: return "market.no_gold";
    case common::MarketError::NoGood: return "market.no_good";
    case common::MarketError::NoBuyer: return "market.no_buyer";
    case common::MarketError::NoSeller: return "market.no_seller";
    case common::MarketError::GeneralError: return "market.general";
  }
  return "market.general";
}

struct Header {
  const char* title;
  std::optional<common::MarketSort> key;
};
// One header per column, in column order. Quantity and Per unit have no sort key, so they draw no
// arrow and ignore clicks.
constexpr std::array<Header, kColumns> kHeaders{{{"Price", common::MarketSort::Price},
                                                 {"Quantity", std::nullopt},
                                                 {"Good", common::MarketSort::Name},
                                                 {"Per unit", std::nullopt},
                                                 {"Seller", common::MarketSort::Seller}}};

// Builds font names such as "play-24".
std::string font(int size) { return "play-" + std::to_string(size); }

// A header at a font size: a sortable one leads with the direction arrow, which shrinks with the
// font (24 px with a 12 px gap at the full size).
std::vector<gui::GuiElement> header_row(std::uint32_t layer, const Header& h, const char* arrow, int size) {
  const gui::Text title = gui::bold_text_element(layer, size, h.title, kInk, 0);
  if (!h.key) return {title};
  const float icon = static_cast<float>(size);
  return {gui::Icon{arrow, icon, icon, 0, 0, 0}, gui::Space{icon / 2}, title};
}

// The price cell: the "$" button, the coin, their gaps and the price, all shrinking with the
// font (margins 15, gaps 8 and a 16 px coin at 24 px).
std::array<gui::GuiElement, 5> price_row(std::uint32_t layer, std::string price, int size) {
  const float k = static_cast<float>(size) / kListFontSize;
  gui::Button dollar = gui::coloured_button(layer, "$", kBlue, kListFontSize);
  dollar.label_font = font(size);
  dollar.label_margin_before *= k;
  dollar.label_margin_after *= k;
  return {dollar, gui::Space{8 * k}, gui::Icon{"coin", 16 * k, 16 * k, 0, 0, 0}, gui::Space{8 * k},
          gui::text_element(layer, size, std::move(price), kPriceInk, 0)};
}

constexpr float kGoodIcon = 16;

// Width of a row of elements, measured without drawing.
float row_width(renderer::Renderer& r, std::span<const gui::GuiElement> elements, float height) {
  float w = 0;
  for (const auto& e : elements) w += gui::draw_element(r, e, 0, 0, height, false, true).width;
  return w;
}

// A row centred horizontally on `cx`.
gui::RowResult centred_row(renderer::Renderer& r, std::span<const gui::GuiElement> elements, float cx,
                           float y, float height) {
  // Measures first, then starts at cx minus half the width: a 300-wide row centred on 500 starts
  // at 350.
  return gui::draw_row(r, elements, false, cx - row_width(r, elements, height) / 2, y, height, true);
}

app::App& the_app(common::AppContext& context) { return *context.services->service<app::App>(); }

void send(common::AppContext& context, common::protocol::Packet packet) {
  context.services->service<network::NetworkManager>()->send(std::move(packet));
}

}  // namespace

// The shared pointer is copied, not moved, so both panels still receive a non-empty context.
MarketScene::MarketScene(std::shared_ptr<common::AppContext> context)
    : context_(context), backpack_panel_(context), items_panel_(context) {}

// Nothing happens per update; the whole screen works inside draw().
void MarketScene::update(float) {}

bool MarketScene::is_active(const app::State& state) const { return state.tag == app::StateTag::Market; }

// Returns a copy so callers do not hold filter_lock.
common::MarketFilter MarketScene::current_filter() {
  std::lock_guard lock(filter_lock);
  return filter;
}

// Closes every market window and clears all pending selections, offers, errors and previews. Each
// value is reset under its own lock, and the two preview locks are taken together with
// scoped_lock.
void MarketScene::leave() {
  renderer::Renderer& r = renderer::require();
  for (const std::string_view name : {kConfirmWindow, kSellWindow, kErrorWindow}) gui::close_window(r, name);
  {
    std::lock_guard lock(selection_lock);
    selected_lot.reset();
  }
  {
    std::lock_guard lock(sell_lock);
    sell_offer.reset();
  }
  {
    std::lock_guard lock(error_lock);
    last_error.reset();
  }
  std::scoped_lock previews(card_preview_lock, item_preview_lock);
  card_preview.reset();
  item_preview.reset();
}

void MarketScene::warn_unknown(const common::MarketLot& lot) {
  // warned_lots_ is keyed by lot id, so each unknown lot is logged once for the life of the scene,
  // however many frames rebuild the list.
  if (!warned_lots_.insert(lot.id.str()).second) return;
  const auto* card = lot.entry.get_if<common::MarketEntry::Card>();
  const auto* item = lot.entry.get_if<common::MarketEntry::Item>();
  common::logging::warn(kLog, "Skipping market lot {}: {} {} is not in the catalogue", lot.id.str(),
                        card ? "card" : "item", card ? card->id.str() : item->id.str());
}

// ---- step 1: back ----------------------------------------------------------------------------

bool MarketScene::draw_back(renderer::Renderer& r) {
  // Returns false after switching to MainMenu, and draw() then skips the rest of the frame; true
  // means carry on.
  const gui::GuiElement back = gui::text_button(gui::kBaseLayer, r.translations.tr("back"));
  if (!gui::draw_element(r, back, kBackX, kBackX, kBackRow, false, false).is(gui::GuiResultKind::Clicked))
    return true;
  the_app(*context_).set_state(app::State::of(app::StateTag::MainMenu));
  return false;
}

// ---- step 4: headers -------------------------------------------------------------------------

void MarketScene::draw_headers(renderer::Renderer& r, const MarketColumns& c, float y, bool& changed) {
  // The whole header pass holds filter_lock. Clicking a sortable header sets that key and flips
  // the direction, even when switching columns: Price Desc followed by a click on Good gives Name
  // Asc.
  std::lock_guard lock(filter_lock);
  const char* arrow = filter.dir == common::SortDirection::Desc ? "sort_down" : "sort_up";
  for (std::size_t i = 0; i < kColumns; ++i) {
    const Header& h = kHeaders[i];
    const std::vector<gui::GuiElement> row = header_row(gui::kBaseLayer, h, arrow, c.font_size);
    const gui::RowResult result = gui::draw_row(r, row, false, c.x[i], y, kHeaderRow, true);
    if (h.key && clicked(result)) {
      filter.sort = *h.key;
      filter.dir = filter.dir == common::SortDirection::Desc ? common::SortDirection::Asc
                                                             : common::SortDirection::Desc;
      changed = true;
    }
  }
}

// ---- steps 5 and 6: search and paging --------------------------------------------------------

float MarketScene::paging_width(renderer::Renderer& r) {
  // Measures the same row that draw_paging draws, with a three-digit count, so draw_search can
  // leave room for it.
  const std::array<gui::GuiElement, 5> row{
      gui::coloured_button(gui::kBaseLayer, r.translations.tr("next"), kNextFace, 24), gui::Space{12},
      gui::coloured_button(gui::kBaseLayer, r.translations.tr("back"), kBackFace, 24), gui::Space{12},
      gui::text_element(gui::kBaseLayer, 24, "100", kInk, 0)};
  return row_width(r, row, kRowHeight);
}

void MarketScene::draw_search(renderer::Renderer& r, const MarketLayout& l, float paging, bool& changed) {
  // The input keeps its 400 pixels unless the paging row would cover it (narrow windows).
  const float right = l.frame.x + l.frame.width;
  // A frame at x 100 and 1000 wide with a 300 paging row leaves 684, clamped to 400. At 500 wide
  // it leaves 184; below 120 the input keeps 120 even if it overlaps the paging row.
  const float width = std::clamp(right - paging - 16 - l.frame.x, 120.0f, 400.0f);
  // Same baseline as the paging row: 90% of the screen height plus 32.
  const Rectangle rect{l.frame.x, r.screen_size.y * 0.9f + 32, width, 32};
  const gui::GuiResult result = gui::text_input(r, kSearchInput, rect, "Search");
  if (!result.is(gui::GuiResultKind::Edited)) return;
  const std::string_view text = result.text();
  {
    // The filter keeps the search, so paging and sorting stay inside it; a new search starts
    // at the first page, as the server's does.
    std::lock_guard lock(filter_lock);
    filter.page = 0;
    if (text.empty()) filter.search.reset();
    else filter.search = std::string(text);
  }
  // A non-empty search is sent at once as MarketSearchRequest and leaves changed unset. Clearing
  // the search sets changed instead, so draw() requests page 0 under the unfiltered sort.
  if (!text.empty()) send(*context_, common::protocol::Packet{
                                         common::protocol::Packet::MarketSearchRequest{std::string(text)}});
  else changed = true;
}

void MarketScene::draw_paging(renderer::Renderer& r, const MarketLayout& l, std::size_t lot_count,
                              bool& changed) {
  const std::array<gui::GuiElement, 5> row{
      gui::coloured_button(gui::kBaseLayer, r.translations.tr("next"), kNextFace, 24), gui::Space{12},
      gui::coloured_button(gui::kBaseLayer, r.translations.tr("back"), kBackFace, 24), gui::Space{12},
      gui::text_element(gui::kBaseLayer, 24, std::to_string(lot_count), kInk, 0)};
  // Results 0 and 2 are the Next and Back buttons; 1 and 3 are spacers.
  const gui::RowResult result =
      gui::draw_row(r, row, true, l.frame.x + l.frame.width, r.screen_size.y * 0.9f + 32, kRowHeight, true);
  std::lock_guard lock(filter_lock);
  // Next is offered only after a full page, as a shorter page is taken to be the last. Back stops
  // at page 0.
  if (result.results[0].is(gui::GuiResultKind::Clicked) && lot_count == kPageSize) {
    ++filter.page;
    changed = true;
  }
  if (result.results[2].is(gui::GuiResultKind::Clicked) && filter.page > 0) {
    --filter.page;
    changed = true;
  }
}

// ---- steps 7 to 9: the goods list ------------------------------------------------------------

void MarketScene::refresh_views() {
  const auto& app = the_app(*context_);
  const std::uint64_t revision = app.catalogue_revision.load();
  if (views_source_ == lots && views_revision_ == revision) return;
  views_source_ = lots;
  views_revision_ = revision;
  views_.clear();
  columns_stale_ = true;
  for (const auto& lot : lots) {
    LotView v;
    if (const auto* c = lot.entry.get_if<common::MarketEntry::Card>()) {
      auto card = app.card(c->id.str());
      if (card) {
        // The lot's rarity replaces the catalogue card's, so name colour, icon and preview show
        // the listed rarity.
        card->rarity = c->rarity;
        v.name = card_display_name(*card);
        v.colour = rarity_colour(c->rarity);
        v.icon = "card_icon_" + std::string(rarity_word(c->rarity));
        v.card = std::move(card);
      }
    } else {
      auto item = app.item(lot.entry.get_if<common::MarketEntry::Item>()->id.str());
      if (item) {
        v.name = item->item.ty.str();
        v.colour = item_colour(item->item);
        v.item = std::move(item);
      }
    }
    // A lot whose card or item is missing from the catalogue gets no view and no row, but it is
    // still counted in lot_count for paging.
    if (!v.card && !v.item) {
      warn_unknown(lot);
      continue;  // takes no row
    }
    v.lot = lot;
    v.price = std::to_string(lot.price);
    v.quantity = "x" + std::to_string(lot.q);
    v.each = per_unit_text(lot.price, lot.q);
    views_.push_back(std::move(v));
  }
}

// For each column, finds its header width (sortable headers measured with an arrow) and its widest
// cell at font size `size`. The price cell's width is the lead of button, coin and gaps, measured
// with an empty price, plus the widest price text. Card names add the icon width; empty texts
// count as 0.
ColumnNeeds column_needs(renderer::Renderer& r, std::span<const RowTexts> rows, int size) {
  const std::string regular = font(size);
  const auto width = [&](std::string_view text) { return text.empty() ? 0.0f : renderer::measure_text(r, text, regular).x; };
  ColumnNeeds n{};
  for (std::size_t i = 0; i < kColumns; ++i)
    n[i].header = row_width(r, header_row(gui::kBaseLayer, kHeaders[i], "sort_down", size), kHeaderRow);
  const float price_lead = row_width(r, price_row(0, "", size), kRowHeight);
  for (const RowTexts& row : rows) {
    n[0].cell = std::max(n[0].cell, price_lead + width(row.price));
    n[1].cell = std::max(n[1].cell, width(row.quantity));
    n[kGoodColumn].cell = std::max(n[kGoodColumn].cell, (row.card_icon ? kGoodIcon : 0) + width(row.name));
    n[3].cell = std::max(n[3].cell, width(row.each));
    n[kSellerColumn].cell = std::max(n[kSellerColumn].cell, width(row.seller));
  }
  return n;
}

const MarketColumns& MarketScene::columns(renderer::Renderer& r, const MarketLayout& l) {
  // The cache is reused until refresh_views marks it stale or the screen size changes.
  if (!columns_stale_ && columns_screen_.x == r.screen_size.x && columns_screen_.y == r.screen_size.y)
    return columns_;
  std::vector<RowTexts> rows;
  rows.reserve(views_.size());
  for (const LotView& v : views_)
    rows.push_back(RowTexts{v.price, v.quantity, v.name, v.each, v.lot.seller_name, v.card.has_value()});
  // fit_columns gets a callback so it can measure at each font size it tries.
  columns_ = fit_columns(l, [&](int size) { return column_needs(r, rows, size); });
  const std::string regular = font(columns_.font_size);
  const auto measure = [&](std::string_view text) { return renderer::measure_text(r, text, regular).x; };
  for (LotView& v : views_) {
    if (!columns_.shortened) {
      v.name_shown = v.name;
      v.seller_shown = v.lot.seller_name;
      continue;
    }
    // Only when fit_columns reports shortening are names and sellers ellipsized to their column,
    // less the gap and, for cards, the icon.
    const float gap = column_gap(columns_.font_size);
    v.name_shown = ellipsize(v.name, columns_.width[kGoodColumn] - gap - (v.card ? kGoodIcon : 0), measure);
    v.seller_shown = ellipsize(v.lot.seller_name, columns_.width[kSellerColumn] - gap, measure);
  }
  columns_screen_ = r.screen_size;
  columns_stale_ = false;
  return columns_;
}

void MarketScene::draw_rows(renderer::Renderer& r, const MarketLayout& l, const MarketColumns& c,
                            const Pointer& pointer, bool dragging) {
  // The content is one 32-pixel row per view, 12 pixels narrower than the frame.
  const gui::ScrollPanelResult panel = gui::scroll_panel(
      r, "market_goods", std::span<const std::string_view>{}, l.frame,
      Rectangle{0, 0, l.frame.width - 12, kRowHeight * static_cast<float>(views_.size())});
  renderer::push_clip(r, panel.view);
  // The fill is cut to the panel's view by the clip pushed above.
  ClearBackground(kListFill);
  float y = l.frame.y + panel.scroll.y;
  for (const auto& view : views_) {
    // Rows wholly outside the view are skipped; the list costs what is visible.
    if (y + kRowHeight >= panel.view.y && y <= panel.view.y + panel.view.height)
      draw_row(r, l, c, view, y, panel.scroll.x, pointer, dragging);
    y += kRowHeight;
  }
  renderer::pop_clip(r);
}

void MarketScene::draw_row(renderer::Renderer& r, const MarketLayout& l, const MarketColumns& c, const LotView& view,
                           float y, float ox, const Pointer& pointer, bool dragging) {
  // The highlight moves with the horizontal scroll; it shows only when the base layer takes input
  // and nothing is being dragged.
  const Rectangle highlight{l.highlight_x + ox, y, l.highlight_width, kRowHeight};
  if (inside(pointer.position, highlight) && gui::active(r, gui::kBaseLayer) && !dragging) {
    r.hover_clickable = true;
    DrawRectangleRec(highlight, kRowHighlight);
  }

  const std::array<gui::GuiElement, 5> price = price_row(gui::kBaseLayer, view.price, c.font_size);
  const gui::RowResult price_cell = gui::draw_row(r, price, false, c.x[0], y, kRowHeight, true);
  // Clicking "$" keeps a copy of the lot, which opens the buy window later in this frame and
  // survives changes to lots.
  if (price_cell.results[0].is(gui::GuiResultKind::Clicked)) {
    std::lock_guard lock(selection_lock);
    selected_lot = view.lot;
  }

  const std::string regular = font(c.font_size);
  // Centres the text on y + 16, the middle of a 32-pixel row.
  const auto cell_text = [&](std::size_t column, const std::string& text) {
    const Vector2 size = renderer::measure_text(r, text, regular);
    renderer::draw_text(r, regular, text, Vector2{c.x[column], y + 16 - size.y / 2}, kInk);
  };
  cell_text(1, view.quantity);
  if (view.card) {
    const std::array<gui::GuiElement, 2> good{
        gui::Icon{view.icon, kGoodIcon, kGoodIcon, 0, 0, 0},
        gui::text_element(gui::kBaseLayer, c.font_size, view.name_shown, view.colour, 0)};
    gui::draw_row(r, good, false, c.x[kGoodColumn], y, kRowHeight, true);
  } else {
    const std::array<gui::GuiElement, 1> good{
        gui::text_element(gui::kBaseLayer, c.font_size, view.name_shown, view.colour, 0)};
    gui::draw_row(r, good, false, c.x[kGoodColumn], y, kRowHeight, true);
  }
  cell_text(3, view.each);
  cell_text(kSellerColumn, view.seller_shown);

  const Rectangle good_cell{c.x[kGoodColumn], y, c.width[kGoodColumn], kRowHeight};
  // The frame check keeps rows scrolled outside the visible frame from starting a preview. The
  // preview lasts until the button is released, when draw() clears it.
  if (pointer.pressed && gui::active(r, gui::kBaseLayer) && inside(pointer.position, good_cell) &&
      inside(pointer.position, l.frame)) {
    if (view.card) {
      std::lock_guard lock(card_preview_lock);
      card_preview = ClientCard(*view.card);
    } else {
      std::lock_guard lock(item_preview_lock);
      item_preview = gui::TooltipItem{view.item->item, view.item->picture, view.item->description,
                                      static_cast<std::int64_t>(view.lot.q)};
    }
  }
}

// ---- step 14: drops onto the goods frame -----------------------------------------------------

void MarketScene::draw_drags(renderer::Renderer& r, const MarketLayout& l) {
  // Runs inside edit_inventory, so the drag states cannot change while they are read.
  const Vector2 mouse = GetMousePosition();
  the_app(*context_).edit_inventory([&](InventoryState& inv) {
    if (const auto* dragging = std::get_if<DragState<common::ItemStack>::Dragging>(&inv.item_drag.v)) {
      // While something is dragged the frame is tinted as a drop target and the thing is drawn
      // under the pointer; the 144-pixel slot is centred by offsetting 72.
      DrawRectangleRec(l.frame, kDropFill);
      const auto record = the_app(*context_).item(dragging->value.item.ty.str());
      gui::ItemSlot slot;
      slot.item = dragging->value.item;
      slot.size_override = true;
      slot.size = 144;
      slot.picture = record ? record->picture : "item_unknown";
      slot.description = record ? record->description : dragging->value.item.ty.str();
      slot.count = static_cast<std::int64_t>(dragging->value.num);
      gui::draw_element(r, slot, mouse.x - 72, mouse.y - 72, 144, false, false);
    } else if (const auto* dropped = std::get_if<DragState<common::ItemStack>::Dropped>(&inv.item_drag.v)) {
      // A drop counts only when released over the frame; it builds the offer that draw_sell_window
      // shows, with the whole stack for items and a single card for cards.
      if (inside(mouse, l.frame)) {
        std::lock_guard lock(sell_lock);
        sell_offer = common::SellRequestMessage{common::MarketEntry::Item{dropped->value.item.ty}, 0,
                                                dropped->value.num, 0};
      }
    }
    if (const auto* dragging = std::get_if<DragState<ClientCard>::Dragging>(&inv.card_drag.v)) {
      DrawRectangleRec(l.frame, kDropFill);
      ClientCard shown = dragging->value;
      shown.transform.position = mouse;
      shown.transform.scale = 1.0f;
      card_render::draw_card(r, shown);
    } else if (const auto* dropped = std::get_if<DragState<ClientCard>::Dropped>(&inv.card_drag.v)) {
      if (inside(mouse, l.frame)) {
        std::lock_guard lock(sell_lock);
        sell_offer = common::SellRequestMessage{
            common::MarketEntry::Card{dropped->value.card.id, dropped->value.card.rarity}, 0, 1, 0};
      }
    }
  });
}

// ---- steps 15 to 17: windows -----------------------------------------------------------------

void MarketScene::draw_buy_window(renderer::Renderer& r) {
  // selection_lock is held for the whole window, and filter_lock is taken inside it when sending.
  std::lock_guard lock(selection_lock);
  if (!selected_lot) return;
  const float w = r.screen_size.x;
  const float h = r.screen_size.y;
  // Opened again on every frame while a lot is selected; a frame that is not visible means the
  // window has gone, and the selection is dropped.
  gui::open_window(r, kConfirmWindow, animation::pop_in(), Rectangle{w / 2 - 300, h / 2 - 125, 600, 250}, true,
                   false, false, std::nullopt, false, true);
  DrawRectangleRec(Rectangle{0, 0, w, h}, kWindowShade);
  const gui::WindowFrame frame = gui::draw_window(r, kConfirmWindow);
  bool close = !frame.visible;
  if (frame.visible && !frame.collapsed) {
    const Rectangle c = frame.content;
    renderer::push_clip(r, c);
    const auto& lot = *selected_lot;
    // Names the card's id for card lots and the item's id otherwise.
    const std::string& id = lot.entry.get_if<common::MarketEntry::Card>()
                                ? lot.entry.get_if<common::MarketEntry::Card>()->id.str()
                                : lot.entry.get_if<common::MarketEntry::Item>()->id.str();
    const std::string question =
        fmt::format("{} {} x{}?", r.translations.tr("buy_confirm"), common::to_title_case(id), lot.q);
    renderer::draw_text(r, "play-40", question, renderer::centre_text(r, question, "play-40", c), kInk);
    gui::Button ok = window_button(r.layer, std::to_string(lot.price) + " OK", true);
    ok.icon = gui::Icon{"coin", 32, 32, 0, 0, 0};
    const std::array<gui::GuiElement, 3> row{ok, gui::Space{32},
                                             window_button(r.layer, r.translations.tr("cancel"), false)};
    const gui::RowResult result = centred_row(r, row, c.x + c.width / 2, c.y + 150, 64);
    renderer::pop_clip(r);
    // Results 0 and 2 are OK and Cancel; the buy carries a copy of the current filter,
    // lot.aux_text as an Id, and the lot id.
    if (result.results[0].is(gui::GuiResultKind::Clicked)) {
      send(*context_, common::protocol::Packet{common::protocol::Packet::MarketBuy{
                          [&] {
                            std::lock_guard f(filter_lock);
                            return filter;
                          }(),
                          common::Id(lot.aux_text), lot.id}});
      close = true;
    }
    if (result.results[2].is(gui::GuiResultKind::Clicked)) close = true;
  }
  if (close) {
    gui::close_window(r, kConfirmWindow);
    selected_lot.reset();
  }
}

void MarketScene::draw_sell_window(renderer::Renderer& r) {
  std::lock_guard lock(sell_lock);
  if (!sell_offer) return;
  const float w = r.screen_size.x;
  const float h = r.screen_size.y;
  // On the frame the window first opens the price input is emptied, so an earlier offer's price
  // does not carry over.
  if (!gui::has_window(r, kSellWindow)) {
    if (auto it = r.text_inputs.find(kPriceInput); it != r.text_inputs.end()) it->second.text.clear();
    gui::open_window(r, kSellWindow, animation::pop_in(), Rectangle{w / 2 - 300, h / 2 - 210, 600, 420}, true,
                     false, false, std::nullopt, false, true);
  }
  DrawRectangleRec(Rectangle{0, 0, w, h}, kWindowShade);
  const gui::WindowFrame frame = gui::draw_window(r, kSellWindow);
  // A frame that is not visible drops the offer. A collapsed window keeps it but draws nothing.
  if (!frame.visible) {
    gui::close_window(r, kSellWindow);
    sell_offer.reset();
    return;
  }
  if (frame.collapsed) return;
  auto& offer = *sell_offer;
  const Rectangle c = frame.content;
  const float cx = c.x + c.width / 2;
  const float cy = c.y;
  renderer::push_clip(r, c);

  std::string title;
  if (const auto* card = offer.entry.get_if<common::MarketEntry::Card>()) title = "Selling " + card->id.str();
  else title = fmt::format("Selling {} x {}", offer.entry.get_if<common::MarketEntry::Item>()->id.str(), offer.q);
  const std::array<gui::GuiElement, 1> title_row{gui::text_element(r.layer, 40, title, kInk, 0)};
  centred_row(r, title_row, cx, cy + 64, 40);

  const std::array<gui::GuiElement, 7> price_row{
      gui::text_element(r.layer, 50, std::to_string(offer.price), kInk, 0),
      gui::Space{12},
      gui::Icon{"coin", 64, 64, 0, 0, 0},
      gui::Space{12},
      gui::text_element(r.layer, 50, "|", kInk, 0),
      gui::Space{12},
      gui::text_element(r.layer, 50, per_unit_text(offer.price, offer.q) + " ea", kInk, 0)};
  centred_row(r, price_row, cx, cy + 120, 50);

  // The listing time the player confirms: a Sell button, or Enter in the price for the first.
  constexpr std::array<std::uint64_t, 3> kHours{6, 12, 24};
  std::optional<std::uint64_t> confirmed;
  const gui::GuiResult typed = gui::text_input(r, kPriceInput, Rectangle{cx - 100, cy + 200, 200, 32}, "Price",
                                                 gui::TextInputLook{.layer = r.layer});
  // Each keystroke reparses the price, so the shown total and per-unit price follow the typing.
  if (typed.is(gui::GuiResultKind::Edited)) offer.price = parse_price(typed.text());
  if (typed.is(gui::GuiResultKind::Submitted)) {
    offer.price = parse_price(typed.text());
    confirmed = kHours.front();
    // Enter empties an input; the price stays typed in case it is refused.
    if (auto it = r.text_inputs.find(kPriceInput); it != r.text_inputs.end()) it->second.text = typed.text();
  }

  const std::array<gui::GuiElement, 5> sell_row{window_button(r.layer, "Sell (6H)", true), gui::Space{12},
                                                window_button(r.layer, "Sell (12H)", true), gui::Space{12},
                                                window_button(r.layer, "Sell (24H)", true)};
  const gui::RowResult chosen = centred_row(r, sell_row, cx, cy + 300, 48);
  // Buttons sit at results 0, 2 and 4: a click on "Sell (12H)" gives results[2] and kHours[1], 12.
  // A button click in the same frame as Enter overrides the 6 hours.
  for (std::size_t i = 0; i < kHours.size(); ++i)
    if (chosen.results[2 * i].is(gui::GuiResultKind::Clicked)) confirmed = kHours[i];
  renderer::pop_clip(r);

  // Sent only on the confirmation itself, with the price as it stands then: a confirmation of an
  // out-of-range price is dropped, never kept for a later keystroke to fire.
  if (confirmed && price_in_range(offer.price)) {
    offer.interval_hours = *confirmed;
    send(*context_, common::protocol::Packet{common::protocol::Packet::MarketSell{offer}});
    renderer::play_sound(r, "gui_buy", 1.0f);
    gui::close_window(r, kSellWindow);
    sell_offer.reset();
  }
}

// error_lock is held while drawing. The text is translated on every frame, but the window's size
// is taken from the text only when it opens: 32 pixels wider and taller, centred on the screen.
void MarketScene::draw_error_window(renderer::Renderer& r) {
  std::lock_guard lock(error_lock);
  if (!last_error) return;
  const std::string text = r.translations.tr(error_key(*last_error));
  if (!gui::has_window(r, kErrorWindow)) {
    const Vector2 size = renderer::measure_text(r, text, "play-30");
    const Vector2 window{size.x + 32, size.y + 32};
    gui::open_window(r, kErrorWindow, animation::pop_in(),
                     Rectangle{r.screen_size.x / 2 - window.x / 2, r.screen_size.y / 2 - window.y / 2, window.x,
                               window.y},
                     true, false, false, std::nullopt, false, true);
  }
  DrawRectangleRec(Rectangle{0, 0, r.screen_size.x, r.screen_size.y}, kErrorShade);
  const gui::WindowFrame frame = gui::draw_window(r, kErrorWindow);
  // A frame that is not visible clears the error, so the next error opens a fresh window.
  if (!frame.visible) {
    gui::close_window(r, kErrorWindow);
    last_error.reset();
    return;
  }
  if (!frame.collapsed)
    renderer::draw_text(r, "play-30", text, renderer::centre_text(r, text, "play-30", frame.content), kInk);
}

// ---- the frame -------------------------------------------------------------------------------

void MarketScene::draw() {
  renderer::Renderer& r = renderer::require();
  if (!draw_back(r)) return;
  // The layout is computed again on every frame from the current screen size.
  const MarketLayout l = market_layout(r.screen_size.x, r.screen_size.y);
  const Pointer pointer{GetMousePosition(), IsMouseButtonPressed(MOUSE_BUTTON_LEFT),
                        IsMouseButtonReleased(MOUSE_BUTTON_LEFT)};
  // Read before the lots lock: the inventory lock is never taken inside a scene lock.
  bool dragging = false;
  the_app(*context_).edit_inventory([&](const InventoryState& inv) {
    dragging = std::holds_alternative<DragState<ClientCard>::Dragging>(inv.card_drag.v) ||
               std::holds_alternative<DragState<common::ItemStack>::Dragging>(inv.item_drag.v);
  });

  // Set by headers, search and paging; one MarketRequest at the end of the locked block sends the
  // filter as they left it.
  bool changed = false;
  {
    // lots_lock covers everything that reads lots or views_, and filter_lock is taken inside it by
    // the steps that change the filter.
    std::lock_guard lock(lots_lock);
    // The roundness is given relative to the shorter side, so the corner radius stays the same
    // whatever the frame size.
    DrawRectangleRoundedLinesEx(l.frame, 4 / std::min(l.frame.width, l.frame.height), 5, 4, kFrameLine);
    refresh_views();
    const MarketColumns& c = columns(r, l);
    draw_headers(r, c, r.screen_size.y * 0.2f - 32, changed);
    const float paging = paging_width(r);
    draw_search(r, l, paging, changed);
    draw_paging(r, l, lots.size(), changed);
    draw_rows(r, l, c, pointer, dragging);
    // Clearing runs after the rows, so a press and release in the same frame leave no preview.
    if (pointer.released) {
      std::scoped_lock previews(card_preview_lock, item_preview_lock);
      card_preview.reset();
      item_preview.reset();
    }
    {
      std::lock_guard previews(item_preview_lock);
      if (item_preview) r.tooltip = gui::ItemTooltip{Vector2{pointer.position.x + 50, pointer.position.y}, *item_preview};
    }
    if (changed) {
      // current_filter takes filter_lock while lots_lock is held, the same order as the other
      // steps.
      send(*context_, common::protocol::Packet{common::protocol::Packet::MarketRequest{current_filter()}});
    }
  }

  const float panel_height = 0.7f * r.screen_size.y;
  // What they return is not used: the drops are read from the inventory's drag states below.
  backpack_panel_.draw(100, 0.2f * r.screen_size.y, panel_height);
  items_panel_.draw(470, 0.2f * r.screen_size.y, panel_height);

  {
    std::lock_guard lock(card_preview_lock);
    if (card_preview) {
      // A copy is drawn at the pointer at full scale, leaving the stored preview unchanged.
      ClientCard shown = *card_preview;
      shown.transform.position = pointer.position;
      shown.transform.scale = 1.0f;
      card_render::draw_card(r, shown);
    }
  }
  // Drags and then the windows are drawn last, so they sit above the list, panels and preview;
  // each window returns early when it has nothing to show.
  draw_drags(r, l);
  draw_buy_window(r);
  draw_sell_window(r);
  draw_error_window(r);
}

}  // namespace client::scene::market
