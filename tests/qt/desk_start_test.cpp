// VelDesk's start as a whole: a second start for the same user while the
// first runs, and a start against a running schedule server.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QLabel>
#include <QTest>
#include <chrono>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/GlobalState.h"
#include "app/Startup.h"
#include "app/qt/CCalenderApp.h"
#include "app/qt/CMainFrame.h"
#include "app/qt/QtUserInterface.h"
#include "net/ServerLink.h"
#include "qt/ModalCatcher.h"

// posix_spawn passes the test's own environment to the server.
extern char** environ;

namespace vel {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Assumes the running application object is a CCalenderApp.
CCalenderApp& App() { return *static_cast<CCalenderApp*>(QCoreApplication::instance()); }

// VEL_BIN_DIR is set by the build and gives the server binary's folder.
const std::string kServer = VEL_BIN_DIR "/velserver";

// The built velserver with its standard input and output on pipes.
class ServerProcess {
public:
    explicit ServerProcess(std::vector<std::string> args) {
        int in[2], out[2];
        // Close-on-exec keeps the extra pipe ends out of the child; dup2 onto 0 and 1 gives the
        // child its own copies without that flag.
        if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, in[0], 0);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        // The binary's path becomes argv[0]; argv points into args, which outlives the spawn call.
        args.insert(args.begin(), kServer);
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        const int rc = posix_spawn(&pid_, kServer.c_str(), &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        ::close(in[0]);
        ::close(out[1]);
        in_ = in[1];
        out_ = out[0];
        if (rc != 0) throw std::runtime_error("cannot start velserver");
    }
    ~ServerProcess() {
        // Closing the input first gives the server end of input before SIGTERM and waitpid reap
        // it.
        CloseInput();
        ::close(out_);
        // After Wait, pid_ is -1, so an exited process is not signalled again.
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            ::waitpid(pid_, nullptr, 0);
        }
    }

    void Send(const std::string& text) {
        [[maybe_unused]] const ssize_t n = ::write(in_, text.data(), text.size());
        // Closing right after the text gives the child end of input, so one Send per process.
        CloseInput();
    }
    int Wait() {
        CloseInput();
        int status = 0;
        ::waitpid(pid_, &status, 0);
        pid_ = -1;
        // The exit code, or -1 if a signal ended the process.
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    // The first line of its standard output, waiting at most five seconds.
    std::string FirstLine() {
        std::string line;
        const auto deadline = std::chrono::steady_clock::now() + 5s;
        char c = 0;
        while (std::chrono::steady_clock::now() < deadline) {
            pollfd p{out_, POLLIN, 0};
            // Poll in 50 ms steps and read one byte at a time, so nothing past the newline is
            // consumed; end of stream or a read error ends the line early.
            if (::poll(&p, 1, 50) <= 0) continue;
            if (::read(out_, &c, 1) != 1 || c == '\n') break;
            line += c;
        }
        return line;
    }

private:
    void CloseInput() {
        if (in_ >= 0) ::close(in_);
        in_ = -1;
    }
    pid_t pid_ = -1;
    int in_ = -1;
    int out_ = -1;
};

ScheduleItem PendingItem(const std::string& subject, const DateTime& start, const DateTime& index) {
    // A pending item whose Updated equals its Index, with no alarm and no repetition.
    ScheduleItem item;
    item.Index = index;
    item.Updated = index;
    item.SyncFlag = SyncPending;
    item.Subject = subject;
    item.Start = start;
    item.End = start + MakeSpan(0, 1, 0, 0);
    item.Alarm = NoAlarm;
    item.AlarmTime = NoNextAlarm();
    item.RepStart = DateTime::MakeNull();
    item.RepEnd = DateTime::MakeNull();
    return item;
}

// A linear search of the visible list by subject.
bool Lists(const ItemList& list, const std::string& subject) {
    for (const ScheduleItem& item : list) {
        if (item.Subject == subject) return true;
    }
    return false;
}

TEST(DeskStart, SecondStartForTheSameUserCannotOpenTheDatabase) {
    FixedClock clock{MakeDateTime(2005, 8, 15, 10, 30, 0)};
    QtUserInterface firstUi;
    GlobalState first(clock, firstUi, KeyFolder());
    // The first start holds the database open for the rest of the test.
    const auto running = App().InitInstance(first, firstUi);
    ASSERT_NE(running, nullptr);

    QtUserInterface secondUi;
    GlobalState second(clock, secondUi, KeyFolder());
    // The catcher answers the error box, so the blocking second start can return.
    test::ModalCatcher catcher;
    const auto refused = App().InitInstance(second, secondUi);

    EXPECT_EQ(refused, nullptr);
    ASSERT_EQ(catcher.Seen.size(), 1u);
    // The message names the path the first start holds.
    EXPECT_EQ(catcher.Seen[0].Text, "データーベースが開けません。" + first.DataPath);
    // The first one goes on with its database.
    EXPECT_TRUE(first.Db.IsOpen());
    EXPECT_TRUE(running->isVisible());
}

TEST(DeskStart, StartAgainstARunningServerGoesOnlineAndExchangesItemsBothWays) {
    // Skips when the server binary is missing.
    if (!fs::exists(kServer)) GTEST_SKIP() << "velserver is not built";
    const std::string root = std::string(getenv("HOME")) + "/team";
    fs::create_directories(root);
    const std::string serverDb = root + "/team.db";
    // Creates the user with its password fed on standard input.
    ServerProcess add({"user", "add", "alice", "--display", "Alice", "--hash-cost", "min", "--db", serverDb});
    add.Send("secret\n");
    ASSERT_EQ(add.Wait(), 0);
    // Port 0 lets the system choose; the chosen port is read from the first output line.
    ServerProcess server({"serve", "--db", serverDb, "--listen", "127.0.0.1:0"});
    const std::string line = server.FirstLine();
    // rfind at position 0 checks the prefix.
    ASSERT_EQ(line.rfind("listening on 127.0.0.1:", 0), 0u) << line;
    const int port = std::stoi(line.substr(line.rfind(':') + 1));

    FixedClock clock{MakeDateTime(2005, 8, 15, 10, 30, 0)};

    // Another desk of the same user puts an item on the server.
    SilentUserInterface quiet;
    // A second desk with its own store and key folder stands in for another machine of the same
    // user.
    GlobalState other(clock, quiet, root + "/other-keys");
    ASSERT_EQ(other.Db.CreateNew(root + "/other.mdb"), 1);
    ASSERT_EQ(other.Db.SaveSettings("alice", "127.0.0.1", port, "secret"), 1);
    other.UserName = "alice";
    other.ServerName = "127.0.0.1";
    other.ServerPort = port;
    other.Password = "secret";
    const ScheduleItem fromOther = PendingItem("他の端末の会議", MakeDateTime(2005, 8, 16, 14, 0, 0),
                                                MakeDateTime(2005, 8, 1, 9, 0, 0));
    ASSERT_EQ(other.Db.InsertItem(fromOther), 1);
    // Pushes that desk's pending item up to the server.
    ASSERT_EQ(ServerLink(other).Synchronize(), 1);

    // This desk's store: the server settings and one item made offline.
    const std::string dataPath = DataFolder() + "/" + LoginName() + ".mdb";
    fs::create_directories(DataFolder());
    // Removes any earlier store and its -wal and -shm side files.
    for (const char* suffix : {"", "-wal", "-shm"}) fs::remove(dataPath + suffix);
    const ScheduleItem madeHere = PendingItem("打ち合わせ", MakeDateTime(2005, 8, 15, 16, 0, 0),
                                              MakeDateTime(2005, 8, 2, 9, 0, 0));
    {
        CalendarDb db(clock, KeyFolder());
        ASSERT_EQ(db.CreateNew(dataPath), 1);
        ASSERT_EQ(db.SaveSettings("alice", "127.0.0.1", port, "secret"), 1);
        ASSERT_EQ(db.InsertItem(madeHere), 1);
        // The store is closed again so the start below can open it; a store still held open would
        // make that start fail.
        db.CloseAll();
    }

    // Later tests in this process start from a new database again.
    struct RemoveWhenDone {
        std::string path;
        ~RemoveWhenDone() {
            for (const char* suffix : {"", "-wal", "-shm"}) fs::remove(path + suffix);
        }
    } cleanup{dataPath};
    QtUserInterface ui;
    GlobalState state(clock, ui, KeyFolder());
    const auto frame = App().InitInstance(state, ui);
    ASSERT_NE(frame, nullptr);
    // The checks that follow read the state the start left behind.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(frame.get()));

    EXPECT_EQ(frame->ConnectionPane()->text(), "Online");
    EXPECT_EQ(state.Online, 1);
    // Down: the other desk's item is stored and shown in this month.
    ScheduleItem stored;
    ASSERT_EQ(state.Db.FindItem(fromOther.Index, stored), 1);
    EXPECT_EQ(stored.SyncFlag, SyncDone);
    EXPECT_TRUE(Lists(state.VisibleItems, "他の端末の会議"));
    // Up: the item made here went to the server and is in step.
    ASSERT_EQ(state.Db.FindItem(madeHere.Index, stored), 1);
    EXPECT_EQ(stored.SyncFlag, SyncDone);
    // The other desk synchronizes again to pull the item made here.
    ASSERT_EQ(ServerLink(other).Synchronize(), 1);
    ASSERT_EQ(other.Db.FindItem(madeHere.Index, stored), 1);
    EXPECT_EQ(stored.Subject, "打ち合わせ");
}

}  // namespace
}  // namespace vel
