#pragma once

#include <string>

namespace vel {

// True when `path` is a regular file whose permission bits let this process
// read and write it. Decided by the bits of the class (owner, group, other)
// the process falls in, not by access(), which grants everything to root.
bool HasReadWriteAccess(const std::string& path);

}  // namespace vel
