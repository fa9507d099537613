#pragma once
// Moments and differences of moments.
//
// A DateTime is local time without a time zone, held as whole seconds since
// 1899-12-30 00:00:00. Its stored and transmitted form is the OLE Automation
// day count (days since that moment, the fraction being the time of day), with
// a status of valid, invalid or null. All values this system makes lie on
// whole seconds, so integer seconds represent them exactly.

#include <compare>
#include <cstdint>

namespace vel {

class TimeSpan {
public:
    enum Status { Valid = 0, Invalid = 1 };

    constexpr TimeSpan() = default;
    static TimeSpan FromSeconds(std::int64_t seconds);
    static TimeSpan MakeInvalid();

    Status GetStatus() const { return status_; }
    bool IsValid() const { return status_ == Valid; }
    std::int64_t TotalSeconds() const { return seconds_; }
    double DayCount() const { return static_cast<double>(seconds_) / 86400.0; }

    bool operator<(const TimeSpan& o) const { return IsValid() && o.IsValid() && seconds_ < o.seconds_; }
    bool operator>(const TimeSpan& o) const { return IsValid() && o.IsValid() && seconds_ > o.seconds_; }
    bool operator==(const TimeSpan& o) const {
        return status_ == o.status_ && (status_ == Invalid || seconds_ == o.seconds_);
    }

private:
    std::int64_t seconds_ = 0;
    Status status_ = Valid;
};

// days + hours/24 + minutes/1440 + seconds/86400; invalid beyond +-3615897 days.
TimeSpan MakeSpan(std::int64_t days, std::int64_t hours, std::int64_t minutes, std::int64_t seconds);

inline constexpr std::int64_t kSecondsPerDay = 86400;
inline constexpr std::int64_t kMaxSpanDays = 3615897;

// A proleptic Gregorian calendar date.
struct CivilDate {
    int year;
    int month;
    int day;
};


class DateTime {
public:
    enum Status { Valid = 0, Invalid = 1, Null = 2 };

    // 1899-12-30 00:00:00, valid.
    constexpr DateTime() = default;

    static DateTime FromSeconds(std::int64_t secondsSinceEpoch);
    static DateTime MakeInvalid();
    static DateTime MakeNull();
    // From the OLE day count and a status as stored or received. Rounds to
    // the nearest second; a count outside the supported calendar is invalid.
    static DateTime FromDayCount(double dayCount, Status status = Valid);

    Status GetStatus() const { return status_; }
    bool IsValid() const { return status_ == Valid; }
    bool IsNull() const { return status_ == Null; }

    // Seconds since 1899-12-30 00:00:00 (meaningful only when valid).
    std::int64_t Seconds() const { return seconds_; }
    // The OLE Automation day count; 0 for a value that is not valid.
    double DayCount() const;

    // Calendar parts, -1 when not valid.
    int Year() const;
    int Month() const;
    int Day() const;
    int Hour() const;
    int Minute() const;
    int Second() const;
    // 1 = Sunday .. 7 = Saturday; -1 when not valid.
    int DayOfWeek() const;

    // Days since 1899-12-30 of the calendar date (meaningful only when valid).
    std::int64_t DayNumber() const;
    // Year, month and day at once ({-1, -1, -1} when not valid).
    CivilDate Date() const;

    // Midnight of the same day; the status is kept.
    DateTime DatePart() const;
    // Seconds since midnight (0 when not valid).
    int SecondsOfDay() const;

    DateTime operator+(const TimeSpan& span) const;
    DateTime operator-(const TimeSpan& span) const;
    TimeSpan operator-(const DateTime& other) const;

    // Ordering is defined only between valid values: every comparison with an
    // invalid or null operand is false.
    bool operator<(const DateTime& o) const { return Both(o) && seconds_ < o.seconds_; }
    bool operator>(const DateTime& o) const { return Both(o) && seconds_ > o.seconds_; }
    bool operator<=(const DateTime& o) const { return *this < o || *this == o; }
    bool operator>=(const DateTime& o) const { return *this > o || *this == o; }
    // Same status and either both valid with equal values or both null.
    bool operator==(const DateTime& o) const;
    bool operator!=(const DateTime& o) const { return !(*this == o); }

private:
    bool Both(const DateTime& o) const { return IsValid() && o.IsValid(); }

    std::int64_t seconds_ = 0;
    Status status_ = Valid;
};

// Valid date-time of those local calendar parts. A day beyond the month's
// length carries into the next month; day 0 is the previous month's last day.
// Month outside 1..12, day outside 0..31, hour outside 0..23, minute or second
// outside 0..59, or a year outside 100..9999 give an invalid value.
DateTime MakeDateTime(int year, int month, int day, int hour, int minute, int second);
DateTime MakeDate(int year, int month, int day);

// Days since 1899-12-30 of a proleptic Gregorian civil date (no range checks).
// constexpr so that the range limits below are constants: a DateTime made by
// another file's static initialiser must not see them unset.
constexpr std::int64_t DaysFromCivil(std::int64_t year, unsigned month, unsigned day) {
    // Days since 1970-01-01 (H. Hinnant's algorithm), moved to the 1899-12-30 epoch.
    const std::int64_t y = year - (month <= 2);
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    const std::int64_t unixDays = era * 146097 + static_cast<std::int64_t>(doe) - 719468;
    return unixDays + 25569;  // 1970-01-01 is day 25569 of the OLE calendar
}

// Inverse of DaysFromCivil.
CivilDate CivilFromDays(std::int64_t daysSinceEpoch);

// The range a valid DateTime covers: 0100-01-01 00:00:00 .. 9999-12-31 23:59:59,
// as seconds since 1899-12-30 00:00:00.
inline constexpr std::int64_t kFirstValidSecond = DaysFromCivil(100, 1, 1) * kSecondsPerDay;
inline constexpr std::int64_t kLastValidSecond = (DaysFromCivil(9999, 12, 31) + 1) * kSecondsPerDay - 1;

}  // namespace vel
