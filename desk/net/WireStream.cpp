/*
 * Provides a byte stream over a non-blocking TCP socket in the server's little-endian framing,
 * where each wait is bounded by a time-out. Writes collect in out_ until Flush or until the buffer
 * would overflow. Reads are served from in_ between inPos_ and inEnd_, and Fill refills it only
 * once it is empty. Every send and receive first waits through WaitFor and PollUntil with a fresh
 * deadline of timeout_, and every failure is thrown as a WireError. ConnectTcp opens the socket
 * with its own connect deadline, and the constructor takes over the descriptor it returns; the
 * destructor closes it.
 */
#include "net/WireStream.h"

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
#include <cstring>

#include "model/ShiftJis.h"
#include "net/ItemText.h"

namespace vel {

namespace {

using Clock = std::chrono::steady_clock;

// errno is read when this runs, so it must be called straight after the failing call, before
// anything else can change errno.
std::string ErrnoText(const char* what) { return std::string(what) + ": " + std::strerror(errno); }

// Waits for the events on fd until the deadline; false on time-out.
bool PollUntil(int fd, short events, Clock::time_point deadline) {
    for (;;) {
        // The time left is recomputed on each pass, so an EINTR or an empty wake-up never extends
        // the total wait.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) return false;
        pollfd p{fd, events, 0};
        // The clamp to 2^30 ms keeps the time-out within poll's int argument.
        const int r = ::poll(&p, 1, static_cast<int>(std::min<long long>(left.count(), 1LL << 30)));
        // Any event counts, including an error or hang-up; the send or recv that follows then
        // reports it.
        if (r > 0) return true;
        if (r == 0) continue;  // re-check the deadline
        if (errno != EINTR) throw WireError(ErrnoText("poll"));
    }
}

}  // namespace

WireStream::WireStream(int fd, std::chrono::milliseconds ioTimeout) : fd_(fd), timeout_(ioTimeout) {
    out_.reserve(kWriteBufferSize);
}

WireStream::~WireStream() { Close(); }

// Setting fd_ to -1 makes Close idempotent and makes any later WaitFor throw "connection closed".
void WireStream::Close() {
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
}

void WireStream::WaitFor(short events) {
    if (fd_ < 0) throw WireError("connection closed");
    // The deadline is taken per wait, so timeout_ bounds each pause in the exchange, not the
    // exchange as a whole.
    if (!PollUntil(fd_, events, Clock::now() + timeout_)) throw WireError("the other end did not answer in time");
}

void WireStream::SendAll(const char* data, std::size_t size) {
    while (size > 0) {
        WaitFor(POLLOUT);
        // MSG_NOSIGNAL makes a closed peer come back as an EPIPE error instead of a SIGPIPE
        // signal.
        const ssize_t n = ::send(fd_, data, size, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n < 0) {
            // A would-block right after POLLOUT simply waits again.
            if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK) continue;
            throw WireError(ErrnoText("send"));
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
}

void WireStream::WriteBytes(std::string_view bytes) {
    // The buffered bytes are flushed first so the order is kept; a chunk larger than the whole
    // buffer then skips it and is sent directly.
    if (out_.size() + bytes.size() > kWriteBufferSize) {
        Flush();
        if (bytes.size() > kWriteBufferSize) {
            SendAll(bytes.data(), bytes.size());
            return;
        }
    }
    out_.append(bytes);
}

void WireStream::Flush() {
    if (out_.empty()) return;
    // Clear first: a failed send must not leave the bytes to be sent again.
    const std::string pending = std::move(out_);
    // A moved-from string is valid but unspecified, so clear() makes out_ certainly empty.
    out_.clear();
    SendAll(pending.data(), pending.size());
}

void WireStream::WriteInt32(std::int32_t value) {
    const auto u = static_cast<std::uint32_t>(value);
    // Little-endian byte order: 0x01020304 goes out as 04 03 02 01, and -1 as FF FF FF FF.
    const char bytes[4] = {static_cast<char>(u & 0xFF), static_cast<char>((u >> 8) & 0xFF),
                           static_cast<char>((u >> 16) & 0xFF), static_cast<char>((u >> 24) & 0xFF)};
    WriteBytes(std::string_view(bytes, 4));
}

void WireStream::WriteLine(std::string_view utf8) {
    std::string line = ToShiftJis(utf8);
    // ReadLine accepts this CR LF ending and also a bare LF.
    line += "\r\n";
    WriteBytes(line);
}

void WireStream::WriteDateTime(const DateTime& value) {
    const double count = value.DayCount();
    std::uint64_t bits = 0;
    static_assert(sizeof bits == sizeof count);
    // Copying the double's bits into an integer avoids type punning; the eight bytes then go out
    // low byte first, followed by the status.
    std::memcpy(&bits, &count, sizeof bits);
    char bytes[8];
    for (int i = 0; i < 8; ++i) bytes[i] = static_cast<char>((bits >> (8 * i)) & 0xFF);
    WriteBytes(std::string_view(bytes, 8));
    WriteInt32(static_cast<std::int32_t>(value.GetStatus()));
}

void WireStream::WriteItemFrame(const ScheduleItem& item) {
    const std::string text = EncodeItemText(item);
    // The length counts the text only; the zero byte that follows is not counted, and
    // ReadFrameText reads length + 1 bytes.
    WriteInt32(static_cast<std::int32_t>(text.size()));
    WriteBytes(text);
    // An explicit length of 1 is needed because "\0" read as a C string would be empty.
    WriteBytes(std::string_view("\0", 1));
}

void WireStream::Fill() {
    for (;;) {
        WaitFor(POLLIN);
        // Fill runs only when inPos_ == inEnd_, so overwriting the whole buffer loses nothing that
        // was unread.
        const ssize_t n = ::recv(fd_, in_, sizeof in_, MSG_DONTWAIT);
        if (n > 0) {
            inPos_ = 0;
            inEnd_ = static_cast<std::size_t>(n);
            return;
        }
        // A return of 0 means the peer shut down in an orderly way; treating it as a failure stops
        // a read from waiting for ever on a closed stream.
        if (n == 0) throw WireError("the other end closed the connection");
        if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK) continue;
        throw WireError(ErrnoText("recv"));
    }
}

void WireStream::ReadExact(char* data, std::size_t size) {
    while (size > 0) {
        if (inPos_ == inEnd_) Fill();
        // The copy takes what is buffered, up to the bytes still wanted: with 3 bytes buffered and
        // 4 wanted, it copies 3, then Fill supplies the rest.
        const std::size_t n = std::min(size, inEnd_ - inPos_);
        std::memcpy(data, in_ + inPos_, n);
        inPos_ += n;
        data += n;
        size -= n;
    }
}

std::int32_t WireStream::ReadInt32() {
    unsigned char b[4];
    ReadExact(reinterpret_cast<char*>(b), 4);
    // Using unsigned char keeps a byte such as 0xFF from sign-extending before the shift.
    const std::uint32_t u = static_cast<std::uint32_t>(b[0]) | (static_cast<std::uint32_t>(b[1]) << 8) |
                            (static_cast<std::uint32_t>(b[2]) << 16) | (static_cast<std::uint32_t>(b[3]) << 24);
    return static_cast<std::int32_t>(u);
}

std::string WireStream::ReadLine() {
    std::string line;
    for (;;) {
        if (inPos_ == inEnd_) Fill();
        const char* begin = in_ + inPos_;
        const char* end = in_ + inEnd_;
        // When no LF is buffered, the whole buffer is taken and the loop fills again.
        const char* lf = std::find(begin, end, '\n');
        line.append(begin, lf);
        inPos_ += static_cast<std::size_t>(lf - begin);
        // The limit is checked after each append, which bounds memory for a peer that never sends
        // LF.
        if (line.size() > kMaxLineLength) throw WireError("the other end sent an overlong line");
        if (lf != end) {
            // The LF itself is consumed but not kept.
            ++inPos_;
            break;
        }
    }
    // Conversion waits for the whole line, so a CP932 character split across two fills is still
    // decoded whole.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return FromShiftJis(line);
}

WireDateTime WireStream::ReadWireDateTime() {
    unsigned char b[8];
    ReadExact(reinterpret_cast<char*>(b), 8);
    std::uint64_t bits = 0;
    for (int i = 0; i < 8; ++i) bits |= static_cast<std::uint64_t>(b[i]) << (8 * i);
    WireDateTime value;
    std::memcpy(&value.DayCount, &bits, sizeof bits);
    value.Status = ReadInt32();
    return value;
}

DateTime WireStream::ReadDateTime() {
    const WireDateTime raw = ReadWireDateTime();
    // Any status other than Valid or Null gives an invalid date.
    switch (raw.Status) {
    case DateTime::Valid:
        return DateTime::FromDayCount(raw.DayCount, DateTime::Valid);
    case DateTime::Null:
        return DateTime::MakeNull();
    default:
        return DateTime::MakeInvalid();
    }
}

std::string WireStream::ReadFrameText() {
    const std::int32_t length = ReadInt32();
    // The announced length is checked before any memory is set aside for it.
    if (length < 0 || length > kMaxFrameLength) throw WireError("the other end sent a frame of impossible length");
    // Grow with what actually arrives, so a peer that announces a large frame
    // and then stops costs no more memory than it sent.
    const std::size_t total = static_cast<std::size_t>(length) + 1;
    std::string text;
    // The up-front reservation is capped at 64 KiB; anything beyond grows only as bytes arrive.
    text.reserve(std::min<std::size_t>(total, 64 * 1024));
    while (text.size() < total) {
        if (inPos_ == inEnd_) Fill();
        const std::size_t n = std::min(total - text.size(), inEnd_ - inPos_);
        text.append(in_ + inPos_, n);
        inPos_ += n;
    }
    // The final byte is removed without its value being checked.
    text.pop_back();  // the zero byte after the text
    return text;
}

void WireStream::ReadItemFrame(ScheduleItem& item) { DecodeItemText(ReadFrameText(), item); }

int ConnectTcp(const std::string& host, int port, std::chrono::milliseconds timeout) {
    // Every failure here returns -1 rather than throwing, which is what ServerLink::Connect tests
    // for.
    if (port <= 0 || port > 65535) return -1;
    const auto deadline = Clock::now() + timeout;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<std::uint16_t>(port));
    sockaddr_storage target{};
    socklen_t targetLength = 0;
    // A literal IPv4 address skips the name lookup.
    if (::inet_pton(AF_INET, host.c_str(), &addr.sin_addr) == 1) {
        std::memcpy(&target, &addr, sizeof addr);
        targetLength = sizeof addr;
    } else {
        addrinfo hints{};
        hints.ai_family = AF_INET;  // the first IPv4 address of the host, as a host entry gives
        hints.ai_socktype = SOCK_STREAM;
        addrinfo* found = nullptr;
        const std::string service = std::to_string(port);
        if (::getaddrinfo(host.c_str(), service.c_str(), &hints, &found) != 0 || found == nullptr) return -1;
        std::memcpy(&target, found->ai_addr, found->ai_addrlen);
        targetLength = found->ai_addrlen;
        ::freeaddrinfo(found);
    }
    // The socket is non-blocking, so connect returns EINPROGRESS and the wait can be bounded by
    // the deadline.
    const int fd = ::socket(target.ss_family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return -1;
    int r;
    do {
        r = ::connect(fd, reinterpret_cast<const sockaddr*>(&target), targetLength);
    } while (r < 0 && errno == EINTR);
    if (r < 0 && errno != EINPROGRESS) {
        ::close(fd);
        return -1;
    }
    // Once the socket is writable, SO_ERROR tells whether the pending connect succeeded.
    if (r < 0) {
        bool ready = false;
        try {
            ready = PollUntil(fd, POLLOUT, deadline);
        } catch (const WireError&) {
            ready = false;
        }
        int error = 0;
        socklen_t length = sizeof error;
        if (!ready || ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0 || error != 0) {
            ::close(fd);
            return -1;
        }
    }
    const int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    return fd;
}

}  // namespace vel
