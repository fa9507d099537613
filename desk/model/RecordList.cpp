#include "RecordList.h"

#include <algorithm>
#include <cstdint>
#include <limits>

namespace vel {

void ItemList::Sort(ItemOrder order) {
    // Sorting by an integer key keeps the comparison a strict weak order even
    // when some items hold invalid date-times (which compare with nothing).
    constexpr std::int64_t kLast = std::numeric_limits<std::int64_t>::max();
    auto key = [order](const ScheduleItem& item) -> std::int64_t {
        if (order == ItemOrder::ByStart) return item.Start.IsValid() ? item.Start.Seconds() : kLast;
        const TimeSpan length = item.End - item.Start;
        return length.IsValid() ? -length.TotalSeconds() : kLast;
    };
    std::vector<std::pair<std::int64_t, std::size_t>> keys;
    auto& items = Items();
    keys.reserve(items.size());
    for (std::size_t i = 0; i < items.size(); ++i) keys.emplace_back(key(items[i]), i);
    std::sort(keys.begin(), keys.end());
    std::vector<ScheduleItem> sorted;
    sorted.reserve(items.size());
    for (const auto& k : keys) sorted.push_back(std::move(items[k.second]));
    items = std::move(sorted);
}

}  // namespace vel
