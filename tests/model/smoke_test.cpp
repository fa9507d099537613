#include <gtest/gtest.h>

#include "model/DateTimeText.h"

TEST(Smoke, Builds) { EXPECT_EQ(vel::DateTimeText(vel::MakeDateTime(2005, 8, 15, 9, 5, 0)), "2005/08/15 9:05:00"); }
