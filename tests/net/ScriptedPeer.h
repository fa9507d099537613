/*
 * Runs a scripted loopback server on its own thread, so network tests can fix what the client
 * reads and check what it wrote. The constructor binds a free port and starts Run, which serves
 * the PeerScript entries one accepted connection at a time, in order. Received ends the thread and
 * returns the bytes recorded for each connection. If Received is never called, the destructor
 * joins the thread instead. The free helpers build the little-endian wire elements used both to
 * script replies and to spell out expected requests.
 */
#pragma once
// A stand-in schedule server on 127.0.0.1: for each connection in turn it
// sends a scripted reply at once and records every byte the client sends
// until the client closes.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "model/DateTime.h"
#include "model/ScheduleItem.h"
#include "net/ItemText.h"

namespace vel::nettest {

// A default entry sends nothing and keeps the connection open until the client closes it.
struct PeerScript {
    std::string reply;              // sent right after the connection is accepted
    bool closeAfterReply = false;   // end the reply there, as a server cut short would
};

class ScriptedPeer {
public:
    explicit ScriptedPeer(std::vector<PeerScript> connections) : script_(std::move(connections)) {
        listen_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (listen_ < 0) throw std::runtime_error("socket");
        const int one = 1;
        ::setsockopt(listen_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // Port 0 lets the kernel choose a free port, which getsockname then reads back, so
        // concurrent tests do not collide.
        addr.sin_port = 0;
        if (::bind(listen_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(listen_, 64) != 0) {
            throw std::runtime_error("bind/listen");
        }
        socklen_t length = sizeof addr;
        ::getsockname(listen_, reinterpret_cast<sockaddr*>(&addr), &length);
        port_ = ntohs(addr.sin_port);
        // The thread starts last because Run uses listen_ and the script.
        thread_ = std::thread([this] { Run(); });
    }
    // Setting stop_ makes every loop leave within one 20 ms poll, so the join does not wait out
    // the 20-second limits. The socket closes only after the thread is gone.
    ~ScriptedPeer() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
        ::close(listen_);
    }
    // The thread holds this, so the object must not be copied.
    ScriptedPeer(const ScriptedPeer&) = delete;
    ScriptedPeer& operator=(const ScriptedPeer&) = delete;

    int Port() const { return port_; }

    // Ends the script (connections still waiting are served first) and
    // answers what the client sent on each accepted connection.
    std::vector<std::string> Received() {
        // Once finishing_ is set, Run stops waiting as soon as a 20 ms poll finds no pending
        // connection. A connection already queued is still answered and read to its end first.
        finishing_ = true;
        if (thread_.joinable()) thread_.join();
        return received_;
    }

private:
    // Returns true when poll reports any event within ms milliseconds, which includes error and
    // hangup conditions. A timeout or a poll error gives false.
    static bool Wait(int fd, short events, int ms) {
        pollfd p{fd, events, 0};
        return ::poll(&p, 1, ms) > 0;
    }

    void Run() {
        using namespace std::chrono;
        for (const PeerScript& step : script_) {
            // Wait for the client; once finishing, only for a connection already made.
            const auto giveUp = steady_clock::now() + seconds(20);
            bool ready = false;
            while (!stop_ && steady_clock::now() < giveUp) {
                if (Wait(listen_, POLLIN, 20)) {
                    ready = true;
                    break;
                }
                if (finishing_) break;
            }
            // With no connection, the remaining steps are dropped, so received_ can hold fewer
            // entries than the script.
            if (!ready) return;
            const int fd = ::accept4(listen_, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0) return;
            // The reply goes out before anything is read, so the client's request and the reply
            // cross on the wire in any order.
            SendAll(fd, step.reply);
            // A half-close: the client sees end of stream while its own bytes are still read here.
            if (step.closeAfterReply) ::shutdown(fd, SHUT_WR);
            // The read lasts until the client closes or 20 seconds pass, so each entry holds all
            // the client sent, login lines included.
            received_.push_back(ReadToEnd(fd));
            ::close(fd);
        }
    }

    void SendAll(int fd, const std::string& bytes) {
        std::size_t done = 0;
        while (done < bytes.size() && !stop_) {
            if (!Wait(fd, POLLOUT, 20)) continue;
            // send may take only part of the buffer, so the loop goes on. MSG_NOSIGNAL turns a
            // closed client into an error return instead of SIGPIPE.
            const ssize_t n = ::send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
            if (n <= 0) return;
            done += static_cast<std::size_t>(n);
        }
    }

    std::string ReadToEnd(int fd) {
        using namespace std::chrono;
        std::string got;
        const auto giveUp = steady_clock::now() + seconds(20);
        char buffer[65536];
        while (!stop_ && steady_clock::now() < giveUp) {
            if (!Wait(fd, POLLIN, 20)) continue;
            const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
            // A zero return is the client closing and a negative one is an error; either ends the
            // record.
            if (n <= 0) break;
            got.append(buffer, static_cast<std::size_t>(n));
        }
        return got;
    }

    std::vector<PeerScript> script_;
    // Written only by the peer thread and read after the join, so it needs no lock.
    std::vector<std::string> received_;
    int listen_ = -1;
    int port_ = 0;
    // Atomic because the test thread sets it while the peer thread reads it.
    std::atomic<bool> stop_{false};
    std::atomic<bool> finishing_{false};
    std::thread thread_;
};

// The bytes of the wire elements, to script replies and to check requests.
inline std::string I32(std::int32_t value) {
    // Takes the unsigned bit pattern, low byte first. I32(12) gives 0C 00 00 00 and I32(-2) gives
    // FE FF FF FF.
    const auto u = static_cast<std::uint32_t>(value);
    return std::string{static_cast<char>(u & 0xFF), static_cast<char>((u >> 8) & 0xFF),
                       static_cast<char>((u >> 16) & 0xFF), static_cast<char>((u >> 24) & 0xFF)};
}
inline std::string Line(std::string_view sjis) { return std::string(sjis) + "\r\n"; }
// Copies the double's raw bits, then writes them low byte first: 8 bytes plus the 4-byte status,
// 12 in all.
inline std::string DateBytes(double dayCount, std::int32_t status) {
    std::uint64_t bits = 0;
    std::memcpy(&bits, &dayCount, sizeof bits);
    std::string out;
    for (int i = 0; i < 8; ++i) out += static_cast<char>((bits >> (8 * i)) & 0xFF);
    return out + I32(status);
}
inline std::string DateBytes(const DateTime& value) {
    return DateBytes(value.DayCount(), static_cast<std::int32_t>(value.GetStatus()));
}
// The length counts only the text. The zero byte after it is not counted, so "ab" gives 02 00 00
// 00 'a' 'b' 00, seven bytes.
inline std::string FrameBytes(const std::string& text) {
    return I32(static_cast<std::int32_t>(text.size())) + text + std::string(1, '\0');
}
inline std::string Frame(const ScheduleItem& item) { return FrameBytes(EncodeItemText(item)); }
// The end of a list is a frame whose item has SyncEndOfList and default values everywhere else.
inline std::string EndFrame() {
    ScheduleItem end;
    end.SyncFlag = SyncEndOfList;
    return Frame(end);
}
// The login result is followed by the server's clock, 16 bytes in all.
inline std::string LoginReply(std::int32_t result, const DateTime& serverClock) {
    return I32(result) + DateBytes(serverClock);
}

}  // namespace vel::nettest
