// How the server merges items into a user's schedule and what it hands out.

#include <gtest/gtest.h>

#include <algorithm>

#include "ServerSchedule.h"
#include "ServerTestSupport.h"

namespace vel::test {
namespace {

class ServerScheduleTest : public ::testing::Test {
protected:
    // Members are built in declaration order, so `dir` must stay declared above `store`: the
    // store's file name is taken from a folder that already exists. Each test starts with an empty
    // store holding two users, and `other` is there to show that nothing leaks from the owner's
    // schedule into another user's.
    ServerScheduleTest() : store(dir.File("s.db")) {
        owner = *store.AddUser("alice", "Alice", "x");
        other = *store.AddUser("bob", "Bob", "x");
    }

    // The schedule as seen at server time `now` (seconds of the stamp).
    ServerSchedule At(const DateTime& now) { return ServerSchedule(store, owner, now.Seconds()); }
    // Looks up the owner's row by its Index and gives an empty optional when there is none; the
    // row's Stamp is the server time of the last write to it.
    std::optional<StoredItem> Stored(const DateTime& index) { return store.FindItem(owner, index); }

    TempDir dir;
    ServerStore store;
    int owner = 0;
    int other = 0;
    // `t0` serves as the Index and Updated of most items and `later`, one hour on, as the server
    // time, so a row whose Stamp equals `later.Seconds()` was written or re-stamped by the call
    // under test.
    const DateTime t0 = test::At(2005, 8, 15, 9, 0, 0);
    const DateTime later = test::At(2005, 8, 15, 10, 0, 0);
};

// An item identified by `index` with its own edit time `updated`; the server weighs `Updated`
// against its copy, so the tests set it apart from the Index.
ScheduleItem Version(const DateTime& index, const DateTime& updated, const std::string& subject, int flag = SyncDone) {
    ScheduleItem item = MakeItem(index, subject);
    item.Updated = updated;
    item.SyncFlag = flag;
    return item;
}

TimeSpan Sec(int s) { return TimeSpan::FromSeconds(s); }

// Add stores the item under the owner whatever UserID it carries, marks it SyncDone, and stamps it
// with the server time (`later`), not with the item's Updated (`t0`).
TEST_F(ServerScheduleTest, AddStoresAsOwnItemInStepAndRefusesItemWithoutIndex) {
    ScheduleItem item = Version(t0, t0, "打合せ", SyncPending);
    item.UserID = 7;  // sent from the multi-user week
    EXPECT_TRUE(At(later).Add(item));
    const auto row = Stored(t0);
    ASSERT_TRUE(row);
    EXPECT_EQ(row->Item.Subject, "打合せ");
    EXPECT_EQ(row->Item.SyncFlag, SyncDone);
    EXPECT_EQ(row->Item.UserID, 0);
    EXPECT_EQ(row->Stamp, later.Seconds());
    EXPECT_FALSE(store.FindItem(other, t0));

    ScheduleItem broken = item;
    broken.Index = DateTime::MakeInvalid();
    // An item without a valid Index is refused, because it could never be found again.
    EXPECT_FALSE(At(later).Add(broken));
}

// The server copy starts with Updated = t0+100. Case 1 brings 200 and replaces it. Case 2 brings
// 200 again: equal counts as taken, and the subject stays "new". Case 3 brings 150, which is now
// older than the stored 200, so it is refused.
TEST_F(ServerScheduleTest, ChangeReplacesOnlyAnOlderCopy) {
    At(t0).Add(Version(t0, t0 + Sec(100), "v1"));
    struct Case {
        int updatedOffset;
        bool taken;
        const char* subjectAfter;
    } cases[] = {
        {200, true, "new"},   // newer: replaces
        {200, true, "new"},   // the same version again: taken, nothing changes
        {150, false, "new"},  // older than the server's copy: refused
    };
    for (const Case& c : cases) {
        // The offset is streamed so a failing case shows which one it was.
        EXPECT_EQ(At(later).Change(Version(t0, t0 + Sec(c.updatedOffset), "new")), c.taken) << c.updatedOffset;
        EXPECT_EQ(Stored(t0)->Item.Subject, c.subjectAfter);
    }
    // An unknown item is simply taken.
    EXPECT_TRUE(At(later).Change(Version(later, later, "fresh")));
    EXPECT_EQ(Stored(later)->Item.Subject, "fresh");
}

// The server keeps its newer copy (Updated t0+100 against t0+50) but moves its Stamp to `later`,
// so ChangesSince hands the winner back to the client that sent the stale one.
TEST_F(ServerScheduleTest, RefusedChangeMovesTheWinnersStampSoItIsSentAgain) {
    At(t0).Add(Version(t0, t0 + Sec(100), "server"));
    EXPECT_FALSE(At(later).Change(Version(t0, t0 + Sec(50), "stale")));
    EXPECT_EQ(Stored(t0)->Stamp, later.Seconds());
    EXPECT_EQ(Stored(t0)->Item.Subject, "server");
}

TEST_F(ServerScheduleTest, DeleteMakesTombstoneKeepingServerTexts) {
    ScheduleItem item = Version(t0, t0, "秘密の予定");
    item.Private = 1;
    At(t0).Add(item);
    // The multi-user week sends back the item with its private texts blank.
    ScheduleItem blanked = item;
    // Uses the same blanking that WeekItems applies, so the deletion arrives without the private
    // texts.
    ServerSchedule::BlankPrivateTexts(blanked);
    blanked.Updated = later;
    EXPECT_TRUE(At(later).Delete(blanked));
    const auto row = Stored(t0);
    EXPECT_EQ(row->Item.SyncFlag, SyncDeleted);
    // The tombstone's Updated is `later`, which here is both the received Updated and the server
    // time, while the Subject is still the server's own text.
    EXPECT_EQ(row->Item.Updated, later);
    EXPECT_EQ(row->Item.Subject, "秘密の予定");

    // An unknown item gets a tombstone of its own.
    EXPECT_TRUE(At(later).Delete(Version(later, later, "gone")));
    EXPECT_EQ(Stored(later)->Item.SyncFlag, SyncDeleted);
}

// Each case gets its own Index, t0 + 60·k s for case k, and the server copies are stamped t0. So
// `stampMoved` tells whether the one ApplyUpload call at `later` wrote or re-stamped that row. The
// cases show the rules: a plain item wins only if it is strictly newer. A deletion wins against a
// live copy whose Updated is at most 10 s newer (20 vs 10 wins, 21 vs 10 loses). A deletion of
// something already deleted changes nothing.
TEST_F(ServerScheduleTest, UploadWeighsEveryItemAgainstTheServerCopy) {
    struct Case {
        const char* name;
        bool serverHasCopy;
        int serverUpdated;
        int serverFlag;
        int receivedUpdated;
        int receivedFlag;
        const char* subjectAfter;
        int flagAfter;
        bool stampMoved;
    } cases[] = {
        {"new item", false, 0, 0, 10, SyncDone, "received", SyncDone, true},
        {"new tombstone", false, 0, 0, 10, SyncDeleted, "received", SyncDeleted, true},
        {"newer replaces", true, 10, SyncDone, 11, SyncDone, "received", SyncDone, true},
        {"same version kept", true, 10, SyncDone, 10, SyncDone, "server", SyncDone, false},
        {"older kept, sent again", true, 10, SyncDone, 9, SyncDone, "server", SyncDone, true},
        {"newer revives a tombstone", true, 10, SyncDeleted, 20, SyncDone, "received", SyncDone, true},
        {"deletion of same version", true, 10, SyncDone, 10, SyncDeleted, "server", SyncDeleted, true},
        {"deletion 10 s older wins", true, 20, SyncDone, 10, SyncDeleted, "server", SyncDeleted, true},
        {"deletion 11 s older loses", true, 21, SyncDone, 10, SyncDeleted, "server", SyncDone, true},
        {"deletion of a tombstone", true, 10, SyncDeleted, 50, SyncDeleted, "server", SyncDeleted, false},
    };
    // Both loops advance `n` in the same way, so case k is written and checked at the same Index.
    int n = 0;
    std::vector<ScheduleItem> upload;
    for (const Case& c : cases) {
        const DateTime index = t0 + Sec(60 * ++n);
        if (c.serverHasCopy) {
            // Written straight into the store with Stamp t0, bypassing the merge rules under test.
            store.PutItem(owner, Version(index, t0 + Sec(c.serverUpdated), "server", c.serverFlag), t0.Seconds());
        }
        upload.push_back(Version(index, t0 + Sec(c.receivedUpdated), "received", c.receivedFlag));
    }
    // An item with no Index goes last in the same upload; no row is checked for it.
    ScheduleItem noIndex = Version(t0, t0, "no index");
    noIndex.Index = DateTime::MakeInvalid();
    upload.push_back(noIndex);

    At(later).ApplyUpload(upload);
    n = 0;
    for (const Case& c : cases) {
        const auto row = Stored(t0 + Sec(60 * ++n));
        ASSERT_TRUE(row) << c.name;
        EXPECT_EQ(row->Item.Subject, c.subjectAfter) << c.name;
        EXPECT_EQ(row->Item.SyncFlag, c.flagAfter) << c.name;
        EXPECT_EQ(row->Stamp == later.Seconds(), c.stampMoved) << c.name;
    }
    // A tombstone carries the moment the server learnt of the deletion, so
    // clients holding the same version take it as newer.
    EXPECT_EQ(Stored(t0 + Sec(60 * 7))->Item.Updated, later);
}

// With a margin of 600 s, rows stamped at `since` − 600 or later come back (since − 601 does not).
// Tombstones are included, and other users' rows never are.
TEST_F(ServerScheduleTest, ChangesSinceTakesTheMarginAndIncludesTombstones) {
    const DateTime since = test::At(2005, 8, 15, 12, 0, 0);
    store.PutItem(owner, Version(t0, t0, "long ago"), (since - Sec(601)).Seconds());
    store.PutItem(owner, Version(t0 + Sec(1), t0, "within margin"), (since - Sec(600)).Seconds());
    store.PutItem(owner, Version(t0 + Sec(2), t0, "deleted", SyncDeleted), since.Seconds() + 5);
    store.PutItem(other, Version(t0 + Sec(3), t0, "someone else's"), since.Seconds() + 5);

    std::vector<std::string> subjects;
    // The vector comparison is order-sensitive, so this also fixes the order in which the two rows
    // are returned.
    for (const auto& item : At(later).ChangesSince(since, 600)) subjects.push_back(item.Subject);
    EXPECT_EQ(subjects, (std::vector<std::string>{"within margin", "deleted"}));
    // A client that never synchronised gets everything.
    EXPECT_EQ(At(later).ChangesSince(DateTime::MakeInvalid(), 600).size(), 3u);
}

// Items 1 and 4 lie wholly outside the week: one ends at 23:59:59 on Saturday the 13th, the other
// starts at midnight on Sunday the 21st. Item 2 ends exactly at midnight on the 14th and counts.
// Item 3 starts inside the week and runs past its end. The deleted item 6 is left out.
TEST_F(ServerScheduleTest, WeekItemsHoldTheSundayToSaturdayWeekAndBlankPrivateTexts) {
    // 2005-08-17 is a Wednesday; its week runs from Sunday the 14th to Saturday the 20th.
    auto put = [&](int index, DateTime start, DateTime end, const std::string& subject, int repType = RepeatNone,
                   int flag = SyncDone, int priv = 0) {
        // Indexes t0+1 … t0+7 s keep the rows apart, while Updated is the same for all.
        ScheduleItem item = Version(t0 + Sec(index), t0, subject, flag);
        item.Start = start;
        item.End = end;
        item.RepType = repType;
        item.Private = priv;
        // Attr1 and Execute are filled on every item so that their blanking on the private one can
        // be seen.
        item.Attr1 = "attr";
        item.Execute = "/usr/bin/true";
        store.PutItem(owner, item, t0.Seconds());
    };
    put(1, test::At(2005, 8, 13, 23, 0, 0), test::At(2005, 8, 13, 23, 59, 59), "saturday before");
    put(2, test::At(2005, 8, 13, 23, 0, 0), test::At(2005, 8, 14, 0, 0, 0), "reaches sunday");
    put(3, test::At(2005, 8, 20, 23, 0, 0), test::At(2005, 8, 21, 1, 0, 0), "saturday night");
    put(4, test::At(2005, 8, 21, 0, 0, 0), test::At(2005, 8, 21, 1, 0, 0), "next sunday");
    put(5, test::At(2004, 1, 1, 9, 0, 0), test::At(2004, 1, 1, 10, 0, 0), "weekly since 2004", RepeatWeekly);
    put(6, test::At(2005, 8, 16, 9, 0, 0), test::At(2005, 8, 16, 10, 0, 0), "deleted", RepeatNone, SyncDeleted);
    put(7, test::At(2005, 8, 16, 9, 0, 0), test::At(2005, 8, 16, 10, 0, 0), "private", RepeatNone, SyncDone, 1);

    // Any moment in the week selects it; here it is a Wednesday afternoon.
    const auto items = At(later).WeekItems(test::At(2005, 8, 17, 15, 30, 0));
    std::vector<std::string> subjects;
    for (const auto& item : items) {
        subjects.push_back(item.Subject);
        // Every item handed out carries the owner's UserID.
        EXPECT_EQ(item.UserID, owner);
        if (item.Private) {
            // A private item loses Place, Desc, Execute and Attr1 but keeps its times, so the week
            // still shows when the owner is busy.
            EXPECT_EQ(item.Place, "");
            EXPECT_EQ(item.Desc, "");
            EXPECT_EQ(item.Execute, "");
            EXPECT_EQ(item.Attr1, "");
            EXPECT_EQ(item.Start, test::At(2005, 8, 16, 9, 0, 0));
        } else {
            // Non-private items keep the place that MakeItem gives every item.
            EXPECT_EQ(item.Place, "会議室A");
        }
    }
    // Sorting makes the check independent of the order WeekItems returns. The "" entry is the
    // private item, whose Subject is blanked too.
    std::sort(subjects.begin(), subjects.end());
    EXPECT_EQ(subjects, (std::vector<std::string>{"", "reaches sunday", "saturday night", "weekly since 2004"}));
    // An invalid moment names no week and yields no items.
    EXPECT_TRUE(At(later).WeekItems(DateTime::MakeInvalid()).empty());
}

}  // namespace
}  // namespace vel::test
