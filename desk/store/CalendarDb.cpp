#include "store/CalendarDb.h"

// Placeholder until the store lands: an always-empty store.
namespace vel {

struct CalendarDb::Impl {};

CalendarDb::CalendarDb(const Clock& clock, std::string keyFolder) : clock_(clock), keyFolder_(std::move(keyFolder)) {}
CalendarDb::~CalendarDb() = default;
int CalendarDb::CreateNew(const std::string&) { return 1; }
int CalendarDb::OpenExisting(const std::string&) { return 1; }
void CalendarDb::CloseAll() {}
bool CalendarDb::IsOpen() const { return false; }
int CalendarDb::FirstItem(ScheduleItem&) { return 0; }
int CalendarDb::NextItem(ScheduleItem&) { return 0; }
int CalendarDb::InsertItem(const ScheduleItem&) { return 1; }
int CalendarDb::UpdateItem(const ScheduleItem&) { return 0; }
int CalendarDb::FindItem(const DateTime&, ScheduleItem&) { return 0; }
int CalendarDb::MarkItemDeleted(const ScheduleItem&) { return 0; }
bool CalendarDb::PurgeDeleted(int) { return true; }
ItemPosition CalendarDb::GetItemPosition() { return {}; }
void CalendarDb::SetItemPosition(const ItemPosition&) {}
int CalendarDb::LoadSettings(ServerSettings&) { return 0; }
int CalendarDb::SaveSettings(const std::string&, const std::string&, int, const std::string&) { return 0; }
int CalendarDb::StampLastUpdate() { return 0; }
void CalendarDb::LoadUsers(UserEntryList& users) { users.RemoveAll(); }
void CalendarDb::SaveUsers(const UserEntryList&) {}

}  // namespace vel
