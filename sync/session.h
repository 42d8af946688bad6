// Joining a sync folder, leaving it, and one run's syncing: what the command
// line and the window's menus call (docs/sync.md, "What the user sees").
#pragma once

#include "store/object_store.h"
#include "store/status.h"
#include "sync/apply.h"
#include "sync/capture.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace vantorel::sync {

// This machine's name as the other machines list it: the host name.
std::string MachineName();

// Joins the store to the folder `folder`, which must be a folder of the
// user's (made when its folder above is there and it is not): a new replica id, the store's tables and triggers, and
// its own subfolder there. A folder that holds the store itself (or its backups) is refused: the live file is never
// synced. Gives the subfolder.
[[nodiscard]] Result<std::filesystem::path> JoinFolder(ObjectStore& store, const std::filesystem::path& folder);

// Leaves the folder the store has joined. Its subfolder stays, so that what
// it sent still reaches the machines that have not read it yet.
[[nodiscard]] Status LeaveFolder(ObjectStore& store);

struct SyncReport {
    std::filesystem::path folder;
    Sent sent;
    Applied applied;
    bool backed_up = false;  // a backup was taken before this merge
    // The store was a copy of a store file made on another machine: it now
    // syncs as a machine of its own.
    bool forked = false;
};

// One run's syncing of a joined store: each SyncNow sends what changed here,
// then applies what the other machines sent; the first one of the run that
// has anything to apply calls `back_up` first, and applies nothing when it
// fails.
class SyncSession {
public:
    explicit SyncSession(std::function<Status()> back_up) : back_up_(std::move(back_up)) {}

    // Fails for a store that has joined no folder.
    [[nodiscard]] Result<SyncReport> SyncNow(ObjectStore& store, std::uint64_t wall_milliseconds);

private:
    std::function<Status()> back_up_;
    bool backed_up_ = false;
    bool own_folder_made_ = false;
};

// Forgets a machine gone for good: its files are no longer read, and it
// leaves the list of machines. What it sent and this store applied stays.
[[nodiscard]] Status ForgetMachine(ObjectStore& store, const ReplicaId& machine);

// A version that lost to one made beside it on another machine, not yet
// shown to the user.
struct ConflictNote {
    std::u16string table;
    bool lost_delete = false;   // the loser was a delete
    std::uint64_t lost_at = 0;  // when each was made, ms since 1970
    std::uint64_t won_at = 0;
};

// The conflicts not shown yet, oldest first, now marked as shown.
[[nodiscard]] Result<std::vector<ConflictNote>> TakeNewConflicts(ObjectStore& store);

// Makes the file a restore puts back on a joined store: a copy of `backup`
// with the sync state of `before` (the store as it was, just copied)
// carried over, its identities, versions, clock, files applied and
// conflicts, and every difference marked to be sent, so that the other
// machines follow the restore rather than undo it: each record the backup
// holds is sent when it differs (a deleted one brings its record back),
// each the store held and the backup does not is sent as a delete.
// Identifiers the store gave since the backup are not given again. Gives
// the backup itself when `before` had joined no folder; the copy otherwise,
// beside `before`, for the caller to remove.
[[nodiscard]] Result<std::filesystem::path> PrepareRestore(const std::filesystem::path& backup,
                                                           const std::filesystem::path& before);

// A version kept among the conflicts, shown or not.
struct ConflictEntry {
    std::int64_t number = 0;  // its place in the list
    ConflictNote note;
    bool can_take_back = false;  // its fields are kept (none for a delete made beside an edit)
};

// Every conflict kept, oldest first.
[[nodiscard]] Result<std::vector<ConflictEntry>> ListConflicts(ObjectStore& store);

// Takes the losing version of conflict `number` back, in one transaction:
// its fields become the record's again (the record made again, numbered as
// this store numbers, when it was deleted here; its vehicle found here by
// the name and key it had), or the record is deleted again when the loser
// was a delete. It is a change of this store's, sent with the next file,
// and so wins in turn; the conflict leaves the list.
[[nodiscard]] Status TakeBack(ObjectStore& store, std::int64_t number);

// Milliseconds since 1970 by the system's clock.
std::uint64_t WallMilliseconds();

}  // namespace vantorel::sync
