#pragma once
// The client of the schedule server for one task: each operation connects,
// logs in, runs one command and closes the connection again.

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

#include "model/RecordList.h"
#include "model/ScheduleItem.h"
#include "net/WireStream.h"

namespace vel {

struct GlobalState;

// Command codes sent after the login.
enum ServerCommand : std::int32_t {
    CmdAddItem = 1,
    CmdChangeItem = 2,
    CmdDeleteItem = 3,
    CmdUploadChanges = 5,
    CmdDownloadChanges = 6,
    CmdListUsers = 12,
    CmdUserItems = 13,
};

// Login results other than "logged in".
enum LoginResult : std::int32_t {
    LoginUnknownUser = -1,
    LoginBadPassword = -2,
};

class ServerLink {
public:
    explicit ServerLink(GlobalState& state);
    virtual ~ServerLink();
    ServerLink(const ServerLink&) = delete;
    ServerLink& operator=(const ServerLink&) = delete;

    // A connect that has not completed by then counts as a failed connection.
    std::chrono::milliseconds ConnectTimeout{10000};
    // Any later read or write that waits longer fails the exchange.
    std::chrono::milliseconds IoTimeout{30000};

    // 1 with a connection open; 0 when the settings are incomplete, the
    // back-off after a failure holds, or the server cannot be reached.
    // Keeps Online and LastConnectFailure and shows "Online"/"Offline".
    int Connect();
    int Disconnect();

    // The building blocks of the operations, on the open connection. They
    // throw WireError when the exchange fails; the operations catch it.
    // Sends the two login lines, reads the result and the server clock and
    // measures ServerClockOffset. Answers the server's result.
    int Login(const std::string& userName);
    int WriteItem(const ScheduleItem& item);
    int ReadItem(ScheduleItem& item);

    // Two-way exchange of the own items, then the item lists rebuilt.
    // 0 when a login was refused (nothing rebuilt), 1 otherwise.
    int Synchronize();

    // One item to the server; 1 when the server answered 1, else 0.
    int AddItem(ScheduleItem& item);
    int ChangeItem(ScheduleItem& item);
    int DeleteItem(ScheduleItem& item);
    // The same, logged in as another user with the own password.
    int AddItemAs(const std::string& userName, ScheduleItem& item);
    int ChangeItemAs(const std::string& userName, ScheduleItem& item);
    int DeleteItemAs(const std::string& userName, ScheduleItem& item);

    // The server's user list; false (the list unchanged) when not received.
    bool FetchUsers(UserEntryList& users);
    // The items of each reference user around the given day, while
    // OtherUsersStale is 1; clears it afterwards.
    void FetchOtherItems(const UserEntryList& referenceUsers, const DateTime& day, ItemList& otherItems);

private:
    enum class Opened { Connected, Unreachable, Refused };
    // Connect and log in; a refused login has shown its message and closed.
    Opened Open(const std::string& userName);
    int SendOneItem(ServerCommand command, const std::string& userName, ScheduleItem& item);
    // How a phase of the synchronisation ended.
    enum class Phase { Done, Unreachable, Refused, Failed };
    // Connects and logs in with the own user name for one phase.
    Phase OpenPhase();
    Phase Download(const DateTime& since);
    Phase Upload(const DateTime& since);
    void MergeReceived(ScheduleItem& received);
    WireStream& Stream();

    GlobalState& state_;
    std::unique_ptr<WireStream> stream_;
};

}  // namespace vel
