// The Qt tests run inside VelDesk's own application object, headless, with a
// home folder and XDG folders of their own.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "app/qt/CCalenderApp.h"

int main(int argc, char** argv) {
    // The last argument 0 keeps a platform already set in the environment.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    std::string root = (std::filesystem::temp_directory_path() / "velqt-XXXXXX").string();
    // mkdtemp replaces the XXXXXX in place; if it fails, the run ends with 2 before any Qt object
    // exists.
    if (mkdtemp(root.data()) == nullptr) return 2;
    for (const char* name : {"home", "data", "config", "runtime"}) {
        std::filesystem::create_directory(root + "/" + name);
    }
    // Qt expects XDG_RUNTIME_DIR to be accessible to its owner only.
    std::filesystem::permissions(root + "/runtime", std::filesystem::perms::owner_all);
    setenv("HOME", (root + "/home").c_str(), 1);
    setenv("XDG_DATA_HOME", (root + "/data").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (root + "/config").c_str(), 1);
    setenv("XDG_RUNTIME_DIR", (root + "/runtime").c_str(), 1);

    // This one application object lives for the whole run; App() in the tests casts the running
    // instance to it.
    vel::CCalenderApp app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();

    // Cleanup errors are ignored so that they cannot change the test result.
    std::error_code ignored;
    std::filesystem::remove_all(root, ignored);
    return result;
}
