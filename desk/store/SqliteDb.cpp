/*
 * Wraps the SQLite C API so that each engine failure throws StoreError. Statement owns one
 * prepared statement on a Connection's handle. Step reads rows, while Run and Reset return the
 * statement to a reusable state with its bindings cleared. Transaction begins an immediate write
 * transaction when constructed and rolls it back on destruction unless Commit succeeded.
 */
#include "store/SqliteDb.h"

#include <sqlite3.h>

#include <utility>

namespace vel::sql {

namespace {

[[noreturn]] void Fail(sqlite3* db, const char* what) {
    std::string message = "Database error (";
    message += what;
    message += "): ";
    message += db != nullptr ? sqlite3_errmsg(db) : "out of memory";
    throw StoreError(message);
}

}  // namespace

Statement::Statement(sqlite3* db, std::string_view text) : db_(db) {
    if (db_ == nullptr) throw StoreError("Database error: the database is not open");
    // The explicit byte length lets the text be a string_view without a terminating NUL.
    // SQLITE_PREPARE_PERSISTENT tells the engine the statement will be kept and reused.
    const int rc = sqlite3_prepare_v3(db_, text.data(), static_cast<int>(text.size()), SQLITE_PREPARE_PERSISTENT,
                                      &stmt_, nullptr);
    if (rc != SQLITE_OK) {
        // A destructor does not run after a throwing constructor, so any statement the engine left
        // in stmt_ is finalized here.
        sqlite3_finalize(stmt_);
        stmt_ = nullptr;
        Fail(db_, "prepare");
    }
}

Statement::~Statement() { sqlite3_finalize(stmt_); }

Statement::Statement(Statement&& other) noexcept
    : db_(std::exchange(other.db_, nullptr)), stmt_(std::exchange(other.stmt_, nullptr)) {}

Statement& Statement::operator=(Statement&& other) noexcept {
    if (this != &other) {
        sqlite3_finalize(stmt_);
        db_ = std::exchange(other.db_, nullptr);
        stmt_ = std::exchange(other.stmt_, nullptr);
    }
    return *this;
}

void Statement::Check(int rc, const char* what) const {
    if (rc != SQLITE_OK) Fail(db_, what);
}

void Statement::BindNull(int parameter) { Check(sqlite3_bind_null(stmt_, parameter), "bind"); }

void Statement::BindInt(int parameter, std::int64_t value) {
    Check(sqlite3_bind_int64(stmt_, parameter, value), "bind");
}

void Statement::BindDouble(int parameter, double value) {
    Check(sqlite3_bind_double(stmt_, parameter, value), "bind");
}

void Statement::BindText(int parameter, std::string_view value) {
    // SQLITE_TRANSIENT makes the engine copy the bytes, so the view may end before Step runs.
    Check(sqlite3_bind_text64(stmt_, parameter, value.data(), value.size(), SQLITE_TRANSIENT, SQLITE_UTF8),
          "bind");
}

bool Statement::Step() {
    const int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    // The message must be taken before the reset, which may replace it.
    std::string message = std::string("Database error (step): ") + sqlite3_errmsg(db_);
    Reset();
    throw StoreError(message);
}

void Statement::Run() {
    while (Step()) {
    }
    // Resetting after the last row ends the execution, so the statement can be bound and run
    // again.
    Reset();
}

void Statement::Reset() noexcept {
    if (stmt_ == nullptr) return;
    sqlite3_reset(stmt_);
    // With the bindings cleared, a parameter left unbound on the next use reads as NULL instead of
    // the previous value.
    sqlite3_clear_bindings(stmt_);
}

bool Statement::ColumnIsNull(int column) const { return sqlite3_column_type(stmt_, column) == SQLITE_NULL; }

bool Statement::ColumnIsNumber(int column) const {
    const int type = sqlite3_column_type(stmt_, column);
    return type == SQLITE_INTEGER || type == SQLITE_FLOAT;
}

std::int64_t Statement::ColumnInt64(int column) const { return sqlite3_column_int64(stmt_, column); }

int Statement::ColumnInt(int column) const { return sqlite3_column_int(stmt_, column); }

double Statement::ColumnDouble(int column) const { return sqlite3_column_double(stmt_, column); }

std::string Statement::ColumnText(int column) const {
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, column));
    if (text == nullptr) return {};
    // The byte count is taken after sqlite3_column_text so it measures the UTF-8 form. It also
    // keeps text that contains NUL bytes whole.
    return std::string(text, static_cast<std::size_t>(sqlite3_column_bytes(stmt_, column)));
}

void Statement::ReadText(int column, std::string& out) const {
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, column));
    if (text == nullptr) {
        out.clear();
    } else {
        out.assign(text, static_cast<std::size_t>(sqlite3_column_bytes(stmt_, column)));
    }
}

Connection::~Connection() { Close(); }

void Connection::Open(const std::string& path) {
    Close();
    sqlite3* db = nullptr;
    // Without SQLITE_OPEN_CREATE a missing file is an error. NOMUTEX drops the connection mutex,
    // so the connection must be used by one thread at a time.
    const int rc = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) {
        std::string message = std::string("Database error (open): ") + (db ? sqlite3_errmsg(db) : "out of memory");
        // The engine may hand back a handle even on failure, so it is closed here; sqlite3_close
        // accepts null.
        sqlite3_close(db);
        throw StoreError(message);
    }
    sqlite3_extended_result_codes(db, 1);
    db_ = db;
}

void Connection::Close() noexcept {
    if (db_ == nullptr) return;
    sqlite3_close_v2(db_);
    db_ = nullptr;
}

void Connection::Exec(const char* text) {
    if (db_ == nullptr) throw StoreError("Database error: the database is not open");
    char* error = nullptr;
    if (sqlite3_exec(db_, text, nullptr, nullptr, &error) != SQLITE_OK) {
        std::string message = std::string("Database error (exec): ") + (error ? error : sqlite3_errmsg(db_));
        sqlite3_free(error);
        throw StoreError(message);
    }
}

std::string Connection::QueryText(const char* text) {
    Statement statement(db_, text);
    std::string answer;
    // Only the first column of the first row is read; when there is no row the result is an empty
    // string.
    if (statement.Step()) answer = statement.ColumnText(0);
    statement.Reset();
    return answer;
}

void Connection::RollbackIfOpen() noexcept {
    // Autocommit is off only while a transaction is open, so ROLLBACK is sent only inside one.
    if (db_ != nullptr && sqlite3_get_autocommit(db_) == 0) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
}

// IMMEDIATE takes the write lock at BEGIN, so a busy database fails here and not at the first
// write.
Transaction::Transaction(Connection& connection) : connection_(connection) { connection_.Exec("BEGIN IMMEDIATE"); }

Transaction::~Transaction() {
    if (!done_) connection_.RollbackIfOpen();
}

void Transaction::Commit() {
    try {
        connection_.Exec("COMMIT");
    } catch (const StoreError&) {
        // A commit that failed (disk full) leaves the transaction open.
        connection_.RollbackIfOpen();
        // done_ is set before the rethrow so the destructor does not roll back a second time.
        done_ = true;
        throw;
    }
    done_ = true;
}

}  // namespace vel::sql
