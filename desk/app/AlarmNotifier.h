#pragma once
// Announcing a due alarm: VelAlarm is started with the item's texts and left
// to run on its own.

#include <string>
#include <vector>

#include "model/ScheduleItem.h"

namespace vel {

struct GlobalState;
class ProcessLauncher;

inline constexpr const char* kNotifierProgram = "VelAlarm";
// Argument 0 of the notifier, as it has always been.
inline constexpr const char* kNotifierArgZero = "AlarmPopup.exe";
// Byte limits of the texts, counted in Shift-JIS.
inline constexpr std::size_t kNotifierSubjectBytes = 127;
inline constexpr std::size_t kNotifierPlaceBytes = 127;
inline constexpr std::size_t kNotifierDescBytes = 511;

// "AlarmPopup.exe", "-S" subject, "-T" start and end text joined by " - ",
// then "-P" place and "-D" description when not empty. Every text is one
// argument as it stands, cut to its byte limit between characters.
std::vector<std::string> NotifierArguments(const ScheduleItem& item);

// Starts ProgramFolder/VelAlarm for the item without waiting. A start that
// fails is shown as "アラームが実行できません (<error>)".
void LaunchNotifier(GlobalState& state, ProcessLauncher& launcher, const ScheduleItem& item);

// "<message> (<name>)" for the codes SpawnErrorName knows, else
// "<message> (<number>)".
std::string SpawnFailureText(const std::string& message, int code);

}  // namespace vel
