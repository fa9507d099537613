// velserver: the schedule server and its account tools.

#include <unistd.h>

#include <iostream>
#include <string>
#include <vector>

#include "ServerCommandLine.h"

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    return vel::RunServerCommandLine(args, std::cin, std::cout, std::cerr, ::isatty(STDIN_FILENO) == 1);
}
