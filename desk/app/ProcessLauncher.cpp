/*
 * Implements PosixSpawnLauncher, which starts programs with posix_spawn or posix_spawnp. Each
 * start turns argv into a null-terminated char* array, resets the child's signal mask and
 * dispositions through SpawnAttributes, and passes on the parent's environment. The pid of each
 * started child is kept in children_. ReapExited polls those pids without blocking and forgets the
 * ones that have ended; it also runs before every start. SpawnErrorName gives printable names for
 * a few errno values used in messages.
 */
#include "app/ProcessLauncher.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <cerrno>

// The parent's environment, handed unchanged to every child.
extern char** environ;

namespace vel {

namespace {

// Owns the spawn attributes: default signal handling, nothing blocked.
class SpawnAttributes {
public:
    // If init fails, Get answers null and the spawn runs with default attributes instead.
    SpawnAttributes() {
        ok_ = posix_spawnattr_init(&attr_) == 0;
        if (!ok_) return;
        sigset_t none;
        sigset_t all;
        sigemptyset(&none);
        sigfillset(&all);
        posix_spawnattr_setsigmask(&attr_, &none);
        // Dispositions set to ignore in the parent would otherwise carry over through exec; this
        // resets every signal to default.
        posix_spawnattr_setsigdefault(&attr_, &all);
        // Without these flags the mask and default set above are not applied.
        posix_spawnattr_setflags(&attr_, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    }
    ~SpawnAttributes() {
        if (ok_) posix_spawnattr_destroy(&attr_);
    }
    SpawnAttributes(const SpawnAttributes&) = delete;
    SpawnAttributes& operator=(const SpawnAttributes&) = delete;
    const posix_spawnattr_t* Get() const { return ok_ ? &attr_ : nullptr; }

private:
    posix_spawnattr_t attr_{};
    bool ok_ = false;
};

}  // namespace

int PosixSpawnLauncher::Spawn(const std::string& path, const std::vector<std::string>& argv) {
    return Start(path, argv, false);
}

int PosixSpawnLauncher::SpawnFromPath(const std::string& name, const std::vector<std::string>& argv) {
    return Start(name, argv, true);
}

int PosixSpawnLauncher::Start(const std::string& path, const std::vector<std::string>& argv, bool searchPath) {
    ReapExited();
    // An empty path fails with ENOENT without calling spawn.
    if (path.empty()) return ENOENT;
    std::vector<char*> args;
    args.reserve(argv.size() + 1);
    // The spawn calls take char* const[]; the strings belong to argv, which outlives the call.
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);

    const SpawnAttributes attributes;
    pid_t pid = 0;
    // glibc reports a failed exec (ENOENT, EACCES, ENOEXEC, ...) as the
    // result and collects that child itself.
    const int result = searchPath ? posix_spawnp(&pid, path.c_str(), nullptr, attributes.Get(), args.data(), environ)
                                  : posix_spawn(&pid, path.c_str(), nullptr, attributes.Get(), args.data(), environ);
    // A failed start records no pid, so there is nothing to reap.
    if (result != 0) return result;
    children_.push_back(pid);
    return 0;
}

void PosixSpawnLauncher::ReapExited() {
    // Entries for which the lambda answers true are dropped; waitpid answers 0 for a child still
    // running, so it stays, and EINTR also keeps it for the next call.
    std::erase_if(children_, [](pid_t pid) {
        int status = 0;
        const pid_t r = waitpid(pid, &status, WNOHANG);
        // Gone: collected now, or already collected elsewhere (ECHILD).
        return r == pid || (r < 0 && errno != EINTR);
    });
}

// Null tells the caller to print the numeric code instead.
const char* SpawnErrorName(int code) {
    switch (code) {
    case E2BIG: return "E2BIG";
    case EINVAL: return "EINVAL";
    case ENOENT: return "ENOENT";
    case ENOEXEC: return "ENOEXEC";
    case ENOMEM: return "ENOMEM";
    default: return nullptr;
    }
}

}  // namespace vel
