/*
 * Runs the server settings command: the current values fill a form, the user interface edits it,
 * and accepted values go to both state and the store before an immediate synchronisation.
 */
#include "app/ServerSettingsFlow.h"

#include "app/GlobalState.h"
#include "app/WaitCursor.h"
#include "net/ServerLink.h"

namespace vel {

void RunServerSettingsFlow(GlobalState& state) {
    ServerSettingsForm form;
    form.ServerName = state.ServerName;
    form.ServerPort = state.ServerPort;
    form.UserName = state.UserName;
    form.Password = state.Password;
    // When the dialog is cancelled, state and store are left unchanged and no synchronisation
    // happens.
    if (!state.Ui->EditServerSettings(form)) return;

    state.ServerName = form.ServerName;
    state.ServerPort = form.ServerPort;
    state.UserName = form.UserName;
    state.Password = form.Password;
    state.Db.SaveSettings(state.UserName, state.ServerName, state.ServerPort, state.Password);

    // wait stays in scope until the function returns, so it covers the whole of Synchronize.
    WaitCursor wait(*state.Ui);
    ServerLink link(state);
    link.Synchronize();
}

}  // namespace vel
