// While one process has the store open, no other process gets in, and the
// attempt changes nothing in the file.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "StoreTestSupport.h"
#include "store/CalendarDb.h"

namespace vel {
namespace {

using test::ReadBytes;
using test::TempFolder;

enum ChildResult { Refused = 0, Opened = 1, OtherFailure = 2 };

// Opens the file in a forked child; the exit code says what happened there.
int OpenInAnotherProcess(const Clock& clock, const std::string& keyFolder, const std::string& path) {
    const pid_t child = fork();
    if (child == 0) {
        int code = OtherFailure;
        try {
            CalendarDb db(clock, keyFolder);
            code = db.OpenExisting(path) == 1 ? Opened : OtherFailure;
        } catch (const StoreError&) {
            code = Refused;
        } catch (...) {
        }
        ::_exit(code);
    }
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

TEST(ExclusiveOpenTest, SecondProcessIsRefusedAndTouchesNothing) {
    TempFolder folder;
    FixedClock clock(MakeDateTime(2005, 8, 15, 9, 0, 0));
    const std::string path = folder.File("user1.mdb");
    CalendarDb db(clock, folder.File("config"));
    ASSERT_EQ(db.CreateNew(path), 1);
    db.InsertItem(test::MakeItem(MakeDate(2005, 8, 1), MakeDate(2005, 8, 1), MakeDate(2005, 8, 1)));

    const std::string mdb = ReadBytes(path);
    const std::string wal = ReadBytes(path + "-wal");
    struct stat before {};
    ASSERT_EQ(::stat(path.c_str(), &before), 0);

    EXPECT_EQ(OpenInAnotherProcess(clock, folder.File("config"), path), Refused);

    EXPECT_EQ(ReadBytes(path), mdb);
    EXPECT_EQ(ReadBytes(path + "-wal"), wal);
    struct stat after {};
    ASSERT_EQ(::stat(path.c_str(), &after), 0);
    EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
    EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);

    // Other clients of the engine are kept out as well.
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open_v2(path.c_str(), &other, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    EXPECT_NE(sqlite3_exec(other, "SELECT count(*) FROM MySelf", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(other);

    // The holder goes on working; once it closes, the file is free again.
    EXPECT_EQ(db.InsertItem(test::MakeItem(MakeDate(2005, 8, 2), MakeDate(2005, 8, 2), MakeDate(2005, 8, 2))), 1);
    db.CloseAll();
    EXPECT_EQ(OpenInAnotherProcess(clock, folder.File("config"), path), Opened);
}

}  // namespace
}  // namespace vel
