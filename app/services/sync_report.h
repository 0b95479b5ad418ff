#pragma once

#include <chrono>
#include <optional>

#include <QString>

// The outcome of one flush of the outbox.
struct SyncReport {
    int sent = 0;        // sent and removed from the outbox
    int failed = 0;      // rejected for good in this flush
    bool stopped = false;
    // Set when the flush stopped on an answer that says "try later" (5xx, 408,
    // 429): the wait the answer's Retry-After asked for, 0 when it named none.
    std::optional<std::chrono::seconds> tryLater;
    // Another flush (of another panel on the same folder, as a rule) held the
    // outbox: nothing was read or sent, and this gateway flushes by itself
    // once it gets its turn.
    bool waiting = false;
    // Items sent in this flush that the device would not remove from the
    // outbox yet (a full disk, say), and the store's words for why: they are
    // not sent again, and leave the outbox as soon as the store takes them.
    int unremoved = 0;
    std::optional<QString> unremovedBecause;
    // The page cache the device would not empty after this flush's sends, and
    // the store's words for why: its pages predate the changes, and it is
    // emptied as soon as the store lets it.
    std::optional<QString> cacheKeptBecause;
    bool operator==(const SyncReport &other) const = default;
};
