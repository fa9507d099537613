#include "app/StoreStartup.h"

#include <exception>

#include "app/GlobalState.h"
#include "store/FileAccess.h"

namespace vel {

namespace {

constexpr const char* kCannotOpen = "データーベースが開けません。";
constexpr const char* kCannotCreate = "データーベースが作成できません。";

// Days a row marked deleted is kept so that the deletion can reach the server.
constexpr int kKeepDeletedDays = 60;

}  // namespace

bool OpenStoreAtStartup(GlobalState& state) {
    // A file present but not both readable and writable is not opened; the
    // creation is tried instead and fails because the file exists.
    const bool existing = HasReadWriteAccess(state.DataPath);
    const char* failure = existing ? kCannotOpen : kCannotCreate;
    try {
        const int opened = existing ? state.Db.OpenExisting(state.DataPath) : state.Db.CreateNew(state.DataPath);
        if (opened == 1) {
            ServerSettings settings;
            if (state.Db.LoadSettings(settings) == 1) {
                state.UserName = settings.UserName;
                state.ServerName = settings.ServerName;
                state.ServerPort = settings.ServerPort;
                state.Password = settings.Password;
            }
            state.Db.PurgeDeleted(kKeepDeletedDays);
            return true;
        }
    } catch (const std::exception&) {
        // Reported below like a refused open: the program cannot go on
        // without its database.
    }
    state.Db.CloseAll();
    state.Ui->ShowMessage(failure + state.DataPath);
    return false;
}

}  // namespace vel
