/*
 * Checks the text form of date-times in both directions: what DateTimeText writes for plain,
 * midnight, day-zero, null and invalid values, that ParseDateTimeText reads each written form
 * back, which looser forms it accepts, and that everything else parses as invalid.
 */
#include <gtest/gtest.h>

#include "model/DateTimeText.h"

namespace {

using namespace vel;

DateTime At(int y, int mo, int d, int h = 0, int mi = 0, int s = 0) { return MakeDateTime(y, mo, d, h, mi, s); }

// Dates are year/month/day with a four-digit year and two-digit month and day, and times are
// H:mm:ss with an unpadded hour; midnight drops the time and day-count zero drops the date, so the
// default value prints only 0:00:00.
TEST(DateTimeText, Writes) {
    struct Case {
        DateTime value;
        const char* text;
    } cases[] = {
        {At(2005, 8, 15, 9, 5, 0), "2005/08/15 9:05:00"},
        {At(2005, 8, 15, 23, 59, 59), "2005/08/15 23:59:59"},
        {At(2005, 8, 15), "2005/08/15"},
        {At(2005, 8, 15, 0, 0, 1), "2005/08/15 0:00:01"},
        {At(2004, 8, 15), "2004/08/15"},
        {At(1899, 12, 30, 9, 5, 0), "9:05:00"},  // the day count's integer part is 0
        {At(1899, 12, 30, 23, 59, 59), "23:59:59"},
        {DateTime(), "0:00:00"},
        {At(1899, 12, 31), "1899/12/31"},
        {At(1899, 12, 29, 6, 0, 0), "1899/12/29 6:00:00"},
        {At(100, 1, 1), "0100/01/01"},
        {DateTime::MakeNull(), ""},
        {DateTime::MakeInvalid(), "Invalid DateTime"},
    };
    for (const Case& c : cases) EXPECT_EQ(DateTimeText(c.value), c.text);
}

TEST(DateTimeText, ReadsBackWhatItWrites) {
    for (const DateTime& v : {At(2005, 8, 15, 9, 5, 0), At(2005, 8, 15), At(1899, 12, 30, 9, 5, 0), DateTime(),
                              At(1899, 12, 29, 6, 0, 0), At(100, 1, 1), At(9999, 12, 31, 23, 59, 59),
                              At(2000, 2, 29, 12, 0, 0)}) {
        EXPECT_EQ(ParseDateTimeText(DateTimeText(v)), v) << DateTimeText(v);
    }
}

// Single-digit months and days, missing seconds and '-' as the date separator are accepted; a time
// on its own lands on 1899-12-30.
TEST(DateTimeText, ReadsTheToleratedForms) {
    struct Case {
        const char* text;
        DateTime value;
    } cases[] = {
        {"2005/8/5", At(2005, 8, 5)},
        {"2005/8/15 9:05", At(2005, 8, 15, 9, 5, 0)},
        {"2005/08/15 09:05:07", At(2005, 8, 15, 9, 5, 7)},
        {"2005-08-15 09:05:07", At(2005, 8, 15, 9, 5, 7)},
        {"2005-08-15", At(2005, 8, 15)},
        {"2005-08-15 09:05", At(2005, 8, 15, 9, 5, 0)},
        {"9:05", At(1899, 12, 30, 9, 5, 0)},
    };
    for (const Case& c : cases) EXPECT_EQ(ParseDateTimeText(c.text), c.value) << c.text;
}

// Every rejected text, the written invalid marker included, yields an invalid value and never a
// null one; mixed separators, two-digit years, trailing text, full-width digits and impossible
// dates such as 2005/02/29 are all rejected.
TEST(DateTimeText, AnythingElseIsInvalid) {
    for (const char* text : {"", " ", "Invalid DateTime", "2005/08", "2005/13/01", "2005/02/29", "2005/04/31",
                             "2005/08/15 24:00:00", "2005/08/15 9:60", "2005/08/15 9:05:60", "2005/08/15 9",
                             "2005-08/15", "05/08/15", "2005/08/15 9:05:00 x", "2005.08.15", "9", "12:5x",
                             "２００５/08/15", "2005/08/15 9:05:00:00", "-2005/08/15"}) {
        const DateTime v = ParseDateTimeText(text);
        EXPECT_FALSE(v.IsValid()) << "'" << text << "' read as " << DateTimeText(v);
        EXPECT_FALSE(v.IsNull()) << text;
    }
}

}  // namespace
