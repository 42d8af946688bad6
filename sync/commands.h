// --sync-folder, --sync and --sync-leave as the command line runs them: the
// work, the messages and the exit code (0 done, 1 not done).
#pragma once

#include <filesystem>
#include <iosfwd>

namespace vantorel::sync {

struct SyncRequest {
    std::filesystem::path store;
    bool accept_shared_folder = false;
};

// Joins the store to `folder` (making the store when it is missing), then
// syncs once.
int RunSyncJoin(const SyncRequest& request, const std::filesystem::path& folder, std::ostream& out, std::ostream& err);
// Sends this store's changes and applies the other machines'.
int RunSync(const SyncRequest& request, std::ostream& out, std::ostream& err);
// Leaves the folder; the records stay.
int RunSyncLeave(const SyncRequest& request, std::ostream& out, std::ostream& err);

}  // namespace vantorel::sync
