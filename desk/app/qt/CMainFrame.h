#pragma once
// The main window: menus, toolbar, status bar, the one-minute timer of the
// alarm dispatcher, and the commands. The calendar view is its central widget.

#include <QMainWindow>
#include <QTimer>
#include <map>

#include "app/AlarmDispatcher.h"

class QAction;
class QLabel;
class QToolBar;

namespace vel {

struct GlobalState;
class CCalenderView;

class CMainFrame : public QMainWindow {
    Q_OBJECT

public:
    // Period of timer 1, the alarm dispatcher's tick.
    static constexpr int kTimerPeriodMs = 60000;

    explicit CMainFrame(GlobalState& state, QWidget* parent = nullptr);
    // Closes the database and empties the item lists.
    ~CMainFrame() override;

    // Starts timer 1 once the start-up work is done.
    void StartTimer();
    // The window size and place of the last run, if any.
    void RestoreWindowGeometry();

    // The menu and toolbar command with that resource number, or null.
    QAction* Command(int id) const;
    QToolBar* ToolBar() const { return toolBar_; }
    QLabel* ConnectionPane() const { return connectionPane_; }
    CCalenderView* View() const { return view_; }
    const QTimer& Timer() const { return timer_; }
    const AlarmDispatcher& Dispatcher() const { return dispatcher_; }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    using Handler = void (CMainFrame::*)();

    void CreateCommands();
    void CreateMenus();
    void CreateToolBar();
    void CreateStatusBar();
    void CreateAccelerators();

    // ﾌｧｲﾙ
    void OnFilePrint();
    void OnFilePrintPreview();
    void OnFilePrintSetup();
    void OnAppExit();
    // 編集
    void OnItemNew();
    void OnItemEdit();
    void OnItemDelete();
    void OnEditCut();
    void OnEditCopy();
    void OnEditPaste();
    // 表示
    void OnViewMove();
    void OnViewToday();
    void OnViewPrevious();
    void OnViewNext();
    void OnViewDay();
    void OnViewWeek();
    void OnViewMonth();
    void OnViewOtherUsers();
    void OnViewToolBar();
    void OnViewStatusBar();
    // ツール
    void OnServerSettings();
    void OnReferenceUsers();
    // ﾍﾙﾌﾟ
    void OnHelpContents();
    void OnAppAbout();

    // The check marks of the bar commands follow the bars.
    void UpdateBarChecks();

    GlobalState& state_;
    AlarmDispatcher dispatcher_;
    CCalenderView* view_ = nullptr;
    QToolBar* toolBar_ = nullptr;
    QLabel* connectionPane_ = nullptr;
    std::map<int, QAction*> commands_;
    QTimer timer_;
};

}  // namespace vel
