// Own items: the round trip of every field, storage order, the first-match
// rule, the cursor, the purge of old deletions and durability.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "StoreTestSupport.h"
#include "store/CalendarDb.h"

namespace vel {
namespace {

using test::MakeItem;
using test::RawDb;
using test::TempFolder;
using Rows = std::vector<std::vector<std::string>>;

// Each test gets a fresh user1.mdb created in SetUp and a fixed clock at 2005-08-15 09:00 that
// tests may move with Set. `folder` must be declared before `path` and `db`, which take their
// paths from it.
class ItemsTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(db.CreateNew(path), 1); }

    // Walks the store's cursor from FirstItem until NextItem returns 0, giving the subjects in
    // storage order; the cursor ends past the last row.
    std::vector<std::string> Subjects() {
        std::vector<std::string> subjects;
        ScheduleItem item;
        for (int more = db.FirstItem(item); more; more = db.NextItem(item)) subjects.push_back(item.Subject);
        return subjects;
    }
    static DateTime At(int day, int hour = 0) { return MakeDateTime(2005, 8, day, hour, 0, 0); }
    // An item whose Index is midnight of the given August 2005 day, timed 09:00–10:00 that day.
    static ScheduleItem Item(int day, const std::string& subject) {
        return MakeItem(At(day), At(day, 9), At(day, 10), subject);
    }

    TempFolder folder;
    FixedClock clock{MakeDateTime(2005, 8, 15, 9, 0, 0)};
    std::string path = folder.File("user1.mdb");
    CalendarDb db{clock, folder.File("keys")};
};

// Edge values are chosen on purpose: a blank-only Place, empty texts, a negative UserID, the
// largest RepX, and an AlarmTime before the day count's zero.
TEST_F(ItemsTest, EveryFieldSurvivesTheRoundTrip) {
    ScheduleItem in;
    in.Index = MakeDateTime(2005, 8, 15, 12, 34, 56);
    in.SyncFlag = SyncLocalNewer;
    in.Updated = MakeDateTime(2005, 8, 16, 1, 2, 3);
    in.Subject = "会議 ① ～テスト～";
    in.Place = " ";
    in.Execute = "";
    in.Private = 1;
    in.Color = 0x00FF8040;
    in.UserID = -7;
    in.Type = ItemAllDay;
    in.Start = MakeDate(2005, 8, 20);
    in.End = MakeDateTime(2005, 8, 21, 23, 59, 59);
    in.Alarm = 86400;
    in.AlarmTime = MakeDateTime(1899, 12, 29, 6, 0, 0);  // before the epoch of the day count
    in.Desc = "一行目\r\n二行目";
    in.Attr1 = "a1";
    in.Attr2 = "";
    in.Attr3 = "属性";
    in.Attr4 = "  ";
    in.Attr5 = "x";
    in.RepType = RepeatMonthlyByOrdinal;
    in.RepX = 32767;
    in.RepY = LastOrdinal;
    in.RepZ = SaturdayKind;
    in.RepStart = DateTime::MakeInvalid();
    in.RepEnd = DateTime::MakeNull();
    ASSERT_EQ(db.InsertItem(in), 1);

    ScheduleItem out;
    // CellRects is not stored, so reading an item must leave the caller's value in place.
    out.CellRects[3] = Rect{1, 2, 3, 4};  // never stored: reading leaves them alone
    ASSERT_EQ(db.FirstItem(out), 1);
    EXPECT_EQ(out.CellRects[3], (Rect{1, 2, 3, 4}));
    EXPECT_EQ(out.Index, in.Index);
    EXPECT_EQ(out.SyncFlag, in.SyncFlag);
    EXPECT_EQ(out.Updated, in.Updated);
    EXPECT_EQ(out.Subject, in.Subject);
    EXPECT_EQ(out.Place, " ");
    EXPECT_EQ(out.Execute, "");
    EXPECT_EQ(out.Private, 1);
    EXPECT_EQ(out.Color, in.Color);
    EXPECT_EQ(out.UserID, -7);
    EXPECT_EQ(out.Type, ItemAllDay);
    EXPECT_EQ(out.Start, in.Start);
    EXPECT_EQ(out.End, in.End);
    EXPECT_EQ(out.Alarm, 86400);
    EXPECT_EQ(out.AlarmTime, in.AlarmTime);
    EXPECT_EQ(out.Desc, in.Desc);
    EXPECT_EQ(out.Attr1, "a1");
    EXPECT_EQ(out.Attr2, "");
    EXPECT_EQ(out.Attr3, "属性");
    EXPECT_EQ(out.Attr4, "  ");
    EXPECT_EQ(out.Attr5, "x");
    EXPECT_EQ(out.RepType, RepeatMonthlyByOrdinal);
    EXPECT_EQ(out.RepX, 32767);
    EXPECT_EQ(out.RepY, LastOrdinal);
    EXPECT_EQ(out.RepZ, SaturdayKind);
    // Neither an invalid nor a null date-time holds a day count: both are
    // stored as null and read back as invalid.
    EXPECT_EQ(out.RepStart.GetStatus(), DateTime::Invalid);
    EXPECT_EQ(out.RepEnd.GetStatus(), DateTime::Invalid);
    EXPECT_EQ(db.NextItem(out), 0);

    // Read through RawDb: empty texts are stored as null, while " " stays text. The Index is a
    // real day count with the time as a fraction: 12:34:56 is 45296 s, and 45296 / 86400 ≈
    // 0.5242593, giving 38579.5242592593. Color is an integer.
    db.CloseAll();
    RawDb raw(path);
    EXPECT_EQ(raw.Rows("SELECT typeof(Subject), quote(Place), typeof(Execute), typeof(Attr2), typeof(RepStart), "
                       "typeof(RepEnd), typeof(\"Index\"), \"Index\", typeof(Color) FROM MySelf"),
              (Rows{{"text", "' '", "null", "null", "null", "null", "real", "38579.5242592593", "integer"}}));
}

TEST_F(ItemsTest, EmptyTableAndEndOfTable) {
    ScheduleItem item;
    item.Subject = "untouched";
    // On an empty table FirstItem returns 0 and leaves `item` unchanged, and UpdateItem and
    // MarkItemDeleted match nothing. PurgeDeleted still reports success.
    EXPECT_EQ(db.FirstItem(item), 0);
    EXPECT_EQ(item.Subject, "untouched");
    EXPECT_EQ(db.NextItem(item), 0);
    EXPECT_EQ(db.UpdateItem(Item(1, "x")), 0);
    EXPECT_EQ(db.MarkItemDeleted(Item(1, "x")), 0);
    EXPECT_TRUE(db.PurgeDeleted(60));

    ASSERT_EQ(db.InsertItem(Item(1, "only")), 1);
    ASSERT_EQ(db.FirstItem(item), 1);
    EXPECT_EQ(db.NextItem(item), 0);
    // Once past the end, NextItem keeps returning 0 and does not touch `item`.
    EXPECT_EQ(db.NextItem(item), 0);
    EXPECT_EQ(item.Subject, "only");
}

TEST_F(ItemsTest, RowsComeBackInTheOrderTheyWereAddedEvenAfterDeletions) {
    // Later Index first, so no ordering by Index can pass for storage order.
    for (int day : {9, 3, 7, 1}) db.InsertItem(Item(day, "d" + std::to_string(day)));
    EXPECT_EQ(Subjects(), (std::vector<std::string>{"d9", "d3", "d7", "d1"}));

    // Remove the middle and the last row, then add: the new rows go last.
    clock.Set(MakeDate(2006, 1, 1));
    db.MarkItemDeleted(Item(3, ""));
    db.MarkItemDeleted(Item(1, ""));
    db.PurgeDeleted(60);
    db.InsertItem(Item(2, "d2"));
    db.InsertItem(Item(4, "d4"));
    EXPECT_EQ(Subjects(), (std::vector<std::string>{"d9", "d7", "d2", "d4"}));
}

// Two rows share the Index of day 5; only the first in storage order is updated or marked.
TEST_F(ItemsTest, UpdateAndMarkDeletedActOnTheFirstMatchingRowOnly) {
    db.InsertItem(Item(1, "other"));
    db.InsertItem(Item(5, "first"));
    db.InsertItem(Item(5, "second"));
    db.InsertItem(Item(6, "last"));

    ScheduleItem changed = Item(5, "changed");
    changed.SyncFlag = SyncPending;
    EXPECT_EQ(db.UpdateItem(changed), 1);
    EXPECT_EQ(Subjects(), (std::vector<std::string>{"other", "changed", "second", "last"}));

    // Only the Index is used; Updated and every other column stay.
    ScheduleItem key;
    key.Index = At(5);
    key.Updated = MakeDate(2010, 1, 1);
    // Marking uses only the Index: the row keeps Updated = At(5) even though `key` carries 2010.
    EXPECT_EQ(db.MarkItemDeleted(key), 1);
    ScheduleItem item;
    db.FirstItem(item);
    db.NextItem(item);
    EXPECT_EQ(item.SyncFlag, SyncDeleted);
    EXPECT_EQ(item.Subject, "changed");
    EXPECT_EQ(item.Updated, At(5));
    db.NextItem(item);
    EXPECT_EQ(item.SyncFlag, SyncDone);

    // No row has it, or it is no moment at all: nothing matches.
    for (DateTime index : {At(2), DateTime::MakeInvalid(), DateTime::MakeNull()}) {
        // Each attempt uses an Index that matches no row: an absent day, an invalid moment or a
        // null one. Both calls return 0, and the table is unchanged afterwards.
        ScheduleItem missing = Item(2, "nope");
        missing.Index = index;
        EXPECT_EQ(db.UpdateItem(missing), 0);
        EXPECT_EQ(db.MarkItemDeleted(missing), 0);
    }
    EXPECT_EQ(Subjects(), (std::vector<std::string>{"other", "changed", "second", "last"}));
}

// A row stored with a null Index reads back with an invalid Index, and that value matches no row,
// not even its own.
TEST_F(ItemsTest, NullIndexInTheTableMatchesNothing) {
    ScheduleItem noIndex = Item(1, "no index");
    noIndex.Index = DateTime::MakeNull();
    db.InsertItem(noIndex);
    ScheduleItem item;
    ASSERT_EQ(db.FirstItem(item), 1);
    EXPECT_EQ(item.Index.GetStatus(), DateTime::Invalid);
    EXPECT_EQ(db.UpdateItem(item), 0);
}

// FindItem returns the first row with the given Index without moving the scan cursor. On a miss it
// returns 0 and leaves `found` as it was.
TEST_F(ItemsTest, FindItemReadsTheFirstMatchWithoutMovingTheCursor) {
    db.InsertItem(Item(1, "d1"));
    db.InsertItem(Item(2, "first"));
    db.InsertItem(Item(2, "second"));
    db.InsertItem(Item(3, "d3"));
    ScheduleItem item;
    ASSERT_EQ(db.FirstItem(item), 1);
    ScheduleItem found;
    ASSERT_EQ(db.FindItem(At(2), found), 1);
    EXPECT_EQ(found.Subject, "first");
    found.Subject = "unchanged";
    EXPECT_EQ(db.FindItem(At(9), found), 0);
    EXPECT_EQ(db.FindItem(DateTime::MakeInvalid(), found), 0);
    EXPECT_EQ(found.Subject, "unchanged");
    // The scan goes on from the first row, as if FindItem had not been called.
    ASSERT_EQ(db.NextItem(item), 1);
    EXPECT_EQ(item.Subject, "first");
}

// EndItemBatch(false) undoes both the insert and the update in the batch; true keeps the insert
// and the deletion mark, and they survive closing and reopening. A row marked deleted still
// appears in the scan, now flagged SyncDeleted.
TEST_F(ItemsTest, ItemBatchIsKeptOrUndoneAsAWhole) {
    db.InsertItem(Item(1, "before"));
    db.BeginItemBatch();
    db.InsertItem(Item(2, "undone"));
    db.UpdateItem(Item(1, "undone too"));
    db.EndItemBatch(false);
    EXPECT_EQ(Subjects(), (std::vector<std::string>{"before"}));

    db.BeginItemBatch();
    db.InsertItem(Item(2, "kept"));
    db.MarkItemDeleted(Item(1, ""));
    db.EndItemBatch(true);
    db.CloseAll();
    ASSERT_EQ(db.OpenExisting(path), 1);
    EXPECT_EQ(Subjects(), (std::vector<std::string>{"before", "kept"}));
    ScheduleItem item;
    db.FirstItem(item);
    EXPECT_EQ(item.SyncFlag, SyncDeleted);
}

TEST_F(ItemsTest, CursorPositionSurvivesAnUpdateInTheMiddleOfAScan) {
    for (int day = 1; day <= 5; ++day) db.InsertItem(Item(day, "d" + std::to_string(day)));
    ScheduleItem item;
    ASSERT_EQ(db.FirstItem(item), 1);
    ASSERT_EQ(db.NextItem(item), 1);  // d2
    // Taken while the cursor is on d2; restoring it later resumes the scan at d3.
    const ItemPosition saved = db.GetItemPosition();

    ScheduleItem fourth = Item(4, "d4 changed");
    ASSERT_EQ(db.UpdateItem(fourth), 1);
    // UpdateItem leaves the cursor on the row it changed.
    ASSERT_EQ(db.NextItem(item), 1);
    EXPECT_EQ(item.Subject, "d5");

    db.SetItemPosition(saved);
    std::vector<std::string> rest;
    while (db.NextItem(item)) rest.push_back(item.Subject);
    EXPECT_EQ(rest, (std::vector<std::string>{"d3", "d4 changed", "d5"}));

    // An update that finds nothing leaves the cursor past the end.
    ASSERT_EQ(db.FirstItem(item), 1);
    // An update that matches nothing leaves the cursor past the end, so the next NextItem returns
    // 0.
    EXPECT_EQ(db.UpdateItem(Item(20, "")), 0);
    EXPECT_EQ(db.NextItem(item), 0);

    // A position that GetItemPosition did not give is rejected with StoreError.
    EXPECT_THROW(db.SetItemPosition(ItemPosition{1, 2, 3}), StoreError);
}

// Only SyncDeleted rows whose Updated is more than the span in days before the clock go. Exactly
// 60 days stays, 60 days and 1 s goes. Live rows stay at any age, and so does a deleted row
// without a valid Updated.
TEST_F(ItemsTest, PurgeRemovesOnlyDeletionsOlderThanTheSpan) {
    const DateTime now = MakeDateTime(2005, 8, 15, 9, 0, 0);
    clock.Set(now);
    struct Row {
        const char* subject;
        int syncFlag;
        DateTime updated;
        bool stays;
    };
    const Row rows[] = {
        {"deleted 60 days ago", SyncDeleted, now - MakeSpan(60, 0, 0, 0), true},
        {"deleted 60 days and 1 s ago", SyncDeleted, now - MakeSpan(60, 0, 0, 1), false},
        {"deleted yesterday", SyncDeleted, now - MakeSpan(1, 0, 0, 0), true},
        {"pending from three years ago", SyncPending, MakeDate(2002, 8, 15), true},
        {"done from three years ago", SyncDone, MakeDate(2002, 8, 15), true},
        {"deleted, no Updated", SyncDeleted, DateTime::MakeInvalid(), true},
        {"deleted long ago", SyncDeleted, MakeDate(2001, 1, 1), false},
    };
    std::vector<std::string> expected;
    int day = 1;
    for (const Row& row : rows) {
        ScheduleItem item = Item(day++, row.subject);
        item.SyncFlag = row.syncFlag;
        item.Updated = row.updated;
        db.InsertItem(item);
        if (row.stays) expected.push_back(row.subject);
    }
    EXPECT_TRUE(db.PurgeDeleted(60));
    EXPECT_EQ(Subjects(), expected);
}

TEST_F(ItemsTest, WritesAreOnDiskWhenTheOperationReturns) {
    // A child process writes and is killed at once: no close, no checkpoint.
    db.CloseAll();
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        CalendarDb writer(clock, folder.File("keys"));
        writer.OpenExisting(path);
        writer.InsertItem(Item(1, "kept"));
        UserEntryList users;
        UserEntry user;
        user.UserName = "user2";
        user.UserID = 2;
        users.Append(user);
        writer.SaveUsers(users);
        // The forked child works on a copy of the fixed clock, so the LastUpdate it stamps equals
        // `clock.Now()` in the parent.
        writer.StampLastUpdate();
        ::kill(::getpid(), SIGKILL);
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // WIFSIGNALED confirms the child died from SIGKILL before reaching _exit, so nothing got a
    // chance to flush or close the file.
    ASSERT_TRUE(WIFSIGNALED(status));

    ASSERT_EQ(db.OpenExisting(path), 1);
    EXPECT_EQ(Subjects(), (std::vector<std::string>{"kept"}));
    UserEntryList users;
    db.LoadUsers(users);
    ASSERT_EQ(users.Count(), 1);
    EXPECT_EQ(users[0].UserName, "user2");
    ServerSettings settings;
    db.LoadSettings(settings);
    // The stamp written just before the kill survives, along with the item and the user list.
    EXPECT_EQ(settings.LastUpdate, clock.Now());
}

}  // namespace
}  // namespace vel
