#pragma once
// The queue of one bank job: its entries in running order, the one started last,
// and how many have been started.
#include <cstdint>
#include <memory>
#include <vector>

#include "queue/queue_entry_base.h"

namespace Queue {

class CQueue {
public:
    CQueue() = default;
    // Deletes the current step, then every step not yet started.
    ~CQueue() { current.reset(); }
    CQueue(const CQueue&) = delete;
    CQueue& operator=(const CQueue&) = delete;

    void Append(std::unique_ptr<CQueueEntryBase> entry) { entries.push_back(std::move(entry)); }

    // Number of entries, started ones included.
    uint32_t GetCount() const { return static_cast<uint32_t>(entries.size()); }
    // Index of the next entry to start: the number started so far.
    uint32_t GetNext() const { return next; }
    // The entry started last, until it is dropped; null before the first start.
    CQueueEntryBase* GetCurrent() const { return current.get(); }

    // Deletes the entry started last.
    void DropCurrent() { current.reset(); }
    // Drops the current entry and makes the next one current; null when none is left.
    // A started entry's place in the array stays empty for good.
    CQueueEntryBase* StartNext() {
        current.reset();
        if (next >= entries.size())
            return nullptr;
        current = std::move(entries[next++]);
        return current.get();
    }

private:
    uint32_t next = 0;
    std::unique_ptr<CQueueEntryBase> current;
    std::vector<std::unique_ptr<CQueueEntryBase>> entries;
};

} // namespace Queue
