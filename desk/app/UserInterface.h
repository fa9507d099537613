#pragma once
// What the core asks of the user interface. The Qt window implements it;
// tests replace it with a recorder.

#include <string>

namespace vel {

// The fields of the server settings dialog.
struct ServerSettingsForm {
    std::string ServerName;
    int ServerPort = 0;
    std::string UserName;
    std::string Password;
};

class UserInterface {
public:
    virtual ~UserInterface() = default;
    // A modal message box with an OK button.
    virtual void ShowMessage(const std::string& text) = 0;
    // The connection pane of the status bar ("Online" / "Offline"), redrawn at once.
    virtual void ShowConnectionState(const std::string& text) = 0;
    // The wait cursor around long server work.
    virtual void SetWaitCursor(bool on) = 0;
    // The server settings dialog, filled from and read back into the form;
    // true on OK.
    virtual bool EditServerSettings(ServerSettingsForm& form) {
        (void)form;
        return false;
    }
};

// Shows nothing: for the time before the window exists, and for tools.
class SilentUserInterface final : public UserInterface {
public:
    void ShowMessage(const std::string&) override {}
    void ShowConnectionState(const std::string&) override {}
    void SetWaitCursor(bool) override {}
};

}  // namespace vel
