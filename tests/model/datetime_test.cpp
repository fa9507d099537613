/*
 * Exercises the date-time and time-span values and the picker conversions. Values are built from
 * parts, compared, shifted by spans and turned to and from a double day count whose zero is
 * 1899-12-30, with invalid and null values following their own rules throughout. CalendarParts
 * reduces a value to its parts, so one EXPECT_EQ, with the operator== and printer below, checks
 * all of them together. The picker tests pin the local time zone for as long as they run.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <stdexcept>
#include <string>

#include "model/DatePicker.h"
#include "model/DateTime.h"
#include "model/DateTimeText.h"

namespace {

using namespace vel;

DateTime At(int y, int mo, int d, int h = 0, int mi = 0, int s = 0) { return MakeDateTime(y, mo, d, h, mi, s); }

struct Parts {
    int year, month, day, hour, minute, second, dayOfWeek;
};
// Reading the parts of an invalid or null value gives -1 for each one, which is how the expected
// rows for rejected input are written.
Parts CalendarParts(const DateTime& v) {
    return {v.Year(), v.Month(), v.Day(), v.Hour(), v.Minute(), v.Second(), v.DayOfWeek()};
}
bool operator==(const Parts& a, const Parts& b) {
    return a.year == b.year && a.month == b.month && a.day == b.day && a.hour == b.hour && a.minute == b.minute &&
           a.second == b.second && a.dayOfWeek == b.dayOfWeek;
}
std::ostream& operator<<(std::ostream& out, const Parts& p) {
    return out << p.year << "-" << p.month << "-" << p.day << " " << p.hour << ":" << p.minute << ":" << p.second
               << " dow " << p.dayOfWeek;
}

// Days up to 31 and day 0 carry into the next or previous month, so 31 April becomes 1 May and 30
// February 2005 becomes 2 March; day 32, negative days, month 0 or 13, hour 24, minute or second
// 60 and the years 99 and 10000 are rejected. DayOfWeek counts from 1 for Sunday to 7.
TEST(DateTime, ComposeCarriesDaysAndRejectsImpossibleParts) {
    struct Case {
        int y, mo, d, h, mi, s;
        Parts expected;  // all -1 when invalid
    } cases[] = {
        {2005, 8, 15, 9, 5, 0, {2005, 8, 15, 9, 5, 0, 2}},
        {2005, 8, 14, 0, 0, 0, {2005, 8, 14, 0, 0, 0, 1}},  // a Sunday
        {2005, 4, 31, 10, 0, 0, {2005, 5, 1, 10, 0, 0, 1}},
        {2005, 2, 29, 0, 0, 0, {2005, 3, 1, 0, 0, 0, 3}},
        {2005, 2, 30, 0, 0, 0, {2005, 3, 2, 0, 0, 0, 4}},
        {2004, 2, 29, 0, 0, 0, {2004, 2, 29, 0, 0, 0, 1}},
        {2005, 1, 0, 0, 0, 0, {2004, 12, 31, 0, 0, 0, 6}},
        {2005, 12, 31, 23, 59, 59, {2005, 12, 31, 23, 59, 59, 7}},
        {1899, 12, 30, 0, 0, 0, {1899, 12, 30, 0, 0, 0, 7}},
        {1899, 12, 29, 6, 0, 0, {1899, 12, 29, 6, 0, 0, 6}},
        {2005, 13, 1, 0, 0, 0, {-1, -1, -1, -1, -1, -1, -1}},
        {2005, 0, 1, 0, 0, 0, {-1, -1, -1, -1, -1, -1, -1}},
        {2005, 1, 32, 0, 0, 0, {-1, -1, -1, -1, -1, -1, -1}},
        {2005, 1, -1, 0, 0, 0, {-1, -1, -1, -1, -1, -1, -1}},
        {2005, 1, 1, 24, 0, 0, {-1, -1, -1, -1, -1, -1, -1}},
        {2005, 1, 1, 0, 60, 0, {-1, -1, -1, -1, -1, -1, -1}},
        {2005, 1, 1, 0, 0, 60, {-1, -1, -1, -1, -1, -1, -1}},
        {99, 12, 31, 0, 0, 0, {-1, -1, -1, -1, -1, -1, -1}},
        {10000, 1, 1, 0, 0, 0, {-1, -1, -1, -1, -1, -1, -1}},
    };
    for (const Case& c : cases) {
        const DateTime v = MakeDateTime(c.y, c.mo, c.d, c.h, c.mi, c.s);
        EXPECT_EQ(CalendarParts(v), c.expected) << c.y << "-" << c.mo << "-" << c.d << " " << c.h << ":" << c.mi << ":" << c.s;
        EXPECT_EQ(v.IsValid(), c.expected.year != -1);
    }
    EXPECT_EQ(MakeDate(2005, 8, 15), At(2005, 8, 15, 0, 0, 0));
    EXPECT_EQ(CalendarParts(DateTime::MakeNull()), (Parts{-1, -1, -1, -1, -1, -1, -1}));
    // A default-built value is day-count zero: 1899-12-30 at midnight, a Saturday.
    EXPECT_EQ(CalendarParts(DateTime()), (Parts{1899, 12, 30, 0, 0, 0, 7}));
}

// Any invalid operand makes every ordered comparison and == false and != true, even between two
// invalid values; two nulls compare equal, but a null is neither equal to nor ordered against
// anything else.
TEST(DateTime, ComparisonsNeedTwoValidValues) {
    const DateTime a = At(2005, 8, 15, 9);
    const DateTime b = At(2005, 8, 15, 9, 0, 1);
    const DateTime invalid = DateTime::MakeInvalid();
    const DateTime null = DateTime::MakeNull();
    struct Case {
        const char* what;
        DateTime l, r;
        bool lt, gt, le, ge, eq;
    } cases[] = {
        {"earlier by a second", a, b, true, false, true, false, false},
        {"later", b, a, false, true, false, true, false},
        {"equal", a, At(2005, 8, 15, 9), false, false, true, true, true},
        {"valid and invalid", a, invalid, false, false, false, false, false},
        {"invalid and valid", invalid, a, false, false, false, false, false},
        {"two invalid", invalid, DateTime::MakeInvalid(), false, false, false, false, false},
        {"two null", null, DateTime::MakeNull(), false, false, true, true, true},
        {"null and valid", null, a, false, false, false, false, false},
        {"null and invalid", null, invalid, false, false, false, false, false},
        {"before 1899-12-30", At(1899, 12, 29, 18), At(1899, 12, 30, 6), true, false, true, false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.l < c.r, c.lt) << c.what;
        EXPECT_EQ(c.l > c.r, c.gt) << c.what;
        EXPECT_EQ(c.l <= c.r, c.le) << c.what;
        EXPECT_EQ(c.l >= c.r, c.ge) << c.what;
        EXPECT_EQ(c.l == c.r, c.eq) << c.what;
        EXPECT_EQ(c.l != c.r, !c.eq) << c.what;
    }
}

// Spans add and subtract as plain seconds, so day, month and year ends carry over with no special
// case.
TEST(DateTime, ArithmeticIsLinearInSeconds) {
    const DateTime start = At(2005, 8, 15, 9);
    EXPECT_EQ(start + MakeSpan(1, 0, 0, 0), At(2005, 8, 16, 9));
    EXPECT_EQ(start + MakeSpan(0, 15, 0, 0), At(2005, 8, 16, 0));
    EXPECT_EQ(start - MakeSpan(0, 0, 0, 1), At(2005, 8, 15, 8, 59, 59));
    EXPECT_EQ(At(2005, 3, 1) - MakeSpan(1, 0, 0, 0), At(2005, 2, 28));
    // Across 1899-12-30, where the stored day count turns negative.
    EXPECT_EQ(At(1899, 12, 30, 3) - MakeSpan(0, 6, 0, 0), At(1899, 12, 29, 21));
    EXPECT_EQ((At(1899, 12, 30, 3) - At(1899, 12, 29, 21)).TotalSeconds(), 6 * 3600);
    // An all-day item lasts 23:59:59.
    EXPECT_EQ(At(2005, 8, 15, 23, 59, 59) - At(2005, 8, 15), MakeSpan(0, 23, 59, 59));
    // Subtraction keeps its sign: an earlier day minus a later one is -86400 s.
    EXPECT_EQ((At(2005, 8, 15) - At(2005, 8, 16)).TotalSeconds(), -86400);

    // An invalid or null operand, or a result past 9999-12-31 23:59:59, gives an invalid value
    // instead of wrapping round.
    EXPECT_FALSE((DateTime::MakeInvalid() + MakeSpan(1, 0, 0, 0)).IsValid());
    EXPECT_FALSE((start + MakeSpan(4000000, 0, 0, 0)).IsValid());
    EXPECT_FALSE((DateTime::MakeNull() - start).IsValid());
    EXPECT_FALSE((At(9999, 12, 31, 23, 59, 59) + MakeSpan(0, 0, 0, 1)).IsValid());
}

// The parts of a span are summed as seconds and may mix signs, so one day minus 24 hours is 0. The
// range is ±3615897 days inclusive; one second more, or a part too large for the sum, makes the
// span invalid.
TEST(TimeSpan, MakeSpanAndItsLimits) {
    EXPECT_EQ(MakeSpan(0, 0, 0, 5400), MakeSpan(0, 1, 30, 0));
    EXPECT_DOUBLE_EQ(MakeSpan(0, 0, 0, 5400).DayCount(), 1.5 / 24);
    EXPECT_EQ(MakeSpan(0, 0, 0, 86400), MakeSpan(1, 0, 0, 0));
    EXPECT_EQ(MakeSpan(1, -24, 0, 0).TotalSeconds(), 0);
    EXPECT_TRUE(MakeSpan(3615897, 0, 0, 0).IsValid());
    EXPECT_TRUE(MakeSpan(-3615897, 0, 0, 0).IsValid());
    EXPECT_FALSE(MakeSpan(3615897, 0, 0, 1).IsValid());
    EXPECT_FALSE(MakeSpan(4000000, 0, 0, 0).IsValid());
    EXPECT_FALSE(MakeSpan(0, 0, 0, INT64_MAX).IsValid());

    const TimeSpan hour = MakeSpan(0, 1, 0, 0);
    const TimeSpan invalid = TimeSpan::MakeInvalid();
    // An invalid span is neither less than nor greater than any span.
    EXPECT_TRUE(hour < MakeSpan(0, 3, 0, 0));
    EXPECT_TRUE(MakeSpan(0, 3, 0, 0) > hour);
    EXPECT_FALSE(hour < invalid);
    EXPECT_FALSE(hour > invalid);
    EXPECT_FALSE(invalid < hour);
}

TEST(DateTime, OleDayCounts) {
    struct Case {
        double dayCount;
        DateTime value;
    } cases[] = {
        {0.0, At(1899, 12, 30)},
        {36526.0, At(2000, 1, 1)},
        {38579.0, At(2005, 8, 15)},
        {38579.5, At(2005, 8, 15, 12)},
        {1.25, At(1899, 12, 31, 6)},
        // Before 1899-12-30 the whole days count back, the fraction still forward.
        {-1.0, At(1899, 12, 29)},
        {-1.25, At(1899, 12, 29, 6)},
        {-1.75, At(1899, 12, 29, 18)},
        {-2.5, At(1899, 12, 28, 12)},
        {-36522.0, At(1800, 1, 1)},
    };
    for (const Case& c : cases) {
        EXPECT_DOUBLE_EQ(c.value.DayCount(), c.dayCount) << DateTimeText(c.value);
        EXPECT_EQ(DateTime::FromDayCount(c.dayCount), c.value) << c.dayCount;
    }
    // Every second survives the trip through the double day count.
    for (const DateTime& v : {At(2005, 8, 15, 9, 5, 1), At(2099, 12, 31, 23, 59, 59), At(1850, 6, 1, 0, 0, 1),
                              At(9999, 12, 31, 23, 59, 59), At(100, 1, 1, 0, 0, 1)}) {
        EXPECT_EQ(DateTime::FromDayCount(v.DayCount()), v) << DateTimeText(v);
    }
    // The second argument of FromDayCount chooses the status of the result, null or invalid, in
    // place of the value the count would give.
    EXPECT_TRUE(DateTime::FromDayCount(0.0, DateTime::Null).IsNull());
    EXPECT_FALSE(DateTime::FromDayCount(38579.0, DateTime::Invalid).IsValid());
    // Counts beyond the last representable second, and huge ones, give an invalid value; an
    // invalid value reports a count of 0.
    EXPECT_FALSE(DateTime::FromDayCount(1e300).IsValid());
    EXPECT_FALSE(DateTime::FromDayCount(2958466.0).IsValid());  // 10000-01-01
    EXPECT_DOUBLE_EQ(DateTime::MakeInvalid().DayCount(), 0.0);
}

// Pickers speak seconds since 1970 in universal time; the parts are local.
class DatePickerTest : public ::testing::Test {
protected:
    // Saves TZ and sets the POSIX zone nine hours ahead of UTC so the expected times hold on any
    // machine; tzset makes the C library re-read TZ after each change.
    void SetUp() override {
        const char* tz = std::getenv("TZ");
        hadTz_ = tz != nullptr;
        if (hadTz_) oldTz_ = tz;
        setenv("TZ", "JST-9", 1);  // a zone without tzdata and without daylight saving
        tzset();
    }
    // Restores the earlier TZ, or removes it if there was none, so later tests see the machine's
    // own zone.
    void TearDown() override {
        if (hadTz_) setenv("TZ", oldTz_.c_str(), 1);
        else unsetenv("TZ");
        tzset();
    }

private:
    bool hadTz_ = false;
    std::string oldTz_;
};

// 1124064300 s is 09:05 local in the fixed zone, and local 09:00 on 1970-01-01 is the epoch
// itself; day 32 of August is 1 September, 32 - 15 = 17 days on, so the picker value grows by 17 x
// 86400 s.
TEST_F(DatePickerTest, SplitsAndBuildsLocalParts) {
    const LocalParts parts = PartsFromPicker(1124064300);  // 2005-08-15 00:05:00 UTC
    EXPECT_EQ(DateTimeFromParts(parts), At(2005, 8, 15, 9, 5, 0));
    EXPECT_EQ(PickerFromParts(parts), 1124064300);
    EXPECT_EQ(PickerFromParts(vel::PartsOf(At(1970, 1, 1, 9))), 0);
    // The second before 1970 in universal time is a real answer, not a failure.
    EXPECT_EQ(PickerFromParts(vel::PartsOf(At(1970, 1, 1, 8, 59, 59))), -1);
    // Parts out of their range are normalised.
    EXPECT_EQ(PickerFromParts({2005, 8, 32, 9, 5, 0}), 1124064300 + 17 * 86400);
    // A picker value of 2^60 s is too far out for the parts and throws invalid_argument.
    EXPECT_THROW(PartsFromPicker(std::int64_t{1} << 60), std::invalid_argument);
}

}  // namespace
