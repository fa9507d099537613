/*
 * Implements DateTime and TimeSpan as integer seconds with a status, and converts between the
 * linear day count and civil dates. Every DateTime-building path ends in FromSeconds, which marks
 * values outside the supported range invalid, and every arithmetic operator turns an invalid
 * operand into an invalid result. FloorDiv finds the day of a pre-epoch second, so time-of-day
 * parts stay in 0..86399 before 1899-12-30 as well.
 */
#include "DateTime.h"

#include <cmath>

namespace vel {

namespace {

std::int64_t FloorDiv(std::int64_t a, std::int64_t b) {
    std::int64_t q = a / b;
    // C++ division truncates toward zero, so step down when the remainder is nonzero and the signs
    // differ. Example FloorDiv(-1, 86400): q=0, remainder -1, result -1.
    if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
    return q;
}

}  // namespace

CivilDate CivilFromDays(std::int64_t daysSinceEpoch) {
    // Days since 0000-03-01 (1970-01-01 is day 25569 of the OLE calendar).
    const std::int64_t z = daysSinceEpoch - 25569 + 719468;
    // Floors z / 146097 for negative z too, each era being 400 years.
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const std::int64_t y = static_cast<std::int64_t>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    const unsigned d = doy - (153 * mp + 2) / 5 + 1;
    // mp counts months from March; 0..9 map to March..December and 10..11 to January..February,
    // which fall in the next year, hence the m <= 2 adjustment below.
    const unsigned m = mp < 10 ? mp + 3 : mp - 9;
    return {static_cast<int>(y + (m <= 2)), static_cast<int>(m), static_cast<int>(d)};
}

TimeSpan TimeSpan::FromSeconds(std::int64_t seconds) {
    TimeSpan s;
    s.seconds_ = seconds;
    // An out-of-range span keeps its seconds but is marked invalid.
    if (seconds > kMaxSpanDays * kSecondsPerDay || seconds < -kMaxSpanDays * kSecondsPerDay) {
        s.status_ = Invalid;
    }
    return s;
}

TimeSpan TimeSpan::MakeInvalid() {
    TimeSpan s;
    s.status_ = Invalid;
    return s;
}

TimeSpan MakeSpan(std::int64_t days, std::int64_t hours, std::int64_t minutes, std::int64_t seconds) {
    // Any part may exceed its natural range; guard the sum against overflow.
    const std::int64_t limit = kMaxSpanDays * kSecondsPerDay * 2;
    if (days > limit / kSecondsPerDay || days < -limit / kSecondsPerDay || hours > limit / 3600 ||
        hours < -limit / 3600 || minutes > limit / 60 || minutes < -limit / 60 || seconds > limit ||
        seconds < -limit) {
        return TimeSpan::MakeInvalid();
    }
    return TimeSpan::FromSeconds(days * kSecondsPerDay + hours * 3600 + minutes * 60 + seconds);
}

DateTime DateTime::FromSeconds(std::int64_t secondsSinceEpoch) {
    DateTime d;
    d.seconds_ = secondsSinceEpoch;
    if (secondsSinceEpoch < kFirstValidSecond || secondsSinceEpoch > kLastValidSecond) d.status_ = Invalid;
    return d;
}

DateTime DateTime::MakeInvalid() {
    DateTime d;
    d.status_ = Invalid;
    return d;
}

DateTime DateTime::MakeNull() {
    DateTime d;
    d.status_ = Null;
    return d;
}

DateTime DateTime::FromDayCount(double dayCount, Status status) {
    if (status == Null) return MakeNull();
    if (status != Valid || !std::isfinite(dayCount)) return MakeInvalid();
    // Counts outside these bounds are rejected before the cast to int64 and the multiplication.
    if (dayCount > 2958466.0 || dayCount < -657435.0) return MakeInvalid();
    // Before the epoch the integer part counts days backwards while the
    // fraction still counts forward from midnight.
    const double whole = std::trunc(dayCount);
    // Example -1.25: whole -1, fraction 0.25, giving -86400 + 21600 seconds, 1899-12-29 06:00.
    const double fraction = std::fabs(dayCount - whole);
    const auto days = static_cast<std::int64_t>(whole);
    // Rounding can make secondsOfDay 86400, which simply carries into the next midnight.
    const auto secondsOfDay = static_cast<std::int64_t>(std::llround(fraction * kSecondsPerDay));
    return FromSeconds(days * kSecondsPerDay + secondsOfDay);
}

double DateTime::DayCount() const {
    if (!IsValid()) return 0.0;
    const std::int64_t day = FloorDiv(seconds_, kSecondsPerDay);
    const double fraction = static_cast<double>(seconds_ - day * kSecondsPerDay) / kSecondsPerDay;
    if (day >= 0) return static_cast<double>(day) + fraction;
    // Mirrors FromDayCount: before the epoch the day is negative and the time fraction is
    // subtracted. Example: seconds -64800 give day -1, fraction 0.25, count -1.25.
    return static_cast<double>(day) - fraction;
}

std::int64_t DateTime::DayNumber() const { return FloorDiv(seconds_, kSecondsPerDay); }

CivilDate DateTime::Date() const {
    if (!IsValid()) return {-1, -1, -1};
    return CivilFromDays(DayNumber());
}

int DateTime::Year() const { return Date().year; }
int DateTime::Month() const { return Date().month; }
int DateTime::Day() const { return Date().day; }
int DateTime::Hour() const { return IsValid() ? SecondsOfDay() / 3600 : -1; }
int DateTime::Minute() const { return IsValid() ? SecondsOfDay() / 60 % 60 : -1; }
int DateTime::Second() const { return IsValid() ? SecondsOfDay() % 60 : -1; }

int DateTime::DayOfWeek() const {
    if (!IsValid()) return -1;
    // 1899-12-30 was a Saturday (7).
    const std::int64_t day = FloorDiv(seconds_, kSecondsPerDay);
    // Example day 0 (1899-12-30): (0+6)%7 + 1 = 7, Saturday; the double modulo keeps negative days
    // in range.
    return static_cast<int>(((day + 6) % 7 + 7) % 7) + 1;
}

int DateTime::SecondsOfDay() const {
    if (!IsValid()) return 0;
    return static_cast<int>(seconds_ - FloorDiv(seconds_, kSecondsPerDay) * kSecondsPerDay);
}

DateTime DateTime::DatePart() const {
    if (!IsValid()) return *this;
    return FromSeconds(FloorDiv(seconds_, kSecondsPerDay) * kSecondsPerDay);
}

DateTime DateTime::operator+(const TimeSpan& span) const {
    if (!IsValid() || !span.IsValid()) return MakeInvalid();
    return FromSeconds(seconds_ + span.TotalSeconds());
}

DateTime DateTime::operator-(const TimeSpan& span) const {
    if (!IsValid() || !span.IsValid()) return MakeInvalid();
    return FromSeconds(seconds_ - span.TotalSeconds());
}

TimeSpan DateTime::operator-(const DateTime& other) const {
    if (!IsValid() || !other.IsValid()) return TimeSpan::MakeInvalid();
    return TimeSpan::FromSeconds(seconds_ - other.seconds_);
}

bool DateTime::operator==(const DateTime& o) const {
    if (status_ != o.status_) return false;
    // An invalid value is therefore unequal even to itself, and <= and >= are false for it.
    if (status_ == Null) return true;
    return status_ == Valid && seconds_ == o.seconds_;
}

DateTime MakeDateTime(int year, int month, int day, int hour, int minute, int second) {
    // Carrying past 9999-12-31, or day 0 of January 100, is caught by FromSeconds instead of this
    // check.
    if (month < 1 || month > 12 || day < 0 || day > 31 || hour < 0 || hour > 23 || minute < 0 ||
        minute > 59 || second < 0 || second > 59 || year < 100 || year > 9999) {
        return DateTime::MakeInvalid();
    }
    // Day 0 and days past the month's end carry through the linear day count.
    const std::int64_t days = DaysFromCivil(year, static_cast<unsigned>(month), 1) + day - 1;
    return DateTime::FromSeconds(days * kSecondsPerDay + hour * 3600 + minute * 60 + second);
}

DateTime MakeDate(int year, int month, int day) { return MakeDateTime(year, month, day, 0, 0, 0); }

}  // namespace vel
