#pragma once
// One client connection: the login, then one command, then the connection
// closes. Anything malformed (a bad length, garbage, a cut connection, a wait
// beyond the idle time-out) throws out of Run and so ends this connection
// only; an upload is applied only once its end frame has arrived.

#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "LoginCheck.h"
#include "model/Clock.h"
#include "net/ServerLink.h"  // the command codes
#include "net/WireStream.h"

namespace vel {

// How far before a client's last update a download looks for changes. The
// client names that moment by its own clock, and desks may keep another time
// zone than the server (one on UTC serving desks in Japan runs nine hours
// behind them): 26 hours spans every pair of zones, 10 minutes more covers
// clocks set slightly wrong. Sending a change twice costs little; missing
// one loses it for good.
inline constexpr int kDefaultSyncMarginSeconds = 26 * 3600 + 600;

// What every session of one server shares.
struct SessionContext {
    std::string DbPath;
    const Clock* ServerClock = nullptr;
    LoginCheck* Logins = nullptr;
    std::mutex* WriteLock = nullptr;
    // Subtracted from a client's last update before choosing rows to send.
    int SyncMarginSeconds = kDefaultSyncMarginSeconds;
    // Largest upload held in memory before it is applied (item texts plus a
    // fixed cost per item); a larger one ends the connection.
    std::size_t MaxUploadBytes = 64u << 20;
    std::function<void(const std::string&)> Log;
};

class ServerSession {
public:
    // nextStep: called as each step of the exchange begins (the login, the
    // command, each item frame), so that the caller can time the steps.
    ServerSession(const SessionContext& context, WireStream& wire, std::string peer,
                  std::function<void()> nextStep = {});
    // Serves the connection; throws WireError, ServerStoreError or
    // PasswordHashError when it has to end it early.
    void Run();

private:
    void Log(const std::string& message) const;
    void AddChangeDelete(std::int32_t command);
    void Upload();
    void Download();
    void ListUsers();
    void UserItems();
    void WriteEndFrame();
    ScheduleItem ReadItem();
    void NextStep() const;

    const SessionContext& context_;
    WireStream& wire_;
    std::string peer_;
    std::function<void()> nextStep_;
    std::unique_ptr<ServerStore> store_;
    LoginOutcome login_;
};

}  // namespace vel
