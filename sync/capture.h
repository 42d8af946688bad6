// A store joined to a sync folder: the tables it keeps beside its records
// (the record identities, the state of its clock, what it has applied) and
// the triggers that mark every change to its records, whoever makes it, in
// the transaction that makes it; and the sending of what is marked as this
// store's next change file (docs/sync.md, "Identity" and "Capture").
//
// A store that never joins holds none of it and is the file it always was.
#pragma once

#include "store/object_store.h"
#include "store/status.h"
#include "sync/rules.h"

#include <cstdint>
#include <filesystem>
#include <optional>

namespace vantorel::sync {

// A new random replica id, from the system's random source.
[[nodiscard]] Result<ReplicaId> NewReplicaId();

struct Membership {
    ReplicaId replica{};
    std::filesystem::path folder;
    std::uint64_t last_sync = 0;  // ms since 1970; 0: never
};

// The folder the store has joined and its replica id; none for a store that
// has not joined.
[[nodiscard]] Result<std::optional<Membership>> ReadMembership(ObjectStore& store);

// Joins the store to `folder` as `replica`, in one transaction: makes the
// tables and the triggers, and gives every record it holds an identity of
// this replica, marked to be sent. A store that has joined is refused.
[[nodiscard]] Status Join(ObjectStore& store, const std::filesystem::path& folder, const ReplicaId& replica);

// Leaves the folder: drops the triggers and the tables, in one transaction.
// The records stay as they are.
[[nodiscard]] Status Leave(ObjectStore& store);

struct Sent {
    std::uint64_t files = 0;    // change files written
    std::uint64_t changes = 0;  // changes in them
    std::uint64_t damaged = 0;  // records left marked: their bytes do not decode
};

// Writes every marked change into this store's subfolder `own`, the next
// change files after those there, each change stamped by the store's clock
// at `wall_milliseconds`. A record whose only change is its number or its
// vehicle's name and key, or that was made and deleted again before it was
// ever sent, is not sent and no longer marked. A change made while this runs
// stays marked for the next.
[[nodiscard]] Result<Sent> SendChanges(ObjectStore& store, const std::filesystem::path& own,
                                       std::uint64_t wall_milliseconds);

}  // namespace vantorel::sync
