/*
 * Fixtures for tests against a schedule server running in the same process. TempDir gives each
 * server and each desk a private folder that is removed on destruction. TestServer starts a
 * ScheduleServer on a port the system picks on loopback, over a database in its own folder; it
 * seeds users and grants by opening that store file directly, and it opens raw WireStream
 * connections for protocol tests. Desk builds a GlobalState with its own store and settings aimed
 * at that port. A TestServer is built first, so that its Port() can be passed to each Desk.
 */
#pragma once
// A velserver running in-process on a free loopback port over a fresh
// database, raw protocol clients for it, and VelDesk stores pointed at it.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "PasswordHash.h"
#include "ScheduleServer.h"
#include "ServerStore.h"
#include "app/GlobalState.h"
#include "net/ServerLink.h"
#include "net/WireStream.h"

namespace vel::test {

class TempDir {
public:
    TempDir() {
        std::string pattern = (std::filesystem::temp_directory_path() / "velserver-XXXXXX").string();
        // mkdtemp fills in the pattern in place; a failure throws, so there is never a TempDir
        // without a folder.
        if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp");
        path_ = pattern;
    }
    ~TempDir() {
        // The error_code overload keeps the destructor from throwing.
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    std::string File(const std::string& name) const { return (path_ / name).string(); }

private:
    std::filesystem::path path_;
};

// A clock that threads may read while the test moves it.
class SharedClock final : public Clock {
public:
    // Time is kept as atomic seconds, so server threads can read it while the test calls Set or
    // Advance.
    explicit SharedClock(DateTime now) : seconds_(now.Seconds()) {}
    DateTime Now() const override { return DateTime::FromSeconds(seconds_.load()); }
    void Set(DateTime now) { seconds_ = now.Seconds(); }
    void Advance(std::int64_t seconds) { seconds_ += seconds; }

private:
    std::atomic<std::int64_t> seconds_;
};

// Records every message and connection state in order so tests can compare them; wait-cursor calls
// are ignored.
class RecordingUi final : public UserInterface {
public:
    void ShowMessage(const std::string& text) override { Messages.push_back(text); }
    void ShowConnectionState(const std::string& text) override { States.push_back(text); }
    void SetWaitCursor(bool) override {}
    std::vector<std::string> Messages;
    std::vector<std::string> States;
};

inline DateTime At(int y, int mo, int d, int h = 0, int mi = 0, int s = 0) { return MakeDateTime(y, mo, d, h, mi, s); }

class TestServer {
public:
    // dir_ is declared before dbPath_, so the folder exists when the database path is formed.
    explicit TestServer(const Clock& clock, ServerOptions options = {}) : dbPath_(dir_.File("server.db")) {
        options.DbPath = dbPath_;
        options.ListenHost = "127.0.0.1";
        // Port 0 lets the system choose a free port; Port() reports the bound port after Listen().
        options.ListenPort = 0;
        // Only an idle timeout equal to 60000 ms is shortened to 5 s; any other caller-chosen
        // value is kept.
        if (options.IdleTimeout == std::chrono::milliseconds(60000)) options.IdleTimeout = std::chrono::seconds(5);
        // The log callback may run on server threads, so appends are guarded by logMutex_. It
        // captures this, so the server is stopped in the destructor before the log is destroyed.
        options.Log = [this](const std::string& line) {
            std::lock_guard lock(logMutex_);
            log_.push_back(line);
        };
        server_ = std::make_unique<ScheduleServer>(options, clock);
        // Listen comes before Start, so the port is bound and readable as soon as the constructor
        // returns.
        server_->Listen();
        server_->Start();
    }
    ~TestServer() { server_->Stop(); }

    int Port() const { return server_->Port(); }
    ScheduleServer& Server() { return *server_; }
    const std::string& DbPath() const { return dbPath_; }
    ServerStore Store() { return ServerStore(dbPath_); }

    // Accounts with the cheap hash, so that tests log in quickly.
    int AddUser(const std::string& name, const std::string& password, const std::string& display = "") {
        ServerStore store(dbPath_);
        // The display name defaults to the user name. The cheap hash keeps logins fast, and
        // AddUser's result is dereferenced, so it must succeed.
        return *store.AddUser(name, display.empty() ? name : display, HashPassword(password, HashCost::Minimum));
    }
    void Grant(const std::string& grantee, const std::string& owner) {
        ServerStore store(dbPath_);
        // Both users must already exist, since FindUser's results are used without a check.
        store.AddGrant(store.FindUser(grantee)->UserID, store.FindUser(owner)->UserID);
    }
    int UserId(const std::string& name) { return ServerStore(dbPath_).FindUser(name)->UserID; }

    std::unique_ptr<WireStream> Connect(std::chrono::milliseconds timeout = std::chrono::seconds(5)) {
        // The connect timeout is 2 s; the timeout parameter then governs reads and writes on the
        // stream.
        const int fd = ConnectTcp("127.0.0.1", Port(), std::chrono::seconds(2));
        if (fd < 0) throw std::runtime_error("cannot connect to the test server");
        return std::make_unique<WireStream>(fd, timeout);
    }
    // Connects and logs in; answers the login result.
    int Login(WireStream& wire, const std::string& user, const std::string& password,
              DateTime* serverClock = nullptr) {
        // The login sends the user and password lines, then reads a 32-bit result followed by the
        // server's clock.
        wire.WriteLine(user);
        wire.WriteLine(password);
        wire.Flush();
        const int result = wire.ReadInt32();
        const DateTime clock = wire.ReadDateTime();
        if (serverClock) *serverClock = clock;
        return result;
    }

    std::vector<std::string> Log() {
        std::lock_guard lock(logMutex_);
        // Returns a copy taken under the lock, so the caller never reads log_ while server threads
        // write to it.
        return log_;
    }

private:
    TempDir dir_;
    std::string dbPath_;
    std::mutex logMutex_;
    std::vector<std::string> log_;
    // Declared last, so it is destroyed first, after Stop() and before the log and its mutex.
    std::unique_ptr<ScheduleServer> server_;
};

// One VelDesk: its own clock, store and settings, aimed at the test server.
class Desk {
public:
    Desk(const std::string& user, const std::string& password, int port, DateTime now)
        : clock(now), state(clock, ui, dir_.File("keys")) {
        // The keys folder is created in the body, after state has received its path.
        std::filesystem::create_directories(dir_.File("keys"));
        state.Db.CreateNew(dir_.File(user + ".mdb"));
        state.UserName = user;
        state.Password = password;
        state.ServerName = "127.0.0.1";
        state.ServerPort = port;
        // Both the current date and the period date are set to the day of the desk's clock.
        state.PeriodDate = state.CurrentDate = now.DatePart();
        // The settings go into the store as well as into state.
        state.Db.SaveSettings(user, "127.0.0.1", port, password);
    }

    // A fresh link with time limits short enough for tests.
    std::unique_ptr<ServerLink> Link() {
        auto link = std::make_unique<ServerLink>(state);
        // Short connect and I/O limits keep a failing test from hanging.
        link->ConnectTimeout = std::chrono::seconds(2);
        link->IoTimeout = std::chrono::seconds(5);
        return link;
    }

    // The stored row of that Index, or an item whose Index is invalid.
    ScheduleItem Row(const DateTime& index) {
        ScheduleItem item;
        // A row that is missing is reported as an item whose Index is invalid.
        if (!state.Db.FindItem(index, item)) item.Index = DateTime::MakeInvalid();
        return item;
    }
    int RowCount() {
        int n = 0;
        ScheduleItem item;
        for (int more = state.Db.FirstItem(item); more; more = state.Db.NextItem(item)) ++n;
        return n;
    }

    FixedClock clock;
    RecordingUi ui;

private:
    TempDir dir_;

public:
    GlobalState state;
};

// A plain one-hour item created at `index`.
inline ScheduleItem MakeItem(const DateTime& index, const std::string& subject) {
    // Start is one hour after the index and End two hours after; the item is marked synchronised,
    // has no alarm, and repeats only on the index's own day.
    ScheduleItem item;
    item.Index = index;
    item.Updated = index;
    item.SyncFlag = SyncDone;
    item.Subject = subject;
    item.Place = "会議室A";
    item.Desc = "説明";
    item.Start = index + TimeSpan::FromSeconds(3600);
    item.End = index + TimeSpan::FromSeconds(7200);
    item.Alarm = NoAlarm;
    item.AlarmTime = NoNextAlarm();
    item.RepStart = index.DatePart();
    item.RepEnd = index.DatePart();
    item.Color = 0x0000FF;
    return item;
}

}  // namespace vel::test
