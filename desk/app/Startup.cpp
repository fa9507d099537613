#include "app/Startup.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <system_error>

#include "app/GlobalState.h"
#include "app/StartupSync.h"
#include "app/StoreStartup.h"
#include "view/ItemLists.h"

namespace vel {

namespace {

const char kDefaultUserName[] = "Default";
const char kUnexpectedError[] = "予期しないエラーが発生しました。";

// A login name is used as a file name: it must be one path component.
bool UsableLoginName(const char* name) {
    if (name == nullptr || *name == '\0') return false;
    const std::string text(name);
    return text.find('/') == std::string::npos && text != "." && text != "..";
}

std::string HomeFolder() {
    const char* home = std::getenv("HOME");
    if (home != nullptr && *home == '/') return home;
    if (const passwd* entry = getpwuid(geteuid()); entry != nullptr && entry->pw_dir != nullptr) {
        return entry->pw_dir;
    }
    return "/";
}

// An XDG base folder: the variable when it holds an absolute path, otherwise
// the fallback under the home folder.
std::string XdgFolder(const char* variable, const char* fallbackUnderHome) {
    const char* value = std::getenv(variable);
    if (value != nullptr && *value == '/') return value;
    std::string home = HomeFolder();
    if (home.empty() || home.back() != '/') home += '/';
    return home + fallbackUnderHome;
}

void ReportError(GlobalState& state, const std::exception& error) {
    const std::string text = error.what();
    state.Ui->ShowMessage(text.empty() ? kUnexpectedError : text);
}

void ReportUnknownError(GlobalState& state) { state.Ui->ShowMessage(kUnexpectedError); }

// Runs one start-up step; an error it raises is shown and answered false.
template <typename Step>
bool RunReported(GlobalState& state, Step&& step) {
    try {
        step();
        return true;
    } catch (const std::exception& error) {
        ReportError(state, error);
    } catch (...) {
        ReportUnknownError(state);
    }
    return false;
}

}  // namespace

std::string FolderOfPath(const std::string& programPath) {
    const auto slash = programPath.find_last_of('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return programPath.substr(0, slash);
}

std::string RunningProgramFolder() {
    std::error_code error;
    const auto program = std::filesystem::canonical("/proc/self/exe", error);
    if (!error) return FolderOfPath(program.string());
    const auto current = std::filesystem::current_path(error);
    return error ? std::string(".") : current.string();
}

std::string ChooseLoginName(const char* passwdName, const char* logname, const char* user) {
    for (const char* candidate : {passwdName, logname, user}) {
        if (UsableLoginName(candidate)) return candidate;
    }
    return kDefaultUserName;
}

std::string LoginName() {
    const passwd* entry = getpwuid(geteuid());
    return ChooseLoginName(entry != nullptr ? entry->pw_name : nullptr, std::getenv("LOGNAME"),
                           std::getenv("USER"));
}

std::string XdgDataHome() { return XdgFolder("XDG_DATA_HOME", ".local/share"); }
std::string XdgConfigHome() { return XdgFolder("XDG_CONFIG_HOME", ".config"); }

std::string DataFolder() { return XdgDataHome() + "/Velstead/VelTime"; }
std::string KeyFolder() { return XdgConfigHome() + "/Velstead/VelTime"; }

bool EnsureFolder(const std::string& path) {
    if (access(path.c_str(), R_OK | W_OK | X_OK) == 0) return true;
    // Create each missing component; the folders hold the user's own data.
    std::filesystem::path partial;
    for (const auto& part : std::filesystem::path(path)) {
        partial /= part;
        if (mkdir(partial.c_str(), 0700) != 0 && errno != EEXIST) return false;
    }
    return access(path.c_str(), R_OK | W_OK | X_OK) == 0;
}

void PrepareStartupState(GlobalState& state) {
    state.ProgramFolder = RunningProgramFolder();

    state.CurrentDate = state.Now().DatePart();
    state.PeriodDate = state.CurrentDate;

    state.FirstHour = 9;
    state.ViewMode = ViewMonth;
    state.OwnSelection = -1;
    state.OtherSelection = -1;
    state.OtherUsersStale = 1;
    state.LastConnectFailure = MakeDate(2000, 8, 15);

    state.UserName = LoginName();

    // A folder that cannot be made is reported by the store when it fails to
    // open or create the file there.
    const std::string base = XdgDataHome();
    EnsureFolder(base);
    EnsureFolder(base + "/Velstead");
    const std::string folder = DataFolder();
    EnsureFolder(folder);
    EnsureFolder(KeyFolder());
    state.DataPath = folder + "/" + state.UserName + ".mdb";
}

bool RunStartup(GlobalState& state) {
    state.DrawEnabled = 0;
    RunReported(state, [&] { PrepareStartupState(state); });

    bool opened = false;
    if (!RunReported(state, [&] { opened = OpenStoreAtStartup(state); }) || !opened) return false;

    if (!RunReported(state, [&] { SynchronizeAtStartup(state); })) {
        // The stored items are shown even when the synchronisation broke off.
        RunReported(state, [&] { RebuildItemLists(state); });
    }

    state.DrawEnabled = 1;
    return true;
}

}  // namespace vel
