#pragma once

#include <chrono>
#include <optional>

// The outcome of one flush of the outbox.
struct SyncReport {
    int sent = 0;        // sent and removed from the outbox
    int failed = 0;      // rejected for good in this flush
    bool stopped = false;
    // Set when the flush stopped on an answer that says "try later" (5xx, 408,
    // 429): the wait the answer's Retry-After asked for, 0 when it named none.
    std::optional<std::chrono::seconds> tryLater;
    bool operator==(const SyncReport &other) const = default;
};
