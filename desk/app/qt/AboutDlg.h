#pragma once
// The About box: the program icon, the name and the version.

#include <QDialog>

#include "ui_AboutDlg.h"

namespace vel {

class AboutDlg : public QDialog {
    Q_OBJECT

public:
    static constexpr int kResourceId = 100;

    explicit AboutDlg(QWidget* parent = nullptr);

private:
    Ui::AboutDlg ui_;
};

}  // namespace vel
