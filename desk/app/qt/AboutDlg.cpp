/*
 * Builds the About box from its designer form, without a context-help button.
 */
#include "app/qt/AboutDlg.h"

namespace vel {

AboutDlg::AboutDlg(QWidget* parent) : QDialog(parent) {
    ui_.setupUi(this);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
}

}  // namespace vel
