/*
 * Builds the main window around the calendar view and drives every command from one table.
 * CreateCommands makes one QAction per entry and keys it in commands_ by its number. The menus,
 * toolbar and accelerators then look their actions up there, so CreateCommands must run first, and
 * each number they list must have an entry or at() throws. The minute timer hands each tick to the
 * alarm dispatcher once StartTimer has run, and the window geometry is saved on close and restored
 * at start.
 */
#include "app/qt/CMainFrame.h"

#include <QAction>
#include <QCloseEvent>
#include <QEvent>
#include <QIcon>
#include <QKeySequence>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QSettings>
#include <QStatusBar>
#include <QToolBar>
#include <QToolButton>

#include "app/GlobalState.h"
#include "app/ServerSettingsFlow.h"
#include "app/qt/AboutDlg.h"
#include "app/qt/CommandIds.h"
#include "app/qt/Icons.h"
#include "app/qt/KeyLockPanes.h"
#include "view/qt/CCalenderView.h"

namespace vel {

namespace {

const char kGeometryKey[] = "MainFrame/Geometry";

// One command of the menus and the toolbar: its menu text (with the key after
// a tab where the menu shows one), its status-bar prompt and its button icon.
struct CommandEntry {
    CommandId id;
    const char* text;
    const char* prompt;  // empty: none
    const char* icon;    // empty: no toolbar button
    // The member called when the action triggers.
    void (CMainFrame::*handler)();
    // Checkable commands start checked, matching the toolbar and status bar, which are shown at
    // first.
    bool checkable;
};

// Menu layout: each popup's title and its items; 0 is a separator.
struct MenuEntry {
    const char* title;
    // Numbers looked up in commands_; 0 adds a separator instead of an action.
    std::initializer_list<int> items;
};

const MenuEntry kMenus[] = {
    {"ﾌｧｲﾙ(&F)", {ID_FILE_PRINT, ID_FILE_PRINT_PREVIEW, ID_FILE_PRINT_SETUP, 0, ID_APP_EXIT}},
    {"編集(&E)",
     {ID_ITEM_NEW, ID_ITEM_EDIT, ID_ITEM_DELETE, 0, ID_EDIT_CUT, ID_EDIT_COPY, ID_EDIT_PASTE}},
    {"表示(&V)",
     {ID_VIEW_MOVE, ID_VIEW_TODAY, ID_VIEW_PREVIOUS, ID_VIEW_NEXT, 0, ID_VIEW_DAY, ID_VIEW_WEEK,
      ID_VIEW_MONTH, ID_VIEW_OTHER_USERS, 0, ID_VIEW_TOOLBAR, ID_VIEW_STATUS_BAR}},
    {"ツール", {ID_TOOL_SERVER_SETTINGS, ID_TOOL_REFERENCE_USERS}},
    {"ﾍﾙﾌﾟ(&H)", {ID_HELP_CONTENTS, ID_APP_ABOUT}},
};

// Toolbar buttons left to right; 0 is a gap.
const int kToolBarButtons[] = {
    ID_EDIT_CUT,      ID_EDIT_COPY,  ID_EDIT_PASTE, 0, ID_FILE_PRINT, 0, ID_ITEM_NEW,
    ID_ITEM_DELETE,   0,             ID_VIEW_PREVIOUS, ID_VIEW_MOVE, ID_VIEW_TODAY, ID_VIEW_NEXT,
    0,                ID_VIEW_DAY,   ID_VIEW_WEEK, ID_VIEW_MONTH, ID_VIEW_OTHER_USERS, 0,
    ID_HELP_CONTENTS,
};

// The accelerator table. Only the menu texts of the Ctrl keys name them.
const std::pair<CommandId, QKeyCombination> kAccelerators[] = {
    {ID_FILE_PRINT, Qt::CTRL | Qt::Key_P},     {ID_ITEM_NEW, QKeyCombination(Qt::Key_Insert)},
    {ID_ITEM_DELETE, QKeyCombination(Qt::Key_Delete)}, {ID_EDIT_CUT, Qt::CTRL | Qt::Key_X},
    {ID_EDIT_COPY, Qt::CTRL | Qt::Key_C},      {ID_EDIT_PASTE, Qt::CTRL | Qt::Key_V},
    {ID_VIEW_TODAY, QKeyCombination(Qt::Key_Home)},
    {ID_VIEW_PREVIOUS, QKeyCombination(Qt::Key_PageUp)},
    {ID_VIEW_NEXT, QKeyCombination(Qt::Key_PageDown)},
};

// The buttons show no tooltip: no command string holds a tooltip part.
class NoToolTipFilter final : public QObject {
public:
    using QObject::QObject;
    // Returning true swallows the tooltip event, so the buttons show none; every other event
    // passes on.
    bool eventFilter(QObject*, QEvent* event) override { return event->type() == QEvent::ToolTip; }
};

}  // namespace

// The Create steps run in this order because menus, toolbar and accelerators look up the actions
// that CreateCommands stores.
CMainFrame::CMainFrame(GlobalState& state, QWidget* parent)
    : QMainWindow(parent), state_(state), dispatcher_(state) {
    setObjectName("MainFrame");
    setWindowTitle("Velmora");
    setWindowIcon(ProgramIcon());

    view_ = new CCalenderView(state_, this);
    setCentralWidget(view_);

    CreateCommands();
    CreateMenus();
    CreateToolBar();
    CreateStatusBar();
    CreateAccelerators();

    // The timer is only configured here; it runs from StartTimer, after the start-up work.
    timer_.setInterval(kTimerPeriodMs);
    // Each timeout passes the tick to dispatcher_, which was built on the same state as the frame.
    connect(&timer_, &QTimer::timeout, this, [this] { dispatcher_.Tick(); });
}

CMainFrame::~CMainFrame() {
    // Stopped first so that no tick reaches the dispatcher while the database is being closed and
    // the lists emptied.
    timer_.stop();
    state_.Db.CloseAll();
    state_.VisibleItems.RemoveAll();
    state_.AlarmItems.RemoveAll();
}

void CMainFrame::CreateCommands() {
    const CommandEntry entries[] = {
        {ID_FILE_PRINT, "印刷(&P)...\tCtrl+P", "印刷", "print", &CMainFrame::OnFilePrint, false},
        {ID_FILE_PRINT_PREVIEW, "印刷ﾌﾟﾚﾋﾞｭｰ(&V)", "印刷ﾌﾟﾚﾋﾞｭｰ", "", &CMainFrame::OnFilePrintPreview,
         false},
        {ID_FILE_PRINT_SETUP, "ﾌﾟﾘﾝﾀの設定(&R)...", "印刷設定", "", &CMainFrame::OnFilePrintSetup,
         false},
        {ID_APP_EXIT, "ｱﾌﾟﾘｹｰｼｮﾝの終了(&X)", "終了", "", &CMainFrame::OnAppExit, false},
        {ID_ITEM_NEW, "追加", "新規作成", "new", &CMainFrame::OnItemNew, false},
        {ID_ITEM_EDIT, "編集", "編集", "", &CMainFrame::OnItemEdit, false},
        {ID_ITEM_DELETE, "削除", "削除", "delete", &CMainFrame::OnItemDelete, false},
        {ID_EDIT_CUT, "切り取り(&T)\tCtrl+X", "切り取り", "cut", &CMainFrame::OnEditCut, false},
        {ID_EDIT_COPY, "ｺﾋﾟｰ(&C)\tCtrl+C", "ｺﾋﾟｰ", "copy", &CMainFrame::OnEditCopy, false},
        {ID_EDIT_PASTE, "貼り付け(&P)\tCtrl+V", "貼り付け", "paste", &CMainFrame::OnEditPaste, false},
        {ID_VIEW_MOVE, "移動", "指定日へ移動", "move", &CMainFrame::OnViewMove, false},
        {ID_VIEW_TODAY, "今日", "今日へ移動", "today", &CMainFrame::OnViewToday, false},
        {ID_VIEW_PREVIOUS, "前", "前へ移動", "previous", &CMainFrame::OnViewPrevious, false},
        {ID_VIEW_NEXT, "次", "次へ移動", "next", &CMainFrame::OnViewNext, false},
        {ID_VIEW_DAY, "日単位", "日単位表示", "day", &CMainFrame::OnViewDay, false},
        {ID_VIEW_WEEK, "週単位", "週単位表示", "week", &CMainFrame::OnViewWeek, false},
        {ID_VIEW_MONTH, "月単位", "月単位表示", "month", &CMainFrame::OnViewMonth, false},
        {ID_VIEW_OTHER_USERS, "他ユーザ参照", "他ユーザ参照", "other-users",
         &CMainFrame::OnViewOtherUsers, false},
        {ID_VIEW_TOOLBAR, "ﾂｰﾙ ﾊﾞｰ(&T)", "ﾂｰﾙ ﾊﾞｰの表示切り替え", "", &CMainFrame::OnViewToolBar, true},
        {ID_VIEW_STATUS_BAR, "ｽﾃｰﾀｽ ﾊﾞｰ(&S)", "ｽﾃｰﾀｽ ﾊﾞｰの表示切り替え", "",
         &CMainFrame::OnViewStatusBar, true},
        {ID_TOOL_SERVER_SETTINGS, "サーバー設定", "", "", &CMainFrame::OnServerSettings, false},
        {ID_TOOL_REFERENCE_USERS, "参照ユーザ", "", "", &CMainFrame::OnReferenceUsers, false},
        {ID_HELP_CONTENTS, "Velmora のヘルプ", "", "help", &CMainFrame::OnHelpContents, false},
        {ID_APP_ABOUT, "Velmora のﾊﾞｰｼﾞｮﾝ情報(&A)...", "ﾊﾞｰｼﾞｮﾝ情報", "", &CMainFrame::OnAppAbout,
         false},
    };
    for (const CommandEntry& entry : entries) {
        auto* action = new QAction(QString::fromUtf8(entry.text), this);
        // The number is kept in the action's data and object name; ID_EDIT_CUT, for instance,
        // gives the name Command57635.
        action->setData(static_cast<int>(entry.id));
        action->setObjectName(QStringLiteral("Command%1").arg(static_cast<int>(entry.id)));
        action->setStatusTip(QString::fromUtf8(entry.prompt));
        // Loaded only for a non-empty name, from the sizes ToolBarIcon finds.
        if (*entry.icon != '\0') action->setIcon(ToolBarIcon(entry.icon));
        // The text names the key where the menu shows one; the keys themselves
        // live in the accelerator table.
        action->setCheckable(entry.checkable);
        if (entry.checkable) action->setChecked(true);
        const auto handler = entry.handler;
        // The member pointer is copied into the lambda, so the local table may go out of scope
        // after the loop.
        connect(action, &QAction::triggered, this, [this, handler] { (this->*handler)(); });
        // A repeated number would replace the earlier action in the map.
        commands_[entry.id] = action;
    }
}

void CMainFrame::CreateMenus() {
    for (const MenuEntry& entry : kMenus) {
        QMenu* menu = menuBar()->addMenu(QString::fromUtf8(entry.title));
        for (int id : entry.items) {
            if (id == 0) {
                menu->addSeparator();
            } else {
                // at() throws std::out_of_range when a menu lists a number with no command entry.
                menu->addAction(commands_.at(id));
            }
        }
        // Each menu refreshes the bar check marks just before it opens, so the marks show the
        // bars' visibility at that moment.
        connect(menu, &QMenu::aboutToShow, this, &CMainFrame::UpdateBarChecks);
    }
}

void CMainFrame::CreateToolBar() {
    toolBar_ = new QToolBar(this);
    toolBar_->setObjectName("ToolBar");
    toolBar_->setIconSize(QSize(24, 24));
    toolBar_->setMovable(true);
    toolBar_->setFloatable(true);
    toolBar_->setAllowedAreas(Qt::AllToolBarAreas);
    addToolBar(Qt::TopToolBarArea, toolBar_);
    // The title names the bar in the main window's own context menu.
    toolBar_->setWindowTitle(QString::fromUtf8("ﾂｰﾙ ﾊﾞｰ"));
    // Hiding the bar's own toggle action leaves ID_VIEW_TOOLBAR as the offered way to show or hide
    // it, with the check mark kept in step by UpdateBarChecks.
    toolBar_->toggleViewAction()->setVisible(false);

    // One filter, owned by the toolbar, serves every button.
    auto* noToolTips = new NoToolTipFilter(toolBar_);
    for (int id : kToolBarButtons) {
        if (id == 0) {
            toolBar_->addSeparator();
            continue;
        }
        QAction* action = commands_.at(id);
        toolBar_->addAction(action);
        // widgetForAction gives the button made for the action just added; a null result is
        // skipped.
        if (QWidget* button = toolBar_->widgetForAction(action)) button->installEventFilter(noToolTips);
    }
}

void CMainFrame::CreateStatusBar() {
    QStatusBar* bar = statusBar();
    bar->setObjectName("StatusBar");

    // The message pane: the idle text, covered by the prompts while a menu
    // item or a button is pointed at.
    auto* message = new QLabel(QString::fromUtf8("ﾚﾃﾞｨ"), bar);
    message->setObjectName("MessagePane");
    message->setContentsMargins(4, 0, 0, 0);
    // Stretch factor 1 lets the message pane take all the width the permanent panes leave.
    bar->addWidget(message, 1);

    connectionPane_ = new QLabel("offline", bar);
    connectionPane_->setObjectName(QStringLiteral("Indicator%1").arg(ID_INDICATOR_CONNECTION));
    connectionPane_->setAlignment(Qt::AlignCenter);
    connectionPane_->setFrameShape(QFrame::Panel);
    connectionPane_->setFrameShadow(QFrame::Sunken);
    // Sized once for the widest of its three texts plus 12 pixels, so switching texts never
    // resizes the pane. A widest advance of 50 pixels gives a minimum of 62.
    const QFontMetrics metrics(connectionPane_->font());
    int width = 0;
    for (const char* text : {"offline", "Offline", "Online"}) {
        width = std::max(width, metrics.horizontalAdvance(QString::fromLatin1(text)));
    }
    connectionPane_->setMinimumWidth(width + 12);
    bar->addPermanentWidget(connectionPane_);

    // The lock panes parent themselves to the bar and add their labels after the connection pane.
    new KeyLockPanes(bar);
}

void CMainFrame::CreateAccelerators() {
    for (const auto& [id, key] : kAccelerators) {
        auto* accelerator = new QAction(this);
        accelerator->setObjectName(QStringLiteral("Accelerator%1").arg(static_cast<int>(id)));
        // Each key is its own action on the window, active while any widget of the window has
        // focus, and it forwards to the command's trigger so the same handler runs.
        accelerator->setShortcut(QKeySequence(key));
        accelerator->setShortcutContext(Qt::WindowShortcut);
        QAction* command = commands_.at(id);
        connect(accelerator, &QAction::triggered, command, &QAction::trigger);
        addAction(accelerator);
    }
}

void CMainFrame::StartTimer() { timer_.start(); }

void CMainFrame::RestoreWindowGeometry() {
    const QByteArray geometry = QSettings().value(kGeometryKey).toByteArray();
    // Falls back to 900 by 640 when nothing is stored under kGeometryKey or the stored bytes
    // cannot be restored.
    if (geometry.isEmpty() || !restoreGeometry(geometry)) resize(900, 640);
}

void CMainFrame::closeEvent(QCloseEvent* event) {
    // Saved on every close request, before the base handler accepts it.
    QSettings().setValue(kGeometryKey, saveGeometry());
    QMainWindow::closeEvent(event);
}

// Unlike the at() lookups elsewhere, an unknown number answers null instead of throwing.
QAction* CMainFrame::Command(int id) const {
    const auto found = commands_.find(id);
    return found == commands_.end() ? nullptr : found->second;
}

void CMainFrame::UpdateBarChecks() {
    commands_.at(ID_VIEW_TOOLBAR)->setChecked(!toolBar_->isHidden());
    commands_.at(ID_VIEW_STATUS_BAR)->setChecked(!statusBar()->isHidden());
}

// Printing and preview come with the painting of the layouts.
void CMainFrame::OnFilePrint() {}
void CMainFrame::OnFilePrintPreview() {}
void CMainFrame::OnFilePrintSetup() {}

// close() sends a close event, so the geometry is saved through closeEvent.
void CMainFrame::OnAppExit() { close(); }

// The item commands come with the editing flows.
void CMainFrame::OnItemNew() {}
void CMainFrame::OnItemEdit() {}
void CMainFrame::OnItemDelete() {}
void CMainFrame::OnEditCut() {}
void CMainFrame::OnEditCopy() {}
void CMainFrame::OnEditPaste() {}

// Navigation and layouts come with the commands of the view.
void CMainFrame::OnViewMove() {}
void CMainFrame::OnViewToday() {}
void CMainFrame::OnViewPrevious() {}
void CMainFrame::OnViewNext() {}
void CMainFrame::OnViewDay() {}
void CMainFrame::OnViewWeek() {}
void CMainFrame::OnViewMonth() {}
void CMainFrame::OnViewOtherUsers() {}

// A checkable action has already toggled when triggered fires, so the bar follows the new check
// state.
void CMainFrame::OnViewToolBar() { toolBar_->setVisible(commands_.at(ID_VIEW_TOOLBAR)->isChecked()); }

void CMainFrame::OnViewStatusBar() {
    statusBar()->setVisible(commands_.at(ID_VIEW_STATUS_BAR)->isChecked());
}

void CMainFrame::OnServerSettings() { RunServerSettingsFlow(state_); }

// The reference user dialog comes with the user dialogs.
void CMainFrame::OnReferenceUsers() {}

// Opening the help file comes with the commands of the view.
void CMainFrame::OnHelpContents() {}

// Modal: exec returns when the box is closed, and the dialog is destroyed with this scope.
void CMainFrame::OnAppAbout() {
    AboutDlg dialog(this);
    dialog.exec();
}

}  // namespace vel
