#pragma once
// The application object: profile settings, the start-up, and the boundary
// where errors of the database and socket layers are reported instead of
// ending the program.

#include <QApplication>
#include <exception>
#include <memory>

namespace vel {

struct GlobalState;
class CMainFrame;
class QtUserInterface;

class CCalenderApp : public QApplication {
    Q_OBJECT

public:
    // The profile settings (QSettings) live under this organisation name.
    static constexpr char kProfileKey[] = "KTX27";

    CCalenderApp(int& argc, char** argv);

    // Builds the main window, runs the start-up work and shows the window.
    // Null when the program must end without a window (the store could not
    // be opened; the message has been shown).
    std::unique_ptr<CMainFrame> InitInstance(GlobalState& state, QtUserInterface& ui);

    // Delivers the event; an error raised by its handler is reported in a
    // message box and the program goes on.
    bool notify(QObject* receiver, QEvent* event) override;

    // The report of an error that reached the event loop.
    static void ReportError(const std::exception& error);
    static void ReportUnknownError();
};

}  // namespace vel
