#pragma once
// The process-wide state of VelDesk: one instance, made at start and handed
// to everything that needs it. Used on the user-interface thread only.

#include <string>

#include "app/UserInterface.h"
#include "model/Clock.h"
#include "model/RecordList.h"
#include "model/ScheduleItem.h"
#include "store/CalendarDb.h"

namespace vel {

enum ViewModeKind : int {
    ViewMonth = 0,
    ViewWeek = 1,
    ViewDay = 2,
    ViewMultiUser = 3,
};

struct GlobalState {
    // clock and ui must outlive the state.
    GlobalState(const Clock& clock, UserInterface& ui, std::string keyFolder)
        : ClockSource(&clock), Ui(&ui), Db(clock, std::move(keyFolder)) {}

    const Clock* ClockSource;  // the source of "now"
    UserInterface* Ui;        // message boxes and the status pane

    std::string ProgramFolder;  // where VelAlarm and the help file are
    std::string UserName;       // login name at the server
    std::string ServerName;
    int ServerPort = 0;
    std::string Password;
    std::string DataPath;  // the per-user database file

    DateTime CurrentDate;  // the selected day
    DateTime PeriodDate;   // the day whose month the month layout shows
    int ViewMode = ViewMonth;
    int FirstHour = 9;
    int OwnSelection = -1;    // index in VisibleItems, -1 none
    int OtherSelection = -1;  // index in OtherItems, -1 none
    static constexpr int OwnUserId = 0;
    int DrawEnabled = 0;
    int OtherUsersStale = 1;

    int Online = 0;
    DateTime LastConnectFailure = MakeDate(2000, 8, 15);
    TimeSpan ServerClockOffset;  // local clock minus server clock

    ItemList VisibleItems;
    ItemList AlarmItems;
    ItemList OtherItems;
    UserEntryList ReferenceUsers;
    UserEntryList CandidateUsers;
    ScheduleItem ClipItem;  // empty Subject: nothing copied
    CalendarDb Db;

    DateTime Now() const { return ClockSource->Now(); }
    // Selections at or beyond their list's length count as none.
    int ValidOwnSelection() const { return OwnSelection < VisibleItems.Count() ? OwnSelection : -1; }
    int ValidOtherSelection() const { return OtherSelection < OtherItems.Count() ? OtherSelection : -1; }
};

}  // namespace vel
