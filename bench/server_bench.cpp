// The schedule server under load, over loopback, with real VelDesk stores.
// Target: 50 clients synchronising 1,000 items each at once, with no error.

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "PasswordHash.h"
#include "ScheduleServer.h"
#include "ServerStore.h"
#include "app/GlobalState.h"
#include "net/ServerLink.h"

namespace vel {
namespace {

// Accounts user0 to user49, one per client thread.
constexpr int kClients = 50;
constexpr int kItems = 1000;

// A unique folder under the system temp directory, removed with all its contents on destruction;
// the whole run aborts when it cannot be created.
class TempFolder {
public:
    TempFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "velserver-bench-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) std::abort();
        path_ = pattern;
    }
    ~TempFolder() { std::filesystem::remove_all(path_); }
    // File("") yields the folder itself with a trailing separator, which the template setup uses
    // as the state's folder.
    std::string File(const std::string& name) const { return (path_ / name).string(); }

private:
    std::filesystem::path path_;
};

ScheduleItem BenchItem(int client, int n, const DateTime& now) {
    ScheduleItem item;
    // Index steps back 30 days, then 10,000 s per client and 1 s per item, so clients' keys stay
    // apart while n is below 10,000.
    item.Index = now - TimeSpan::FromSeconds(86400LL * 30 + client * 10000LL + n);
    item.Updated = item.Index;
    // Pending rows are what the first synchronisation round uploads.
    item.SyncFlag = SyncPending;
    item.Subject = "定例の打ち合わせ " + std::to_string(n);
    item.Place = "会議室";
    item.Desc = "議題: 進捗の確認と次の予定";
    item.Start = item.Index + TimeSpan::FromSeconds(86400);
    item.End = item.Start + TimeSpan::FromSeconds(3600);
    item.Alarm = 600;
    item.AlarmTime = item.Start - TimeSpan::FromSeconds(600);
    return item;
}

struct Client {
    // Opens a copy of the template store.
    Client(const Clock& clock, const std::string& folder, const std::string& user, int port,
           const std::string& templateStore)
        : state(clock, ui, folder) {
        // copy_file fails when the target exists, so every client needs its own fresh folder; all
        // start from the same 1,000 pending rows.
        const std::string path = folder + "/" + user + ".mdb";
        std::filesystem::copy_file(templateStore, path);
        state.Db.OpenExisting(path);
        state.UserName = user;
        state.Password = "pw-" + user;
        state.ServerName = "127.0.0.1";
        state.ServerPort = port;
        state.PeriodDate = state.CurrentDate = clock.Now().DatePart();
    }
    // Any message box is an error.
    struct Ui final : UserInterface {
        // Atomic because the message is counted on the client's synchronisation thread and read on
        // the main thread afterwards.
        void ShowMessage(const std::string&) override { ++messages; }
        void ShowConnectionState(const std::string&) override {}
        void SetWaitCursor(bool) override {}
        std::atomic<int> messages{0};
    } ui;
    // ui is declared before state, so it is already constructed when state is built with a
    // reference to it; swapping the two members would break that.
    GlobalState state;
};

// A server over a fresh database with users user0..user49, cheap hashes.
std::unique_ptr<ScheduleServer> StartServer(const TempFolder& folder, const Clock& clock) {
    ServerOptions options;
    options.DbPath = folder.File("server.db");
    options.Log = [](const std::string&) {};
    {
        ServerStore store(options.DbPath);
        for (int c = 0; c < kClients; ++c) {
            const std::string user = "user" + std::to_string(c);
            // Passwords are "pw-" plus the user name, as Client sets them; the minimum hash cost
            // keeps login checks from dominating the timing.
            store.AddUser(user, user, HashPassword("pw-" + user, HashCost::Minimum));
        }
    }
    auto server = std::make_unique<ScheduleServer>(options, clock);
    // The server is listening and started before it is returned, so callers can read Port() at
    // once.
    server->Listen();
    server->Start();
    return server;
}

// Polls every millisecond until the server reports no open connection.
void WaitIdle(ScheduleServer& server) {
    // The last uploads are applied as their connections end.
    while (server.ActiveConnections() > 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

// Every client uploads its 1,000 pending items, all at once; then every
// client synchronises again and receives its items back (the 10-minute margin
// makes the server resend them) while the store checks them against its rows.
// Each client's store writes every row it marks in step, so the upload round
// also measures 50,000 store updates on the one disk all clients share here.
void BM_FiftyClientsSyncThousandItemsEach(benchmark::State& bench) {
    SystemClock clock;
    const DateTime now = clock.Now();
    TempFolder templateFolder;
    const std::string templateStore = templateFolder.File("template.mdb");
    {
        SilentUserInterface ui;
        GlobalState state(clock, ui, templateFolder.File(""));
        state.Db.CreateNew(templateStore);
        for (int n = 0; n < kItems; ++n) state.Db.InsertItem(BenchItem(0, n, now));
        state.Db.CloseAll();
    }
    // Each iteration gets a new server database and fresh copies of the template for all 50
    // clients.
    for (auto _ : bench) {
        TempFolder folder;
        auto server = StartServer(folder, clock);
        std::vector<std::unique_ptr<Client>> clients;
        for (int c = 0; c < kClients; ++c) {
            const std::string sub = folder.File("c" + std::to_string(c));
            std::filesystem::create_directories(sub);
            clients.push_back(
                std::make_unique<Client>(clock, sub, "user" + std::to_string(c), server->Port(), templateStore));
        }

        std::atomic<int> failures{0};
        // One round: every client synchronises on its own thread, timed from the first thread
        // start until the server has no connection left.
        auto round = [&] {
            std::vector<std::thread> threads;
            const auto start = std::chrono::steady_clock::now();
            for (auto& client : clients) {
                // Each thread holds a reference to one unique_ptr in clients, so clients must not
                // change size while a round runs.
                threads.emplace_back([&client, &failures] {
                    ServerLink link(client->state);
                    // Success needs Synchronize to answer 1 and the state to end up Online.
                    if (link.Synchronize() != 1 || client->state.Online != 1) {
                        std::fprintf(stderr, "%s: synchronisation failed\n", client->state.UserName.c_str());
                        ++failures;
                    }
                });
            }
            for (auto& t : threads) t.join();
            // Joining the threads is not enough: the round also waits for the server to finish the
            // work of the closed connections.
            WaitIdle(*server);
            return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        };
        // The first round uploads the pending rows; the second starts only after the server is
        // idle, so each client gets its 1,000 items back.
        const double upload = round();
        const double download = round();
        // Manual time leaves out the setup before the rounds and the checks after them.
        bench.SetIterationTime(upload + download);
        bench.counters["upload_round_s"] = upload;
        bench.counters["download_round_s"] = download;

        // A separate store is opened on the server's database after both rounds to count each
        // user's items.
        ServerStore store(folder.File("server.db"));
        for (int c = 0; c < kClients; ++c) {
            const auto owner = store.FindUser("user" + std::to_string(c));
            const std::size_t onServer = store.ItemsStampedSince(owner->UserID, std::nullopt).size();
            ScheduleItem row;
            int rows = 0;
            int inStep = 0;
            for (int more = clients[c]->state.Db.FirstItem(row); more; more = clients[c]->state.Db.NextItem(row)) {
                // inStep counts rows back in the SyncDone state.
                inStep += row.SyncFlag == SyncDone;
                ++rows;
            }
            // A client passes only with no message, 1,000 items on the server, 1,000 rows and all
            // 1,000 in step.
            if (clients[c]->ui.messages > 0 || onServer != kItems || rows != kItems || inStep != kItems) {
                std::fprintf(stderr, "client %d: %d messages, %zu items on the server, %d rows, %d in step\n", c,
                             clients[c]->ui.messages.load(), onServer, rows, inStep);
                ++failures;
            }
        }
        bench.counters["errors"] = failures.load();
        if (failures > 0) bench.SkipWithError("some synchronisations failed");
        // Clients go first; the server and then the folder are destroyed at the end of the
        // iteration, in reverse order of declaration.
        clients.clear();
    }
}
// Two iterations, each timed by the SetIterationTime call.
BENCHMARK(BM_FiftyClientsSyncThousandItemsEach)->Unit(benchmark::kMillisecond)->Iterations(2)->UseManualTime();

// The server alone: 50 wire-level clients at once, each uploading 1,000 items
// and then downloading them again.
void BM_FiftyWireClientsThousandItemsEach(benchmark::State& bench) {
    SystemClock clock;
    const DateTime now = clock.Now();
    std::vector<ScheduleItem> items;
    for (int n = 0; n < kItems; ++n) {
        items.push_back(BenchItem(0, n, now));
        // Every user uploads these same 1,000 items, sent as SyncDone; the SyncEndOfList item
        // closes each upload.
        items.back().SyncFlag = SyncDone;
    }
    ScheduleItem end;
    end.SyncFlag = SyncEndOfList;
    for (auto _ : bench) {
        TempFolder folder;
        auto server = StartServer(folder, clock);
        std::atomic<int> failures{0};
        // Logs in as user c and writes the command with the current time; answers null when the
        // connection or the login fails. The command is not flushed here, so the caller's Flush
        // sends it together with what follows.
        auto session = [&](int c, std::int32_t command) -> std::unique_ptr<WireStream> {
            const int fd = ConnectTcp("127.0.0.1", server->Port(), std::chrono::seconds(5));
            if (fd < 0) return nullptr;
            auto wire = std::make_unique<WireStream>(fd, std::chrono::seconds(60));
            const std::string user = "user" + std::to_string(c);
            wire->WriteLine(user);
            wire->WriteLine("pw-" + user);
            wire->Flush();
            // A reply of zero or less is a refused login; otherwise the date after it is read and
            // dropped.
            if (wire->ReadInt32() <= 0) return nullptr;
            wire->ReadDateTime();
            wire->WriteInt32(command);
            wire->WriteDateTime(now);
            return wire;
        };
        std::vector<std::thread> threads;
        const auto start = std::chrono::steady_clock::now();
        for (int c = 0; c < kClients; ++c) {
            threads.emplace_back([&, c] {
                try {
                    auto up = session(c, CmdUploadChanges);
                    if (!up) throw WireError("login");
                    for (const ScheduleItem& item : items) up->WriteItemFrame(item);
                    up->WriteItemFrame(end);
                    up->Flush();
                } catch (const WireError&) {
                    ++failures;
                }
            });
        }
        for (auto& t : threads) t.join();
        // Uploads count as done only when the server has no connection left, so the download round
        // sees every item.
        WaitIdle(*server);
        const auto uploaded = std::chrono::steady_clock::now();
        threads.clear();
        for (int c = 0; c < kClients; ++c) {
            threads.emplace_back([&, c] {
                try {
                    auto down = session(c, CmdDownloadChanges);
                    if (!down) throw WireError("login");
                    // Sends the command, which session left unflushed.
                    down->Flush();
                    int received = 0;
                    ScheduleItem item;
                    // Counts the frames before the SyncEndOfList marker; each user must receive
                    // exactly its 1,000 items.
                    for (down->ReadItemFrame(item); item.SyncFlag != SyncEndOfList; down->ReadItemFrame(item)) {
                        ++received;
                    }
                    if (received != kItems) ++failures;
                } catch (const WireError&) {
                    ++failures;
                }
            });
        }
        for (auto& t : threads) t.join();
        const auto done = std::chrono::steady_clock::now();
        // The iteration time covers both rounds; the counters split it at the moment the uploads
        // finished.
        bench.SetIterationTime(std::chrono::duration<double>(done - start).count());
        bench.counters["upload_round_s"] = std::chrono::duration<double>(uploaded - start).count();
        bench.counters["download_round_s"] = std::chrono::duration<double>(done - uploaded).count();
        bench.counters["errors"] = failures.load();
        if (failures > 0) bench.SkipWithError("some exchanges failed");
    }
}
BENCHMARK(BM_FiftyWireClientsThousandItemsEach)->Unit(benchmark::kMillisecond)->Iterations(3)->UseManualTime();

// 50 logins at once for 10 accounts; answers the failures.
int FiftyLogins(int port) {
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int c = 0; c < kClients; ++c) {
        threads.emplace_back([&, c] {
            // Client c logs in as user c % 10, so each of the 10 accounts gets five logins at
            // once.
            const int u = c % 10;
            const int fd = ConnectTcp("127.0.0.1", port, std::chrono::seconds(5));
            if (fd < 0) {
                ++failures;
                return;
            }
            try {
                WireStream wire(fd, std::chrono::seconds(60));
                wire.WriteLine("user" + std::to_string(u));
                // The password "pw" plus the number matches the hash stored for that account.
                wire.WriteLine("pw" + std::to_string(u));
                wire.Flush();
                // A reply of zero or less counts as a failure, and the date after it is still
                // read.
                if (wire.ReadInt32() <= 0) ++failures;
                wire.ReadDateTime();
            } catch (const WireError&) {
                ++failures;
            }
        });
    }
    for (auto& t : threads) t.join();
    return failures.load();
}

// Logins against accounts hashed at libsodium's interactive cost (64 MiB per
// check): with nothing remembered (a fresh server each time, arg 1), and with
// the earlier matches remembered (arg 0).
void BM_FiftyLoginsInteractiveHashes(benchmark::State& bench) {
    // Arg 1 restarts the server before each iteration; arg 0 keeps one server for all iterations.
    const bool cold = bench.range(0) == 1;
    SystemClock clock;
    TempFolder folder;
    ServerOptions options;
    options.DbPath = folder.File("server.db");
    options.Log = [](const std::string&) {};
    {
        ServerStore store(options.DbPath);
        for (int u = 0; u < 10; ++u) {
            // HashPassword is called with no cost here, unlike the minimum cost in StartServer.
            store.AddUser("user" + std::to_string(u), "", HashPassword("pw" + std::to_string(u)));
        }
    }
    auto server = std::make_unique<ScheduleServer>(options, clock);
    server->Listen();
    server->Start();
    // In the warm case one untimed batch of logins runs first, so the timed batches meet accounts
    // that have already logged in.
    if (!cold && FiftyLogins(server->Port()) > 0) bench.SkipWithError("logins failed");
    int failures = 0;
    for (auto _ : bench) {
        if (cold) {
            // The old server is destroyed before the new one is created, so at most one runs at a
            // time.
            server.reset();
            server = std::make_unique<ScheduleServer>(options, clock);
            server->Listen();
            server->Start();
        }
        // Only the logins are timed, not the restart before them.
        const auto start = std::chrono::steady_clock::now();
        failures += FiftyLogins(server->Port());
        bench.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    // Failures add up over all iterations, so any failed login marks the whole benchmark.
    bench.counters["errors"] = failures;
    if (failures > 0) bench.SkipWithError("logins failed");
}
// Each argument runs three iterations, timed by SetIterationTime.
BENCHMARK(BM_FiftyLoginsInteractiveHashes)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(3)->UseManualTime();

}  // namespace
}  // namespace vel
