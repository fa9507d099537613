/*
 * Runs the server settings dialog on a copy of the form; the caller's form changes only when the
 * dialog is accepted.
 */
#include "app/qt/QtUserInterface.h"

#include "app/qt/ServerSetDlg.h"

namespace vel {

bool QtUserInterface::EditServerSettings(ServerSettingsForm& form) {
    ServerSetDlg dialog(DialogParent());
    dialog.SetForm(form);
    if (dialog.exec() != QDialog::Accepted) return false;
    form = dialog.Form();
    return true;
}

}  // namespace vel
