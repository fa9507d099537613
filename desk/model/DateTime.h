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
std::int64_t DaysFromCivil(std::int64_t year, unsigned month, unsigned day);

}  // namespace vel
