// The settings row, the protected password and the reference users.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "StoreTestSupport.h"
#include "store/CalendarDb.h"
#include "store/SecretBox.h"

namespace vel {
namespace {

using test::RawDb;
using test::TempFolder;
using Rows = std::vector<std::vector<std::string>>;

class SettingsTest : public ::testing::Test {
protected:
    // Every test starts with an open store on a newly created file that holds a fresh settings
    // row.
    void SetUp() override { ASSERT_EQ(db.CreateNew(path), 1); }

    // Closes the store so RawDb reads the written file; callers must reopen it with OpenExisting
    // before using db again. quote() renders text inside single quotes and a NULL as the bare word
    // NULL, which the checks below rely on.
    std::string StoredPassword() {
        db.CloseAll();
        RawDb raw(path);
        const std::string stored = raw.Rows("SELECT quote(Password) FROM System")[0][0];
        return stored;
    }

    TempFolder folder;
    FixedClock clock{MakeDateTime(2005, 8, 15, 9, 30, 15)};
    std::string path = folder.File("user1.mdb");
    // Not made yet: created on first need, with every missing level.
    std::string keyFolder = folder.File("config/Velstead/VelTime");
    // Members are initialised in declaration order, so the store must stay below the clock and key
    // folder it is built from.
    CalendarDb db{clock, keyFolder};
};

TEST_F(SettingsTest, NewFileHasEmptySettings) {
    ServerSettings settings;
    // Preset so the test shows that loading overwrites the field with the stored empty value
    // instead of keeping it.
    settings.UserName = "logon";
    ASSERT_EQ(db.LoadSettings(settings), 1);
    EXPECT_EQ(settings.UserName, "");
    EXPECT_EQ(settings.ServerName, "");
    EXPECT_EQ(settings.ServerPort, 0);
    EXPECT_EQ(settings.Password, "");
    EXPECT_EQ(settings.LastUpdate, MakeDate(2000, 1, 1));
}

TEST_F(SettingsTest, SavedSettingsLoadBackAndStampLeavesThemAlone) {
    ASSERT_EQ(db.SaveSettings("山田", "sched.example", 6000, "pa ss"), 1);
    // The save happens at 09:30:15 and the clock then moves 60 seconds, so the stamp records
    // 09:31:15; the later save changes only the port.
    clock.Advance(60);
    ASSERT_EQ(db.StampLastUpdate(), 1);
    ASSERT_EQ(db.SaveSettings("山田", "sched.example", 6001, "pa ss"), 1);  // LastUpdate not touched
    ServerSettings settings;
    ASSERT_EQ(db.LoadSettings(settings), 1);
    EXPECT_EQ(settings.UserName, "山田");
    EXPECT_EQ(settings.ServerName, "sched.example");
    EXPECT_EQ(settings.ServerPort, 6001);
    EXPECT_EQ(settings.Password, "pa ss");
    EXPECT_EQ(settings.LastUpdate, MakeDateTime(2005, 8, 15, 9, 31, 15));
}

TEST_F(SettingsTest, PasswordIsNeverStoredInClearAndTheKeyFileIsPrivate) {
    const std::string password = "秘密-secret-42";
    ASSERT_EQ(db.SaveSettings("u", "s", 1, password), 1);

    // A SecretBox over the same folder gives the key path, so the test checks the file the store
    // used without naming it.
    const std::string keyPath = SecretBox(keyFolder).KeyPath();
    struct stat info {};
    ASSERT_EQ(::stat(keyPath.c_str(), &info), 0);
    // Owner read and write only. The file is created, along with every missing folder level, by
    // the first protected save.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_EQ(info.st_size, 32);

    const std::string stored = StoredPassword();
    // Neither the whole password nor its ASCII tail may appear in the stored text, which must
    // begin with a quote followed by SecretBox::kPrefix.
    EXPECT_EQ(stored.find(password), std::string::npos);
    EXPECT_EQ(stored.find("secret-42"), std::string::npos);
    EXPECT_EQ(stored.rfind("'" + std::string(SecretBox::kPrefix), 0), 0u) << stored;

    // Protected twice, the same password gives different stored values.
    ASSERT_EQ(db.OpenExisting(path), 1);
    // The same password under the same key gives a different stored value, so protection is not a
    // fixed function of the password.
    ASSERT_EQ(db.SaveSettings("u", "s", 1, password), 1);
    EXPECT_NE(StoredPassword(), stored);
}

TEST_F(SettingsTest, PasswordThatDoesNotUnprotectIsTakenAsClearText) {
    // Saving first makes the key exist, so the foreign value fails because the key is wrong, not
    // because it is missing.
    ASSERT_EQ(db.SaveSettings("u", "s", 1, "mine"), 1);  // this user has a key of its own
    // Protected on another machine (another key), then written by hand.
    const std::string foreign = SecretBox(folder.File("elsewhere")).Protect("other");
    // The values cover plain text, a value protected under another key, the prefix followed by
    // undecodable text, and a single space; each must come back exactly as written.
    for (const std::string& stored : {std::string("handwritten"), foreign,
                                      std::string(SecretBox::kPrefix) + "not base64!", std::string(" ")}) {
        // The store is closed around each raw write and reopened before loading.
        db.CloseAll();
        {
            RawDb raw(path);
            raw.Exec("UPDATE System SET Password = '" + stored + "'");
        }
        ASSERT_EQ(db.OpenExisting(path), 1);
        ServerSettings settings;
        ASSERT_EQ(db.LoadSettings(settings), 1);
        EXPECT_EQ(settings.Password, stored);
    }
}

TEST_F(SettingsTest, EmptyPasswordIsStoredAsNullWithoutMakingAKey) {
    ASSERT_EQ(db.SaveSettings("", "", 0, ""), 1);
    ServerSettings settings;
    settings.Password = "old";
    ASSERT_EQ(db.LoadSettings(settings), 1);
    EXPECT_EQ(settings.Password, "");
    // An empty password is written as NULL, and the key folder is never created.
    EXPECT_EQ(StoredPassword(), "NULL");
    struct stat info {};
    EXPECT_NE(::stat(keyFolder.c_str(), &info), 0);
}

TEST_F(SettingsTest, DamagedKeyFileIsReplacedWhenAPasswordIsSaved) {
    ASSERT_EQ(db.SaveSettings("u", "s", 1, "first"), 1);
    // "short" is not a usable key, so loading returns the stored value still protected. Saving a
    // new password writes a usable key again, and that password then reads back in clear.
    test::WriteBytes(SecretBox(keyFolder).KeyPath(), "short");
    ServerSettings settings;
    ASSERT_EQ(db.LoadSettings(settings), 1);
    EXPECT_EQ(settings.Password.rfind(SecretBox::kPrefix, 0), 0u);  // no key: used as it stands
    ASSERT_EQ(db.SaveSettings("u", "s", 1, "second"), 1);
    ASSERT_EQ(db.LoadSettings(settings), 1);
    EXPECT_EQ(settings.Password, "second");
}

TEST_F(SettingsTest, KeyFileOpenToOthersIsMadePrivateAgain) {
    ASSERT_EQ(db.SaveSettings("u", "s", 1, "secret"), 1);
    const std::string keyPath = SecretBox(keyFolder).KeyPath();
    struct stat info {};
    // The unary plus turns each captureless lambda into a plain function pointer, so both share
    // one type in the initializer list. The first lambda loads and the second saves.
    for (auto use : {+[](CalendarDb& d) {
                         ServerSettings settings;
                         ASSERT_EQ(d.LoadSettings(settings), 1);
                         EXPECT_EQ(settings.Password, "secret");
                     },
                     +[](CalendarDb& d) { ASSERT_EQ(d.SaveSettings("u", "s", 1, "secret"), 1); }}) {
        // Each pass first opens the key to others again, so loading and saving are each shown to
        // restore 0600 on their own.
        ASSERT_EQ(::chmod(keyPath.c_str(), 0644), 0);  // restored from a backup, say
        use(db);
        ASSERT_EQ(::stat(keyPath.c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0600u);
    }
}

TEST_F(SettingsTest, SettingsOperationsAnswerZeroWithoutASettingsRow) {
    db.CloseAll();
    {
        RawDb raw(path);
        // With the row gone, loading leaves the preset name untouched, and all three calls answer
        // 0 instead of adding a row.
        raw.Exec("DELETE FROM System");
    }
    ASSERT_EQ(db.OpenExisting(path), 1);
    ServerSettings settings;
    settings.UserName = "kept";
    EXPECT_EQ(db.LoadSettings(settings), 0);
    EXPECT_EQ(settings.UserName, "kept");
    EXPECT_EQ(db.SaveSettings("a", "b", 1, "c"), 0);
    EXPECT_EQ(db.StampLastUpdate(), 0);
}

TEST_F(SettingsTest, ReferenceUsersKeepTheirOrderAndOnlyNameAndId) {
    UserEntryList users;
    // The ids and names are in neither ascending order, so a load that sorted them would fail the
    // checks below. The extra fields are set to nonzero values so that losing them shows.
    for (auto [id, name] : std::vector<std::pair<int, std::string>>{{7, "zeta"}, {3, "佐藤"}, {9, "alpha"}}) {
        UserEntry entry;
        entry.UserID = id;
        entry.UserName = name;
        entry.DisplayName = "shown";
        entry.MayAddItems = 1;
        entry.RowTop = 5;
        users.Append(entry);
    }
    db.SaveUsers(users);
    db.SaveUsers(users);  // replaces, does not add

    UserEntryList loaded;
    // The leftover entry shows that LoadUsers replaces the list's contents rather than appending
    // to them.
    loaded.Append(UserEntry{});
    db.LoadUsers(loaded);
    ASSERT_EQ(loaded.Count(), 3);
    EXPECT_EQ(loaded[0].UserName, "zeta");
    EXPECT_EQ(loaded[1].UserName, "佐藤");
    EXPECT_EQ(loaded[1].UserID, 3);
    EXPECT_EQ(loaded[2].UserName, "alpha");
    // Only UserName and UserID are stored; the other fields come back at their defaults.
    EXPECT_EQ(loaded[2].DisplayName, "");
    EXPECT_EQ(loaded[2].MayAddItems, 0);
    EXPECT_EQ(loaded[2].RowTop, 0);

    // Saving an empty list clears the table.
    db.SaveUsers(UserEntryList{});
    db.LoadUsers(loaded);
    EXPECT_EQ(loaded.Count(), 0);
}

}  // namespace
}  // namespace vel
