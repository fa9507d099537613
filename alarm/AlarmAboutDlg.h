#pragma once
// The About box of VelAlarm (dialog 100).

#include <QDialog>
#include <memory>

namespace Ui {
class AlarmAboutDlg;
}

namespace vel {

class AlarmAboutDlg : public QDialog {
    Q_OBJECT
public:
    explicit AlarmAboutDlg(QWidget* parent = nullptr);
    ~AlarmAboutDlg() override;

private:
    std::unique_ptr<Ui::AlarmAboutDlg> ui_;
};

}  // namespace vel
