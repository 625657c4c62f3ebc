// The market's expiry sweep at the store: thousands of expired lots go back to their sellers in
// one sweep, and a lot that cannot be closed neither stops the others nor hides them from the
// caller, who tells their sellers.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>

#include "db_probe.hpp"
#include "store/account_store.hpp"
#include "store/market_store.hpp"

namespace market_expiry_test {

// There are kSellers accounts and 2 * kLots lots, exactly half of which expire before kNow.
constexpr int kSellers = 50;
constexpr int kLots = 5000;
constexpr std::int64_t kNow = 10'000'000;

class MarketExpiry : public ::testing::Test {
 protected:
  void SetUp() override {
    // Each process gets its own directory, and remove_all clears anything an earlier run with the
    // same pid left behind.
    dir_ = std::filesystem::temp_directory_path() /
           ("gildrake-market-expiry-" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
    auto store = server::AccountStore::open((dir_ / "market.db").string());
    ASSERT_TRUE(store.has_value()) << store.error();
    accounts_.emplace(std::move(*store));
    auto& db = accounts_->connection();
    // ?1 is used twice, so each account's name equals its pid.
    auto account = db.prepare(
        "INSERT INTO accounts (pid, name, key_hash, gold, rating) VALUES (?1, ?1, '', 1000, 1000)");
    // Every other lot has expired; the rest stay open.
    auto lot = db.prepare(
        "INSERT INTO market_lots (seller, kind, good, rarity, quantity, price, sort_name, token, "
        "listed_at, expires_at) VALUES (?1, 0, 'imp', 1, ?2, 10, 'Imp', 'abcdef01', 0, ?3)");
    // All accounts and lots go in one transaction, so they are committed together before the
    // market store is opened.
    ASSERT_TRUE(account && lot && db.exec("BEGIN"));
    for (int i = 0; i < kSellers; ++i) {
      account->reset();
      account->bind(1, seller(i));
      ASSERT_TRUE(account->run());
    }
    for (int i = 0; i < 2 * kLots; ++i) {
      lot->reset();
      lot->bind(1, seller(i % kSellers))
          .bind(2, std::int64_t{1 + i % 3})
          .bind(3, i % 2 == 0 ? kNow - 1 - i : kNow + 1 + i);
      ASSERT_TRUE(lot->run());
    }
    ASSERT_TRUE(db.exec("COMMIT"));
    auto market = server::MarketStore::open(db);
    ASSERT_TRUE(market.has_value()) << market.error();
    market_.emplace(std::move(*market));
  }
  // market_ is reset first because it was opened on the connection that accounts_ owns.
  void TearDown() override {
    market_.reset();
    accounts_.reset();
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }

  static std::string seller(int i) { return "s" + std::to_string(i); }
  std::filesystem::path db_path() const { return dir_ / "market.db"; }

  std::filesystem::path dir_;
  std::optional<server::AccountStore> accounts_;
  std::optional<server::MarketStore> market_;
};

TEST_F(MarketExpiry, EveryExpiredLotGoesBackInOneSweep) {
  const auto sweep = market_->expire(kNow);
  EXPECT_FALSE(sweep.error.has_value());
  ASSERT_EQ(sweep.closed.size(), static_cast<std::size_t>(kLots));
  std::int64_t returned = 0;
  for (const auto& lot : sweep.closed) {
    EXPECT_LE(lot.expires_at, kNow);
    returned += lot.quantity;
  }
  test_support::DbProbe probe(db_path());
  EXPECT_EQ(probe.lots(), kLots);  // the open half stays listed
  std::int64_t held = 0;
  // The sellers start with no cards, so every rarity-1 imp they hold came back from the sweep and
  // must add up to the returned quantities.
  for (int i = 0; i < kSellers; ++i) held += probe.cards(seller(i), "imp", 1);
  EXPECT_EQ(held, returned);
  // A second sweep at the same time finds nothing, because closed lots are not reported twice.
  EXPECT_TRUE(market_->expire(kNow).closed.empty());
}

// lot_id 1 is row i = 0, which expired at kNow - 1. The temporary trigger aborts only that lot's
// deletion.
TEST_F(MarketExpiry, ALotThatFailsStaysAndTheOthersAreStillReported) {
  // The expired lot with the lowest id cannot be deleted.
  ASSERT_TRUE(accounts_->connection().exec(
      "CREATE TEMP TRIGGER stuck BEFORE DELETE ON market_lots WHEN OLD.lot_id = 1 "
      "BEGIN SELECT RAISE(ABORT, 'stuck lot'); END"));
  auto sweep = market_->expire(kNow);
  ASSERT_TRUE(sweep.error.has_value());
  EXPECT_NE(sweep.error->find("stuck lot"), std::string::npos);
  // The remaining 4,999 expired lots still close, and the error is reported next to them.
  EXPECT_EQ(sweep.closed.size(), static_cast<std::size_t>(kLots - 1));
  test_support::DbProbe probe(db_path());
  // The stuck lot stays listed beside the kLots open ones.
  EXPECT_EQ(probe.lots(), kLots + 1);

  ASSERT_TRUE(accounts_->connection().exec("DROP TRIGGER stuck"));
  // With the trigger gone, the stuck lot is the only expired lot left, so the next sweep closes
  // just that one.
  sweep = market_->expire(kNow);
  EXPECT_FALSE(sweep.error.has_value());
  ASSERT_EQ(sweep.closed.size(), 1u);
  EXPECT_EQ(sweep.closed[0].lot_id, 1);
}

}  // namespace market_expiry_test
