// The market screen: one page of lots with sort headers, search and paging; buying a lot after a
// confirmation; selling a card or item by dragging it from the inventory panels onto the goods
// list; and the server's market errors. All work happens in draw(); the packet handling on the
// connection thread replaces `lots` and sets `last_error`.
#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "app/app.hpp"
#include "common.hpp"
#include "concurrent_container.hpp"
#include "game/client_card.hpp"
#include "gui/gui_state.hpp"
#include "scene/inventory_panels.hpp"
#include "scene/market_layout.hpp"
#include "scene/scene.hpp"

namespace client::renderer {
struct Renderer;
}

namespace client::scene::market {

inline constexpr std::string_view kConfirmWindow = "market_confirm";
inline constexpr std::string_view kSellWindow = "market_confirm_sell";
inline constexpr std::string_view kErrorWindow = "market_error";
inline constexpr std::string_view kSearchInput = "market_filter";
inline constexpr std::string_view kPriceInput = "sell_price";
inline constexpr std::size_t kPageSize = 100;

// What the columns need at font `size` for these rows: the headers as drawn (the sort arrow
// included) and the widest cell of each column, measured with the renderer's fonts.
ColumnNeeds column_needs(renderer::Renderer& r, std::span<const RowTexts> rows, int size);

class MarketScene final : public Scene {
 public:
  static constexpr std::string_view type_name = "client::scene::market::MarketScene";

  explicit MarketScene(std::shared_ptr<common::AppContext> context);

  void update(float dt) override;
  void draw() override;
  bool is_active(const app::State& state) const override;
  void leave() override;

  // Written by the connection thread's packet handling, read by draw.
  std::mutex lots_lock;
  std::vector<common::MarketLot> lots;  // the page last received, in the server's order
  std::mutex error_lock;
  std::optional<common::MarketError> last_error;  // shown by the error window until closed

  // Screen state, each under its own lock (taken by draw; tests read them).
  std::mutex selection_lock;
  std::optional<common::MarketLot> selected_lot;  // waits for the buy confirmation
  std::mutex card_preview_lock;
  std::optional<ClientCard> card_preview;  // while a card lot's good is held pressed
  std::mutex item_preview_lock;
  std::optional<gui::TooltipItem> item_preview;  // while an item lot's good is held pressed
  std::mutex sell_lock;
  std::optional<common::SellRequestMessage> sell_offer;  // the good being put up for sale
  std::mutex filter_lock;
  common::MarketFilter filter;  // page, sort, direction and the search field's text

  // A copy of the filter, taken under its lock: what a page request asks for.
  common::MarketFilter current_filter();

 private:
  // One lot as its row shows it; built when the page changes, not every frame.
  struct LotView {
    common::MarketLot lot;
    std::optional<common::Card> card;       // with the lot's rarity
    std::optional<app::ItemRecord> item;
    std::string name, icon, price, quantity, each;
    std::string name_shown, seller_shown;  // as they fit the columns
    Color colour{};
  };
  struct Pointer {
    Vector2 position{};
    bool pressed = false;
    bool released = false;
  };

  // Steps of draw, in drawing order; each returns false when the frame must end early.
  bool draw_back(renderer::Renderer& r);
  void draw_headers(renderer::Renderer& r, const MarketColumns& c, float y, bool& changed);
  void draw_search(renderer::Renderer& r, const MarketLayout& l, float paging_width, bool& changed);
  float paging_width(renderer::Renderer& r);
  void draw_paging(renderer::Renderer& r, const MarketLayout& l, std::size_t lot_count, bool& changed);
  void refresh_views();
  // The columns for this frame's size and lots, measured again only when either changed.
  const MarketColumns& columns(renderer::Renderer& r, const MarketLayout& l);
  void draw_rows(renderer::Renderer& r, const MarketLayout& l, const MarketColumns& c, const Pointer& pointer,
                 bool dragging);
  void draw_row(renderer::Renderer& r, const MarketLayout& l, const MarketColumns& c, const LotView& view, float y,
                float ox, const Pointer& pointer, bool dragging);
  void draw_drags(renderer::Renderer& r, const MarketLayout& l);
  void draw_buy_window(renderer::Renderer& r);
  void draw_sell_window(renderer::Renderer& r);
  void draw_error_window(renderer::Renderer& r);
  // Logs a lot whose good the catalogue lacks, once per lot id.
  void warn_unknown(const common::MarketLot& lot);

  std::shared_ptr<common::AppContext> context_;
  inventory::BackpackPanel backpack_panel_;
  inventory::ItemsPanel items_panel_;
  // Main thread only.
  std::unordered_set<std::string> warned_lots_;
  std::vector<common::MarketLot> views_source_;  // the lots `views_` was built from ...
  std::uint64_t views_revision_ = 0;             // ... and the catalogue's revision then
  std::vector<LotView> views_;
  bool columns_stale_ = true;
  Vector2 columns_screen_{};
  MarketColumns columns_;
};

}  // namespace client::scene::market
