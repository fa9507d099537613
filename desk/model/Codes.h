#pragma once
// Codes shared by the records, the store, the wire and the views.

#include "DateTime.h"

namespace vel {

// RepType: how an item repeats.
enum RepeatKind : int {
    RepeatNone = 0,
    RepeatDaily = 1,
    RepeatWeekly = 2,
    RepeatMonthlyByDay = 3,
    RepeatMonthlyByOrdinal = 4,
    RepeatYearlyByDate = 5,
    RepeatYearlyByOrdinal = 6,
};

// RepY of the ordinal kinds: 1..4 = first..fourth, 5 = last.
inline constexpr int LastOrdinal = 5;

// RepZ of the ordinal kinds: which days count.
enum DayKind : int {
    AnyDay = 1,
    WorkingDay = 2,
    WeekendDay = 3,
    SundayKind = 4,
    MondayKind = 5,
    TuesdayKind = 6,
    WednesdayKind = 7,
    ThursdayKind = 8,
    FridayKind = 9,
    SaturdayKind = 10,
};

// SyncFlag: the same values in memory, in the store and on the wire.
enum SyncState : int {
    SyncPending = 1,     // changed here, not yet taken by the server
    SyncEndOfList = 2,   // wire only: the frame that ends an item stream
    SyncDone = 3,        // in step with the server
    SyncDeleted = 4,     // deleted here; kept until purged
    SyncLocalNewer = 5,  // newer than the server's copy; to be uploaded
};

// Type of an item.
enum ItemType : int {
    ItemTimed = 0,   // "通常"
    ItemAllDay = 1,  // "終日"
};

// Alarm: no alarm, or the alarm has been given and is not due again.
inline constexpr int NoAlarm = -1;

// AlarmTime meaning "no further alarm": 2004-08-15 00:00:00, in the past.
inline DateTime NoNextAlarm() { return MakeDate(2004, 8, 15); }

}  // namespace vel
