// VelDesk stores synchronising through a real velserver over loopback.

#include <gtest/gtest.h>

#include <thread>

#include "ServerTestSupport.h"

namespace vel::test {
namespace {

// The base time for the server clock and for each desk's clock.
const DateTime kNoon = At(2005, 8, 15, 12, 0, 0);

class EndToEndTest : public ::testing::Test {
protected:
    // serverClock is declared before server, so it exists when the server is given it. The Grant
    // lets bob change alice's schedule, since Grant takes the grantee first and the owner second.
    EndToEndTest() : serverClock(kNoon), server(serverClock) {
        server.AddUser("alice", "alice-pw", "有栖");
        server.AddUser("bob", "bob-pw", "ボブ");
        server.AddUser("carol", "carol-pw");
        server.Grant("bob", "alice");
    }

    std::unique_ptr<Desk> MakeDesk(const std::string& user, const std::string& password,
                                   std::int64_t aheadOfServer = 0) {
        // aheadOfServer shifts only this desk's clock relative to the server's.
        return std::make_unique<Desk>(user, password, server.Port(), kNoon + TimeSpan::FromSeconds(aheadOfServer));
    }

    // The server applies an upload as the connection ends; wait for that.
    void WaitIdle() {
        // Polls up to 500 times at 10 ms, about 5 s, for the connections to reach zero, then gives
        // up without failing.
        for (int i = 0; i < 500 && server.Server().ActiveConnections() > 0; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    int Sync(Desk& desk) {
        // A new link for each synchronisation, followed by a wait so that the server's store
        // reflects any upload before the test checks it.
        const int result = desk.Link()->Synchronize();
        WaitIdle();
        return result;
    }
    std::optional<StoredItem> OnServer(const std::string& user, const DateTime& index) {
        return server.Store().FindItem(server.UserId(user), index);
    }

    SharedClock serverClock;
    TestServer server;
};

TimeSpan Sec(std::int64_t s) { return TimeSpan::FromSeconds(s); }

TEST_F(EndToEndTest, ItemMadeInOneStoreReachesAnotherStoreOfTheSameUser) {
    auto first = MakeDesk("alice", "alice-pw");
    // One item sent at once, one made while the server was not told.
    ScheduleItem sent = MakeItem(kNoon - Sec(600), "週次会議");
    sent.Private = 1;
    sent.RepType = RepeatWeekly;
    sent.RepX = 1;
    sent.RepY = 2;
    sent.Attr5 = "spare";
    // Sent to the server at once and then stored locally as already synchronised.
    ASSERT_EQ(first->Link()->AddItem(sent), 1);
    first->state.Db.InsertItem(sent);
    ScheduleItem pending = MakeItem(kNoon - Sec(300), "オフラインで作成");
    pending.SyncFlag = SyncPending;
    first->state.Db.InsertItem(pending);
    // The pending row is uploaded during the sync, after which its flag becomes SyncDone.
    ASSERT_EQ(Sync(*first), 1);
    EXPECT_EQ(first->Row(pending.Index).SyncFlag, SyncDone);

    // The second store's clock runs an hour ahead of the server's.
    auto second = MakeDesk("alice", "alice-pw", 3600);
    ASSERT_EQ(Sync(*second), 1);
    EXPECT_TRUE(second->ui.Messages.empty());
    // The second store receives both the item sent directly and the one uploaded during the first
    // sync.
    EXPECT_EQ(second->RowCount(), 2);
    const ScheduleItem got = second->Row(sent.Index);
    EXPECT_EQ(got.Subject, "週次会議");
    EXPECT_EQ(got.Place, "会議室A");
    EXPECT_EQ(got.Desc, "説明");
    EXPECT_EQ(got.Attr5, "spare");
    EXPECT_EQ(got.Private, 1);
    EXPECT_EQ(got.RepType, RepeatWeekly);
    EXPECT_EQ(got.RepY, 2);
    EXPECT_EQ(got.Start, sent.Start);
    EXPECT_EQ(got.End, sent.End);
    EXPECT_EQ(got.Color, sent.Color);
    EXPECT_EQ(got.SyncFlag, SyncDone);
    // Items of the store's own user arrive with UserID 0.
    EXPECT_EQ(got.UserID, 0);
    // Updated in the second store's own clock.
    EXPECT_EQ(got.Updated, sent.Updated + Sec(3600));
    EXPECT_EQ(second->Row(pending.Index).Subject, "オフラインで作成");

    // bob's store sees none of alice's items.
    auto bob = MakeDesk("bob", "bob-pw");
    ASSERT_EQ(Sync(*bob), 1);
    // Nothing is shared with bob, even though bob holds a grant on alice's schedule.
    EXPECT_EQ(bob->RowCount(), 0);
}

TEST_F(EndToEndTest, DesksOnAnotherTimeZoneThanTheServerReceiveEveryChange) {
    // A server kept on UTC serving desks in Japan: the desks' clocks, and so
    // the moment of their last synchronisation, run nine hours ahead.
    const std::int64_t nineHours = 9 * 3600;
    auto writer = MakeDesk("alice", "alice-pw", nineHours);
    auto reader = MakeDesk("alice", "alice-pw", nineHours);
    ASSERT_EQ(Sync(*reader), 1);

    // All three clocks move together, so the nine-hour offset stays fixed.
    for (Desk* desk : {writer.get(), reader.get()}) desk->clock.Advance(3600);
    serverClock.Advance(3600);
    ScheduleItem item = MakeItem(writer->clock.Now(), "昼の会議");
    // The item reaches the server after reader's first sync; reader's stored sync time, taken on
    // its own clock, lies nine hours ahead of the server's time of that upload.
    ASSERT_EQ(writer->Link()->AddItem(item), 1);

    for (Desk* desk : {writer.get(), reader.get()}) desk->clock.Advance(3600);
    serverClock.Advance(3600);
    // Despite that offset, the second sync must still bring the item to reader.
    ASSERT_EQ(Sync(*reader), 1);
    EXPECT_EQ(reader->Row(item.Index).Subject, "昼の会議");
}

TEST_F(EndToEndTest, VersionsTenSecondsApartAreTheSameElevenAreNot) {
    auto writer = MakeDesk("alice", "alice-pw");
    auto reader = MakeDesk("alice", "alice-pw");
    const DateTime updated = kNoon - Sec(60);
    struct Case {
        int localOffset;  // local Updated minus the server's
        const char* subjectAfter;
        const char* serverAfter;
    } cases[] = {
        {-10, "local", "server"},  // same version: nothing moves
        {-11, "server", "server"}, // the server's copy is newer: taken
        {10, "local", "server"},
        {11, "local", "local"},    // the local copy is newer: uploaded
    };
    std::vector<DateTime> indexes;
    for (const Case& c : cases) {
        // Each case gets its own index, one second apart from kNoon-3600, so the four rows do not
        // collide.
        const DateTime index = kNoon - Sec(3600) + Sec(static_cast<std::int64_t>(indexes.size()));
        indexes.push_back(index);
        ScheduleItem onServer = MakeItem(index, "server");
        onServer.Updated = updated;
        ASSERT_EQ(writer->Link()->AddItem(onServer), 1);
        ScheduleItem local = MakeItem(index, "local");
        // The local copy exists only in reader's store, with Updated shifted from the server's
        // copy by the case's offset.
        local.Updated = updated + Sec(c.localOffset);
        reader->state.Db.InsertItem(local);
    }
    // A single sync settles all four cases. With offset -10 the copies count as equal and nothing
    // moves; with -11 the server's copy replaces the local one; with +11 the local copy is
    // uploaded.
    ASSERT_EQ(Sync(*reader), 1);
    for (std::size_t i = 0; i < indexes.size(); ++i) {
        EXPECT_EQ(reader->Row(indexes[i]).Subject, cases[i].subjectAfter) << cases[i].localOffset;
        // Every case ends synchronised, whichever copy won.
        EXPECT_EQ(reader->Row(indexes[i]).SyncFlag, SyncDone) << cases[i].localOffset;
        EXPECT_EQ(OnServer("alice", indexes[i])->Item.Subject, cases[i].serverAfter) << cases[i].localOffset;
    }
}

TEST_F(EndToEndTest, DeletionsTravelBothWays) {
    auto a = MakeDesk("alice", "alice-pw");
    auto b = MakeDesk("alice", "alice-pw");
    const DateTime deletedOnA = kNoon - Sec(5000);
    const DateTime newerDeletionOnB = kNoon - Sec(4000);
    const DateTime changedAfterDeletion = kNoon - Sec(3000);
    const DateTime deletedOffline = kNoon - Sec(2000);
    // Each item goes to the server and into A's store; B then receives all four.
    for (const DateTime& index : {deletedOnA, newerDeletionOnB, changedAfterDeletion, deletedOffline}) {
        ScheduleItem item = MakeItem(index, "original");
        ASSERT_EQ(a->Link()->AddItem(item), 1);
        a->state.Db.InsertItem(item);
    }
    ASSERT_EQ(Sync(*b), 1);
    ASSERT_EQ(b->RowCount(), 4);
    // All clocks move on 60 s, so any new Updated value is later than the originals.
    a->clock.Advance(60);
    b->clock.Advance(60);
    serverClock.Advance(60);

    // Deleted on A with the server told at once.
    {
        ScheduleItem item = a->Row(deletedOnA);
        item.SyncFlag = SyncDeleted;
        // The deletion carries A's new time, so it is newer than B's copy.
        item.Updated = a->clock.Now();
        ASSERT_EQ(a->Link()->DeleteItem(item), 1);
        a->state.Db.MarkItemDeleted(item);
    }
    // B holds a deleted row newer than the server's copy.
    {
        ScheduleItem item = b->Row(newerDeletionOnB);
        item.SyncFlag = SyncDeleted;
        // B's deletion stays local, 30 s newer than the server's copy, so the sync uploads it.
        item.Updated = item.Updated + Sec(30);
        b->state.Db.UpdateItem(item);
    }
    // B deleted a row that A changed afterwards.
    {
        // B's tombstone keeps the original Updated, while A's change a minute later is newer, so
        // A's version wins.
        b->state.Db.MarkItemDeleted(b->Row(changedAfterDeletion));
        ScheduleItem item = a->Row(changedAfterDeletion);
        item.Subject = "changed on A";
        item.Updated = a->clock.Now();
        ASSERT_EQ(a->Link()->ChangeItem(item), 1);
        a->state.Db.UpdateItem(item);
    }
    // B deleted a row while the server could not be told: the row keeps the
    // Updated the server also has.
    b->state.Db.MarkItemDeleted(b->Row(deletedOffline));

    ASSERT_EQ(Sync(*b), 1);
    // B's older live copy becomes the server's tombstone.
    EXPECT_EQ(b->Row(deletedOnA).SyncFlag, SyncDeleted);  // the older copy turned deleted
    EXPECT_EQ(b->Row(newerDeletionOnB).SyncFlag, SyncDeleted);
    EXPECT_EQ(b->Row(newerDeletionOnB).Updated, newerDeletionOnB + Sec(30));
    EXPECT_EQ(b->Row(changedAfterDeletion).SyncFlag, SyncDone);  // replaced by the newer copy
    EXPECT_EQ(b->Row(changedAfterDeletion).Subject, "changed on A");
    EXPECT_EQ(OnServer("alice", newerDeletionOnB)->Item.SyncFlag, SyncDeleted);
    // The offline deletion reaches the server even though its Updated equals the server's copy.
    EXPECT_EQ(OnServer("alice", deletedOffline)->Item.SyncFlag, SyncDeleted);
    EXPECT_EQ(OnServer("alice", changedAfterDeletion)->Item.SyncFlag, SyncDone);

    // A's sync then brings B's two deletions into A's store.
    ASSERT_EQ(Sync(*a), 1);
    EXPECT_EQ(a->Row(newerDeletionOnB).SyncFlag, SyncDeleted);
    EXPECT_EQ(a->Row(deletedOffline).SyncFlag, SyncDeleted);
    EXPECT_EQ(a->Row(changedAfterDeletion).SyncFlag, SyncDone);

    // A store that never had the deleted items does not take the tombstones.
    auto fresh = MakeDesk("alice", "alice-pw");
    ASSERT_EQ(Sync(*fresh), 1);
    // Only the one live item arrives; the three tombstones are not taken.
    EXPECT_EQ(fresh->RowCount(), 1);
    EXPECT_EQ(fresh->Row(changedAfterDeletion).Subject, "changed on A");
}

TEST_F(EndToEndTest, RefusedLoginUploadsNothingAndStampsNothing) {
    struct Case {
        const char* user;
        const char* password;
        const char* message;
    } cases[] = {
        {"alice", "wrong", "パスワードが間違っています。"},
        {"nobody", "alice-pw", "指定のユーザが存在しません。"},
    };
    for (const Case& c : cases) {
        auto desk = MakeDesk(c.user, c.password);
        ScheduleItem pending = MakeItem(kNoon - Sec(100), "pending");
        pending.SyncFlag = SyncPending;
        desk->state.Db.InsertItem(pending);
        ServerSettings before;
        desk->state.Db.LoadSettings(before);
        // The clock is moved on, so any new sync stamp would differ from the one saved before.
        desk->clock.Advance(3600);

        // A refused login returns 0 and shows exactly one message.
        EXPECT_EQ(Sync(*desk), 0) << c.user;
        EXPECT_EQ(desk->ui.Messages, std::vector<std::string>{c.message});
        ServerSettings after;
        desk->state.Db.LoadSettings(after);
        EXPECT_EQ(after.LastUpdate, before.LastUpdate);
        EXPECT_EQ(desk->Row(pending.Index).SyncFlag, SyncPending);
        // alice's store is checked for both cases; the item must not be there.
        EXPECT_FALSE(OnServer("alice", pending.Index));
    }
}

TEST_F(EndToEndTest, UserListTellsWhoseScheduleMayBeChanged) {
    auto carol = MakeDesk("carol", "carol-pw");
    UserEntryList users;
    // A placeholder entry, to show that the list is replaced: three users come back, not four.
    users.Append(UserEntry{});  // replaced by what the server sends
    ASSERT_TRUE(carol->Link()->FetchUsers(users));
    ASSERT_EQ(users.Count(), 3);
    EXPECT_EQ(users[0].UserName, "alice");
    EXPECT_EQ(users[0].DisplayName, "有栖");
    EXPECT_EQ(users[0].UserID, server.UserId("alice"));
    // carol holds no grant, so she may add to no one's schedule.
    EXPECT_EQ(users[0].MayAddItems, 0);  // carol holds no grant
    EXPECT_EQ(users[1].DisplayName, "ボブ");
    EXPECT_EQ(users[1].MayAddItems, 0);

    auto bob = MakeDesk("bob", "bob-pw");
    // The same list is refilled; bob's grant from alice shows as 1, and carol's entry stays 0.
    ASSERT_TRUE(bob->Link()->FetchUsers(users));
    EXPECT_EQ(users[0].MayAddItems, 1);
    EXPECT_EQ(users[2].MayAddItems, 0);
}

TEST_F(EndToEndTest, OtherUsersWeekHidesPrivateTexts) {
    auto bob = MakeDesk("bob", "bob-pw");
    UserEntryList reference;
    UserEntry alice;
    alice.UserName = "alice";
    // The fetched items take this local id, not the id the server holds for alice.
    alice.UserID = 42;  // as stored by bob's store; the items take it
    reference.Append(alice);
    const DateTime wednesday = At(2005, 8, 17);

    // The first fetch, with alice holding no items, clears the stale entry and resets the flag.
    bob->state.OtherUsersStale = 1;
    bob->state.OtherItems.Append(MakeItem(kNoon, "stale"));
    bob->Link()->FetchOtherItems(reference, wednesday, bob->state.OtherItems);
    EXPECT_EQ(bob->state.OtherItems.Count(), 0);
    EXPECT_EQ(bob->state.OtherUsersStale, 0);

    auto owner = MakeDesk("alice", "alice-pw");
    ScheduleItem open = MakeItem(At(2005, 8, 16, 9, 0, 0), "公開の予定");
    ScheduleItem secret = MakeItem(At(2005, 8, 16, 10, 0, 0), "秘密の予定");
    secret.Private = 1;
    secret.Execute = "/usr/bin/secret";
    ScheduleItem nextWeek = MakeItem(At(2005, 8, 22, 10, 0, 0), "来週");
    // The two items from the fetched week are expected, and the one from the following week is
    // left out.
    for (ScheduleItem* item : {&open, &secret, &nextWeek}) ASSERT_EQ(owner->Link()->AddItem(*item), 1);

    bob->state.OtherUsersStale = 1;
    bob->Link()->FetchOtherItems(reference, wednesday, bob->state.OtherItems);
    ASSERT_EQ(bob->state.OtherItems.Count(), 2);
    for (const ScheduleItem& item : bob->state.OtherItems) {
        EXPECT_EQ(item.UserID, 42);
        // The private item keeps its times, but its subject, place, description and command are
        // blanked.
        if (item.Index == secret.Index) {
            EXPECT_EQ(item.Private, 1);
            EXPECT_EQ(item.Subject, "");
            EXPECT_EQ(item.Place, "");
            EXPECT_EQ(item.Desc, "");
            EXPECT_EQ(item.Execute, "");
            EXPECT_EQ(item.Start, secret.Start);
        } else {
            EXPECT_EQ(item.Subject, "公開の予定");
            EXPECT_EQ(item.Place, "会議室A");
        }
    }
}

TEST_F(EndToEndTest, GrantHolderChangesTheOwnersScheduleOthersCannot) {
    auto bob = MakeDesk("bob", "bob-pw");
    auto carol = MakeDesk("carol", "carol-pw");
    auto alice = MakeDesk("alice", "alice-pw");

    ScheduleItem item = MakeItem(kNoon - Sec(30), "ボブが追加");
    // bob adds to alice's schedule on his grant; his own store is left unchanged.
    ASSERT_EQ(bob->Link()->AddItemAs("alice", item), 1);
    EXPECT_TRUE(bob->ui.Messages.empty());
    EXPECT_EQ(bob->RowCount(), 0);  // another user's item stays off bob's store

    ScheduleItem intruder = MakeItem(kNoon - Sec(20), "キャロルが追加");
    // carol holds no grant, and her refusal arrives with the message shown on the next line.
    EXPECT_EQ(carol->Link()->AddItemAs("alice", intruder), 0);
    EXPECT_EQ(carol->ui.Messages, std::vector<std::string>{"パスワードが間違っています。"});
    EXPECT_FALSE(OnServer("alice", intruder.Index));

    ASSERT_EQ(Sync(*alice), 1);
    EXPECT_EQ(alice->Row(item.Index).Subject, "ボブが追加");

    // The clocks move on 60 s, so the change's Updated is newer than the stored copy.
    for (Desk* desk : {bob.get(), alice.get()}) desk->clock.Advance(60);
    serverClock.Advance(60);
    item.Subject = "ボブが変更";
    item.Updated = bob->clock.Now();
    ASSERT_EQ(bob->Link()->ChangeItemAs("alice", item), 1);
    ASSERT_EQ(Sync(*alice), 1);
    EXPECT_EQ(alice->Row(item.Index).Subject, "ボブが変更");

    for (Desk* desk : {bob.get(), alice.get()}) desk->clock.Advance(60);
    serverClock.Advance(60);
    // The deletion is sent as a tombstone with a newer Updated, and alice's sync then marks the
    // row deleted.
    item.SyncFlag = SyncDeleted;
    item.Updated = bob->clock.Now();
    ASSERT_EQ(bob->Link()->DeleteItemAs("alice", item), 1);
    ASSERT_EQ(Sync(*alice), 1);
    EXPECT_EQ(alice->Row(item.Index).SyncFlag, SyncDeleted);
}

}  // namespace
}  // namespace vel::test
