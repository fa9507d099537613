// The one-minute tick against a real store: alarms given once and re-armed or
// switched off, the notifier's command line, program starts at the start
// minute, the hourly rebuild, and ticks that arrive inside a message box.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>

#include "DispatcherTestSupport.h"
#include "app/AlarmDispatcher.h"
#include "app/AlarmNotifier.h"
#include "app/GlobalState.h"
#include "model/Clock.h"
#include "model/ShiftJis.h"
#include "view/ItemLists.h"

namespace vel {
namespace {

using test::HookedUi;
using test::RecordingLauncher;
using test::TempFolder;

const DateTime kToday = MakeDate(2005, 8, 20);
const DateTime kOldUpdate = MakeDateTime(2005, 7, 1, 12, 0, 0);

class AlarmDispatcherTest : public ::testing::Test {
protected:
    void SetUp() override {
        state.ProgramFolder = folder.Path();
        state.PeriodDate = kToday;
        state.CurrentDate = kToday;
        ASSERT_EQ(state.Db.CreateNew(folder.File("user1.mdb")), 1);
    }

    // A timed item of today, 10:00 to 11:00, alarm 10 minutes ahead.
    ScheduleItem AlarmItem(int creationSecond, const std::string& subject) {
        ScheduleItem item = test::MakeItem(MakeDateTime(2005, 8, 1, 8, 0, creationSecond),
                                           MakeDateTime(2005, 8, 20, 10, 0, 0), MakeDateTime(2005, 8, 20, 11, 0, 0),
                                           subject);
        item.Updated = kOldUpdate;
        item.SyncFlag = SyncDone;
        item.Alarm = 600;
        item.AlarmTime = MakeDateTime(2005, 8, 20, 9, 50, 0);
        return item;
    }
    ScheduleItem Daily(ScheduleItem item, DateTime repEnd) {
        item.RepType = RepeatDaily;
        item.RepX = 1;
        item.Start = MakeDateTime(2005, 8, 1, 10, 0, 0);
        item.End = MakeDateTime(2005, 8, 1, 11, 0, 0);
        item.RepStart = MakeDate(2005, 8, 1);
        item.RepEnd = repEnd;
        return item;
    }
    void Store(const ScheduleItem& item) {
        ASSERT_EQ(state.Db.InsertItem(item), 1);
        RebuildItemLists(state);
    }
    ScheduleItem Stored(const ScheduleItem& item) {
        ScheduleItem found;
        EXPECT_EQ(state.Db.FindItem(item.Index, found), 1);
        return found;
    }
    void TickAt(int hour, int minute, int second = 0) {
        clock.Set(MakeDateTime(2005, 8, 20, hour, minute, second));
        dispatcher.Tick();
    }
    std::vector<std::string> Subjects() const {
        std::vector<std::string> subjects;
        for (const auto& call : launcher.Calls) subjects.push_back(call.argv.at(2));
        return subjects;
    }

    TempFolder folder;
    FixedClock clock{MakeDateTime(2005, 8, 20, 9, 0, 0)};
    HookedUi ui;
    GlobalState state{clock, ui, folder.Path()};
    RecordingLauncher launcher;
    AlarmDispatcher dispatcher{state, launcher};
};

TEST_F(AlarmDispatcherTest, OneShotAlarmIsGivenOnceThenSwitchedOffAndStored) {
    const ScheduleItem item = AlarmItem(0, "定例会議");
    Store(item);

    TickAt(9, 49, 59);
    EXPECT_TRUE(launcher.Calls.empty());

    TickAt(9, 50, 0);
    ASSERT_EQ(launcher.Calls.size(), 1u);
    EXPECT_EQ(launcher.Calls[0].path, folder.Path() + "/VelAlarm");
    EXPECT_FALSE(launcher.Calls[0].fromPath);
    // Empty place and description: no "-P", no "-D".
    EXPECT_EQ(launcher.Calls[0].argv,
              (std::vector<std::string>{"AlarmPopup.exe", "-S", "定例会議", "-T",
                                        "2005/08/20 10:00:00 - 2005/08/20 11:00:00"}));

    const ScheduleItem stored = Stored(item);
    EXPECT_EQ(stored.Alarm, NoAlarm);
    EXPECT_EQ(stored.AlarmTime, item.AlarmTime);
    EXPECT_EQ(stored.SyncFlag, SyncDone);
    EXPECT_EQ(stored.Updated, kOldUpdate);
    EXPECT_EQ(state.AlarmItems.Count(), 0);  // rebuilt after the alarm

    TickAt(9, 51);
    TickAt(10, 0);
    EXPECT_EQ(launcher.Calls.size(), 1u);
    EXPECT_TRUE(ui.Messages.empty());
}

TEST_F(AlarmDispatcherTest, RepeatingAlarmMovesOnOrEndsWithItsRange) {
    const ScheduleItem ongoing = Daily(AlarmItem(0, "毎日"), MakeDateTime(2005, 8, 31, 23, 59, 0));
    const ScheduleItem ending = Daily(AlarmItem(1, "最終日"), MakeDateTime(2005, 8, 20, 23, 59, 0));
    Store(ongoing);
    Store(ending);

    TickAt(9, 50);
    EXPECT_EQ(launcher.Calls.size(), 2u);

    const ScheduleItem next = Stored(ongoing);
    EXPECT_EQ(next.Alarm, 600);
    EXPECT_EQ(next.AlarmTime, MakeDateTime(2005, 8, 21, 9, 50, 0));
    EXPECT_EQ(next.Updated, kOldUpdate);
    EXPECT_EQ(next.SyncFlag, SyncDone);

    const ScheduleItem ended = Stored(ending);
    EXPECT_EQ(ended.Alarm, NoAlarm);
    EXPECT_EQ(ended.AlarmTime, NoNextAlarm());

    TickAt(9, 51);
    EXPECT_EQ(launcher.Calls.size(), 2u);
}

TEST_F(AlarmDispatcherTest, PastMomentsAreAnnouncedLateAndOnce) {
    // Saved after its moment had passed: AlarmTime is NoNextAlarm but the
    // alarm is armed.
    ScheduleItem passed = AlarmItem(0, "保存時に過ぎていた");
    passed.AlarmTime = NoNextAlarm();
    // VelDesk was not running at 09:50; the first tick comes at 10:30.
    const ScheduleItem missed = AlarmItem(1, "起動前");
    Store(passed);
    Store(missed);

    TickAt(10, 30);
    TickAt(10, 31);
    EXPECT_EQ(Subjects(), (std::vector<std::string>{"保存時に過ぎていた", "起動前"}));
    EXPECT_EQ(Stored(passed).Alarm, NoAlarm);
    EXPECT_EQ(Stored(missed).Alarm, NoAlarm);
}

TEST_F(AlarmDispatcherTest, DeletedItemsGiveNoAlarm) {
    // Deleted by the user but kept until the deletion reaches the server: it
    // stays in AlarmItems, and must not ring.
    ScheduleItem deleted = AlarmItem(0, "取り消し");
    deleted.SyncFlag = SyncDeleted;
    Store(deleted);
    ASSERT_EQ(state.AlarmItems.Count(), 1);

    TickAt(9, 50);
    TickAt(10, 0);
    EXPECT_TRUE(launcher.Calls.empty());
    EXPECT_TRUE(ui.Messages.empty());
    EXPECT_EQ(Stored(deleted).SyncFlag, SyncDeleted);
}

TEST_F(AlarmDispatcherTest, NotifierCommandLine) {
    ScheduleItem item = AlarmItem(0, "件名");
    item.Place = "本社 3F";
    item.Desc = "一行目\n二行目";
    EXPECT_EQ(NotifierArguments(item),
              (std::vector<std::string>{"AlarmPopup.exe", "-S", "件名", "-T",
                                        "2005/08/20 10:00:00 - 2005/08/20 11:00:00", "-P", "本社 3F", "-D",
                                        "一行目\n二行目"}));
    item.Place.clear();
    EXPECT_EQ(NotifierArguments(item).at(5), "-D");

    // All day: the first day alone (midnight), the last day with 23:59:59.
    ScheduleItem allDay = AlarmItem(1, "休暇");
    allDay.Type = ItemAllDay;
    allDay.Start = MakeDate(2005, 8, 20);
    allDay.End = MakeDateTime(2005, 8, 21, 23, 59, 59);
    EXPECT_EQ(NotifierArguments(allDay).at(4), "2005/08/20 - 2005/08/21 23:59:59");
}

TEST_F(AlarmDispatcherTest, TextsAreCutToTheirShiftJisLimitsBetweenCharacters) {
    const std::string ascii(300, 'x');
    std::string japanese;
    for (int i = 0; i < 300; ++i) japanese += "あ";  // 2 bytes each in Shift-JIS, 3 in UTF-8
    std::string mixed = "a";
    for (int i = 0; i < 300; ++i) mixed += "漢";  // the 127th byte would split a character

    ScheduleItem item = AlarmItem(0, "");
    const struct {
        std::string ScheduleItem::*field;
        const char* flag;
        std::size_t limit;
    } fields[] = {{&ScheduleItem::Subject, "-S", 127},
                  {&ScheduleItem::Place, "-P", 127},
                  {&ScheduleItem::Desc, "-D", 511}};
    for (const auto& f : fields) {
        for (const std::string& text : {std::string(200, 's'), ascii, japanese, mixed, std::string("短い")}) {
            item.Subject = item.Place = item.Desc = "z";
            item.*(f.field) = text;
            const std::vector<std::string> argv = NotifierArguments(item);
            const auto flag = std::find(argv.begin(), argv.end(), f.flag);
            ASSERT_NE(flag, argv.end());
            const std::string& got = *(flag + 1);
            EXPECT_LE(ShiftJisLength(got), f.limit) << f.flag;
            EXPECT_EQ(text.compare(0, got.size(), got), 0) << f.flag << ": a prefix of the text";
            if (got.size() < text.size()) {
                // As long as possible: one more character would not fit.
                const std::size_t next = got.size() + (static_cast<unsigned char>(text[got.size()]) < 0x80 ? 1 : 3);
                EXPECT_GT(ShiftJisLength(text.substr(0, next)), f.limit) << f.flag;
            } else {
                EXPECT_EQ(got, text) << f.flag;
            }
        }
    }
    item.Subject = std::string(200, 's');
    EXPECT_EQ(NotifierArguments(item).at(2), std::string(127, 's'));
    item.Subject = japanese;
    EXPECT_EQ(ShiftJisLength(NotifierArguments(item).at(2)), 126u);  // 63 characters, never half of one
}

TEST_F(AlarmDispatcherTest, StartFailureIsShownAndTheAlarmIsSwitchedOffAllTheSame) {
    launcher.Answer = [](const RecordingLauncher::Call&) { return ENOENT; };
    const ScheduleItem item = AlarmItem(0, "会議");
    Store(item);
    TickAt(9, 50);
    EXPECT_EQ(ui.Messages, (std::vector<std::string>{"アラームが実行できません (ENOENT)"}));
    EXPECT_EQ(Stored(item).Alarm, NoAlarm);
    TickAt(9, 51);
    EXPECT_EQ(ui.Messages.size(), 1u);

    struct Case {
        int code;
        const char* text;
    };
    const Case cases[] = {{E2BIG, "(E2BIG)"},   {EINVAL, "(EINVAL)"}, {ENOENT, "(ENOENT)"},
                          {ENOEXEC, "(ENOEXEC)"}, {ENOMEM, "(ENOMEM)"}, {EACCES, "(13)"}};
    for (const Case& c : cases)
        EXPECT_EQ(SpawnFailureText("アラームが実行できません", c.code), std::string("アラームが実行できません ") + c.text);
}

TEST_F(AlarmDispatcherTest, HourlyRebuildBringsNewAlarmsIn) {
    // Written to the store behind the lists' back, as nothing rebuilds then.
    ASSERT_EQ(state.Db.InsertItem(AlarmItem(0, "後で")), 1);

    for (int i = 1; i < AlarmDispatcher::kRebuildEvery; ++i) dispatcher.Tick();
    EXPECT_EQ(dispatcher.RebuildTicks(), AlarmDispatcher::kRebuildEvery - 1);
    EXPECT_EQ(state.AlarmItems.Count(), 0);
    dispatcher.Tick();
    EXPECT_EQ(dispatcher.RebuildTicks(), 0);
    EXPECT_EQ(state.AlarmItems.Count(), 1);
}

TEST_F(AlarmDispatcherTest, NestedTickNeitherRearmsAnotherItemNorReadsPastTheEnd) {
    // In start order: A (due, cannot be started), B (due later), C (due).
    // While A's message box is open the next tick arrives, gives A again and
    // C, and rebuilds the list to B alone under the outer run.
    launcher.Answer = [](const RecordingLauncher::Call& call) { return call.argv.at(2) == "A" ? ENOENT : 0; };
    const ScheduleItem a = AlarmItem(0, "A");
    ScheduleItem b = AlarmItem(1, "B");
    b.Start = MakeDateTime(2005, 8, 20, 10, 30, 0);
    b.AlarmTime = MakeDateTime(2005, 8, 20, 10, 20, 0);
    ScheduleItem c = AlarmItem(2, "C");
    c.Start = MakeDateTime(2005, 8, 20, 10, 45, 0);
    c.AlarmTime = MakeDateTime(2005, 8, 20, 9, 55, 0);
    Store(a);
    Store(b);
    Store(c);
    ASSERT_EQ(state.AlarmItems.Count(), 3);

    int depth = 0;
    ui.OnMessage = [&](const std::string&) {
        if (depth > 0) return;  // one nested tick is enough
        ++depth;
        dispatcher.Tick();
        --depth;
    };
    TickAt(10, 0);

    // A twice (its box was still open for the nested run), C once.
    EXPECT_EQ(Subjects(), (std::vector<std::string>{"A", "A", "C"}));
    EXPECT_EQ(ui.Messages.size(), 2u);
    EXPECT_EQ(Stored(a).Alarm, NoAlarm);
    EXPECT_EQ(Stored(c).Alarm, NoAlarm);
    // B now stands where A stood; the outer run must not have re-armed it.
    const ScheduleItem storedB = Stored(b);
    EXPECT_EQ(storedB.Alarm, 600);
    EXPECT_EQ(storedB.AlarmTime, b.AlarmTime);
    EXPECT_EQ(state.AlarmItems.Count(), 1);

    ui.OnMessage = nullptr;
    TickAt(10, 20);
    EXPECT_EQ(Subjects().back(), "B");
    EXPECT_EQ(Stored(b).Alarm, NoAlarm);
}

TEST_F(AlarmDispatcherTest, ProgramScanStartsTimedOccurrencesAtTheirStartMinute) {
    const std::string prog = folder.File("prog");
    test::WriteScript(prog, "exit 0\n");
    std::filesystem::create_directory(folder.File("sub"));
    test::WriteBytes(folder.File("doc.txt"), "text");

    ScheduleItem once = AlarmItem(0, "一回");
    once.Alarm = NoAlarm;
    once.Execute = prog + "@" + folder.Path() + "/sub/../doc.txt";
    ScheduleItem daily = Daily(AlarmItem(1, "毎日"), MakeDateTime(2005, 8, 31, 23, 59, 0));
    daily.Alarm = NoAlarm;
    daily.Execute = prog;
    ScheduleItem allDay = AlarmItem(2, "終日");
    allDay.Alarm = NoAlarm;
    allDay.Type = ItemAllDay;
    allDay.Start = MakeDateTime(2005, 8, 20, 10, 0, 0);  // even at a matching time: never started
    allDay.Execute = prog;
    ScheduleItem elsewhere = AlarmItem(3, "別の月");
    elsewhere.Alarm = NoAlarm;
    elsewhere.Start = MakeDateTime(2005, 12, 20, 10, 0, 0);
    elsewhere.End = MakeDateTime(2005, 12, 20, 11, 0, 0);
    elsewhere.Execute = prog;
    Store(once);
    Store(daily);
    Store(allDay);
    Store(elsewhere);

    TickAt(9, 59, 59);
    EXPECT_TRUE(launcher.Calls.empty());
    TickAt(10, 0, 30);
    ASSERT_EQ(launcher.Calls.size(), 2u);
    const std::string realFolder = std::filesystem::canonical(folder.Path()).string();
    for (const auto& call : launcher.Calls) EXPECT_EQ(call.path, realFolder + "/prog");
    const std::vector<std::string> withFile{"prog", realFolder + "/doc.txt"};
    const std::vector<std::string> bare{"prog"};
    EXPECT_TRUE((launcher.Calls[0].argv == withFile && launcher.Calls[1].argv == bare) ||
                (launcher.Calls[0].argv == bare && launcher.Calls[1].argv == withFile));
    TickAt(10, 1);
    EXPECT_EQ(launcher.Calls.size(), 2u);

    // The next day only the repeating item occurs.
    clock.Set(MakeDateTime(2005, 8, 21, 10, 0, 0));
    dispatcher.Tick();
    ASSERT_EQ(launcher.Calls.size(), 3u);
    EXPECT_EQ(launcher.Calls[2].argv, bare);
    EXPECT_TRUE(ui.Messages.empty());
}

TEST_F(AlarmDispatcherTest, ProgramScanSurvivesListsReplacedInsideItsMessageBox) {
    launcher.Answer = [](const RecordingLauncher::Call&) { return ENOENT; };
    for (int i = 0; i < 3; ++i) {
        ScheduleItem item = AlarmItem(i, "p");
        item.Alarm = NoAlarm;
        item.Execute = folder.File("missing");
        Store(item);
    }
    bool nested = false;
    ui.OnMessage = [&](const std::string&) {
        if (nested) return;
        nested = true;
        // An editing flow's rebuild under the running scan, then a tick.
        state.VisibleItems.RemoveAt(0, 2);
        dispatcher.Tick();
    };
    EXPECT_NO_THROW(TickAt(10, 0));
    EXPECT_EQ(ui.Messages.size(), 2u);  // the outer first, the nested one for what was left
}

}  // namespace
}  // namespace vel
