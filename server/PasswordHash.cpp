/*
 * Wraps libsodium's crypto_pwhash string functions for hashing, verifying and naming the cost.
 * Each entry point calls InitSodium first, and sodium_init may run any number of times.
 */
#include "PasswordHash.h"

#include <sodium.h>

namespace vel {

void InitSodium() {
    if (sodium_init() < 0) throw PasswordHashError("libsodium cannot be initialised");
}

std::string HashPassword(std::string_view password, HashCost cost) {
    InitSodium();
    const unsigned long long ops =
        cost == HashCost::Interactive ? crypto_pwhash_OPSLIMIT_INTERACTIVE : crypto_pwhash_OPSLIMIT_MIN;
    const std::size_t mem =
        cost == HashCost::Interactive ? crypto_pwhash_MEMLIMIT_INTERACTIVE : crypto_pwhash_MEMLIMIT_MIN;
    char out[crypto_pwhash_STRBYTES];
    // A nonzero result means the hash was not computed, and it is reported as a lack of memory.
    if (crypto_pwhash_str(out, password.data(), password.size(), ops, mem) != 0) {
        throw PasswordHashError("out of memory while hashing the password");
    }
    return std::string(out);
}

bool VerifyPassword(std::string_view storedHash, std::string_view password) {
    InitSodium();
    // The copy needs room for a terminating zero in a buffer of STRBYTES. So an empty hash, or one
    // of that length or more, is refused without calling libsodium.
    if (storedHash.empty() || storedHash.size() >= crypto_pwhash_STRBYTES) return false;
    char stored[crypto_pwhash_STRBYTES] = {};
    storedHash.copy(stored, storedHash.size());
    return crypto_pwhash_str_verify(stored, password.data(), password.size()) == 0;
}

bool ParseHashCost(std::string_view text, HashCost& cost) {
    if (text == "interactive") {
        cost = HashCost::Interactive;
        return true;
    }
    if (text == "min") {
        cost = HashCost::Minimum;
        return true;
    }
    return false;
}

}  // namespace vel
