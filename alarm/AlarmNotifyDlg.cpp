#include "AlarmNotifyDlg.h"

#include <QAction>
#include <QCoreApplication>
#include <QMessageBox>
#include <QRegularExpressionValidator>

#include "AlarmAboutDlg.h"
#include "AlarmIcon.h"
#include "NotifySound.h"
#include "SnoozeWait.h"
#include "ui_AlarmNotifyDlg.h"

namespace vel {

AlarmNotifyDlg::AlarmNotifyDlg(QWidget* parent)
    : QDialog(parent), ui_(std::make_unique<Ui::AlarmNotifyDlg>()), playSound_(PlayNotifySound), wait_(BlockFor) {
    ui_->setupUi(this);
    // A normal top-level window, so that it gets its own taskbar entry; not
    // kept on top.
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint);
    setWindowIcon(AlarmIcon());
    ui_->snoozeEdit->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), ui_->snoozeEdit));

    // Window managers offer no system menu to extend: the About command lives
    // in the window's context menu.
    aboutAction_ = new QAction(QStringLiteral("バージョン情報 VelAlarm(&A)..."), this);
    aboutAction_->setData(kAboutCommand);
    addAction(aboutAction_);
    setContextMenuPolicy(Qt::ActionsContextMenu);
    connect(aboutAction_, &QAction::triggered, this, &AlarmNotifyDlg::ShowAbout);

    connect(ui_->okButton, &QPushButton::clicked, this, &AlarmNotifyDlg::accept);
    connect(ui_->snoozeButton, &QPushButton::clicked, this, &AlarmNotifyDlg::Snooze);
    SetTexts({});
}

AlarmNotifyDlg::~AlarmNotifyDlg() = default;

void AlarmNotifyDlg::SetTexts(const NotifyTexts& texts) {
    ui_->subjectEdit->setText(QString::fromStdString(texts.Subject));
    ui_->timeEdit->setText(QString::fromStdString(texts.Time));
    ui_->placeEdit->setText(QString::fromStdString(texts.Place));
    ui_->descEdit->setPlainText(QString::fromStdString(texts.Description));
    ui_->snoozeEdit->setText(QString::number(SnoozeMinutes));
    // Long texts show from their beginning.
    for (QLineEdit* edit : {ui_->subjectEdit, ui_->timeEdit, ui_->placeEdit}) edit->setCursorPosition(0);
}

void AlarmNotifyDlg::accept() {
    bool ok = false;
    const int minutes = ui_->snoozeEdit->text().toInt(&ok);
    if (!ok) {
        QMessageBox box(QMessageBox::Warning, windowTitle(), QStringLiteral("Please enter an integer."),
                        QMessageBox::Ok, this);
        box.exec();
        ui_->snoozeEdit->setFocus();
        ui_->snoozeEdit->selectAll();
        return;
    }
    SnoozeMinutes = minutes;
    QDialog::accept();
}

void AlarmNotifyDlg::Snooze() {
    hide();
    // Let the window system see the hide before the thread goes to sleep.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    bool ok = false;
    const int minutes = ui_->snoozeEdit->text().toInt(&ok);
    SnoozeMinutes = ok ? minutes : 0;
    wait_(SnoozeMilliseconds(SnoozeMinutes));
    playSound_();
    show();
    raise();
    activateWindow();
}

void AlarmNotifyDlg::ShowAbout() {
    AlarmAboutDlg about(this);
    about.exec();
}

}  // namespace vel
