#pragma once
// Starting other programs without waiting for them: the alarm notifier and
// the programs named in items. An argument vector, never a shell.

#include <sys/types.h>

#include <string>
#include <vector>

namespace vel {

class ProcessLauncher {
public:
    virtual ~ProcessLauncher() = default;
    // Starts the program file `path` (used as given, relative to the current
    // folder when it has no folder) with the argument vector `argv` (argv[0]
    // included). Answers 0 when it runs, else the errno of the failure.
    virtual int Spawn(const std::string& path, const std::vector<std::string>& argv) = 0;
    // Like Spawn, but a name without '/' is looked for along PATH.
    virtual int SpawnFromPath(const std::string& name, const std::vector<std::string>& argv) = 0;
    // Collects the exit status of started programs that have ended, so that
    // none lingers as a zombie. Called on every tick.
    virtual void ReapExited() {}
};

// posix_spawn. Children get default signal handling and an empty signal mask;
// their exit is collected by ReapExited (and before every start).
class PosixSpawnLauncher final : public ProcessLauncher {
public:
    int Spawn(const std::string& path, const std::vector<std::string>& argv) override;
    int SpawnFromPath(const std::string& name, const std::vector<std::string>& argv) override;
    void ReapExited() override;
    // Started programs not yet collected.
    std::size_t RunningCount() const { return children_.size(); }

private:
    int Start(const std::string& path, const std::vector<std::string>& argv, bool searchPath);
    std::vector<pid_t> children_;
};

// "E2BIG", "EINVAL", "ENOENT", "ENOEXEC" or "ENOMEM" for those codes; null
// for any other.
const char* SpawnErrorName(int code);

}  // namespace vel
