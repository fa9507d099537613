/*
 * Tests the text form of a ScheduleItem: 26 key=value pieces joined by byte 0x1E, with texts in
 * Shift-JIS and dates as date-time text. SampleItem gives every wire field a distinct value.
 * Pieces splits an encoded string so a test can check one field by its position. The cases fix the
 * field order, how empty, null and unconvertible values are written, and how reading treats
 * unknown keys, repeated keys, loose integers and dates that do not parse.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/DateTimeText.h"
#include "model/ShiftJis.h"
#include "net/ItemText.h"

namespace vel {
namespace {

// Attr2 to Attr4 stay empty, so the expected text shows empty values as bare keys.
ScheduleItem SampleItem() {
    ScheduleItem item;
    item.Index = MakeDateTime(2005, 8, 15, 9, 5, 0);
    item.SyncFlag = SyncDone;
    item.Updated = MakeDateTime(2005, 8, 16, 10, 0, 30);
    item.Subject = "会議";
    item.Place = "第2会議室";
    item.Execute = "/usr/bin/notes@memo.txt";
    item.Private = 1;
    item.Color = 0x00FF8040;
    item.UserID = 7;
    item.Type = ItemTimed;
    item.Start = MakeDateTime(2005, 8, 20, 13, 0, 0);
    item.End = MakeDateTime(2005, 8, 20, 14, 30, 0);
    item.Alarm = 600;
    item.AlarmTime = MakeDateTime(2005, 8, 20, 12, 50, 0);
    item.Desc = "一行目\r\n二行目";
    item.Attr1 = "a1";
    item.Attr5 = "a5";
    item.RepType = RepeatMonthlyByOrdinal;
    item.RepX = 1;
    item.RepY = LastOrdinal;
    item.RepZ = FridayKind;
    item.RepStart = MakeDate(2005, 8, 1);
    item.RepEnd = MakeDateTime(2005, 12, 31, 23, 59, 0);
    return item;
}

// Empty pieces are not skipped, so n separators always give n+1 pieces.
std::vector<std::string> Pieces(const std::string& text) {
    std::vector<std::string> out;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = text.find('\x1E', start);
        out.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos) return out;
        start = end + 1;
    }
}

TEST(ItemText, WritesTheTwentySixFieldsInWireOrder) {
    const std::string text = EncodeItemText(SampleItem());
    // A literal is split wherever the next character is a hex digit; otherwise the \x escape would
    // swallow it. Color 0x00FF8040 prints as 255*65536 + 128*256 + 64 = 16744512. The enums go out
    // as their numbers, and RepStart, made with MakeDate, has no time part.
    const std::string expected = std::string("Index=2005/08/15 9:05:00\x1E") + "Subject=" + ToShiftJis("会議") +
                                 "\x1EPlace=" + ToShiftJis("第2会議室") +
                                 "\x1E" "Execute=/usr/bin/notes@memo.txt\x1EPrivate=1\x1E" "Color=16744512"
                                 "\x1EUserID=7\x1EType=0\x1EUpdated=2005/08/16 10:00:30"
                                 "\x1EStart=2005/08/20 13:00:00\x1E" "End=2005/08/20 14:30:00\x1E" "Alarm=600"
                                 "\x1E" "Desc=" + ToShiftJis("一行目\r\n二行目") +
                                 "\x1ERepType=4\x1ERepX=1\x1ERepY=5\x1ERepZ=9\x1ERepStart=2005/08/01"
                                 "\x1ERepEnd=2005/12/31 23:59:00\x1E" "Attr1=a1\x1E" "Attr2=\x1E" "Attr3=\x1E" "Attr4="
                                 "\x1E" "Attr5=a5\x1E" "AlarmTime=2005/08/20 12:50:00\x1ESyncFlag=3";
    EXPECT_EQ(text, expected);
    // The separator joins pieces and never ends the text.
    EXPECT_NE(text.back(), '\x1E');
}

TEST(ItemText, EmptyTextsAndNullDatesAreBareKeys) {
    ScheduleItem item = SampleItem();
    item.Subject.clear();
    item.AlarmTime = DateTime::MakeNull();
    item.Color = -1;
    const auto pieces = Pieces(EncodeItemText(item));
    ASSERT_EQ(pieces.size(), 26u);
    EXPECT_EQ(pieces[1], "Subject=");
    // AlarmTime is piece 24, just before SyncFlag.
    EXPECT_EQ(pieces[24], "AlarmTime=");
    // A negative integer is written with its sign.
    EXPECT_EQ(pieces[5], "Color=-1");

    ScheduleItem back;
    DecodeItemText(EncodeItemText(item), back);
    EXPECT_EQ(back.Subject, "");
    // An empty date-time text reads back as invalid, not null.
    EXPECT_EQ(back.AlarmTime.GetStatus(), DateTime::Invalid);
    EXPECT_EQ(back.Color, -1);
}

TEST(ItemText, RoundTripKeepsEveryWireField) {
    const ScheduleItem item = SampleItem();
    ScheduleItem back;
    back.CellRects[3] = Rect{1, 2, 3, 4};
    DecodeItemText(EncodeItemText(item), back);
    EXPECT_EQ(back.Index, item.Index);
    EXPECT_EQ(back.SyncFlag, item.SyncFlag);
    EXPECT_EQ(back.Updated, item.Updated);
    EXPECT_EQ(back.Subject, item.Subject);
    EXPECT_EQ(back.Place, item.Place);
    EXPECT_EQ(back.Execute, item.Execute);
    EXPECT_EQ(back.Private, item.Private);
    EXPECT_EQ(back.Color, item.Color);
    EXPECT_EQ(back.UserID, item.UserID);
    EXPECT_EQ(back.Type, item.Type);
    EXPECT_EQ(back.Start, item.Start);
    EXPECT_EQ(back.End, item.End);
    EXPECT_EQ(back.Alarm, item.Alarm);
    EXPECT_EQ(back.AlarmTime, item.AlarmTime);
    EXPECT_EQ(back.Desc, item.Desc);
    EXPECT_EQ(back.Attr1, item.Attr1);
    // Attr2 was empty in SampleItem and stays empty after the round trip.
    EXPECT_EQ(back.Attr2, "");
    EXPECT_EQ(back.Attr5, item.Attr5);
    EXPECT_EQ(back.RepType, item.RepType);
    EXPECT_EQ(back.RepX, item.RepX);
    EXPECT_EQ(back.RepY, item.RepY);
    EXPECT_EQ(back.RepZ, item.RepZ);
    EXPECT_EQ(back.RepStart, item.RepStart);
    EXPECT_EQ(back.RepEnd, item.RepEnd);
    EXPECT_EQ(back.CellRects[3], (Rect{1, 2, 3, 4}));  // never sent, never touched
}

TEST(ItemText, BytesThatWouldBreakTheFrameGoAsBlanks) {
    ScheduleItem item;
    // The 0x1E and the zero byte are added with explicit lengths, since a zero byte would end a C
    // string literal.
    item.Subject = std::string("a\x1E" "b", 3) + std::string(1, '\0') + "c";
    item.Desc = "絵文字😀と♥";  // the emoji has no Shift-JIS form
    const auto pieces = Pieces(EncodeItemText(item));
    ASSERT_EQ(pieces.size(), 26u);
    // The separator and the zero byte each become one space, so neither can split or end the
    // frame.
    EXPECT_EQ(pieces[1], "Subject=a b c");
    // Only the character without a Shift-JIS form becomes "?"; the text on either side is kept.
    EXPECT_EQ(pieces[12], "Desc=" + ToShiftJis("絵文字") + "?" + ToShiftJis("と♥"));
    EXPECT_EQ(EncodeItemText(item).find('\0'), std::string::npos);
}

TEST(ItemText, ReadingSkipsUnknownAndEmptyPiecesAndKeepsMissingFields) {
    ScheduleItem item;
    item.SyncFlag = SyncLocalNewer;
    item.Place = "kept";
    item.Alarm = 99;
    // This text has empty pieces, an unknown key, a piece without "=", an empty key, a longer key
    // that only starts with Subject, and a trailing separator. Only the exact keys Subject and
    // Alarm are applied.
    DecodeItemText("\x1E\x1ESubject=x\x1ENoSuchKey=1\x1Ejunk\x1E=\x1ESubjectX=y\x1E" "Alarm=-300\x1E", item);
    EXPECT_EQ(item.Subject, "x");
    EXPECT_EQ(item.Place, "kept");
    // Fields whose keys are absent, such as Place and SyncFlag, keep their earlier values.
    EXPECT_EQ(item.SyncFlag, SyncLocalNewer);
    EXPECT_EQ(item.Alarm, -300);

    // A later piece with the same key wins; a value may hold "=".
    DecodeItemText("Subject=a\x1ESubject=b=c", item);
    EXPECT_EQ(item.Subject, "b=c");
}

TEST(ItemText, IntegersReadAsDecimalPrefix) {
    struct Case {
        const char* value;
        int expected;
    };
    const Case cases[] = {
        {"42", 42},       {"  17abc", 17},     {"-5", -5},   {"+8", 8},
        {"", 0},          {"abc", 0},          {"-", 0},     {"007", 7},
        {"4294967295", -1}, {"16777215", 0xFFFFFF}, {"2147483648", -2147483647 - 1},
    };
    for (const Case& c : cases) {
        ScheduleItem item;
        // The field starts at 123, so a 0 result proves the value was read rather than left as it
        // was.
        item.Color = 123;
        DecodeItemText(std::string("Color=") + c.value, item);
        EXPECT_EQ(item.Color, c.expected) << "value '" << c.value << "'";
    }
}

TEST(ItemText, DatesThatDoNotParseReadAsInvalid) {
    ScheduleItem item;
    DecodeItemText("Start=Invalid DateTime\x1E" "End=tomorrow\x1EUpdated=2005/08/15", item);
    EXPECT_EQ(item.Start.GetStatus(), DateTime::Invalid);
    EXPECT_EQ(item.End.GetStatus(), DateTime::Invalid);
    // A date with no time part still parses, as midnight.
    EXPECT_EQ(item.Updated, MakeDate(2005, 8, 15));
}

}  // namespace
}  // namespace vel
