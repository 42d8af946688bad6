// Applying the other stores' change files to this one (docs/sync.md,
// "Merge", "Numbers and keys").
#pragma once

#include "store/object_store.h"
#include "store/status.h"
#include "sync/folder.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <set>
#include <vector>

namespace vantorel::sync {

struct Applied {
    std::uint64_t files = 0;      // change files applied
    std::uint64_t changes = 0;    // changes read from them
    std::uint64_t conflicts = 0;  // versions that lost to one made beside them
    std::uint64_t waiting = 0;    // versions waiting to be placed after it
    // Files and names passed over, with why; read again next time.
    std::vector<SkippedName> skipped;
    std::size_t more_skipped = 0;
};

// The machines this store has forgotten (ForgetMachine in sync/session.h).
[[nodiscard]] Result<std::set<ReplicaId>> ForgottenMachines(ObjectStore& store);

// Applies every change file in `folder` that this store has not applied yet,
// of every other store but those it forgot, all in one transaction, in the
// order of the changes' stamps (then replica ids) that every store agrees on. A file that is not
// sound is passed over whole and named; a file that turns out unsound while
// it is applied rolls everything back. This store's own changes must be sent
// first (SendChanges): a record still marked keeps its local version.
// `before_merge`, when given, is called once there is something to apply and
// before anything is written (a backup); when it fails nothing is applied.
[[nodiscard]] Result<Applied> ApplyChanges(ObjectStore& store, const std::filesystem::path& folder,
                                           const std::function<Status()>& before_merge = {});

}  // namespace vantorel::sync
