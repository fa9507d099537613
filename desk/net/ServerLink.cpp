#include "net/ServerLink.h"

#include <utility>
#include <vector>

#include "app/GlobalState.h"
#include "store/CalendarDb.h"
#include "view/ItemLists.h"

namespace vel {

namespace {

constexpr const char* kOnline = "Online";
constexpr const char* kOffline = "Offline";
constexpr std::int64_t kRetryDelaySeconds = 300;

// Server name or user name that counts as not filled in.
bool IsBlank(const std::string& text) { return text.empty() || text == " "; }

// Two Updated values this far apart or closer are the same version.
TimeSpan Tolerance() { return MakeSpan(0, 0, 0, 10); }

// The item writes of one phase in one commit; undone unless kept.
class ItemBatch {
public:
    explicit ItemBatch(CalendarDb& db) : db_(db) { db_.BeginItemBatch(); }
    ~ItemBatch() {
        if (done_) return;
        try {
            db_.EndItemBatch(false);
        } catch (const StoreError&) {
            // The engine has dropped the batch by itself.
        }
    }
    ItemBatch(const ItemBatch&) = delete;
    ItemBatch& operator=(const ItemBatch&) = delete;

    void Keep() {
        db_.EndItemBatch(true);
        done_ = true;
    }

private:
    CalendarDb& db_;
    bool done_ = false;
};

}  // namespace

ServerLink::ServerLink(GlobalState& state) : state_(state) {}

ServerLink::~ServerLink() = default;

WireStream& ServerLink::Stream() {
    if (!stream_) throw WireError("not connected");
    return *stream_;
}

int ServerLink::Connect() {
    stream_.reset();
    UserInterface& ui = *state_.Ui;
    if (IsBlank(state_.ServerName) || IsBlank(state_.UserName) || state_.ServerPort == 0) {
        ui.ShowConnectionState(kOffline);
        return 0;
    }
    const DateTime now = state_.Now();
    if (state_.Online == 0) {
        const TimeSpan sinceFailure = now - state_.LastConnectFailure;
        if (sinceFailure.IsValid() && sinceFailure.TotalSeconds() < kRetryDelaySeconds) {
            ui.ShowConnectionState(kOffline);
            return 0;
        }
    }
    const int fd = ConnectTcp(state_.ServerName, state_.ServerPort, ConnectTimeout);
    if (fd >= 0) {
        stream_ = std::make_unique<WireStream>(fd, IoTimeout);
        if (state_.Online == 0) ui.ShowConnectionState(kOnline);
        state_.Online = 1;
        return 1;
    }
    if (state_.Online == 1) ui.ShowConnectionState(kOffline);
    state_.Online = 0;
    state_.LastConnectFailure = state_.Now();
    return 0;
}

int ServerLink::Disconnect() {
    stream_.reset();
    return 1;
}

int ServerLink::Login(const std::string& userName) {
    WireStream& s = Stream();
    s.WriteLine(userName);
    s.WriteLine(state_.Password);
    s.Flush();
    const int result = s.ReadInt32();
    const WireDateTime serverClock = s.ReadWireDateTime();
    // The day count is taken whatever the status the server sent with it; a
    // count no calendar holds leaves the clocks taken as equal.
    const DateTime server = DateTime::FromDayCount(serverClock.DayCount, DateTime::Valid);
    const TimeSpan offset = state_.Now() - server;
    state_.ServerClockOffset = offset.IsValid() ? offset : TimeSpan();
    return result;
}

int ServerLink::WriteItem(const ScheduleItem& item) {
    WireStream& s = Stream();
    s.WriteItemFrame(item);
    s.Flush();
    return 1;
}

int ServerLink::ReadItem(ScheduleItem& item) {
    Stream().ReadItemFrame(item);
    return 1;
}

ServerLink::Opened ServerLink::Open(const std::string& userName) {
    if (!Connect()) return Opened::Unreachable;
    const int result = Login(userName);
    if (result == LoginBadPassword || result == LoginUnknownUser) {
        Disconnect();
        state_.Ui->ShowMessage(result == LoginBadPassword ? "パスワードが間違っています。" : "指定のユーザが存在しません。");
        return Opened::Refused;
    }
    return Opened::Connected;
}

// ---- Synchronisation ----

int ServerLink::Synchronize() {
    ServerSettings settings;
    state_.Db.LoadSettings(settings);
    const DateTime since = settings.LastUpdate;

    const Phase download = Download(since);
    if (download == Phase::Refused) return 0;
    // A download cut short is not followed by an upload: nothing is stamped,
    // so the next synchronisation asks again from the same moment.
    if (download != Phase::Failed) {
        const Phase upload = Upload(since);
        if (upload == Phase::Refused) return 0;
        if (upload == Phase::Done) state_.Db.StampLastUpdate();
    }
    RebuildItemLists(state_);
    return 1;
}

ServerLink::Phase ServerLink::OpenPhase() {
    switch (Open(state_.UserName)) {
    case Opened::Unreachable:
        return Phase::Unreachable;
    case Opened::Refused:
        return Phase::Refused;
    case Opened::Connected:
        break;
    }
    return Phase::Done;  // connected and logged in: the phase goes on
}

ServerLink::Phase ServerLink::Download(const DateTime& since) {
    try {
        if (const Phase opened = OpenPhase(); opened != Phase::Done) return opened;
        WireStream& s = Stream();
        s.WriteInt32(CmdDownloadChanges);
        s.WriteDateTime(since);
        s.Flush();
        // One received item, reused frame after frame: a field missing from a
        // frame keeps the value of the one before. Each item is stored only
        // once its frame has been read whole.
        ScheduleItem received;
        ItemBatch batch(state_.Db);
        try {
            for (;;) {
                ReadItem(received);
                if (received.SyncFlag == SyncEndOfList) break;
                MergeReceived(received);
            }
        } catch (const WireError&) {
            batch.Keep();  // the items that arrived whole stay
            throw;
        }
        batch.Keep();
        Disconnect();
        return Phase::Done;
    } catch (const WireError&) {
        Disconnect();
        return Phase::Failed;
    }
}

void ServerLink::MergeReceived(ScheduleItem& received) {
    CalendarDb& db = state_.Db;
    const DateTime serverUpdated = received.Updated + state_.ServerClockOffset;
    ScheduleItem local;
    if (db.FindItem(received.Index, local)) {
        if (serverUpdated - local.Updated > Tolerance()) {
            // The server's copy is newer: the row takes it, SyncFlag as received.
            received.Updated = serverUpdated;
            db.UpdateItem(received);
        } else if (local.Updated - serverUpdated > Tolerance()) {
            // The local copy is newer: it goes up with the upload, unless deleted.
            if (local.SyncFlag != SyncDeleted) {
                local.SyncFlag = SyncLocalNewer;
                db.UpdateItem(local);
            }
        }
        return;
    }
    if (received.SyncFlag == SyncDeleted) return;
    received.SyncFlag = SyncDone;
    received.Updated = serverUpdated;
    db.InsertItem(received);
}

ServerLink::Phase ServerLink::Upload(const DateTime& since) {
    try {
        if (const Phase opened = OpenPhase(); opened != Phase::Done) return opened;
        WireStream& s = Stream();
        s.WriteInt32(CmdUploadChanges);
        s.WriteDateTime(since);
        s.Flush();
        // Rows sent as pending or newer become "in step" only once the whole
        // upload has gone out, so a failed upload leaves them to be sent again.
        std::vector<ScheduleItem> sent;
        CalendarDb& db = state_.Db;
        ScheduleItem row;
        for (int more = db.FirstItem(row); more; more = db.NextItem(row)) {
            if (row.SyncFlag != SyncPending && row.SyncFlag != SyncLocalNewer && row.SyncFlag != SyncDeleted) {
                continue;
            }
            ScheduleItem frame = row;
            frame.Updated = row.Updated - state_.ServerClockOffset;
            if (row.SyncFlag != SyncDeleted) {
                frame.SyncFlag = SyncDone;
                row.SyncFlag = SyncDone;
                sent.push_back(row);
            }
            WriteItem(frame);
        }
        ScheduleItem end;
        end.SyncFlag = SyncEndOfList;
        WriteItem(end);
        Disconnect();
        if (!sent.empty()) {
            ItemBatch batch(db);
            for (const ScheduleItem& item : sent) db.UpdateItem(item);
            batch.Keep();
        }
        return Phase::Done;
    } catch (const WireError&) {
        Disconnect();
        return Phase::Failed;
    }
}

// ---- Single items ----

int ServerLink::SendOneItem(ServerCommand command, const std::string& userName, ScheduleItem& item) {
    const DateTime localUpdated = item.Updated;
    try {
        if (Open(userName) != Opened::Connected) return 0;
        WireStream& s = Stream();
        s.WriteInt32(command);
        s.Flush();
        // Updated travels in server time and is local time again on every path.
        item.Updated = localUpdated - state_.ServerClockOffset;
        WriteItem(item);
        item.Updated = localUpdated;
        const int reply = s.ReadInt32();
        Disconnect();
        if (reply != 1) {
            state_.Ui->ShowMessage("サーバーでデータ処理に失敗しました。" + state_.ServerName);
            return 0;
        }
        return 1;
    } catch (const WireError&) {
        item.Updated = localUpdated;
        Disconnect();
        return 0;
    }
}

int ServerLink::AddItem(ScheduleItem& item) { return SendOneItem(CmdAddItem, state_.UserName, item); }
int ServerLink::ChangeItem(ScheduleItem& item) { return SendOneItem(CmdChangeItem, state_.UserName, item); }
int ServerLink::DeleteItem(ScheduleItem& item) { return SendOneItem(CmdDeleteItem, state_.UserName, item); }

int ServerLink::AddItemAs(const std::string& userName, ScheduleItem& item) {
    return SendOneItem(CmdAddItem, userName, item);
}
int ServerLink::ChangeItemAs(const std::string& userName, ScheduleItem& item) {
    return SendOneItem(CmdChangeItem, userName, item);
}
int ServerLink::DeleteItemAs(const std::string& userName, ScheduleItem& item) {
    return SendOneItem(CmdDeleteItem, userName, item);
}

// ---- Other users ----

bool ServerLink::FetchUsers(UserEntryList& users) {
    try {
        if (Open(state_.UserName) != Opened::Connected) return false;
        WireStream& s = Stream();
        s.WriteInt32(CmdListUsers);
        s.Flush();
        const std::int32_t count = s.ReadInt32();
        // Filled aside, so that a reply cut short leaves the caller's list as it was.
        UserEntryList received;
        for (std::int32_t i = 0; i < count; ++i) {
            UserEntry entry;
            entry.UserID = s.ReadInt32();
            entry.UserName = s.ReadLine();
            entry.DisplayName = s.ReadLine();
            entry.MayAddItems = s.ReadInt32();
            received.Append(std::move(entry));
        }
        Disconnect();
        users = std::move(received);
        return true;
    } catch (const WireError&) {
        Disconnect();
        return false;
    }
}

void ServerLink::FetchOtherItems(const UserEntryList& referenceUsers, const DateTime& day, ItemList& otherItems) {
    if (state_.OtherUsersStale != 1) return;
    otherItems.RemoveAll();
    for (const UserEntry& user : referenceUsers) {
        try {
            const Opened opened = Open(state_.UserName);
            if (opened == Opened::Refused) return;
            if (opened == Opened::Unreachable) continue;
            WireStream& s = Stream();
            s.WriteInt32(CmdUserItems);
            s.WriteLine(user.UserName);
            s.WriteDateTime(day);
            s.Flush();
            // This user's items are shown only when the whole list arrived.
            ItemList received;
            ScheduleItem scratch;
            for (;;) {
                ReadItem(scratch);
                if (scratch.SyncFlag == SyncEndOfList) break;
                ScheduleItem copy = scratch;
                copy.UserID = user.UserID;
                copy.ClearCellRects();
                received.Append(std::move(copy));
            }
            Disconnect();
            for (ScheduleItem& item : received) otherItems.Append(std::move(item));
        } catch (const WireError&) {
            Disconnect();
        }
    }
    state_.OtherUsersStale = 0;
}

}  // namespace vel
