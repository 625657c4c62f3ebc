// The market driven like a player would, under X, against the real server: an item dragged from
// the items panel onto the goods frame, a price typed and "Sell (6H)" clicked lists a lot; a
// second account (a raw protocol client) buys it and the seller's gold rises on screen; then the
// player sorts by price twice, searches, and pages forward on a market of exactly 100 lots.
// Screenshots go to build/e2e/market_*.png.
//
// Geometry at the default 1336 x 900 window: goods frame (840, 180, 464, 630); the items panel's
// first slot at (486, 196); headers at y 148; search field and paging row at y 842; the sell
// window (368, 240, 600, 420) with its price field at (568, 440) and its buttons centred at y 564.
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "e2e_harness.hpp"
#include "market_client.hpp"
#include "raw_client.hpp"
#include "server_harness.hpp"

namespace {

using namespace std::chrono_literals;
using e2e::ClientWindow;
using e2e::read_text;
using e2e::Rgb;
using e2e::Screen;
using test_support::Packet;
using test_support::RawClient;

constexpr Rgb kGreen{14, 150, 34};
constexpr Rgb kBlueFace{26, 84, 171};
constexpr int kMarketButtonY = 385;
constexpr int kMenuButtonX = 400;

bool bright(Rgb p) { return p.r > 180 && p.g > 180 && p.b > 180; }

class MarketEndToEnd : public e2e::ClientServerTest {
 protected:
  std::unique_ptr<RawClient> trader(const std::string& pid) {
    auto c = std::make_unique<RawClient>(host_.c_str(), 63444);
    EXPECT_TRUE(test_support::login(*c, pid, pid + "-key", "Trader " + pid).has_value()) << pid;
    return c;
  }

  // Lists every backpack card copy and item unit of a fresh trader, one lot each, until `want`
  // lots are listed or 50 (one seller's limit); returns how many were listed.
  int list_goods(RawClient& c, const common::PlayerInventory& inv, int want) {
    int listed = 0;
    std::vector<common::SellRequestMessage> offers;
    for (const auto& [key, n] : inv.cards)
      for (std::uint64_t i = 0; i < n; ++i) offers.push_back(test_support::card_offer(key.first.str(), key.second, 5 + listed % 40));
    for (const auto& stack : inv.items.vec)
      for (std::uint64_t i = 0; i < stack.num; ++i) offers.push_back(test_support::item_offer(stack.item.ty.str(), 1, 7));
    for (const auto& offer : offers) {
      if (listed >= want || listed >= 50) break;
      c.send(Packet{Packet::MarketSell{offer}});
      if (test_support::market_answer(c).page) ++listed;
    }
    return listed;
  }
};

TEST_F(MarketEndToEnd, SellBuySortSearchAndPage) {
  ASSERT_TRUE(start_server());
  register_account("seller", "seller-key");
  if (HasFatalFailure()) return;
  start_client({"pid=seller", "key=seller-key"});
  ASSERT_TRUE(client_logged("State MainLoading -> MainMenu")) << read_text(client_log());
  auto window = ClientWindow::find(client_->pid());
  ASSERT_TRUE(window) << "no client window";
  ASSERT_TRUE(window->wait_for(root_, "market_menu", [](const Screen& s) { return s.count(10, 10, 400, 36, bright) > 300; }));

  ASSERT_TRUE(window->click(kMenuButtonX, kMarketButtonY));
  ASSERT_TRUE(client_logged("State MainMenu -> Market")) << read_text(client_log());
  // The items panel holds the starter stacks: the first slot is drawn.
  ASSERT_TRUE(window->wait_for(root_, "market_open", [](const Screen& s) {
    return s.count(486, 196, 558, 268, [](Rgb p) { return !e2e::near(p, Rgb{153, 103, 44}, 12); }) > 500;
  }));

  // Drag the first item stack onto the goods list.
  ASSERT_TRUE(window->press(522, 232));
  std::this_thread::sleep_for(150ms);
  for (int x = 600; x <= 1000; x += 100) {
    ASSERT_TRUE(window->move(x, 450));
    std::this_thread::sleep_for(60ms);
  }
  ASSERT_TRUE(window->release());
  // The sell window dims everything around it.
  auto sell = window->wait_for(root_, "market_sell_window", [](const Screen& s) {
    const Rgb corner = s.mean(1200, 20, 1300, 60);
    return corner.r < 60 && corner.g < 60 && corner.b < 60;
  });
  ASSERT_TRUE(sell);
  std::this_thread::sleep_for(1200ms);  // the window finishes popping in
  ASSERT_TRUE(window->click(668, 456));
  ASSERT_TRUE(window->type("25"));
  auto shot = window->screenshot(root_);
  ASSERT_TRUE(shot);
  int first = -1, last = -1;
  for (int x = 370; x < 968; ++x) {
    if (e2e::near(shot->at(x, 564), kGreen, 20)) {
      if (first < 0) first = x;
      last = x;
    } else if (first >= 0) {
      break;
    }
  }
  ASSERT_GE(first, 0) << "no sell button";
  ASSERT_TRUE(window->click((first + last) / 2, 564));
  ASSERT_TRUE(client_logged(">> [MarketSell")) << read_text(client_log());
  ASSERT_TRUE(file_holds(record(), "interval_hours: 6"));
  // The lot heads the list: its "$" button in the first row.
  ASSERT_TRUE(window->wait_for(root_, "market_listed", [](const Screen& s) {
    return s.count(842, 184, 882, 210, [](Rgb p) { return e2e::near(p, kBlueFace, 20); }) > 200;
  }));
  window->move(1320, 120);
  std::this_thread::sleep_for(300ms);
  auto before = window->screenshot(root_);
  ASSERT_TRUE(before);

  // A second account buys it.
  auto buyer = trader("buyer");
  buyer->send(Packet{Packet::MarketRequest{common::MarketFilter{}}});
  auto page = test_support::market_answer(*buyer);
  ASSERT_TRUE(page.page && !page.page->empty());
  const auto lot = page.page->front();
  EXPECT_EQ(lot.price, 25);
  buyer->send(Packet{Packet::MarketBuy{common::MarketFilter{}, common::Id(lot.aux_text), lot.id}});
  auto bought = test_support::market_answer(*buyer);
  EXPECT_EQ(bought.count<Packet::MarketBuyOk>(), 1u);

  // The seller's gold (right of the coin above the backpack panel) changes on screen.
  auto after = window->wait_for(root_, "market_sold", [&](const Screen& s) {
    std::size_t changed = 0;
    for (int y = 128; y < 162; ++y)
      for (int x = 144; x < 300; ++x) changed += e2e::near(s.at(x, y), before->at(x, y), 30) ? 0 : 1;
    return changed > 30;
  });
  ASSERT_TRUE(after);
  EXPECT_TRUE(client_logged("OnUpdatePlayerProfile")) << read_text(client_log());

  // A market of exactly 100 lots from two other traders.
  int listed = 0;
  for (const std::string pid : {"t1", "t2", "t3"}) {
    auto c = std::make_unique<RawClient>(host_.c_str(), 63444);
    auto login = test_support::login(*c, pid, pid + "-key", "Trader " + pid);
    ASSERT_TRUE(login);
    listed += list_goods(*c, login->inventory, 100 - listed);
    if (listed == 100) break;
  }
  ASSERT_EQ(listed, 100);

  // Sort by price twice: two requests, the direction flipped each time.
  ASSERT_TRUE(window->click(850, 159));
  ASSERT_TRUE(client_logged(">> [MarketRequest", 1));
  std::this_thread::sleep_for(300ms);
  ASSERT_TRUE(window->click(850, 159));
  ASSERT_TRUE(file_holds(record(), "sort: Price, dir: Asc"));
  ASSERT_TRUE(file_holds(record(), "sort: Price, dir: Desc"));
  window->wait_for(root_, "market_sorted", [](const Screen&) { return true; });

  // Search: one request per typed character.
  ASSERT_TRUE(window->click(860, 858));
  ASSERT_TRUE(window->type("ir"));
  ASSERT_TRUE(file_holds(record(), "MarketSearchRequest(\"ir\")"));
  window->wait_for(root_, "market_search", [](const Screen&) { return true; });
  // Clearing the field asks for the filter again: a full page of 100.
  ASSERT_TRUE(window->key("BackSpace"));
  std::this_thread::sleep_for(200ms);
  ASSERT_TRUE(window->key("BackSpace"));
  std::this_thread::sleep_for(800ms);
  ASSERT_TRUE(window->click(1290, 858));
  ASSERT_TRUE(file_holds(record(), "page: 1")) << read_text(record());
  window->wait_for(root_, "market_next_page", [](const Screen&) { return true; });
}

}  // namespace
