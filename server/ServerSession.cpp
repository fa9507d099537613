/*
 * Serves one connection. It reads a user name and password, checks them, and answers with the
 * result and the server time. It then reads one command code and hands it to a handler. The store
 * is opened once the credentials have arrived and stays in store_ for the rest of the session.
 * Each handler builds a ServerSchedule over that store, with an owner and a server-clock second
 * read at that moment. A session marked Delegated may only add, change or delete items. NextStep
 * runs before each read or write phase, so the caller can time every step.
 */
#include "ServerSession.h"

#include <sodium.h>

#include <algorithm>
#include <vector>

#include "ServerSchedule.h"
#include "net/ItemText.h"

namespace vel {

namespace {

// What an item held for an upload costs besides its text.
constexpr std::size_t kItemOverhead = sizeof(ScheduleItem);

// Clears a password before its memory goes back to the heap.
struct Wipe {
    // Holds only a reference, so the string must outlive the Wipe. Run declares the Wipe right
    // after the password, so it is destroyed first.
    std::string& text;
    ~Wipe() {
        // sodium_memzero is used because the compiler cannot drop its writes, even into memory
        // that is about to be freed.
        if (!text.empty()) sodium_memzero(text.data(), text.size());
    }
};

// A name from the wire as it may go into the log: control characters
// (a forged line break, say) become "?".
std::string Printable(std::string text) {
    for (char& c : text) {
        // Bytes from 0x80 upward are kept, so multi-byte UTF-8 names pass through whole.
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
    }
    // The quotes make an empty name, or leading and trailing spaces, visible in the log.
    return '"' + text + '"';
}

}  // namespace

ServerSession::ServerSession(const SessionContext& context, WireStream& wire, std::string peer,
                             std::function<void()> nextStep)
    : context_(context), wire_(wire), peer_(std::move(peer)), nextStep_(std::move(nextStep)) {}

void ServerSession::NextStep() const {
    if (nextStep_) nextStep_();
}

void ServerSession::Log(const std::string& message) const {
    if (context_.Log) context_.Log(peer_ + ": " + message);
}

void ServerSession::Run() {
    NextStep();
    const std::string userName = wire_.ReadLine();
    std::string password = wire_.ReadLine();
    Wipe wipe{password};

    NextStep();  // the server's turn: the password check
    // The shared WriteLock serialises this session's write transactions with those of every other
    // session that uses the same context.
    store_ = std::make_unique<ServerStore>(context_.DbPath, context_.WriteLock);
    login_ = context_.Logins->Check(*store_, userName, password);
    // The result and the server time are sent for every login, refused or not, before Run returns.
    wire_.WriteInt32(login_.Result);
    wire_.WriteDateTime(context_.ServerClock->Now());
    wire_.Flush();
    if (login_.Result == LoginUnknownUser) {
        Log("login refused: unknown user " + Printable(userName));
        return;
    }
    if (login_.Result == LoginBadPassword) {
        Log("login refused: wrong password for " + Printable(userName));
        return;
    }
    if (login_.Delegated) {
        Log("login " + Printable(login_.GrantHolder) + " acting for " + Printable(userName));
    } else {
        Log("login " + Printable(userName));
    }

    NextStep();  // the password check may have taken its time
    const std::int32_t command = wire_.ReadInt32();
    const bool itemCommand = command == CmdAddItem || command == CmdChangeItem || command == CmdDeleteItem;
    // Only the three item commands get through for a delegated login. Their handlers write to the
    // schedule of login_.Account.UserID.
    if (login_.Delegated && !itemCommand) {
        Log("command " + std::to_string(command) + " refused to a session acting for another user");
        return;
    }
    switch (command) {
    case CmdAddItem:
    case CmdChangeItem:
    case CmdDeleteItem:
        AddChangeDelete(command);
        break;
    case CmdUploadChanges:
        Upload();
        break;
    case CmdDownloadChanges:
        Download();
        break;
    case CmdListUsers:
        ListUsers();
        break;
    case CmdUserItems:
        UserItems();
        break;
    default:
        // An unknown command is only logged; nothing is written back before Run returns.
        Log("unknown command " + std::to_string(command));
        break;
    }
}

ScheduleItem ServerSession::ReadItem() {
    // A frame without these keys must not pass for an item of 1899-12-30.
    ScheduleItem item;
    item.Index = DateTime::MakeInvalid();
    item.Updated = DateTime::MakeInvalid();
    wire_.ReadItemFrame(item);
    return item;
}

void ServerSession::WriteEndFrame() {
    ScheduleItem end;
    end.SyncFlag = SyncEndOfList;
    wire_.WriteItemFrame(end);
}

void ServerSession::AddChangeDelete(std::int32_t command) {
    const ScheduleItem item = ReadItem();
    // The stamp is read after the item frame has arrived, not at login.
    ServerSchedule schedule(*store_, login_.Account.UserID, context_.ServerClock->Now().Seconds());
    bool ok = false;
    if (command == CmdAddItem) {
        ok = schedule.Add(item);
    } else if (command == CmdChangeItem) {
        ok = schedule.Change(item);
    } else {
        ok = schedule.Delete(item);
    }
    // A Change that loses to a newer server copy answers 0, even though that copy was restamped
    // for the next download.
    wire_.WriteInt32(ok ? 1 : 0);
    wire_.Flush();
    if (!ok) Log("command " + std::to_string(command) + " not taken");
}

void ServerSession::Upload() {
    wire_.ReadDateTime();  // the client's last update: every received item is weighed on its own
    std::vector<ScheduleItem> items;
    std::size_t held = 0;
    for (;;) {
        NextStep();
        const std::string text = wire_.ReadFrameText();
        ScheduleItem item;
        // Invalid defaults mean a frame without these keys counts as having no Index and is
        // skipped below.
        item.Index = DateTime::MakeInvalid();
        item.Updated = DateTime::MakeInvalid();
        DecodeItemText(text, item);
        // The end frame is recognised by its SyncFlag alone, whatever else it carries.
        if (item.SyncFlag == SyncEndOfList) break;
        if (!item.Index.IsValid()) continue;  // nothing to file it under
        held += text.size() + kItemOverhead;
        // Example: 1000 items of 300 text bytes count 1000 × (300 + sizeof(ScheduleItem)).
        // Throwing here applies nothing, because nothing is written until the loop ends.
        if (held > context_.MaxUploadBytes) throw WireError("upload larger than the server takes");
        items.push_back(std::move(item));
    }
    NextStep();
    // The clock is read after the last frame, so every row of this upload gets one stamp, taken
    // after the upload was received.
    ServerSchedule schedule(*store_, login_.Account.UserID, context_.ServerClock->Now().Seconds());
    schedule.ApplyUpload(items);
    Log("upload of " + std::to_string(items.size()) + " items applied");
}

void ServerSession::Download() {
    const DateTime since = wire_.ReadDateTime();
    ServerSchedule schedule(*store_, login_.Account.UserID, context_.ServerClock->Now().Seconds());
    const std::vector<ScheduleItem> items = schedule.ChangesSince(since, context_.SyncMarginSeconds);
    // Rows arrive in Stamp order, tombstones included. The end frame follows even when there are
    // no rows.
    for (const ScheduleItem& item : items) {
        NextStep();
        wire_.WriteItemFrame(item);
    }
    WriteEndFrame();
    wire_.Flush();
}

void ServerSession::ListUsers() {
    const std::vector<UserAccount> users = store_->ListUsers();
    const std::vector<int> owners = store_->GrantedOwners(login_.Account.UserID);
    // Every account is listed; the PasswordHash read with it is never written to the wire.
    wire_.WriteInt32(static_cast<std::int32_t>(users.size()));
    for (const UserAccount& user : users) {
        // 1 for the caller's own account and for each owner who granted it access, 0 for the rest.
        const bool mayChange = user.UserID == login_.Account.UserID ||
                               std::find(owners.begin(), owners.end(), user.UserID) != owners.end();
        wire_.WriteInt32(user.UserID);
        wire_.WriteLine(user.UserName);
        wire_.WriteLine(user.DisplayName);
        wire_.WriteInt32(mayChange ? 1 : 0);
    }
    wire_.Flush();
}

void ServerSession::UserItems() {
    const std::string userName = wire_.ReadLine();
    const DateTime day = wire_.ReadDateTime();
    // An unknown user name gives no error, only the end frame.
    if (const auto owner = store_->FindUser(userName)) {
        ServerSchedule schedule(*store_, owner->UserID, context_.ServerClock->Now().Seconds());
        for (const ScheduleItem& item : schedule.WeekItems(day)) {
            NextStep();
            wire_.WriteItemFrame(item);
        }
    }
    WriteEndFrame();
    wire_.Flush();
}

}  // namespace vel
