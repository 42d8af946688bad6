// The object store, read snapshots: one consistent view of the whole store
// for as long as a snapshot is open.
#include "store/object_store.h"

#include "store/store_core.h"

namespace vantorel {

using detail::ReadFailed;
using detail::WriteFailed;

Result<StoreReadSnapshot> ObjectStore::ReadSnapshot() {
    detail::StoreCore& core = *core_;
    const bool outermost = core.open_snapshots == 0 && core.db.autocommit();
    if (outermost) {
        // The read transaction holds its view from its first read, made here.
        Status begun = core.db.Exec("BEGIN DEFERRED");
        if (begun) begun = core.db.Exec("SELECT count(*) FROM tables");
        if (!begun) {
            if (!core.db.autocommit()) (void)core.db.Exec("ROLLBACK");
            return ReadFailed(core.path, begun);
        }
        core.snapshot_reads_alone = true;
    }
    ++core.open_snapshots;
    return StoreReadSnapshot(core_, outermost);
}

// ---- Read snapshots ----------------------------------------------------------

StoreReadSnapshot::StoreReadSnapshot(std::shared_ptr<detail::StoreCore> core, bool outermost)
    : core_(std::move(core)), outermost_(outermost) {}

StoreReadSnapshot::StoreReadSnapshot(StoreReadSnapshot&& other) noexcept
    : core_(other.core_), outermost_(other.outermost_), open_(std::exchange(other.open_, false)) {}

StoreReadSnapshot::~StoreReadSnapshot() { End(); }

void StoreReadSnapshot::End() {
    if (!open_) return;
    open_ = false;
    detail::StoreCore& core = *core_;
    --core.open_snapshots;
    if (!outermost_) return;
    core.snapshot_reads_alone = false;
    // Nothing was written: ending the read cannot lose anything, and a
    // failed COMMIT is followed by a ROLLBACK that ends it all the same.
    if (!core.db.autocommit() && !core.db.Exec("COMMIT").ok() && !core.db.autocommit()) {
        (void)core.db.Exec("ROLLBACK");
    }
}

}  // namespace vantorel
