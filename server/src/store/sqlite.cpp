// SQLite wrapper: statements, binds and transactions (see sqlite.hpp).
#include "store/sqlite.hpp"

#include <fmt/format.h>

#include <utility>

namespace server::sql {

// A default-constructed Statement has no handle, so there is nothing to reset. Clearing
// bind_failed_ here matters: without it, one failed bind would make every later step of this
// statement fail.
void Statement::reset() {
  if (!stmt_) return;
  sqlite3_reset(stmt_.get());
  sqlite3_clear_bindings(stmt_.get());
  bind_failed_ = false;
}

// SQLITE_TRANSIENT makes SQLite copy the bytes, so the string_view only has to live through this
// call. A failed bind returns *this rather than an error so that binds can chain; the failure is
// reported by the next step().
Statement& Statement::bind(int index, std::string_view text) {
  if (sqlite3_bind_text(stmt_.get(), index, text.data(), static_cast<int>(text.size()),
                        SQLITE_TRANSIENT) != SQLITE_OK)
    bind_failed_ = true;
  return *this;
}

Statement& Statement::bind(int index, std::int64_t value) {
  if (sqlite3_bind_int64(stmt_.get(), index, value) != SQLITE_OK) bind_failed_ = true;
  return *this;
}

// Any code other than a row or done, such as SQLITE_BUSY after the busy timeout or a constraint
// violation, becomes an error carrying the connection's latest message.
Result<bool> Statement::step() {
  if (bind_failed_) return common::unexpected(Error{"binding a parameter failed"});
  const int rc = sqlite3_step(stmt_.get());
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  return common::unexpected(Error{sqlite3_errmsg(db_)});
}

// Only the first step is taken, so a statement that yields rows still succeeds here.
Result<void> Statement::run() {
  auto r = step();
  if (!r) return common::unexpected(r.error());
  return {};
}

std::int64_t Statement::column_int(int index) const {
  return sqlite3_column_int64(stmt_.get(), index);
}

// The bytes are read after the text, as SQLite requires for the count to match the returned
// buffer. A NULL column yields an empty string.
std::string Statement::column_text(int index) const {
  const auto* text = sqlite3_column_text(stmt_.get(), index);
  const int size = sqlite3_column_bytes(stmt_.get(), index);
  if (!text) return {};
  return std::string(reinterpret_cast<const char*>(text), static_cast<std::size_t>(size));
}

// The Connection is built before rc is checked so that its destructor closes a handle SQLite
// allocated even when opening failed. With NOMUTEX, one thread at a time may use the connection.
Result<Connection> Connection::open(const std::string& path) {
  sqlite3* raw = nullptr;
  const int rc = sqlite3_open_v2(path.c_str(), &raw,
                                 SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                                 nullptr);
  Connection conn(raw);
  if (rc != SQLITE_OK) {
    return common::unexpected(
        fmt::format("cannot open {}: {}", path, raw ? sqlite3_errmsg(raw) : "out of memory"));
  }
  sqlite3_busy_timeout(raw, 5000);
  return conn;
}

// Only the first statement in `sql` is compiled; any tail is ignored.
Result<Statement> Connection::prepare(std::string_view sql) {
  sqlite3_stmt* stmt = nullptr;
  if (sqlite3_prepare_v3(db_.get(), sql.data(), static_cast<int>(sql.size()),
                         SQLITE_PREPARE_PERSISTENT, &stmt, nullptr) != SQLITE_OK)
    return common::unexpected(Error{sqlite3_errmsg(db_.get())});
  return Statement(db_.get(), stmt);
}

// The message is copied into the Error before sqlite3_free releases it.
Result<void> Connection::exec(const char* sql) {
  char* message = nullptr;
  if (sqlite3_exec(db_.get(), sql, nullptr, nullptr, &message) != SQLITE_OK) {
    Error e = message ? message : sqlite3_errmsg(db_.get());
    sqlite3_free(message);
    return common::unexpected(std::move(e));
  }
  return {};
}

std::int64_t Connection::changes() const { return sqlite3_changes64(db_.get()); }

// IMMEDIATE takes the write lock at once, so contention fails here (after the busy timeout) rather
// than partway through the transaction's writes.
Result<Transaction> Transaction::begin(Connection& db) {
  if (auto r = db.exec("BEGIN IMMEDIATE"); !r) return common::unexpected(r.error());
  return Transaction(&db);
}

// The moved-from guard is left with a null db_, so its destructor does nothing.
Transaction::Transaction(Transaction&& other) noexcept : db_(std::exchange(other.db_, nullptr)) {}

// A destructor cannot report errors, so a failed ROLLBACK is dropped.
Transaction::~Transaction() {
  if (db_) (void)db_->exec("ROLLBACK");
}

// db_ is cleared only when COMMIT succeeds, so a failed commit is still rolled back by the
// destructor, and a second commit() returns an error.
Result<void> Transaction::commit() {
  if (!db_) return common::unexpected(Error{"transaction already finished"});
  auto r = db_->exec("COMMIT");
  if (r) db_ = nullptr;
  return r;
}

}  // namespace server::sql
