// The market driven like a player would, under X, against the real server: the seller drags a
// card from the backpack onto the goods frame, types a price and clicks "Sell (6H)"; the client is
// then started again as the buyer, who types a search, finds the lot, and buys it through the
// confirmation window. The server's stored gold and goods of both then agree with the sale, and
// the paging buttons of the default 1336 x 900 window lie on screen.
// Screenshots go to build/e2e/market_*.png.
//
// Geometry at 1336 x 900 (the narrow layout): goods frame (840, 180, 464, 630) with rows 32 high
// from y 180 and the "$" button at their left; the backpack panel at (100, 180), its first row's
// middle at y 276; search field and paging row at y 842 (32 high), the paging row ending at x 1304;
// the sell window (368, 240, 600, 420) with its price field at (568, 440) and its buttons centred
// on y 564; the buy window (368, 325, 600, 250) with its buttons centred on y 507.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "db_probe.hpp"
#include "e2e_harness.hpp"
#include "market_client.hpp"
#include "raw_client.hpp"
#include "server_harness.hpp"

namespace market_test {

using namespace std::chrono_literals;
using e2e::ClientWindow;
using e2e::read_text;
using e2e::Rgb;
using e2e::Screen;
using test_support::DbProbe;
using test_support::Packet;

constexpr int kMenuButtonX = 400;
constexpr int kMarketButtonY = 385;
constexpr int kBackpackRowX = 150;
constexpr int kBackpackRowY = 276;
constexpr int kDropX = 1060;
constexpr int kDropY = 500;
constexpr int kFrameLeft = 840;
constexpr int kSearchClickX = 1000;
constexpr int kPagingY = 842;
constexpr int kDollarX = 852;
constexpr int kFirstRowY = 196;
constexpr int kPriceFieldX = 568;
constexpr int kPriceFieldY = 440;
constexpr int kSellRowY = 564;
constexpr int kBuyRowY = 507;

constexpr Rgb kGreen{14, 150, 34};     // confirm buttons, "next"
constexpr Rgb kYellow{235, 213, 16};   // "back"
constexpr Rgb kBlueFace{26, 84, 171};  // "$"
constexpr Rgb kBorder{57, 57, 66};     // window border, goods frame outline

constexpr std::int64_t kSellerGold = 100;
constexpr std::int64_t kBuyerGold = 500;
constexpr std::int64_t kPrice = 25;
constexpr std::int64_t kRare = 1;

// Pixels of `s` near `colour` in the window rectangle [x0, x1) x [y0, y1).
std::size_t near_count(const Screen& s, int x0, int y0, int x1, int y1, Rgb colour, int tolerance = 16) {
  return s.count(x0, y0, x1, y1, [&](Rgb p) { return e2e::near(p, colour, tolerance); });
}

// "back" and "next" of the paging row, unhovered, both inside the window and left of the goods
// frame's right edge.
bool paging_shown(const Screen& s) {
  return near_count(s, kFrameLeft, kPagingY, 1304, kPagingY + 32, kGreen, 10) > 400 &&
         near_count(s, kFrameLeft, kPagingY, 1304, kPagingY + 32, kYellow, 10) > 400 &&
         near_count(s, 1304, kPagingY, 1336, kPagingY + 32, kGreen, 10) == 0;
}

// A text input at (x, y, ..., 32) shows typed text (in #2b2a28).
bool typed_into(const Screen& s, int x, int y) {
  return near_count(s, x + 4, y + 4, x + 120, y + 26, Rgb{43, 42, 40}, 30) > 20;
}

// A "$" button stands in the list row starting at `top`.
bool row_listed(const Screen& s, int top) { return near_count(s, 840, top, 880, top + 32, kBlueFace) > 100; }

// The middle of the first run of `colour` on row y between x0 and x1; nothing when none.
std::optional<int> run_middle(const Screen& s, int y, int x0, int x1, Rgb colour) {
  int first = -1, last = -1;
  for (int x = x0; x < x1; ++x) {
    if (e2e::near(s.at(x, y), colour, 20)) {
      if (first < 0) first = x;
      last = x;
    } else if (first >= 0) {
      break;
    }
  }
  if (first < 0) return std::nullopt;
  return (first + last) / 2;
}

class MarketEndToEnd : public e2e::ClientServerTest {
 protected:
  // Starts the client logged in as `pid`, opens the market and waits until the paging row and
  // `rows` lots are drawn.
  void open_market(const std::string& pid, int rows) {
    start_client({"pid=" + pid, "key=" + pid + "-key"});
    ASSERT_TRUE(client_logged("State MainLoading -> MainMenu")) << read_text(client_log());
    window_ = ClientWindow::find(client_->pid());
    ASSERT_TRUE(window_) << "no client window";
    ASSERT_EQ(window_->width(), 1336) << "the geometry assumes the default window";
    ASSERT_EQ(window_->height(), 900);
    // The first frames of the menu may miss a click: click again until the market opens.
    bool opened = false;
    for (int attempt = 0; attempt < 10 && !opened; ++attempt) {
      ASSERT_TRUE(window_->click(kMenuButtonX, kMarketButtonY));
      opened = client_logged("State MainMenu -> Market", 1, 3s);
    }
    ASSERT_TRUE(opened) << read_text(client_log());
    ASSERT_TRUE(window_->move(30, 880));
    ASSERT_TRUE(wait_screen("", [rows](const Screen& s) {
      return paging_shown(s) && row_listed(s, 180 + 32 * (rows - 1)) && !row_listed(s, 180 + 32 * rows);
    }));
  }

  std::optional<Screen> grab() { return window_ ? window_->screenshot(root_) : std::nullopt; }
  // Keeps the last screenshot as build/e2e/<name>.png.
  void keep(const std::string& name) {
    if (window_) window_->keep(root_, name);
  }

  // Takes screenshots until one satisfies `ready` (kept as build/e2e/<keep_as>.png when named) or
  // the time is up (the last one is then kept as <keep_as or "market">_timeout).
  std::optional<Screen> wait_screen(const std::string& keep_as, const std::function<bool(const Screen&)>& ready) {
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    for (;;) {
      auto shot = grab();
      if (shot && ready(*shot)) {
        if (!keep_as.empty()) keep(keep_as);
        return shot;
      }
      if (std::chrono::steady_clock::now() > deadline) break;
      std::this_thread::sleep_for(100ms);
    }
    keep((keep_as.empty() ? "market" : keep_as) + "_timeout");
    return std::nullopt;
  }

  // Waits until the server's record holds `text` (received packets in their debug form).
  bool recorded(const std::string& text) { return file_holds(record(), text, 1, 20s); }

  // Waits until `read` gives `want`, as the server's transactions commit.
  bool stored(const std::function<std::int64_t()>& read, std::int64_t want) {
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (std::chrono::steady_clock::now() < deadline) {
      if (read() == want) return true;
      std::this_thread::sleep_for(100ms);
    }
    return read() == want;
  }

  // A modal window of this size, centred on the screen, has finished popping in: its left border
  // stands at full size.
  static bool window_open(const Screen& s, int left, int top, int height) {
    return near_count(s, left, top + 20, left + 8, top + height - 20, kBorder, 12) >
           static_cast<std::size_t>(6 * (height - 60));
  }

  std::optional<ClientWindow> window_;
};

TEST_F(MarketEndToEnd, SellByDraggingThenSearchAndBuyAsAnotherPlayer) {
  ASSERT_TRUE(start_server());
  for (const std::string pid : {"seller", "buyer", "trader"}) {
    register_account(pid, pid + "-key");
    ASSERT_FALSE(HasFatalFailure());
  }
  DbProbe db(server_db());
  for (const std::string pid : {"seller", "buyer", "trader"}) db.clear_goods(pid);
  db.add_card("seller", "Squire", kRare, 1);
  db.set_gold("seller", kSellerGold);
  db.set_gold("buyer", kBuyerGold);
  db.add_card("trader", "Imp", 0, 1);
  db.add_items("trader", "sulfur", 3);
  ASSERT_FALSE(HasFatalFailure());

  // Other lots, so that the search has something to leave out.
  {
    test_support::RawClient trader(host_.c_str(), 63444);
    ASSERT_TRUE(test_support::login(trader, "trader", "trader-key"));
    for (const auto& offer : {test_support::card_offer("Imp", common::Rarity::Normal, 40),
                              test_support::item_offer("sulfur", 3, 9)}) {
      trader.send(Packet{Packet::MarketSell{offer}});
      ASSERT_TRUE(test_support::market_answer(trader).page);
    }
  }
  ASSERT_EQ(db.lots(), 2);

  // ---- the seller ----
  ASSERT_NO_FATAL_FAILURE(open_market("seller", 2));

  // Drag the backpack's only row onto the goods frame: while it is dragged the frame is tinted.
  ASSERT_TRUE(window_->press(kBackpackRowX, kBackpackRowY));
  ASSERT_TRUE(window_->move(kBackpackRowX + 40, kBackpackRowY + 10));
  ASSERT_TRUE(wait_screen("market_dragging", [](const Screen& s) {
    return s.mean(1200, 700, 1290, 790).g < 200;  // the list under (179, 59, 157, 100)
  }));
  for (int x = 300; x <= kDropX; x += 190) ASSERT_TRUE(window_->move(x, kDropY));
  ASSERT_TRUE(window_->release());

  // The sell window: type the price, then choose six hours.
  const auto sell = wait_screen("", [](const Screen& s) { return window_open(s, 368, 240, 420); });
  ASSERT_TRUE(sell);
  const auto six_hours = run_middle(*sell, kSellRowY, 370, 968, kGreen);
  ASSERT_TRUE(six_hours) << "no sell button";
  // The price must be shown before the next click: a click in the same frame as the one that
  // focused the field would take its place.
  ASSERT_TRUE(window_->click(kPriceFieldX + 170, kPriceFieldY + 16));
  ASSERT_TRUE(window_->type(std::to_string(kPrice)));
  ASSERT_TRUE(wait_screen("market_sell_price", [](const Screen& s) { return typed_into(s, kPriceFieldX, kPriceFieldY); }));
  ASSERT_TRUE(window_->click(*six_hours, kSellRowY));
  ASSERT_TRUE(recorded("MarketSell(SellRequestMessage { entry: Card(\"Squire\", Rare), price: 25, q: 1, interval_hours: 6 })"))
      << read_text(record());
  ASSERT_TRUE(stored([&] { return db.lots(); }, 3));
  EXPECT_EQ(db.cards("seller", "Squire", kRare), 0) << "the card is in escrow";
  ASSERT_TRUE(window_->move(30, 880));
  ASSERT_TRUE(wait_screen("market_listed", [](const Screen& s) {
    return row_listed(s, 244) && !row_listed(s, 276);  // three lots now
  }));

  // ---- the buyer, in the same client started again ----
  stop_client();
  ASSERT_NO_FATAL_FAILURE(open_market("buyer", 3));
  ASSERT_TRUE(window_->click(kSearchClickX, kPagingY + 16));
  ASSERT_TRUE(window_->type("qui"));
  ASSERT_TRUE(recorded("MarketSearchRequest(\"qui\")")) << read_text(record());
  ASSERT_TRUE(window_->move(30, 880));
  ASSERT_TRUE(wait_screen("market_search", [](const Screen& s) {
    return row_listed(s, 180) && !row_listed(s, 212);  // only the Squire is left
  }));

  ASSERT_TRUE(window_->click(kDollarX, kFirstRowY));
  const auto confirm = wait_screen("market_confirm", [](const Screen& s) { return window_open(s, 368, 325, 250); });
  ASSERT_TRUE(confirm);
  const auto ok = run_middle(*confirm, kBuyRowY, 370, 968, kGreen);
  ASSERT_TRUE(ok) << "no confirm button";
  ASSERT_TRUE(window_->click(*ok, kBuyRowY));
  ASSERT_TRUE(recorded("MarketBuy(")) << read_text(record());
  EXPECT_TRUE(client_logged("MarketBuyOk", 1, 20s)) << read_text(client_log());

  // The server's books: the gold moved once, the card changed hands, the other lots stayed.
  ASSERT_TRUE(stored([&] { return db.lots(); }, 2));
  EXPECT_EQ(db.gold("seller"), kSellerGold + kPrice);
  EXPECT_EQ(db.gold("buyer"), kBuyerGold - kPrice);
  EXPECT_EQ(db.cards("buyer", "Squire", kRare), 1);
  EXPECT_EQ(db.cards("seller", "Squire", kRare), 0);
  EXPECT_EQ(db.cards("trader", "Imp", 0), 0);
  EXPECT_EQ(db.items("trader", "sulfur"), 0);

  // The paging row ends inside the default window: "back" and "next" are both on screen.
  ASSERT_TRUE(window_->move(30, 880));
  ASSERT_TRUE(wait_screen("market_paging", paging_shown));
}

}  // namespace market_test
