// The server settings dialog: its controls, the masked password, the port's
// integer check, and the run through the user interface.
#include <gtest/gtest.h>

#include <cstdlib>

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "app/qt/QtUserInterface.h"
#include "app/qt/ServerSetDlg.h"
#include "qt/ModalCatcher.h"

namespace vel {
namespace {

using test::ModalCatcher;

// Finds a line edit by object name; callers use the result directly, so every name used must exist
// in the dialog.
QLineEdit* Edit(QWidget* dialog, const char* name) { return dialog->findChild<QLineEdit*>(name); }

// The non-ASCII user name and the space inside the password check that text passes through
// unchanged.
ServerSettingsForm SampleForm() {
    ServerSettingsForm form;
    form.ServerName = "calendar.example";
    form.ServerPort = 4010;
    form.UserName = "山田";
    form.Password = "pa ss";
    return form;
}

TEST(ServerSetDlgTest, ShowsTheFieldsWithThePasswordMasked) {
    ServerSetDlg dialog(nullptr);
    EXPECT_EQ(dialog.windowTitle().toStdString(), "サーバー設定");
    // The port field starts at "0" before any form is set.
    EXPECT_EQ(Edit(&dialog, "portEdit")->text(), "0");  // start value

    dialog.SetForm(SampleForm());
    EXPECT_EQ(Edit(&dialog, "serverNameEdit")->text().toStdString(), "calendar.example");
    EXPECT_EQ(Edit(&dialog, "portEdit")->text(), "4010");
    EXPECT_EQ(Edit(&dialog, "userNameEdit")->text().toStdString(), "山田");
    EXPECT_EQ(Edit(&dialog, "passwordEdit")->text().toStdString(), "pa ss");
    EXPECT_EQ(Edit(&dialog, "passwordEdit")->echoMode(), QLineEdit::Password);

    std::vector<std::string> labels;
    for (const char* name : {"serverNameLabel", "portLabel", "userNameLabel", "passwordLabel"}) {
        // Each label is used without a null check, so all four object names must exist.
        labels.push_back(dialog.findChild<QLabel*>(name)->text().toStdString());
    }
    EXPECT_EQ(labels, (std::vector<std::string>{"サーバー名", "ポート番号", "ユーザ名", "パスワード"}));
    EXPECT_EQ(dialog.findChild<QPushButton*>("okButton")->text().toStdString(), "OK");
    EXPECT_EQ(dialog.findChild<QPushButton*>("cancelButton")->text().toStdString(), "ｷｬﾝｾﾙ");

    // The image is saved only when VEL_SHOT_DIR is set; the dialog is shown and events are
    // processed first so the grab has something painted.
    if (const char* shot = std::getenv("VEL_SHOT_DIR")) {
        dialog.show();
        QApplication::processEvents();
        dialog.grab().save(QString::fromUtf8(shot) + "/ServerSetDlg.png");
    }
}

TEST(ServerSetDlgTest, PortThatIsNotAnIntegerKeepsTheDialogOpen) {
    ServerSetDlg dialog(nullptr);
    dialog.SetForm(SampleForm());
    // Made modal and shown, so whether accept() closes the dialog can be read from isVisible().
    dialog.setModal(true);
    dialog.show();
    // An empty field, trailing letters, a decimal and a number beyond the int range are all
    // rejected.
    for (const char* bad : {"", "80a", "4.5", "99999999999"}) {
        Edit(&dialog, "portEdit")->setText(bad);
        ModalCatcher catcher;
        // accept() checks the port first; on failure it shows the message and leaves the dialog
        // open, and Form() still reports the earlier 4010.
        dialog.accept();
        ASSERT_EQ(catcher.Seen.size(), 1u) << bad;
        EXPECT_EQ(catcher.Seen[0].Text, "整数を入力してください。");
        EXPECT_TRUE(dialog.isVisible()) << bad;
        EXPECT_EQ(dialog.Form().ServerPort, 4010);
    }
    // Surrounding spaces and a minus sign are accepted: " -12 " is stored as -12.
    Edit(&dialog, "portEdit")->setText(" -12 ");
    Edit(&dialog, "serverNameEdit")->setText(" ");
    Edit(&dialog, "userNameEdit")->setText("");
    dialog.accept();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    const ServerSettingsForm form = dialog.Form();
    EXPECT_EQ(form.ServerPort, -12);
    EXPECT_EQ(form.ServerName, " ");  // stored as typed; the link treats it as not set
    EXPECT_EQ(form.UserName, "");
    // The password was not retyped, so it keeps the value from SampleForm.
    EXPECT_EQ(form.Password, "pa ss");
}

TEST(ServerSetDlgTest, RunsThroughTheUserInterface) {
    QtUserInterface ui;
    ServerSettingsForm form = SampleForm();
    {
        ModalCatcher catcher([](QWidget* dialog) {
            Edit(dialog, "serverNameEdit")->setText("10.0.0.5");
            Edit(dialog, "portEdit")->setText("5000");
            Edit(dialog, "passwordEdit")->setText("新しい");
        });
        // EditServerSettings runs the dialog and, when it returns true, has copied the edited
        // fields into form.
        ASSERT_TRUE(ui.EditServerSettings(form));
    }
    EXPECT_EQ(form.ServerName, "10.0.0.5");
    EXPECT_EQ(form.ServerPort, 5000);
    // Fields the callback did not touch keep the values form already had.
    EXPECT_EQ(form.UserName, "山田");
    EXPECT_EQ(form.Password, "新しい");

    ModalCatcher cancel([](QWidget* dialog) {
        Edit(dialog, "portEdit")->setText("1");
        static_cast<QDialog*>(dialog)->reject();
    });
    // After a cancel the result is false and form keeps the earlier port, even though 1 was typed.
    EXPECT_FALSE(ui.EditServerSettings(form));
    EXPECT_EQ(form.ServerPort, 5000);
}

}  // namespace
}  // namespace vel
