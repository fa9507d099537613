#include "app/ServerSettingsFlow.h"

#include "app/GlobalState.h"
#include "net/ServerLink.h"

namespace vel {

namespace {

// The wait cursor for the life of the object, also when a store error escapes.
class WaitCursor {
public:
    explicit WaitCursor(UserInterface& ui) : ui_(ui) { ui_.SetWaitCursor(true); }
    ~WaitCursor() { ui_.SetWaitCursor(false); }
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;

private:
    UserInterface& ui_;
};

}  // namespace

void RunServerSettingsFlow(GlobalState& state) {
    ServerSettingsForm form;
    form.ServerName = state.ServerName;
    form.ServerPort = state.ServerPort;
    form.UserName = state.UserName;
    form.Password = state.Password;
    if (!state.Ui->EditServerSettings(form)) return;

    state.ServerName = form.ServerName;
    state.ServerPort = form.ServerPort;
    state.UserName = form.UserName;
    state.Password = form.Password;
    state.Db.SaveSettings(state.UserName, state.ServerName, state.ServerPort, state.Password);

    WaitCursor wait(*state.Ui);
    ServerLink link(state);
    link.Synchronize();
}

}  // namespace vel
