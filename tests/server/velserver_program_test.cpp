// The built velserver program: its account commands and serve.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <thread>

#include "ServerTestSupport.h"

// The POSIX environment block, passed on to the spawned program.
extern char** environ;

namespace vel::test {
namespace {

using namespace std::chrono_literals;

// The build supplies VEL_BIN_DIR, so the test runs the program just built.
const std::string kProgram = VEL_BIN_DIR "/velserver";

// `status` is the exit code, or 128 + signal number when the program was killed by a signal, as a
// shell reports it.
struct Outcome {
    int status = -1;
    std::string out;
    std::string err;
};

// A running velserver with pipes on its standard streams.
class Process {
public:
    // All six pipe ends are opened close-on-exec, so the child gets only the three ends that dup2
    // copies onto its standard streams. The parent then closes its copies of the child's ends.
    // Without that, reading stdout or stderr would never see end-of-file when the program exits.
    explicit Process(const std::vector<std::string>& args) {
        int in[2], out[2], err[2];
        if (::pipe2(in, O_CLOEXEC) || ::pipe2(out, O_CLOEXEC) || ::pipe2(err, O_CLOEXEC)) throw std::runtime_error("pipe");
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, in[0], 0);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_adddup2(&actions, err[1], 2);
        // argv[0] is the program path; `argv` points into `all`, which must stay alive until
        // posix_spawn has returned.
        std::vector<std::string> all = {kProgram};
        all.insert(all.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (auto& a : all) argv.push_back(a.data());
        argv.push_back(nullptr);
        if (posix_spawn(&pid_, kProgram.c_str(), &actions, nullptr, argv.data(), environ) != 0) {
            throw std::runtime_error("cannot start " + kProgram);
        }
        posix_spawn_file_actions_destroy(&actions);
        ::close(in[0]);
        ::close(out[1]);
        ::close(err[1]);
        in_ = in[1];
        out_ = out[0];
        err_ = err[0];
    }
    // A process still running when the object goes away is killed and reaped, so a failed
    // assertion leaves no server or zombie behind.
    ~Process() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        for (int fd : {in_, out_, err_}) {
            if (fd >= 0) ::close(fd);
        }
    }

    // Sends all of `text` in one write, then closes stdin so the program sees end of input. Only
    // the first call has any effect, since later ones write to a closed descriptor.
    void Write(const std::string& text) {
        [[maybe_unused]] const ssize_t n = ::write(in_, text.data(), text.size());
        ::close(in_);
        in_ = -1;
    }
    // One line of standard output, waiting at most `limit`.
    std::string ReadLine(std::chrono::milliseconds limit) {
        // Polls in 50 ms steps until the deadline and reads one byte at a time, so nothing after
        // the newline is consumed. End-of-file, a read error or the deadline ends the line early
        // with whatever was read so far.
        std::string line;
        const auto deadline = std::chrono::steady_clock::now() + limit;
        char c;
        while (std::chrono::steady_clock::now() < deadline) {
            pollfd p{out_, POLLIN, 0};
            if (::poll(&p, 1, 50) <= 0) continue;
            if (::read(out_, &c, 1) != 1 || c == '\n') break;
            line += c;
        }
        return line;
    }
    void Signal(int signal) { ::kill(pid_, signal); }
    // Closes stdin if it is still open, reads stdout and then stderr to end-of-file, and only then
    // waits for the exit status. `pid_` is reset so the destructor does not kill an already reaped
    // process.
    Outcome Finish() {
        if (in_ >= 0) Write("");
        Outcome o;
        o.out = Drain(out_);
        o.err = Drain(err_);
        int status = 0;
        ::waitpid(pid_, &status, 0);
        pid_ = -1;
        o.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        return o;
    }

private:
    // Reads until read returns 0 (end-of-file) or fails.
    static std::string Drain(int fd) {
        std::string text;
        char buffer[4096];
        ssize_t n;
        while ((n = ::read(fd, buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<std::size_t>(n));
        return text;
    }
    pid_t pid_ = -1;
    int in_ = -1, out_ = -1, err_ = -1;
};

// A one-shot run: feed `input` as the whole of stdin and collect everything the program printed.
Outcome RunProgram(const std::vector<std::string>& args, const std::string& input = "") {
    Process p(args);
    p.Write(input);
    return p.Finish();
}

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// The exit status separates the kinds of failure seen in the table below: 2 when the command line
// is rejected (unknown command, missing or misplaced option, unacceptable name), 1 when the input
// or the database prevents the action.
TEST(VelserverProgram, AccountCommands) {
    TempDir dir;
    const std::string db = dir.File("team.db");
    // "--hash-cost min" keeps password hashing fast enough for a test that adds and changes
    // several passwords.
    const std::vector<std::string> cheap = {"--hash-cost", "min", "--db", db};
    auto with = [&](std::vector<std::string> args) {
        args.insert(args.end(), cheap.begin(), cheap.end());
        return args;
    };

    // The password is the first line of stdin, spaces included, and the first user added gets
    // UserID 1.
    Outcome o = RunProgram(with({"user", "add", "alice", "--display", "有栖 川"}), "alice pw\n");
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_TRUE(Has(o.out, "UserID 1")) << o.out;
    // A CRLF line ending is accepted as well.
    EXPECT_EQ(RunProgram(with({"user", "add", "bob"}), "bob-pw\r\n").status, 0);

    {
        // Another program's database is left alone.
        FixedClock fixed;
        // A database created by CalendarDb in the same folder; the `user list` case below shows
        // velserver refusing it instead of using or altering it.
        CalendarDb desk(fixed, dir.File(""));
        desk.CreateNew(dir.File("desk.mdb"));
    }
    struct Failing {
        std::vector<std::string> args;
        std::string input;
        int status;
        const char* says;
    } failing[] = {
        {{"user", "add", "alice", "--db", db}, "x\n", 1, "exists already"},
        {{"user", "add", "carol", "--db", db}, "\n", 1, "must not be empty"},
        {{"user", "add", "carol", "--db", db}, "", 1, "no password"},
        {{"user", "add", " ", "--db", db}, "x\n", 2, "blank"},
        {{"user", "add", "a\tb", "--db", db}, "x\n", 2, "control character"},
        {{"user", "add", "\xF0\x9F\x98\x80", "--db", db}, "x\n", 2, "Shift-JIS"},
        {{"user", "passwd", "nobody", "--db", db}, "x\n", 1, "no user"},
        {{"grant", "bob", "nobody", "--db", db}, "", 1, "no user \"nobody\""},
        {{"grant", "bob", "bob", "--db", db}, "", 1, "own schedule"},
        {{"user", "list"}, "", 2, "--db FILE is required"},
        {{"user", "list", "--db", db, "--listen", "1"}, "", 2, "does not apply"},
        {{"serve", "--db", db, "--idle-timeout", "soon"}, "", 2, "--idle-timeout"},
        {{"frobnicate", "--db", db}, "", 2, "unknown command"},
        {{"user", "list", "--db", dir.File("desk.mdb")}, "", 1, "tables of another program"},
        {{"user", "list", "--db", dir.File("no/such/folder/x.db")}, "", 1, "cannot open"},
        {{}, "", 2, "usage:"},
    };
    // Each case checks both the exit status and a fragment of the error message on stderr.
    for (const Failing& f : failing) {
        const Outcome r = RunProgram(f.args, f.input);
        EXPECT_EQ(r.status, f.status) << r.err;
        EXPECT_TRUE(Has(r.err, f.says)) << r.err;
    }

    // `user list` prints ID, name, display name and the granted users, separated by tabs. Bob's
    // display name defaults to his login name, and after the grant his last column holds "alice".
    EXPECT_EQ(RunProgram({"grant", "bob", "alice", "--db", db}).status, 0);
    o = RunProgram({"user", "list", "--db", db});
    EXPECT_EQ(o.status, 0);
    EXPECT_TRUE(Has(o.out, "1\talice\t有栖 川\t\n")) << o.out;
    EXPECT_TRUE(Has(o.out, "2\tbob\tbob\talice\n")) << o.out;
    // No password text shows up in the listing.
    EXPECT_FALSE(Has(o.out, "pw"));
    EXPECT_EQ(RunProgram({"revoke", "bob", "alice", "--db", db}).status, 0);
    EXPECT_TRUE(Has(RunProgram({"user", "list", "--db", db}).out, "2\tbob\tbob\t\n"));

    // Only password hashes are kept.
    ServerStore store(db);
    const auto alice = store.FindUser("alice");
    // The stored hash is an Argon2id string (prefix test via rfind at position 0), and it verifies
    // against the password fed on stdin.
    EXPECT_EQ(alice->PasswordHash.rfind("$argon2id$", 0), 0u);
    EXPECT_TRUE(VerifyPassword(alice->PasswordHash, "alice pw"));
    // `user passwd` also reads the new password from stdin, and the old hash is replaced.
    EXPECT_EQ(RunProgram(with({"user", "passwd", "alice"}), "changed\n").status, 0);
    EXPECT_TRUE(VerifyPassword(store.FindUser("alice")->PasswordHash, "changed"));
}

TEST(VelserverProgram, ServesOnAFreePortAndStopsOnTerminate) {
    TempDir dir;
    const std::string db = dir.File("team.db");
    ASSERT_EQ(RunProgram({"user", "add", "alice", "--hash-cost", "min", "--db", db}, "pw\n").status, 0);

    // Port 0 lets the system pick a free port. The program reports the one it got as its first
    // line of output, and the number after the last colon is read back from it.
    Process server({"serve", "--db", db, "--listen", "127.0.0.1:0"});
    const std::string line = server.ReadLine(5s);
    ASSERT_EQ(line.rfind("listening on 127.0.0.1:", 0), 0u) << line;
    const int port = std::stoi(line.substr(line.rfind(':') + 1));
    ASSERT_GT(port, 0);

    const int fd = ConnectTcp("127.0.0.1", port, 2s);
    ASSERT_GE(fd, 0);
    WireStream wire(fd, 5s);
    // Login is the user name and the password, one line each; the server answers 1 and then its
    // own clock, which must be within 5 s of ours.
    wire.WriteLine("alice");
    wire.WriteLine("pw");
    wire.Flush();
    EXPECT_EQ(wire.ReadInt32(), 1);
    const DateTime serverClock = wire.ReadDateTime();
    EXPECT_LT(std::llabs((SystemClock().Now() - serverClock).TotalSeconds()), 5);
    wire.Close();

    // SIGTERM must end the server with exit status 0, not 128+15, which shows that it stopped
    // itself rather than being killed.
    server.Signal(SIGTERM);
    const Outcome o = server.Finish();
    EXPECT_EQ(o.status, 0);
    // The log on stderr names the user who logged in but never shows the password in quotes.
    EXPECT_TRUE(Has(o.err, "login \"alice\"")) << o.err;
    EXPECT_FALSE(Has(o.err, "pw\"")) << o.err;

    // An address in use is reported, not ignored.
    Process first({"serve", "--db", db, "--listen", "127.0.0.1:0"});
    const std::string taken = first.ReadLine(5s);
    // A second server is pointed at the port the first one still holds; it must fail with status
    // 1. The first server is killed when `first` goes out of scope.
    const Outcome second = RunProgram({"serve", "--db", db, "--listen", "127.0.0.1:" + taken.substr(taken.rfind(':') + 1)});
    EXPECT_EQ(second.status, 1);
    EXPECT_TRUE(Has(second.err, "cannot listen")) << second.err;
}

}  // namespace
}  // namespace vel::test
