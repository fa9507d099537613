// The server's side of the protocol, driven byte by byte through the wire
// stream: login answers, acting for another user, uploads, the user list.

#include <gtest/gtest.h>

#include <thread>

#include "ServerTestSupport.h"

namespace vel::test {
namespace {

class ServerProtocolTest : public ::testing::Test {
protected:
    // The clock stays at 12:00:00 unless a test moves it; each login reports it as the server's
    // time.
    ServerProtocolTest() : clock(At(2005, 8, 15, 12, 0, 0)), server(clock) {
        alice = server.AddUser("alice", "alice-pw", "有栖");
        bob = server.AddUser("bob", "bob-pw");
        carol = server.AddUser("carol", "carol-pw");
        // Lets bob act for alice; nothing is granted the other way or to carol.
        server.Grant("bob", "alice");
    }

    // Waits until the server has finished every connection (an upload is
    // applied just before its connection ends).
    void WaitIdle() {
        // Polls for up to 500 × 10 ms, five seconds.
        for (int i = 0; i < 500 && server.Server().ActiveConnections() > 0; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        // ASSERT in a void helper returns from the helper only; the calling test runs on after a
        // failure is recorded.
        ASSERT_EQ(server.Server().ActiveConnections(), 0);
    }

    // Reads item frames up to the end frame.
    static std::vector<ScheduleItem> ReadItems(WireStream& wire) {
        std::vector<ScheduleItem> items;
        for (;;) {
            ScheduleItem item;
            wire.ReadItemFrame(item);
            if (item.SyncFlag == SyncEndOfList) return items;
            items.push_back(item);
        }
    }

    // One single-item command; answers the server's reply.
    int Send(const std::string& user, const std::string& password, std::int32_t command, const ScheduleItem& item) {
        // Each call opens its own connection and needs a positive login result; it returns the
        // server's one-int reply.
        auto wire = server.Connect();
        EXPECT_GT(server.Login(*wire, user, password), 0);
        wire->WriteInt32(command);
        wire->WriteItemFrame(item);
        wire->Flush();
        return wire->ReadInt32();
    }

    SharedClock clock;
    TestServer server;
    int alice = 0, bob = 0, carol = 0;
};

TEST_F(ServerProtocolTest, LoginAnswersResultAndServerClockAndNeverLogsPasswords) {
    struct Case {
        const char* user;
        const char* password;
        int expected;
    } cases[] = {
        {"nobody", "alice-pw", LoginUnknownUser},
        {"", "alice-pw", LoginUnknownUser},
        {"alice", "wrong-pw", LoginBadPassword},
        {"Alice", "alice-pw", LoginUnknownUser},  // names are case-sensitive
        {"alice", "alice-pw", 0},                 // 0: alice's UserID
    };
    for (const Case& c : cases) {
        auto wire = server.Connect();
        DateTime serverClock;
        // Every case gets a fresh connection, so a failed login leaves nothing behind for the
        // next.
        const int result = server.Login(*wire, c.user, c.password, &serverClock);
        // The expected 0 stands for alice's id, which is only known once the fixture has run.
        EXPECT_EQ(result, c.expected == 0 ? alice : c.expected) << c.user << "/" << c.password;
        // The server's clock is sent back on failed logins too, not only on success.
        EXPECT_EQ(serverClock, clock.Now());
    }
    // Every password here ends in "-pw", so no log line may contain that text.
    for (const std::string& line : server.Log()) {
        EXPECT_EQ(line.find("-pw"), std::string::npos) << line;
    }
}

TEST_F(ServerProtocolTest, ChangedPasswordReplacesTheOldOneAtOnce) {
    {
        auto wire = server.Connect();
        ASSERT_EQ(server.Login(*wire, "alice", "alice-pw"), alice);
    }
    // Changed in the store while the server runs; the very next login checks the new hash.
    server.Store().SetPasswordHash("alice", HashPassword("new-pw", HashCost::Minimum));
    auto old = server.Connect();
    EXPECT_EQ(server.Login(*old, "alice", "alice-pw"), LoginBadPassword);
    auto fresh = server.Connect();
    EXPECT_EQ(server.Login(*fresh, "alice", "new-pw"), alice);
}

TEST_F(ServerProtocolTest, GrantHolderActsForTheOwnerWithItemCommandsOnly) {
    const DateTime t = At(2005, 8, 15, 11, 0, 0);
    // bob may change alice's schedule; carol may not.
    EXPECT_EQ(Send("alice", "bob-pw", CmdAddItem, MakeItem(t, "from bob")), 1);
    EXPECT_EQ(server.Store().FindItem(alice, t)->Item.Subject, "from bob");
    EXPECT_FALSE(server.Store().FindItem(bob, t));
    ScheduleItem changed = MakeItem(t, "changed by bob");
    // Each change moves Updated forward; a copy older than the stored one is refused, as the test
    // below shows.
    changed.Updated = t + TimeSpan::FromSeconds(60);
    EXPECT_EQ(Send("alice", "bob-pw", CmdChangeItem, changed), 1);
    changed.Updated = t + TimeSpan::FromSeconds(120);
    EXPECT_EQ(Send("alice", "bob-pw", CmdDeleteItem, changed), 1);
    // A delete keeps the row and marks it SyncDeleted.
    EXPECT_EQ(server.Store().FindItem(alice, t)->Item.SyncFlag, SyncDeleted);
    {
        auto wire = server.Connect();
        EXPECT_EQ(server.Login(*wire, "alice", "carol-pw"), LoginBadPassword);
    }
    // The grant goes one way only.
    {
        auto wire = server.Connect();
        EXPECT_EQ(server.Login(*wire, "bob", "alice-pw"), LoginBadPassword);
    }

    // Acting for alice, bob may not download, upload, list or look.
    for (const std::int32_t command : {CmdDownloadChanges, CmdListUsers, CmdUserItems}) {
        // The 2 s time-out keeps each refusal quick: the server closes without replying, so
        // ReadInt32 throws.
        auto wire = server.Connect(std::chrono::seconds(2));
        ASSERT_EQ(server.Login(*wire, "alice", "bob-pw"), alice);
        wire->WriteInt32(command);
        if (command == CmdUserItems) wire->WriteLine("alice");
        // Download and UserItems are also followed by a date-time; an invalid one is enough here.
        if (command != CmdListUsers) wire->WriteDateTime(DateTime::MakeInvalid());
        wire->Flush();
        EXPECT_THROW(wire->ReadInt32(), WireError) << command;
    }
    const DateTime uploaded = At(2005, 8, 15, 11, 30, 0);
    {
        auto wire = server.Connect();
        ASSERT_EQ(server.Login(*wire, "alice", "bob-pw"), alice);
        // The server may close as soon as it sees the refused command, so the later writes can
        // fail.
        try {
            wire->WriteInt32(CmdUploadChanges);
            wire->WriteDateTime(At(2000, 1, 1));
            wire->WriteItemFrame(MakeItem(uploaded, "smuggled"));
            ScheduleItem end;
            end.SyncFlag = SyncEndOfList;
            wire->WriteItemFrame(end);
            wire->Flush();
        } catch (const WireError&) {
            // the server may have closed already
        }
    }
    // Wait for every connection to end, since that is where an upload would be applied.
    WaitIdle();
    EXPECT_FALSE(server.Store().FindItem(alice, uploaded));
}

TEST_F(ServerProtocolTest, UploadIsAppliedOnlyOnceItsEndFrameArrives) {
    const DateTime a = At(2005, 8, 15, 8, 0, 0);
    const DateTime b = At(2005, 8, 15, 8, 0, 1);
    // Sends one new item and one deletion; the end frame only when complete is true.
    auto upload = [&](bool complete) {
        auto wire = server.Connect();
        ASSERT_EQ(server.Login(*wire, "alice", "alice-pw"), alice);
        wire->WriteInt32(CmdUploadChanges);
        wire->WriteDateTime(At(2000, 1, 1));
        wire->WriteItemFrame(MakeItem(a, "a"));
        ScheduleItem deleted = MakeItem(b, "b");
        deleted.SyncFlag = SyncDeleted;
        wire->WriteItemFrame(deleted);
        if (complete) {
            ScheduleItem end;
            end.SyncFlag = SyncEndOfList;
            wire->WriteItemFrame(end);
        }
        wire->Flush();
    };
    // Without the end frame neither the item nor the deletion is stored.
    upload(false);  // the connection is cut before the end frame
    WaitIdle();
    EXPECT_FALSE(server.Store().FindItem(alice, a));
    EXPECT_FALSE(server.Store().FindItem(alice, b));

    upload(true);
    WaitIdle();
    EXPECT_EQ(server.Store().FindItem(alice, a)->Item.SyncFlag, SyncDone);
    // Deleting an item the store never had still leaves a row flagged SyncDeleted.
    EXPECT_EQ(server.Store().FindItem(alice, b)->Item.SyncFlag, SyncDeleted);
}

TEST_F(ServerProtocolTest, ItemCommandsReplyOneOnlyWhenTaken) {
    const DateTime t = At(2005, 8, 15, 9, 0, 0);
    ScheduleItem item = MakeItem(t, "v1");
    item.Updated = t + TimeSpan::FromSeconds(100);
    EXPECT_EQ(Send("alice", "alice-pw", CmdAddItem, item), 1);
    item.Updated = t + TimeSpan::FromSeconds(50);
    // Updated of t+50 s is older than the stored t+100 s, so the change is refused with 0.
    EXPECT_EQ(Send("alice", "alice-pw", CmdChangeItem, item), 0);  // the server's copy is newer
    ScheduleItem noIndex;
    noIndex.Index = DateTime::MakeInvalid();
    // An invalid Index is refused with 0.
    EXPECT_EQ(Send("alice", "alice-pw", CmdAddItem, noIndex), 0);

    // A frame without an Index key is no item of 1899-12-30.
    auto wire = server.Connect();
    ASSERT_EQ(server.Login(*wire, "alice", "alice-pw"), alice);
    wire->WriteInt32(CmdAddItem);
    // 11 counts "Subject=abc"; the 12-byte string adds the NUL that follows each frame, as in the
    // wire's own frames.
    wire->WriteInt32(11);
    wire->WriteBytes(std::string("Subject=abc\0", 12));
    wire->Flush();
    EXPECT_EQ(wire->ReadInt32(), 0);
    // DateTime() is the default value an item would get with no Index key.
    EXPECT_FALSE(server.Store().FindItem(alice, DateTime()));
}

TEST_F(ServerProtocolTest, DownloadSendsChangesWithServerTimesThenTheEndFrame) {
    const DateTime t = At(2005, 8, 15, 9, 0, 0);
    ScheduleItem item = MakeItem(t, "予定");
    // The client's Updated; the download's "since" is compared with the server's own stamp
    // instead.
    item.Updated = At(2005, 8, 15, 11, 59, 0);
    ASSERT_EQ(Send("alice", "alice-pw", CmdAddItem, item), 1);

    auto download = [&](const DateTime& since) {
        auto wire = server.Connect();
        EXPECT_EQ(server.Login(*wire, "alice", "alice-pw"), alice);
        wire->WriteInt32(CmdDownloadChanges);
        wire->WriteDateTime(since);
        wire->Flush();
        return ReadItems(*wire);
    };
    // Stamped at the server's 12:00:00; a client asking from 14:09:59 the
    // next day still gets it (the margin of 26 hours and 10 minutes), one
    // asking from 14:10:01 does not.
    const auto got = download(At(2005, 8, 16, 14, 9, 59));
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].Subject, "予定");
    // Updated comes back as the client sent it, not replaced by the server's stamp.
    EXPECT_EQ(got[0].Updated, item.Updated);
    EXPECT_EQ(got[0].SyncFlag, SyncDone);
    EXPECT_EQ(got[0].Index, t);
    // Two seconds later the same item falls outside the margin.
    EXPECT_TRUE(download(At(2005, 8, 16, 14, 10, 1)).empty());
    // bob's schedule is his own.
    auto wire = server.Connect();
    ASSERT_EQ(server.Login(*wire, "bob", "bob-pw"), bob);
    wire->WriteInt32(CmdDownloadChanges);
    wire->WriteDateTime(At(2000, 1, 1));
    wire->Flush();
    // Since 2000 covers every change, yet bob gets none of alice's items.
    EXPECT_TRUE(ReadItems(*wire).empty());
}

TEST_F(ServerProtocolTest, UserListMarksWhomTheUserMayChange) {
    auto list = [&](const std::string& user, const std::string& password) {
        auto wire = server.Connect();
        EXPECT_GT(server.Login(*wire, user, password), 0);
        wire->WriteInt32(CmdListUsers);
        wire->Flush();
        // The reply is a count, then for each user an id, a name line, a display-name line and a
        // flag.
        std::vector<UserEntry> users(static_cast<std::size_t>(wire->ReadInt32()));
        for (UserEntry& u : users) {
            u.UserID = wire->ReadInt32();
            u.UserName = wire->ReadLine();
            u.DisplayName = wire->ReadLine();
            u.MayAddItems = wire->ReadInt32();
        }
        return users;
    };
    const auto forBob = list("bob", "bob-pw");
    // Listed in the order the users were added: alice, bob, carol.
    ASSERT_EQ(forBob.size(), 3u);
    EXPECT_EQ(forBob[0].UserID, alice);
    EXPECT_EQ(forBob[0].UserName, "alice");
    EXPECT_EQ(forBob[0].DisplayName, "有栖");
    EXPECT_EQ(forBob[0].MayAddItems, 1);  // bob holds a grant on alice
    EXPECT_EQ(forBob[1].MayAddItems, 1);  // his own
    // bob holds no grant on carol.
    EXPECT_EQ(forBob[2].MayAddItems, 0);
    // carol holds no grants: only her own schedule is hers to change.
    const auto forCarol = list("carol", "carol-pw");
    ASSERT_EQ(forCarol.size(), 3u);
    EXPECT_EQ(forCarol[0].MayAddItems, 0);
    EXPECT_EQ(forCarol[1].MayAddItems, 0);
    EXPECT_EQ(forCarol[2].MayAddItems, 1);
}

TEST_F(ServerProtocolTest, UserItemsOfAnUnknownUserIsJustTheEndFrame) {
    auto wire = server.Connect();
    ASSERT_EQ(server.Login(*wire, "carol", "carol-pw"), carol);
    wire->WriteInt32(CmdUserItems);
    wire->WriteLine("nobody");
    wire->WriteDateTime(At(2005, 8, 15));
    wire->Flush();
    // An unknown user gives an empty list ended by the end frame, not an error or a closed
    // connection.
    EXPECT_TRUE(ReadItems(*wire).empty());
}

}  // namespace
}  // namespace vel::test
