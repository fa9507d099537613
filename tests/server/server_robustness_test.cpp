// Bad peers end their own connection only; idle ones are dropped; many at once
// are served.

#include <gtest/gtest.h>

#include <poll.h>

#include <barrier>
#include <functional>
#include <thread>

#include "ServerTestSupport.h"

namespace vel::test {
namespace {

using namespace std::chrono_literals;

class ServerRobustnessTest : public ::testing::Test {
protected:
    // Default options unless a subclass passes its own, as IdleTimeoutTest does.
    explicit ServerRobustnessTest(ServerOptions options = {})
        : clock(At(2005, 8, 15, 12, 0, 0)), server(clock, std::move(options)) {
        alice = server.AddUser("alice", "alice-pw");
    }

    // True when the server closes the connection within the time limit
    // (a read then fails at once instead of waiting it out).
    static bool ClosedByServer(WireStream& wire, std::chrono::milliseconds within) {
        const auto start = std::chrono::steady_clock::now();
        wire.SetTimeout(within);
        try {
            // Any bytes the server sends are read and dropped; only a failing read ends the loop.
            // A connection left open fails only at the time-out, so the check returns false.
            for (;;) wire.ReadInt32();
        } catch (const WireError&) {
        }
        return std::chrono::steady_clock::now() - start < within;
    }

    void WaitIdle() {
        // Unlike the protocol test, no assertion follows; callers check the store themselves.
        for (int i = 0; i < 500 && server.Server().ActiveConnections() > 0; ++i) std::this_thread::sleep_for(10ms);
    }

    SharedClock clock;
    TestServer server;
    int alice = 0;
};

TEST_F(ServerRobustnessTest, MalformedInputClosesThatConnectionAndNothingElse) {
    // A well-behaved client, logged in and in the middle of its exchange.
    auto good = server.Connect();
    ASSERT_EQ(server.Login(*good, "alice", "alice-pw"), alice);

    struct Case {
        const char* name;
        bool login;
        std::function<void(WireStream&)> send;
    } cases[] = {
        {"endless line", false, [](WireStream& w) { w.WriteBytes(std::string(200 * 1024, 'x')); }},
        {"binary garbage", false,
         [](WireStream& w) {
             std::string junk;
             // A fixed byte sequence, the same on every run.
             for (int i = 0; i < 5000; ++i) junk += static_cast<char>((i * 7919) & 0xFF);
             w.WriteBytes(junk);
         }},
        {"negative frame length", true,
         [](WireStream& w) {
             w.WriteInt32(CmdAddItem);
             w.WriteInt32(-5);
         }},
        {"huge frame length", true,
         [](WireStream& w) {
             w.WriteInt32(CmdAddItem);
             // The largest positive int32 as a length, followed by only six bytes.
             w.WriteInt32(0x7FFFFFFF);
             w.WriteBytes("Index=");
         }},
        {"frame just over 16 MiB", true,
         [](WireStream& w) {
             w.WriteInt32(CmdChangeItem);
             // One past the limit, with no body at all.
             w.WriteInt32(WireStream::kMaxFrameLength + 1);
         }},
        {"unknown command", true, [](WireStream& w) { w.WriteInt32(99); }},
        {"bad frame inside an upload", true,
         [](WireStream& w) {
             w.WriteInt32(CmdUploadChanges);
             w.WriteDateTime(At(2000, 1, 1));
             w.WriteItemFrame(MakeItem(At(2005, 8, 1, 9, 0, 0), "never stored"));
             // A valid frame and then length -1: the upload is broken before its end frame, so the
             // first item must not be stored.
             w.WriteInt32(-1);
         }},
    };
    for (const Case& c : cases) {
        auto bad = server.Connect();
        if (c.login) {
            ASSERT_EQ(server.Login(*bad, "alice", "alice-pw"), alice) << c.name;
        }
        try {
            c.send(*bad);
            bad->Flush();
        } catch (const WireError&) {
            // the server may close before everything went out
        }
        EXPECT_TRUE(ClosedByServer(*bad, 2000ms)) << c.name;
    }
    // A connection cut in the middle of a frame.
    {
        auto cut = server.Connect();
        ASSERT_EQ(server.Login(*cut, "alice", "alice-pw"), alice);
        cut->WriteInt32(CmdUploadChanges);
        cut->WriteDateTime(At(2000, 1, 1));
        // Declares 400 bytes but sends fewer, then closes when the scope ends.
        cut->WriteInt32(400);
        cut->WriteBytes("Index=2005/08/01 9:00:00");
        cut->Flush();
    }
    // Waits until only the good connection is left, so the cut upload has been dropped before the
    // store is checked.
    for (int i = 0; i < 500 && server.Server().ActiveConnections() > 1; ++i) std::this_thread::sleep_for(10ms);
    EXPECT_FALSE(server.Store().FindItem(alice, At(2005, 8, 1, 9, 0, 0)));

    // The good client finishes its exchange; new clients are served.
    good->WriteInt32(CmdAddItem);
    good->WriteItemFrame(MakeItem(At(2005, 8, 2, 9, 0, 0), "fine"));
    good->Flush();
    // The good client is still served after every bad peer.
    EXPECT_EQ(good->ReadInt32(), 1);
    auto later = server.Connect();
    EXPECT_EQ(server.Login(*later, "alice", "alice-pw"), alice);
}

class IdleTimeoutTest : public ServerRobustnessTest {
protected:
    static ServerOptions Short() {
        ServerOptions o;
        // 400 ms idle limit and room for 3 connections.
        o.IdleTimeout = 400ms;
        o.MaxConnections = 3;
        return o;
    }
    IdleTimeoutTest() : ServerRobustnessTest(Short()) {}
};

TEST_F(IdleTimeoutTest, SilentAndStalledClientsAreDroppedBusyOnesAreNot) {
    auto silent = server.Connect();
    // A client that never sends a byte is closed well within 3 s.
    EXPECT_TRUE(ClosedByServer(*silent, 3000ms));

    // Stalls in the middle of an upload: dropped, nothing applied.
    auto stalled = server.Connect();
    ASSERT_EQ(server.Login(*stalled, "alice", "alice-pw"), alice);
    stalled->WriteInt32(CmdUploadChanges);
    stalled->WriteDateTime(At(2000, 1, 1));
    stalled->WriteItemFrame(MakeItem(At(2005, 8, 3, 9, 0, 0), "stalled"));
    stalled->Flush();
    EXPECT_TRUE(ClosedByServer(*stalled, 3000ms));
    EXPECT_FALSE(server.Store().FindItem(alice, At(2005, 8, 3, 9, 0, 0)));

    // An upload that takes longer than the time-out in all, but never waits
    // that long for its next bytes, goes through.
    auto busy = server.Connect();
    ASSERT_EQ(server.Login(*busy, "alice", "alice-pw"), alice);
    busy->WriteInt32(CmdUploadChanges);
    busy->WriteDateTime(At(2000, 1, 1));
    busy->Flush();
    // 8 frames 150 ms apart: 1.2 s in all, three times the 400 ms time-out, yet no gap reaches it.
    for (int i = 0; i < 8; ++i) {
        std::this_thread::sleep_for(150ms);
        busy->WriteItemFrame(MakeItem(At(2005, 8, 4, 9, 0, i), "busy"));
        busy->Flush();
    }
    ScheduleItem end;
    end.SyncFlag = SyncEndOfList;
    busy->WriteItemFrame(end);
    busy->Flush();
    // Closing after the end frame ends the session; WaitIdle lets the upload be applied before
    // counting.
    busy.reset();
    WaitIdle();
    EXPECT_EQ(server.Store().ItemsStampedSince(alice, std::nullopt).size(), 8u);
}

TEST_F(IdleTimeoutTest, ClientTricklingItsBytesIsDropped) {
    // Never waits as long as the time-out between two bytes, but its login
    // takes far longer than that.
    auto slow = server.Connect();
    // 17 bytes at 150 ms each would take about 2.55 s; the check below wants the close within 1500
    // ms, so the time-out bounds the whole login and not only the gaps.
    const std::string login = "alice\r\nalice-pw\r\n";
    const auto start = std::chrono::steady_clock::now();
    bool closed = false;
    for (std::size_t i = 0; i < login.size() && !closed; ++i) {
        std::this_thread::sleep_for(150ms);
        try {
            slow->WriteBytes(login.substr(i, 1));
            slow->Flush();
        } catch (const WireError&) {
            closed = true;
        }
        pollfd p{slow->Fd(), POLLIN, 0};
        closed = closed || ::poll(&p, 1, 0) > 0;  // end of stream (or reset) readable
    }
    EXPECT_TRUE(closed);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 1500ms);
    EXPECT_TRUE(ClosedByServer(*slow, 500ms));
}

TEST_F(IdleTimeoutTest, ConnectionsBeyondTheLimitAreClosedAtOnce) {
    std::vector<std::unique_ptr<WireStream>> open;
    for (int i = 0; i < 3; ++i) {
        open.push_back(server.Connect());
        // Half a login keeps each session busy, so all 3 slots are taken.
        open.back()->WriteLine("alice");  // half a login: the session is running
        open.back()->Flush();
    }
    // Waits up to 500 ms until the server counts all three.
    for (int i = 0; i < 100 && server.Server().ActiveConnections() < 3; ++i) std::this_thread::sleep_for(5ms);
    auto extra = server.Connect();
    // 300 ms is less than the 400 ms idle time-out, so a close within it comes from the connection
    // limit.
    EXPECT_TRUE(ClosedByServer(*extra, 300ms));  // well before the idle time-out
    // Closing the three frees their slots for the next client.
    open.clear();
    WaitIdle();
    auto next = server.Connect();
    EXPECT_EQ(server.Login(*next, "alice", "alice-pw"), alice);
}

TEST_F(ServerRobustnessTest, FiftyClientsAtOnce) {
    constexpr int kClients = 50;
    // Every thread arrives, even after a failed connect or login, before it returns; otherwise the
    // other threads would wait on the barrier forever. So all 50 logins finish before any command
    // is sent.
    std::barrier allLoggedIn(kClients);
    std::atomic<int> replies{0};
    std::vector<std::thread> clients;
    for (int i = 0; i < kClients; ++i) {
        clients.emplace_back([&, i] {
            std::unique_ptr<WireStream> wire;
            bool in = false;
            try {
                wire = server.Connect(10s);
                in = server.Login(*wire, "alice", "alice-pw") == alice;
            } catch (const std::exception&) {
            }
            allLoggedIn.arrive_and_wait();  // 50 sessions open together
            if (!in) return;
            try {
                wire->WriteInt32(CmdAddItem);
                // Each client uses a different second, so the 50 items are 50 distinct rows.
                wire->WriteItemFrame(MakeItem(At(2005, 8, 5, 9, 0, i), "many"));
                wire->Flush();
                // Counted only when the server replies 1.
                if (wire->ReadInt32() == 1) ++replies;
            } catch (const WireError&) {
            }
        });
    }
    for (auto& t : clients) t.join();
    EXPECT_EQ(replies.load(), kClients);
    EXPECT_EQ(server.Store().ItemsStampedSince(alice, std::nullopt).size(), static_cast<std::size_t>(kClients));
}

}  // namespace
}  // namespace vel::test
