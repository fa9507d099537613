#pragma once
// Answers the modal windows that open while a blocking call runs: records
// each one's title and texts, then closes it.

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QMessageBox>
#include <QTimer>
#include <functional>
#include <string>
#include <vector>

namespace vel::test {

struct ModalSeen {
    std::string Title;
    std::string Text;  // a message box's text, or a dialog's labels joined by "|"
};

class ModalCatcher {
public:
    // `inspect` (optional) sees each modal widget before it is closed.
    explicit ModalCatcher(std::function<void(QWidget*)> inspect = {}) : inspect_(std::move(inspect)) {
        QObject::connect(&timer_, &QTimer::timeout, [this] { Poll(); });
        timer_.start(5);
    }

    std::vector<ModalSeen> Seen;

private:
    void Poll() {
        QWidget* modal = QApplication::activeModalWidget();
        if (modal == nullptr || !modal->isVisible()) return;
        ModalSeen seen{modal->windowTitle().toStdString(), {}};
        if (auto* box = qobject_cast<QMessageBox*>(modal)) {
            seen.Text = box->text().toStdString();
        } else {
            for (const QLabel* label : modal->findChildren<QLabel*>()) {
                if (label->text().isEmpty()) continue;
                if (!seen.Text.empty()) seen.Text += "|";
                seen.Text += label->text().toStdString();
            }
        }
        Seen.push_back(seen);
        if (inspect_) inspect_(modal);
        if (auto* dialog = qobject_cast<QDialog*>(modal); dialog != nullptr && dialog->isVisible()) {
            dialog->accept();
        }
    }

    std::function<void(QWidget*)> inspect_;
    QTimer timer_;
};

}  // namespace vel::test
