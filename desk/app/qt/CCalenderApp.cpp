/*
 * Sets up the application object and starts the program. InitInstance builds the main frame,
 * attaches the user interface to it and runs the start-up work. Only after that succeeds does it
 * start the timer and show the window. notify wraps each event delivery, so an exception from a
 * handler becomes a warning box instead of ending the event loop.
 */
#include "app/qt/CCalenderApp.h"

#include "app/GlobalState.h"
#include "app/Startup.h"
#include "app/qt/CMainFrame.h"
#include "app/qt/Icons.h"
#include "app/qt/MessageBox.h"
#include "app/qt/QtUserInterface.h"

// The resources of a static library are registered by name, outside any namespace.
static void InitDeskResources() { Q_INIT_RESOURCE(VelDesk); }

namespace vel {

namespace {

const char kUnexpectedError[] = "予期しないエラーが発生しました。";

}  // namespace

CCalenderApp::CCalenderApp(int& argc, char** argv) : QApplication(argc, argv) {
    // Registered before ProgramIcon, whose files are looked up under :/icons and skipped when
    // absent.
    InitDeskResources();
    setOrganizationName(kProfileKey);
    setApplicationName(kProgramTitle);
    setWindowIcon(ProgramIcon());
    // Menus show texts only; the pictures are on the toolbar.
    setAttribute(Qt::AA_DontShowIconsInMenus);
}

std::unique_ptr<CMainFrame> CCalenderApp::InitInstance(GlobalState& state, QtUserInterface& ui) {
    auto frame = std::make_unique<CMainFrame>(state);
    // Attached before RunStartup so its messages reach the frame; on failure the null return drops
    // the frame, whose destructor closes the database.
    ui.Attach(frame.get(), frame->ConnectionPane());
    if (!RunStartup(state)) return nullptr;
    frame->StartTimer();
    frame->RestoreWindowGeometry();
    frame->show();
    return frame;
}

bool CCalenderApp::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& error) {
        ReportError(error);
    } catch (...) {
        ReportUnknownError();
    }
    return false;
}

void CCalenderApp::ReportError(const std::exception& error) {
    const QString text = QString::fromUtf8(error.what());
    // An exception with an empty what() text is reported with the general message instead of an
    // empty box.
    ShowMessageBox(activeWindow(), text.isEmpty() ? QString::fromUtf8(kUnexpectedError) : text,
                   QMessageBox::Warning);
}

void CCalenderApp::ReportUnknownError() {
    ShowMessageBox(activeWindow(), QString::fromUtf8(kUnexpectedError), QMessageBox::Warning);
}

}  // namespace vel
