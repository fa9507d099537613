/*
 * Converts between picker values (seconds since the Unix epoch) and local calendar parts through
 * the C library, and between those parts and DateTime. Picker to DateTime is PartsFromPicker then
 * DateTimeFromParts; the reverse is PartsOf then PickerFromParts, which may throw.
 */
#include "DatePicker.h"

#include <ctime>
#include <stdexcept>

namespace vel {

LocalParts PartsFromPicker(std::int64_t pickerValue) {
    const std::time_t t = static_cast<std::time_t>(pickerValue);
    std::tm local{};
    if (localtime_r(&t, &local) == nullptr) throw std::invalid_argument("picker value out of range");
    // A leap second (tm_sec 60) is clamped to 59, since MakeDateTime rejects seconds above 59.
    return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min,
            local.tm_sec > 59 ? 59 : local.tm_sec};
}

std::int64_t PickerFromParts(const LocalParts& parts, bool noDaylightSaving) {
    std::tm local{};
    local.tm_year = parts.year - 1900;
    local.tm_mon = parts.month - 1;
    local.tm_mday = parts.day;
    local.tm_hour = parts.hour;
    local.tm_min = parts.minute;
    local.tm_sec = parts.second;
    // -1 lets mktime decide whether daylight saving applies; 0 takes the wall time as standard
    // time.
    local.tm_isdst = noDaylightSaving ? 0 : -1;
    // mktime normalises out-of-range parts in local, such as day 32, before converting.
    const std::time_t t = std::mktime(&local);
    if (t == static_cast<std::time_t>(-1)) {
        // -1 is also the second before 1970 began in universal time: a real
        // answer only when the normalised parts are that second's local parts.
        std::tm minusOne{};
        if (localtime_r(&t, &minusOne) == nullptr || minusOne.tm_year != local.tm_year ||
            minusOne.tm_yday != local.tm_yday || minusOne.tm_hour != local.tm_hour ||
            minusOne.tm_min != local.tm_min || minusOne.tm_sec != local.tm_sec) {
            throw std::invalid_argument("date not representable in the local calendar");
        }
    }
    return static_cast<std::int64_t>(t);
}

DateTime DateTimeFromParts(const LocalParts& p) {
    return MakeDateTime(p.year, p.month, p.day, p.hour, p.minute, p.second);
}

LocalParts PartsOf(const DateTime& v) {
    return {v.Year(), v.Month(), v.Day(), v.Hour(), v.Minute(), v.Second()};
}

}  // namespace vel
