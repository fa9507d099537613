#pragma once
// The schedule server's SQLite file: the accounts, who may change whose
// schedule, and every user's items with the server clock of their last change.
//
// One ServerStore is one connection to the file; a thread uses its own. The
// file runs in WAL mode, so readers never wait for a writer; writers of one
// process queue on a shared lock instead of spinning in SQLite's busy handler,
// and wait up to the busy time-out for writers of other processes (the
// command-line tools).

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "model/ScheduleItem.h"

struct sqlite3;
struct sqlite3_stmt;

namespace vel {

class ServerStoreError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct UserAccount {
    int UserID = 0;
    std::string UserName;
    std::string DisplayName;
    std::string PasswordHash;  // libsodium's crypto_pwhash_str form
};

// One item as the server keeps it: the owner's item and the server clock
// (whole seconds of server local time) of the row's last change.
struct StoredItem {
    ScheduleItem Item;
    std::int64_t Stamp = 0;
};

class ServerStore {
public:
    // Opens the file, creating it and its tables when missing. writeLock, when
    // given, is held around every write transaction; it must outlive the store.
    explicit ServerStore(const std::string& path, std::mutex* writeLock = nullptr);
    ~ServerStore();
    ServerStore(const ServerStore&) = delete;
    ServerStore& operator=(const ServerStore&) = delete;

    // Accounts. Names are matched exactly (case-sensitive).
    std::optional<UserAccount> FindUser(std::string_view userName);
    std::optional<UserAccount> FindUser(int userId);
    // The new UserID; nullopt when the name is taken.
    std::optional<int> AddUser(std::string_view userName, std::string_view displayName,
                               std::string_view passwordHash);
    // false when there is no such user.
    bool SetPasswordHash(std::string_view userName, std::string_view passwordHash);
    std::vector<UserAccount> ListUsers();

    // Grants: the grantee may add, change and delete items in the owner's
    // schedule. Adding an existing grant or removing a missing one is no error.
    void AddGrant(int granteeId, int ownerId);
    // true when there was such a grant.
    bool RemoveGrant(int granteeId, int ownerId);
    // The accounts holding a grant on the owner.
    std::vector<UserAccount> GrantHolders(int ownerId);
    // The owners whose schedules the grantee may change.
    std::vector<int> GrantedOwners(int granteeId);

    // Items of one owner, identified by Index (whole seconds).
    std::optional<StoredItem> FindItem(int ownerId, const DateTime& index);
    // Inserts or replaces the row of the item's Index.
    void PutItem(int ownerId, const ScheduleItem& item, std::int64_t stamp);
    // Moves a row's stamp forward so that the next download sends it again.
    void TouchItem(int ownerId, const DateTime& index, std::int64_t stamp);
    // Rows (tombstones included) whose stamp is at least the given one;
    // every row when from is nullopt.
    std::vector<StoredItem> ItemsStampedSince(int ownerId, std::optional<std::int64_t> from);
    // Live rows that can show in [from, to): every repeating item, and the
    // other items whose Start is before `to` and whose End is not before `from`.
    std::vector<StoredItem> LiveItemsFor(int ownerId, const DateTime& from, const DateTime& to);

    // A write transaction: BEGIN IMMEDIATE under the write lock; rolled back
    // unless Commit is called.
    class Transaction {
    public:
        explicit Transaction(ServerStore& store);
        ~Transaction();
        Transaction(const Transaction&) = delete;
        Transaction& operator=(const Transaction&) = delete;
        void Commit();

    private:
        ServerStore& store_;
        std::unique_lock<std::mutex> lock_;
        bool open_ = false;
    };

private:
    class Statement;
    void Exec(const char* sql);
    void CreateSchema();
    [[noreturn]] void Fail(const char* what) const;

    sqlite3* db_ = nullptr;
    // Prepared statements by their SQL text (the literals' addresses).
    std::unordered_map<const char*, sqlite3_stmt*> cache_;
    bool inTransaction_ = false;
    std::mutex* writeLock_;
    std::mutex ownLock_;  // stands in when no shared lock was given
};

}  // namespace vel
