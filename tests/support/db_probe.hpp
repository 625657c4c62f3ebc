// Direct access to the practice server's database from a test, beside the running server (the
// database is in WAL mode, so reading while the server writes is safe): gives a player exactly
// the goods or gold a scenario needs, and reads back what is stored.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "store/sqlite.hpp"

namespace test_support {

class DbProbe {
 public:
  static constexpr std::int64_t kDeck = 0;
  static constexpr std::int64_t kBackpack = 1;

  // When the database cannot be opened, a non-fatal failure is added and `db_` stays empty; every
  // later `run` then does nothing and every `scalar` returns -1, so the test goes on but its
  // checks fail.
  explicit DbProbe(const std::filesystem::path& path) {
    auto c = server::sql::Connection::open(path.string());
    if (!c) {
      ADD_FAILURE() << c.error();
      return;
    }
    db_.emplace(std::move(*c));
  }

  void add_card(const std::string& pid, const std::string& card, std::int64_t rarity,
                std::int64_t n, std::int64_t place = kBackpack) {
    // An upsert, so calls add up rather than replace: giving 2 and then 3 of the same card, rarity
    // and place stores a count of 5.
    run("INSERT INTO cards (pid, place, card, rarity, count) VALUES (?1, ?2, ?3, ?4, ?5) "
        "ON CONFLICT (pid, place, card, rarity) DO UPDATE SET count = count + excluded.count",
        [&](server::sql::Statement& s) {
          s.bind(1, pid).bind(2, place).bind(3, card).bind(4, rarity).bind(5, n);
        });
  }
  void add_items(const std::string& pid, const std::string& item, std::int64_t n) {
    run("INSERT INTO items (pid, item, count) VALUES (?1, ?2, ?3) "
        "ON CONFLICT (pid, item) DO UPDATE SET count = count + excluded.count",
        [&](server::sql::Statement& s) { s.bind(1, pid).bind(2, item).bind(3, n); });
  }
  // Removes every card and item of the player (the random starter kit), so a test starts from
  // exactly the goods it gives.
  void clear_goods(const std::string& pid) {
    run("DELETE FROM cards WHERE pid = ?1", [&](server::sql::Statement& s) { s.bind(1, pid); });
    run("DELETE FROM items WHERE pid = ?1", [&](server::sql::Statement& s) { s.bind(1, pid); });
  }
  // For a pid with no account the UPDATE changes no row and reports no error.
  void set_gold(const std::string& pid, std::int64_t gold) {
    run("UPDATE accounts SET gold = ?2 WHERE pid = ?1",
        [&](server::sql::Statement& s) { s.bind(1, pid).bind(2, gold); });
  }

  std::int64_t gold(const std::string& pid) {
    return scalar("SELECT gold FROM accounts WHERE pid = ?1",
                  [&](server::sql::Statement& s) { s.bind(1, pid); });
  }
  std::int64_t cards(const std::string& pid, const std::string& card, std::int64_t rarity,
                     std::int64_t place = kBackpack) {
    // With no matching row, SUM is NULL and COALESCE turns it into 0, so this query always yields
    // one row. `gold` and `counter`, by contrast, fail and return -1 for an unknown pid.
    return scalar("SELECT COALESCE(SUM(count), 0) FROM cards WHERE pid = ?1 AND place = ?2 AND "
                  "card = ?3 AND rarity = ?4",
                  [&](server::sql::Statement& s) {
                    s.bind(1, pid).bind(2, place).bind(3, card).bind(4, rarity);
                  });
  }
  std::int64_t items(const std::string& pid, const std::string& item) {
    return scalar("SELECT COALESCE(SUM(count), 0) FROM items WHERE pid = ?1 AND item = ?2",
                  [&](server::sql::Statement& s) { s.bind(1, pid).bind(2, item); });
  }
  // An account's counter: "games", "wins" or "loses".
  std::int64_t counter(const std::string& pid, std::string_view which) {
    // SQL cannot bind a column name as a parameter, so the whole query text is chosen here. Any
    // value other than "games" or "wins" reads `loses`.
    const char* text = which == "games"  ? "SELECT games FROM accounts WHERE pid = ?1"
                       : which == "wins" ? "SELECT wins FROM accounts WHERE pid = ?1"
                                         : "SELECT loses FROM accounts WHERE pid = ?1";
    return scalar(text, [&](server::sql::Statement& s) { s.bind(1, pid); });
  }
  std::int64_t open_stakes() {
    return scalar("SELECT COUNT(*) FROM match_stakes", [](server::sql::Statement&) {});
  }
  std::int64_t lots() {
    return scalar("SELECT COUNT(*) FROM market_lots", [](server::sql::Statement&) {});
  }

  // Null when the open failed; otherwise the pointer is valid only as long as this probe lives.
  server::sql::Connection* connection() { return db_ ? &*db_ : nullptr; }

 private:
  template <class Bind>
  void run(const char* text, Bind bind) {
    if (!db_) return;
    auto s = db_->prepare(text);
    // A fatal assertion returns only from this helper, not from the test. The caller goes on after
    // a failed prepare or run.
    ASSERT_TRUE(s.has_value()) << s.error();
    bind(*s);
    auto r = s->run();
    ASSERT_TRUE(r.has_value()) << r.error();
  }
  template <class Bind>
  std::int64_t scalar(const char* text, Bind bind) {
    // -1 marks every failure. The values read here are counts, so they are not negative and a -1
    // stands out.
    if (!db_) return -1;
    auto s = db_->prepare(text);
    if (!s) {
      ADD_FAILURE() << s.error();
      return -1;
    }
    bind(*s);
    auto row = s->step();
    // The step either reported an error (`!row`) or produced no row (`!*row`); both count as a
    // failure for a single-value query.
    if (!row || !*row) {
      ADD_FAILURE() << "no row for " << text;
      return -1;
    }
    return s->column_int(0);
  }

  std::optional<server::sql::Connection> db_;
};

}  // namespace test_support
