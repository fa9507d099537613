/*
 * Decides who a login is by trying the account's own stored hash, then each grant holder's,
 * through Matches. Matches first looks for a remembered keyed digest. Failing that, it takes the
 * per-hash gate from GateFor, looks again, and only then spends a semaphore slot on the slow
 * VerifyPassword. mutex_ guards matched_ and gates_, and it is never held during the slow check.
 */
#include "LoginCheck.h"

#include <sodium.h>

#include <algorithm>

#include "PasswordHash.h"

namespace vel {

namespace {

// Remembered matches; beyond this the memory starts afresh.
constexpr std::size_t kMaxRemembered = 10000;

}  // namespace

// Clamped to the semaphore's ceiling of 1024. A count of 0 or below becomes 1, so checks can
// always proceed.
LoginCheck::LoginCheck(int maxConcurrentChecks)
    : slots_(std::clamp<std::ptrdiff_t>(maxConcurrentChecks, 1, 1024)) {
    InitSodium();
    static_assert(crypto_generichash_KEYBYTES == 32);
    // The key is drawn only after InitSodium has run, as randombytes_buf needs libsodium
    // initialised.
    randombytes_buf(key_.data(), key_.size());
}

LoginCheck::Digest LoginCheck::DigestOf(std::string_view password) const {
    Digest d{};
    crypto_generichash(d.data(), d.size(), reinterpret_cast<const unsigned char*>(password.data()),
                       password.size(), key_.data(), key_.size());
    return d;
}

bool LoginCheck::Remembered(const std::string& storedHash, const Digest& digest) {
    std::lock_guard lock(mutex_);
    const auto it = matched_.find(storedHash);
    return it != matched_.end() && sodium_memcmp(it->second.data(), digest.data(), digest.size()) == 0;
}

std::shared_ptr<std::mutex> LoginCheck::GateFor(const std::string& storedHash) {
    std::lock_guard lock(mutex_);
    // Pruning drops only gates that no running check still holds. A held gate keeps its entry.
    if (gates_.size() > kMaxRemembered) std::erase_if(gates_, [](const auto& g) { return g.second.expired(); });
    std::weak_ptr<std::mutex>& slot = gates_[storedHash];
    auto gate = slot.lock();
    if (!gate) {
        gate = std::make_shared<std::mutex>();
        slot = gate;
    }
    return gate;
}

bool LoginCheck::Matches(const std::string& storedHash, std::string_view password) {
    const Digest digest = DigestOf(password);
    if (Remembered(storedHash, digest)) return true;
    const auto gate = GateFor(storedHash);
    std::lock_guard inTurn(*gate);
    if (Remembered(storedHash, digest)) return true;  // matched by the login before this one
    bool ok;
    {
        slots_.acquire();
        // Gives the slot back even when VerifyPassword throws, which InitSodium inside it may do.
        struct Release {
            std::counting_semaphore<1024>& s;
            ~Release() { s.release(); }
        } release{slots_};
        ok = VerifyPassword(storedHash, password);
    }
    if (ok) {
        std::lock_guard lock(mutex_);
        // At the limit, every remembered match is forgotten at once, and the next login to each
        // account pays one full check again.
        if (matched_.size() >= kMaxRemembered) matched_.clear();
        matched_[storedHash] = digest;
    }
    return ok;
}

LoginOutcome LoginCheck::Check(ServerStore& store, std::string_view userName, std::string_view password) {
    LoginOutcome outcome;
    const auto account = store.FindUser(userName);
    // An unknown name returns the default LoginUnknownUser without any password check.
    if (!account) return outcome;
    if (Matches(account->PasswordHash, password)) {
        outcome.Result = account->UserID;
        outcome.Account = *account;
        return outcome;
    }
    // The first grant holder in GrantHolders' order whose password matches wins.
    for (const UserAccount& holder : store.GrantHolders(account->UserID)) {
        if (Matches(holder.PasswordHash, password)) {
            outcome.Result = account->UserID;
            outcome.Account = *account;
            outcome.Delegated = true;
            outcome.GrantHolder = holder.UserName;
            return outcome;
        }
    }
    outcome.Result = LoginBadPassword;
    return outcome;
}

}  // namespace vel
