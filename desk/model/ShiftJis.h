#pragma once
// Texts are UTF-8 in memory and in the store; the wire and the byte limits of
// the notifier's command line count Shift-JIS (CP932) bytes.

#include <cstddef>
#include <string>
#include <string_view>

namespace vel {

// UTF-8 to CP932. Characters CP932 cannot hold become "?"; malformed UTF-8
// bytes likewise.
std::string ToShiftJis(std::string_view utf8);
// CP932 to UTF-8. Bytes that do not decode become U+FFFD.
std::string FromShiftJis(std::string_view sjis);
// Length of the text in CP932 bytes.
std::size_t ShiftJisLength(std::string_view utf8);
// The longest prefix of the text (whole characters) whose CP932 form has at
// most maxBytes bytes.
std::string TruncateShiftJis(std::string_view utf8, std::size_t maxBytes);

}  // namespace vel
