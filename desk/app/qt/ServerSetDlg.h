#pragma once
// The server settings dialog (159): server name, port, user name and the
// masked password.

#include <QDialog>

#include "app/UserInterface.h"
#include "ui_ServerSetDlg.h"

namespace vel {

class ServerSetDlg : public QDialog {
    Q_OBJECT

public:
    static constexpr int kResourceId = 159;
    // The controls, by resource number: in the .ui file serverNameEdit,
    // portEdit, userNameEdit and passwordEdit.
    static constexpr int kServerNameEdit = 1110;
    static constexpr int kPortEdit = 1111;
    static constexpr int kUserNameEdit = 1065;
    static constexpr int kPasswordEdit = 1113;

    static constexpr char kNotAnInteger[] = "整数を入力してください。";

    explicit ServerSetDlg(QWidget* parent);

    // Fills the controls.
    void SetForm(const ServerSettingsForm& form);
    // The values taken from the controls at OK (the values set before that).
    ServerSettingsForm Form() const { return form_; }

    // Takes the values; a port that is not an integer keeps the dialog open.
    void accept() override;

private:
    Ui::ServerSetDlg ui_;
    ServerSettingsForm form_;
};

}  // namespace vel
