// Test main for VelAlarm: the application object is VelAlarm's own, offscreen.

#include <gtest/gtest.h>

#include <QtGlobal>

#include "alarm/AlarmApp.h"

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    ::testing::InitGoogleTest(&argc, argv);
    int qtArgc = 1;
    char* qtArgv[] = {argv[0], nullptr};
    vel::AlarmApp app(qtArgc, qtArgv);
    return RUN_ALL_TESTS();
}
