/*
 * Applies one owner's item commands to the store and answers the reads a session asks for. Each
 * ServerSchedule is bound to one store, one owner and a single server-clock second, so every write
 * made through one instance carries that same stamp. Every write goes through Put, which sets the
 * SyncFlag and zeroes UserID before PutItem. Change, Delete and ApplyUpload read the stored copy
 * and write it back inside one transaction, so the comparison and the write happen together. The
 * reads return plain items taken from the stored rows, without their stamps.
 */
#include "ServerSchedule.h"

#include <algorithm>
#include <limits>

namespace vel {

ServerSchedule::ServerSchedule(ServerStore& store, int ownerId, std::int64_t nowStamp)
    : store_(store), ownerId_(ownerId), now_(nowStamp) {}

std::int64_t ServerSchedule::UpdatedSeconds(const DateTime& updated) {
    // Mapping an invalid Updated to the int64 minimum makes any valid value compare newer. Two
    // missing values compare equal, so Change leaves such a pair alone.
    return updated.IsValid() ? updated.Seconds() : std::numeric_limits<std::int64_t>::min();
}

void ServerSchedule::BlankPrivateTexts(ScheduleItem& item) {
    // Index, Updated, the dates, the repeat fields and Private are kept, so the week view can
    // still place and mark the item.
    for (std::string* text : {&item.Subject, &item.Place, &item.Desc, &item.Execute, &item.Attr1, &item.Attr2,
                              &item.Attr3, &item.Attr4, &item.Attr5}) {
        text->clear();
    }
}

DateTime ServerSchedule::DeletionMoment(const ScheduleItem& item) const {
    // Uses the received item's Updated. Example: received 1000 with now_ 900 gives 1000; received
    // 800, or a missing value, gives 900. A tombstone is therefore never dated before the server
    // learnt of the deletion.
    return DateTime::FromSeconds(std::max(UpdatedSeconds(item.Updated), now_));
}

void ServerSchedule::Put(ScheduleItem item, int syncFlag) {
    // Whatever flag the client sent is replaced, so only SyncDone or SyncDeleted is ever stored
    // through here.
    item.SyncFlag = syncFlag;
    item.UserID = 0;
    store_.PutItem(ownerId_, item, now_);
}

bool ServerSchedule::Add(const ScheduleItem& item) {
    if (!item.Index.IsValid()) return false;
    Put(item, SyncDone);
    return true;
}

bool ServerSchedule::Change(const ScheduleItem& item) {
    if (!item.Index.IsValid()) return false;
    // The Put and TouchItem calls below join this transaction rather than opening their own.
    ServerStore::Transaction t(store_);
    const auto current = store_.FindItem(ownerId_, item.Index);
    const std::int64_t received = UpdatedSeconds(item.Updated);
    bool taken = true;
    // Example: with a stored Updated of 100, a received 120 replaces the copy. A received 90 keeps
    // the stored copy and only moves its Stamp up to now_.
    if (!current || received > UpdatedSeconds(current->Item.Updated)) {
        Put(item, SyncDone);
    } else if (received < UpdatedSeconds(current->Item.Updated)) {
        store_.TouchItem(ownerId_, item.Index, now_);
        taken = false;
    }
    // Equal Updated: the same version again (a repeated send); nothing to do.
    t.Commit();
    return taken;
}

bool ServerSchedule::Delete(const ScheduleItem& item) {
    if (!item.Index.IsValid()) return false;
    ServerStore::Transaction t(store_);
    const auto current = store_.FindItem(ownerId_, item.Index);
    // Keep the server's own copy of the fields: a deletion made from the
    // multi-user week sends back an item whose private texts were blanked.
    ScheduleItem tombstone = current ? current->Item : item;
    tombstone.Updated = DeletionMoment(item);
    Put(tombstone, SyncDeleted);
    t.Commit();
    return true;
}

void ServerSchedule::ApplyUploaded(const ScheduleItem& item) {
    if (!item.Index.IsValid()) return;
    const auto current = store_.FindItem(ownerId_, item.Index);
    if (!current) {
        if (item.SyncFlag == SyncDeleted) {
            ScheduleItem tombstone = item;
            tombstone.Updated = DeletionMoment(item);
            Put(tombstone, SyncDeleted);
        } else {
            Put(item, SyncDone);
        }
        return;
    }
    const std::int64_t received = UpdatedSeconds(item.Updated);
    const std::int64_t stored = UpdatedSeconds(current->Item.Updated);
    const bool storedIsTombstone = current->Item.SyncFlag == SyncDeleted;
    if (item.SyncFlag == SyncDeleted) {
        // A second deletion of a tombstone changes nothing, not even its stamp.
        if (storedIsTombstone) return;
        // Example with the 10-second tolerance: stored 1000 and received 992 still deletes, while
        // received 989 keeps the stored copy and restamps it. A missing stored Updated never
        // outweighs a deletion. Testing for it first also keeps stored - 10 from going below the
        // int64 range.
        if (stored == std::numeric_limits<std::int64_t>::min() || received >= stored - kSameVersionSeconds) {
            ScheduleItem tombstone = current->Item;
            tombstone.Updated = DeletionMoment(item);
            Put(tombstone, SyncDeleted);
        } else {
            store_.TouchItem(ownerId_, item.Index, now_);
        }
        return;
    }
    // A live item over a tombstone follows the same rule: it revives the row only when it is newer
    // than the tombstone's Updated.
    if (received > stored) {
        Put(item, SyncDone);
    } else if (received < stored) {
        store_.TouchItem(ownerId_, item.Index, now_);
    }
}

void ServerSchedule::ApplyUpload(const std::vector<ScheduleItem>& items) {
    // A store error part way through rolls back every item of the upload, because each write
    // inside ApplyUploaded joins this one transaction.
    ServerStore::Transaction t(store_);
    for (const ScheduleItem& item : items) ApplyUploaded(item);
    t.Commit();
}

std::vector<ScheduleItem> ServerSchedule::ChangesSince(const DateTime& since, int marginSeconds) {
    std::optional<std::int64_t> from;
    // Example: since = 100000 with a margin of 94200 gives from = 5800. An invalid since leaves
    // from empty, which the store treats as no lower bound.
    if (since.IsValid()) from = since.Seconds() - marginSeconds;
    std::vector<ScheduleItem> out;
    for (StoredItem& row : store_.ItemsStampedSince(ownerId_, from)) out.push_back(std::move(row.Item));
    return out;
}

std::vector<ScheduleItem> ServerSchedule::WeekItems(const DateTime& day) {
    if (!day.IsValid()) return {};
    // DayOfWeek counts Sunday as 1 here, so a Wednesday (4) steps back three days to Sunday's
    // midnight. weekEnd is then the following Sunday's midnight.
    const DateTime weekStart = day.DatePart() - TimeSpan::FromSeconds((day.DayOfWeek() - 1) * kSecondsPerDay);
    const DateTime weekEnd = weekStart + TimeSpan::FromSeconds(7 * kSecondsPerDay);
    std::vector<ScheduleItem> out;
    for (StoredItem& row : store_.LiveItemsFor(ownerId_, weekStart, weekEnd)) {
        ScheduleItem item = std::move(row.Item);
        if (item.Private != 0) BlankPrivateTexts(item);
        // Set only in the copy handed out; the stored UserID stays 0.
        item.UserID = ownerId_;
        out.push_back(std::move(item));
    }
    return out;
}

}  // namespace vel
