// Starting real programs: the notifier's texts reach it untouched, a missing
// notifier or program is reported, documents go to xdg-open, and started
// programs are collected once they end.
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>

#include "DispatcherTestSupport.h"
#include "app/AlarmDispatcher.h"
#include "app/GlobalState.h"
#include "app/ItemProgram.h"
#include "app/ProcessLauncher.h"
#include "model/Clock.h"
#include "view/ItemLists.h"

namespace vel {
namespace {

using test::HookedUi;
using test::RecordingLauncher;
using test::TempFolder;
namespace fs = std::filesystem;

// Each test gets a fresh store in a temporary folder and a clock fixed at 09:50 on the period
// date, and builds its own launcher, either a RecordingLauncher or a real PosixSpawnLauncher.
class ProgramStartTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The notifier is looked for in ProgramFolder, so the first test can put its VelAlarm
        // recorder script in the temporary folder.
        state.ProgramFolder = folder.Path();
        state.PeriodDate = MakeDate(2005, 8, 20);
        ASSERT_EQ(state.Db.CreateNew(folder.File("user1.mdb")), 1);
        // Started programs receive resolved paths, so expectations are built from the canonical
        // form of the folder rather than the path as given.
        real = fs::canonical(folder.Path()).string();
    }
    // The alarm time, 09:50, equals the fixture clock, so a single Tick gives this item.
    ScheduleItem DueAlarm(const std::string& subject) {
        ScheduleItem item = test::MakeItem(MakeDateTime(2005, 8, 1, 8, 0, 0), MakeDateTime(2005, 8, 20, 10, 0, 0),
                                           MakeDateTime(2005, 8, 20, 11, 0, 0), subject);
        item.Alarm = 600;
        item.AlarmTime = MakeDateTime(2005, 8, 20, 9, 50, 0);
        return item;
    }
    // The alarm is switched off so that only the Execute text matters; "program@file" names the
    // program and the one file handed to it.
    ScheduleItem WithExecute(const std::string& execute) {
        ScheduleItem item = DueAlarm("p");
        item.Alarm = NoAlarm;
        item.Execute = execute;
        return item;
    }

    TempFolder folder;
    std::string real;  // the folder's real path
    FixedClock clock{MakeDateTime(2005, 8, 20, 9, 50, 0)};
    HookedUi ui;
    GlobalState state{clock, ui, folder.Path()};
};

TEST_F(ProgramStartTest, NotifierGetsEachTextAsOneUnchangedArgument) {
    const std::string out = folder.File("args.out");
    test::WriteArgRecorder(folder.File("VelAlarm"), out);
    // The texts are full of shell metacharacters. The notifier is started without a shell, so each
    // text reaches it as one unchanged argument, and the $(touch ...) never runs, which the check
    // on "pwned" confirms.
    ScheduleItem item = DueAlarm("会議 \"A&B\" 'x' $(touch " + folder.File("pwned") + ") ; `id` | y *");
    item.Place = "  two  blanks  ";
    item.Desc = "$HOME \\ %s";
    ASSERT_EQ(state.Db.InsertItem(item), 1);
    RebuildItemLists(state);

    PosixSpawnLauncher launcher;
    AlarmDispatcher dispatcher(state, launcher);
    dispatcher.Tick();
    EXPECT_TRUE(ui.Messages.empty());

    const std::vector<std::string> lines = test::WaitForLines(out);
    // The recorder writes the count of arguments after the program name first (8 here), then one
    // line per argument.
    EXPECT_EQ(lines, (std::vector<std::string>{"8", "-S", item.Subject, "-T",
                                               "2005/08/20 10:00:00 - 2005/08/20 11:00:00", "-P", item.Place, "-D",
                                               item.Desc}));
    EXPECT_FALSE(fs::exists(folder.File("pwned")));

    // The ended notifier is collected: no zombie stays behind.
    for (int i = 0; i < 500 && launcher.RunningCount() > 0; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        // The loop polls up to 500 times at 10 ms, about five seconds, letting ReapExited collect
        // the ended child before the count is checked.
        launcher.ReapExited();
    }
    EXPECT_EQ(launcher.RunningCount(), 0u);
}

TEST_F(ProgramStartTest, MissingNotifierIsENOENTAndTheAlarmIsOff) {
    const ScheduleItem item = DueAlarm("会議");
    ASSERT_EQ(state.Db.InsertItem(item), 1);
    RebuildItemLists(state);
    // No VelAlarm exists in the program folder here, so the real spawn fails with ENOENT. The
    // alarm is still switched off in the store.
    AlarmDispatcher dispatcher(state);  // as the window makes it: posix_spawn
    dispatcher.Tick();
    EXPECT_EQ(ui.Messages, (std::vector<std::string>{"アラームが実行できません (ENOENT)"}));
    ScheduleItem stored;
    ASSERT_EQ(state.Db.FindItem(item.Index, stored), 1);
    EXPECT_EQ(stored.Alarm, NoAlarm);
}

TEST_F(ProgramStartTest, FailureMessagesByErrorCode) {
    struct Case {
        int code;
        const char* message;  // empty: none, and the document is opened instead
    };
    const Case cases[] = {
        {E2BIG, "プログラムの指定が長すぎます (E2BIG)"},
        {EINVAL, "指定のプログラムを実行できません (EINVAL)"},
        {ENOENT, "指定のプログラムまたはファイルが見つかりません (ENOENT)"},
        {ENOMEM, "メモリ不足のため指定のプログラムを実行できません (ENOMEM)"},
        {EPERM, "指定のプログラムが実行できません (1)"},
        {ENOEXEC, ""},
        {EACCES, ""},
    };
    for (const Case& c : cases) {
        RecordingLauncher launcher;
        // Calls made through PATH (the xdg-open fallback) succeed. The direct start gets the
        // case's code.
        launcher.Answer = [&](const RecordingLauncher::Call& call) { return call.fromPath ? 0 : c.code; };
        ui.Messages.clear();
        RunItemProgram(state, launcher, WithExecute("/nowhere/prog@/nowhere/file"));
        ASSERT_FALSE(launcher.Calls.empty());
        // argv[0] is the program's base name, and the part after "@" is its only argument.
        EXPECT_EQ(launcher.Calls[0].argv, (std::vector<std::string>{"prog", "/nowhere/file"})) << c.code;
        // For ENOEXEC and EACCES no message is shown. Instead the program path alone is opened
        // with xdg-open and the file argument is dropped. EPERM has no named text, so its number,
        // 1, appears.
        if (*c.message) {
            EXPECT_EQ(ui.Messages, std::vector<std::string>{c.message});
            EXPECT_EQ(launcher.Calls.size(), 1u);
        } else {
            EXPECT_TRUE(ui.Messages.empty()) << c.code;
            ASSERT_EQ(launcher.Calls.size(), 2u) << c.code;
            EXPECT_TRUE(launcher.Calls[1].fromPath);
            EXPECT_EQ(launcher.Calls[1].path, "xdg-open");
            EXPECT_EQ(launcher.Calls[1].argv, (std::vector<std::string>{"xdg-open", "/nowhere/prog"}));
        }
    }
    // The opener's own failure is not reported.
    RecordingLauncher failing;
    // EACCES on both calls: the first sends the flow to xdg-open, and xdg-open's own failure is
    // then swallowed.
    failing.Answer = [](const RecordingLauncher::Call&) { return EACCES; };
    ui.Messages.clear();
    RunItemProgram(state, failing, WithExecute("/nowhere/doc"));
    EXPECT_EQ(failing.Calls.size(), 2u);
    EXPECT_TRUE(ui.Messages.empty());
}

TEST_F(ProgramStartTest, DocumentsOpenThroughXdgOpen) {
    fs::create_directory(folder.File("bin"));
    const std::string out = folder.File("opened.out");
    test::WriteArgRecorder(folder.File("bin/xdg-open"), out);
    const char* path = std::getenv("PATH");
    // bin is put first on PATH so the xdg-open found by search is the recorder. "/usr/bin:/bin"
    // stands in when PATH is unset.
    test::ScopedEnv pathEnv("PATH", folder.File("bin") + ":" + (path ? path : "/usr/bin:/bin"));

    test::WriteBytes(folder.File("memo.txt"), "a document");  // not executable: EACCES
    test::WriteBytes(folder.File("data.bin"), std::string("\x01\x02\x03garbage", 10));
    fs::permissions(folder.File("data.bin"), fs::perms::owner_all);  // executable, no format: ENOEXEC

    PosixSpawnLauncher launcher;
    for (const char* name : {"memo.txt", "data.bin"}) {
        fs::remove(out);
        // Once the program itself is opened as a document, the file after "@" is dropped, and the
        // recorder sees only the document's real path.
        RunItemProgram(state, launcher, WithExecute(folder.File(name) + "@" + folder.File("other.txt")));
        EXPECT_EQ(test::WaitForLines(out), (std::vector<std::string>{"1", real + "/" + name})) << name;
    }
    EXPECT_TRUE(ui.Messages.empty());

    // A missing program is reported with ENOENT rather than handed to xdg-open.
    RunItemProgram(state, launcher, WithExecute(folder.File("absent")));
    EXPECT_EQ(ui.Messages, std::vector<std::string>{"指定のプログラムまたはファイルが見つかりません (ENOENT)"});
}

TEST_F(ProgramStartTest, ProgramGetsTheFilesRealPath) {
    const std::string out = folder.File("prog.out");
    test::WriteArgRecorder(folder.File("prog"), out);
    fs::create_directory(folder.File("docs"));
    test::WriteBytes(folder.File("docs/report.txt"), "r");
    fs::create_symlink(folder.File("docs"), folder.File("link"));

    PosixSpawnLauncher launcher;
    // The file is reached through the symlinked folder, yet the program receives the real docs
    // path.
    RunItemProgram(state, launcher, WithExecute(folder.File("link/../prog") + "@" + folder.File("link/report.txt")));
    EXPECT_EQ(test::WaitForLines(out), (std::vector<std::string>{"1", real + "/docs/report.txt"}));
    EXPECT_TRUE(ui.Messages.empty());
}

// Existing paths are resolved through "." and symlinks. A missing path and the empty string come
// back as written.
TEST(LongPathForm, RealPathOrTheTextAsWritten) {
    TempFolder folder;
    const std::string real = fs::canonical(folder.Path()).string();
    test::WriteBytes(folder.File("a.txt"), "a");
    fs::create_symlink(folder.File("a.txt"), folder.File("alias"));
    EXPECT_EQ(LongPathForm(folder.Path() + "/./a.txt"), real + "/a.txt");
    EXPECT_EQ(LongPathForm(folder.File("alias")), real + "/a.txt");
    EXPECT_EQ(LongPathForm(folder.File("missing/x")), folder.File("missing/x"));
    EXPECT_EQ(LongPathForm(""), "");
}

TEST(PosixSpawnLauncher, EndedChildrenAreCollected) {
    PosixSpawnLauncher launcher;
    // Three short-lived children are started through PATH. A missing program fails at once with
    // ENOENT instead of starting a child.
    for (int i = 0; i < 3; ++i) ASSERT_EQ(launcher.SpawnFromPath("true", {"true"}), 0);
    EXPECT_EQ(launcher.Spawn("/nonexistent/program", {"program"}), ENOENT);
    for (int i = 0; i < 500 && launcher.RunningCount() > 0; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        launcher.ReapExited();
    }
    EXPECT_EQ(launcher.RunningCount(), 0u);
}

}  // namespace
}  // namespace vel
