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

// What every session of one server shares.
struct SessionContext {
    std::string DbPath;
    const Clock* ServerClock = nullptr;
    LoginCheck* Logins = nullptr;
    std::mutex* WriteLock = nullptr;
    // Subtracted from a client's last update before choosing rows to send.
    int SyncMarginSeconds = 600;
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
