#pragma once
// The byte stream of one connection to the schedule server: little-endian
// int32s, CR LF lines in CP932, 12-byte date-times and item frames, over a
// connected TCP socket with a time limit on every wait.

#include <chrono>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

#include "model/DateTime.h"
#include "model/ScheduleItem.h"

namespace vel {

// The connection failed in the middle of an exchange: a socket error, a wait
// beyond the time limit, a reply cut short or a frame too large to take.
class WireError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A date-time as it travels: the OLE day count and the status number.
struct WireDateTime {
    double DayCount = 0.0;
    std::int32_t Status = 0;
};

class WireStream {
public:
    // Largest item text a peer may send; a longer frame fails the exchange
    // before anything is allocated for it.
    static constexpr std::int32_t kMaxFrameLength = 16 * 1024 * 1024;
    // Longest line a peer may send, CR LF included.
    static constexpr std::size_t kMaxLineLength = 64 * 1024;
    static constexpr std::size_t kWriteBufferSize = 4096;

    // Takes over the connected socket fd and closes it when destroyed.
    WireStream(int fd, std::chrono::milliseconds ioTimeout);
    ~WireStream();
    WireStream(const WireStream&) = delete;
    WireStream& operator=(const WireStream&) = delete;

    int Fd() const { return fd_; }
    void SetTimeout(std::chrono::milliseconds ioTimeout) { timeout_ = ioTimeout; }
    // Closes the socket now (pending output is dropped; call Flush first).
    void Close();

    // Writes go to a buffer that Flush (or a full buffer) sends.
    void WriteInt32(std::int32_t value);
    void WriteLine(std::string_view utf8);
    void WriteDateTime(const DateTime& value);
    void WriteItemFrame(const ScheduleItem& item);
    void WriteBytes(std::string_view bytes);
    void Flush();

    std::int32_t ReadInt32();
    // Up to LF; a CR right before it is dropped; CP932 to UTF-8.
    std::string ReadLine();
    DateTime ReadDateTime();
    WireDateTime ReadWireDateTime();
    // Reads one frame into the item: fields whose key is missing keep their value.
    void ReadItemFrame(ScheduleItem& item);
    // The raw item text of one frame (L bytes, the trailing zero byte consumed).
    std::string ReadFrameText();
    void ReadExact(char* data, std::size_t size);

private:
    void SendAll(const char* data, std::size_t size);
    // Waits until the socket is ready for the events, or throws WireError.
    void WaitFor(short events);
    // Refills the read buffer with what has arrived; throws on EOF or error.
    void Fill();

    int fd_;
    std::chrono::milliseconds timeout_;
    std::string out_;
    char in_[4096];
    std::size_t inPos_ = 0;
    std::size_t inEnd_ = 0;
};

// Connects to host:port within the time limit. A dotted IPv4 address is used
// as it is; any other name is resolved and its first address taken. Answers
// the connected socket, or -1.
int ConnectTcp(const std::string& host, int port, std::chrono::milliseconds timeout);

}  // namespace vel
