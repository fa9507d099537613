/*
 * Seals and opens the password with libsodium's secretbox. Each call reads the key file, and
 * KeyHolder wipes the key copy on return. Protect makes the folder and a fresh random key when no
 * valid key file exists, then base64-encodes a random nonce followed by the ciphertext. Unprotect
 * reverses these steps and returns nothing on any mismatch.
 */
#include "store/SecretBox.h"

#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <vector>

#include "store/ExclusiveFile.h"
#include "store/StoreError.h"

namespace vel {

namespace {

using Key = std::array<unsigned char, crypto_secretbox_KEYBYTES>;

// Wipes the key from memory when it goes out of scope.
struct KeyHolder {
    Key key{};
    ~KeyHolder() { sodium_memzero(key.data(), key.size()); }
};

void EnsureSodium() {
    // The static runs sodium_init once; a failure is remembered and thrown again on every later
    // call.
    static const int status = sodium_init();
    if (status < 0) throw StoreError("Cannot initialise the encryption library");
}

void MakeFolders(const std::string& folder) {
    // Each missing level is made private to the user.
    for (std::size_t pos = 1; pos <= folder.size(); ++pos) {
        if (pos != folder.size() && folder[pos] != '/') continue;
        const std::string part = folder.substr(0, pos);
        if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) {
            throw StoreError("Cannot create the key folder " + part + ": " + std::strerror(errno));
        }
    }
}

// True when the file holds a key of the right length.
bool ReadKey(const std::string& path, Key& key) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat info {};
    // A file shorter or longer than a key counts as no key, and the size check happens before any
    // read.
    bool ok = ::fstat(fd, &info) == 0 && info.st_size == static_cast<off_t>(key.size()) &&
              ::read(fd, key.data(), key.size()) == static_cast<ssize_t>(key.size());
    // A key file that others may read (copied or restored with other
    // permissions) is made private to the user again.
    if (ok && (info.st_mode & 077) != 0) ::fchmod(fd, 0600);
    ::close(fd);
    return ok;
}

void WriteNewKey(const std::string& path, Key& key) {
    randombytes_buf(key.data(), key.size());
    // Written beside the final name and moved over it, so a reader never sees
    // half a key.
    const std::string temporary = path + ".new";
    ::unlink(temporary.c_str());
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) throw StoreError("Cannot create the key file " + temporary + ": " + std::strerror(errno));
    // fchmod sets 0600 whatever the umask did. fsync puts the bytes on disk before the rename
    // makes them the key.
    const bool written = ::fchmod(fd, 0600) == 0 &&
                         ::write(fd, key.data(), key.size()) == static_cast<ssize_t>(key.size()) &&
                         ::fsync(fd) == 0;
    // errno is saved before close can change it.
    int error = errno;
    ::close(fd);
    const bool moved = written && ::rename(temporary.c_str(), path.c_str()) == 0;
    if (!moved) {
        if (written) error = errno;
        ::unlink(temporary.c_str());
        throw StoreError("Cannot write the key file " + path + ": " + std::strerror(error));
    }
    SyncParentFolder(path);
}

}  // namespace

SecretBox::SecretBox(std::string keyFolder) : keyFolder_(std::move(keyFolder)) {}

std::string SecretBox::KeyPath() const {
    if (keyFolder_.empty() || keyFolder_.back() == '/') return keyFolder_ + kKeyFileName;
    return keyFolder_ + "/" + kKeyFileName;
}

std::string SecretBox::Protect(std::string_view clear) const {
    EnsureSodium();
    KeyHolder holder;
    const std::string path = KeyPath();
    if (!ReadKey(path, holder.key)) {
        // Missing, or damaged so that nothing could be opened with it anyway.
        if (!keyFolder_.empty()) MakeFolders(keyFolder_);
        WriteNewKey(path, holder.key);
    }
    // The nonce comes first, then the MAC and ciphertext as crypto_secretbox_easy writes them. A
    // 5-byte password gives 24 + 16 + 5 = 45 bytes.
    std::vector<unsigned char> sealed(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES + clear.size());
    unsigned char* nonce = sealed.data();
    randombytes_buf(nonce, crypto_secretbox_NONCEBYTES);
    crypto_secretbox_easy(nonce + crypto_secretbox_NONCEBYTES, reinterpret_cast<const unsigned char*>(clear.data()),
                          clear.size(), nonce, holder.key.data());
    const int variant = sodium_base64_VARIANT_ORIGINAL;
    std::string encoded(sodium_base64_encoded_len(sealed.size(), variant), '\0');
    sodium_bin2base64(encoded.data(), encoded.size(), sealed.data(), sealed.size(), variant);
    // The encoded length counts a terminating NUL, so the string is cut at it.
    encoded.resize(std::strlen(encoded.c_str()));
    return std::string(kPrefix) + encoded;
}

std::optional<std::string> SecretBox::Unprotect(std::string_view stored) const {
    if (stored.substr(0, kPrefix.size()) != kPrefix) return std::nullopt;
    EnsureSodium();
    const std::string_view encoded = stored.substr(kPrefix.size());
    std::vector<unsigned char> sealed(encoded.size());
    std::size_t length = 0;
    if (sodium_base642bin(sealed.data(), sealed.size(), encoded.data(), encoded.size(), nullptr, &length, nullptr,
                          sodium_base64_VARIANT_ORIGINAL) != 0 ||
        length < crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES) {
        return std::nullopt;
    }
    KeyHolder holder;
    if (!ReadKey(KeyPath(), holder.key)) return std::nullopt;
    const unsigned char* nonce = sealed.data();
    const std::size_t cipherLength = length - crypto_secretbox_NONCEBYTES;
    std::string clear(cipherLength - crypto_secretbox_MACBYTES, '\0');
    // The MAC is checked first, so a wrong key or altered bytes fail here and nothing is returned.
    if (crypto_secretbox_open_easy(reinterpret_cast<unsigned char*>(clear.data()), nonce + crypto_secretbox_NONCEBYTES,
                                   cipherLength, nonce, holder.key.data()) != 0) {
        return std::nullopt;
    }
    return clear;
}

}  // namespace vel
