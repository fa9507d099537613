// The link's exchanges byte for byte against a scripted server, and its
// connection rules.

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "LinkFixture.h"
#include "model/ShiftJis.h"

namespace vel {
namespace {

using namespace std::chrono_literals;
using nettest::DateBytes;
using nettest::EndFrame;
using nettest::Frame;
using nettest::I32;
using nettest::Line;
using nettest::LinkFixture;
using nettest::LoginReply;
using nettest::PeerScript;
using nettest::ScriptedPeer;
using nettest::TestLink;

using ConnectTest = LinkFixture;

// A port nothing listens on.
int ClosedPort() {
    // With an empty script the peer thread ends at once, and returning destroys the peer, which
    // closes the listening socket; nothing listens on that port afterwards.
    ScriptedPeer peer({});
    return peer.Port();
}

TEST_F(ConnectTest, IncompleteSettingsShowOfflineAndMakeNoAttempt) {
    struct Case {
        const char* server;
        const char* user;
        // Port 0 means the server port is set to 0; -1 means the port of this case's peer.
        int port;  // 0 as given, -1 the peer's
    };
    // Each case leaves exactly one setting blank: an empty or one-space name, or port 0.
    const Case cases[] = {{"", "yamada", -1}, {" ", "yamada", -1}, {"127.0.0.1", "", -1},
                          {"127.0.0.1", " ", -1}, {"127.0.0.1", "yamada", 0}};
    for (const Case& c : cases) {
        for (int online : {0, 1}) {
            ScriptedPeer peer({PeerScript{}});
            state.ServerName = c.server;
            state.UserName = c.user;
            state.ServerPort = c.port == 0 ? 0 : peer.Port();
            state.Online = online;
            ui.States.clear();
            TestLink link(state);
            EXPECT_EQ(link.Connect(), 0) << c.server << "/" << c.user << "/" << c.port;
            // "Offline" is shown even when the state was already offline, unlike a failed attempt.
            EXPECT_EQ(ui.States, std::vector<std::string>{"Offline"});
            EXPECT_EQ(state.Online, online);  // an online state is kept
            // The peer accepted no connection, so Connect never tried.
            EXPECT_TRUE(peer.Received().empty());
        }
    }
}

TEST_F(ConnectTest, BlanksOtherThanOneSpaceAreNames) {
    ScriptedPeer peer({PeerScript{}});
    Aim(peer);
    // Two spaces are not blank, so Connect goes ahead and succeeds.
    state.UserName = "  ";
    TestLink link(state);
    EXPECT_EQ(link.Connect(), 1);
    link.Disconnect();
    EXPECT_EQ(peer.Received().size(), 1u);
}

TEST_F(ConnectTest, OnlineShownOnlyOnTheChange) {
    // Two empty scripts, one for each Connect.
    ScriptedPeer peer({{}, {}});
    Aim(peer);
    TestLink link(state);
    EXPECT_EQ(link.Connect(), 1);
    EXPECT_EQ(state.Online, 1);
    link.Disconnect();
    EXPECT_EQ(link.Connect(), 1);
    link.Disconnect();
    // The second Connect starts online, so nothing new is shown.
    EXPECT_EQ(ui.States, std::vector<std::string>{"Online"});
}

TEST_F(ConnectTest, FailureWhileOfflineStampsAndBacksOffForThreeHundredSeconds) {
    state.ServerPort = ClosedPort();
    TestLink link(state);
    EXPECT_EQ(link.Connect(), 0);
    EXPECT_EQ(state.Online, 0);
    // A failure stamps the fixed clock's current time.
    EXPECT_EQ(state.LastConnectFailure, clock.Now());
    EXPECT_TRUE(ui.States.empty());  // was offline already: display unchanged

    // The server comes up; within 300 seconds nobody asks.
    ScriptedPeer peer({PeerScript{}});
    Aim(peer);
    // At 299 seconds after the failure, Connect returns 0 without trying and shows "Offline".
    clock.Advance(299);
    EXPECT_EQ(link.Connect(), 0);
    EXPECT_EQ(ui.States, std::vector<std::string>{"Offline"});
    // At exactly 300 seconds the wait has passed and the connection is made.
    clock.Advance(1);
    EXPECT_EQ(link.Connect(), 1);
    link.Disconnect();
    EXPECT_EQ(ui.States, (std::vector<std::string>{"Offline", "Online"}));
    // Only one connection arrived: the attempt at 299 seconds made none.
    EXPECT_EQ(peer.Received().size(), 1u);
}

TEST_F(ConnectTest, FailureWhileOnlineShowsOfflineAndStamps) {
    state.Online = 1;
    state.ServerPort = ClosedPort();
    TestLink link(state);
    EXPECT_EQ(link.Connect(), 0);
    EXPECT_EQ(state.Online, 0);
    EXPECT_EQ(state.LastConnectFailure, clock.Now());
    // Going from online to offline is a change, so it is shown.
    EXPECT_EQ(ui.States, std::vector<std::string>{"Offline"});
}

TEST_F(ConnectTest, ConnectThatDoesNotCompleteInTimeIsAFailure) {
    // A listener whose queue is full drops further handshakes, so a connect hangs.
    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    // A backlog of 0 gives the smallest queue, so the filler connections below fill it.
    ASSERT_EQ(::listen(listener, 0), 0);
    socklen_t length = sizeof addr;
    ::getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &length);
    std::vector<int> fillers;
    for (int i = 0; i < 4; ++i) {
        const int fd = ConnectTcp("127.0.0.1", ntohs(addr.sin_port), 200ms);
        // A filler that could not connect within 200 ms is not kept, leaving only open sockets to
        // close.
        if (fd >= 0) fillers.push_back(fd);
    }
    state.ServerPort = ntohs(addr.sin_port);
    TestLink link(state);
    // A shorter connect limit than the test link's default keeps the test quick; 3 seconds below
    // leaves slack.
    link.ConnectTimeout = 300ms;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(link.Connect(), 0);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 3s);
    EXPECT_EQ(state.Online, 0);
    EXPECT_EQ(state.LastConnectFailure, clock.Now());
    for (int fd : fillers) ::close(fd);
    ::close(listener);
}

using SingleItemTest = LinkFixture;

// Updated is 11:30 local time, and the item has no alarm and a null alarm time.
ScheduleItem NewItem() {
    ScheduleItem item;
    item.Index = MakeDateTime(2005, 8, 15, 11, 0, 0);
    item.Updated = MakeDateTime(2005, 8, 15, 11, 30, 0);
    item.SyncFlag = SyncDone;
    item.Subject = "打ち合わせ";
    item.Start = MakeDateTime(2005, 8, 16, 10, 0, 0);
    item.End = MakeDateTime(2005, 8, 16, 11, 0, 0);
    item.Alarm = NoAlarm;
    item.AlarmTime = DateTime::MakeNull();
    return item;
}

// The server's clock one minute behind ours.
DateTime ServerClock() { return MakeDateTime(2005, 8, 15, 11, 59, 0); }

TEST_F(SingleItemTest, EachCommandSendsLoginCodeAndFrameInServerTime) {
    struct Case {
        int code;
        const char* as;  // user to act for; nullptr: own
    };
    const Case cases[] = {{1, nullptr}, {2, nullptr}, {3, nullptr}, {1, "suzuki"}, {2, "suzuki"}, {3, "suzuki"}};
    for (const Case& c : cases) {
        // The login succeeds with the server clock, then the command gets reply 1.
        ScriptedPeer peer({{LoginReply(1, ServerClock()) + I32(1)}});
        Aim(peer);
        TestLink link(state);
        ScheduleItem item = NewItem();
        int result = 0;
        const std::string user = c.as ? c.as : "yamada";
        switch (c.code) {
        case 1:
            result = c.as ? link.AddItemAs(user, item) : link.AddItem(item);
            break;
        case 2:
            result = c.as ? link.ChangeItemAs(user, item) : link.ChangeItem(item);
            break;
        default:
            result = c.as ? link.DeleteItemAs(user, item) : link.DeleteItem(item);
            break;
        }
        EXPECT_EQ(result, 1);
        // The offset is our 12:00:00 minus the server's 11:59:00.
        EXPECT_EQ(state.ServerClockOffset, TimeSpan::FromSeconds(60));
        EXPECT_EQ(item.Updated, NewItem().Updated);  // local time again
        ScheduleItem sent = NewItem();
        // The frame carries Updated in server time: 11:30 minus the 60-second offset gives 11:29.
        sent.Updated = MakeDateTime(2005, 8, 15, 11, 29, 0);
        const auto received = peer.Received();
        ASSERT_EQ(received.size(), 1u);
        // The request is the acting user's login lines, the command code (1 add, 2 change, 3
        // delete), then the item frame. Acting for another user changes only the name line; the
        // password stays the same.
        EXPECT_EQ(received[0], LoginLines(user) + I32(c.code) + Frame(sent)) << "code " << c.code;
        EXPECT_TRUE(ui.Messages.empty());
    }
}

TEST_F(SingleItemTest, ReplyOtherThanOneFailsWithMessageAndKeepsUpdated) {
    // Login result 7 is neither of the refusal codes -2 and -1 tested below, so the command is
    // sent; its reply 0 is the failure.
    ScriptedPeer peer({{LoginReply(7, ServerClock()) + I32(0)}});
    Aim(peer);
    TestLink link(state);
    ScheduleItem item = NewItem();
    EXPECT_EQ(link.AddItem(item), 0);
    // Updated is back in local time even though the command failed.
    EXPECT_EQ(item.Updated, NewItem().Updated);
    // The message ends with the server name.
    EXPECT_EQ(ui.Messages, std::vector<std::string>{"サーバーでデータ処理に失敗しました。127.0.0.1"});
}

TEST_F(SingleItemTest, RefusedLoginShowsItsMessageAndSendsNothingMore) {
    struct Case {
        int result;
        const char* message;
    };
    // -2 reports a wrong password and -1 a user that does not exist.
    const Case cases[] = {{-2, "パスワードが間違っています。"}, {-1, "指定のユーザが存在しません。"}};
    for (const Case& c : cases) {
        ui.Messages.clear();
        ScriptedPeer peer({{LoginReply(c.result, ServerClock())}});
        Aim(peer);
        TestLink link(state);
        ScheduleItem item = NewItem();
        EXPECT_EQ(link.ChangeItem(item), 0);
        EXPECT_EQ(ui.Messages, std::vector<std::string>{c.message});
        // After a refusal the client sends no command code or frame.
        EXPECT_EQ(peer.Received(), std::vector<std::string>{LoginLines()});
    }
}

TEST_F(SingleItemTest, UnreachableServerFailsSilently) {
    state.ServerPort = ClosedPort();
    TestLink link(state);
    ScheduleItem item = NewItem();
    EXPECT_EQ(link.AddItem(item), 0);
    // A connection failure shows no message.
    EXPECT_TRUE(ui.Messages.empty());
}

TEST_F(SingleItemTest, ServerThatNeverAnswersFailsWithinTheTimeLimit) {
    // An empty reply means the server sends nothing and keeps the connection open. Only the link's
    // 300 ms I/O limit ends the wait.
    ScriptedPeer peer({{""}});
    Aim(peer);
    TestLink link(state);
    ScheduleItem item = NewItem();
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(link.AddItem(item), 0);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 3s);
    EXPECT_EQ(item.Updated, NewItem().Updated);
    EXPECT_TRUE(ui.Messages.empty());
    EXPECT_EQ(peer.Received(), std::vector<std::string>{LoginLines()});
}

TEST_F(SingleItemTest, ReplyCutShortFails) {
    // The command reply stops after 2 of its 4 bytes, and then the server half-closes.
    ScriptedPeer peer({{LoginReply(1, ServerClock()) + I32(1).substr(0, 2), true}});
    Aim(peer);
    TestLink link(state);
    ScheduleItem item = NewItem();
    EXPECT_EQ(link.DeleteItem(item), 0);
    EXPECT_EQ(item.Updated, NewItem().Updated);
}

using FetchUsersTest = LinkFixture;

TEST_F(FetchUsersTest, ReadsTheUserRecords) {
    // The reply holds a count, then for each user an ID, a name line, a display-name line in
    // Shift-JIS and an add-permission integer.
    const std::string reply = LoginReply(1, ServerClock()) + I32(2) + I32(5) + Line("suzuki") +
                              Line(ToShiftJis("鈴木 一郎")) + I32(1) + I32(9) + Line("sato") + Line("Sato") + I32(0);
    ScriptedPeer peer({{reply}});
    Aim(peer);
    TestLink link(state);
    UserEntryList users;
    users.Append(UserEntry{1, "old", "Old", 1, 0, 0});
    ASSERT_TRUE(link.FetchUsers(users));
    ASSERT_EQ(users.Count(), 2);
    EXPECT_EQ(users[0].UserID, 5);
    EXPECT_EQ(users[0].UserName, "suzuki");
    // The display name is read back as UTF-8.
    EXPECT_EQ(users[0].DisplayName, "鈴木 一郎");
    EXPECT_EQ(users[0].MayAddItems, 1);
    EXPECT_EQ(users[1].UserName, "sato");
    EXPECT_EQ(users[1].MayAddItems, 0);
    // Fetching users sends code 12 and nothing after it.
    EXPECT_EQ(peer.Received(), std::vector<std::string>{LoginLines() + I32(12)});
}

TEST_F(FetchUsersTest, NoUsersEmptiesTheList) {
    ScriptedPeer peer({{LoginReply(1, ServerClock()) + I32(0)}});
    Aim(peer);
    TestLink link(state);
    UserEntryList users;
    users.Append(UserEntry{1, "old", "Old", 1, 0, 0});
    ASSERT_TRUE(link.FetchUsers(users));
    // A count of 0 replaces the old entry with nothing.
    EXPECT_EQ(users.Count(), 0);
}

TEST_F(FetchUsersTest, FailuresLeaveTheListUnchanged) {
    const std::vector<PeerScript> scripts = {
        {LoginReply(-2, ServerClock())},                                           // refused
        {LoginReply(1, ServerClock()) + I32(2) + I32(5) + Line("suzuki"), true},  // cut short
    };
    for (const PeerScript& script : scripts) {
        ScriptedPeer peer({script});
        Aim(peer);
        TestLink link(state);
        UserEntryList users;
        users.Append(UserEntry{1, "old", "Old", 1, 0, 0});
        EXPECT_FALSE(link.FetchUsers(users));
        ASSERT_EQ(users.Count(), 1);
        EXPECT_EQ(users[0].UserName, "old");
    }
    // An unreachable server also returns false.
    state.ServerPort = ClosedPort();
    TestLink link(state);
    UserEntryList users;
    EXPECT_FALSE(link.FetchUsers(users));
}

using FetchOtherItemsTest = LinkFixture;

UserEntryList TwoUsers() {
    UserEntryList users;
    // suzuki has ID 5 and sato has ID 9.
    users.Append(UserEntry{5, "suzuki", "鈴木", 1, 0, 0});
    users.Append(UserEntry{9, "sato", "佐藤", 0, 0, 0});
    return users;
}

TEST_F(FetchOtherItemsTest, EmptyListClearsWithoutConnecting) {
    state.ServerPort = ClosedPort();
    state.OtherItems.Append(NewItem());
    TestLink link(state);
    link.FetchOtherItems(UserEntryList(), state.CurrentDate, state.OtherItems);
    EXPECT_EQ(state.OtherItems.Count(), 0);
    EXPECT_EQ(state.OtherUsersStale, 0);
    // The failure stamp keeps the value the fixture's state started with.
    EXPECT_EQ(state.LastConnectFailure, MakeDate(2000, 8, 15));  // no attempt made
}

TEST_F(FetchOtherItemsTest, NothingFetchedWhileNotStale) {
    // With the stale flag cleared, nothing is fetched even though the server is unreachable.
    state.OtherUsersStale = 0;
    state.OtherItems.Append(NewItem());
    TestLink link(state);
    link.FetchOtherItems(TwoUsers(), state.CurrentDate, state.OtherItems);
    EXPECT_EQ(state.OtherItems.Count(), 1);
}

TEST_F(FetchOtherItemsTest, ItemsOfEachUserInOrderWithTheirUserId) {
    ScheduleItem a = NewItem();
    a.Subject = "a";
    a.UserID = 77;
    ScheduleItem b = NewItem();
    b.Subject = "b";
    // Items marked as deleted are appended all the same.
    b.SyncFlag = SyncDeleted;  // appended all the same
    ScheduleItem c = NewItem();
    c.Subject = "c";
    // Each user gets their own connection, and their list ends at the end frame.
    ScriptedPeer peer({{LoginReply(1, ServerClock()) + Frame(a) + Frame(b) + EndFrame()},
                       {LoginReply(1, ServerClock()) + Frame(c) + EndFrame()}});
    Aim(peer);
    state.CurrentDate = MakeDate(2005, 8, 17);
    state.OtherItems.Append(NewItem());
    state.OtherItems[0].CellRects[0] = Rect{1, 1, 2, 2};
    TestLink link(state);
    link.FetchOtherItems(TwoUsers(), state.CurrentDate, state.OtherItems);
    ASSERT_EQ(state.OtherItems.Count(), 3);
    EXPECT_EQ(state.OtherItems[0].Subject, "a");
    // Each item takes the ID of the user it was fetched for: 77 becomes 5.
    EXPECT_EQ(state.OtherItems[0].UserID, 5);
    EXPECT_EQ(state.OtherItems[1].Subject, "b");
    EXPECT_EQ(state.OtherItems[1].SyncFlag, SyncDeleted);
    EXPECT_EQ(state.OtherItems[2].Subject, "c");
    EXPECT_EQ(state.OtherItems[2].UserID, 9);
    // The old list was replaced, so no cell rectangle carries over.
    for (const ScheduleItem& item : state.OtherItems) EXPECT_TRUE(item.CellRects[0].IsNone());
    EXPECT_EQ(state.OtherUsersStale, 0);
    const auto received = peer.Received();
    ASSERT_EQ(received.size(), 2u);
    // Code 13, the user's name line, then the current date as raw date bytes.
    EXPECT_EQ(received[0], LoginLines() + I32(13) + Line("suzuki") + DateBytes(state.CurrentDate));
    EXPECT_EQ(received[1], LoginLines() + I32(13) + Line("sato") + DateBytes(state.CurrentDate));
}

TEST_F(FetchOtherItemsTest, RefusedLoginStopsAndStaysStale) {
    ScriptedPeer peer({{LoginReply(-1, ServerClock())}});
    Aim(peer);
    TestLink link(state);
    link.FetchOtherItems(TwoUsers(), state.CurrentDate, state.OtherItems);
    // A refusal stops the loop before the second user and leaves the list marked stale.
    EXPECT_EQ(state.OtherUsersStale, 1);
    EXPECT_EQ(ui.Messages, std::vector<std::string>{"指定のユーザが存在しません。"});
    EXPECT_EQ(peer.Received().size(), 1u);
}

TEST_F(FetchOtherItemsTest, UserWhoseListIsCutShortIsLeftOut) {
    ScheduleItem a = NewItem();
    a.Subject = "a";
    ScheduleItem c = NewItem();
    c.Subject = "c";
    // The first list has no end frame before the half-close, so its items are dropped.
    ScriptedPeer peer({{LoginReply(1, ServerClock()) + Frame(a), true},
                       {LoginReply(1, ServerClock()) + Frame(c) + EndFrame()}});
    Aim(peer);
    TestLink link(state);
    link.FetchOtherItems(TwoUsers(), state.CurrentDate, state.OtherItems);
    ASSERT_EQ(state.OtherItems.Count(), 1);
    EXPECT_EQ(state.OtherItems[0].Subject, "c");
    // Losing one user's list still clears the stale flag.
    EXPECT_EQ(state.OtherUsersStale, 0);
}

}  // namespace
}  // namespace vel
