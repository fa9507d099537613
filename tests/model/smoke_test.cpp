/*
 * Checks that date-time text and each Shift-JIS function build, link and give the expected result
 * for one sample each.
 */
#include <gtest/gtest.h>

#include "model/DateTimeText.h"

// The hour is written without padding while the minutes and seconds keep two digits.
TEST(Smoke, Builds) { EXPECT_EQ(vel::DateTimeText(vel::MakeDateTime(2005, 8, 15, 9, 5, 0)), "2005/08/15 9:05:00"); }

#include "model/ShiftJis.h"
TEST(Smoke, ShiftJis) {
    EXPECT_EQ(vel::ShiftJisLength("予定"), 4u);
    EXPECT_EQ(vel::FromShiftJis(vel::ToShiftJis("予定abc")), "予定abc");
    EXPECT_EQ(vel::TruncateShiftJis("a予定", 4), "a予");
    EXPECT_EQ(vel::ToShiftJis("😀x"), "?x");
}
