#include "AlarmApp.h"

#include "AlarmIcon.h"
#include "AlarmNotifyDlg.h"
#include "NotifyArgs.h"
#include "NotifySound.h"

namespace vel {

AlarmApp::AlarmApp(int& argc, char** argv) : QApplication(argc, argv) {
    setApplicationName(QStringLiteral("VelAlarm"));
    setWindowIcon(AlarmIcon());
}

AlarmApp::~AlarmApp() = default;

bool AlarmApp::InitInstance(const std::vector<std::string>& args) {
    const NotifyTexts texts = ParseNotifyArgs(args);
    dialog_ = std::make_unique<AlarmNotifyDlg>();
    dialog_->SnoozeMinutes = 5;
    dialog_->SetTexts(texts);
    PlayNotifySound();
    // OK, Esc and the close box end the program. A snooze only hides the
    // window, which leaves the event loop running.
    connect(dialog_.get(), &QDialog::finished, this, &QCoreApplication::quit, Qt::QueuedConnection);
    dialog_->show();
    return true;
}

}  // namespace vel
