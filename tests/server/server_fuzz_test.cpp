// Seeded random input for the item text decoder and for a server session
// reading from a socket: no crash, no hang, bounded memory, a consistent store.

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/socket.h>

#include <random>
#include <thread>

#include "ServerSchedule.h"
#include "ServerSession.h"
#include "ServerTestSupport.h"
#include "net/ItemText.h"

namespace vel::test {
namespace {

using namespace std::chrono_literals;

class Mutator {
public:
    explicit Mutator(std::uint32_t seed) : rng_(seed) {}

    // Draws uniformly from 0 to n-1 inclusive, so callers always pass n of at least 1; every draw
    // advances rng_, so the order of calls fixes the whole input sequence for a given seed.
    int Below(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng_); }
    char Byte() {
        // One draw in three picks from this list of delimiter, control, line-end and high bytes;
        // the rest pick any of the 256 byte values. sizeof gives the 12 entries because the array
        // is of char.
        static const char interesting[] = {'\x1E', '=', '\0', '\r', '\n', '/', ':', '-', ' ', '9', '\x82', '\xFF'};
        return Below(3) == 0 ? interesting[Below(sizeof interesting)] : static_cast<char>(Below(256));
    }
    std::string Random(int maxLength) {
        // The length is uniform over 0..maxLength, so empty strings come up as well; Random(600)
        // yields 0 to 600 bytes.
        std::string s(static_cast<std::size_t>(Below(maxLength + 1)), '\0');
        for (char& c : s) c = Byte();
        return s;
    }
    // A few edits of a valid text: flips, inserts, cuts, repeats.
    std::string Mutate(std::string s) {
        // Between 1 and 6 edits, each applied to the result of the one before.
        const int edits = 1 + Below(6);
        for (int e = 0; e < edits; ++e) {
            // The position lies inside the current string; on an empty string it is 0, so an
            // insert still works while a cut, repeat or truncation does nothing.
            const std::size_t at = s.empty() ? 0 : static_cast<std::size_t>(Below(static_cast<int>(s.size())));
            switch (Below(5)) {
            case 0:
                // Skipped on an empty string, where index 0 is no character.
                if (!s.empty()) s[at] = Byte();
                break;
            case 1:
                s.insert(at, 1, Byte());
                break;
            case 2:
                // erase clamps the count to what is left, so a cut near the end just shortens the
                // string.
                s.erase(at, static_cast<std::size_t>(Below(20)));
                break;
            case 3:
                // substr builds its copy before insert runs, so a slice of s can be inserted into
                // s itself; up to 40 bytes from position at are doubled in place.
                s.insert(at, s.substr(at, static_cast<std::size_t>(Below(40))));
                break;
            default:
                // Truncates at the position; with at 0 the string becomes empty.
                s.resize(at);
                break;
            }
        }
        return s;
    }

    // Builds a well-formed item to encode: the day stays at or below 28, so every month gives a
    // real date, and the subject is either multibyte text or text holding the '\x1E' byte. Updated
    // lies 0 to 999 seconds after Index.
    ScheduleItem Item() {
        ScheduleItem item = MakeItem(At(2005, 1 + Below(12), 1 + Below(28), Below(24), Below(60), Below(60)),
                                     Below(2) ? "会議 ①" : "x\x1Ey");
        item.Private = Below(2);
        item.RepType = Below(8);
        item.SyncFlag = 1 + Below(5);
        item.Updated = item.Index + TimeSpan::FromSeconds(Below(1000));
        return item;
    }

private:
    std::mt19937 rng_;
};

long MaxResidentKb() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    // ru_maxrss is a peak that can only rise (kilobytes on Linux), so the difference of two
    // readings bounds how far the peak grew in between.
    return usage.ru_maxrss;
}

TEST(ItemTextFuzz, DecodeTakesAnyBytesAndReencodesStably) {
    Mutator m(20050815);
    for (int i = 0; i < 20000; ++i) {
        // Two inputs in three are mutated encodings of valid items, which get deep into the
        // decoder; every third is up to 600 raw bytes.
        const std::string input = i % 3 != 0 ? m.Mutate(EncodeItemText(m.Item())) : m.Random(600);
        ScheduleItem item;
        // The result is ignored: only whatever ended up in item is checked.
        DecodeItemText(input, item);
        // Whatever was read encodes to a text that reads back the same.
        const std::string once = EncodeItemText(item);
        ScheduleItem again;
        DecodeItemText(once, again);
        // The test compares the second and third encodings, not the input, because arbitrary bytes
        // need not survive a round trip; a text the encoder produced must decode without loss.
        ASSERT_EQ(EncodeItemText(again), once) << "input #" << i;
    }
}

// One session fed from the other end of a socket pair.
class SessionFuzz : public ::testing::Test {
protected:
    // Creates the store and its one user before any session runs; the local store ends with the
    // constructor, and sessions reach the database only through context.DbPath.
    SessionFuzz() : clock(At(2005, 8, 15, 12, 0, 0)), logins(2) {
        dbPath = dir.File("fuzz.db");
        ServerStore store(dbPath);
        // owner is the user id whose rows the final check reads.
        owner = *store.AddUser("fuzz", "Fuzz", HashPassword("pw", HashCost::Minimum));
        context.DbPath = dbPath;
        context.ServerClock = &clock;
        context.Logins = &logins;
        context.WriteLock = &writeLock;
        // 1 << 20 is 1048576 bytes for one upload.
        context.MaxUploadBytes = 1 << 20;
    }

    // Feeds the bytes, then closes the sending side; answers how long the
    // session took.
    std::chrono::milliseconds Feed(const std::string& bytes) {
        // The session reads and writes fds[0]; the peer thread owns fds[1].
        int fds[2];
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) throw std::runtime_error("socketpair");
        // The peer sends every byte, half-closes so the session sees end of stream, then drains
        // replies until the other side closes, so a session writing answers is never held up by a
        // full buffer. MSG_NOSIGNAL turns a write to a closed socket into an error return instead
        // of SIGPIPE; that error stops sending.
        std::thread peer([fd = fds[1], &bytes] {
            std::size_t sent = 0;
            while (sent < bytes.size()) {
                const ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
                if (n <= 0) break;
                sent += static_cast<std::size_t>(n);
            }
            ::shutdown(fd, SHUT_WR);
            char sink[4096];
            while (::recv(fd, sink, sizeof sink, 0) > 0) {
            }
            ::close(fd);
        });
        const auto start = std::chrono::steady_clock::now();
        {
            // The 300 ms read time-out bounds how long a session can wait on input that never
            // comes.
            WireStream wire(fds[0], 300ms);
            // WireError and ServerStoreError are the expected ways a session ends on bad input;
            // any other exception escapes and fails the test.
            try {
                ServerSession session(context, wire, "fuzz");
                session.Run();
                wire.Flush();
            } catch (const WireError&) {
            } catch (const ServerStoreError&) {
            }
        }
        peer.join();
        return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    }

    static std::string Int32(std::int32_t v) {
        const auto u = static_cast<std::uint32_t>(v);
        // Little-endian whatever the host: 258 becomes bytes 02 01 00 00, and -1 becomes four 0xFF
        // bytes.
        return {static_cast<char>(u), static_cast<char>(u >> 8), static_cast<char>(u >> 16), static_cast<char>(u >> 24)};
    }
    // The length counts the text only; the trailing NUL is sent but not counted. "ab" becomes 02
    // 00 00 00 'a' 'b' 00.
    static std::string Frame(const std::string& text) { return Int32(static_cast<std::int32_t>(text.size())) + text + '\0'; }

    std::string Body(Mutator& m) {
        std::string out;
        // 0 to 5 frames; three of the six cases (the default) are mutated item frames.
        const int frames = m.Below(6);
        for (int f = 0; f < frames; ++f) {
            switch (m.Below(6)) {
            case 0:  // a frame whose length does not match
                // Declares a length from -100 to 65435 but follows it with 0 to 200 random bytes,
                // so the two rarely agree.
                out += Int32(static_cast<std::int32_t>(m.Below(1 << 16)) - 100) + m.Random(200);
                break;
            case 1:  // absurd lengths
                // Either -1 to -1000 or 1 to 1000 past the largest frame the wire accepts.
                out += Int32(m.Below(2) ? -1 - m.Below(1000) : WireStream::kMaxFrameLength + 1 + m.Below(1000));
                break;
            case 2:
                out += Frame(m.Random(300));
                break;
            default:
                out += Frame(m.Mutate(EncodeItemText(m.Item())));
                break;
            }
        }
        // Half the bodies close with a proper end-of-list frame, so some uploads can finish and
        // reach the store.
        if (m.Below(2)) {
            ScheduleItem end;
            end.SyncFlag = SyncEndOfList;
            out += Frame(EncodeItemText(end));
        }
        // One body in four ends with trailing garbage.
        if (m.Below(4) == 0) out += m.Random(50);
        return out;
    }

    std::string Conversation(Mutator& m) {
        std::string in;
        const int start = m.Below(10);
        // One conversation in ten is raw bytes with no login at all.
        if (start == 0) return m.Random(400);
        in += start == 1 ? m.Mutate("fuzz\r\npw\r\n") : "fuzz\r\npw\r\n";
        static const std::int32_t commands[] = {CmdAddItem,        CmdChangeItem, CmdDeleteItem, CmdUploadChanges,
                                                CmdDownloadChanges, CmdListUsers,  CmdUserItems,  0,
                                                -1,                 4,             0x7FFFFFFF};
        // Mixes the named commands with raw values such as 0, -1 and the largest int32.
        const std::int32_t command = commands[m.Below(sizeof commands / sizeof commands[0])];
        in += Int32(command);
        if (command == CmdUserItems) in += m.Below(2) ? std::string("fuzz\r\n") : m.Random(30);
        if (command == CmdUploadChanges || command == CmdDownloadChanges || command == CmdUserItems) {
            in += m.Random(12).append(12, '\0').substr(0, 12);  // a date-time, any bits
        }
        in += Body(m);
        return in;
    }

    TempDir dir;
    std::string dbPath;
    SharedClock clock;
    LoginCheck logins;
    std::mutex writeLock;
    SessionContext context;
    int owner = 0;
};

TEST_F(SessionFuzz, RandomConversationsEndCleanlyAndLeaveAConsistentStore) {
    const long residentBefore = MaxResidentKb();
    Mutator m(4242);
    for (int i = 0; i < 600; ++i) {
        const std::string input = Conversation(m);
        const auto took = Feed(input);
        // A cap per conversation: a session that hung on its input would exceed it.
        ASSERT_LT(took, 3000ms) << "conversation #" << i;
    }
    // Frames of up to 16 MiB are refused before they are allocated, and an
    // upload is held only up to its limit.
    EXPECT_LT(MaxResidentKb() - residentBefore, 200 * 1024);

    ServerStore store(dbPath);
    // Reads every row of the owner, with no lower bound on the stamp.
    const auto rows = store.ItemsStampedSince(owner, std::nullopt);
    // More than 10 rows means some uploads and item commands were really carried out.
    EXPECT_GT(rows.size(), 10u);  // the conversations got past the login
    for (const StoredItem& row : rows) {
        EXPECT_TRUE(row.Item.Index.IsValid());
        // Whatever flags and user ids the random frames held, stored rows carry only these two
        // flags and UserID 0.
        EXPECT_TRUE(row.Item.SyncFlag == SyncDone || row.Item.SyncFlag == SyncDeleted);
        EXPECT_EQ(row.Item.UserID, 0);
    }
}

}  // namespace
}  // namespace vel::test
