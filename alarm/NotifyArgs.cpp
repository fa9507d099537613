/*
 * Turns the notifier's command line into the four notification texts: each flag picks a text, and
 * the plain arguments after it overwrite that text.
 */
#include "NotifyArgs.h"

namespace vel {

namespace {

ArgState StateOfFlag(const std::string& rest, ArgState current) {
    if (rest == "S") return ArgSubject;
    if (rest == "T") return ArgTime;
    if (rest == "D") return ArgDescription;
    if (rest == "P") return ArgPlace;
    // An unknown rest such as "x" from "-x" keeps the current selection.
    return current;
}

}  // namespace

NotifyTexts ParseNotifyArgs(const std::vector<std::string>& args) {
    NotifyTexts texts;
    ArgState state = ArgNone;
    for (std::size_t i = 1; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // An empty argument counts as plain text, so "-S" followed by "" leaves the subject empty.
        if (!arg.empty() && (arg[0] == '-' || arg[0] == '/')) {
            state = StateOfFlag(arg.substr(1), state);
            continue;
        }
        switch (state) {
        case ArgSubject: texts.Subject = arg; break;
        case ArgTime: texts.Time = arg; break;
        case ArgDescription: texts.Description = arg; break;
        case ArgPlace: texts.Place = arg; break;
        case ArgNone: break;
        }
    }
    return texts;
}

}  // namespace vel
