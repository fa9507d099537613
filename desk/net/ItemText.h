#pragma once
// The item text of an item frame: the 26 wire fields of a ScheduleItem as
// "key=value" pieces separated by the byte 0x1E, in CP932.

#include <string>
#include <string_view>

#include "model/ScheduleItem.h"

namespace vel {

inline constexpr char kRecordSeparator = '\x1E';

// The 26 fields in their fixed order, no separator after the last one.
// Texts are converted to CP932 (characters it cannot hold become "?"), and a
// 0x00 or 0x1E byte inside a text is sent as a blank so the frame stays whole.
std::string EncodeItemText(const ScheduleItem& item);

// Sets the fields whose key occurs in the text; fields whose key is missing
// keep their value, empty and unknown pieces are skipped.
void DecodeItemText(std::string_view sjis, ScheduleItem& item);

}  // namespace vel
