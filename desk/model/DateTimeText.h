#pragma once
// The text form of a date-time, as used on the wire and on the notifier's
// command line: Japanese short date and long time, "yyyy/MM/dd H:mm:ss".

#include <string>
#include <string_view>

#include "DateTime.h"

namespace vel {

// "2005/08/15 9:05:00"; the date alone at 00:00:00; the time alone when the
// day count's integer part is 0; "" for null; "Invalid DateTime" for invalid.
std::string DateTimeText(const DateTime& value);

// Reads back everything DateTimeText writes (but "" and "Invalid DateTime"),
// and also "yyyy/M/d", a missing seconds field and ISO "yyyy-MM-dd HH:mm:ss".
// Anything else, the empty text included, gives an invalid value.
DateTime ParseDateTimeText(std::string_view text);

}  // namespace vel
