#pragma once
// VelAlarm's command line: the texts VelDesk hands over for one alarm.

#include <string>
#include <vector>

namespace vel {

// What the notification shows; a text no flag filled stays empty.
struct NotifyTexts {
    std::string Subject;      // flag S
    std::string Time;         // flag T
    std::string Description;  // flag D
    std::string Place;        // flag P
};

// Which text the following plain arguments fill.
enum ArgState : int {
    ArgNone = 0,
    ArgSubject = 1,
    ArgTime = 2,
    ArgDescription = 3,
    ArgPlace = 4,
};

// args[0] (the program) is skipped. An argument starting with "-" or "/" is a
// flag: its rest "S", "T", "D" or "P" (case-sensitive) selects a text, any
// other rest leaves the selection as it was. Other arguments replace the
// selected text (the last one wins) and are ignored before the first flag.
NotifyTexts ParseNotifyArgs(const std::vector<std::string>& args);

}  // namespace vel
