#pragma once
// How the server merges one user's items and what it hands out of them.
//
// - Rows are identified by (owner, Index). A deletion keeps the row as a
//   tombstone (SyncFlag 4), so every client learns of it at its next download.
// - Every write records the server clock as the row's stamp; a download
//   returns the rows stamped at or after the client's last update minus a
//   margin, because that moment comes from the client's clock. An item sent
//   twice is harmless: the client finds it the same version.
// - A change or an upload replaces the server's copy only when its Updated
//   (server time) is newer. When the server keeps its own copy because that
//   one is newer, the copy's stamp moves forward so the next download carries
//   it back to the client that lost.
// - An uploaded deletion wins unless the server's copy is more than 10
//   seconds newer, the same tolerance the client uses: within it the client
//   holds the versions equal and keeps its deletion.
// - A tombstone's Updated is the moment the server learnt of the deletion (or
//   the received Updated when later). A client keeps the earlier Updated on a
//   row it deletes, so a deletion made offline arrives with the Updated of
//   the version every other client holds; stored as it came, the other
//   clients would take it for the same version and never drop their copy.
// - The stored UserID is always 0: in its owner's schedule an item is one of
//   the owner's own, whoever wrote it.

#include <cstdint>
#include <vector>

#include "ServerStore.h"

namespace vel {

class ServerSchedule {
public:
    // nowStamp: the server clock in whole seconds, the stamp of every write.
    ServerSchedule(ServerStore& store, int ownerId, std::int64_t nowStamp);

    // Command 1: inserts or replaces. false for an item without a valid Index.
    bool Add(const ScheduleItem& item);
    // Command 2: replaces an older copy or inserts; false when the server's
    // copy is newer (or the Index is not valid).
    bool Change(const ScheduleItem& item);
    // Command 3: turns the copy into a tombstone; a tombstone is made for an
    // unknown item.
    bool Delete(const ScheduleItem& item);
    // Command 5: every received item, in one transaction. Items without a
    // valid Index are skipped.
    void ApplyUpload(const std::vector<ScheduleItem>& items);

    // Command 6: rows (tombstones included) stamped since `since` minus the
    // margin; every row when `since` is not valid.
    std::vector<ScheduleItem> ChangesSince(const DateTime& since, int marginSeconds);
    // Command 13: live items that can show in the Sunday-to-Saturday week
    // holding `day` (every repeating item), with the texts of private items
    // blanked (any nonzero Private counts). UserID is the owner's.
    std::vector<ScheduleItem> WeekItems(const DateTime& day);

    // Updated seconds for comparison; a missing value counts as the oldest.
    static std::int64_t UpdatedSeconds(const DateTime& updated);
    // Blanks Subject, Place, Desc, Execute and Attr1..Attr5.
    static void BlankPrivateTexts(ScheduleItem& item);

private:
    void Put(ScheduleItem item, int syncFlag);
    DateTime DeletionMoment(const ScheduleItem& item) const;
    void ApplyUploaded(const ScheduleItem& item);

    ServerStore& store_;
    int ownerId_;
    std::int64_t now_;
};

// Seconds within which two Updated values count as the same version.
inline constexpr std::int64_t kSameVersionSeconds = 10;

}  // namespace vel
