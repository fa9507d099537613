// Start-up work before the window: the program folder, the login name, the
// XDG folders, DataPath, the first values of the state, and the whole
// sequence with a store that opens and one that cannot.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "app/GlobalState.h"
#include "app/Startup.h"
#include "store/StoreTestSupport.h"

namespace vel {
namespace {

using test::RecordingUi;
using test::TempFolder;

namespace fs = std::filesystem;

// Sets or clears an environment variable for the life of the object.
class ScopedEnv {
public:
    ScopedEnv(const char* name, std::optional<std::string> value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        if (value) {
            setenv(name, value->c_str(), 1);
        } else {
            unsetenv(name);
        }
    }
    ~ScopedEnv() {
        if (old_) {
            setenv(name_, old_->c_str(), 1);
        } else {
            unsetenv(name_);
        }
    }

private:
    const char* name_;
    std::optional<std::string> old_;
};

bool IsFolder(const std::string& path) { return fs::is_directory(path); }

TEST(LoginNameTest, FirstUsableSourceWinsAndDefaultIsTheLastResort) {
    struct Case {
        const char* passwd;
        const char* logname;
        const char* user;
        const char* expected;
    };
    const Case cases[] = {
        {"user1", "other", "third", "user1"},
        {nullptr, "other", "third", "other"},
        {"", "", "third", "third"},
        {nullptr, nullptr, nullptr, "Default"},
        {"", "", "", "Default"},
        // A name that would leave the data folder is not used as a file name.
        {"../evil", "a/b", nullptr, "Default"},
        {"..", ".", "user2", "user2"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ChooseLoginName(c.passwd, c.logname, c.user), c.expected)
            << (c.passwd ? c.passwd : "(null)") << " / " << (c.logname ? c.logname : "(null)") << " / "
            << (c.user ? c.user : "(null)");
    }
    EXPECT_FALSE(LoginName().empty());
}

TEST(ProgramFolderTest, FolderOfTheRunningProgramFile) {
    EXPECT_EQ(FolderOfPath("/opt/velmora/VelDesk"), "/opt/velmora");
    EXPECT_EQ(FolderOfPath("/VelDesk"), "/");
    EXPECT_EQ(FolderOfPath("VelDesk"), ".");
    // This test program is the running program file.
    EXPECT_TRUE(fs::exists(RunningProgramFolder() + "/app_tests"));
}

class StartupPathsTest : public ::testing::Test {
protected:
    TempFolder home;
    ScopedEnv homeEnv{"HOME", home.File("")};
    ScopedEnv dataEnv{"XDG_DATA_HOME", std::nullopt};
    ScopedEnv configEnv{"XDG_CONFIG_HOME", std::nullopt};
    FixedClock clock{MakeDateTime(2005, 8, 15, 9, 41, 27)};
    RecordingUi ui;
};

TEST_F(StartupPathsTest, FoldersAndDataPathUnderTheHomeFolderByDefault) {
    GlobalState state(clock, ui, KeyFolder());
    PrepareStartupState(state);

    const std::string folder = home.File(".local/share/Velstead/VelTime");
    EXPECT_TRUE(IsFolder(folder));
    EXPECT_TRUE(IsFolder(home.File(".config/Velstead/VelTime")));
    EXPECT_EQ(state.UserName, LoginName());
    EXPECT_EQ(state.DataPath, folder + "/" + LoginName() + ".mdb");
    EXPECT_EQ(KeyFolder(), home.File(".config/Velstead/VelTime"));
    // The user's own folders are private to the user.
    struct stat info {};
    ASSERT_EQ(stat(folder.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
}

TEST_F(StartupPathsTest, XdgVariablesChooseTheBaseFoldersWhenAbsolute) {
    TempFolder data;
    TempFolder config;
    {
        ScopedEnv d("XDG_DATA_HOME", data.File("share"));
        ScopedEnv c("XDG_CONFIG_HOME", config.File("conf"));
        GlobalState state(clock, ui, KeyFolder());
        PrepareStartupState(state);
        EXPECT_EQ(state.DataPath, data.File("share/Velstead/VelTime/" + LoginName() + ".mdb"));
        EXPECT_TRUE(IsFolder(data.File("share/Velstead/VelTime")));
        EXPECT_TRUE(IsFolder(config.File("conf/Velstead/VelTime")));
    }
    {
        // A relative value is not a base folder: the default applies.
        ScopedEnv d("XDG_DATA_HOME", "relative/share");
        EXPECT_EQ(DataFolder(), home.File(".local/share/Velstead/VelTime"));
    }
}

TEST_F(StartupPathsTest, FirstValuesOfTheState) {
    GlobalState state(clock, ui, KeyFolder());
    state.FirstHour = 3;
    state.ViewMode = ViewDay;
    state.OwnSelection = 2;
    state.OtherSelection = 4;
    state.OtherUsersStale = 0;
    state.LastConnectFailure = MakeDate(2005, 1, 1);
    PrepareStartupState(state);

    EXPECT_EQ(state.CurrentDate, MakeDate(2005, 8, 15));
    EXPECT_EQ(state.PeriodDate, MakeDate(2005, 8, 15));
    EXPECT_EQ(state.FirstHour, 9);
    EXPECT_EQ(state.ViewMode, ViewMonth);
    EXPECT_EQ(state.OwnSelection, -1);
    EXPECT_EQ(state.OtherSelection, -1);
    EXPECT_EQ(state.OtherUsersStale, 1);
    EXPECT_EQ(state.LastConnectFailure, MakeDate(2000, 8, 15));
    EXPECT_EQ(state.DrawEnabled, 0);
    EXPECT_EQ(state.ProgramFolder, RunningProgramFolder());
}

TEST_F(StartupPathsTest, RunStartupOpensTheStoreAndEnablesPainting) {
    GlobalState state(clock, ui, KeyFolder());
    ASSERT_TRUE(RunStartup(state));
    EXPECT_TRUE(ui.Messages.empty());
    EXPECT_TRUE(fs::exists(state.DataPath));
    EXPECT_TRUE(state.Db.IsOpen());
    EXPECT_EQ(state.DrawEnabled, 1);
    // A new database names no server user: the program stays offline.
    EXPECT_EQ(state.UserName, "");
    EXPECT_EQ(state.Online, 0);
}

TEST_F(StartupPathsTest, DataFolderThatCannotBeMadeEndsTheStartWithTheCreateMessage) {
    // A plain file where the data folder should be: no folder can be made.
    test::WriteBytes(home.File("blocker"), "x");
    ScopedEnv d("XDG_DATA_HOME", home.File("blocker/share"));
    GlobalState state(clock, ui, KeyFolder());
    EXPECT_FALSE(RunStartup(state));
    ASSERT_EQ(ui.Messages.size(), 1u);
    EXPECT_EQ(ui.Messages[0], "データーベースが作成できません。" + state.DataPath);
    EXPECT_EQ(state.DrawEnabled, 0);
    EXPECT_FALSE(state.Db.IsOpen());
}

}  // namespace
}  // namespace vel
