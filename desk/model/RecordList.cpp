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
    // Apply the order in place, one cycle of the permutation at a time: each
    // item moves once and no second list of items is allocated.
    std::vector<bool> placed(items.size(), false);
    for (std::size_t start = 0; start < items.size(); ++start) {
        if (placed[start] || keys[start].second == start) continue;
        ScheduleItem held = std::move(items[start]);
        std::size_t target = start;
        for (;;) {
            placed[target] = true;
            const std::size_t source = keys[target].second;
            if (source == start) break;
            items[target] = std::move(items[source]);
            target = source;
        }
        items[target] = std::move(held);
    }
}

}  // namespace vel
