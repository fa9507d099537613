#include "store/CalendarDb.h"

#include <unistd.h>

#include <cstring>
#include <limits>
#include <optional>

#include "store/ExclusiveFile.h"
#include "store/SecretBox.h"
#include "store/SqliteDb.h"

namespace vel {

namespace {

// The schema. Long columns are INTEGER, Date columns REAL (the OLE day
// count), Memo columns TEXT; tables and columns in their creation order.
constexpr const char* kCreateSystem =
    "CREATE TABLE \"System\" (\"Version\" TEXT, \"UserName\" TEXT, \"ServerName\" TEXT, "
    "\"ServerPort\" INTEGER, \"Password\" TEXT, \"LastUpdate\" REAL)";
constexpr const char* kCreateUserList = "CREATE TABLE \"UserList\" (\"UserName\" TEXT, \"UserID\" INTEGER)";
constexpr const char* kCreateMySelf =
    "CREATE TABLE \"MySelf\" (\"UserID\" INTEGER, \"Subject\" TEXT, \"Place\" TEXT, \"Execute\" TEXT, "
    "\"Type\" INTEGER, \"Private\" INTEGER, \"Updated\" REAL, \"Start\" REAL, \"End\" REAL, \"Alarm\" INTEGER, "
    "\"AlarmTime\" REAL, \"Desc\" TEXT, \"Color\" INTEGER, \"RepType\" INTEGER, \"RepX\" INTEGER, "
    "\"RepY\" INTEGER, \"RepZ\" INTEGER, \"RepStart\" REAL, \"RepEnd\" REAL, \"Index\" REAL, "
    "\"SyncFlag\" INTEGER, \"Attr1\" TEXT, \"Attr2\" TEXT, \"Attr3\" TEXT, \"Attr4\" TEXT, \"Attr5\" TEXT)";
// Serves the lookups by Index; rows still come back in the order they were
// added (rowid order), and the first row in that order wins.
constexpr const char* kCreateIndex = "CREATE INDEX IF NOT EXISTS \"MySelfByIndex\" ON \"MySelf\" (\"Index\")";

#define VEL_ITEM_COLUMNS                                                                                      \
    "\"UserID\", \"Subject\", \"Place\", \"Execute\", \"Type\", \"Private\", \"Updated\", \"Start\", \"End\", " \
    "\"Alarm\", \"AlarmTime\", \"Desc\", \"Color\", \"RepType\", \"RepX\", \"RepY\", \"RepZ\", \"RepStart\", "  \
    "\"RepEnd\", \"Index\", \"SyncFlag\", \"Attr1\", \"Attr2\", \"Attr3\", \"Attr4\", \"Attr5\""

constexpr const char* kSelectFirstItems = "SELECT rowid, " VEL_ITEM_COLUMNS " FROM \"MySelf\" ORDER BY rowid";
constexpr const char* kSelectNextItems =
    "SELECT rowid, " VEL_ITEM_COLUMNS " FROM \"MySelf\" WHERE rowid > ?1 ORDER BY rowid";
constexpr const char* kInsertItem = "INSERT INTO \"MySelf\" (" VEL_ITEM_COLUMNS
                                    ") VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, "
                                    "?16, ?17, ?18, ?19, ?20, ?21, ?22, ?23, ?24, ?25, ?26)";
constexpr const char* kUpdateItem =
    "UPDATE \"MySelf\" SET \"UserID\" = ?1, \"Subject\" = ?2, \"Place\" = ?3, \"Execute\" = ?4, \"Type\" = ?5, "
    "\"Private\" = ?6, \"Updated\" = ?7, \"Start\" = ?8, \"End\" = ?9, \"Alarm\" = ?10, \"AlarmTime\" = ?11, "
    "\"Desc\" = ?12, \"Color\" = ?13, \"RepType\" = ?14, \"RepX\" = ?15, \"RepY\" = ?16, \"RepZ\" = ?17, "
    "\"RepStart\" = ?18, \"RepEnd\" = ?19, \"Index\" = ?20, \"SyncFlag\" = ?21, \"Attr1\" = ?22, "
    "\"Attr2\" = ?23, \"Attr3\" = ?24, \"Attr4\" = ?25, \"Attr5\" = ?26 WHERE rowid = ?27";
// Candidates within half a second of the wanted day count; the exact match is
// decided on the DateTime read back, as for every other reader.
constexpr const char* kFindByIndex =
    "SELECT rowid, \"Index\" FROM \"MySelf\" WHERE \"Index\" BETWEEN ?1 AND ?2 ORDER BY rowid";
constexpr const char* kFindItemByIndex =
    "SELECT rowid, " VEL_ITEM_COLUMNS " FROM \"MySelf\" WHERE \"Index\" BETWEEN ?1 AND ?2 ORDER BY rowid";
constexpr const char* kMarkDeleted = "UPDATE \"MySelf\" SET \"SyncFlag\" = 4 WHERE rowid = ?1";
constexpr const char* kSelectDeleted =
    "SELECT rowid, \"Updated\" FROM \"MySelf\" WHERE \"SyncFlag\" = 4 ORDER BY rowid";
constexpr const char* kDeleteItem = "DELETE FROM \"MySelf\" WHERE rowid = ?1";

constexpr const char* kInsertSettings =
    "INSERT INTO \"System\" (\"Version\", \"UserName\", \"ServerName\", \"ServerPort\", \"Password\", "
    "\"LastUpdate\") VALUES (?1, NULL, NULL, 0, NULL, ?2)";
constexpr const char* kSelectSettings =
    "SELECT rowid, \"UserName\", \"ServerName\", \"ServerPort\", \"Password\", \"LastUpdate\" FROM \"System\" "
    "ORDER BY rowid LIMIT 1";
constexpr const char* kUpdateSettings =
    "UPDATE \"System\" SET \"UserName\" = ?1, \"ServerName\" = ?2, \"ServerPort\" = ?3, \"Password\" = ?4 "
    "WHERE rowid = ?5";
constexpr const char* kUpdateLastUpdate = "UPDATE \"System\" SET \"LastUpdate\" = ?1 WHERE rowid = ?2";

constexpr const char* kSelectUsers = "SELECT \"UserName\", \"UserID\" FROM \"UserList\" ORDER BY rowid";
constexpr const char* kDeleteUsers = "DELETE FROM \"UserList\"";
constexpr const char* kInsertUser = "INSERT INTO \"UserList\" (\"UserName\", \"UserID\") VALUES (?1, ?2)";

// Writing rules: an empty text is stored as null, any other unchanged; a
// date-time as its day count, or null when it holds no valid moment (a day
// count would read back as a valid date).
void BindText(sql::Statement& s, int parameter, const std::string& text) {
    if (text.empty()) {
        s.BindNull(parameter);
    } else {
        s.BindText(parameter, text);
    }
}

void BindDate(sql::Statement& s, int parameter, const DateTime& value) {
    if (value.IsValid()) {
        s.BindDouble(parameter, value.DayCount());
    } else {
        s.BindNull(parameter);
    }
}

// Reading rules: a null text reads as empty; a Date column that is null or
// holds no number reads as an invalid date-time.
DateTime ReadDate(const sql::Statement& s, int column) {
    if (!s.ColumnIsNumber(column)) return DateTime::MakeInvalid();
    return DateTime::FromDayCount(s.ColumnDouble(column));
}

void BindItem(sql::Statement& s, const ScheduleItem& item) {
    s.BindInt(1, item.UserID);
    BindText(s, 2, item.Subject);
    BindText(s, 3, item.Place);
    BindText(s, 4, item.Execute);
    s.BindInt(5, item.Type);
    s.BindInt(6, item.Private);
    BindDate(s, 7, item.Updated);
    BindDate(s, 8, item.Start);
    BindDate(s, 9, item.End);
    s.BindInt(10, item.Alarm);
    BindDate(s, 11, item.AlarmTime);
    BindText(s, 12, item.Desc);
    s.BindInt(13, item.Color);
    s.BindInt(14, item.RepType);
    s.BindInt(15, item.RepX);
    s.BindInt(16, item.RepY);
    s.BindInt(17, item.RepZ);
    BindDate(s, 18, item.RepStart);
    BindDate(s, 19, item.RepEnd);
    BindDate(s, 20, item.Index);
    s.BindInt(21, item.SyncFlag);
    BindText(s, 22, item.Attr1);
    BindText(s, 23, item.Attr2);
    BindText(s, 24, item.Attr3);
    BindText(s, 25, item.Attr4);
    BindText(s, 26, item.Attr5);
}

// Reads the 26 columns that follow the rowid; CellRects stay as they were.
void ReadItem(const sql::Statement& s, ScheduleItem& item) {
    item.UserID = s.ColumnInt(1);
    s.ReadText(2, item.Subject);
    s.ReadText(3, item.Place);
    s.ReadText(4, item.Execute);
    item.Type = s.ColumnInt(5);
    item.Private = s.ColumnInt(6);
    item.Updated = ReadDate(s, 7);
    item.Start = ReadDate(s, 8);
    item.End = ReadDate(s, 9);
    item.Alarm = s.ColumnInt(10);
    item.AlarmTime = ReadDate(s, 11);
    s.ReadText(12, item.Desc);
    item.Color = s.ColumnInt(13);
    item.RepType = s.ColumnInt(14);
    item.RepX = s.ColumnInt(15);
    item.RepY = s.ColumnInt(16);
    item.RepZ = s.ColumnInt(17);
    item.RepStart = ReadDate(s, 18);
    item.RepEnd = ReadDate(s, 19);
    item.Index = ReadDate(s, 20);
    item.SyncFlag = s.ColumnInt(21);
    s.ReadText(22, item.Attr1);
    s.ReadText(23, item.Attr2);
    s.ReadText(24, item.Attr3);
    s.ReadText(25, item.Attr4);
    s.ReadText(26, item.Attr5);
}

void RemoveFiles(const std::string& path) {
    for (const char* suffix : {"", "-wal", "-shm", "-journal"}) ::unlink((path + suffix).c_str());
}

}  // namespace

struct CalendarDb::Impl {
    explicit Impl(const std::string& keyFolder) : Secrets(keyFolder) {}

    // Declared before the statements and the connection, so it is released
    // after both are gone.
    ExclusiveFile Lock;
    sql::Connection Connection;

    sql::Statement FirstItems;
    sql::Statement NextItems;
    sql::Statement InsertItem;
    sql::Statement UpdateItem;
    sql::Statement FindByIndex;
    sql::Statement FindItemByIndex;
    sql::Statement MarkDeleted;
    sql::Statement SelectDeleted;
    sql::Statement DeleteItem;
    sql::Statement SelectSettings;
    sql::Statement UpdateSettings;
    sql::Statement UpdateLastUpdate;
    sql::Statement SelectUsers;
    sql::Statement DeleteUsers;
    sql::Statement InsertUser;

    SecretBox Secrets;

    // The MySelf cursor: the rowid of the row last delivered, changed or
    // deleted, and whether it has moved past the last row. The rows that
    // follow are streamed by `Iterating` until a write intervenes; the next
    // NextItem then seeks again by rowid, so a full pass stays linear.
    std::int64_t Position = 0;
    bool AtEnd = true;
    sql::Statement* Iterating = nullptr;

    void Configure() {
        // The file lock already keeps out other instances of this program;
        // the engine's own exclusive mode keeps out every other reader too.
        Connection.Exec("PRAGMA locking_mode = EXCLUSIVE");
        Connection.QueryText("PRAGMA journal_mode = WAL");
        // Every write reaches the disk before its operation returns.
        Connection.Exec("PRAGMA synchronous = FULL");
        // The whole table is read at every rebuild: keep a large schedule's
        // pages in the engine's cache (32 MiB) rather than re-reading them.
        Connection.Exec("PRAGMA cache_size = -32768");
        Connection.Exec("BEGIN IMMEDIATE; COMMIT");
    }

    void CreateSchema() {
        sql::Transaction transaction(Connection);
        Connection.Exec(kCreateSystem);
        {
            sql::Statement insert = Connection.Prepare(kInsertSettings);
            insert.BindText(1, "1.00");
            insert.BindDouble(2, MakeDate(2000, 1, 1).DayCount());
            insert.Run();
        }
        Connection.Exec(kCreateUserList);
        Connection.Exec(kCreateMySelf);
        Connection.Exec(kCreateIndex);
        transaction.Commit();
    }

    // Preparing every statement also proves that the tables and columns exist.
    void PrepareStatements() {
        FirstItems = Connection.Prepare(kSelectFirstItems);
        NextItems = Connection.Prepare(kSelectNextItems);
        InsertItem = Connection.Prepare(kInsertItem);
        UpdateItem = Connection.Prepare(kUpdateItem);
        FindByIndex = Connection.Prepare(kFindByIndex);
        FindItemByIndex = Connection.Prepare(kFindItemByIndex);
        MarkDeleted = Connection.Prepare(kMarkDeleted);
        SelectDeleted = Connection.Prepare(kSelectDeleted);
        DeleteItem = Connection.Prepare(kDeleteItem);
        SelectSettings = Connection.Prepare(kSelectSettings);
        UpdateSettings = Connection.Prepare(kUpdateSettings);
        UpdateLastUpdate = Connection.Prepare(kUpdateLastUpdate);
        SelectUsers = Connection.Prepare(kSelectUsers);
        DeleteUsers = Connection.Prepare(kDeleteUsers);
        InsertUser = Connection.Prepare(kInsertUser);
    }

    // A freshly opened table stands on its first row.
    void PlaceCursorOnFirstRow() {
        StopIterating();
        AtEnd = true;
        if (FirstItems.Step()) {
            Position = FirstItems.ColumnInt64(0);
            AtEnd = false;
        }
        FirstItems.Reset();
    }

    void StopIterating() noexcept {
        if (Iterating != nullptr) Iterating->Reset();
        Iterating = nullptr;
    }

    // Rowid of the first row whose Index equals `index`.
    std::optional<std::int64_t> FindFirst(const DateTime& index) {
        if (!index.IsValid()) return std::nullopt;
        const double halfSecond = 0.5 / 86400.0;
        const double count = index.DayCount();
        FindByIndex.BindDouble(1, count - halfSecond);
        FindByIndex.BindDouble(2, count + halfSecond);
        std::optional<std::int64_t> found;
        while (FindByIndex.Step()) {
            if (ReadDate(FindByIndex, 1) == index) {
                found = FindByIndex.ColumnInt64(0);
                break;
            }
        }
        FindByIndex.Reset();
        return found;
    }

    // The scan of UpdateItem and MarkItemDeleted: the first row with `index`,
    // or the cursor past the last row when there is none.
    std::optional<std::int64_t> SeekFirst(const DateTime& index) {
        StopIterating();
        const std::optional<std::int64_t> row = FindFirst(index);
        if (!row) AtEnd = true;
        return row;
    }

    // The cursor stays on a row that was just changed.
    void StayOn(std::int64_t row) {
        Position = row;
        AtEnd = false;
    }

    std::optional<std::int64_t> SettingsRow(ServerSettings* settings) {
        std::optional<std::int64_t> row;
        if (SelectSettings.Step()) {
            row = SelectSettings.ColumnInt64(0);
            if (settings != nullptr) {
                settings->UserName = SelectSettings.ColumnText(1);
                settings->ServerName = SelectSettings.ColumnText(2);
                settings->ServerPort = SelectSettings.ColumnInt(3);
                settings->Password = SelectSettings.ColumnText(4);
                settings->LastUpdate = ReadDate(SelectSettings, 5);
            }
        }
        SelectSettings.Reset();
        return row;
    }

    // Everything is closed in reverse order of making: statements, the
    // engine's file, then the lock.
    void Close() noexcept {
        StopIterating();
        for (sql::Statement* s :
             {&FirstItems, &NextItems, &InsertItem, &UpdateItem, &FindByIndex, &FindItemByIndex, &MarkDeleted,
              &SelectDeleted, &DeleteItem, &SelectSettings, &UpdateSettings, &UpdateLastUpdate, &SelectUsers,
              &DeleteUsers, &InsertUser}) {
            *s = sql::Statement();
        }
        Connection.Close();
        Lock.Release();
        Position = 0;
        AtEnd = true;
    }
};

CalendarDb::CalendarDb(const Clock& clock, std::string keyFolder)
    : clock_(clock), keyFolder_(std::move(keyFolder)), impl_(std::make_unique<Impl>(keyFolder_)) {}

CalendarDb::~CalendarDb() { CloseAll(); }

int CalendarDb::CreateNew(const std::string& path) {
    CloseAll();
    Impl& db = *impl_;
    db.Lock = ExclusiveFile::Acquire(path, ExclusiveFile::Mode::CreateNew);
    try {
        db.Connection.Open(path);
        db.Configure();
        db.CreateSchema();
        SyncParentFolder(path);
        db.PrepareStatements();
        db.PlaceCursorOnFirstRow();
    } catch (...) {
        // Leave no half-made file behind: the next start would try to open it.
        db.Close();
        RemoveFiles(path);
        throw;
    }
    return 1;
}

int CalendarDb::OpenExisting(const std::string& path) {
    CloseAll();
    Impl& db = *impl_;
    db.Lock = ExclusiveFile::Acquire(path, ExclusiveFile::Mode::OpenExisting);
    try {
        db.Connection.Open(path);
        db.Configure();
        // A file without any table is one whose creation was cut short (the
        // program was killed during its first start): finish it.
        if (db.Connection.QueryText("SELECT count(*) FROM sqlite_master") == "0") db.CreateSchema();
        db.Connection.Exec(kCreateIndex);
        db.PrepareStatements();
        db.PlaceCursorOnFirstRow();
    } catch (...) {
        db.Close();
        throw;
    }
    return 1;
}

void CalendarDb::CloseAll() {
    if (impl_) impl_->Close();
}

bool CalendarDb::IsOpen() const { return impl_->Connection.IsOpen(); }

namespace {

void RequireOpen(bool open) {
    if (!open) throw StoreError("Database error: the database is not open");
}

}  // namespace

int CalendarDb::FirstItem(ScheduleItem& item) {
    RequireOpen(IsOpen());
    Impl& db = *impl_;
    db.StopIterating();
    db.Iterating = &db.FirstItems;
    if (!db.FirstItems.Step()) {
        db.StopIterating();
        db.AtEnd = true;
        return 0;
    }
    db.Position = db.FirstItems.ColumnInt64(0);
    db.AtEnd = false;
    ReadItem(db.FirstItems, item);
    return 1;
}

int CalendarDb::NextItem(ScheduleItem& item) {
    RequireOpen(IsOpen());
    Impl& db = *impl_;
    if (db.AtEnd) return 0;
    if (db.Iterating == nullptr) {
        db.NextItems.BindInt(1, db.Position);
        db.Iterating = &db.NextItems;
    }
    sql::Statement& rows = *db.Iterating;
    if (!rows.Step()) {
        db.StopIterating();
        db.AtEnd = true;
        return 0;
    }
    db.Position = rows.ColumnInt64(0);
    ReadItem(rows, item);
    return 1;
}

int CalendarDb::InsertItem(const ScheduleItem& item) {
    RequireOpen(IsOpen());
    Impl& db = *impl_;
    db.StopIterating();
    BindItem(db.InsertItem, item);
    db.InsertItem.Run();
    return 1;
}

int CalendarDb::UpdateItem(const ScheduleItem& item) {
    RequireOpen(IsOpen());
    Impl& db = *impl_;
    const std::optional<std::int64_t> row = db.SeekFirst(item.Index);
    if (!row) return 0;
    BindItem(db.UpdateItem, item);
    db.UpdateItem.BindInt(27, *row);
    db.UpdateItem.Run();
    db.StayOn(*row);
    return 1;
}

int CalendarDb::MarkItemDeleted(const ScheduleItem& item) {
    RequireOpen(IsOpen());
    Impl& db = *impl_;
    const std::optional<std::int64_t> row = db.SeekFirst(item.Index);
    if (!row) return 0;
    db.MarkDeleted.BindInt(1, *row);
    db.MarkDeleted.Run();
    db.StayOn(*row);
    return 1;
}

bool CalendarDb::PurgeDeleted(int days) {
    RequireOpen(IsOpen());
    Impl& db = *impl_;
    db.StopIterating();
    const DateTime now = clock_.Now();
    const TimeSpan keep = MakeSpan(days, 0, 0, 0);
    std::vector<std::int64_t> expired;
    while (db.SelectDeleted.Step()) {
        if (now - ReadDate(db.SelectDeleted, 1) > keep) expired.push_back(db.SelectDeleted.ColumnInt64(0));
    }
    db.SelectDeleted.Reset();
    if (!expired.empty()) {
        sql::Transaction transaction(db.Connection);
        for (std::int64_t row : expired) {
            db.DeleteItem.BindInt(1, row);
            db.DeleteItem.Run();
        }
        transaction.Commit();
    }
    db.AtEnd = true;
    return true;
}

ItemPosition CalendarDb::GetItemPosition() {
    RequireOpen(IsOpen());
    const Impl& db = *impl_;
    ItemPosition position(sizeof(db.Position) + 1);
    std::memcpy(position.data(), &db.Position, sizeof(db.Position));
    position.back() = db.AtEnd ? 1 : 0;
    return position;
}

void CalendarDb::SetItemPosition(const ItemPosition& position) {
    RequireOpen(IsOpen());
    Impl& db = *impl_;
    if (position.size() != sizeof(db.Position) + 1 || position.back() > 1) {
        throw StoreError("Database error: not a position of this table");
    }
    db.StopIterating();
    std::memcpy(&db.Position, position.data(), sizeof(db.Position));
    db.AtEnd = position.back() == 1;
}

int CalendarDb::LoadSettings(ServerSettings& settings) {
    RequireOpen(IsOpen());
    Impl& db = *impl_;
    ServerSettings stored;
    if (!db.SettingsRow(&stored)) return 0;
    if (!stored.Password.empty()) {
        // A value that does not open with this user's key was written in
        // clear (by hand, or on another machine) and is used as it is.
        if (std::optional<std::string> clear = db.Secrets.Unprotect(stored.Password)) stored.Password = *clear;
    }
    settings = std::move(stored);
    return 1;
}

int CalendarDb::SaveSettings(const std::string& userName, const std::string& serverName, int serverPort,
                             const std::string& password) {
    RequireOpen(IsOpen());
    Impl& db = *impl_;
    const std::optional<std::int64_t> row = db.SettingsRow(nullptr);
    if (!row) return 0;
    const std::string stored = password.empty() ? std::string() : db.Secrets.Protect(password);
    db.StopIterating();
    BindText(db.UpdateSettings, 1, userName);
    BindText(db.UpdateSettings, 2, serverName);
    db.UpdateSettings.BindInt(3, serverPort);
    BindText(db.UpdateSettings, 4, stored);
    db.UpdateSettings.BindInt(5, *row);
    db.UpdateSettings.Run();
    return 1;
}

int CalendarDb::StampLastUpdate() {
    RequireOpen(IsOpen());
    Impl& db = *impl_;
    const std::optional<std::int64_t> row = db.SettingsRow(nullptr);
    if (!row) return 0;
    db.StopIterating();
    BindDate(db.UpdateLastUpdate, 1, clock_.Now());
    db.UpdateLastUpdate.BindInt(2, *row);
    db.UpdateLastUpdate.Run();
    return 1;
}

void CalendarDb::LoadUsers(UserEntryList& users) {
    RequireOpen(IsOpen());
    Impl& db = *impl_;
    users.RemoveAll();
    while (db.SelectUsers.Step()) {
        UserEntry entry;
        entry.UserName = db.SelectUsers.ColumnText(0);
        entry.UserID = db.SelectUsers.ColumnInt(1);
        users.Append(std::move(entry));
    }
    db.SelectUsers.Reset();
}

void CalendarDb::SaveUsers(const UserEntryList& users) {
    RequireOpen(IsOpen());
    Impl& db = *impl_;
    db.StopIterating();
    sql::Transaction transaction(db.Connection);
    db.DeleteUsers.Run();
    for (const UserEntry& entry : users) {
        BindText(db.InsertUser, 1, entry.UserName);
        db.InsertUser.BindInt(2, entry.UserID);
        db.InsertUser.Run();
    }
    transaction.Commit();
}

int CalendarDb::FindItem(const DateTime& index, ScheduleItem& item) {
    // Used by the synchronisation for each received item: served by the index
    // on Index, with its own statement so that the MySelf cursor stays put.
    RequireOpen(IsOpen());
    if (!index.IsValid()) return 0;
    sql::Statement& find = impl_->FindItemByIndex;
    const double halfSecond = 0.5 / 86400.0;
    find.BindDouble(1, index.DayCount() - halfSecond);
    find.BindDouble(2, index.DayCount() + halfSecond);
    int found = 0;
    while (find.Step()) {
        if (ReadDate(find, 20) == index) {
            ReadItem(find, item);
            found = 1;
            break;
        }
    }
    find.Reset();
    return found;
}

void CalendarDb::BeginItemBatch() {
    RequireOpen(IsOpen());
    impl_->StopIterating();
    impl_->Connection.Exec("SAVEPOINT item_batch");
}

void CalendarDb::EndItemBatch(bool keep) {
    RequireOpen(IsOpen());
    Impl& db = *impl_;
    db.StopIterating();
    if (keep) {
        try {
            db.Connection.Exec("RELEASE item_batch");
        } catch (const StoreError&) {
            // A commit that failed leaves the transaction open: drop it, so
            // that the writes that follow are not held back in it.
            db.Connection.RollbackIfOpen();
            throw;
        }
    } else {
        // The batch is the outermost transaction, so undoing it is a rollback;
        // the engine may have rolled back by itself already.
        db.Connection.RollbackIfOpen();
    }
}

}  // namespace vel
