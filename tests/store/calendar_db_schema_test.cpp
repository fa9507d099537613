// The database file as other tools see it: tables, columns, types and the
// settings row of a new file, and how damaged or foreign files are met.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "StoreTestSupport.h"
#include "store/CalendarDb.h"

namespace vel {
namespace {

using test::RawDb;
using test::ReadBytes;
using test::TempFolder;
using test::WriteBytes;

using Columns = std::vector<std::pair<std::string, std::string>>;

Columns ColumnsOf(RawDb& raw, const std::string& table) {
    Columns columns;
    for (const auto& row : raw.Rows("PRAGMA table_info(\"" + table + "\")")) columns.emplace_back(row[1], row[2]);
    return columns;
}

// Each test gets a fresh temporary folder, a clock frozen at 2005-08-15 09:00, and a database path
// inside that folder.
class SchemaTest : public ::testing::Test {
protected:
    TempFolder folder;
    FixedClock clock{MakeDateTime(2005, 8, 15, 9, 0, 0)};
    std::string path = folder.File("user1.mdb");
};

TEST_F(SchemaTest, NewFileHasTheThreeTablesWithTheirColumnsAndOneSettingsRow) {
    {
        // The store lives in its own scope, so it is gone before RawDb opens the same file.
        CalendarDb db(clock, folder.File("keys"));
        ASSERT_EQ(db.CreateNew(path), 1);
        EXPECT_TRUE(db.IsOpen());
    }
    RawDb raw(path);
    // Ordering sqlite_master by rowid gives creation order, so the tables must be made in the
    // order System, UserList, MySelf.
    EXPECT_EQ(raw.Rows("SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY rowid"),
              (std::vector<std::vector<std::string>>{{"System"}, {"UserList"}, {"MySelf"}}));
    // The one index serves lookups by Index; nothing else is in the file.
    EXPECT_EQ(raw.Rows("SELECT name, tbl_name FROM sqlite_master WHERE type <> 'table'"),
              (std::vector<std::vector<std::string>>{{"MySelfByIndex", "MySelf"}}));

    // Declared types count as well as names and order, so a column that is renamed, moved or
    // retyped fails here.
    EXPECT_EQ(ColumnsOf(raw, "System"), (Columns{{"Version", "TEXT"},
                                                 {"UserName", "TEXT"},
                                                 {"ServerName", "TEXT"},
                                                 {"ServerPort", "INTEGER"},
                                                 {"Password", "TEXT"},
                                                 {"LastUpdate", "REAL"}}));
    EXPECT_EQ(ColumnsOf(raw, "UserList"), (Columns{{"UserName", "TEXT"}, {"UserID", "INTEGER"}}));
    EXPECT_EQ(ColumnsOf(raw, "MySelf"),
              (Columns{{"UserID", "INTEGER"},  {"Subject", "TEXT"},    {"Place", "TEXT"},      {"Execute", "TEXT"},
                       {"Type", "INTEGER"},    {"Private", "INTEGER"}, {"Updated", "REAL"},    {"Start", "REAL"},
                       {"End", "REAL"},        {"Alarm", "INTEGER"},   {"AlarmTime", "REAL"},  {"Desc", "TEXT"},
                       {"Color", "INTEGER"},   {"RepType", "INTEGER"}, {"RepX", "INTEGER"},    {"RepY", "INTEGER"},
                       {"RepZ", "INTEGER"},    {"RepStart", "REAL"},   {"RepEnd", "REAL"},     {"Index", "REAL"},
                       {"SyncFlag", "INTEGER"}, {"Attr1", "TEXT"},     {"Attr2", "TEXT"},      {"Attr3", "TEXT"},
                       {"Attr4", "TEXT"},      {"Attr5", "TEXT"}}));

    // typeof shows storage classes. The three text settings start as NULL rather than empty text,
    // the port as integer 0, and LastUpdate as the real 36526.0, which the settings tests load as
    // 2000-01-01.
    EXPECT_EQ(raw.Rows("SELECT Version, typeof(UserName), typeof(ServerName), ServerPort, typeof(ServerPort), "
                       "typeof(Password), LastUpdate, typeof(LastUpdate) FROM System"),
              (std::vector<std::vector<std::string>>{
                  {"1.00", "null", "null", "0", "integer", "null", "36526.0", "real"}}));
    EXPECT_EQ(raw.Rows("SELECT count(*) FROM UserList")[0][0], "0");
    EXPECT_EQ(raw.Rows("SELECT count(*) FROM MySelf")[0][0], "0");
}

TEST_F(SchemaTest, CreateRefusesAPresentFileAndAMissingFolder) {
    // A refused creation must leave an existing file byte for byte as it was, and the store
    // closed.
    WriteBytes(path, "keep me");
    CalendarDb db(clock, folder.File("keys"));
    EXPECT_THROW(db.CreateNew(path), StoreError);
    EXPECT_EQ(ReadBytes(path), "keep me");
    EXPECT_FALSE(db.IsOpen());
    // Creation is also refused when the folder is missing, and OpenExisting refuses a file that is
    // not there rather than creating it.
    EXPECT_THROW(db.CreateNew(folder.File("missing/user1.mdb")), StoreError);
    EXPECT_THROW(db.OpenExisting(folder.File("absent.mdb")), StoreError);
}

TEST_F(SchemaTest, DamagedFileRaisesStoreErrorAndStaysAsItWas) {
    std::string garbage;
    // 8192 bytes from a fixed formula, so the content is the same on each run and can be compared
    // after the failed open.
    for (int i = 0; i < 8192; ++i) garbage.push_back(static_cast<char>((i * 7919) % 251));
    WriteBytes(path, garbage);
    CalendarDb db(clock, folder.File("keys"));
    EXPECT_THROW(db.OpenExisting(path), StoreError);
    EXPECT_FALSE(db.IsOpen());
    EXPECT_EQ(ReadBytes(path), garbage);
    // Every operation on a store that is not open raises too.
    ScheduleItem item;
    // A default ScheduleItem is enough: reads and writes both throw before the item matters.
    EXPECT_THROW(db.FirstItem(item), StoreError);
    EXPECT_THROW(db.InsertItem(item), StoreError);
}

TEST_F(SchemaTest, FileWithoutItsTablesIsNotOpened) {
    {
        RawDb raw(path);
        // Only a one-column System table exists; UserList and MySelf are absent, so opening fails
        // and the store stays closed.
        raw.Exec("CREATE TABLE System (Version TEXT)");
    }
    CalendarDb db(clock, folder.File("keys"));
    EXPECT_THROW(db.OpenExisting(path), StoreError);
    EXPECT_FALSE(db.IsOpen());
}

TEST_F(SchemaTest, FileWrittenByOtherToolsOpensAndReadsByTheRules) {
    // Made without this program: another Version, no index, loose values.
    {
        RawDb raw(path);
        raw.Exec(
            "CREATE TABLE System (Version TEXT, UserName TEXT, ServerName TEXT, ServerPort INTEGER, Password TEXT, "
            "LastUpdate REAL);"
            "INSERT INTO System VALUES ('9.99', 'u', 's', 80, 'pw', 36526.0);"
            "CREATE TABLE UserList (UserName TEXT, UserID INTEGER);"
            "CREATE TABLE MySelf (UserID INTEGER, Subject TEXT, Place TEXT, Execute TEXT, Type INTEGER, "
            "Private INTEGER, Updated REAL, Start REAL, \"End\" REAL, Alarm INTEGER, AlarmTime REAL, \"Desc\" TEXT, "
            "Color INTEGER, RepType INTEGER, RepX INTEGER, RepY INTEGER, RepZ INTEGER, RepStart REAL, RepEnd REAL, "
            "\"Index\" REAL, SyncFlag INTEGER, Attr1 TEXT, Attr2 TEXT, Attr3 TEXT, Attr4 TEXT, Attr5 TEXT);"
            // Start is text that is no date; Index is a whole day count a
            // hair off; the integer columns are null.
            "INSERT INTO MySelf (Subject, Start, \"End\", \"Index\") VALUES ('手書き', 'tomorrow', 38579, "
            "38579.0000000001);");
    }
    CalendarDb db(clock, folder.File("keys"));
    // Opening succeeds despite the Version '9.99' and the missing MySelfByIndex index.
    ASSERT_EQ(db.OpenExisting(path), 1);
    ScheduleItem item;
    // Type is preset to 7 so the check after FirstItem shows that a NULL integer column is read as
    // 0 rather than left alone.
    item.Type = 7;
    ASSERT_EQ(db.FirstItem(item), 1);
    EXPECT_EQ(item.Subject, "手書き");
    EXPECT_EQ(item.Place, "");
    // The text 'tomorrow' in Start gives an invalid date-time instead of an error, just as the
    // NULL Place reads as empty text.
    EXPECT_FALSE(item.Start.IsValid());
    // The integer 38579 in End and the real 38579.0000000001 in Index both read as 2005-08-15, so
    // the tiny stored difference is dropped on reading.
    EXPECT_EQ(item.End, MakeDate(2005, 8, 15));
    EXPECT_EQ(item.Index, MakeDate(2005, 8, 15));
    EXPECT_EQ(item.Type, 0);
    EXPECT_FALSE(item.Updated.IsValid());
    // The lookup finds the row by the date-time it reads as.
    item.Subject = "changed";
    // UpdateItem answers 1 here even though the stored Index is not exactly the value it reads as.
    EXPECT_EQ(db.UpdateItem(item), 1);
    ServerSettings settings;
    ASSERT_EQ(db.LoadSettings(settings), 1);
    EXPECT_EQ(settings.UserName, "u");
    EXPECT_EQ(settings.ServerPort, 80);
}

TEST_F(SchemaTest, EmptyFileLeftByAnInterruptedCreationIsCompletedOnOpen) {
    // A zero-byte file is what an interrupted creation leaves. Opening it builds the tables and
    // the settings row, whose LastUpdate is the same 2000-01-01 that a new file gets.
    WriteBytes(path, "");
    CalendarDb db(clock, folder.File("keys"));
    ASSERT_EQ(db.OpenExisting(path), 1);
    ServerSettings settings;
    ASSERT_EQ(db.LoadSettings(settings), 1);
    EXPECT_EQ(settings.LastUpdate, MakeDate(2000, 1, 1));
}

TEST_F(SchemaTest, CloseAllIsIdempotentAndTheFileReopens) {
    CalendarDb db(clock, folder.File("keys"));
    ASSERT_EQ(db.CreateNew(path), 1);
    // A second CloseAll on an already closed store must neither throw nor keep the file from
    // reopening.
    db.CloseAll();
    db.CloseAll();
    EXPECT_FALSE(db.IsOpen());
    ASSERT_EQ(db.OpenExisting(path), 1);
    EXPECT_TRUE(db.IsOpen());
}

}  // namespace
}  // namespace vel
