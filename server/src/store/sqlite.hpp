// Thin RAII layer over the SQLite C API: one connection, prepared statements with typed binds,
// and a transaction guard that rolls back unless committed. Every failure is a value carrying
// SQLite's own message; nothing here throws.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "expected.hpp"

namespace server::sql {

using Error = std::string;
template <class T>
using Result = common::expected<T, Error>;

// The error of a failed result, to return from a function of another result type.
template <class T>
common::unexpected<Error> fail(const Result<T>& r) {
  return common::unexpected(r.error());
}

class Statement {
 public:
  Statement() = default;
  Statement(sqlite3* db, sqlite3_stmt* stmt) : db_(db), stmt_(stmt, &sqlite3_finalize) {}

  // Clears previous bindings and the cursor so the statement can run again.
  void reset();

  Statement& bind(int index, std::string_view text);
  Statement& bind(int index, std::int64_t value);

  // Advances the cursor: true while a row is available, false when done.
  Result<bool> step();
  // Runs a statement that returns no rows.
  Result<void> run();

  std::int64_t column_int(int index) const;
  std::string column_text(int index) const;

 private:
  sqlite3* db_ = nullptr;
  std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)> stmt_{nullptr, &sqlite3_finalize};
  bool bind_failed_ = false;
};

class Connection {
 public:
  static Result<Connection> open(const std::string& path);

  Result<Statement> prepare(std::string_view sql);
  // For fixed schema text only; never for anything built from input.
  Result<void> exec(const char* sql);

  std::int64_t changes() const;
  sqlite3* handle() const { return db_.get(); }

 private:
  explicit Connection(sqlite3* db) : db_(db, &sqlite3_close) {}
  std::unique_ptr<sqlite3, int (*)(sqlite3*)> db_{nullptr, &sqlite3_close};
};

// BEGIN IMMEDIATE on construction, ROLLBACK on destruction unless commit() succeeded.
class Transaction {
 public:
  static Result<Transaction> begin(Connection& db);
  Transaction(Transaction&& other) noexcept;
  Transaction& operator=(Transaction&&) = delete;
  ~Transaction();
  Result<void> commit();

 private:
  explicit Transaction(Connection* db) : db_(db) {}
  Connection* db_;
};

}  // namespace server::sql
