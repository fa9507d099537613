// VelAlarm: shows one due alarm of VelDesk, with a sound and a snooze.

#include <string>
#include <vector>

#include "AlarmApp.h"

int main(int argc, char** argv) {
    // The command line belongs to the notifier alone: texts such as
    // "-platform" must not be taken by Qt, so Qt sees the program name only.
    const std::vector<std::string> args(argv, argv + argc);
    int qtArgc = 1;
    char* qtArgv[] = {argv[0], nullptr};
    vel::AlarmApp app(qtArgc, qtArgv);
    if (!app.InitInstance(args)) return 0;
    return app.exec();
}
