/*
 * Builds the About box from its form, shows the icon at 32 pixels and locks the window at its
 * laid-out size.
 */
#include "AlarmAboutDlg.h"

#include "AlarmIcon.h"
#include "ui_AlarmAboutDlg.h"

namespace vel {

AlarmAboutDlg::AlarmAboutDlg(QWidget* parent) : QDialog(parent), ui_(std::make_unique<Ui::AlarmAboutDlg>()) {
    ui_->setupUi(this);
    ui_->iconLabel->setPixmap(AlarmIcon().pixmap(32, 32));
    setWindowIcon(AlarmIcon());
    setFixedSize(sizeHint());
}

AlarmAboutDlg::~AlarmAboutDlg() = default;

}  // namespace vel
