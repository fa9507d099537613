// The local store and the item list rebuild on large tables.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>

#include "app/GlobalState.h"
#include "store/CalendarDb.h"
#include "view/ItemLists.h"

namespace vel {
namespace {

// A private folder, removed with everything in it.
class ScratchFolder {
public:
    ScratchFolder() {
        // mkdtemp overwrites the trailing XXXXXX in the string itself, so the buffer must be
        // writable; a failure throws before path_ is set.
        std::string pattern = (std::filesystem::temp_directory_path() / "velbench-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
        path_ = pattern;
    }
    ~ScratchFolder() {
        std::error_code ignored;
        // The error_code overload keeps the destructor from throwing; a folder that cannot be
        // removed is left behind.
        std::filesystem::remove_all(path_, ignored);
    }
    // Only joins the name to the folder; nothing is created.
    std::string File(const std::string& name) const { return (path_ / name).string(); }

private:
    std::filesystem::path path_;
};

// The fixed "now" for the FixedClock; Fixture also takes the displayed day from it.
const DateTime kNow = MakeDateTime(2005, 8, 15, 9, 0, 0);

// Index of the n-th row: one item a minute, the way they are created.
DateTime IndexOf(int n) { return MakeDate(2003, 1, 1) + TimeSpan::FromSeconds(std::int64_t{n} * 60); }

// The item depends only on n, so rebuilding it from the same n gives the same Index as the stored
// row, which the update and delete benchmarks depend on to find it.
ScheduleItem SampleItem(int n) {
    ScheduleItem item;
    item.Index = IndexOf(n);
    item.Updated = item.Index;
    item.SyncFlag = SyncDone;
    item.Subject = "打ち合わせ " + std::to_string(n);
    item.Place = "第二会議室";
    item.Desc = "議題: 来期の予定について\r\n資料を持参すること";
    item.Color = 0x00C0FFC0;
    item.Type = ItemTimed;
    // Spread over four years around the displayed month.
    item.Start = MakeDate(2003, 8, 1) + MakeSpan(n % 1461, 9 + n % 8, 0, 0);
    // Start hours run 9 to 16 and End is one to three hours later: n = 5 starts at hour 14 and
    // ends at 17.
    item.End = item.Start + MakeSpan(0, 1 + n % 3, 0, 0);
    // Every fourth row has an alarm of 600; the rest have none.
    item.Alarm = n % 4 == 0 ? 600 : NoAlarm;
    item.AlarmTime = item.Start - TimeSpan::FromSeconds(600);
    // Every tenth row repeats weekly across roughly one year from its start day.
    item.RepType = n % 10 == 0 ? RepeatWeekly : RepeatNone;
    item.RepX = 1;
    item.RepY = 2;
    item.RepStart = item.Start.DatePart();
    item.RepEnd = item.RepStart + MakeSpan(365, 23, 59, 0);
    return item;
}

// SQLITE_DONE and SQLITE_ROW count as success so that step results can pass through too; the
// message is read from db.
void Check(int rc, sqlite3* db) {
    if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW) throw std::runtime_error(sqlite3_errmsg(db));
}

// Fills MySelf in one transaction: inserting 100,000 rows one durable write
// at a time would take minutes of set-up.
void FillTable(const std::string& path, int rows) {
    sqlite3* db = nullptr;
    Check(sqlite3_open(path.c_str(), &db), db);
    Check(sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr), db);
    sqlite3_stmt* insert = nullptr;
    // UserID, Private and RepZ are fixed to 0 in the SQL, leaving 17 placeholders; Type, End, Desc
    // and Index are quoted as identifiers.
    Check(sqlite3_prepare_v2(db,
                             "INSERT INTO MySelf (UserID, Subject, Place, \"Type\", Private, Updated, Start, \"End\", "
                             "Alarm, AlarmTime, \"Desc\", Color, RepType, RepX, RepY, RepZ, RepStart, RepEnd, "
                             "\"Index\", SyncFlag) VALUES (0, ?, ?, ?, 0, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 0, ?, ?, ?, ?)",
                             -1, &insert, nullptr),
          db);
    for (int n = 0; n < rows; ++n) {
        const ScheduleItem item = SampleItem(n);
        // Parameter numbers start at 1 and the binds below must follow the column order of the
        // statement.
        int p = 1;
        // SQLITE_TRANSIENT makes SQLite copy the text, because item goes out of scope after each
        // row.
        sqlite3_bind_text(insert, p++, item.Subject.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(insert, p++, item.Place.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_int(insert, p++, item.Type);
        // Date-times are stored as their DayCount, a double.
        sqlite3_bind_double(insert, p++, item.Updated.DayCount());
        sqlite3_bind_double(insert, p++, item.Start.DayCount());
        sqlite3_bind_double(insert, p++, item.End.DayCount());
        sqlite3_bind_int(insert, p++, item.Alarm);
        sqlite3_bind_double(insert, p++, item.AlarmTime.DayCount());
        sqlite3_bind_text(insert, p++, item.Desc.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_int(insert, p++, item.Color);
        sqlite3_bind_int(insert, p++, item.RepType);
        sqlite3_bind_int(insert, p++, item.RepX);
        sqlite3_bind_int(insert, p++, item.RepY);
        sqlite3_bind_double(insert, p++, item.RepStart.DayCount());
        sqlite3_bind_double(insert, p++, item.RepEnd.DayCount());
        sqlite3_bind_double(insert, p++, item.Index.DayCount());
        sqlite3_bind_int(insert, p++, item.SyncFlag);
        Check(sqlite3_step(insert), db);
        // Reset lets the prepared statement run again; every parameter is bound anew on the next
        // row.
        sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    Check(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), db);
    sqlite3_close(db);
}

// A store with `rows` items, open, inside a global state.
struct Fixture {
    // The members are built in declaration order before this body runs, so state already exists
    // when its Db opens the filled file.
    explicit Fixture(int rows) {
        const std::string path = folder.File("bench.mdb");
        {
            // The creating store is closed when this block ends, before FillTable opens the same
            // file directly.
            CalendarDb maker(clock, folder.File("config"));
            maker.CreateNew(path);
        }
        FillTable(path, rows);
        state.Db.OpenExisting(path);
        // Pinning both days to kNow fixes the displayed month for every run.
        state.PeriodDate = kNow.DatePart();
        state.CurrentDate = state.PeriodDate;
    }

    // Declared first so that it is created before state, which uses its paths, and removed only
    // after state is destroyed.
    ScratchFolder folder;
    FixedClock clock{kNow};
    SilentUserInterface ui;
    GlobalState state{clock, ui, folder.File("config")};
};

// The Fixture is built outside the timed loop, so creating and filling the table is not measured.
void BM_Rebuild(benchmark::State& run) {
    const int rows = static_cast<int>(run.range(0));
    Fixture fixture(rows);
    for (auto _ : run) {
        RebuildItemLists(fixture.state);
        // Passing the count to DoNotOptimize keeps the result of the rebuild in use.
        benchmark::DoNotOptimize(fixture.state.VisibleItems.Count());
    }
    // The counters record the list sizes after the last rebuild.
    run.counters["visible"] = fixture.state.VisibleItems.Count();
    run.counters["alarms"] = fixture.state.AlarmItems.Count();
    run.SetComplexityN(rows);
}
// Complexity(oN) fits the timings of the three sizes against a linear cost in rows.
BENCHMARK(BM_Rebuild)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);

// The store's share of a rebuild: reading every row once.
void BM_ReadAllItems(benchmark::State& run) {
    const int rows = static_cast<int>(run.range(0));
    Fixture fixture(rows);
    CalendarDb& db = fixture.state.Db;
    for (auto _ : run) {
        ScheduleItem item;
        int count = 0;
        // FirstItem and NextItem answer nonzero while a row has been read into item.
        for (int more = db.FirstItem(item); more; more = db.NextItem(item)) ++count;
        // A count other than rows marks the run as failed.
        if (count != rows) run.SkipWithError("rows missing");
    }
    run.SetComplexityN(rows);
}
BENCHMARK(BM_ReadAllItems)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);

void BM_UpdateItem(benchmark::State& run) {
    const int rows = static_cast<int>(run.range(0));
    Fixture fixture(rows);
    // Starting in the middle and stepping by 7919 modulo rows spreads the updates over the table:
    // 50000, 57919, 65838 for 100,000 rows.
    int n = rows / 2;
    for (auto _ : run) {
        ScheduleItem item = SampleItem(n);
        item.Subject = "変更済み";
        // Anything other than exactly one changed row counts as not found.
        if (fixture.state.Db.UpdateItem(item) != 1) run.SkipWithError("row not found");
        n = (n + 7919) % rows;
    }
}
BENCHMARK(BM_UpdateItem)->Arg(100000)->Unit(benchmark::kMicrosecond);

void BM_MarkItemDeleted(benchmark::State& run) {
    const int rows = static_cast<int>(run.range(0));
    Fixture fixture(rows);
    int n = rows / 3;
    for (auto _ : run) {
        if (fixture.state.Db.MarkItemDeleted(SampleItem(n)) != 1) run.SkipWithError("row not found");
        n = (n + 7919) % rows;
    }
}
BENCHMARK(BM_MarkItemDeleted)->Arg(100000)->Unit(benchmark::kMicrosecond);

void BM_InsertItem(benchmark::State& run) {
    const int rows = static_cast<int>(run.range(0));
    Fixture fixture(rows);
    // n starts past the filled rows, so each new item's Index lies after all existing ones; the
    // table grows with every iteration.
    int n = rows;
    for (auto _ : run) fixture.state.Db.InsertItem(SampleItem(n++));
}
BENCHMARK(BM_InsertItem)->Arg(100000)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace vel
