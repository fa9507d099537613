/*
 * Runs a modal box titled kProgramTitle with one OK button and returns once the user closes it.
 */
#include "app/qt/MessageBox.h"

#include <QMessageBox>

namespace vel {

void ShowMessageBox(QWidget* parent, const QString& text, QMessageBox::Icon icon) {
    QMessageBox box(icon, QString::fromUtf8(kProgramTitle), text, QMessageBox::Ok,
                    parent);
    box.exec();
}

}  // namespace vel
