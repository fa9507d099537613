/*
 * Keeps users, grants and schedule items in one SQLite file and gives the server typed calls over
 * it. A store owns one connection. Prepared statements are cached for the connection's life and
 * reset after each use. Writes go through Transaction, which takes a write mutex (the shared one
 * or the store's own) and issues BEGIN IMMEDIATE; a nested Transaction joins the one already open.
 * Each item row carries a Stamp, the server second of its last write, which ItemsStampedSince
 * filters on. Date-times are stored as whole seconds, or NULL when invalid.
 */
#include "ServerStore.h"

#include <sqlite3.h>

#include <unordered_map>

namespace vel {

namespace {

// Waiting for another process's write (a command-line tool) before giving up.
constexpr int kBusyTimeoutMs = 15000;
constexpr int kSchemaVersion = 1;

// Items are keyed by (OwnerID, ItemIndex), with ItemIndex being the item's Index in seconds.
// ItemsByStamp serves the OwnerID-and-Stamp range of downloads. Deleting a user removes its grants
// and items only while foreign_keys is on, which the constructor sets for each connection.
const char* const kSchema = R"sql(
CREATE TABLE IF NOT EXISTS Users(
    UserID INTEGER PRIMARY KEY AUTOINCREMENT,
    UserName TEXT NOT NULL UNIQUE,
    DisplayName TEXT NOT NULL,
    PasswordHash TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS Grants(
    GranteeID INTEGER NOT NULL REFERENCES Users(UserID) ON DELETE CASCADE,
    OwnerID INTEGER NOT NULL REFERENCES Users(UserID) ON DELETE CASCADE,
    PRIMARY KEY(GranteeID, OwnerID)) WITHOUT ROWID;
CREATE TABLE IF NOT EXISTS Items(
    OwnerID INTEGER NOT NULL REFERENCES Users(UserID) ON DELETE CASCADE,
    ItemIndex INTEGER NOT NULL,
    Stamp INTEGER NOT NULL,
    SyncFlag INTEGER NOT NULL,
    Updated INTEGER,
    Subject TEXT NOT NULL,
    Place TEXT NOT NULL,
    Execute TEXT NOT NULL,
    Private INTEGER NOT NULL,
    Color INTEGER NOT NULL,
    UserID INTEGER NOT NULL,
    Type INTEGER NOT NULL,
    "Start" INTEGER,
    "End" INTEGER,
    Alarm INTEGER NOT NULL,
    AlarmTime INTEGER,
    "Desc" TEXT NOT NULL,
    Attr1 TEXT NOT NULL,
    Attr2 TEXT NOT NULL,
    Attr3 TEXT NOT NULL,
    Attr4 TEXT NOT NULL,
    Attr5 TEXT NOT NULL,
    RepType INTEGER NOT NULL,
    RepX INTEGER NOT NULL,
    RepY INTEGER NOT NULL,
    RepZ INTEGER NOT NULL,
    RepStart INTEGER,
    RepEnd INTEGER,
    PRIMARY KEY(OwnerID, ItemIndex)) WITHOUT ROWID;
CREATE INDEX IF NOT EXISTS ItemsByStamp ON Items(OwnerID, Stamp);
)sql";

// The item columns after OwnerID, in the order the statements below use.
#define VEL_ITEM_COLUMNS                                                                                  \
    "ItemIndex, Stamp, SyncFlag, Updated, Subject, Place, Execute, Private, Color, UserID, Type, "       \
    "\"Start\", \"End\", Alarm, AlarmTime, \"Desc\", Attr1, Attr2, Attr3, Attr4, Attr5, RepType, RepX, " \
    "RepY, RepZ, RepStart, RepEnd"

}  // namespace

// A prepared statement kept for the life of the connection, reset after use.
class ServerStore::Statement {
public:
    // A statement is prepared the first time this store uses it and is reused afterwards.
    // SQLITE_PREPARE_PERSISTENT tells SQLite it will be kept for long.
    Statement(ServerStore& store, const char* sql) : store_(store) {
        auto& cache = store.cache_;
        auto it = cache.find(sql);
        if (it == cache.end()) {
            sqlite3_stmt* stmt = nullptr;
            if (sqlite3_prepare_v3(store.db_, sql, -1, SQLITE_PREPARE_PERSISTENT, &stmt, nullptr) != SQLITE_OK) {
                store.Fail("prepare");
            }
            // Only a prepared statement reaches the cache, because Fail throws before this line
            // when preparing fails.
            it = cache.emplace(sql, stmt).first;
        }
        stmt_ = it->second;
    }
    // Resetting here lets the cached statement serve the next call, even when this one threw
    // mid-step. Two Statements over the same SQL must not be alive at once, since they share one
    // sqlite3_stmt.
    ~Statement() {
        sqlite3_reset(stmt_);
        sqlite3_clear_bindings(stmt_);
    }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    Statement& Bind(int i, std::int64_t v) {
        Check(sqlite3_bind_int64(stmt_, i, v));
        return *this;
    }
    Statement& Bind(int i, std::string_view v) {
        // SQLITE_TRANSIENT makes SQLite copy the text, so a view into a temporary string is
        // enough.
        Check(sqlite3_bind_text(stmt_, i, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT));
        return *this;
    }
    // Whole seconds for a valid date-time, NULL otherwise.
    Statement& Bind(int i, const DateTime& v) {
        // Example: a valid date-time of 86400 seconds binds 86400, while an invalid one binds
        // NULL, which the nullable date columns accept.
        Check(v.IsValid() ? sqlite3_bind_int64(stmt_, i, v.Seconds()) : sqlite3_bind_null(stmt_, i));
        return *this;
    }
    // true while a row is there.
    bool Step() {
        // Any other result, such as busy past the time-out or a constraint failure, throws through
        // Fail.
        const int rc = sqlite3_step(stmt_);
        if (rc == SQLITE_ROW) return true;
        if (rc == SQLITE_DONE) return false;
        store_.Fail("step");
    }
    // Steps until done, for statements whose rows are not read.
    void Run() {
        while (Step()) {
        }
    }
    std::int64_t Int(int col) const { return sqlite3_column_int64(stmt_, col); }
    std::string Text(int col) const {
        const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, col));
        // NULL text comes back empty. Using the byte count keeps any embedded NUL bytes.
        return p ? std::string(p, static_cast<std::size_t>(sqlite3_column_bytes(stmt_, col))) : std::string();
    }
    DateTime Date(int col) const {
        // NULL comes back as an invalid date-time, the reverse of Bind.
        if (sqlite3_column_type(stmt_, col) == SQLITE_NULL) return DateTime::MakeInvalid();
        return DateTime::FromSeconds(sqlite3_column_int64(stmt_, col));
    }

private:
    void Check(int rc) {
        if (rc != SQLITE_OK) store_.Fail("bind");
    }
    ServerStore& store_;
    sqlite3_stmt* stmt_ = nullptr;
};

namespace {

// Expects UserID, UserName, DisplayName and PasswordHash in that order, as every user query here
// selects them.
UserAccount ReadAccount(const auto& s) {
    UserAccount a;
    a.UserID = static_cast<int>(s.Int(0));
    a.UserName = s.Text(1);
    a.DisplayName = s.Text(2);
    a.PasswordHash = s.Text(3);
    return a;
}

// Binds the item columns from position `first` on (ItemIndex first).
template <typename S>
void BindItem(S& s, int first, const ScheduleItem& item, std::int64_t stamp) {
    // The order must match VEL_ITEM_COLUMNS and ReadItem. PutItem passes 2 because OwnerID takes
    // position 1.
    int i = first;
    s.Bind(i++, item.Index);
    s.Bind(i++, stamp);
    s.Bind(i++, std::int64_t{item.SyncFlag});
    s.Bind(i++, item.Updated);
    s.Bind(i++, std::string_view(item.Subject));
    s.Bind(i++, std::string_view(item.Place));
    s.Bind(i++, std::string_view(item.Execute));
    s.Bind(i++, std::int64_t{item.Private});
    s.Bind(i++, std::int64_t{item.Color});
    s.Bind(i++, std::int64_t{item.UserID});
    s.Bind(i++, std::int64_t{item.Type});
    s.Bind(i++, item.Start);
    s.Bind(i++, item.End);
    s.Bind(i++, std::int64_t{item.Alarm});
    s.Bind(i++, item.AlarmTime);
    s.Bind(i++, std::string_view(item.Desc));
    s.Bind(i++, std::string_view(item.Attr1));
    s.Bind(i++, std::string_view(item.Attr2));
    s.Bind(i++, std::string_view(item.Attr3));
    s.Bind(i++, std::string_view(item.Attr4));
    s.Bind(i++, std::string_view(item.Attr5));
    s.Bind(i++, std::int64_t{item.RepType});
    s.Bind(i++, std::int64_t{item.RepX});
    s.Bind(i++, std::int64_t{item.RepY});
    s.Bind(i++, std::int64_t{item.RepZ});
    s.Bind(i++, item.RepStart);
    s.Bind(i++, item.RepEnd);
}

template <typename S>
StoredItem ReadItem(const S& s) {
    StoredItem r;
    ScheduleItem& item = r.Item;
    // Column 0 is ItemIndex, because the SELECTs list VEL_ITEM_COLUMNS without OwnerID.
    int i = 0;
    item.Index = s.Date(i++);
    r.Stamp = s.Int(i++);
    item.SyncFlag = static_cast<int>(s.Int(i++));
    item.Updated = s.Date(i++);
    item.Subject = s.Text(i++);
    item.Place = s.Text(i++);
    item.Execute = s.Text(i++);
    item.Private = static_cast<int>(s.Int(i++));
    item.Color = static_cast<int>(s.Int(i++));
    item.UserID = static_cast<int>(s.Int(i++));
    item.Type = static_cast<int>(s.Int(i++));
    item.Start = s.Date(i++);
    item.End = s.Date(i++);
    item.Alarm = static_cast<int>(s.Int(i++));
    item.AlarmTime = s.Date(i++);
    item.Desc = s.Text(i++);
    item.Attr1 = s.Text(i++);
    item.Attr2 = s.Text(i++);
    item.Attr3 = s.Text(i++);
    item.Attr4 = s.Text(i++);
    item.Attr5 = s.Text(i++);
    item.RepType = static_cast<int>(s.Int(i++));
    item.RepX = static_cast<int>(s.Int(i++));
    item.RepY = static_cast<int>(s.Int(i++));
    item.RepZ = static_cast<int>(s.Int(i++));
    item.RepStart = s.Date(i++);
    item.RepEnd = s.Date(i++);
    return r;
}

}  // namespace

ServerStore::ServerStore(const std::string& path, std::mutex* writeLock)
    : writeLock_(writeLock ? writeLock : &ownLock_) {
    // NOMUTEX turns off SQLite's own locking of the connection, so a store must be used by one
    // thread at a time.
    const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX;
    if (sqlite3_open_v2(path.c_str(), &db_, flags, nullptr) != SQLITE_OK) {
        // sqlite3_open_v2 can hand back a handle even when it fails; that handle is closed here.
        // The handle is null only when memory ran out.
        const std::string message = db_ ? sqlite3_errmsg(db_) : "out of memory";
        sqlite3_close(db_);
        db_ = nullptr;
        throw ServerStoreError("cannot open " + path + ": " + message);
    }
    try {
        // A write held by another process is waited for up to 15 seconds before a statement fails
        // as busy.
        sqlite3_busy_timeout(db_, kBusyTimeoutMs);
        sqlite3_extended_result_codes(db_, 1);
        Exec("PRAGMA foreign_keys = ON");
        Exec("PRAGMA synchronous = NORMAL");
        {
            // journal_mode answers a row; WAL stays set in the file once made.
            sqlite3_stmt* stmt = nullptr;
            if (sqlite3_prepare_v2(db_, "PRAGMA journal_mode = WAL", -1, &stmt, nullptr) != SQLITE_OK) {
                Fail("journal mode");
            }
            const int rc = sqlite3_step(stmt);
            sqlite3_finalize(stmt);
            if (rc != SQLITE_ROW) Fail("journal mode");
        }
        CreateSchema();
    } catch (...) {
        // A destructor does not run for a constructor that throws, so the statements CreateSchema
        // prepared are finalised here before the close.
        for (auto& [sql, stmt] : cache_) sqlite3_finalize(stmt);
        sqlite3_close(db_);
        throw;
    }
}

ServerStore::~ServerStore() {
    for (auto& [sql, stmt] : cache_) sqlite3_finalize(stmt);
    sqlite3_close(db_);
}

void ServerStore::Fail(const char* what) const {
    // Always throws; the message carries the last SQLite error on this connection.
    throw ServerStoreError(std::string("database ") + what + ": " + sqlite3_errmsg(db_));
}

void ServerStore::Exec(const char* sql) {
    char* error = nullptr;
    if (sqlite3_exec(db_, sql, nullptr, nullptr, &error) != SQLITE_OK) {
        // The message from sqlite3_exec is preferred, and it must be released with sqlite3_free.
        std::string message = error ? error : sqlite3_errmsg(db_);
        sqlite3_free(error);
        throw ServerStoreError("database: " + message);
    }
}

void ServerStore::CreateSchema() {
    int version = 0;
    {
        Statement s(*this, "PRAGMA user_version");
        // A fresh file reads 0, which leads on to creating the schema.
        if (s.Step()) version = static_cast<int>(s.Int(0));
    }
    if (version > kSchemaVersion) {
        throw ServerStoreError("the database was made by a newer velserver (schema " + std::to_string(version) + ")");
    }
    if (version == kSchemaVersion) return;
    // Creation runs in one transaction, so a failure leaves no half-made tables behind.
    Transaction t(*this);
    {
        // Never add the tables to some other program's database.
        Statement s(*this,
                    "SELECT count(*) FROM sqlite_master WHERE name NOT IN "
                    "('Users', 'Grants', 'Items', 'ItemsByStamp', 'sqlite_sequence') "
                    "AND name NOT LIKE 'sqlite_autoindex_%'");
        // Example: a fresh file, or one holding only these tables and SQLite's own, counts 0 and
        // passes. Any other table or index refuses the file.
        if (s.Step() && s.Int(0) > 0) throw ServerStoreError("the file holds tables of another program");
    }
    Exec(kSchema);
    Exec("PRAGMA user_version = 1");
    t.Commit();
}

ServerStore::Transaction::Transaction(ServerStore& store) : store_(store) {
    // A nested Transaction neither locks nor begins. Its open_ stays false, so its Commit and
    // destructor do nothing and the outer transaction decides.
    if (store_.inTransaction_) return;  // joins the open one
    lock_ = std::unique_lock<std::mutex>(*store_.writeLock_);
    // IMMEDIATE takes SQLite's write lock at once, so no other connection can write between a
    // read-then-write's read and its write.
    store_.Exec("BEGIN IMMEDIATE");
    store_.inTransaction_ = true;
    open_ = true;
}

ServerStore::Transaction::~Transaction() {
    // Only a transaction that is still open gets here, because Commit did not run (after a throw,
    // for instance). The rollback undoes every joined write, and lock_ releases the mutex when it
    // is destroyed.
    if (!open_) return;
    store_.inTransaction_ = false;
    sqlite3_exec(store_.db_, "ROLLBACK", nullptr, nullptr, nullptr);
}

void ServerStore::Transaction::Commit() {
    if (!open_) return;
    // If COMMIT throws, open_ stays true and the destructor rolls back.
    store_.Exec("COMMIT");
    store_.inTransaction_ = false;
    open_ = false;
    lock_.unlock();
}

std::optional<UserAccount> ServerStore::FindUser(std::string_view userName) {
    Statement s(*this, "SELECT UserID, UserName, DisplayName, PasswordHash FROM Users WHERE UserName = ?");
    s.Bind(1, userName);
    if (!s.Step()) return std::nullopt;
    return ReadAccount(s);
}

std::optional<UserAccount> ServerStore::FindUser(int userId) {
    Statement s(*this, "SELECT UserID, UserName, DisplayName, PasswordHash FROM Users WHERE UserID = ?");
    s.Bind(1, std::int64_t{userId});
    if (!s.Step()) return std::nullopt;
    return ReadAccount(s);
}

std::optional<int> ServerStore::AddUser(std::string_view userName, std::string_view displayName,
                                        std::string_view passwordHash) {
    Transaction t(*this);
    // The existence check and the insert share one transaction, so a name already taken answers
    // nullopt.
    if (FindUser(userName)) return std::nullopt;
    {
        Statement s(*this, "INSERT INTO Users(UserName, DisplayName, PasswordHash) VALUES(?, ?, ?)");
        s.Bind(1, userName).Bind(2, displayName).Bind(3, passwordHash).Run();
    }
    // Read before the commit, while no other write on this connection can change it.
    const int id = static_cast<int>(sqlite3_last_insert_rowid(db_));
    t.Commit();
    return id;
}

bool ServerStore::SetPasswordHash(std::string_view userName, std::string_view passwordHash) {
    Transaction t(*this);
    {
        Statement s(*this, "UPDATE Users SET PasswordHash = ? WHERE UserName = ?");
        s.Bind(1, passwordHash).Bind(2, userName).Run();
    }
    // 0 changed rows means there is no such user name.
    const bool changed = sqlite3_changes(db_) > 0;
    t.Commit();
    return changed;
}

std::vector<UserAccount> ServerStore::ListUsers() {
    Statement s(*this, "SELECT UserID, UserName, DisplayName, PasswordHash FROM Users ORDER BY UserID");
    std::vector<UserAccount> users;
    while (s.Step()) users.push_back(ReadAccount(s));
    return users;
}

void ServerStore::AddGrant(int granteeId, int ownerId) {
    Transaction t(*this);
    {
        // OR IGNORE makes a repeated grant do nothing.
        Statement s(*this, "INSERT OR IGNORE INTO Grants(GranteeID, OwnerID) VALUES(?, ?)");
        s.Bind(1, std::int64_t{granteeId}).Bind(2, std::int64_t{ownerId}).Run();
    }
    t.Commit();
}

bool ServerStore::RemoveGrant(int granteeId, int ownerId) {
    Transaction t(*this);
    {
        Statement s(*this, "DELETE FROM Grants WHERE GranteeID = ? AND OwnerID = ?");
        s.Bind(1, std::int64_t{granteeId}).Bind(2, std::int64_t{ownerId}).Run();
    }
    // false when no such grant existed.
    const bool removed = sqlite3_changes(db_) > 0;
    t.Commit();
    return removed;
}

std::vector<UserAccount> ServerStore::GrantHolders(int ownerId) {
    Statement s(*this,
                "SELECT u.UserID, u.UserName, u.DisplayName, u.PasswordHash FROM Grants g "
                "JOIN Users u ON u.UserID = g.GranteeID WHERE g.OwnerID = ? ORDER BY u.UserID");
    s.Bind(1, std::int64_t{ownerId});
    std::vector<UserAccount> users;
    while (s.Step()) users.push_back(ReadAccount(s));
    return users;
}

std::vector<int> ServerStore::GrantedOwners(int granteeId) {
    Statement s(*this, "SELECT OwnerID FROM Grants WHERE GranteeID = ? ORDER BY OwnerID");
    s.Bind(1, std::int64_t{granteeId});
    std::vector<int> owners;
    while (s.Step()) owners.push_back(static_cast<int>(s.Int(0)));
    return owners;
}

std::optional<StoredItem> ServerStore::FindItem(int ownerId, const DateTime& index) {
    // An invalid index binds no seconds and can match no row, because PutItem refuses to store
    // one.
    if (!index.IsValid()) return std::nullopt;
    Statement s(*this, "SELECT " VEL_ITEM_COLUMNS " FROM Items WHERE OwnerID = ? AND ItemIndex = ?");
    s.Bind(1, std::int64_t{ownerId}).Bind(2, index.Seconds());
    if (!s.Step()) return std::nullopt;
    return ReadItem(s);
}

void ServerStore::PutItem(int ownerId, const ScheduleItem& item, std::int64_t stamp) {
    // Checked up front because an invalid Index would bind NULL into the NOT NULL ItemIndex.
    if (!item.Index.IsValid()) throw ServerStoreError("an item without a valid Index cannot be stored");
    Transaction t(*this);
    {
        // REPLACE rewrites the whole row, Stamp included. The placeholders must count OwnerID plus
        // every column of VEL_ITEM_COLUMNS.
        Statement s(*this, "INSERT OR REPLACE INTO Items(OwnerID, " VEL_ITEM_COLUMNS
                           ") VALUES(?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
        s.Bind(1, std::int64_t{ownerId});
        BindItem(s, 2, item, stamp);
        s.Run();
    }
    t.Commit();
}

void ServerStore::TouchItem(int ownerId, const DateTime& index, std::int64_t stamp) {
    if (!index.IsValid()) return;
    Transaction t(*this);
    {
        // max keeps the stamp from moving back. Example: a row stamped 500, touched with 480,
        // stays at 500. An unknown index updates nothing.
        Statement s(*this, "UPDATE Items SET Stamp = max(Stamp, ?) WHERE OwnerID = ? AND ItemIndex = ?");
        s.Bind(1, stamp).Bind(2, std::int64_t{ownerId}).Bind(3, index.Seconds()).Run();
    }
    t.Commit();
}

std::vector<StoredItem> ServerStore::ItemsStampedSince(int ownerId, std::optional<std::int64_t> from) {
    Statement s(*this, "SELECT " VEL_ITEM_COLUMNS " FROM Items WHERE OwnerID = ? AND Stamp >= ? ORDER BY Stamp");
    // With no from, INT64_MIN lets every row pass. Example: from = 1000 returns the rows stamped
    // 1000 or later, lowest stamp first.
    s.Bind(1, std::int64_t{ownerId}).Bind(2, from.value_or(INT64_MIN));
    std::vector<StoredItem> items;
    while (s.Step()) items.push_back(ReadItem(s));
    return items;
}

std::vector<StoredItem> ServerStore::LiveItemsFor(int ownerId, const DateTime& from, const DateTime& to) {
    if (!from.IsValid() || !to.IsValid()) return {};
    // Tombstones are left out. A repeating row (RepType not 0) is always taken; any other row only
    // when it starts before `to` and ends at or after `from`. Example for a week from 0 to 604800:
    // Start 600000 with End 610000 is taken, but Start 604800 is not. A NULL Start or End leaves a
    // non-repeating row out.
    Statement s(*this, "SELECT " VEL_ITEM_COLUMNS " FROM Items WHERE OwnerID = ? AND SyncFlag <> 4 AND "
                       "(RepType <> 0 OR (\"Start\" < ? AND \"End\" >= ?)) ORDER BY \"Start\", ItemIndex");
    s.Bind(1, std::int64_t{ownerId}).Bind(2, to.Seconds()).Bind(3, from.Seconds());
    std::vector<StoredItem> items;
    while (s.Step()) items.push_back(ReadItem(s));
    return items;
}

}  // namespace vel
