/*
 * Covers the schedule item record, its cell rectangles, the split of an alarm into a lead, the two
 * item orders and the bounds rules of the record list. Items are built with Item and read back
 * through Subjects, so most checks compare lists of subjects in order. Sorting is checked on
 * hand-made lists and on a 500-item pseudo-random one. The list test walks a single list through
 * growth, removal and each out-of-range case in turn.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

#include "model/RecordList.h"
#include "model/ScheduleItem.h"

namespace {

using namespace vel;

DateTime At(int y, int mo, int d, int h = 0, int mi = 0, int s = 0) { return MakeDateTime(y, mo, d, h, mi, s); }

ScheduleItem Item(const std::string& subject, const DateTime& start, const DateTime& end) {
    ScheduleItem it;
    it.Subject = subject;
    it.Start = start;
    it.End = end;
    return it;
}

std::vector<std::string> Subjects(const ItemList& list) {
    std::vector<std::string> out;
    for (const ScheduleItem& it : list) out.push_back(it.Subject);
    return out;
}

// A fresh item has day-count zero dates, a valid RepEnd, empty texts, every listed number at zero
// and no cell rectangle in use.
TEST(ScheduleItem, DefaultsAreZeroes) {
    const ScheduleItem it;
    EXPECT_EQ(it.Index, DateTime());
    EXPECT_EQ(it.Start, At(1899, 12, 30));
    EXPECT_TRUE(it.RepEnd.IsValid());
    EXPECT_TRUE(it.Subject.empty() && it.Attr5.empty());
    EXPECT_EQ(it.SyncFlag + it.Private + it.Color + it.UserID + it.Type + it.Alarm + it.RepType + it.RepX + it.RepY +
                  it.RepZ,
              0);
    for (const Rect& r : it.CellRects) EXPECT_TRUE(r.IsNone());
}

// A copy, whether built or assigned, carries every field including the CellRects array, and
// changing the copy leaves the source as it was.
TEST(ScheduleItem, CopiesAreIndependent) {
    ScheduleItem source = Item("会議", At(2005, 8, 15, 10), At(2005, 8, 15, 11));
    source.Index = At(2005, 8, 1, 12, 0, 5);
    source.Desc = "line 1\nline 2";
    source.Attr3 = "kept";
    source.RepEnd = At(2005, 3, 31, 23, 59);
    ASSERT_TRUE(source.AddCellRect({10, 20, 30, 40}));

    ScheduleItem copy = source;
    EXPECT_EQ(copy.CellRects[0], (Rect{10, 20, 30, 40}));
    EXPECT_EQ(copy.Subject, "会議");
    EXPECT_EQ(copy.Desc, source.Desc);
    EXPECT_EQ(copy.Attr3, "kept");
    EXPECT_EQ(copy.Index, source.Index);
    EXPECT_EQ(copy.RepEnd, At(2005, 3, 31, 23, 59, 0));

    copy.Subject = "changed";
    copy.CellRects[0] = Rect{};
    copy.Start = At(2006, 1, 1);
    EXPECT_EQ(source.Subject, "会議");
    EXPECT_EQ(source.CellRects[0], (Rect{10, 20, 30, 40}));
    EXPECT_EQ(source.Start, At(2005, 8, 15, 10));

    ScheduleItem assigned;
    assigned = source;
    EXPECT_EQ(assigned.CellRects[0], source.CellRects[0]);
    EXPECT_EQ(assigned.Place, source.Place);
}

// AddCellRect takes the first slot that is none and returns false only when all kCellRectCount
// slots are in use; freeing slot 5 makes it the next one filled.
TEST(ScheduleItem, CellRectsFillTheFirstFreePlace) {
    ScheduleItem it;
    for (int i = 0; i < kCellRectCount; ++i) ASSERT_TRUE(it.AddCellRect({i, 0, i + 1, 1}));
    EXPECT_FALSE(it.AddCellRect({100, 100, 101, 101}));
    it.CellRects[5] = Rect{};
    EXPECT_TRUE(it.AddCellRect({7, 7, 8, 8}));
    EXPECT_EQ(it.CellRects[5], (Rect{7, 7, 8, 8}));
    it.ClearCellRects();
    for (const Rect& r : it.CellRects) EXPECT_TRUE(r.IsNone());
}

// Left and top edges are inside and right and bottom edges outside, so {10, 20, 30, 40} holds x
// from 10 to 29 and y from 20 to 39; a default Rect counts as none.
TEST(Rect, ContainsIsHalfOpen) {
    const Rect r{10, 20, 30, 40};
    EXPECT_TRUE(r.Contains(10, 20));
    EXPECT_TRUE(r.Contains(29, 39));
    EXPECT_FALSE(r.Contains(30, 20));
    EXPECT_FALSE(r.Contains(10, 40));
    EXPECT_FALSE(r.Contains(9, 25));
    EXPECT_TRUE(Rect{}.IsNone());
    EXPECT_FALSE(r.IsNone());
}

// The seconds go to the largest unit that divides them evenly: 5400 s is not a whole number of
// hours, so it becomes 90 minutes, and 90000 s is not a whole number of days, so it becomes 25
// hours. Zero gives 0 days, and NoAlarm, which the check below skips, gives 5 minutes.
TEST(AlarmLeadOf, LargestWholeUnit) {
    struct Case {
        int alarm;
        int number;
        AlarmUnit unit;
    } cases[] = {
        {86400, 1, AlarmUnit::Days},     {7200, 2, AlarmUnit::Hours},    {5400, 90, AlarmUnit::Minutes},
        {0, 0, AlarmUnit::Days},         {300, 5, AlarmUnit::Minutes},   {3 * 86400, 3, AlarmUnit::Days},
        {90000, 25, AlarmUnit::Hours},   {NoAlarm, 5, AlarmUnit::Minutes},
    };
    for (const Case& c : cases) {
        const AlarmLead lead = AlarmLeadOf(c.alarm);
        EXPECT_EQ(lead.number, c.number) << c.alarm;
        EXPECT_EQ(lead.unit, c.unit) << c.alarm;
        if (c.alarm >= 0) {
            EXPECT_EQ(lead.number * lead.UnitSeconds(), c.alarm);
        }
    }
}

// ByStart orders by start time, while ByLength puts the longest first, so the all-day item leads
// in both; CompareByLength looks only at length, so two one-hour items on different days compare
// equal.
TEST(ItemOrders, MonthSortsByStartOtherLayoutsByLength) {
    ItemList list;
    list.Append(Item("ten, one hour", At(2005, 8, 15, 10), At(2005, 8, 15, 11)));
    list.Append(Item("nine, half hour", At(2005, 8, 15, 9), At(2005, 8, 15, 9, 30)));
    list.Append(Item("eleven, three hours", At(2005, 8, 15, 11), At(2005, 8, 15, 14)));
    list.Append(Item("all day", At(2005, 8, 15), At(2005, 8, 15, 23, 59, 59)));

    list.Sort(ItemOrder::ByStart);
    EXPECT_EQ(Subjects(list),
              (std::vector<std::string>{"all day", "nine, half hour", "ten, one hour", "eleven, three hours"}));
    list.Sort(ItemOrder::ByLength);
    EXPECT_EQ(Subjects(list),
              (std::vector<std::string>{"all day", "eleven, three hours", "ten, one hour", "nine, half hour"}));

    const ScheduleItem& a = list[2];
    const ScheduleItem& b = list[3];
    EXPECT_GT(CompareByStart(a, b), 0);
    EXPECT_LT(CompareByLength(a, b), 0);
    EXPECT_EQ(CompareByStart(a, a), 0);
    EXPECT_EQ(CompareByLength(a, Item("other hour", At(2006, 1, 1, 1), At(2006, 1, 1, 2))), 0);
}

// An item with an invalid start sorts after every valid one in both orders.
TEST(ItemOrders, ItemsWithoutAValidTimeGoLast) {
    ItemList list;
    list.Append(Item("broken", DateTime::MakeInvalid(), At(2005, 8, 15, 11)));
    list.Append(Item("late", At(2005, 8, 16, 10), At(2005, 8, 16, 11)));
    list.Append(Item("early", At(2005, 8, 15, 10), At(2005, 8, 15, 10, 1)));
    list.Sort(ItemOrder::ByStart);
    EXPECT_EQ(Subjects(list), (std::vector<std::string>{"early", "late", "broken"}));
    list.Sort(ItemOrder::ByLength);
    EXPECT_EQ(Subjects(list), (std::vector<std::string>{"late", "early", "broken"}));
}

TEST(ItemOrders, LargeShuffledListKeepsEveryItemOnce) {
    // Long permutation cycles: every item must land once, in order.
    ItemList list;
    unsigned seed = 12345;
    for (int i = 0; i < 500; ++i) {
        // A fixed-seed linear congruential step gives the same 500 start minutes, 0 to 599, on
        // every run, and lengths repeat every 90 items, so both starts and lengths collide.
        seed = seed * 1103515245u + 12345u;
        const int minutes = static_cast<int>((seed >> 8) % 600);
        list.Append(Item(std::to_string(i), At(2005, 8, 1) + MakeSpan(0, 0, minutes, 0),
                         At(2005, 8, 1) + MakeSpan(0, 0, minutes + i % 90, 0)));
    }
    // After each sort the sorted subjects must be 500 distinct names, and each neighbouring pair
    // must compare less or equal under that order.
    for (ItemOrder order : {ItemOrder::ByStart, ItemOrder::ByLength}) {
        list.Sort(order);
        std::vector<std::string> subjects = Subjects(list);
        std::sort(subjects.begin(), subjects.end());
        EXPECT_EQ(std::unique(subjects.begin(), subjects.end()), subjects.end());
        EXPECT_EQ(subjects.size(), 500u);
        for (int i = 1; i < list.Count(); ++i) {
            const int c = order == ItemOrder::ByStart ? CompareByStart(list[i - 1], list[i])
                                                      : CompareByLength(list[i - 1], list[i]);
            EXPECT_LE(c, 0) << i;
        }
    }
}

// At and operator[], const or not, throw invalid_argument for any position outside 0 to Count-1;
// Append returns the position of the new entry.
TEST(RecordList, PositionsAndBounds) {
    UserEntryList users;
    EXPECT_EQ(users.Count(), 0);
    EXPECT_THROW(users.At(0), std::invalid_argument);
    EXPECT_EQ(users.Append({1, "alice", "Alice", 1, 0, 0}), 0);
    EXPECT_EQ(users.Append({2, "bob", "", 0, 0, 0}), 1);
    EXPECT_EQ(users[1].UserName, "bob");
    users[1].RowTop = 40;
    EXPECT_EQ(users.At(1).RowTop, 40);
    EXPECT_THROW(users.At(2), std::invalid_argument);
    EXPECT_THROW(users.At(-1), std::invalid_argument);
    const UserEntryList& constUsers = users;
    EXPECT_THROW(constUsers[5], std::invalid_argument);

    // Setting past the end grows the list with default entries.
    users.SetAtGrow(4, {5, "eve", "", 0, 0, 0});
    // SetAtGrow at 4 on a two-entry list adds default entries at 2 and 3 before setting 4; inside
    // the list it only replaces.
    EXPECT_EQ(users.Count(), 5);
    EXPECT_EQ(users[3].UserName, "");
    EXPECT_EQ(users[4].UserID, 5);
    users.SetAtGrow(0, {9, "zed", "", 0, 0, 0});
    EXPECT_EQ(users[0].UserName, "zed");
    EXPECT_EQ(users.Count(), 5);
    EXPECT_THROW(users.SetAtGrow(-1, {}), std::invalid_argument);

    // Removal closes the gap and keeps the order.
    users.RemoveAt(1, 2);
    // RemoveAt(1, 2) took bob and the default entry at position 2, leaving zed, a default entry
    // and eve.
    ASSERT_EQ(users.Count(), 3);
    EXPECT_EQ(users[0].UserName, "zed");
    EXPECT_EQ(users[1].UserName, "");
    EXPECT_EQ(users[2].UserName, "eve");
    // A removal that reaches past the end throws, including a count so large that position plus
    // count overflows an int, and the list keeps its three entries.
    EXPECT_THROW(users.RemoveAt(2, 2), std::invalid_argument);
    EXPECT_THROW(users.RemoveAt(1, 0x7fffffff), std::invalid_argument);
    EXPECT_THROW(users.RemoveAt(3), std::invalid_argument);
    EXPECT_EQ(users.Count(), 3);
    users.RemoveAt(0);
    EXPECT_EQ(users[0].UserName, "");
    users.RemoveAll();
    EXPECT_TRUE(users.IsEmpty());
}

}  // namespace
