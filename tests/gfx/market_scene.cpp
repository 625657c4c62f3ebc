// The market screen in a real 1336 x 900 window, driven by synthetic input: the sort headers
// flip the one shared direction, "next" asks for a page only after a full one, the search field
// sends on every edit and is kept by paging and sorting, a modal window shields the list,
// releasing the button hides a preview, the sell window sends only on a confirmation, drops
// inside and outside the goods frame, and a lot of an unknown card is skipped.
//
// Geometry at this size (the narrow layout): goods frame (840, 180, 464, 630); the price column
// at x = 840, the others where their texts put them (good_x); headers at y = 148 (22 high);
// search and paging row at y = 842 (32 high), the paging row ending at x = 1304 with "next"
// rightmost; rows from y = 180, 32 high.
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "app/app.hpp"
#include "frame_harness.hpp"
#include "gl_fixture.hpp"
#include "gui/windows.hpp"
#include "lib.hpp"
#include "scene/market.hpp"
#include "scene/market_layout.hpp"

namespace market_scene_test {

using namespace client;
using app::State;
using app::StateTag;
using common::protocol::Packet;
using scene::market::MarketScene;

constexpr int kHeaderY = 159;
constexpr int kPriceHeaderX = 850;
constexpr int kPagingY = 858;
constexpr int kNextX = 1290;
constexpr int kSearchX = 860;
constexpr int kFirstRowY = 196;
constexpr int kDollarX = 852;

common::MarketLot lot(int i, std::string card = "Archer", std::int64_t price = 7, std::uint64_t q = 2) {
  common::MarketLot l;
  l.id = common::Id(std::to_string(i));
  l.entry = common::MarketEntry::Card{common::Id(std::move(card)), common::Rarity::Rare};
  l.price = price;
  l.q = q;
  l.seller_name = "Seller";
  l.aux_text = "0badc0de";
  l.aux_number = 0;
  return l;
}

class Market : public frame_test::FrameTest {
 protected:
  void SetUp() override {
    frame_test::FrameTest::SetUp();
    add_textures({"coin", "sort_down", "sort_up", "card_icon_normal", "card_icon_rare", "card_icon_epic",
                  "card_icon_legendary", "border", "archer", "item_unknown", "iron", "upgrade"},
                 Color{90, 90, 200, 255});
    add_textures({"cursor_active", "cursor_pick"}, Color{0, 0, 0, 0});
    common::Card archer;
    archer.id = common::Id("Archer");
    archer.tier = common::Tier(1);
    archer.listed = true;
    app->put_card(archer);
    app->put_item("iron", app::ItemRecord{common::Item{common::Id("iron"), common::Tier(1), std::nullopt}, "iron",
                                          "Iron", 0});
    market = context->services->service<MarketScene>();
    enter(State::of(StateTag::Market));
    frame();
    sent();  // the request of entering the market
  }

  // Left edge of the Good column with these rows on the page, as the screen fits its columns.
  int good_x(const std::vector<scene::market::RowTexts>& rows) {
    using namespace scene::market;
    const MarketColumns c =
        fit_columns(market_layout(frame_test::kWidth, frame_test::kHeight),
                    [&](int size) { return column_needs(*r, rows, size); });
    return static_cast<int>(c.x[kGoodColumn]);
  }

  void set_lots(std::vector<common::MarketLot> lots) {
    std::lock_guard lock(market->lots_lock);
    market->lots = std::move(lots);
  }

  // Frames for a while, so that windows finish popping in.
  void settle() {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(1200);
    while (std::chrono::steady_clock::now() < end) frame();
  }

  template <class T>
  std::vector<T> sent_of() {
    std::vector<T> out;
    for (auto& p : sent())
      if (auto* hit = p.get_if<T>()) out.push_back(*hit);
    return out;
  }

  std::shared_ptr<MarketScene> market;
};

TEST_F(Market, SortHeadersFlipTheSharedDirection) {
  click(kPriceHeaderX, kHeaderY);
  click(kPriceHeaderX, kHeaderY);
  click(good_x({}) + 10, kHeaderY);
  const auto requests = sent_of<Packet::MarketRequest>();
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_EQ(requests[0].value.sort, common::MarketSort::Price);
  EXPECT_EQ(requests[0].value.dir, common::SortDirection::Asc);
  EXPECT_EQ(requests[1].value.sort, common::MarketSort::Price);
  EXPECT_EQ(requests[1].value.dir, common::SortDirection::Desc);
  EXPECT_EQ(requests[2].value.sort, common::MarketSort::Name);
  EXPECT_EQ(requests[2].value.dir, common::SortDirection::Asc);
  EXPECT_FALSE(requests[2].value.search.has_value());
}

TEST_F(Market, NextAsksForAPageOnlyAfterAFullOne) {
  std::vector<common::MarketLot> lots;
  for (int i = 0; i < 99; ++i) lots.push_back(lot(i));
  set_lots(lots);
  click(kNextX, kPagingY);
  EXPECT_TRUE(sent_of<Packet::MarketRequest>().empty());

  lots.push_back(lot(99));
  set_lots(lots);
  click(kNextX, kPagingY);
  const auto requests = sent_of<Packet::MarketRequest>();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].value.page, 1u);
}

TEST_F(Market, SearchSendsEveryEditAndAnEmptyTextRequestsTheFilter) {
  click(kSearchX, kPagingY);
  frame_test::push_text("a");
  frame();
  frame();
  frame_test::push_text("b");
  frame();
  frame();
  press(SDL_SCANCODE_BACKSPACE);
  press(SDL_SCANCODE_BACKSPACE);
  std::vector<std::string> searches;
  std::size_t requests = 0;
  for (auto& p : sent()) {
    if (auto* s = p.get_if<Packet::MarketSearchRequest>()) searches.push_back(s->value);
    if (p.is<Packet::MarketRequest>()) ++requests;
  }
  EXPECT_EQ(searches, (std::vector<std::string>{"a", "ab", "a"}));
  EXPECT_EQ(requests, 1u);
}

TEST_F(Market, AModalWindowShieldsTheListAndHeaders) {
  set_lots({lot(1)});
  click(kDollarX, kFirstRowY);
  {
    std::lock_guard lock(market->selection_lock);
    ASSERT_TRUE(market->selected_lot.has_value());
    EXPECT_EQ(market->selected_lot->id, "1");
  }
  settle();
  // Behind the shade nothing reacts: no header request, no new selection, no highlight.
  set_lots({lot(2)});
  click(kPriceHeaderX, kHeaderY);
  click(kDollarX, kFirstRowY);
  EXPECT_TRUE(sent_of<Packet::MarketRequest>().empty());
  std::lock_guard lock(market->selection_lock);
  ASSERT_TRUE(market->selected_lot.has_value());
  EXPECT_EQ(market->selected_lot->id, "1");
}

TEST_F(Market, ReleasingTheButtonAnywhereHidesThePreview) {
  set_lots({lot(1)});
  const int good = good_x({{"7", "x2", "Archer", "3.50", "Seller", true}}) + 12;
  frame_test::push_motion(good, kFirstRowY);
  frame_test::push_button(true, good, kFirstRowY);
  frame();
  frame();
  {
    std::lock_guard lock(market->card_preview_lock);
    ASSERT_TRUE(market->card_preview.has_value());
    EXPECT_EQ(market->card_preview->card.rarity, common::Rarity::Rare);
  }
  frame_test::push_motion(300, 600);
  frame_test::push_button(false, 300, 600);
  frame();
  frame();
  std::lock_guard lock(market->card_preview_lock);
  EXPECT_FALSE(market->card_preview.has_value());
}

// The sell window (368, 240, 600, 420): the price input at (568, 440), "Sell (6H)" centred near
// (470, 564).
constexpr int kPriceInputX = 668;
constexpr int kPriceInputY = 456;
constexpr int kSell6X = 470;
constexpr int kSellY = 564;

TEST_F(Market, SellGoesOutOnlyOnAConfirmationWithThePriceInRangeThen) {
  const auto offer_items = [&] {
    std::lock_guard lock(market->sell_lock);
    market->sell_offer = common::SellRequestMessage{common::MarketEntry::Item{common::Id("iron")}, 0, 3, 0};
  };
  const auto offer = [&] {
    std::lock_guard lock(market->sell_lock);
    return market->sell_offer;
  };

  // "Sell" first, then the price typed one character a frame: a click without a valid price
  // arms nothing, so no keystroke lists the lot ("1" of "1500" would have).
  offer_items();
  settle();
  click(kSell6X, kSellY);
  ASSERT_TRUE(offer().has_value());
  EXPECT_EQ(offer()->interval_hours, 0u);
  click(kPriceInputX, kPriceInputY);
  for (const char* c : {"1", "5", "0", "0"}) {
    frame_test::push_text(c);
    frame();
    frame();
    EXPECT_TRUE(sent_of<Packet::MarketSell>().empty()) << "after typing " << c;
  }
  EXPECT_EQ(offer()->price, 1500);
  click(kSell6X, kSellY);
  auto sells = sent_of<Packet::MarketSell>();
  ASSERT_EQ(sells.size(), 1u);
  EXPECT_EQ(sells[0].value.price, 1500);
  EXPECT_EQ(sells[0].value.q, 3u);
  EXPECT_EQ(sells[0].value.interval_hours, 6u);
  EXPECT_FALSE(offer().has_value());

  // A pasted price is an edit like a typed one; out of range, the click sends nothing.
  offer_items();
  settle();
  click(kPriceInputX, kPriceInputY);
  const auto paste = [&](const char* text) {
    SetClipboardText(text);
    frame_test::push_key(SDL_SCANCODE_LCTRL, true);
    frame_test::push_key(SDL_SCANCODE_V, true);
    frame();
    frame();
    frame_test::push_key(SDL_SCANCODE_V, false);
    frame_test::push_key(SDL_SCANCODE_LCTRL, false);
    frame();
  };
  paste("1000000");
  EXPECT_EQ(offer()->price, 1'000'000);
  click(kSell6X, kSellY);
  EXPECT_TRUE(sent_of<Packet::MarketSell>().empty());
  click(kPriceInputX, kPriceInputY);
  paste("250");
  EXPECT_EQ(offer()->price, 250);
  EXPECT_TRUE(sent_of<Packet::MarketSell>().empty()) << "a paste alone confirms nothing";
  // Enter confirms with the first listing time.
  press(SDL_SCANCODE_RETURN);
  sells = sent_of<Packet::MarketSell>();
  ASSERT_EQ(sells.size(), 1u);
  EXPECT_EQ(sells[0].value.price, 250);
  EXPECT_EQ(sells[0].value.interval_hours, 6u);
}

TEST_F(Market, TheSearchIsKeptByPagingAndSortingAndANewSearchStartsAtTheFirstPage) {
  std::vector<common::MarketLot> lots;
  for (int i = 0; i < 100; ++i) lots.push_back(lot(i));
  set_lots(lots);
  click(kSearchX, kPagingY);
  frame_test::push_text("arch");
  frame();
  frame();
  click(kNextX, kPagingY);
  click(kNextX, kPagingY);
  click(kPriceHeaderX, kHeaderY);
  auto requests = sent_of<Packet::MarketRequest>();
  ASSERT_EQ(requests.size(), 3u);
  for (const auto& request : requests) EXPECT_EQ(request.value.search, std::optional<std::string>("arch"));
  EXPECT_EQ(requests[0].value.page, 1u);
  EXPECT_EQ(requests[1].value.page, 2u);
  EXPECT_EQ(requests[2].value.page, 2u) << "a sort keeps the page";

  click(kSearchX, kPagingY);
  frame_test::push_text("e");
  frame();
  frame();
  const auto searches = sent_of<Packet::MarketSearchRequest>();
  ASSERT_EQ(searches.size(), 1u);
  EXPECT_EQ(searches[0].value, "arche");
  click(kNextX, kPagingY);
  requests = sent_of<Packet::MarketRequest>();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].value.page, 1u) << "the new search began at page 0";
  EXPECT_EQ(requests[0].value.search, std::optional<std::string>("arche"));
}

TEST_F(Market, DroppingACardOpensTheSellWindowOnlyOverTheGoodsFrame) {
  auto profile = std::make_shared<common::PlayerProfile>();
  profile->gold = 100;
  app->set_profile(profile);
  common::PlayerInventory inv;
  inv.cards[{common::Id("Archer"), common::Rarity::Epic}] = 1;
  app->build_inventory(inv);
  ASSERT_TRUE(app->edit_inventory([](InventoryState&) {}));
  const auto drag_and_release = [&](int x, int y) {
    app->edit_inventory([](InventoryState& s) {
      common::Card c;
      c.id = common::Id("Archer");
      c.rarity = common::Rarity::Epic;
      s.card_drag.v = DragState<ClientCard>::Dragging{ClientCard(c, 0.5f)};
    });
    frame_test::push_motion(x, y);
    frame_test::push_button(true, x, y);
    frame();
    frame();
    frame_test::push_button(false, x, y);
    frame();
    frame();
  };
  drag_and_release(300, 500);  // over the backpack panel
  {
    std::lock_guard lock(market->sell_lock);
    EXPECT_FALSE(market->sell_offer.has_value());
  }
  drag_and_release(1000, 500);
  std::lock_guard lock(market->sell_lock);
  ASSERT_TRUE(market->sell_offer.has_value());
  EXPECT_EQ(market->sell_offer->entry,
            common::MarketEntry(common::MarketEntry::Card{common::Id("Archer"), common::Rarity::Epic}));
  EXPECT_EQ(market->sell_offer->q, 1u);
  EXPECT_EQ(market->sell_offer->price, 0);
  EXPECT_EQ(market->sell_offer->interval_hours, 0u);
}

// At the default width and at 1920 no header, arrow or cell is drawn over the next column: each
// text as drawn (font, arrow and ellipsis as the screen chooses them) ends before the next
// column starts, and the last before the list's right edge.
TEST_F(Market, ColumnsDoNotOverlapAtTheDefaultWidthAndWider) {
  using namespace scene::market;
  const std::vector<RowTexts> rows{
      {"999999", "x100", "Legendary Frost Wyrm Matriarch", "9999.99", "AVeryLongSellerNameIndeed", true},
      {"7", "x1000000", "iron", "0.00", "Bo", false},
      {"123456", "x2", "Archer", "61728.00", "Seller", true},
  };
  int narrow_font = 0;
  for (const float width : {1336.0f, 1920.0f}) {
    SCOPED_TRACE(width);
    const MarketLayout l = market_layout(width, 900);
    const MarketColumns cols = fit_columns(l, [&](int size) { return column_needs(*r, rows, size); });
    EXPECT_GE(cols.font_size, kMinListFontSize);
    if (width == 1336) {
      EXPECT_LT(cols.font_size, kListFontSize) << "the headers alone need more than the frame at 24 px";
      narrow_font = cols.font_size;
    } else {
      EXPECT_GE(cols.font_size, narrow_font);
    }
    const std::string regular = "play-" + std::to_string(cols.font_size);
    const ColumnNeeds drawn_headers = column_needs(*r, {}, cols.font_size);
    const auto measure = [&](std::string_view t) { return client::renderer::measure_text(*r, t, regular).x; };
    const float list_end = l.frame.x + l.frame.width - kListScrollbarRoom;
    for (std::size_t i = 0; i < kColumns; ++i) {
      const float end = i + 1 < kColumns ? cols.x[i + 1] : list_end;
      EXPECT_LE(cols.x[i] + drawn_headers[i].header, end) << "header " << i;
      for (const RowTexts& row : rows) {
        const ColumnNeeds one = column_needs(*r, std::span<const RowTexts>(&row, 1), cols.font_size);
        float width = one[i].cell;
        if (cols.shortened && (i == kGoodColumn || i == kSellerColumn)) {
          const std::string_view text = i == kGoodColumn ? row.name : row.seller;
          const float lead = i == kGoodColumn && row.card_icon ? 16 : 0;
          width = lead + measure(ellipsize(text, cols.width[i] - column_gap(cols.font_size) - lead, measure));
        }
        EXPECT_LE(cols.x[i] + width, end) << "column " << i << " of " << row.seller;
      }
    }
  }

  // Where the fixed geometry fits the window and the texts, it stays.
  const MarketLayout wide = market_layout(2400, 900);
  const std::vector<RowTexts> short_rows{{"7", "x2", "Archer", "3.50", "Bo", true}};
  const MarketColumns kept = fit_columns(wide, [&](int size) { return column_needs(*r, short_rows, size); });
  EXPECT_EQ(kept.x, kColumnX);
  EXPECT_EQ(kept.font_size, kListFontSize);
}

TEST_F(Market, LotsOfUnknownGoodsAreSkippedWithAWarning) {
  auto log = common::logging::capture_for_tests();
  set_lots({lot(1, "NoSuchCard"), lot(2)});
  frame();
  frame();
  // The known lot takes the first row: its "$" selects it.
  click(kDollarX, kFirstRowY);
  {
    std::lock_guard lock(market->selection_lock);
    ASSERT_TRUE(market->selected_lot.has_value());
    EXPECT_EQ(market->selected_lot->id, "2");
  }
  std::size_t warnings = 0;
  for (const auto& record : log->records())
    warnings += record.level == common::logging::Level::Warn &&
                record.message.find("NoSuchCard") != std::string::npos;
  EXPECT_EQ(warnings, 1u);
}

}  // namespace market_scene_test
