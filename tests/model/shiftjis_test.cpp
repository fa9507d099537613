#include <gtest/gtest.h>

#include <string>

#include "model/ShiftJis.h"

namespace {

using namespace vel;

TEST(ShiftJis, ConvertsBothWays) {
    struct Case {
        const char* utf8;
        std::string sjis;
    } cases[] = {
        {"", ""},
        {"abc 123", "abc 123"},
        {"予定", "\x97\x5C\x92\xE8"},  // the second byte of 予 is a backslash
        {"あ", "\x82\xA0"},
        {"ｱﾌﾟﾘ", "\xB1\xCC\xDF\xD8"},  // half-width kana take one byte each
        {"会議@本社", "\x89\xEF\x8B\x63@\x96\x7B\x8E\xD0"},
        {"～", "\x81\x60"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ToShiftJis(c.utf8), c.sjis) << c.utf8;
        EXPECT_EQ(FromShiftJis(c.sjis), c.utf8) << c.utf8;
        EXPECT_EQ(ShiftJisLength(c.utf8), c.sjis.size()) << c.utf8;
    }
}

TEST(ShiftJis, WhatDoesNotConvert) {
    // Characters CP932 lacks and broken UTF-8 become "?", one per character or
    // stray byte; what follows them survives.
    EXPECT_EQ(ToShiftJis("😀x"), "?x");
    EXPECT_EQ(ToShiftJis("a\xE3\x41\x42"), "a?AB");
    EXPECT_EQ(ToShiftJis("\xE3\x81"), "??");
    EXPECT_EQ(ToShiftJis("\x80z"), "?z");
    EXPECT_EQ(ShiftJisLength("😀予"), 3u);
    // Bytes that start no Shift-JIS character become U+FFFD.
    EXPECT_EQ(FromShiftJis("\x82"), "\xEF\xBF\xBD");
    EXPECT_EQ(FromShiftJis("a\x82\xA0\x82"), "aあ\xEF\xBF\xBD");
    EXPECT_EQ(FromShiftJis("\xFF" "b"), "\xEF\xBF\xBD" "b");
}

TEST(ShiftJis, TruncationKeepsWholeCharacters) {
    struct Case {
        const char* text;
        std::size_t maxBytes;
        const char* kept;
    } cases[] = {
        {"a予定", 4, "a予"},  {"a予定", 3, "a予"},     {"a予定", 2, "a"},     {"a予定", 5, "a予定"},
        {"予定", 1, ""},      {"abc", 0, ""},         {"abcdef", 4, "abcd"}, {"ｱﾌﾟﾘ", 3, "ｱﾌﾟ"},
        {"😀予", 2, "😀"},     {"😀予", 3, "😀予"},      {"", 5, ""},
    };
    for (const Case& c : cases) {
        const std::string kept = TruncateShiftJis(c.text, c.maxBytes);
        EXPECT_EQ(kept, c.kept) << c.text << " / " << c.maxBytes;
        EXPECT_LE(ShiftJisLength(kept), c.maxBytes);
    }
}

}  // namespace
