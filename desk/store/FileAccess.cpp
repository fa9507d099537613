/*
 * Decides access from stat() permission bits, picking a single class as the kernel does. The owner
 * class applies when the effective uid owns the file. Otherwise the group class applies when the
 * file's group is the effective or a supplementary group. Otherwise the other class applies.
 */
#include "store/FileAccess.h"

#include <sys/stat.h>
#include <unistd.h>

#include <vector>

namespace vel {

namespace {

bool InGroup(gid_t gid) {
    if (gid == ::getegid()) return true;
    const int count = ::getgroups(0, nullptr);
    if (count <= 0) return false;
    std::vector<gid_t> groups(static_cast<std::size_t>(count));
    const int got = ::getgroups(count, groups.data());
    for (int i = 0; i < got; ++i) {
        if (groups[static_cast<std::size_t>(i)] == gid) return true;
    }
    return false;
}

}  // namespace

bool HasReadWriteAccess(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return false;
    // The first class that matches decides, even when a later class would grant more.
    mode_t needed = S_IROTH | S_IWOTH;
    if (info.st_uid == ::geteuid()) {
        needed = S_IRUSR | S_IWUSR;
    } else if (InGroup(info.st_gid)) {
        needed = S_IRGRP | S_IWGRP;
    }
    return (info.st_mode & needed) == needed;
}

}  // namespace vel
