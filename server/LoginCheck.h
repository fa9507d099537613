#pragma once
// Who a login is: the account's own password, or the password of an account
// that holds a grant on it (acting for that user, with add, change and delete
// only).
//
// The client logs in afresh for every operation (two logins per
// synchronisation, one per edit, and several per paint of the multi-user
// week), while a password check at the interactive cost takes 64 MiB and a
// good part of a second. So:
// - checks run at most `maxConcurrentChecks` at a time, which bounds memory;
// - a password that matched a stored hash is remembered as a keyed BLAKE2b
//   digest (key random per process, never written anywhere) bound to that hash
//   string; the same password against the same hash then matches at once,
//   and changing the password (a new hash) forgets it. Wrong passwords are
//   never remembered, so every guess pays the full check;
// - checks against the same stored hash run one after the other, so that a
//   burst of logins to one account (VelDesk's paint of the multi-user week,
//   several of a team's desks starting together) costs one full check.

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <semaphore>
#include <string>
#include <string_view>
#include <unordered_map>

#include "ServerStore.h"
#include "net/ServerLink.h"  // the login results

namespace vel {

struct LoginOutcome {
    int Result = LoginUnknownUser;  // -1, -2, or the UserID logged in as
    UserAccount Account;             // the schedule the session works on (Result > 0)
    bool Delegated = false;          // logged in with a grant holder's password
    std::string GrantHolder;         // that grant holder's name
};

class LoginCheck {
public:
    explicit LoginCheck(int maxConcurrentChecks);

    LoginOutcome Check(ServerStore& store, std::string_view userName, std::string_view password);

    // Whether the password matches the stored hash, through the memory of
    // earlier matches.
    bool Matches(const std::string& storedHash, std::string_view password);

private:
    using Digest = std::array<unsigned char, 32>;
    Digest DigestOf(std::string_view password) const;
    bool Remembered(const std::string& storedHash, const Digest& digest);
    // The lock that orders the checks against one stored hash.
    std::shared_ptr<std::mutex> GateFor(const std::string& storedHash);

    std::counting_semaphore<1024> slots_;
    std::array<unsigned char, 32> key_{};
    std::mutex mutex_;
    std::unordered_map<std::string, Digest> matched_;  // stored hash -> digest of its password
    std::unordered_map<std::string, std::weak_ptr<std::mutex>> gates_;
};

}  // namespace vel
