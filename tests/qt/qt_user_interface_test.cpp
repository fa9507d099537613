// The core's user interface on Qt: message boxes, the connection pane, the
// wait cursor.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QMainWindow>

#include "app/qt/QtUserInterface.h"
#include "qt/ModalCatcher.h"

namespace vel {
namespace {

using test::ModalCatcher;

TEST(QtUserInterfaceTest, MessageIsAModalBoxWithTheProgramTitle) {
    QtUserInterface ui;
    ModalCatcher catcher;
    ui.ShowMessage("何も選択されていません。");
    ASSERT_EQ(catcher.Seen.size(), 1u);
    EXPECT_EQ(catcher.Seen[0].Title, "Velmora");
    EXPECT_EQ(catcher.Seen[0].Text, "何も選択されていません。");
}

TEST(QtUserInterfaceTest, ConnectionStateGoesIntoThePaneUntilThePaneIsGone) {
    QtUserInterface ui;
    auto* pane = new QLabel("offline");
    ui.Attach(nullptr, pane);
    ui.ShowConnectionState("Online");
    EXPECT_EQ(pane->text(), "Online");
    ui.ShowConnectionState("Offline");
    EXPECT_EQ(pane->text(), "Offline");
    delete pane;
    ui.ShowConnectionState("Online");  // no pane: nothing happens
}

TEST(QtUserInterfaceTest, WaitCursorNestsAndIsRestored) {
    {
        QtUserInterface ui;
        ui.SetWaitCursor(true);
        ASSERT_NE(QApplication::overrideCursor(), nullptr);
        EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
        ui.SetWaitCursor(true);
        ui.SetWaitCursor(false);
        EXPECT_NE(QApplication::overrideCursor(), nullptr);
        ui.SetWaitCursor(false);
        EXPECT_EQ(QApplication::overrideCursor(), nullptr);
        // An unmatched "off" leaves other override cursors alone.
        QApplication::setOverrideCursor(Qt::CrossCursor);
        ui.SetWaitCursor(false);
        EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::CrossCursor);
        QApplication::restoreOverrideCursor();
        // One left on is taken back with the interface.
        ui.SetWaitCursor(true);
    }
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

}  // namespace
}  // namespace vel
