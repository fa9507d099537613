// Synchronisation speed: a download of 10,000 items into a store that holds
// 10,000 rows, over loopback from an in-process stand-in server.
// Target: under 3 seconds for the whole synchronisation.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "../tests/net/ScriptedPeer.h"
#include "app/GlobalState.h"
#include "net/ServerLink.h"

namespace vel {
namespace {

// Rows stored before the download; half of it is also the offset that splits the received items
// into updates and new ones.
constexpr int kRows = 10000;

ScheduleItem BenchItem(int n, const DateTime& updated, const char* subject) {
    ScheduleItem item;
    // Index moves one minute per n from a fixed base, so the same n on both sides names the same
    // item.
    item.Index = MakeDateTime(2005, 1, 1, 0, 0, 0) + TimeSpan::FromSeconds(n * 60LL);
    item.SyncFlag = SyncDone;
    item.Updated = updated;
    item.Subject = subject;
    item.Place = "会議室";
    item.Desc = "定例の打ち合わせ";
    item.Start = item.Index + TimeSpan::FromSeconds(86400);
    item.End = item.Start + TimeSpan::FromSeconds(3600);
    item.Alarm = 600;
    item.AlarmTime = item.Start - TimeSpan::FromSeconds(600);
    return item;
}

// Half of the received items are newer copies of stored rows, half are new.
void BM_DownloadTenThousandIntoTenThousand(benchmark::State& bench) {
    const DateTime now = MakeDateTime(2005, 8, 15, 12, 0, 0);
    const DateTime stored = MakeDateTime(2005, 8, 1, 9, 0, 0);
    const DateTime newer = MakeDateTime(2005, 8, 10, 9, 0, 0);
    std::string download = nettest::LoginReply(1, now);
    // n runs from 5000 to 14999: 5000 to 9999 match stored rows with a later Updated, 10000 to
    // 14999 are new, so 15000 rows should remain.
    for (int n = kRows / 2; n < kRows + kRows / 2; ++n) download += nettest::Frame(BenchItem(n, newer, "server"));
    download += nettest::EndFrame();

    for (auto _ : bench) {
        // Building the folder, the 10,000-row store and the peer stays outside the measured time.
        bench.PauseTiming();
        std::string folderPattern = (std::filesystem::temp_directory_path() / "velbench-XXXXXX").string();
        // mkdtemp replaces the XXXXXX in place, so the pattern string then names the created
        // folder.
        if (!::mkdtemp(folderPattern.data())) std::abort();
        const std::filesystem::path folder = folderPattern;
        FixedClock clock(now);
        SilentUserInterface ui;
        auto state = std::make_unique<GlobalState>(clock, ui, folder.string());
        state->Db.CreateNew((folder / "bench.mdb").string());
        for (int n = 0; n < kRows; ++n) state->Db.InsertItem(BenchItem(n, stored, "local"));
        state->UserName = "bench";
        state->Password = "pw";
        state->ServerName = "127.0.0.1";
        // Two scripted exchanges, matching the two received entries the check after the
        // synchronisation requires.
        nettest::ScriptedPeer peer({{download}, {nettest::LoginReply(1, now)}});
        state->ServerPort = peer.Port();
        bench.ResumeTiming();

        ServerLink link(*state);
        const int result = link.Synchronize();

        bench.PauseTiming();
        if (result != 1 || peer.Received().size() != 2) bench.SkipWithError("synchronisation failed");
        int rows = 0;
        ScheduleItem row;
        // FirstItem and NextItem answer nonzero while a row was read, so this counts every stored
        // row.
        for (int more = state->Db.FirstItem(row); more; more = state->Db.NextItem(row)) ++rows;
        if (rows != kRows + kRows / 2) bench.SkipWithError("unexpected row count");
        // The state and its store are destroyed before the folder holding the store file is
        // removed.
        state.reset();
        std::filesystem::remove_all(folder);
        bench.ResumeTiming();
    }
}
// Three fixed iterations timed by wall clock, since much of the work is waiting on the socket.
BENCHMARK(BM_DownloadTenThousandIntoTenThousand)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace
}  // namespace vel
