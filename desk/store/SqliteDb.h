#pragma once
// A thin RAII layer over libsqlite3: one connection and its prepared
// statements. Every engine failure becomes a StoreError carrying the engine's
// message. Values reach SQL only through bound parameters.

#include <cstdint>
#include <string>
#include <string_view>

#include "store/StoreError.h"

struct sqlite3;
struct sqlite3_stmt;

namespace vel::sql {

class Statement {
public:
    Statement() = default;
    Statement(sqlite3* db, std::string_view text);
    ~Statement();
    Statement(Statement&& other) noexcept;
    Statement& operator=(Statement&& other) noexcept;
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    // Parameters count from 1.
    void BindNull(int parameter);
    void BindInt(int parameter, std::int64_t value);
    void BindDouble(int parameter, double value);
    void BindText(int parameter, std::string_view value);

    // True while a row is available; false when done. An engine error resets
    // the statement and throws.
    bool Step();
    // Runs a statement that returns no rows, then resets it.
    void Run();
    // Ends the current execution and clears the bindings; never throws.
    void Reset() noexcept;

    // Columns count from 0.
    bool ColumnIsNull(int column) const;
    bool ColumnIsNumber(int column) const;
    std::int64_t ColumnInt64(int column) const;
    int ColumnInt(int column) const;
    double ColumnDouble(int column) const;
    std::string ColumnText(int column) const;
    // The same into an existing string, reusing its buffer.
    void ReadText(int column, std::string& out) const;

private:
    void Check(int rc, const char* what) const;

    sqlite3* db_ = nullptr;
    sqlite3_stmt* stmt_ = nullptr;
};

class Connection {
public:
    Connection() = default;
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // Opens an existing file for reading and writing; never creates one.
    void Open(const std::string& path);
    // Closes the file; statements made on it must be gone. Never throws.
    void Close() noexcept;
    bool IsOpen() const { return db_ != nullptr; }

    // Runs SQL text without parameters (schema, pragmas, transactions).
    void Exec(const char* text);
    // Runs a statement that returns one text value (a pragma's answer).
    std::string QueryText(const char* text);
    // Ends an open transaction without keeping its writes; never throws.
    void RollbackIfOpen() noexcept;
    Statement Prepare(std::string_view text) { return Statement(db_, text); }
    sqlite3* Handle() const { return db_; }

private:
    sqlite3* db_ = nullptr;
};

// An explicit write transaction; rolled back unless committed.
class Transaction {
public:
    explicit Transaction(Connection& connection);
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    void Commit();

private:
    Connection& connection_;
    bool done_ = false;
};

}  // namespace vel::sql
