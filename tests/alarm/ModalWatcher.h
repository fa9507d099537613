#pragma once
// Acts on the next modal window that opens while a blocking call runs.

#include <QApplication>
#include <QTimer>
#include <functional>

namespace vel::test {

class ModalWatcher {
public:
    // `handle` gets the first active modal widget other than `except`; it must
    // close it.
    explicit ModalWatcher(std::function<void(QWidget*)> handle, QWidget* except = nullptr)
        : handle_(std::move(handle)), except_(except) {
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            QWidget* modal = QApplication::activeModalWidget();
            if (modal == nullptr || modal == except_ || !modal->isVisible()) return;
            timer_.stop();
            seen_ = true;
            handle_(modal);
        });
        timer_.start(10);
    }
    bool Seen() const { return seen_; }

private:
    std::function<void(QWidget*)> handle_;
    QWidget* except_;
    QTimer timer_;
    bool seen_ = false;
};

}  // namespace vel::test
