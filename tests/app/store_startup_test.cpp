// Opening the store at start-up: creation, the refusal messages, the settings
// taken over, and the exclusive hold against a second instance.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "store/StoreTestSupport.h"
#include "app/GlobalState.h"
#include "app/StoreStartup.h"
#include "store/FileAccess.h"

namespace vel {
namespace {

using test::ReadBytes;
using test::RecordingUi;
using test::TempFolder;

// Refusals reach the UI as one of these prefixes followed directly by the store path, which is how
// the expected messages below are built.
const std::string kCannotOpen = "データーベースが開けません。";
const std::string kCannotCreate = "データーベースが作成できません。";

// Each test gets a fresh temporary folder, a clock fixed at 2005-08-15 09:00:00 and a UI that
// records every message; path names a store file that does not exist yet.
class StartupTest : public ::testing::Test {
protected:
    TempFolder folder;
    FixedClock clock{MakeDateTime(2005, 8, 15, 9, 0, 0)};
    RecordingUi ui;
    std::string path = folder.File("user1.mdb");
};

// With no file present, start-up creates the store without a message; the new store's settings
// then replace the state's, so the user name set beforehand comes back empty and the port is 0.
TEST_F(StartupTest, FirstStartCreatesTheFileAndLeavesTheUserNameEmpty) {
    GlobalState state(clock, ui, folder.File("config"));
    state.UserName = "user1";
    state.DataPath = path;
    ASSERT_TRUE(OpenStoreAtStartup(state));
    EXPECT_TRUE(ui.Messages.empty());
    EXPECT_TRUE(state.Db.IsOpen());
    EXPECT_TRUE(HasReadWriteAccess(path));
    EXPECT_EQ(state.UserName, "");
    EXPECT_EQ(state.ServerPort, 0);
}

TEST_F(StartupTest, LaterStartLoadsTheSettingsAndPurgesOldDeletions) {
    {
        // The store is built and filled in an inner scope so it is closed before start-up opens
        // the same file.
        CalendarDb db(clock, folder.File("config"));
        ASSERT_EQ(db.CreateNew(path), 1);
        db.SaveSettings("server-user", "host", 6000, "pw");
        // The one item is marked deleted and was last updated on 2005-06-01, over two months
        // before the fixed clock; start-up purges it, so FirstItem returning 0 means no item is
        // left.
        ScheduleItem old = test::MakeItem(MakeDate(2005, 1, 1), MakeDate(2005, 1, 2), MakeDate(2005, 1, 2));
        old.SyncFlag = SyncDeleted;
        old.Updated = MakeDate(2005, 6, 1);
        db.InsertItem(old);
    }
    GlobalState state(clock, ui, folder.File("config"));
    state.UserName = "user1";
    state.DataPath = path;
    ASSERT_TRUE(OpenStoreAtStartup(state));
    EXPECT_EQ(state.UserName, "server-user");
    EXPECT_EQ(state.ServerName, "host");
    EXPECT_EQ(state.ServerPort, 6000);
    EXPECT_EQ(state.Password, "pw");
    ScheduleItem item;
    EXPECT_EQ(state.Db.FirstItem(item), 0);
}

TEST_F(StartupTest, ReadOnlyFileIsNotOpenedAndCreationFails) {
    {
        CalendarDb db(clock, folder.File("config"));
        ASSERT_EQ(db.CreateNew(path), 1);
    }
    // Read-only permissions keep the existing store from opening; only kCannotCreate is reported,
    // and the unchanged bytes show the file was not rewritten.
    ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
    const std::string before = ReadBytes(path);
    GlobalState state(clock, ui, folder.File("config"));
    state.DataPath = path;
    EXPECT_FALSE(OpenStoreAtStartup(state));
    EXPECT_EQ(ui.Messages, std::vector<std::string>{kCannotCreate + path});
    EXPECT_FALSE(state.Db.IsOpen());
    EXPECT_EQ(ReadBytes(path), before);
}

// Both failures share one state and one UI, so the messages pile up in call order: a missing
// folder gives kCannotCreate, while a file that exists but holds no store gives kCannotOpen.
TEST_F(StartupTest, MissingFolderAndDamagedFileEndTheStart) {
    GlobalState state(clock, ui, folder.File("config"));
    state.DataPath = folder.File("no/such/user1.mdb");
    EXPECT_FALSE(OpenStoreAtStartup(state));

    // 4096 filler bytes that do not form a store.
    test::WriteBytes(path, std::string(4096, '\x5a'));
    state.DataPath = path;
    EXPECT_FALSE(OpenStoreAtStartup(state));
    EXPECT_EQ(ui.Messages, (std::vector<std::string>{kCannotCreate + folder.File("no/such/user1.mdb"),
                                                     kCannotOpen + path}));
}

// Runs the start-up in a forked child against the same file; the exit code
// says what happened there.
int StartInAnotherProcess(const Clock& clock, const std::string& keyFolder, const std::string& path) {
    // Exit codes: 1 when the child started, 0 when it was refused with exactly kCannotOpen plus
    // the path, and 2 when it was refused with any other messages; the parent returns -1 if fork
    // or waitpid fails or the child did not exit normally.
    const pid_t child = fork();
    if (child == 0) {
        // The child builds its own UI and state so its messages are checked apart from the
        // parent's recorder; it leaves through _exit so the parent's inherited exit handlers and
        // buffers do not run a second time.
        RecordingUi childUi;
        GlobalState state(clock, childUi, keyFolder);
        state.DataPath = path;
        const bool started = OpenStoreAtStartup(state);
        int code = started ? 1 : 0;
        if (!started && childUi.Messages != std::vector<std::string>{kCannotOpen + path}) code = 2;
        ::_exit(code);
    }
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

// The first instance keeps the store open while a second process tries the same file and is
// refused; once CloseAll releases the file, a new attempt starts.
TEST_F(StartupTest, SecondInstanceEndsWithTheOpenMessage) {
    GlobalState first(clock, ui, folder.File("config"));
    first.DataPath = path;
    ASSERT_TRUE(OpenStoreAtStartup(first));
    EXPECT_EQ(StartInAnotherProcess(clock, folder.File("config"), path), 0);
    // The first instance goes on working; once it closes, the file is free.
    EXPECT_EQ(first.Db.InsertItem(test::MakeItem(MakeDate(2005, 8, 2), MakeDate(2005, 8, 2), MakeDate(2005, 8, 2))),
              1);
    first.Db.CloseAll();
    EXPECT_EQ(StartInAnotherProcess(clock, folder.File("config"), path), 1);
}

}  // namespace
}  // namespace vel
