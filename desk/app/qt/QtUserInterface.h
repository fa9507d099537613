#pragma once
// The user interface of the core, on Qt: message boxes, the connection pane
// of the status bar, the wait cursor and the server settings dialog.

#include <QPointer>

#include "app/UserInterface.h"

class QLabel;
class QWidget;

namespace vel {

class QtUserInterface final : public UserInterface {
public:
    QtUserInterface() = default;
    ~QtUserInterface() override;
    QtUserInterface(const QtUserInterface&) = delete;
    QtUserInterface& operator=(const QtUserInterface&) = delete;

    // The main window (owner of the dialogs) and its connection pane; either
    // may be null, and both are forgotten when destroyed.
    void Attach(QWidget* window, QLabel* connectionPane);

    void ShowMessage(const std::string& text) override;
    void ShowConnectionState(const std::string& text) override;
    void SetWaitCursor(bool on) override;
    bool EditServerSettings(ServerSettingsForm& form) override;

private:
    // The owner for a modal dialog: the main window once it is on screen.
    QWidget* DialogParent() const;

    QPointer<QWidget> window_;
    QPointer<QLabel> connectionPane_;
    int waitCursorDepth_ = 0;
};

}  // namespace vel
