#pragma once
// The velserver command line: serve, user add/passwd/list, grant, revoke.

#include <iosfwd>
#include <string>
#include <vector>

namespace vel {

// args without the program name. `in` gives passwords (one line each);
// interactive: `in` is a terminal, so prompt on `err` with echo off and ask
// twice. Answers the exit status: 0 done, 1 failed, 2 usage error.
int RunServerCommandLine(const std::vector<std::string>& args, std::istream& in, std::ostream& out,
                         std::ostream& err, bool interactive);

}  // namespace vel
