#pragma once
// Growable ordered arrays of record values, reached by position.

#include <cstddef>
#include <stdexcept>
#include <utility>
#include <vector>

#include "ScheduleItem.h"

namespace vel {

template <typename Record>
class RecordList {
public:
    int Count() const { return static_cast<int>(items_.size()); }
    bool IsEmpty() const { return items_.empty(); }

    // A position outside 0..Count()-1 is a programming error.
    Record& At(int position) {
        Check(position);
        return items_[static_cast<std::size_t>(position)];
    }
    const Record& At(int position) const {
        Check(position);
        return items_[static_cast<std::size_t>(position)];
    }
    Record& operator[](int position) { return At(position); }
    const Record& operator[](int position) const { return At(position); }

    int Append(Record record) {
        items_.push_back(std::move(record));
        return Count() - 1;
    }
    // A position at or beyond Count() first grows the list with default records.
    void SetAtGrow(int position, Record record) {
        if (position < 0) throw std::invalid_argument("RecordList: negative position");
        if (position >= Count()) items_.resize(static_cast<std::size_t>(position) + 1);
        items_[static_cast<std::size_t>(position)] = std::move(record);
    }
    void RemoveAt(int position, int count = 1) {
        if (count <= 0) return;
        Check(position);
        if (count > Count() - position) throw std::invalid_argument("RecordList: removing past the end");
        items_.erase(items_.begin() + position, items_.begin() + position + count);
    }
    void RemoveAll() { items_.clear(); }
    void Reserve(int count) { items_.reserve(static_cast<std::size_t>(count)); }

    auto begin() { return items_.begin(); }
    auto end() { return items_.end(); }
    auto begin() const { return items_.begin(); }
    auto end() const { return items_.end(); }

protected:
    std::vector<Record>& Items() { return items_; }

private:
    void Check(int position) const {
        if (position < 0 || position >= Count()) throw std::invalid_argument("RecordList: position out of range");
    }

    std::vector<Record> items_;
};

// The two display orders of item lists.
enum class ItemOrder {
    ByStart,   // CompareByStart: the month layout
    ByLength,  // CompareByLength: every other layout
};

class ItemList : public RecordList<ScheduleItem> {
public:
    // Sorts in place; the order of equal items is unspecified. Items whose
    // key cannot be computed (an invalid date-time) go last.
    void Sort(ItemOrder order);
};

using UserEntryList = RecordList<UserEntry>;

}  // namespace vel
