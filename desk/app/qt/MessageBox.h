#pragma once
// VelDesk's modal message box: the program's title and an OK button.

#include <QMessageBox>
#include <QString>

class QWidget;

namespace vel {

inline constexpr char kProgramTitle[] = "Velmora";

void ShowMessageBox(QWidget* parent, const QString& text,
                    QMessageBox::Icon icon = QMessageBox::NoIcon);

}  // namespace vel
