#pragma once
// The schedule server: listens on a TCP address and serves each connection
// on a thread of its own, up to a limit of simultaneous connections.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>

#include "LoginCheck.h"
#include "ServerSession.h"
#include "model/Clock.h"

namespace vel {

class ServerError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct ServerOptions {
    std::string DbPath;
    // A numeric IPv4 or IPv6 address or a host name; loopback by default.
    std::string ListenHost = "127.0.0.1";
    int ListenPort = 0;  // 0: any free port
    // A connection that leaves a read or a write waiting longer is dropped,
    // and so is one that takes longer for one step of its exchange (the
    // login lines, a command with its data, one item frame) however it
    // trickles its bytes.
    std::chrono::milliseconds IdleTimeout{60000};
    // Connections beyond this are closed at once.
    int MaxConnections = 256;
    int SyncMarginSeconds = kDefaultSyncMarginSeconds;
    std::size_t MaxUploadBytes = 64u << 20;
    // Password checks at a time; 0: the number of processors.
    int MaxPasswordChecks = 0;
    // Where connections and errors are reported; empty: standard error with
    // the time. Passwords never reach it.
    std::function<void(const std::string&)> Log;
};

class ScheduleServer {
public:
    // clock must outlive the server.
    ScheduleServer(ServerOptions options, const Clock& clock);
    // Stops and waits for every connection to end.
    ~ScheduleServer();
    ScheduleServer(const ScheduleServer&) = delete;
    ScheduleServer& operator=(const ScheduleServer&) = delete;

    // Opens (or creates) the database and binds the address; throws
    // ServerError or ServerStoreError.
    void Listen();
    // "127.0.0.1:4321" or "[::1]:4321" once listening.
    std::string ListenAddress() const;
    int Port() const { return port_; }

    // Serves until Stop; then ends every open connection and waits for them.
    void Run();
    // Run on a thread of its own (for tests and embedding).
    void Start();
    // From any thread; Run returns soon after.
    void Stop();

    int ActiveConnections() const;

private:
    struct OpenSession {
        int Fd = -1;
        std::string Peer;
        // steady_clock ticks by which the current step must be done
        std::shared_ptr<std::atomic<std::int64_t>> Deadline;
        bool Dropped = false;
    };

    void Accept();
    void Serve(int fd, std::string peer, std::uint64_t id, std::shared_ptr<std::atomic<std::int64_t>> deadline);
    // Shuts the sockets of sessions past their step's deadline.
    void DropSlowSessions();
    void Log(const std::string& message) const;

    ServerOptions options_;
    const Clock& clock_;
    LoginCheck logins_;
    std::mutex writeLock_;
    SessionContext context_;

    int listenFd_ = -1;
    int wakePipe_[2] = {-1, -1};
    int port_ = 0;
    std::string address_;
    std::atomic<bool> stopping_{false};
    std::thread runner_;

    mutable std::mutex sessionsMutex_;
    std::condition_variable sessionsDone_;
    std::map<std::uint64_t, OpenSession> sessions_;
    std::uint64_t nextId_ = 1;
};

// The default time-stamped logger to standard error.
void LogToStderr(const std::string& message);

}  // namespace vel
