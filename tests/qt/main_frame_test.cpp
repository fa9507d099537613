// VelDesk started headless: the folders and the database made, the window
// with its title, menus, toolbar, status panes and timer, the bar toggles,
// the About box, the end of the program and of its database.
#include <gtest/gtest.h>

#include <QAction>
#include <QHelpEvent>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTest>
#include <QToolBar>
#include <QToolTip>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/GlobalState.h"
#include "app/Startup.h"
#include "app/qt/AboutDlg.h"
#include "app/qt/CCalenderApp.h"
#include "app/qt/CMainFrame.h"
#include "app/qt/CommandIds.h"
#include "app/qt/QtUserInterface.h"
#include "qt/ModalCatcher.h"
#include "view/qt/CCalenderView.h"

namespace vel {
namespace {

namespace fs = std::filesystem;
using test::ModalCatcher;

// Casts the running application instance to CCalenderApp; the test runner's main builds a
// CCalenderApp before any test runs, so the cast holds for every test here.
CCalenderApp& App() { return *static_cast<CCalenderApp*>(QCoreApplication::instance()); }

// One start of VelDesk as main() does it, with a fixed clock.
class StartedDesk : public ::testing::Test {
protected:
    // Each test gets a fresh start through InitInstance, given the fixture's own state and ui, the
    // same pair the start of the program would pass.
    void SetUp() override {
        // InitInstance hands back an owning pointer; a null result means the start failed (the
        // StartFailure test shows that path), and the ASSERT stops the test before frame is
        // dereferenced.
        frame = App().InitInstance(state, ui);
        ASSERT_NE(frame, nullptr);
        // Waits until the offscreen platform has exposed the window, so the visibility checks and
        // pixel grabs in the tests see a window that is shown.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(frame.get()));
    }
    // Releases the frame while state and ui still exist; the exit test shows that ending the frame
    // closes state.Db and empties the item lists kept in state.
    void TearDown() override { frame.reset(); }

    // The menus as "title: item, item, -, item" lines.
    std::vector<std::string> MenuLines() const {
        // Builds one string per menu bar entry: its text, a colon, then " item," for each entry
        // with "-" for a separator. A menu "A" holding X and a separator gives "A: X, -,". Each
        // menu bar action must carry a popup, since menu() is used without a check.
        std::vector<std::string> lines;
        for (QAction* popup : frame->menuBar()->actions()) {
            std::string line = popup->text().toStdString() + ":";
            for (QAction* item : popup->menu()->actions()) {
                // The item text includes any tab-separated shortcut, which is why the expected
                // lines contain "\tCtrl+P" and the like.
                line.append(" ").append(item->isSeparator() ? "-" : item->text().toStdString()).append(",");
            }
            lines.push_back(line);
        }
        return lines;
    }

    // A fixed clock makes the start deterministic: the first test expects CurrentDate to be
    // exactly this clock's day.
    FixedClock clock{MakeDateTime(2005, 8, 15, 10, 30, 0)};
    QtUserInterface ui;
    // Declared after clock and ui because its initializer is given both; members are built in
    // declaration order, so both already exist when state is constructed.
    GlobalState state{clock, ui, KeyFolder()};
    // Declared last, so it would also be destroyed before state, ui and clock if it were still
    // held at destruction.
    std::unique_ptr<CMainFrame> frame;
};

TEST_F(StartedDesk, StartMakesTheFoldersAndTheDatabaseAndShowsTheWindow) {
    // The runner's main always sets XDG_DATA_HOME to its own temporary folder, so getenv is
    // non-null here and the data folder is made inside that folder.
    const std::string folder = std::string(getenv("XDG_DATA_HOME")) + "/Velstead/VelTime";
    EXPECT_TRUE(fs::is_directory(folder));
    EXPECT_TRUE(fs::is_directory(std::string(getenv("XDG_CONFIG_HOME")) + "/Velstead/VelTime"));
    // The database file is named after the login name with an .mdb extension, placed in the data
    // folder.
    EXPECT_EQ(state.DataPath, folder + "/" + LoginName() + ".mdb");
    EXPECT_TRUE(fs::exists(state.DataPath));
    EXPECT_TRUE(state.Db.IsOpen());
    EXPECT_EQ(state.CurrentDate, MakeDate(2005, 8, 15));
    EXPECT_EQ(state.DrawEnabled, 1);

    EXPECT_TRUE(frame->isVisible());
    EXPECT_EQ(frame->windowTitle(), "Velmora");
    EXPECT_EQ(frame->centralWidget(), frame->View());
    // No server is set in a new database: the first synchronisation says so.
    EXPECT_EQ(frame->ConnectionPane()->text(), "Offline");
    // A 60000 ms interval is a one-minute tick.
    EXPECT_TRUE(frame->Timer().isActive());
    EXPECT_EQ(frame->Timer().interval(), 60000);
    EXPECT_EQ(frame->Dispatcher().RebuildTicks(), 0);

    // docs/screenshot.png is made from this window.
    if (const char* path = getenv("VEL_SCREENSHOT")) {
        // The screenshot is made only when VEL_SCREENSHOT names a path. The fixed size gives the
        // image its dimensions, and the short wait lets layout and painting settle before the
        // grab.
        frame->resize(900, 560);
        QTest::qWait(50);
        EXPECT_TRUE(frame->grab().save(QString::fromLocal8Bit(path)));
    }
}

TEST_F(StartedDesk, MenusHoldTheirItemsInOrderWithSeparators) {
    const std::vector<std::string> expected = {
        "ﾌｧｲﾙ(&F): 印刷(&P)...\tCtrl+P, 印刷ﾌﾟﾚﾋﾞｭｰ(&V), ﾌﾟﾘﾝﾀの設定(&R)..., -, ｱﾌﾟﾘｹｰｼｮﾝの終了(&X),",
        "編集(&E): 追加, 編集, 削除, -, 切り取り(&T)\tCtrl+X, ｺﾋﾟｰ(&C)\tCtrl+C, 貼り付け(&P)\tCtrl+V,",
        "表示(&V): 移動, 今日, 前, 次, -, 日単位, 週単位, 月単位, 他ユーザ参照, -, ﾂｰﾙ ﾊﾞｰ(&T), ｽﾃｰﾀｽ ﾊﾞｰ(&S),",
        "ツール: サーバー設定, 参照ユーザ,",
        "ﾍﾙﾌﾟ(&H): Velmora のヘルプ, Velmora のﾊﾞｰｼﾞｮﾝ情報(&A)...,",
    };
    // Whole lines are compared, so the item order, the separators and the shortcut texts all have
    // to match.
    EXPECT_EQ(MenuLines(), expected);
    // Every item in every menu must start enabled; the item's text is printed when one is not.
    for (QAction* popup : frame->menuBar()->actions()) {
        for (QAction* item : popup->menu()->actions()) EXPECT_TRUE(item->isEnabled()) << item->text().toStdString();
    }
}

TEST_F(StartedDesk, CommandsCarryTheirNumbersAndStatusPrompts) {
    // Pairs each command id with the status prompt its action must carry; an empty prompt means
    // the action has none.
    const std::pair<int, const char*> prompts[] = {
        {ID_FILE_PRINT, "印刷"},
        {ID_FILE_PRINT_PREVIEW, "印刷ﾌﾟﾚﾋﾞｭｰ"},
        {ID_FILE_PRINT_SETUP, "印刷設定"},
        {ID_APP_EXIT, "終了"},
        {ID_ITEM_NEW, "新規作成"},
        {ID_ITEM_EDIT, "編集"},
        {ID_ITEM_DELETE, "削除"},
        {ID_EDIT_CUT, "切り取り"},
        {ID_EDIT_COPY, "ｺﾋﾟｰ"},
        {ID_EDIT_PASTE, "貼り付け"},
        {ID_VIEW_MOVE, "指定日へ移動"},
        {ID_VIEW_TODAY, "今日へ移動"},
        {ID_VIEW_PREVIOUS, "前へ移動"},
        {ID_VIEW_NEXT, "次へ移動"},
        {ID_VIEW_DAY, "日単位表示"},
        {ID_VIEW_WEEK, "週単位表示"},
        {ID_VIEW_MONTH, "月単位表示"},
        {ID_VIEW_OTHER_USERS, "他ユーザ参照"},
        {ID_VIEW_TOOLBAR, "ﾂｰﾙ ﾊﾞｰの表示切り替え"},
        {ID_VIEW_STATUS_BAR, "ｽﾃｰﾀｽ ﾊﾞｰの表示切り替え"},
        {ID_TOOL_SERVER_SETTINGS, ""},
        {ID_TOOL_REFERENCE_USERS, ""},
        {ID_HELP_CONTENTS, ""},
        {ID_APP_ABOUT, "ﾊﾞｰｼﾞｮﾝ情報"},
    };
    QStatusBar* bar = frame->statusBar();
    for (const auto& [id, prompt] : prompts) {
        // Command looks the action up by its command id; a null result stops the test, with the id
        // printed.
        QAction* action = frame->Command(id);
        ASSERT_NE(action, nullptr) << id;
        // The id is also stored in the action's data, which the toolbar test relies on to read the
        // buttons back as ids.
        EXPECT_EQ(action->data().toInt(), id);
        EXPECT_EQ(action->statusTip().toStdString(), prompt) << id;
        // Pointing at the item shows the prompt in the message pane.
        if (*prompt != '\0') {
            // showStatusText sends a status-tip event to the frame, and QMainWindow passes such
            // events on to its status bar, which is where the prompt is then read.
            action->showStatusText(frame.get());
            EXPECT_EQ(bar->currentMessage().toStdString(), prompt) << id;
        }
    }
    // Clears the last prompt shown by the loop.
    bar->clearMessage();
}

TEST_F(StartedDesk, ToolbarButtonsInOrderWithIconsAndNoToolTips) {
    // A 0 marks a separator, matching the mapping in the loop below.
    const std::vector<int> expected = {
        ID_EDIT_CUT, ID_EDIT_COPY, ID_EDIT_PASTE, 0, ID_FILE_PRINT, 0, ID_ITEM_NEW, ID_ITEM_DELETE, 0,
        ID_VIEW_PREVIOUS, ID_VIEW_MOVE, ID_VIEW_TODAY, ID_VIEW_NEXT, 0, ID_VIEW_DAY, ID_VIEW_WEEK,
        ID_VIEW_MONTH, ID_VIEW_OTHER_USERS, 0, ID_HELP_CONTENTS,
    };
    std::vector<int> actual;
    QToolBar* bar = frame->ToolBar();
    for (QAction* action : bar->actions()) {
        actual.push_back(action->isSeparator() ? 0 : action->data().toInt());
        if (action->isSeparator()) continue;
        // Each real button needs an icon that renders at 24x24; an action without an icon gives a
        // null pixmap.
        EXPECT_FALSE(action->icon().pixmap(24, 24).isNull()) << action->data().toInt();
        // Resting the pointer on a button shows no tooltip.
        QWidget* button = bar->widgetForAction(action);
        ASSERT_NE(button, nullptr);
        const QPoint centre = button->rect().center();
        // A ToolTip help event at the button's centre is the event Qt sends when the pointer rests
        // on a widget; sendEvent delivers it synchronously.
        QHelpEvent help(QEvent::ToolTip, centre, button->mapToGlobal(centre));
        QCoreApplication::sendEvent(button, &help);
        // Had the button answered with a tooltip, QToolTip would be visible right after the event.
        EXPECT_FALSE(QToolTip::isVisible()) << action->data().toInt();
    }
    // The order is compared after the loop, so every button's icon and tooltip are checked even
    // when the order is wrong.
    EXPECT_EQ(actual, expected);
}

TEST_F(StartedDesk, StatusBarPanesInOrder) {
    std::vector<std::pair<int, std::string>> panes;
    // Only labels that are direct children of the status bar count, and hidden ones are skipped.
    for (QLabel* label : frame->statusBar()->findChildren<QLabel*>(QString(), Qt::FindDirectChildrenOnly)) {
        // Each pane is keyed by its x position in frame coordinates, so sorting the pairs orders
        // the panes left to right.
        if (label->isVisible()) panes.emplace_back(label->mapTo(frame.get(), QPoint()).x(), label->text().toStdString());
    }
    std::sort(panes.begin(), panes.end());
    std::vector<std::string> texts;
    for (const auto& pane : panes) texts.push_back(pane.second);
    const std::vector<std::string> expected = {"ﾚﾃﾞｨ", "Offline", "KANA", "CAP", "NUM", "SCRL"};
    EXPECT_EQ(texts, expected);
    // The connection pane is wide enough for either state.
    const QFontMetrics metrics(frame->ConnectionPane()->font());
    EXPECT_GE(frame->ConnectionPane()->width(), metrics.horizontalAdvance("Offline"));
}

TEST_F(StartedDesk, AcceleratorsRunTheirCommands) {
    // Window-scoped shortcuts fire only in the active window, so the frame is activated and
    // awaited before any key is sent.
    frame->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(frame.get()));
    // Keys without modifiers are wrapped in QKeyCombination so that every entry has the same type
    // as the Ctrl combinations.
    const std::pair<int, QKeyCombination> keys[] = {
        {ID_FILE_PRINT, Qt::CTRL | Qt::Key_P},      {ID_ITEM_NEW, QKeyCombination(Qt::Key_Insert)},
        {ID_ITEM_DELETE, QKeyCombination(Qt::Key_Delete)}, {ID_EDIT_CUT, Qt::CTRL | Qt::Key_X},
        {ID_EDIT_COPY, Qt::CTRL | Qt::Key_C},       {ID_EDIT_PASTE, Qt::CTRL | Qt::Key_V},
        {ID_VIEW_TODAY, QKeyCombination(Qt::Key_Home)},
        {ID_VIEW_PREVIOUS, QKeyCombination(Qt::Key_PageUp)},
        {ID_VIEW_NEXT, QKeyCombination(Qt::Key_PageDown)},
    };
    for (const auto& [id, key] : keys) {
        // A new spy for each command, so the count reflects only the single key press that
        // follows.
        QSignalSpy spy(frame->Command(id), &QAction::triggered);
        // The key goes to the view, the central widget; the shortcut is resolved through the
        // window that holds it.
        QTest::keyClick(frame->View(), key.key(), key.keyboardModifiers());
        // Exactly one trigger is expected. If two actions shared a key, Qt would treat it as
        // ambiguous and trigger neither.
        EXPECT_EQ(spy.count(), 1) << id;
    }
}

TEST_F(StartedDesk, BarCommandsShowAndHideTheBars) {
    // Pairs a toggle command with the bar widget it controls.
    struct Bar {
        int id;
        QWidget* widget;
    };
    for (const Bar& bar : {Bar{ID_VIEW_TOOLBAR, frame->ToolBar()}, Bar{ID_VIEW_STATUS_BAR, frame->statusBar()}}) {
        QAction* command = frame->Command(bar.id);
        ASSERT_TRUE(command->isCheckable());
        // Both bars are shown at start, so both toggles start checked.
        EXPECT_TRUE(command->isChecked());
        // Two triggers hide the bar and then bring it back, leaving the checked state and the
        // window as they were.
        command->trigger();
        EXPECT_FALSE(bar.widget->isVisible()) << bar.id;
        EXPECT_FALSE(command->isChecked());
        command->trigger();
        EXPECT_TRUE(bar.widget->isVisible()) << bar.id;
        EXPECT_TRUE(command->isChecked());
    }
}

TEST_F(StartedDesk, AboutBoxShowsIconNameVersionAndOk) {
    bool iconShown = false;
    QString okText;
    // The catcher's callback receives the modal widget while it is open; it records the icon and
    // the button text, then clicks the button so the modal loop ends and trigger() returns.
    ModalCatcher catcher([&](QWidget* modal) {
        for (const QLabel* label : modal->findChildren<QLabel*>()) {
            // Any label that holds a pixmap counts as the shown icon.
            if (!label->pixmap().isNull()) iconShown = true;
        }
        if (auto* ok = modal->findChild<QPushButton*>()) {
            okText = ok->text();
            ok->click();
        }
    });
    frame->Command(ID_APP_ABOUT)->trigger();
    // The catcher records the title and text of each modal it sees; exactly one is expected here.
    ASSERT_EQ(catcher.Seen.size(), 1u);
    EXPECT_EQ(catcher.Seen[0].Title, "Velmora のﾊﾞｰｼﾞｮﾝ情報");
    EXPECT_EQ(catcher.Seen[0].Text, "Velmora Version 1.0");
    EXPECT_EQ(okText, "OK");
    EXPECT_TRUE(iconShown);
    EXPECT_EQ(AboutDlg::kResourceId, 100);
}

TEST_F(StartedDesk, ServerSettingsCommandStoresTheDialogValuesAndSynchronises) {
    {
        // Rejecting cancels the dialog.
        ModalCatcher cancel([](QWidget* modal) { static_cast<QDialog*>(modal)->reject(); });
        frame->Command(ID_TOOL_SERVER_SETTINGS)->trigger();
        ASSERT_EQ(cancel.Seen.size(), 1u);
        EXPECT_EQ(cancel.Seen[0].Title, "サーバー設定");
        // Cancelling stores nothing: the server name stays empty.
        EXPECT_EQ(state.ServerName, "");
    }

    // A server that refuses the connection: the settings stay, the state is "Offline".
    ModalCatcher enter([](QWidget* modal) {
        const std::pair<const char*, const char*> fields[] = {
            {"serverNameEdit", "127.0.0.1"}, {"portEdit", "1"}, {"userNameEdit", "user1"}, {"passwordEdit", "pw"}};
        for (const auto& [name, text] : fields) {
            // Fields are found by object name, and a field that is not found is skipped. This also
            // makes the callback do nothing on any later message box.
            if (auto* edit = modal->findChild<QLineEdit*>(name)) edit->setText(text);
        }
    });
    frame->Command(ID_TOOL_SERVER_SETTINGS)->trigger();
    // At least one modal, since the synchronisation that follows storing the settings may show
    // further boxes to the catcher.
    ASSERT_GE(enter.Seen.size(), 1u);
    EXPECT_EQ(state.ServerName, "127.0.0.1");
    EXPECT_EQ(state.ServerPort, 1);
    EXPECT_EQ(state.UserName, "user1");
    // Nothing accepts connections on loopback port 1 here, so the synchronisation fails and Online
    // stays 0.
    EXPECT_EQ(state.Online, 0);
    EXPECT_EQ(frame->ConnectionPane()->text(), "Offline");
}

TEST_F(StartedDesk, ExitClosesTheWindowKeepsItsPlaceAndTheEndClosesTheDatabase) {
    frame->Command(ID_APP_EXIT)->trigger();
    EXPECT_FALSE(frame->isVisible());
    // A default-constructed QSettings uses the application's organisation and name; the frame's
    // geometry must have been written under MainFrame/Geometry when it closed.
    EXPECT_FALSE(QSettings().value("MainFrame/Geometry").toByteArray().isEmpty());
    EXPECT_EQ(QSettings().organizationName(), "KTX27");

    // Only destroying the frame ends the run: closing hides the window, and this reset closes the
    // database and empties both item lists.
    frame.reset();
    EXPECT_FALSE(state.Db.IsOpen());
    EXPECT_TRUE(state.VisibleItems.IsEmpty());
    EXPECT_TRUE(state.AlarmItems.IsEmpty());
}

TEST_F(StartedDesk, ViewPaintsABlankCalendarOnceStarted) {
    const QImage image = frame->View()->grab().toImage();
    ASSERT_FALSE(image.isNull());
    // With no items, the centre of the view is expected to be plain white.
    EXPECT_EQ(image.pixelColor(image.width() / 2, image.height() / 2), QColor(Qt::white));
}

TEST(StartFailure, DatabaseThatCannotBeCreatedEndsWithoutAWindow) {
    // A plain file where the data folder should be.
    const std::string base = std::string(getenv("HOME")) + "/blocked";
    { std::FILE* f = std::fopen(base.c_str(), "w"); ASSERT_NE(f, nullptr); std::fclose(f); }
    // Saves the real value so it can be put back after InitInstance.
    const std::string saved = getenv("XDG_DATA_HOME");
    // The new data home lies below a plain file, so the folders and the database cannot be created
    // there.
    setenv("XDG_DATA_HOME", (base + "/share").c_str(), 1);

    FixedClock clock{MakeDateTime(2005, 8, 15, 10, 30, 0)};
    QtUserInterface ui;
    GlobalState state(clock, ui, KeyFolder());
    // The catcher exists before InitInstance, so it can catch the error box that the failed start
    // shows.
    ModalCatcher catcher;
    const auto frame = App().InitInstance(state, ui);
    // Restored right after the call, before any assertion, so a failing ASSERT cannot leave later
    // tests pointing at the blocked path.
    setenv("XDG_DATA_HOME", saved.c_str(), 1);

    EXPECT_EQ(frame, nullptr);
    ASSERT_EQ(catcher.Seen.size(), 1u);
    EXPECT_EQ(catcher.Seen[0].Title, "Velmora");
    // The message ends with state.DataPath, which InitInstance has filled in even though the file
    // could not be made.
    EXPECT_EQ(catcher.Seen[0].Text, "データーベースが作成できません。" + state.DataPath);
    // A failed start must leave no top-level window visible.
    for (const QWidget* window : QApplication::topLevelWidgets()) EXPECT_FALSE(window->isVisible());
}

}  // namespace
}  // namespace vel
