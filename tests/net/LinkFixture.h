#pragma once
// A global state with a fixed clock, a recording user interface and a fresh
// store in a temporary folder, pointed at a scripted server.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "ScriptedPeer.h"
#include "app/GlobalState.h"
#include "net/ServerLink.h"

namespace vel::nettest {

class RecordingUi final : public UserInterface {
public:
    void ShowMessage(const std::string& text) override { Messages.push_back(text); }
    void ShowConnectionState(const std::string& text) override { States.push_back(text); }
    void SetWaitCursor(bool on) override { WaitCursor.push_back(on); }
    bool EditServerSettings(ServerSettingsForm& form) override {
        Shown = form;
        if (!Answer) return false;
        form = *Answer;
        return true;
    }

    std::vector<std::string> Messages;
    std::vector<std::string> States;
    std::vector<bool> WaitCursor;
    std::optional<ServerSettingsForm> Shown;
    std::optional<ServerSettingsForm> Answer;  // OK with these values; none: Cancel
};

class TempFolder {
public:
    TempFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "velnet-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp");
        path_ = pattern;
    }
    ~TempFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    const std::filesystem::path& Path() const { return path_; }

private:
    std::filesystem::path path_;
};

// A link with time limits short enough for tests.
class TestLink : public ServerLink {
public:
    explicit TestLink(GlobalState& state) : ServerLink(state) {
        ConnectTimeout = std::chrono::milliseconds(1000);
        IoTimeout = std::chrono::milliseconds(300);
    }
};

class LinkFixture : public ::testing::Test {
protected:
    LinkFixture() : clock(MakeDateTime(2005, 8, 15, 12, 0, 0)), state(clock, ui, folder.Path().string()) {
        state.Db.CreateNew((folder.Path() / "user1.mdb").string());
        state.UserName = "yamada";
        state.Password = "secret";
        state.ServerName = "127.0.0.1";
        state.ServerPort = 1;
    }

    void Aim(const ScriptedPeer& peer) { state.ServerPort = peer.Port(); }

    // The client's first bytes on every connection.
    std::string LoginLines(const std::string& user = "yamada") const { return Line(user) + Line("secret"); }

    FixedClock clock;
    RecordingUi ui;
    TempFolder folder;
    GlobalState state;
};

}  // namespace vel::nettest
