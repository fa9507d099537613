/*
 * Exercises WireStream, the buffered socket reader and writer, against a socket pair whose other
 * end each test drives directly. Writes are checked byte for byte: little-endian 32-bit integers,
 * Shift-JIS lines ending in CRLF, dates as a day count plus a status, and item frames as a length,
 * the encoded text and a zero byte, all held back until Flush. Reads are checked for line
 * splitting, the mapping of date statuses, and parsing a frame into an existing item. Every
 * failure (a bad length, an early end of stream, an overlong line, a silent peer, a peer that
 * stops reading or has closed) must surface as WireError rather than as a crash, hang or signal.
 * ConnectTcp is checked against a live listener and against a port with no listener.
 */
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <random>
#include <string>

#include "ScriptedPeer.h"
#include "model/ShiftJis.h"
#include "net/WireStream.h"

namespace vel {
namespace {

using namespace std::chrono_literals;
using nettest::DateBytes;
using nettest::FrameBytes;
using nettest::I32;

// A stream on one end of a socket pair; the test plays the other end.
class WireStreamTest : public ::testing::Test {
protected:
    // The stream gets one end with a two-second timeout; the test keeps the other.
    void SetUp() override {
        int fds[2];
        ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
        stream_ = std::make_unique<WireStream>(fds[0], 2000ms);
        peer_ = fds[1];
    }
    // The stream is dropped first; only the test's own end is closed here.
    void TearDown() override {
        stream_.reset();
        if (peer_ >= 0) ::close(peer_);
    }
    // One write of all bytes; the assertion fails if the kernel takes fewer.
    void Send(const std::string& bytes) { ASSERT_EQ(::write(peer_, bytes.data(), bytes.size()), ssize_t(bytes.size())); }
    void ClosePeer() {
        ::close(peer_);
        peer_ = -1;
    }
    // Collects whatever is already buffered without blocking; an empty result means nothing has
    // been flushed yet.
    std::string Take() {
        std::string got;
        char buffer[8192];
        ssize_t n;
        while ((n = ::recv(peer_, buffer, sizeof buffer, MSG_DONTWAIT)) > 0) got.append(buffer, size_t(n));
        return got;
    }

    std::unique_ptr<WireStream> stream_;
    int peer_ = -1;
};

TEST_F(WireStreamTest, WritesElementsLittleEndianAndOnlyOnFlush) {
    stream_->WriteInt32(1);
    stream_->WriteInt32(-2);
    stream_->WriteLine("山田");
    stream_->WriteDateTime(MakeDateTime(2005, 8, 15, 12, 0, 0));
    stream_->WriteDateTime(DateTime::MakeNull());
    // Nothing reaches the socket before Flush.
    EXPECT_EQ(Take(), "");
    stream_->Flush();
    // -2 becomes FE FF FF FF; the null date goes out as value 0.0 with status 2.
    const std::string expected = std::string("\x01\x00\x00\x00", 4) + "\xFE\xFF\xFF\xFF" + ToShiftJis("山田") + "\r\n" +
                                 DateBytes(38579.5, 0) + DateBytes(0.0, 2);
    // The date starts at byte 14: two 4-byte integers, then the name's 4 Shift-JIS bytes and CRLF.
    EXPECT_EQ(Take(), expected);
    // 2005-08-15 12:00 is day 38579.5: 0x40E2D67000000000 in little-endian order.
    EXPECT_EQ(expected.substr(4 + 4 + 6, 8), std::string("\x00\x00\x00\x00\x70\xD6\xE2\x40", 8));
}

TEST_F(WireStreamTest, ItemFrameIsLengthTextAndZeroByte) {
    ScheduleItem item;
    item.Subject = "x";
    stream_->WriteItemFrame(item);
    stream_->Flush();
    const std::string text = EncodeItemText(item);
    // The length counts only the text; the trailing zero byte comes on top.
    EXPECT_EQ(Take(), I32(int32_t(text.size())) + text + std::string(1, '\0'));
}

TEST_F(WireStreamTest, LargeWritesPassTheBufferWhole) {
    ScheduleItem item;
    // A description large enough to pass the stream's buffer.
    item.Desc = std::string(20000, 'd');
    stream_->WriteInt32(5);
    stream_->WriteItemFrame(item);
    stream_->Flush();
    // Take does not block, so keep collecting until both integers, the text and its zero byte have
    // arrived.
    std::string got;
    while (got.size() < 4 + 4 + EncodeItemText(item).size() + 1) got += Take();
    EXPECT_EQ(got, I32(5) + FrameBytes(EncodeItemText(item)));
}

TEST_F(WireStreamTest, ReadsLinesUpToLineFeedDroppingCarriageReturn) {
    // A bare LF also ends a line, a CR not followed by LF stays in the text, and the final CRLF
    // gives an empty line.
    Send("one\r\ntwo\nthr\ree\r\n" + ToShiftJis("佐藤") + "\r\n\r\n");
    EXPECT_EQ(stream_->ReadLine(), "one");
    EXPECT_EQ(stream_->ReadLine(), "two");
    EXPECT_EQ(stream_->ReadLine(), "thr\ree");
    EXPECT_EQ(stream_->ReadLine(), "佐藤");
    EXPECT_EQ(stream_->ReadLine(), "");
}

TEST_F(WireStreamTest, ReadsDateTimesByStatus) {
    // Status 0 valid, 1 invalid, 2 null, 7 unknown, and status 0 with a day count far out of
    // range, which is also read as invalid.
    Send(DateBytes(38579.5, 0) + DateBytes(38579.5, 1) + DateBytes(0, 2) + DateBytes(38579.5, 7) +
         DateBytes(1e300, 0));
    EXPECT_EQ(stream_->ReadDateTime(), MakeDateTime(2005, 8, 15, 12, 0, 0));
    EXPECT_EQ(stream_->ReadDateTime().GetStatus(), DateTime::Invalid);
    EXPECT_TRUE(stream_->ReadDateTime().IsNull());
    EXPECT_EQ(stream_->ReadDateTime().GetStatus(), DateTime::Invalid);
    EXPECT_EQ(stream_->ReadDateTime().GetStatus(), DateTime::Invalid);
}

TEST_F(WireStreamTest, ReadsItemFrameIntoTheItem) {
    ScheduleItem item;
    item.Place = "kept";
    // A frame setting two fields, then an empty frame: length 0 and its zero byte.
    Send(FrameBytes("Subject=abc\x1ESyncFlag=2") + I32(0) + std::string(1, '\0'));
    stream_->ReadItemFrame(item);
    EXPECT_EQ(item.Subject, "abc");
    EXPECT_EQ(item.SyncFlag, SyncEndOfList);
    // Fields absent from the frame text keep their previous value.
    EXPECT_EQ(item.Place, "kept");
    stream_->ReadItemFrame(item);  // an empty frame changes nothing
    EXPECT_EQ(item.Subject, "abc");
}

TEST_F(WireStreamTest, ImpossibleFrameLengthsFail) {
    ScheduleItem item;
    Send(I32(-1));
    EXPECT_THROW(stream_->ReadItemFrame(item), WireError);
    // One past the limit is rejected just like a negative length.
    Send(I32(WireStream::kMaxFrameLength + 1));
    EXPECT_THROW(stream_->ReadItemFrame(item), WireError);
}

TEST_F(WireStreamTest, ReplyCutShortFails) {
    // Nine bytes: the 4-byte length and 5 of the 11 text bytes.
    Send(FrameBytes("Subject=abc").substr(0, 9));
    ClosePeer();
    ScheduleItem item;
    EXPECT_THROW(stream_->ReadItemFrame(item), WireError);
    // A frame cut short leaves the item untouched.
    EXPECT_EQ(item.Subject, "");
}

TEST_F(WireStreamTest, EndOfStreamInsideALineOrNumberFails) {
    Send("abc");
    ClosePeer();
    EXPECT_THROW(stream_->ReadLine(), WireError);
    // After the failed line the stream is at end of input, so the integer read fails too.
    EXPECT_THROW(stream_->ReadInt32(), WireError);
}

TEST_F(WireStreamTest, OverlongLineFails) {
    // 12 chunks of 8192 bytes, 98304 bytes with no line feed; MSG_NOSIGNAL turns a send to the
    // closed end into an error instead of SIGPIPE.
    std::thread writer([this] {
        const std::string chunk(8192, 'a');
        for (int i = 0; i < 12; ++i) {
            if (::send(peer_, chunk.data(), chunk.size(), MSG_NOSIGNAL) < 0) return;
        }
    });
    EXPECT_THROW(stream_->ReadLine(), WireError);
    stream_.reset();  // lets a blocked writer finish
    writer.join();
}

TEST_F(WireStreamTest, SilentPeerTimesOut) {
    // A short timeout makes a read from the silent peer fail quickly.
    stream_->SetTimeout(100ms);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_THROW(stream_->ReadInt32(), WireError);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
}

TEST_F(WireStreamTest, PeerThatStopsReadingTimesOutTheWriter) {
    stream_->SetTimeout(100ms);
    // 1000 blocks of 64 KiB, far more than the socket buffers while nobody reads, so a write
    // blocks until the timeout.
    const std::string block(64 * 1024, 'x');
    EXPECT_THROW(
        {
            for (int i = 0; i < 1000; ++i) stream_->WriteBytes(block);
            stream_->Flush();
        },
        WireError);
}

TEST_F(WireStreamTest, WritingToAClosedPeerFailsWithoutSignal) {
    // Repeated writes and flushes must report the closed peer as WireError, with no SIGPIPE ending
    // the process.
    ClosePeer();
    EXPECT_THROW(
        {
            for (int i = 0; i < 100; ++i) {
                stream_->WriteBytes(std::string(4096, 'x'));
                stream_->Flush();
            }
        },
        WireError);
}

// Random bytes where a frame is expected: the reader either takes a frame or
// fails with WireError; it never crashes, hangs or takes unbounded memory.
TEST_F(WireStreamTest, RandomBytesNeverBreakTheFrameReader) {
    // A fixed seed feeds the same bytes on every run.
    std::mt19937 random(20050815);
    for (int round = 0; round < 300; ++round) {
        int fds[2];
        ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
        // Each round has its own pair; the short timeout bounds any wait, and closing the writing
        // end lets the reader reach end of stream.
        WireStream stream(fds[0], 200ms);
        std::string bytes;
        const int kind = round % 3;
        // One round in three sends a real frame around random text; the others send up to 63
        // random bytes.
        if (kind == 0) {
            // A plausible length with random text, sometimes cut short.
            std::string text(random() % 600, '\0');
            for (char& c : text) c = static_cast<char>(random() % 256);
            bytes = FrameBytes(text);
            // FrameBytes adds at least five bytes, so the modulus is never zero.
            if (random() % 2) bytes.resize(random() % bytes.size());
        } else {
            bytes.resize(random() % 64);
            for (char& c : bytes) c = static_cast<char>(random() % 256);
        }
        ASSERT_EQ(::write(fds[1], bytes.data(), bytes.size()), ssize_t(bytes.size()));
        ::close(fds[1]);
        ScheduleItem item;
        // Frames are read until the stream fails; getting through the loop is the test.
        try {
            while (true) stream.ReadItemFrame(item);
        } catch (const WireError&) {
        }
    }
}

TEST(ConnectTcp, ConnectsToListenerByAddressAndName) {
    // Two empty scripts let the peer accept two connections, which Received counts.
    nettest::ScriptedPeer peer({{}, {}});
    const int byAddress = ConnectTcp("127.0.0.1", peer.Port(), 2000ms);
    ASSERT_GE(byAddress, 0);
    ::close(byAddress);
    const int byName = ConnectTcp("localhost", peer.Port(), 2000ms);
    ASSERT_GE(byName, 0);
    ::close(byName);
    EXPECT_EQ(peer.Received().size(), 2u);
}

TEST(ConnectTcp, FailsForClosedPortBadPortAndUnknownHost) {
    int port;
    {
        // Destroyed at once, leaving a port with no listener.
        nettest::ScriptedPeer peer({});
        port = peer.Port();
    }
    EXPECT_EQ(ConnectTcp("127.0.0.1", port, 2000ms), -1);
    // Port 0 and port 70000, outside 1 to 65535, are refused, and the .invalid domain never
    // resolves.
    EXPECT_EQ(ConnectTcp("127.0.0.1", 0, 2000ms), -1);
    EXPECT_EQ(ConnectTcp("127.0.0.1", 70000, 2000ms), -1);
    EXPECT_EQ(ConnectTcp("no-such-host.invalid", 80, 2000ms), -1);
}

}  // namespace
}  // namespace vel
