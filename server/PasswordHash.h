#pragma once
// Account passwords, kept only as libsodium password hashes (Argon2id in the
// crypto_pwhash_str form, which carries its own cost parameters).

#include <stdexcept>
#include <string>
#include <string_view>

namespace vel {

class PasswordHashError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

enum class HashCost {
    // libsodium's interactive limits: 64 MiB and a fraction of a second per
    // check. The default for real accounts.
    Interactive,
    // libsodium's minimum limits: fast and weak, for test and benchmark
    // accounts only.
    Minimum,
};

// Makes sure libsodium is initialised; throws when it cannot be.
void InitSodium();

std::string HashPassword(std::string_view password, HashCost cost = HashCost::Interactive);
// true when the password matches the stored hash; false for a malformed hash.
bool VerifyPassword(std::string_view storedHash, std::string_view password);

// "interactive" or "min"; false for any other text.
bool ParseHashCost(std::string_view text, HashCost& cost);

}  // namespace vel
