// The whole road of one alarm, slow by nature: a real VelDesk in a temporary
// program folder with a stand-in VelAlarm, a store holding a due alarm, and
// the first timer tick one minute after start-up.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "DispatcherTestSupport.h"
#include "app/Startup.h"
#include "model/Clock.h"
#include "model/DateTimeText.h"
#include "store/CalendarDb.h"

// The process environment, which EnvironmentWith copies to build the child's environment.
extern char** environ;

namespace vel {
namespace {

using test::TempFolder;
namespace fs = std::filesystem;

// A child process, terminated when the test is done with it.
class Child {
public:
    // The argument and environment arrays are built before fork so the child only calls open,
    // dup2, execve and _exit, none of which allocate; stdout and stderr go to logFile, and 127 is
    // the exit code if execve fails.
    Child(const std::string& program, const std::vector<std::string>& env, const std::string& logFile) {
        // Everything the child needs is made before the fork.
        std::vector<char*> envp;
        for (const std::string& e : env) envp.push_back(const_cast<char*>(e.c_str()));
        envp.push_back(nullptr);
        char* argv[] = {const_cast<char*>(program.c_str()), nullptr};
        pid_ = fork();
        if (pid_ == 0) {
            const int log = open(logFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            if (log >= 0) {
                dup2(log, 1);
                dup2(log, 2);
            }
            execve(program.c_str(), argv, envp.data());
            _exit(127);
        }
    }
    ~Child() { Stop(); }
    // Reaps the child without blocking; once it is reaped, pid_ becomes -1 so no later signal goes
    // to a process ID that may have been reused.
    bool Running() {
        if (pid_ <= 0) return false;
        int status = 0;
        if (waitpid(pid_, &status, WNOHANG) == pid_) pid_ = -1;
        return pid_ > 0;
    }
    // Asks with SIGTERM, polls for up to 100 x 50 ms = 5 s, then falls back to SIGKILL and a
    // blocking wait.
    void Stop() {
        if (!Running()) return;
        kill(pid_, SIGTERM);
        for (int i = 0; i < 100 && Running(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
        if (Running()) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        pid_ = -1;
    }

private:
    pid_t pid_ = -1;
};

// Copies the current environment, dropping each entry whose name matches an override, and appends
// the overrides at the end; an entry with no '=' is matched on its whole text.
std::vector<std::string> EnvironmentWith(const std::vector<std::pair<std::string, std::string>>& overrides) {
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string entry = *e;
        const std::string name = entry.substr(0, entry.find('='));
        bool replaced = false;
        for (const auto& o : overrides) replaced = replaced || o.first == name;
        if (!replaced) env.push_back(entry);
    }
    for (const auto& o : overrides) env.push_back(o.first + "=" + o.second);
    return env;
}

TEST(SlowEndToEnd, VelDeskStartsTheNotifierAtTheFirstTickAfterOneMinute) {
    const std::string built = VEL_BIN_DIR "/VelDesk";
    // Skips rather than fails when the VelDesk binary has not been built.
    if (!fs::exists(built)) GTEST_SKIP() << "VelDesk is not built: " << built;

    TempFolder root;
    const std::string programFolder = root.File("program");
    const std::string home = root.File("home");
    const std::string data = home + "/.local/share";
    const std::string config = home + "/.config";
    const std::string runtime = root.File("runtime");
    // HOME and the XDG folders all point inside the temporary root, so VelDesk uses the store and
    // key folder created here and not the user's own.
    for (const std::string& dir : {programFolder, data + "/Velstead/VelTime", config + "/Velstead/VelTime", runtime})
        fs::create_directories(dir);
    // The runtime folder gets owner-only permissions, which the XDG base directory rules require
    // of XDG_RUNTIME_DIR.
    fs::permissions(runtime, fs::perms::owner_all);
    fs::copy_file(built, programFolder + "/VelDesk");
    const std::string recorded = root.File("notifier.args");
    // The program written beside VelDesk under the name VelAlarm puts its arguments into recorded,
    // which the test reads back as lines.
    test::WriteArgRecorder(programFolder + "/VelAlarm", recorded);

    // A store for the login name VelDesk will use, holding an alarm due now.
    const std::string dbPath = data + "/Velstead/VelTime/" + LoginName() + ".mdb";
    const SystemClock clock;
    const DateTime now = clock.Now();
    ScheduleItem item;
    item.Index = now - TimeSpan::FromSeconds(3600);
    item.Updated = item.Index;
    item.SyncFlag = SyncDone;
    // The quotes and $(date) in the subject check that it reaches the notifier as one unchanged
    // argument, with no shell expansion.
    item.Subject = "打合せ \"第2回\" $(date)";
    item.Place = "会議室 A";
    item.Desc = "資料を持参";
    item.Start = now + TimeSpan::FromSeconds(300);
    item.End = now + TimeSpan::FromSeconds(3900);
    item.Alarm = 600;
    // Start is 300 s ahead and the lead is 600 s, so AlarmTime lies 300 s in the past and the
    // alarm is already due at the first tick.
    item.AlarmTime = item.Start - TimeSpan::FromSeconds(600);
    item.RepStart = now.DatePart();
    item.RepEnd = now.DatePart();
    {
        // The store is closed before VelDesk starts so that VelDesk can take the file.
        CalendarDb db(clock, config + "/Velstead/VelTime");
        ASSERT_EQ(db.CreateNew(dbPath), 1);
        ASSERT_EQ(db.InsertItem(item), 1);
        db.CloseAll();
    }

    const std::string log = root.File("veldesk.log");
    Child desk(programFolder + "/VelDesk",
               EnvironmentWith({{"HOME", home},
                                {"XDG_DATA_HOME", data},
                                {"XDG_CONFIG_HOME", config},
                                {"XDG_RUNTIME_DIR", runtime},
                                {"QT_QPA_PLATFORM", "offscreen"}}),
               log);
    std::vector<std::string> lines;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(90);
    // Each pass fails at once if VelDesk has exited; otherwise the loop waits up to 90 s for the
    // first recorded line, because the first tick comes only a minute after start-up.
    while (lines.empty() && std::chrono::steady_clock::now() < deadline) {
        ASSERT_TRUE(desk.Running()) << "VelDesk ended early:\n" << test::ReadBytes(log);
        lines = test::WaitForLines(recorded, 1);
    }
    // The tick stores the re-armed item right after starting the notifier:
    // give it that moment before VelDesk is stopped.
    std::this_thread::sleep_for(std::chrono::seconds(2));
    desk.Stop();

    // Empty lines here means the deadline passed; the log shows what VelDesk printed.
    ASSERT_FALSE(lines.empty()) << "no notifier within 90 s:\n" << test::ReadBytes(log);
    EXPECT_EQ(lines, (std::vector<std::string>{"8", "-S", item.Subject, "-T",
                                               DateTimeText(item.Start) + " - " + DateTimeText(item.End), "-P",
                                               item.Place, "-D", item.Desc}));

    // The alarm was switched off in the store.
    CalendarDb db(clock, config + "/Velstead/VelTime");
    // Reopened only after VelDesk has stopped; the re-armed item must now carry NoAlarm.
    ASSERT_EQ(db.OpenExisting(dbPath), 1);
    ScheduleItem stored;
    ASSERT_EQ(db.FindItem(item.Index, stored), 1);
    EXPECT_EQ(stored.Alarm, NoAlarm);
}

}  // namespace
}  // namespace vel
