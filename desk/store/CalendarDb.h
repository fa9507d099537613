#pragma once
// The per-user database: one SQLite file with the tables System, UserList and
// MySelf. The one store of the program; nothing else touches the file.

#include <memory>
#include <string>
#include <vector>

#include "model/Clock.h"
#include "model/RecordList.h"
#include "model/ScheduleItem.h"
#include "store/StoreError.h"

namespace vel {

// The connection settings kept in the System table.
struct ServerSettings {
    std::string UserName;
    std::string ServerName;
    int ServerPort = 0;
    std::string Password;  // clear text, handed only to the login
    DateTime LastUpdate;
};

// Opaque cursor position of the MySelf table.
using ItemPosition = std::vector<unsigned char>;

class CalendarDb {
public:
    // keyFolder: where the per-user key file that protects the password lives.
    CalendarDb(const Clock& clock, std::string keyFolder);
    virtual ~CalendarDb();
    CalendarDb(const CalendarDb&) = delete;
    CalendarDb& operator=(const CalendarDb&) = delete;

    // 1 when the file was created (or opened) with its tables. Engine
    // failures (file present at create, in use, damaged) throw StoreError.
    // The file stays locked for this process until CloseAll: another process
    // that tries to open it gets StoreError and changes nothing in it.
    int CreateNew(const std::string& path);
    int OpenExisting(const std::string& path);
    // Safe to call more than once; the destructor calls it.
    void CloseAll();
    bool IsOpen() const;

    // Own items, in storage order (deleted rows included).
    int FirstItem(ScheduleItem& item);
    int NextItem(ScheduleItem& item);
    int InsertItem(const ScheduleItem& item);
    // Rewrites the first row with the item's Index; 0 when none.
    int UpdateItem(const ScheduleItem& item);
    // Reads the first row (storage order) whose Index equals `index` into the
    // item; 0 and the item unchanged when none. The cursor is not moved.
    int FindItem(const DateTime& index, ScheduleItem& item);
    // Item writes made between these two calls reach the disk together, in one
    // commit, as the synchronisation needs for its many rows. EndItemBatch
    // with keep false undoes them. Only item operations may run in between.
    void BeginItemBatch();
    void EndItemBatch(bool keep);
    // Sets SyncFlag 4 on the first row with the item's Index; 0 when none.
    int MarkItemDeleted(const ScheduleItem& item);
    // Removes rows marked deleted whose Updated is more than `days` old.
    bool PurgeDeleted(int days);
    ItemPosition GetItemPosition();
    void SetItemPosition(const ItemPosition& position);

    // Settings row.
    int LoadSettings(ServerSettings& settings);
    int SaveSettings(const std::string& userName, const std::string& serverName, int serverPort,
                     const std::string& password);
    int StampLastUpdate();

    // Reference users: UserName and UserID only.
    void LoadUsers(UserEntryList& users);
    void SaveUsers(const UserEntryList& users);

private:
    struct Impl;
    const Clock& clock_;
    std::string keyFolder_;
    std::unique_ptr<Impl> impl_;
};

}  // namespace vel
