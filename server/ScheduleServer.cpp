/*
 * Runs the TCP server. Listen binds the socket and makes the wake pipe, and Run polls both. Accept
 * registers each connection in sessions_ and hands it to a detached thread running Serve.
 * sessions_, under sessionsMutex_, is shared by the poll thread and the session threads. Each
 * session's atomic deadline is pushed forward by the session's progress callback and checked by
 * DropSlowSessions, which shuts the socket once it has passed. Stop writes the wake byte; Run then
 * shuts every session and waits on sessionsDone_ until each Serve has erased itself.
 */
#include "ScheduleServer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "ServerStore.h"

namespace vel {

namespace {

// hardware_concurrency gives 0 when the count is unknown, and two slots are used then.
int PasswordCheckSlots(int configured) {
    if (configured > 0) return configured;
    const unsigned n = std::thread::hardware_concurrency();
    return n == 0 ? 2 : static_cast<int>(n);
}

// IPv6 hosts are bracketed, as in [::1]:4321, so the port stays separable. Other families give
// "?".
std::string AddressText(const sockaddr* addr) {
    char host[INET6_ADDRSTRLEN] = "?";
    int port = 0;
    if (addr->sa_family == AF_INET) {
        const auto* in = reinterpret_cast<const sockaddr_in*>(addr);
        ::inet_ntop(AF_INET, &in->sin_addr, host, sizeof host);
        port = ntohs(in->sin_port);
        std::string text = host;
        text.append(":").append(std::to_string(port));
        return text;
    }
    if (addr->sa_family == AF_INET6) {
        const auto* in6 = reinterpret_cast<const sockaddr_in6*>(addr);
        ::inet_ntop(AF_INET6, &in6->sin6_addr, host, sizeof host);
        port = ntohs(in6->sin6_port);
        std::string text = "[";
        text.append(host).append("]:").append(std::to_string(port));
        return text;
    }
    return "?";
}

}  // namespace

// The static mutex keeps lines from different session threads whole. The stamp is made before
// taking it.
void LogToStderr(const std::string& message) {
    static std::mutex mutex;
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    ::localtime_r(&now, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &local);
    std::lock_guard lock(mutex);
    std::fprintf(stderr, "%s velserver: %s\n", stamp, message.c_str());
    std::fflush(stderr);
}

// Members are built in declaration order, so options_ is already moved in when logins_ reads
// MaxPasswordChecks. context_ keeps pointers into this object, which is why copying is deleted.
ScheduleServer::ScheduleServer(ServerOptions options, const Clock& clock)
    : options_(std::move(options)), clock_(clock), logins_(PasswordCheckSlots(options_.MaxPasswordChecks)) {
    // Filled in before context_ copies Log, so sessions always have a logger.
    if (!options_.Log) options_.Log = LogToStderr;
    context_.DbPath = options_.DbPath;
    context_.ServerClock = &clock_;
    context_.Logins = &logins_;
    context_.WriteLock = &writeLock_;
    context_.SyncMarginSeconds = options_.SyncMarginSeconds;
    context_.MaxUploadBytes = options_.MaxUploadBytes;
    context_.Log = options_.Log;
}

ScheduleServer::~ScheduleServer() {
    Stop();
    {
        // Run was never started: nothing else waits for the sessions.
        std::unique_lock lock(sessionsMutex_);
        sessionsDone_.wait(lock, [this] { return sessions_.empty(); });
    }
    if (listenFd_ >= 0) ::close(listenFd_);
    for (int fd : wakePipe_) {
        if (fd >= 0) ::close(fd);
    }
}

void ScheduleServer::Log(const std::string& message) const { options_.Log(message); }

void ScheduleServer::Listen() {
    { ServerStore store(options_.DbPath, &writeLock_); }  // makes the tables, fails early on a bad file

    if (options_.ListenPort < 0 || options_.ListenPort > 65535) {
        throw ServerError("port out of range: " + std::to_string(options_.ListenPort));
    }
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    // With an empty host, AI_PASSIVE yields the wildcard addresses. AI_NUMERICSERV applies because
    // the service is always a number.
    hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
    addrinfo* found = nullptr;
    const std::string service = std::to_string(options_.ListenPort);
    const char* host = options_.ListenHost.empty() ? nullptr : options_.ListenHost.c_str();
    const int gai = ::getaddrinfo(host, service.c_str(), &hints, &found);
    if (gai != 0 || found == nullptr) {
        throw ServerError("cannot resolve " + options_.ListenHost + ": " + ::gai_strerror(gai));
    }
    std::string lastError = "no address";
    // Takes the first address that both binds and listens. lastError keeps the most recent failure
    // for the message.
    for (addrinfo* a = found; a != nullptr; a = a->ai_next) {
        // Non-blocking, so an Accept after poll reports readiness returns with EAGAIN instead of
        // waiting when the peer has already gone.
        const int fd = ::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, a->ai_protocol);
        if (fd < 0) {
            lastError = std::strerror(errno);
            continue;
        }
        const int one = 1;
        ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        if (::bind(fd, a->ai_addr, a->ai_addrlen) != 0 || ::listen(fd, SOMAXCONN) != 0) {
            lastError = std::strerror(errno);
            ::close(fd);
            continue;
        }
        listenFd_ = fd;
        break;
    }
    ::freeaddrinfo(found);
    if (listenFd_ < 0) {
        throw ServerError("cannot listen on " + options_.ListenHost + ":" + service + ": " + lastError);
    }
    // Read back so that port 0 reports the port actually picked.
    sockaddr_storage bound{};
    socklen_t length = sizeof bound;
    ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&bound), &length);
    address_ = AddressText(reinterpret_cast<const sockaddr*>(&bound));
    port_ = bound.ss_family == AF_INET6 ? ntohs(reinterpret_cast<const sockaddr_in6*>(&bound)->sin6_port)
                                        : ntohs(reinterpret_cast<const sockaddr_in*>(&bound)->sin_port);
    if (::pipe2(wakePipe_, O_CLOEXEC | O_NONBLOCK) != 0) {
        throw ServerError(std::string("pipe: ") + std::strerror(errno));
    }
}

std::string ScheduleServer::ListenAddress() const { return address_; }

int ScheduleServer::ActiveConnections() const {
    std::lock_guard lock(sessionsMutex_);
    return static_cast<int>(sessions_.size());
}

void ScheduleServer::Start() {
    // Listen must have succeeded first. Otherwise Run throws, and an exception leaving this thread
    // ends the process through std::terminate.
    runner_ = std::thread([this] { Run(); });
}

void ScheduleServer::Stop() {
    // Set before the wake byte, so the loop sees it once poll returns. Without Listen there is no
    // pipe, and only the flag is set.
    stopping_ = true;
    if (wakePipe_[1] >= 0) {
        const char byte = 1;
        [[maybe_unused]] const ssize_t n = ::write(wakePipe_[1], &byte, 1);
    }
    // Not joined from the runner thread itself, where join would fail with a deadlock error.
    if (runner_.joinable() && runner_.get_id() != std::this_thread::get_id()) runner_.join();
}

void ScheduleServer::Run() {
    if (listenFd_ < 0) throw ServerError("Run before Listen");
    Log("listening on " + address_);
    // Slow sessions are looked for a few times per idle time-out.
    const auto check = std::clamp(options_.IdleTimeout / 4, std::chrono::milliseconds(10),
                                  std::chrono::milliseconds(1000));
    // The poll timeout bounds each wait, so DropSlowSessions runs at least once per check even
    // without traffic. The default 60 s time-out gives 15 s, cut to 1 s; a 20 ms time-out gives 5
    // ms, raised to 10 ms.
    while (!stopping_) {
        DropSlowSessions();
        pollfd fds[2] = {{listenFd_, POLLIN, 0}, {wakePipe_[0], POLLIN, 0}};
        const int r = ::poll(fds, 2, static_cast<int>(check.count()));
        if (r < 0) {
            if (errno == EINTR) continue;
            Log(std::string("poll: ") + std::strerror(errno));
            break;
        }
        // The wake byte is never read, so the pipe is looked at first and ends the loop even while
        // a connection waits.
        if (fds[1].revents != 0) break;
        if (fds[0].revents != 0) Accept();
    }
    std::unique_lock lock(sessionsMutex_);
    // Shutting each socket makes its session's blocked read or write fail, so every Serve ends and
    // erases itself.
    for (const auto& [id, session] : sessions_) ::shutdown(session.Fd, SHUT_RDWR);
    sessionsDone_.wait(lock, [this] { return sessions_.empty(); });
    Log("stopped");
}

void ScheduleServer::Accept() {
    sockaddr_storage peerAddr{};
    socklen_t length = sizeof peerAddr;
    // No SOCK_NONBLOCK is passed, so the new socket is blocking: accept4 on Linux does not copy
    // the listening socket's status flags.
    const int fd = ::accept4(listenFd_, reinterpret_cast<sockaddr*>(&peerAddr), &length, SOCK_CLOEXEC);
    if (fd < 0) {
        if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR || errno == ECONNABORTED) return;
        Log(std::string("accept: ") + std::strerror(errno));
        // Out of descriptors or memory: give the open connections time to end.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        return;
    }
    const std::string peer = AddressText(reinterpret_cast<const sockaddr*>(&peerAddr));
    // Small protocol lines go out at once instead of waiting under Nagle's algorithm.
    const int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);

    std::uint64_t id;
    std::shared_ptr<std::atomic<std::int64_t>> deadline;
    {
        std::lock_guard lock(sessionsMutex_);
        // Counted and inserted under one lock. With the default of 256, the 257th simultaneous
        // connection is closed.
        if (static_cast<int>(sessions_.size()) >= options_.MaxConnections) {
            ::close(fd);
            Log(peer + ": refused, " + std::to_string(options_.MaxConnections) + " connections already open");
            return;
        }
        id = nextId_++;
        OpenSession& session = sessions_[id];
        session.Fd = fd;
        session.Peer = peer;
        // Steady_clock ticks in a shared atomic, so the session thread can move the deadline
        // without sessionsMutex_.
        session.Deadline = std::make_shared<std::atomic<std::int64_t>>(
            (std::chrono::steady_clock::now() + options_.IdleTimeout).time_since_epoch().count());
        deadline = session.Deadline;
    }
    try {
        // Detached: shutdown waits through sessions_ and sessionsDone_ rather than joins. The
        // captured shared_ptr keeps the deadline alive for the thread.
        std::thread([this, fd, peer, id, deadline] { Serve(fd, peer, id, deadline); }).detach();
    } catch (const std::system_error& e) {
        std::lock_guard lock(sessionsMutex_);
        // Thread creation failed, so the entry is removed again to keep the count and the stop
        // wait right.
        sessions_.erase(id);
        ::close(fd);
        Log(peer + ": no thread for the connection: " + e.what());
    }
}

void ScheduleServer::DropSlowSessions() {
    const std::int64_t now = std::chrono::steady_clock::now().time_since_epoch().count();
    std::lock_guard lock(sessionsMutex_);
    for (auto& [id, session] : sessions_) {
        if (!session.Dropped && session.Deadline->load() < now) {
            // Marked so that each slow session is shut and logged once. Its entry stays until its
            // Serve erases it.
            session.Dropped = true;
            ::shutdown(session.Fd, SHUT_RDWR);
            Log(session.Peer + ": dropped, too slow");
        }
    }
}

void ScheduleServer::Serve(int fd, std::string peer, std::uint64_t id,
                           std::shared_ptr<std::atomic<std::int64_t>> deadline) {
    WireStream wire(fd, options_.IdleTimeout);
    const auto idle = options_.IdleTimeout;
    try {
        // Called by the session at each step, it moves the deadline to now plus the idle time-out.
        ServerSession session(context_, wire, peer, [deadline, idle] {
            deadline->store((std::chrono::steady_clock::now() + idle).time_since_epoch().count());
        });
        session.Run();
    } catch (const WireError& e) {
        Log(peer + ": connection ended: " + e.what());
    } catch (const std::exception& e) {
        Log(peer + ": error: " + e.what());
    }
    std::lock_guard lock(sessionsMutex_);
    // Closed under the lock, so a stop never shuts a descriptor reused by a
    // newer connection.
    wire.Close();
    // Erasing and notifying under the lock wakes Run or the destructor, which wait for an empty
    // map.
    sessions_.erase(id);
    sessionsDone_.notify_all();
}

}  // namespace vel
