#pragma once
// Starting the program or document named in an item's Execute field.

#include <string>

#include "model/ScheduleItem.h"

namespace vel {

struct GlobalState;
class ProcessLauncher;

// The real path of the file (links and "." / ".." resolved); the text as
// written when it cannot be resolved (missing, unreadable, empty).
std::string LongPathForm(const std::string& path);

// Execute is "program" or "program@file". The program (its long path form)
// is started with argument 0 its file name and, when a file is given, the
// file's long path form as argument 1. A document that is no program is
// opened with xdg-open instead (the file argument dropped, the outcome not
// checked). Other failures are shown in a message box.
void RunItemProgram(GlobalState& state, ProcessLauncher& launcher, const ScheduleItem& item);

}  // namespace vel
