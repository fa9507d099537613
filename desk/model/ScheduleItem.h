#pragma once
// The schedule item and user records: plain values that every holder copies.

#include <array>
#include <string>

#include "Codes.h"
#include "DateTime.h"

namespace vel {

// (left, top, right, bottom); a point is inside when left <= x < right and
// top <= y < bottom; all zero means none.
struct Rect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;

    bool IsNone() const { return left == 0 && top == 0 && right == 0 && bottom == 0; }
    bool Contains(int x, int y) const { return left <= x && x < right && top <= y && y < bottom; }
    bool operator==(const Rect&) const = default;
};

// One place per cell of the six-week month grid.
inline constexpr int kCellRectCount = 42;

// Texts are UTF-8. Items have no equality: two items are the same item when
// their Index values are equal.
struct ScheduleItem {
    std::array<Rect, kCellRectCount> CellRects{};  // where the view drew it; never stored or sent
    DateTime Index;                                // identity: the moment of creation
    int SyncFlag = 0;
    DateTime Updated;
    std::string Subject;
    std::string Place;
    std::string Execute;
    int Private = 0;
    int Color = 0;  // RGB, red in the low byte
    int UserID = 0;
    int Type = 0;
    DateTime Start;
    DateTime End;
    int Alarm = 0;  // lead time in seconds, NoAlarm for none
    DateTime AlarmTime;
    std::string Desc;
    std::string Attr1;
    std::string Attr2;
    std::string Attr3;
    std::string Attr4;
    std::string Attr5;
    int RepType = 0;
    int RepX = 0;
    int RepY = 0;
    int RepZ = 0;
    DateTime RepStart;
    DateTime RepEnd;

    void ClearCellRects() { CellRects.fill(Rect{}); }
    // Puts r into the first free place; answers false when all are taken.
    bool AddCellRect(const Rect& r);
};

struct UserEntry {
    int UserID = 0;
    std::string UserName;  // the key by which entries are matched
    std::string DisplayName;
    int MayAddItems = 0;
    int RowTop = 0;
    int RowBottom = 0;
};

// Display orders: negative, zero or positive.
// Earlier Start first (the month layout).
int CompareByStart(const ScheduleItem& a, const ScheduleItem& b);
// Longer End - Start first (every other layout).
int CompareByLength(const ScheduleItem& a, const ScheduleItem& b);

// The alarm lead time as the editor shows it: a number and a unit.
enum class AlarmUnit { Minutes, Hours, Days };
struct AlarmLead {
    int number = 5;
    AlarmUnit unit = AlarmUnit::Minutes;
    int UnitSeconds() const;
};
// Days when the lead is a multiple of a day, else hours when a multiple of an
// hour, else minutes; an item without alarm shows 5 minutes.
AlarmLead AlarmLeadOf(int alarm);

}  // namespace vel
