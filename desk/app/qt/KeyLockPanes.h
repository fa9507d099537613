#pragma once
// The kana, caps lock, num lock and scroll lock panes at the right end of the
// status bar: each shows its label, greyed while its lock is off.

#include <QObject>

class QLabel;
class QStatusBar;

namespace vel {

class KeyLockPanes final : public QObject {
    Q_OBJECT

public:
    // Adds the four panes to the bar; they live as long as the bar.
    explicit KeyLockPanes(QStatusBar* bar);

    // Reads the lock states again.
    void Update();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Pane {
        QLabel* label;
        const char* indicatorName;  // the keyboard's name of the lock light
    };
    Pane panes_[4] = {};
};

}  // namespace vel
