/*
 * Provides helpers that store tests share: a temporary folder, whole-file byte reading and
 * writing, a UserInterface that records messages, a ready-made item, and a raw sqlite connection.
 * A test usually takes file paths from TempFolder, lets the store write them, then checks the
 * result with ReadBytes or RawDb, which read the files without going through the store's own code.
 * RawDb can also prepare a file before the store opens it.
 */
#pragma once
// Shared pieces of the store tests: a private temporary folder per test, a
// user interface that records its messages, and a ready-made item.

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "app/UserInterface.h"
#include "model/Codes.h"
#include "model/ScheduleItem.h"

namespace vel::test {

// A folder with a unique name under the system temp directory, created on construction and removed
// with its contents on destruction.
class TempFolder {
public:
    TempFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "velstore-XXXXXX").string();
        // mkdtemp fills in the XXXXXX in place, so the pattern string itself becomes the path; if
        // creation fails, construction throws.
        if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
        path_ = pattern;
    }
    ~TempFolder() {
        std::error_code ignored;
        // The error_code overload keeps the destructor from throwing; a folder that cannot be
        // removed is left behind.
        std::filesystem::remove_all(path_, ignored);
    }
    // Not copyable, so only one object ever removes the folder.
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    // Only builds a path; nothing is created.
    std::string File(const std::string& name) const { return (path_ / name).string(); }
    std::string Path() const { return path_.string(); }

private:
    std::filesystem::path path_;
};

// The whole file as raw bytes; a missing file gives an empty string.
inline std::string ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void WriteBytes(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

// Keeps every text passed to ShowMessage in order for the test to inspect; connection-state and
// wait-cursor calls are ignored.
class RecordingUi final : public UserInterface {
public:
    void ShowMessage(const std::string& text) override { Messages.push_back(text); }
    void ShowConnectionState(const std::string&) override {}
    void SetWaitCursor(bool) override {}
    std::vector<std::string> Messages;
};

// A timed, non-repeating item identified by `index`.
inline ScheduleItem MakeItem(DateTime index, DateTime start, DateTime end, const std::string& subject = "予定") {
    // Updated starts equal to Index, and the item is marked SyncDone, with no alarm.
    ScheduleItem item;
    item.Index = index;
    item.Updated = index;
    item.SyncFlag = SyncDone;
    item.Subject = subject;
    item.Start = start;
    item.End = end;
    item.Alarm = NoAlarm;
    item.AlarmTime = NoNextAlarm();
    // The repeat range covers all of 2005.
    item.RepStart = MakeDate(2005, 1, 1);
    item.RepEnd = MakeDateTime(2005, 12, 31, 23, 59, 0);
    return item;
}

// A plain sqlite connection for looking at (or preparing) a file.
class RawDb {
public:
    // Opens read-write and creates the file if absent. A failure is recorded as a non-fatal test
    // failure rather than thrown, so the test carries on.
    explicit RawDb(const std::string& path) {
        if (sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK) {
            ADD_FAILURE() << "cannot open " << path;
        }
    }
    ~RawDb() { sqlite3_close(db_); }

    void Exec(const std::string& sql) {
        char* error = nullptr;
        // The engine's error text is added to the failure message; sqlite3_free accepts the null
        // left when there is no error.
        EXPECT_EQ(sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &error), SQLITE_OK) << (error ? error : "");
        sqlite3_free(error);
    }
    // Every row as texts, a null shown as "NULL".
    std::vector<std::vector<std::string>> Rows(const std::string& sql) {
        // Every column goes through sqlite3_column_text, so numbers come back in their text form
        // (a real as "38579.5242592593"). A failed prepare leaves `stmt` null, and the loop then
        // yields no rows.
        std::vector<std::vector<std::string>> rows;
        sqlite3_stmt* stmt = nullptr;
        EXPECT_EQ(sqlite3_prepare_v2(db_, sql.c_str(), -1, &stmt, nullptr), SQLITE_OK) << sqlite3_errmsg(db_);
        while (stmt != nullptr && sqlite3_step(stmt) == SQLITE_ROW) {
            std::vector<std::string> row;
            for (int c = 0; c < sqlite3_column_count(stmt); ++c) {
                const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, c));
                row.emplace_back(text ? text : "NULL");
            }
            rows.push_back(std::move(row));
        }
        sqlite3_finalize(stmt);
        return rows;
    }

private:
    sqlite3* db_ = nullptr;
};

}  // namespace vel::test
