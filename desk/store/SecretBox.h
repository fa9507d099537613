#pragma once
// Protects the stored server password with libsodium's secretbox under a
// random per-user key. The key lives in a file of mode 0600 in the user's
// configuration folder, made on first need. A protected value is the prefix
// followed by base64 of nonce and ciphertext.

#include <optional>
#include <string>
#include <string_view>

namespace vel {

class SecretBox {
public:
    static constexpr std::string_view kPrefix = "secretbox1:";
    static constexpr const char* kKeyFileName = "password.key";

    explicit SecretBox(std::string keyFolder);

    // The protected form of `clear`; creates the folder and key file when
    // missing. Throws StoreError when the key cannot be made or read.
    std::string Protect(std::string_view clear) const;
    // The clear text of a value made by Protect with this user's key; nothing
    // for any other value (written by hand, by another machine, no key).
    std::optional<std::string> Unprotect(std::string_view stored) const;

    std::string KeyPath() const;

private:
    std::string keyFolder_;
};

}  // namespace vel
