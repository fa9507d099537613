/*
 * Moves a ServerSettingsForm into the dialog's edits and back. SetForm copies the form and fills
 * the controls. accept writes all four controls into form_ only when the port parses, so Form()
 * otherwise still returns what was set.
 */
#include "app/qt/ServerSetDlg.h"

#include "app/qt/MessageBox.h"

namespace vel {

ServerSetDlg::ServerSetDlg(QWidget* parent) : QDialog(parent) {
    ui_.setupUi(this);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    // Fills the controls with the default form's values until a caller's SetForm replaces them.
    SetForm(form_);
}

void ServerSetDlg::SetForm(const ServerSettingsForm& form) {
    form_ = form;
    ui_.serverNameEdit->setText(QString::fromStdString(form.ServerName));
    ui_.portEdit->setText(QString::number(form.ServerPort));
    ui_.userNameEdit->setText(QString::fromStdString(form.UserName));
    ui_.passwordEdit->setText(QString::fromStdString(form.Password));
}

void ServerSetDlg::accept() {
    bool isInteger = false;
    // Surrounding blanks are dropped before parsing. Text such as "80a" or an empty box fails,
    // shows the warning and keeps the dialog open with the port selected.
    const int port = ui_.portEdit->text().trimmed().toInt(&isInteger, 10);
    if (!isInteger) {
        ShowMessageBox(this, QString::fromUtf8(kNotAnInteger), QMessageBox::Warning);
        ui_.portEdit->setFocus();
        ui_.portEdit->selectAll();
        return;
    }
    form_.ServerName = ui_.serverNameEdit->text().toStdString();
    form_.ServerPort = port;
    form_.UserName = ui_.userNameEdit->text().toStdString();
    form_.Password = ui_.passwordEdit->text().toStdString();
    QDialog::accept();
}

}  // namespace vel
