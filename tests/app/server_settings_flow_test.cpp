// The server settings command and the start-up synchronisation, against a
// scripted server.
#include <gtest/gtest.h>

#include "app/ServerSettingsFlow.h"
#include "app/StartupSync.h"
#include "model/ShiftJis.h"
#include "net/LinkFixture.h"

namespace vel {
namespace {

using nettest::EndFrame;
using nettest::I32;
using nettest::Line;
using nettest::LoginReply;
using nettest::ScriptedPeer;

// The fixed time the scripted server sends in its login replies.
DateTime ServerClock() { return MakeDateTime(2005, 8, 15, 12, 0, 0); }

class ServerSettingsFlowTest : public nettest::LinkFixture {};

TEST_F(ServerSettingsFlowTest, CancelChangesNothingAndDoesNotConnect) {
    // There is one empty script, and the dialog is left unanswered as a cancel. It shows the
    // state's values as Aim set them, the store keeps an empty user name, and nothing is sent.
    ScriptedPeer peer({nettest::PeerScript{}});
    Aim(peer);
    RunServerSettingsFlow(state);
    ASSERT_TRUE(ui.Shown.has_value());
    EXPECT_EQ(ui.Shown->ServerName, "127.0.0.1");
    EXPECT_EQ(ui.Shown->ServerPort, peer.Port());
    EXPECT_EQ(ui.Shown->UserName, "yamada");
    EXPECT_EQ(ui.Shown->Password, "secret");
    ServerSettings stored;
    state.Db.LoadSettings(stored);
    EXPECT_EQ(stored.UserName, "");
    EXPECT_TRUE(ui.WaitCursor.empty());
    EXPECT_TRUE(peer.Received().empty());
}

TEST_F(ServerSettingsFlowTest, OkStoresTheValuesAndSynchronizesWithThem) {
    // There are two scripted connections, one per phase of the flow. This is why exactly two
    // received blocks are expected.
    ScriptedPeer peer({{LoginReply(1, ServerClock()) + EndFrame()}, {LoginReply(1, ServerClock())}});
    ui.Answer = ServerSettingsForm{"127.0.0.1", peer.Port(), "suzuki", "新パス"};
    RunServerSettingsFlow(state);
    EXPECT_EQ(state.UserName, "suzuki");
    EXPECT_EQ(state.ServerPort, peer.Port());
    EXPECT_EQ(state.Password, "新パス");
    ServerSettings stored;
    state.Db.LoadSettings(stored);
    EXPECT_EQ(stored.UserName, "suzuki");
    EXPECT_EQ(stored.ServerName, "127.0.0.1");
    EXPECT_EQ(stored.ServerPort, peer.Port());
    EXPECT_EQ(stored.Password, "新パス");
    // LastUpdate takes the fixture clock only when the synchronisation completes.
    EXPECT_EQ(stored.LastUpdate, clock.Now());  // the synchronisation completed
    EXPECT_EQ(ui.WaitCursor, (std::vector<bool>{true, false}));
    const auto received = peer.Received();
    ASSERT_EQ(received.size(), 2u);
    // The first login carries the user name and the password converted to Shift-JIS, each as a
    // line, followed by an integer and a date.
    EXPECT_EQ(received[0], Line("suzuki") + Line(ToShiftJis("新パス")) + I32(6) + nettest::DateBytes(MakeDate(2000, 1, 1)));
}

TEST_F(ServerSettingsFlowTest, ClearedNamesAreStoredAndTheLinkStaysOffline) {
    // A blank server name and an empty user are stored exactly as entered.
    ui.Answer = ServerSettingsForm{" ", 4000, "", ""};
    RunServerSettingsFlow(state);
    ServerSettings stored;
    state.Db.LoadSettings(stored);
    EXPECT_EQ(stored.ServerName, " ");
    EXPECT_EQ(stored.UserName, "");
    // Both phases find the settings incomplete.
    EXPECT_EQ(ui.States, (std::vector<std::string>{"Offline", "Offline"}));
}

class StartupSyncTest : public nettest::LinkFixture {
protected:
    // The item is synchronised and falls on the 16th, with the period on the 15th, so it is among
    // the visible items after start-up.
    void StoreOneItem() {
        ScheduleItem item;
        item.Index = MakeDateTime(2005, 8, 1, 9, 0, 0);
        item.Updated = item.Index;
        item.SyncFlag = SyncDone;
        item.Subject = "stored";
        item.Start = MakeDateTime(2005, 8, 16, 10, 0, 0);
        item.End = MakeDateTime(2005, 8, 16, 11, 0, 0);
        item.Alarm = NoAlarm;
        state.Db.InsertItem(item);
        state.PeriodDate = state.CurrentDate = MakeDate(2005, 8, 15);
    }
};

TEST_F(StartupSyncTest, RefusedLoginStillShowsTheStoredItems) {
    StoreOneItem();
    // A login reply of -2 brings the wrong-password message. The stored item is still listed, and
    // the wait cursor is set and then cleared.
    ScriptedPeer peer({{LoginReply(-2, ServerClock())}});
    Aim(peer);
    SynchronizeAtStartup(state);
    EXPECT_EQ(ui.Messages, std::vector<std::string>{"パスワードが間違っています。"});
    ASSERT_EQ(state.VisibleItems.Count(), 1);
    EXPECT_EQ(state.VisibleItems[0].Subject, "stored");
    EXPECT_EQ(ui.WaitCursor, (std::vector<bool>{true, false}));
}

TEST_F(StartupSyncTest, UnreachableServerShowsTheStoredItems) {
    StoreOneItem();
    // Port 0 cannot be reached. The failure shows no message, and the stored item still appears.
    state.ServerPort = 0;
    SynchronizeAtStartup(state);
    EXPECT_EQ(state.VisibleItems.Count(), 1);
    EXPECT_TRUE(ui.Messages.empty());
}

}  // namespace
}  // namespace vel
