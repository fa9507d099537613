#pragma once
// Date pickers exchange 64-bit seconds since 1970-01-01 00:00:00 UTC; the
// flows turn them into local calendar parts and back.

#include <cstdint>

#include "DateTime.h"

namespace vel {

struct LocalParts {
    int year = 1970;
    int month = 1;
    int day = 1;
    int hour = 0;
    int minute = 0;
    int second = 0;
};

// Split by the C library's local-time conversion.
LocalParts PartsFromPicker(std::int64_t pickerValue);
// Built by the C library's normalising conversion; daylight saving decided
// automatically, or taken as not in force when noDaylightSaving is set.
// Throws std::invalid_argument for a value the local calendar cannot hold.
std::int64_t PickerFromParts(const LocalParts& parts, bool noDaylightSaving = false);

DateTime DateTimeFromParts(const LocalParts& parts);
LocalParts PartsOf(const DateTime& value);

}  // namespace vel
