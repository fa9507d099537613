/*
 * Implements the core's UserInterface on Qt widgets that are attached after construction. The
 * window and the connection pane are held by QPointer, so each method copes with their absence,
 * and wait-cursor requests nest through a depth counter that the destructor unwinds.
 */
#include "app/qt/QtUserInterface.h"

#include <QApplication>
#include <QLabel>
#include <QMessageBox>

#include "app/qt/MessageBox.h"

namespace vel {

// Pops every override cursor this object pushed, so none outlives it.
QtUserInterface::~QtUserInterface() {
    while (waitCursorDepth_ > 0) SetWaitCursor(false);
}

void QtUserInterface::Attach(QWidget* window, QLabel* connectionPane) {
    window_ = window;
    connectionPane_ = connectionPane;
}

// A hidden window gives a null parent, so dialogs shown before the window appears are top-level.
QWidget* QtUserInterface::DialogParent() const {
    return window_ != nullptr && window_->isVisible() ? window_.data() : nullptr;
}

void QtUserInterface::ShowMessage(const std::string& text) {
    ShowMessageBox(DialogParent(), QString::fromStdString(text));
}

void QtUserInterface::ShowConnectionState(const std::string& text) {
    if (connectionPane_ == nullptr) return;
    connectionPane_->setText(QString::fromStdString(text));
    // Server work blocks the event loop: draw the new state now.
    connectionPane_->repaint();
}

void QtUserInterface::SetWaitCursor(bool on) {
    if (on) {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        ++waitCursorDepth_;
    } else if (waitCursorDepth_ > 0) {
        QApplication::restoreOverrideCursor();
        --waitCursorDepth_;
    }
}

}  // namespace vel
