/*
 * Opens the database file and holds a non-blocking exclusive flock on its descriptor until
 * Release, destruction or a move-assignment closes it. Moves hand the descriptor over and set the
 * source to -1, so only the receiving object closes it. SyncParentFolder fsyncs the folder that
 * holds a path.
 */
#include "store/ExclusiveFile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "store/StoreError.h"

namespace vel {

ExclusiveFile::~ExclusiveFile() { Release(); }

ExclusiveFile::ExclusiveFile(ExclusiveFile&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

ExclusiveFile& ExclusiveFile::operator=(ExclusiveFile&& other) noexcept {
    if (this != &other) {
        Release();
        fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
}

ExclusiveFile ExclusiveFile::Acquire(const std::string& path, Mode mode) {
    // Close-on-exec: programs started later (the notifier) must not inherit
    // the lock and keep it after this one ends.
    int flags = O_RDWR | O_CLOEXEC;
    if (mode == Mode::CreateNew) flags |= O_CREAT | O_EXCL;
    const int fd = ::open(path.c_str(), flags, 0600);
    if (fd < 0) {
        const int error = errno;
        throw StoreError(std::string(mode == Mode::CreateNew ? "Cannot create the database file: "
                                                              : "Cannot open the database file: ") +
                         std::strerror(error));
    }
    // The descriptor goes into the object before locking, so a throw below closes it through the
    // destructor.
    ExclusiveFile file;
    file.fd_ = fd;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        // A file this call just created is unlinked again, so a failed create leaves no empty file
        // behind.
        if (mode == Mode::CreateNew) ::unlink(path.c_str());
        if (error == EWOULDBLOCK) throw StoreError("The database file is in use by another program");
        throw StoreError(std::string("Cannot lock the database file: ") + std::strerror(error));
    }
    return file;
}

void ExclusiveFile::Release() noexcept {
    if (fd_ < 0) return;
    ::close(fd_);  // closing the last descriptor drops the lock
    fd_ = -1;
}

void SyncParentFolder(const std::string& path) noexcept {
    const auto slash = path.find_last_of('/');
    // "db" gives ".", "/db" gives "/", and "/home/u/db" gives "/home/u".
    const std::string folder = slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

}  // namespace vel
