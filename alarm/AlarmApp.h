#pragma once
// VelAlarm's application object: reads the command line, sounds the alarm and
// shows the notification; the program ends when the notification closes.

#include <QApplication>
#include <memory>
#include <string>
#include <vector>

namespace vel {

class AlarmNotifyDlg;

class AlarmApp : public QApplication {
    Q_OBJECT
public:
    // argc and argv are Qt's own; the notifier's arguments go to InitInstance.
    AlarmApp(int& argc, char** argv);
    ~AlarmApp() override;

    // Parses args (args[0] the program), plays the sound and shows the
    // notification. The event loop then runs until it is closed.
    bool InitInstance(const std::vector<std::string>& args);
    AlarmNotifyDlg* MainDialog() const { return dialog_.get(); }

private:
    std::unique_ptr<AlarmNotifyDlg> dialog_;
};

}  // namespace vel
