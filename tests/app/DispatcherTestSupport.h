#pragma once
// Pieces of the alarm dispatcher tests: a launcher that records instead of
// starting, a user interface that can run code from inside a message box,
// stub programs written as shell scripts, and waiting for a file.

#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <optional>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "app/ProcessLauncher.h"
#include "app/UserInterface.h"
#include "store/StoreTestSupport.h"

namespace vel::test {

class RecordingLauncher final : public ProcessLauncher {
public:
    struct Call {
        std::string path;
        std::vector<std::string> argv;
        bool fromPath = false;
    };
    int Spawn(const std::string& path, const std::vector<std::string>& argv) override {
        Calls.push_back({path, argv, false});
        return Answer(Calls.back());
    }
    int SpawnFromPath(const std::string& name, const std::vector<std::string>& argv) override {
        Calls.push_back({name, argv, true});
        return Answer(Calls.back());
    }
    // The errno each start answers; 0 = started.
    std::function<int(const Call&)> Answer = [](const Call&) { return 0; };
    std::vector<Call> Calls;
};

// Records messages; OnMessage runs while the "message box" is open, as timer
// ticks do in the real window.
class HookedUi final : public UserInterface {
public:
    void ShowMessage(const std::string& text) override {
        Messages.push_back(text);
        if (OnMessage) OnMessage(text);
    }
    void ShowConnectionState(const std::string&) override {}
    void SetWaitCursor(bool) override {}
    std::vector<std::string> Messages;
    std::function<void(const std::string&)> OnMessage;
};

// Writes an executable shell script.
inline void WriteScript(const std::string& path, const std::string& body) {
    WriteBytes(path, "#!/bin/sh\n" + body);
    ::chmod(path.c_str(), 0755);
}

// A script that writes its argument count and then each argument on a line
// of its own into `outFile` (written whole, then renamed into place).
inline void WriteArgRecorder(const std::string& path, const std::string& outFile) {
    WriteScript(path, "{ printf '%s\\n' \"$#\"; for a in \"$@\"; do printf '%s\\n' \"$a\"; done; } > '" + outFile +
                          ".tmp' && mv '" + outFile + ".tmp' '" + outFile + "'\n");
}

// The lines of the file once it exists; empty after `seconds` without it.
inline std::vector<std::string> WaitForLines(const std::string& path, int seconds = 10) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (std::chrono::steady_clock::now() < deadline) {
        std::ifstream in(path);
        if (in) {
            std::vector<std::string> lines;
            for (std::string line; std::getline(in, line);) lines.push_back(line);
            return lines;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return {};
}

// Sets an environment variable for the life of the object.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const std::string& value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        ::setenv(name, value.c_str(), 1);
    }
    ~ScopedEnv() {
        if (old_) {
            ::setenv(name_, old_->c_str(), 1);
        } else {
            ::unsetenv(name_);
        }
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    const char* name_;
    std::optional<std::string> old_;
};

}  // namespace vel::test
