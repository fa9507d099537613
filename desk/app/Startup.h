#pragma once
// VelDesk's start-up work before the main window is shown: where the program
// and the user's files are, the first values of the global state, the store
// and the first synchronisation.

#include <string>

namespace vel {

struct GlobalState;

// The folder of a program file path: everything before its last '/'.
// A path without a folder part gives ".".
std::string FolderOfPath(const std::string& programPath);

// The folder of the running program file, symbolic links resolved, so that a
// copied or installed VelDesk finds VelAlarm and the help file beside itself.
std::string RunningProgramFolder();

// The account's login name from the first usable source: the password entry
// of the effective user, then $LOGNAME, then $USER; "Default" when none can be
// read. A name that could not be a file name is not usable.
std::string LoginName();
// The choice behind LoginName, with the candidates given (null = unreadable).
std::string ChooseLoginName(const char* passwdName, const char* logname, const char* user);

// $XDG_DATA_HOME or ~/.local/share; $XDG_CONFIG_HOME or ~/.config.
std::string XdgDataHome();
std::string XdgConfigHome();

// Velstead/VelTime under the XDG data folder: where the database lives.
std::string DataFolder();
// Velstead/VelTime under the XDG config folder: where the password key lives.
std::string KeyFolder();

// Creates the folder and any missing parents (owner access only); true when
// it is present and readable and writable afterwards.
bool EnsureFolder(const std::string& path);

// Start-up steps 1 to 6: program folder, dates, first values, login name,
// data folders and DataPath.
void PrepareStartupState(GlobalState& state);

// The whole start-up work: steps 1 to 6, the store (open or create, settings,
// purge), the first synchronisation, then painting enabled. False when the
// store could not be opened: the program ends without showing its window.
// An error raised by a step is shown through the state's user interface.
bool RunStartup(GlobalState& state);

}  // namespace vel
