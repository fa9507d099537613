#pragma once
// The notification window (dialog 102): the alarm's texts, OK and the snooze.

#include <QDialog>
#include <cstdint>
#include <functional>
#include <memory>

#include "NotifyArgs.h"

class QAction;

namespace Ui {
class AlarmNotifyDlg;
}

namespace vel {

class AlarmNotifyDlg : public QDialog {
    Q_OBJECT
public:
    // Command number of the About entry of the window's menu.
    static constexpr int kAboutCommand = 16;

    explicit AlarmNotifyDlg(QWidget* parent = nullptr);
    ~AlarmNotifyDlg() override;

    // Puts the texts and SnoozeMinutes into the controls.
    void SetTexts(const NotifyTexts& texts);
    // The minutes last read back from the snooze field; 5 at start.
    int SnoozeMinutes = 5;

    // Plays the alarm sound and waits until it has ended.
    void SetSoundPlayer(std::function<void()> play) { playSound_ = std::move(play); }
    // Blocks the thread for the given milliseconds.
    void SetWaiter(std::function<void(std::int64_t)> wait) { wait_ = std::move(wait); }

    // "再通知": hide, wait the field's minutes, sound, show again.
    void Snooze();
    // "バージョン情報 VelAlarm(&A)...": the About box, modally.
    void ShowAbout();
    QAction* AboutAction() const { return aboutAction_; }

    // OK: reads the snooze field back; a field that holds no integer keeps
    // the dialog open with the standard message.
    void accept() override;

private:
    std::unique_ptr<Ui::AlarmNotifyDlg> ui_;
    QAction* aboutAction_ = nullptr;
    std::function<void()> playSound_;
    std::function<void(std::int64_t)> wait_;
};

}  // namespace vel
