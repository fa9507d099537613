// The two-way synchronisation against a scripted server and a real store.

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "LinkFixture.h"

namespace vel {
namespace {

using namespace std::chrono_literals;
using nettest::DateBytes;
using nettest::EndFrame;
using nettest::Frame;
using nettest::FrameBytes;
using nettest::I32;
using nettest::LinkFixture;
using nettest::LoginReply;
using nettest::PeerScript;
using nettest::ScriptedPeer;
using nettest::TestLink;

// The server's clock runs one minute behind ours.
const TimeSpan kOffset = TimeSpan::FromSeconds(60);
// Server time, one offset behind our clock; LoginReply hands it to the link, and the expectations
// below assume the link shifts the server's Updated times by this one-minute difference.
DateTime ServerClock() { return MakeDateTime(2005, 8, 15, 11, 59, 0); }

// Rows differ only in the minute of Index, the key the merge matches on; Start, End and Alarm are
// fixed, so rows compare by flag, Updated and Subject alone.
ScheduleItem Item(int minute, int syncFlag, const DateTime& updated, const char* subject) {
    ScheduleItem item;
    item.Index = MakeDateTime(2005, 8, 1, 9, minute, 0);
    item.SyncFlag = syncFlag;
    item.Updated = updated;
    item.Subject = subject;
    item.Start = MakeDateTime(2005, 8, 15, 10, 0, 0);
    item.End = MakeDateTime(2005, 8, 15, 11, 0, 0);
    item.Alarm = NoAlarm;
    return item;
}

class SynchronizeTest : public LinkFixture {
protected:
    // The LastUpdate stamp held in the store's settings; it is sent as the since date and should
    // move to clock.Now() only after a complete exchange.
    DateTime Since() {
        ServerSettings settings;
        state.Db.LoadSettings(settings);
        return settings.LastUpdate;
    }
    // Every stored row in store order; FirstItem and NextItem return zero once no row is left.
    std::vector<ScheduleItem> Rows() {
        std::vector<ScheduleItem> rows;
        ScheduleItem row;
        for (int more = state.Db.FirstItem(row); more; more = state.Db.NextItem(row)) rows.push_back(row);
        return rows;
    }
    // The local Updated time shared by the rows in the merge tests.
    const DateTime base = MakeDateTime(2005, 8, 10, 8, 0, 0);
};

TEST_F(SynchronizeTest, EmptyExchangeSendsCodesSinceAndEndFrameThenStamps) {
    // Two connections are scripted: the download answer (a login reply and an empty list) and the
    // upload answer (a login reply alone).
    ScriptedPeer peer({{LoginReply(1, ServerClock()) + EndFrame()}, {LoginReply(1, ServerClock())}});
    Aim(peer);
    const DateTime since = Since();
    TestLink link(state);
    EXPECT_EQ(link.Synchronize(), 1);
    const auto received = peer.Received();
    ASSERT_EQ(received.size(), 2u);
    // Download request: the login lines, code 6 and the since stamp, with no frames after them.
    EXPECT_EQ(received[0], LoginLines() + I32(6) + DateBytes(since));
    // Upload request: code 5, the same since stamp, and only an end frame because no row is
    // pending.
    EXPECT_EQ(received[1], LoginLines() + I32(5) + DateBytes(since) + EndFrame());
    // A complete exchange stamps the store with our clock, not the server's.
    EXPECT_EQ(Since(), clock.Now());
    EXPECT_TRUE(ui.Messages.empty());
}

TEST_F(SynchronizeTest, DownloadMergesByIndexWithTenSecondTolerance) {
    // Local rows; the server sends its copies with Updated in its own time.
    struct Case {
        int minute;
        int localFlag;       // 0: no local row
        int serverNewerBy;   // seconds, after the offset
        int serverFlag;
        int expectFlag;      // -1: no row afterwards
        bool expectServerCopy;
    };
    // Tolerance example: with serverNewerBy 11 the server sends base minus 49 s in its own time;
    // adding the 60 s offset gives base plus 11 s, more than 10 s newer, so row 3 is replaced,
    // while row 4 at base plus 10 s keeps the local copy.
    const Case cases[] = {
        {1, 0, 0, SyncDone, SyncDone, true},                       // new: inserted as in step
        {2, 0, 0, SyncDeleted, -1, false},                         // unknown deletion: not inserted
        {3, SyncDone, 11, SyncDone, SyncDone, true},               // server newer: replaced
        {4, SyncDone, 10, SyncDone, SyncDone, false},              // within tolerance: kept
        {5, SyncDone, 11, SyncDeleted, SyncDeleted, true},         // server deletion: row deleted
        {6, SyncDeleted, 11, SyncDone, SyncDone, true},            // local deletion, server newer: shows again
        {7, SyncDone, -11, SyncDone, SyncDone, false},             // local newer: marked 5, uploaded, in step
        {8, SyncDeleted, -11, SyncDone, SyncDeleted, false},       // local deletion newer: left, uploaded as 4
        {9, SyncPending, -10, SyncDone, SyncDone, false},          // within tolerance: pending row uploaded
    };
    std::string download = LoginReply(1, ServerClock());
    for (const Case& c : cases) {
        // A zero localFlag leaves the row absent locally.
        if (c.localFlag) state.Db.InsertItem(Item(c.minute, c.localFlag, base, "local"));
        // Subtracting the offset gives the time as the server would report it.
        ScheduleItem server = Item(c.minute, c.serverFlag, base + TimeSpan::FromSeconds(c.serverNewerBy) - kOffset,
                                   "server");
        download += Frame(server);
    }
    download += EndFrame();
    ScriptedPeer peer({{download}, {LoginReply(1, ServerClock())}});
    Aim(peer);
    const DateTime since = Since();
    TestLink link(state);
    ASSERT_EQ(link.Synchronize(), 1);

    std::vector<ScheduleItem> rows = Rows();
    std::string expectedUpload = LoginLines() + I32(5) + DateBytes(since);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.minute);
        const ScheduleItem* row = nullptr;
        for (const ScheduleItem& r : rows) {
            // Rows are matched by Index alone; the dummy item only supplies the key for this
            // minute.
            if (r.Index == Item(c.minute, 0, base, "").Index) row = &r;
        }
        if (c.expectFlag < 0) {
            EXPECT_EQ(row, nullptr);
            continue;
        }
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(row->SyncFlag, c.expectFlag);
        EXPECT_EQ(row->Subject, c.expectServerCopy ? "server" : "local");
        // A server copy is stored in our time, so its Updated is base plus the lead; a kept local
        // row still has base.
        const DateTime expectUpdated = c.expectServerCopy ? base + TimeSpan::FromSeconds(c.serverNewerBy) : base;
        EXPECT_EQ(row->Updated, expectUpdated);
        if (c.minute == 5 || c.minute >= 7) {
            // Rows 5 (4 from the server), 7 (5), 8 (4) and 9 (1) go up, in store
            // order, in server time; 5 and 1 travel as 3.
            ScheduleItem sent = *row;
            // Uploaded rows carry Updated shifted back into server time.
            sent.Updated = row->Updated - kOffset;
            expectedUpload += Frame(sent);
        }
    }
    expectedUpload += EndFrame();
    const auto received = peer.Received();
    ASSERT_EQ(received.size(), 2u);
    EXPECT_EQ(received[1], expectedUpload);
    EXPECT_EQ(Since(), clock.Now());
}

TEST_F(SynchronizeTest, RowsSharingAnIndexMatchTheFirstInStoreOrder) {
    // Two rows share minute 1's Index, with another row stored between them.
    state.Db.InsertItem(Item(1, SyncDone, base, "first"));
    state.Db.InsertItem(Item(2, SyncDone, base, "other"));
    state.Db.InsertItem(Item(1, SyncDone, base, "second"));
    // Sixty seconds newer once the offset is added, far past the ten-second tolerance.
    const ScheduleItem newer = Item(1, SyncDone, base + TimeSpan::FromSeconds(60) - kOffset, "server");
    ScriptedPeer peer({{LoginReply(1, ServerClock()) + Frame(newer) + EndFrame()}, {LoginReply(1, ServerClock())}});
    Aim(peer);
    TestLink link(state);
    ASSERT_EQ(link.Synchronize(), 1);
    const auto rows = Rows();
    ASSERT_EQ(rows.size(), 3u);
    // Only the first match is replaced, and in place; the later duplicate is untouched.
    EXPECT_EQ(rows[0].Subject, "server");
    EXPECT_EQ(rows[1].Subject, "other");
    EXPECT_EQ(rows[2].Subject, "second");
}

TEST_F(SynchronizeTest, RefusedLoginEndsWithoutUploadRebuildOrStamp) {
    // Phase 0 refuses the download login; phase 1 lets the download through and refuses the upload
    // login.
    for (int phase : {0, 1}) {
        ui.Messages.clear();
        std::vector<PeerScript> script;
        if (phase == 1) script.push_back({LoginReply(1, ServerClock()) + EndFrame()});
        script.push_back({LoginReply(-2, ServerClock())});
        ScriptedPeer peer(script);
        Aim(peer);
        // A stale visible row shows whether the visible list gets rebuilt.
        state.VisibleItems.Append(Item(1, SyncDone, base, "stale"));
        const DateTime since = Since();
        TestLink link(state);
        EXPECT_EQ(link.Synchronize(), 0);
        EXPECT_EQ(ui.Messages, std::vector<std::string>{"パスワードが間違っています。"});
        // Each scripted connection is used once and no further connection is opened after the
        // refusal.
        EXPECT_EQ(peer.Received().size(), script.size());
        EXPECT_EQ(Since(), since);
        EXPECT_EQ(state.VisibleItems.Count(), 1);  // not rebuilt
        // Empty the visible list for the next phase.
        state.VisibleItems.RemoveAll();
    }
}

TEST_F(SynchronizeTest, DownloadCutShortStoresWholeFramesOnlyAndStampsNothing) {
    const std::string third = Frame(Item(3, SyncDone, base, "third"));
    // Two whole frames, then half of a third, and no end frame.
    ScriptedPeer peer({{LoginReply(1, ServerClock()) + Frame(Item(1, SyncDone, base, "first")) +
                            Frame(Item(2, SyncDone, base, "second")) + third.substr(0, third.size() / 2),
                        true}});
    Aim(peer);
    state.Db.InsertItem(Item(9, SyncPending, base, "pending"));
    const DateTime since = Since();
    TestLink link(state);
    // A failed exchange still returns 1; its outcome shows only in the store and the stamp.
    EXPECT_EQ(link.Synchronize(), 1);
    EXPECT_EQ(peer.Received().size(), 1u);  // no upload after a failed download
    const auto rows = Rows();
    ASSERT_EQ(rows.size(), 3u);
    // The pending row stays first and pending, the two whole frames follow it, and the partial
    // third is dropped.
    EXPECT_EQ(rows[0].SyncFlag, SyncPending);
    EXPECT_EQ(rows[1].Subject, "first");
    EXPECT_EQ(rows[2].Subject, "second");
    EXPECT_EQ(Since(), since);
    EXPECT_TRUE(ui.Messages.empty());
}

TEST_F(SynchronizeTest, SilentServerFailsWithinTheTimeLimit) {
    // The server answers the login and then sends nothing, so the read has to time out.
    ScriptedPeer peer({{LoginReply(1, ServerClock())}});
    Aim(peer);
    const DateTime since = Since();
    TestLink link(state);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(link.Synchronize(), 1);
    // The link's own time limit has to end the wait well under three seconds.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 3s);
    EXPECT_EQ(Since(), since);
}

TEST_F(SynchronizeTest, OversizedFrameFailsTheExchange) {
    // A length prefix of 64 MiB that the reader refuses, so no row is stored.
    ScriptedPeer peer({{LoginReply(1, ServerClock()) + I32(64 * 1024 * 1024), true}});
    Aim(peer);
    const DateTime since = Since();
    TestLink link(state);
    EXPECT_EQ(link.Synchronize(), 1);
    EXPECT_TRUE(Rows().empty());
    EXPECT_EQ(Since(), since);
}

TEST_F(SynchronizeTest, UnreachableServerLeavesStoreAndStampAndTriesOnce) {
    {
        // A peer opened and destroyed at once leaves a port with no listener.
        ScriptedPeer closed({});
        state.ServerPort = closed.Port();
    }
    state.Db.InsertItem(Item(1, SyncPending, base, "pending"));
    const DateTime since = Since();
    TestLink link(state);
    EXPECT_EQ(link.Synchronize(), 1);
    // Failing to connect leaves the state marked offline.
    EXPECT_EQ(state.Online, 0);
    EXPECT_EQ(Since(), since);
    // The pending row is untouched and still waits for upload.
    EXPECT_EQ(Rows()[0].SyncFlag, SyncPending);
}

}  // namespace
}  // namespace vel
