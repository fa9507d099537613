/*
 * Builds the notifier's argument vector from an item and starts ProgramFolder/VelAlarm through the
 * given ProcessLauncher without waiting for it. A nonzero launcher result is turned into
 * message-box text by SpawnFailureText.
 */
#include "app/AlarmNotifier.h"

#include "app/GlobalState.h"
#include "app/ProcessLauncher.h"
#include "model/DateTimeText.h"
#include "model/ShiftJis.h"

namespace vel {

std::vector<std::string> NotifierArguments(const ScheduleItem& item) {
    std::vector<std::string> argv{kNotifierArgZero,
                                  "-S",
                                  TruncateShiftJis(item.Subject, kNotifierSubjectBytes),
                                  "-T",
                                  DateTimeText(item.Start) + " - " + DateTimeText(item.End)};
    // The -P and -D options are left out as a pair when the text is empty, so the notifier never
    // gets an empty value argument.
    if (!item.Place.empty()) {
        argv.push_back("-P");
        argv.push_back(TruncateShiftJis(item.Place, kNotifierPlaceBytes));
    }
    if (!item.Desc.empty()) {
        argv.push_back("-D");
        argv.push_back(TruncateShiftJis(item.Desc, kNotifierDescBytes));
    }
    return argv;
}

std::string SpawnFailureText(const std::string& message, int code) {
    const char* name = SpawnErrorName(code);
    // For example, ENOENT gives "<message> (ENOENT)", while a code that SpawnErrorName answers
    // null for, such as EACCES, is written as its number.
    return message + " (" + (name != nullptr ? std::string(name) : std::to_string(code)) + ")";
}

void LaunchNotifier(GlobalState& state, ProcessLauncher& launcher, const ScheduleItem& item) {
    const std::string program = state.ProgramFolder + "/" + kNotifierProgram;
    const int result = launcher.Spawn(program, NotifierArguments(item));
    // The launcher answers 0 on success or the errno of the failed start; only a failure reaches
    // the user.
    if (result != 0) state.Ui->ShowMessage(SpawnFailureText("アラームが実行できません", result));
}

}  // namespace vel
