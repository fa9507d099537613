// The rebuild of VisibleItems and AlarmItems from the store.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "StoreTestSupport.h"
#include "app/GlobalState.h"
#include "view/ItemLists.h"

namespace vel {
namespace {

using test::MakeItem;
using test::RecordingUi;
using test::TempFolder;

// Collects subjects in list order, so the comparisons check order as well as membership.
std::vector<std::string> SubjectsOf(const ItemList& list) {
    std::vector<std::string> subjects;
    for (const ScheduleItem& item : list) subjects.push_back(item.Subject);
    return subjects;
}

class ItemListsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(state.Db.CreateNew(folder.File("user1.mdb")), 1);
        // Mid-January 2005 puts the period window from 2004-12-20 up to 2005-02-10.
        state.PeriodDate = MakeDate(2005, 1, 15);
    }

    // Each call passes a first argument one second later than the last, so no two items share it.
    // repType and alarm are set on top of what MakeItem fills in.
    void Add(const std::string& subject, DateTime start, DateTime end, int repType = RepeatNone, int alarm = NoAlarm) {
        ScheduleItem item = MakeItem(MakeDateTime(2004, 1, 1, 0, 0, next_++), start, end, subject);
        item.RepType = repType;
        item.Alarm = alarm;
        state.Db.InsertItem(item);
    }

    TempFolder folder;
    // The clock stands at noon on the PeriodDate, and the alarm limit below is measured from it.
    FixedClock clock{MakeDateTime(2005, 1, 15, 12, 0, 0)};
    RecordingUi ui;
    GlobalState state{clock, ui, folder.File("config")};
    int next_ = 0;
};

TEST_F(ItemListsTest, PeriodWindowRunsFromTheTwentiethToTheTenth) {
    // January 2005: 2004-12-20 00:00 up to (not including) 2005-02-10 00:00.
    const DateTime lower = MakeDate(2004, 12, 20);
    const DateTime upper = MakeDate(2005, 2, 10);
    const TimeSpan second = TimeSpan::FromSeconds(1);
    // An end equal to lower is kept and an end one second earlier is dropped; a start equal to
    // upper is dropped and one a second earlier is kept. The window is therefore closed below and
    // open above.
    Add("ends at the lower bound", lower - MakeSpan(1, 0, 0, 0), lower);
    Add("ends just before it", lower - MakeSpan(1, 0, 0, 0), lower - second);
    Add("starts at the upper bound", upper, upper + MakeSpan(0, 1, 0, 0));
    Add("starts just before it", upper - second, upper + MakeSpan(0, 1, 0, 0));
    Add("spans the whole window", lower - MakeSpan(30, 0, 0, 0), upper + MakeSpan(30, 0, 0, 0));
    // A repeating item is kept even though its dates lie years before the window, and it sorts
    // first because its start is earliest.
    Add("repeats, range long past", MakeDate(2001, 3, 1), MakeDate(2001, 3, 1), RepeatWeekly);
    // Items without valid times never appear.
    Add("no times at all", DateTime::MakeInvalid(), DateTime::MakeInvalid());

    RebuildItemLists(state);
    EXPECT_EQ(SubjectsOf(state.VisibleItems),
              (std::vector<std::string>{"repeats, range long past", "spans the whole window",
                                        "ends at the lower bound", "starts just before it"}))
        << "sorted by start for the month layout";
}

TEST_F(ItemListsTest, WindowRollsOverTheYearInDecember) {
    // For December the window runs from 2005-11-20 up to 2006-01-10, exclusive, across the change
    // of year.
    state.PeriodDate = MakeDate(2005, 12, 31);
    Add("January 9", MakeDateTime(2006, 1, 9, 9, 0, 0), MakeDateTime(2006, 1, 9, 10, 0, 0));
    Add("January 10", MakeDate(2006, 1, 10), MakeDateTime(2006, 1, 10, 1, 0, 0));
    Add("November 20", MakeDateTime(2005, 11, 20, 9, 0, 0), MakeDateTime(2005, 11, 20, 10, 0, 0));
    Add("November 19", MakeDateTime(2005, 11, 19, 9, 0, 0), MakeDateTime(2005, 11, 19, 10, 0, 0));
    RebuildItemLists(state);
    EXPECT_EQ(SubjectsOf(state.VisibleItems), (std::vector<std::string>{"November 20", "January 9"}));
}

TEST_F(ItemListsTest, OrderFollowsTheLayoutAndCellRectsAreCleared) {
    Add("short, early", MakeDateTime(2005, 1, 10, 9, 0, 0), MakeDateTime(2005, 1, 10, 10, 0, 0));
    Add("long, late", MakeDateTime(2005, 1, 10, 11, 0, 0), MakeDateTime(2005, 1, 10, 14, 0, 0));
    RebuildItemLists(state);
    EXPECT_EQ(SubjectsOf(state.VisibleItems), (std::vector<std::string>{"short, early", "long, late"}));

    // A stale rectangle is set so that the rebuild has something to clear.
    state.VisibleItems[0].CellRects[0] = Rect{1, 1, 5, 5};  // as a paint leaves it
    for (int mode : {ViewWeek, ViewDay, ViewMultiUser}) {
        state.ViewMode = mode;
        RebuildItemLists(state);
        // In the week, day and multi-user views, the three-hour item comes before the one-hour
        // item on the same day despite starting later; the month view keeps start order.
        EXPECT_EQ(SubjectsOf(state.VisibleItems), (std::vector<std::string>{"long, late", "short, early"}));
        for (const ScheduleItem& item : state.VisibleItems) EXPECT_TRUE(item.CellRects[0].IsNone());
    }
}

TEST_F(ItemListsTest, AlarmListTakesAlarmsDueBeforeTwoHoursFromNow) {
    // The limit is now plus 7200 seconds, and an item's alarm moment is its start minus Alarm
    // seconds; NoAlarm items are skipped.
    const DateTime now = clock.Now();
    const auto after = [&](int seconds) { return now + TimeSpan::FromSeconds(seconds); };
    // Far outside the period window: the alarm list does not care.
    Add("alarm 0, starts in an hour", after(3600), after(7200), RepeatNone, 0);
    Add("no alarm, starts now", now, after(60), RepeatNone, NoAlarm);
    Add("alarm long past", MakeDate(2003, 1, 1), MakeDate(2003, 1, 1), RepeatNone, 300);
    // A start of now+7800 minus 600 gives exactly now+7200, which is excluded. The next item's
    // start of now+86400+7199 minus 86400 gives now+7199, which is included.
    Add("alarm moment exactly at the limit", after(7200 + 600), after(9000), RepeatNone, 600);
    Add("alarm moment a second before it", after(7199 + 86400), after(90000), RepeatNone, 86400);
    // 2006-01-15 minus one day is far beyond the limit, so this item is excluded.
    Add("next year, alarm a day ahead", MakeDate(2006, 1, 15), MakeDate(2006, 1, 15), RepeatNone, 86400);

    state.ViewMode = ViewMonth;
    RebuildItemLists(state);
    // The result runs earliest first, not in insertion order.
    EXPECT_EQ(SubjectsOf(state.AlarmItems),
              (std::vector<std::string>{"alarm long past", "alarm 0, starts in an hour",
                                        "alarm moment a second before it"}));
}

TEST_F(ItemListsTest, SelectionBeyondTheNewListIsDropped) {
    for (int day = 10; day <= 12; ++day) Add("d", MakeDate(2005, 1, day), MakeDate(2005, 1, day));
    // With three items, index 2 is the last valid one and survives; index 3 is out of range and
    // becomes -1.
    state.OwnSelection = 2;
    RebuildItemLists(state);
    EXPECT_EQ(state.OwnSelection, 2);
    state.OwnSelection = 3;
    RebuildItemLists(state);
    EXPECT_EQ(state.OwnSelection, -1);
}

TEST_F(ItemListsTest, ClosedStoreGivesEmptyLists) {
    Add("stored", MakeDate(2005, 1, 10), MakeDate(2005, 1, 10), RepeatNone, 0);
    RebuildItemLists(state);
    ASSERT_EQ(state.VisibleItems.Count(), 1);
    state.OwnSelection = 0;
    // Closing the store empties both lists on the next rebuild and drops a selection that had been
    // valid.
    state.Db.CloseAll();
    RebuildItemLists(state);
    EXPECT_EQ(state.VisibleItems.Count(), 0);
    EXPECT_EQ(state.AlarmItems.Count(), 0);
    EXPECT_EQ(state.OwnSelection, -1);
}

}  // namespace
}  // namespace vel
