// Practice server market: selling into escrow and the refused offers, the buy race, buy errors
// and withdrawing one's own lot, pages and sort orders with ties, search, and expiry with a clock
// offset (also across a restart).
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <functional>
#include <chrono>
#include <map>
#include <memory>
#include <thread>

#include "db_probe.hpp"
#include "market_client.hpp"
#include "server_harness.hpp"

namespace server_market_test {

using common::MarketSort;
using common::Rarity;
using common::SortDirection;
using test_support::card_offer;
using test_support::DbProbe;
using test_support::item_offer;
using test_support::login;
using test_support::market_answer;
using test_support::market_filter;
using test_support::Packet;
using test_support::RawClient;

// One hour in milliseconds. Lot lifetimes are given in hours, while expiry times and the clock
// offset are in milliseconds.
constexpr std::int64_t kHourMs = 3'600'000;

// Lot expiry times reported by the server are checked against this wall clock.
std::int64_t wall_ms() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// The client is held by unique_ptr so a Player can move into vectors. A test can also reset it to
// close the connection while keeping the pid.
struct Player {
  std::string pid;
  std::unique_ptr<RawClient> client;
  RawClient& c() { return *client; }
};

class ServerMarket : public ::testing::Test {
 protected:
  void SetUp() override {
    // The harness shares this atomic. Storing a new value later moves the server's clock while it
    // runs, which is how the expiry test jumps ahead.
    harness.options.clock_offset_ms = offset;
    ASSERT_NO_FATAL_FAILURE(harness.start());
    // The probe opens the same database file the server uses, to read and change goods directly.
    probe.emplace(harness.options.db);
  }

  Player join(const std::string& pid, const std::string& name) {
    Player p{pid, std::make_unique<RawClient>(harness.port())};
    // The key is always "key-" + pid, so again() can log the same player in without knowing it.
    auto r = login(*p.client, pid, "key-" + pid, name);
    EXPECT_TRUE(r.has_value()) << "login of " << pid;
    // Logging in hands out a starter collection. Clearing it makes each test's counts start from
    // exactly what the test adds.
    probe->clear_goods(pid);
    return p;
  }
  // A second connection of an existing player.
  Player again(const std::string& pid) {
    Player p{pid, std::make_unique<RawClient>(harness.port())};
    // No name is sent, as with a remembered login, so the account must already exist.
    EXPECT_TRUE(login(*p.client, pid, "key-" + pid).has_value());
    return p;
  }

  // sell, request and buy each send one packet and collect the server's answer through
  // market_answer.
  test_support::MarketAnswer sell(Player& p, const common::SellRequestMessage& offer) {
    p.c().send(Packet{Packet::MarketSell{offer}});
    return market_answer(p.c());
  }
  test_support::MarketAnswer request(Player& p, const common::MarketFilter& filter) {
    p.c().send(Packet{Packet::MarketRequest{filter}});
    return market_answer(p.c());
  }
  test_support::MarketAnswer buy(Player& p, const common::MarketLot& lot) {
    // The lot's aux_text token goes back as the seller id, together with the lot id and an empty
    // filter.
    p.c().send(Packet{Packet::MarketBuy{common::MarketFilter{}, common::Id(lot.aux_text), lot.id}});
    return market_answer(p.c());
  }

  std::shared_ptr<std::atomic<std::int64_t>> offset = std::make_shared<std::atomic<std::int64_t>>(0);
  test_support::ServerHarness harness;
  std::optional<DbProbe> probe;
};

TEST_F(ServerMarket, SellingMovesGoodsIntoEscrowAndRefusesBadOffers) {
  auto seller = join("sel", "Sela");
  auto other = again("sel");
  probe->add_card("sel", "FireDrake", 2, 2);
  probe->add_card("sel", "HoardDragon", 0, 1, DbProbe::kDeck);
  probe->add_items("sel", "sulfur", 12);
  // Taken before selling, so it is a lower bound for the lot's expiry time.
  const std::int64_t before = wall_ms();

  auto listed = sell(seller, card_offer("FireDrake", Rarity::Epic, 500));
  ASSERT_TRUE(listed.page.has_value());
  // The removal is the first packet of the answer, which the next line relies on.
  ASSERT_EQ(listed.count<Packet::InventoryOnRemoveCard>(), 1u);
  const auto& removed = *listed.packets.front().get_if<Packet::InventoryOnRemoveCard>();
  EXPECT_EQ(removed.id, "FireDrake");
  EXPECT_EQ(removed.rarity, Rarity::Epic);
  EXPECT_EQ(removed.count, 1u);
  ASSERT_EQ(listed.page->size(), 1u);
  const auto& lot = listed.page->front();
  EXPECT_EQ(lot.entry, common::MarketEntry(common::MarketEntry::Card{"FireDrake", Rarity::Epic}));
  EXPECT_EQ(lot.price, 500);
  EXPECT_EQ(lot.q, 1u);
  EXPECT_EQ(lot.seller_name, "Sela");
  // aux_text is an 8-digit hex token that buy() later sends back with the lot id.
  ASSERT_EQ(lot.aux_text.size(), 8u);
  EXPECT_TRUE(std::all_of(lot.aux_text.begin(), lot.aux_text.end(),
                          [](char ch) { return std::isxdigit(static_cast<unsigned char>(ch)); }));
  // aux_number is the expiry time in milliseconds. With the default 6-hour lifetime it must fall
  // between before + 6 h and now + 6 h.
  EXPECT_GE(static_cast<std::int64_t>(lot.aux_number), before + 6 * kHourMs);
  EXPECT_LE(static_cast<std::int64_t>(lot.aux_number), wall_ms() + 6 * kHourMs);
  // Two copies minus the one in escrow leaves 1.
  EXPECT_EQ(probe->cards("sel", "FireDrake", 2), 1);
  // The seller's other connection hears of the change as a whole inventory.
  EXPECT_TRUE(other.c().receive_until<Packet::InventoryOnUpdateCompressed>().has_value());

  // Selling 5 of 12 sulfur at 40 for 24 hours leaves 7.
  auto items = sell(seller, item_offer("sulfur", 5, 40, 24));
  ASSERT_TRUE(items.page.has_value());
  ASSERT_EQ(items.count<Packet::InventoryOnRemoveItem>(), 1u);
  EXPECT_EQ(items.packets.front().get_if<Packet::InventoryOnRemoveItem>()->count, 5u);
  EXPECT_EQ(probe->items("sel", "sulfur"), 7);

  // Every refusal leaves goods and lots as they were.
  struct Bad {
    const char* what;
    common::SellRequestMessage offer;
    common::MarketError error;
  };
  // The first seven offers are malformed and get GeneralError: a price of 0 or 1,000,000, a
  // lifetime of 7 hours, a quantity of 0 or 101, or an unknown card or item. The last three are
  // well formed but the goods are not in the collection, so they get NoGood.
  const Bad bad[] = {
      {"price 0", card_offer("FireDrake", Rarity::Epic, 0), common::MarketError::GeneralError},
      {"price 1000000", card_offer("FireDrake", Rarity::Epic, 1'000'000),
       common::MarketError::GeneralError},
      {"interval 7", card_offer("FireDrake", Rarity::Epic, 10, 7), common::MarketError::GeneralError},
      {"q 0", card_offer("FireDrake", Rarity::Epic, 10, 6, 0), common::MarketError::GeneralError},
      {"card q 101", card_offer("FireDrake", Rarity::Epic, 10, 6, 101),
       common::MarketError::GeneralError},
      {"unknown card", card_offer("NoSuchCard", Rarity::Normal, 10), common::MarketError::GeneralError},
      {"unknown item", item_offer("no_such_item", 1, 10), common::MarketError::GeneralError},
      {"card only in the deck", card_offer("HoardDragon", Rarity::Normal, 10),
       common::MarketError::NoGood},
      {"more items than held", item_offer("sulfur", 8, 10), common::MarketError::NoGood},
      {"more copies than held", card_offer("FireDrake", Rarity::Epic, 10, 6, 2),
       common::MarketError::NoGood},
  };
  for (const auto& b : bad) {
    auto answer = sell(seller, b.offer);
    EXPECT_EQ(answer.error, b.error) << b.what;
    if (b.error == common::MarketError::NoGood) {
      // The client believed it held the goods: it gets the stored inventory back.
      EXPECT_TRUE(seller.c().receive_until<Packet::InventoryOnUpdateCompressed>().has_value())
          << b.what;
    }
  }
  // Only the two successful sells above made lots.
  EXPECT_EQ(probe->lots(), 2);
  EXPECT_EQ(probe->cards("sel", "FireDrake", 2), 1);
  EXPECT_EQ(probe->cards("sel", "HoardDragon", 0, DbProbe::kDeck), 1);
  EXPECT_EQ(probe->items("sel", "sulfur"), 7);

  // 50 open lots at most: the 51st offer is refused and keeps its copy.
  probe->add_card("sel", "Squire", 0, 49);
  for (int i = 0; i < 48; ++i) ASSERT_TRUE(sell(seller, card_offer("Squire", Rarity::Normal, 3)).page);
  EXPECT_EQ(probe->lots(), 50);
  EXPECT_EQ(sell(seller, card_offer("Squire", Rarity::Normal, 3)).error,
            common::MarketError::GeneralError);
  EXPECT_EQ(probe->cards("sel", "Squire", 0), 1);
  EXPECT_EQ(probe->lots(), 50);
}

TEST_F(ServerMarket, OfTwoBuyersOfOneLotExactlyOneGetsIt) {
  auto seller = join("sel", "Sela");
  auto a = join("buya", "Anna");
  auto b = join("buyb", "Bert");
  probe->add_items("sel", "dragon_scale", 4);
  probe->set_gold("sel", 100);
  probe->set_gold("buya", 1000);
  probe->set_gold("buyb", 1000);
  // The whole stack of 4 scales sells as one lot for 300.
  auto listed = sell(seller, item_offer("dragon_scale", 4, 300));
  ASSERT_TRUE(listed.page && listed.page->size() == 1);
  const auto lot = listed.page->front();

  // Both requests leave before either answer is read.
  const Packet request{Packet::MarketBuy{common::MarketFilter{}, common::Id(lot.aux_text), lot.id}};
  std::thread ta([&] { a.c().send(request); });
  std::thread tb([&] { b.c().send(request); });
  ta.join();
  tb.join();
  auto ra = market_answer(a.c());
  auto rb = market_answer(b.c());
  // Which buyer wins is not fixed; whichever answer holds MarketBuyOk is the winner.
  const bool a_won = ra.count<Packet::MarketBuyOk>() == 1;
  auto& winner = a_won ? ra : rb;
  auto& loser = a_won ? rb : ra;
  ASSERT_EQ(winner.count<Packet::MarketBuyOk>(), 1u);
  EXPECT_EQ(loser.count<Packet::MarketBuyOk>(), 0u);
  EXPECT_EQ(loser.error, common::MarketError::NoSeller);
  ASSERT_EQ(winner.count<Packet::InventoryOnAddItem>(), 1u);
  // The page after a buy lists the remaining lots, and with the only lot sold it is empty.
  EXPECT_TRUE(winner.page.has_value() && winner.page->empty());

  const std::string win_pid = a_won ? "buya" : "buyb";
  const std::string lose_pid = a_won ? "buyb" : "buya";
  // Gold after the sale: the seller has 100 + 300 = 400, the winner has 1000 − 300 = 700, and the
  // loser is untouched.
  EXPECT_EQ(probe->gold("sel"), 400);
  EXPECT_EQ(probe->gold(win_pid), 700);
  EXPECT_EQ(probe->gold(lose_pid), 1000);
  EXPECT_EQ(probe->items(win_pid, "dragon_scale"), 4);
  EXPECT_EQ(probe->items(lose_pid, "dragon_scale"), 0);
  EXPECT_EQ(probe->items("sel", "dragon_scale"), 0);
  EXPECT_EQ(probe->lots(), 0);

  // The seller hears of the sale: new gold and a title.
  auto profile = seller.c().receive_until<Packet::OnUpdatePlayerProfile>();
  ASSERT_TRUE(profile.has_value());
  EXPECT_EQ(profile->value.gold, 400);
  auto title = seller.c().receive_until<Packet::ServerTitleMessage>();
  ASSERT_TRUE(title.has_value());
  EXPECT_EQ(title->text, "Your market lot sold for 300 gold");
}

TEST_F(ServerMarket, BuyErrorsAndWithdrawingOnesOwnLot) {
  auto seller = join("sel", "Sela");
  auto buyer = join("poor", "Pia");
  probe->add_card("sel", "Squire", 1, 3);
  probe->set_gold("sel", 50);
  probe->set_gold("poor", 10);
  auto listed = sell(seller, card_offer("Squire", Rarity::Rare, 500));
  ASSERT_TRUE(listed.page && listed.page->size() == 1);
  const auto lot = listed.page->front();

  auto wrong_token = lot;
  // This picks a token that surely differs from the real one, whatever the real one is.
  wrong_token.aux_text = lot.aux_text == "00000000" ? "00000001" : "00000000";
  auto bad_id = lot;
  bad_id.id = common::Id("abc");
  auto missing = lot;
  missing.id = common::Id("999999");
  struct Case {
    const char* what;
    common::MarketLot lot;
    common::MarketError error;
  };
  // Cases: 10 gold cannot pay 500; a wrong token and a numeric but unknown id both get NoSeller; a
  // non-numeric id gets GeneralError.
  for (const auto& c : {Case{"too little gold", lot, common::MarketError::NoGold},
                        Case{"wrong token", wrong_token, common::MarketError::NoSeller},
                        Case{"no such lot", missing, common::MarketError::NoSeller},
                        Case{"id not a number", bad_id, common::MarketError::GeneralError}}) {
    auto answer = buy(buyer, c.lot);
    EXPECT_EQ(answer.error, c.error) << c.what;
    EXPECT_EQ(answer.count<Packet::MarketBuyOk>(), 0u) << c.what;
  }
  EXPECT_EQ(probe->gold("poor"), 10);
  EXPECT_EQ(probe->lots(), 1);

  // Buying one's own lot withdraws it: the copy comes back, no gold moves, no profile is sent.
  auto withdrawn = buy(seller, lot);
  ASSERT_TRUE(withdrawn.page.has_value());
  EXPECT_TRUE(withdrawn.packets.front().is<Packet::MarketBuyOk>());
  EXPECT_EQ(withdrawn.count<Packet::OnUpdatePlayerProfile>(), 0u);
  ASSERT_EQ(withdrawn.count<Packet::InventoryOnAddCard>(), 1u);
  // The card is added in the packet right after MarketBuyOk.
  const auto& added = *withdrawn.packets[1].get_if<Packet::InventoryOnAddCard>();
  EXPECT_EQ(added.id, "Squire");
  EXPECT_EQ(added.rarity, Rarity::Rare);
  EXPECT_TRUE(withdrawn.page->empty());
  // The seller had 3 copies, 1 went into escrow and came back, so 3 again.
  EXPECT_EQ(probe->cards("sel", "Squire", 1), 3);
  EXPECT_EQ(probe->gold("sel"), 50);
  EXPECT_EQ(probe->lots(), 0);
  // And it is gone for everyone.
  EXPECT_EQ(buy(buyer, lot).error, common::MarketError::NoSeller);
}

TEST_F(ServerMarket, PagesSortOrdersAndTies) {
  // Five sellers of 50 lots each; names chosen so that byte order differs from letter order.
  const std::vector<std::pair<std::string, std::string>> sellers = {
      {"s1", "bob"}, {"s2", "Zed"}, {"s3", "Amy"}, {"s4", "amy"}, {"s5", "Bob"}};
  const std::vector<std::pair<std::string, std::string>> goods = {
      {"FenWitch", "Witch of the Fen"}, {"Squire", "Squire"}, {"HTTPOracle", "Http Oracle"},
      {"FireDrake", "Fire Drake"}, {"Imp", "Imp"}};
  // Maps each card id to the name the player sees, which the Name sort uses.
  std::map<std::string, std::string> sort_names(goods.begin(), goods.end());
  std::map<std::string, std::string> names;
  std::vector<Player> players;
  for (const auto& [pid, name] : sellers) {
    players.push_back(join(pid, name));
    names[name] = pid;
    // Each seller gets 10 copies of each good, enough for the 10 listings per good below.
    for (const auto& [good, shown] : goods) probe->add_card(pid, good, 0, 10);
  }
  int n = 0;
  for (int round = 0; round < 50; ++round) {
    for (std::size_t i = 0; i < players.size(); ++i) {
      auto& p = players[i];
      // Each seller lists each good 10 times.
      const auto& good = goods[(static_cast<std::size_t>(round) + i) % goods.size()].first;
      // Prices repeat every 7 lots, so every sort by price has ties.
      ASSERT_TRUE(sell(p, card_offer(good, Rarity::Normal, 1 + (n * 3) % 7)).page) << n;
      ++n;
    }
  }
  auto& viewer = players.front();

  // Newest first, in pages of 100 / 100 / 50 / 0.
  std::vector<common::MarketLot> all;
  // The 250 lots come in pages of 100, so the pages hold 100, 100 and 50, and page 3 is empty.
  for (std::uint64_t page = 0; page < 4; ++page) {
    auto answer = request(viewer, market_filter(MarketSort::NoSort, SortDirection::Asc, page));
    ASSERT_TRUE(answer.page.has_value());
    const std::size_t expected[] = {100, 100, 50, 0};
    EXPECT_EQ(answer.page->size(), expected[page]) << "page " << page;
    all.insert(all.end(), answer.page->begin(), answer.page->end());
  }
  ASSERT_EQ(all.size(), 250u);
  const auto id_of = [](const common::MarketLot& l) { return std::stoll(l.id.str()); };
  // With no sort, lots come newest first, so lot ids strictly fall.
  EXPECT_TRUE(std::is_sorted(all.begin(), all.end(),
                             [&](const auto& x, const auto& y) { return id_of(x) > id_of(y); }));

  const auto good_name = [&](const common::MarketLot& l) {
    return sort_names.at(l.entry.get_if<common::MarketEntry::Card>()->id.str());
  };
  struct Order {
    MarketSort sort;
    SortDirection dir;
    std::function<bool(const common::MarketLot&, const common::MarketLot&)> before;
  };
  // by() compares the key first and breaks ties by ascending lot id in both directions. Lot ids
  // are unique, so the order is total and the stable_sort result is fully determined.
  const auto by = [&](auto key, bool asc) {
    return [=](const common::MarketLot& x, const common::MarketLot& y) {
      const auto kx = key(x), ky = key(y);
      if (kx != ky) return asc ? kx < ky : kx > ky;
      return id_of(x) < id_of(y);  // ties by lot id, ascending either way
    };
  };
  const auto price = [](const common::MarketLot& l) { return l.price; };
  // std::string compares bytes, so the expected seller order is "Amy" < "Bob" < "Zed" < "amy" <
  // "bob": capitals before lower case.
  const auto seller = [](const common::MarketLot& l) { return l.seller_name; };
  const Order orders[] = {
      {MarketSort::Price, SortDirection::Asc, by(price, true)},
      {MarketSort::Price, SortDirection::Desc, by(price, false)},
      {MarketSort::Name, SortDirection::Asc, by(good_name, true)},
      {MarketSort::Name, SortDirection::Desc, by(good_name, false)},
      {MarketSort::Seller, SortDirection::Asc, by(seller, true)},
      {MarketSort::Seller, SortDirection::Desc, by(seller, false)},
  };
  for (const auto& o : orders) {
    auto expected = all;
    std::stable_sort(expected.begin(), expected.end(), o.before);
    std::vector<common::MarketLot> got;
    // Three pages of up to 100 cover all 250 lots.
    for (std::uint64_t page = 0; page < 3; ++page) {
      auto answer = request(viewer, market_filter(o.sort, o.dir, page));
      ASSERT_TRUE(answer.page.has_value());
      got.insert(got.end(), answer.page->begin(), answer.page->end());
    }
    ASSERT_EQ(got.size(), expected.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
      ASSERT_EQ(got[i].id, expected[i].id)
          << "sort " << static_cast<int>(o.sort) << " dir " << static_cast<int>(o.dir) << " at " << i;
    }
  }
  // FenWitch sorts as the name the player sees, "Witch of the Fen": after "Squire".
  auto by_name = request(viewer, market_filter(MarketSort::Name, SortDirection::Asc, 2));
  ASSERT_TRUE(by_name.page && !by_name.page->empty());
  // The last lot of the last ascending page has the greatest shown name.
  EXPECT_EQ(by_name.page->back().entry.get_if<common::MarketEntry::Card>()->id, "FenWitch");

  // A page beyond 10^12 and an over-long search answer empty lists.
  auto far = request(viewer, market_filter(MarketSort::NoSort, SortDirection::Desc,
                                           1'000'000'000'001ULL));
  ASSERT_TRUE(far.page.has_value());
  EXPECT_TRUE(far.page->empty());
  // A 65-character search term must answer with an empty page rather than an error.
  viewer.c().send(Packet{Packet::MarketSearchRequest{std::string(65, 'i')}});
  auto long_search = market_answer(viewer.c());
  ASSERT_TRUE(long_search.page.has_value());
  EXPECT_TRUE(long_search.page->empty());

  // Lots survive a restart.
  players.clear();
  harness.stop();
  ASSERT_NO_FATAL_FAILURE(harness.start());
  auto back = again("s1");
  // Page 2 newest first holds the last 50 of 250, so all lots were reloaded.
  auto answer = request(back, market_filter(MarketSort::NoSort, SortDirection::Desc, 2));
  ASSERT_TRUE(answer.page.has_value());
  EXPECT_EQ(answer.page->size(), 50u);
}

TEST_F(ServerMarket, SearchMatchesNamesAndIdsInAnyCaseAndKeepsTheSort) {
  auto seller = join("sel", "Sela");
  probe->add_card("sel", "FireDrake", 0, 1);
  probe->add_card("sel", "DragonEgg", 0, 1);
  probe->add_card("sel", "Squire", 0, 1);
  probe->add_items("sel", "dragon_scale", 2);
  // The prices are FireDrake 30, DragonEgg 10, dragon_scale 20 and Squire 5.
  ASSERT_TRUE(sell(seller, card_offer("FireDrake", Rarity::Normal, 30)).page);
  ASSERT_TRUE(sell(seller, card_offer("DragonEgg", Rarity::Normal, 10)).page);
  ASSERT_TRUE(sell(seller, item_offer("dragon_scale", 2, 20)).page);
  ASSERT_TRUE(sell(seller, card_offer("Squire", Rarity::Normal, 5)).page);

  // This sets the sort to price ascending and moves to page 1. The search below keeps the sort but
  // starts again at page 0.
  ASSERT_TRUE(request(seller, market_filter(MarketSort::Price, SortDirection::Asc, 1)).page);
  // "dRa" matches DragonEgg, dragon_scale and FireDrake regardless of case, but not Squire.
  seller.c().send(Packet{Packet::MarketSearchRequest{"dRa"}});
  auto found = market_answer(seller.c());
  ASSERT_TRUE(found.page.has_value());
  std::vector<std::int64_t> prices;
  for (const auto& lot : *found.page) prices.push_back(lot.price);
  // Page 0 again, still by price ascending.
  EXPECT_EQ(prices, (std::vector<std::int64_t>{10, 20, 30}));

  // An empty filter clears the search, and all 4 lots show again.
  auto cleared = request(seller, common::MarketFilter{});
  ASSERT_TRUE(cleared.page.has_value());
  EXPECT_EQ(cleared.page->size(), 4u);
}

TEST_F(ServerMarket, SellersSharingANameHaveTheirLotsMergedByLotId) {
  // Two accounts named "Twin" and one "Ann" list in turns; by seller, the twins' lots form one
  // group ordered by lot id in both directions, also under a search.
  std::vector<Player> players;
  for (const auto& [pid, name] : {std::pair{"t1", "Twin"}, {"t2", "Twin"}, {"an", "Ann"}}) {
    players.push_back(join(pid, name));
    probe->add_card(pid, "Imp", 0, 2);
    probe->add_card(pid, "Squire", 0, 2);
  }
  // Lot ids in listing order (so ascending), by seller name and by good.
  std::map<std::pair<std::string, std::string>, std::vector<std::string>> listed_ids;
  // Four rounds in which each player lists in turn make 12 lots, with ids rising in listing order.
  // The two twins' lots interleave.
  for (const char* good : {"Imp", "Squire", "Imp", "Squire"}) {
    for (auto& p : players) {
      auto listed = sell(p, card_offer(good, Rarity::Normal, 5));
      ASSERT_TRUE(listed.page && !listed.page->empty());
      const auto& lot = listed.page->front();  // newest first
      // The key is the seller name, so both twins' lots collect under the same "Twin" entries.
      listed_ids[{lot.seller_name, good}].push_back(lot.id.str());
    }
  }
  // merged() builds the expected order: groups in the order given, each group's ids sorted
  // numerically ascending. Numeric order matters because string order would put "10" before "9".
  const auto merged = [&](std::vector<std::pair<std::string, std::vector<std::string>>> groups) {
    std::vector<std::string> out;
    for (const auto& [name, goods] : groups) {
      std::vector<std::string> group;
      for (const auto& good : goods) {
        const auto& part = listed_ids[{name, good}];
        group.insert(group.end(), part.begin(), part.end());
      }
      std::ranges::sort(group, {}, [](const std::string& id) { return std::stoll(id); });
      out.insert(out.end(), group.begin(), group.end());
    }
    return out;
  };
  const auto ids = [](const test_support::MarketAnswer& a) {
    std::vector<std::string> out;
    for (const auto& lot : *a.page) out.push_back(lot.id.str());
    return out;
  };

  auto& viewer = players.front();
  // Ascending puts "Ann" before "Twin". Descending reverses the groups but keeps ids ascending
  // inside each group.
  auto up = request(viewer, market_filter(MarketSort::Seller, SortDirection::Asc));
  ASSERT_TRUE(up.page.has_value());
  EXPECT_EQ(ids(up), merged({{"Ann", {"Imp", "Squire"}}, {"Twin", {"Imp", "Squire"}}}));
  auto down = request(viewer, market_filter(MarketSort::Seller, SortDirection::Desc));
  ASSERT_TRUE(down.page.has_value());
  EXPECT_EQ(ids(down), merged({{"Twin", {"Imp", "Squire"}}, {"Ann", {"Imp", "Squire"}}}));
  // The search keeps the last sort, seller descending, so the Twin group comes first.
  viewer.c().send(Packet{Packet::MarketSearchRequest{"squ"}});
  auto found = market_answer(viewer.c());
  ASSERT_TRUE(found.page.has_value());
  EXPECT_EQ(ids(found), merged({{"Twin", {"Squire"}}, {"Ann", {"Squire"}}}));
}

TEST_F(ServerMarket, ExpiredLotsReturnToTheSellerAndCannotBeBought) {
  auto seller = join("sel", "Sela");
  auto buyer = join("buy", "Bea");
  probe->add_card("sel", "Imp", 3, 1);
  probe->add_items("sel", "bone", 9);
  probe->set_gold("buy", 5000);
  // The card lot lasts 6 hours and the bone lot 12.
  auto six = sell(seller, card_offer("Imp", Rarity::Legendary, 100, 6));
  ASSERT_TRUE(six.page && six.page->size() == 1);
  const auto lot = six.page->front();
  ASSERT_TRUE(sell(seller, item_offer("bone", 9, 100, 12)).page);

  // 6 h + 1 ms is past the card lot's expiry but not the bone lot's.
  offset->store(6 * kHourMs + 1);
  auto page = request(buyer, common::MarketFilter{});
  ASSERT_TRUE(page.page.has_value());
  ASSERT_EQ(page.page->size(), 1u);  // the 12-hour lot is still open
  EXPECT_TRUE(page.page->front().entry.is<common::MarketEntry::Item>());
  // By the time this page is answered, the expired card is back in the seller's collection.
  EXPECT_EQ(probe->cards("sel", "Imp", 3), 1);
  EXPECT_TRUE(seller.c().receive_until<Packet::InventoryOnUpdateCompressed>().has_value());
  auto title = seller.c().receive_until<Packet::ServerTitleMessage>();
  ASSERT_TRUE(title.has_value());
  EXPECT_EQ(title->text, "A market lot expired and returned to you");
  // The expired lot cannot be bought, and no gold moves.
  EXPECT_EQ(buy(buyer, lot).error, common::MarketError::NoSeller);
  EXPECT_EQ(probe->gold("buy"), 5000);

  // A lot that expires while the server is down is returned at start-up.
  seller.client.reset();
  buyer.client.reset();
  harness.stop();
  // Shifting the clock to 12 h + 1 ms while stopped makes the bone lot expire during the down
  // time. Start-up returns it, so no lots remain and all 9 bones are back.
  offset->store(12 * kHourMs + 1);
  ASSERT_NO_FATAL_FAILURE(harness.start());
  EXPECT_EQ(probe->lots(), 0);
  EXPECT_EQ(probe->items("sel", "bone"), 9);
}

}  // namespace server_market_test
