/*
 * Formats DateTime values as text and parses text back. Formatting picks one of three shapes: time
 * only for moments on 1899-12-30, date only at midnight, otherwise both. Parsing runs a Scanner
 * over the text: a leading number followed by a colon means a bare time, otherwise a date
 * separated by slashes or dashes, with an optional time after blanks or, for dashes, after T.
 * Leading and trailing blanks are allowed, and anything else left over makes the result invalid.
 */
#include "DateTimeText.h"

#include <cstdio>
#include <optional>

namespace vel {

std::string DateTimeText(const DateTime& value) {
    if (value.IsNull()) return {};
    if (!value.IsValid()) return "Invalid DateTime";
    char buffer[48];
    // Midnight of 1899-12-30 therefore prints as "0:00:00" rather than as a date, and
    // ParseDateTimeText reads that back to the same value.
    const bool timeOnly = value.Seconds() >= 0 && value.Seconds() < kSecondsPerDay;
    if (timeOnly) {
        std::snprintf(buffer, sizeof buffer, "%d:%02d:%02d", value.Hour(), value.Minute(), value.Second());
    } else if (value.SecondsOfDay() == 0) {
        std::snprintf(buffer, sizeof buffer, "%04d/%02d/%02d", value.Year(), value.Month(), value.Day());
    } else {
        std::snprintf(buffer, sizeof buffer, "%04d/%02d/%02d %d:%02d:%02d", value.Year(), value.Month(),
                      value.Day(), value.Hour(), value.Minute(), value.Second());
    }
    return buffer;
}

namespace {

// A small cursor over the text; every reader answers nullopt on a mismatch.
class Scanner {
public:
    explicit Scanner(std::string_view text) : text_(text) {}

    bool AtEnd() const { return pos_ == text_.size(); }
    bool Peek(char c) const { return pos_ < text_.size() && text_[pos_] == c; }
    bool Take(char c) {
        if (!Peek(c)) return false;
        ++pos_;
        return true;
    }
    void SkipBlanks() {
        while (pos_ < text_.size() && text_[pos_] == ' ') ++pos_;
    }
    // 1..maxDigits decimal digits.
    std::optional<int> Number(int maxDigits) {
        int value = 0;
        int digits = 0;
        // Stops after maxDigits, so "12345" read with 4 yields 1234 and leaves the 5 for the next
        // reader, which then mismatches.
        while (pos_ < text_.size() && digits < maxDigits && text_[pos_] >= '0' && text_[pos_] <= '9') {
            value = value * 10 + (text_[pos_] - '0');
            ++pos_;
            ++digits;
        }
        if (digits == 0) return std::nullopt;
        return value;
    }

private:
    std::string_view text_;
    std::size_t pos_ = 0;
};

struct TimeOfDay {
    int hour = 0;
    int minute = 0;
    int second = 0;
};

std::optional<TimeOfDay> ReadTime(Scanner& s) {
    TimeOfDay t;
    auto h = s.Number(2);
    if (!h || !s.Take(':')) return std::nullopt;
    auto m = s.Number(2);
    if (!m) return std::nullopt;
    t.hour = *h;
    t.minute = *m;
    // Seconds are optional: "9:05" reads as 09:05:00.
    if (s.Take(':')) {
        auto sec = s.Number(2);
        if (!sec) return std::nullopt;
        t.second = *sec;
    }
    if (t.hour > 23 || t.minute > 59 || t.second > 59) return std::nullopt;
    return t;
}

// A calendar date that must exist as written (no carrying on input).
DateTime ExactDate(int year, int month, int day, const TimeOfDay& t) {
    DateTime d = MakeDateTime(year, month, day, t.hour, t.minute, t.second);
    // MakeDateTime carries day 0 and days past the month's end, so a changed day or month after
    // the round trip marks a date that does not exist, such as 2023-02-30 coming back as March 2.
    if (!d.IsValid() || d.Day() != day || d.Month() != month) return DateTime::MakeInvalid();
    return d;
}

}  // namespace

DateTime ParseDateTimeText(std::string_view text) {
    Scanner s(text);
    s.SkipBlanks();
    auto first = s.Number(4);
    if (!first) return DateTime::MakeInvalid();

    // The time alone: "H:mm:ss" is a moment of 1899-12-30.
    if (s.Peek(':')) {
        // Rescans from the start because the first number was already consumed; the result counts
        // seconds from the epoch, so it lies on 1899-12-30.
        Scanner timeScan(text);
        timeScan.SkipBlanks();
        auto t = ReadTime(timeScan);
        timeScan.SkipBlanks();
        if (!t || !timeScan.AtEnd()) return DateTime::MakeInvalid();
        return DateTime::FromSeconds(t->hour * 3600 + t->minute * 60 + t->second);
    }

    char separator = 0;
    if (s.Peek('/')) separator = '/';
    else if (s.Peek('-')) separator = '-';
    else return DateTime::MakeInvalid();
    s.Take(separator);
    auto month = s.Number(2);
    if (!month || !s.Take(separator)) return DateTime::MakeInvalid();
    auto day = s.Number(2);
    if (!day) return DateTime::MakeInvalid();

    TimeOfDay t;
    if (!s.AtEnd()) {
        // T is accepted only after dash-separated dates, so "2024-01-02T10:30" parses while
        // "2024/01/02T10:30" is invalid.
        const bool isoT = separator == '-' && s.Take('T');
        if (!isoT) {
            if (!s.Peek(' ')) return DateTime::MakeInvalid();
            s.SkipBlanks();
        }
        // A date followed only by blanks keeps the time at midnight.
        if (!s.AtEnd()) {
            auto parsed = ReadTime(s);
            if (!parsed) return DateTime::MakeInvalid();
            t = *parsed;
        }
        s.SkipBlanks();
        if (!s.AtEnd()) return DateTime::MakeInvalid();
    }
    return ExactDate(*first, *month, *day, t);
}

}  // namespace vel
