/*
 * Checks ParseNotifyArgs against a table of command lines. Each row's arguments get a program name
 * put in front as argument 0, and the four parsed texts are compared one by one, each tagged with
 * the row's label. A second test pins that argument 0 is skipped even when it looks like a flag.
 */
#include <gtest/gtest.h>

#include "alarm/NotifyArgs.h"

namespace vel {
namespace {

// The expected texts are brace-initialised in the order Subject, Time, Description, Place. The
// "all four flags" row shows it: -D d lands third and -P p fourth.
struct ArgsCase {
    const char* name;
    std::vector<std::string> args;  // without argument 0
    NotifyTexts expected;
};

// The rows describe the parser. An argument starting with - or / is a flag, and only a lone
// upper-case S, T, D or P selects a text. Any other flag leaves the selection as it was. Each
// non-flag argument, the empty one included, overwrites the selected text, and it is dropped while
// nothing is selected.
TEST(NotifyArgs, CommandLineTable) {
    const ArgsCase cases[] = {
        {"subject and time only", {"-S", "会議", "-T", "2005/08/20 10:00:00 - 2005/08/20 11:00:00"},
         {"会議", "2005/08/20 10:00:00 - 2005/08/20 11:00:00", "", ""}},
        {"all four flags", {"-S", "s", "-T", "t", "-P", "p", "-D", "d"}, {"s", "t", "d", "p"}},
        {"slash flags", {"/S", "s", "/T", "t", "/D", "d", "/P", "p"}, {"s", "t", "d", "p"}},
        {"lower-case flag selects nothing and is no text", {"-S", "a", "-s", "b"}, {"b", "", "", ""}},
        {"unknown flag keeps the state", {"-T", "t", "-X", "u"}, {"", "u", "", ""}},
        {"last argument after a flag wins", {"-S", "first", "second"}, {"second", "", "", ""}},
        {"plain arguments before the first flag are ignored", {"stray", "-P", "p"}, {"", "", "", "p"}},
        {"unknown flag before any flag keeps state 0", {"-Q", "x", "-D", "d"}, {"", "", "d", ""}},
        {"flag letter must stand alone", {"-SS", "x", "-Subject", "y"}, {"", "", "", ""}},
        {"bare dash or slash is a flag selecting nothing", {"-S", "s", "-", "/"}, {"s", "", "", ""}},
        {"missing text after last flag", {"-S", "s", "-T"}, {"s", "", "", ""}},
        {"a flag given twice refills its text", {"-S", "a", "-T", "t", "-S", "b"}, {"b", "t", "", ""}},
        {"texts keep blanks and quotes", {"-S", "a \"quoted\" $(x) text", "-D", "line1\nline2"},
         {"a \"quoted\" $(x) text", "", "line1\nline2", ""}},
        {"empty argument is a text", {"-S", "s", ""}, {"", "", "", ""}},
        {"no arguments", {}, {"", "", "", ""}},
    };
    // Each row builds a fresh vector, so no tested argument ever sits in place 0.
    for (const ArgsCase& c : cases) {
        std::vector<std::string> args{"AlarmPopup.exe"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const NotifyTexts got = ParseNotifyArgs(args);
        EXPECT_EQ(got.Subject, c.expected.Subject) << c.name;
        EXPECT_EQ(got.Time, c.expected.Time) << c.name;
        EXPECT_EQ(got.Description, c.expected.Description) << c.name;
        EXPECT_EQ(got.Place, c.expected.Place) << c.name;
    }
}

TEST(NotifyArgs, ArgumentZeroIsNeverAText) {
    // "-S" in place 0 is the program name, so "x" has no flag before it.
    EXPECT_EQ(ParseNotifyArgs({"-S", "x"}).Subject, "");
}

}  // namespace
}  // namespace vel
