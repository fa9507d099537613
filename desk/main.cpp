// VelDesk: the calendar window.

#include "app/GlobalState.h"
#include "app/Startup.h"
#include "app/qt/CCalenderApp.h"
#include "app/qt/CMainFrame.h"
#include "app/qt/QtUserInterface.h"
#include "model/Clock.h"

int main(int argc, char** argv) {
    // The application object is created first so that it exists before any widget.
    vel::CCalenderApp app(argc, argv);
    vel::SystemClock clock;
    vel::QtUserInterface ui;
    // Declared after clock and ui, so it is destroyed before them.
    vel::GlobalState state(clock, ui, vel::KeyFolder());
    const auto frame = app.InitInstance(state, ui);
    // A null frame means start-up failed: exit with status 1 without running the event loop.
    if (!frame) return 1;
    return app.exec();
}
