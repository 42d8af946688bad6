/*
 * Runs the sync commands from an opened store to an exit code. Each command opens the store
 * through OpenStore, does its one step and prints the outcome; joining and plain syncing both
 * finish in SyncOnce. Results go to `out`, while failures and things passed over go to `err`.
 */
#include "sync/commands.h"

#include "backup/backup.h"
#include "store/record_store.h"
#include "sync/session.h"

#include <ostream>

namespace vantorel::sync {
namespace {

// Opens the store, or makes it when `create` (a machine that joins with no
// records yet).
Result<RecordStore> OpenStore(const SyncRequest& request, bool create = false)
{
    StoreOpenOptions open;
    open.create = create;
    open.accept_shared_folder = request.accept_shared_folder;
    Result<ObjectStore> store = OpenProgramStore(request.store, open);
    if (!store)
        return store.status();
    // The opened store moves into the RecordStore, which callers then reach through objects(). Its
    // tables are created on every open, before any sync work, and a failure there fails the open.
    RecordStore records(std::move(*store));
    if (Status created = records.CreateTables(); !created)
        return created;
    return records;
}

// Syncs once and tells what came of it.
int SyncOnce(RecordStore& records, std::ostream& out, std::ostream& err)
{
    ObjectStore& store = records.objects();
    // The session gets the backup as a callback, and report->backed_up tells below whether one was
    // made. The lambda refers to the store inside the caller's `records`, which outlives this
    // local session.
    SyncSession session([&store]() -> Status { return backup::BackUp(store, backup::Now(), backup::Keep{}).status(); });
    Result<SyncReport> report = session.SyncNow(store, WallMilliseconds());
    if (!report) {
        err << "vantorel: " << report.message() << '\n';
        return 1;
    }
    // Skipped names and damaged records are warnings: they go to `err`, but the command still
    // returns 0, since the sync itself came through.
    for (const SkippedName& skipped : report->applied.skipped)
        err << "vantorel: passed over " << skipped.path.string() << ": " << skipped.why << '\n';
    if (report->applied.more_skipped > 0)
        err << "vantorel: passed over " << report->applied.more_skipped << " more names in the sync folder\n";
    if (report->sent.damaged > 0) {
        err << "vantorel: " << report->sent.damaged
            << " damaged records were not sent (vantorel --dump --raw-damaged shows them)\n";
    }
    out << "synced with " << report->folder.string() << ": sent " << report->sent.changes << " changes, applied "
        << report->applied.changes << " changes from " << report->applied.files << " files of other machines\n";
    if (report->forked)
        out << "the store is a copy of one made on another machine: it now syncs as a machine of its own\n";
    if (report->backed_up)
        out << "the store was backed up before the merge\n";
    if (report->applied.conflicts > 0) {
        out << report->applied.conflicts
            << " records were changed on two machines: the later change was kept, the other is kept beside it\n";
    }
    if (report->applied.waiting > 0) {
        out << report->applied.waiting
            << " records wait: their vehicle has not come or is deleted, or their table has no number free\n";
    }
    return 0;
}

}  // namespace

int RunSyncJoin(const SyncRequest& request, const std::filesystem::path& folder, std::ostream& out, std::ostream& err)
{
    Result<RecordStore> records = OpenStore(request, true);
    if (!records) {
        err << "vantorel: " << records.message() << '\n';
        return 1;
    }
    // Joining comes before the first sync and is not undone if that sync fails: the command then
    // returns 1 with the store already joined, and a later plain sync can carry on.
    Result<std::filesystem::path> own = JoinFolder(records->objects(), folder);
    if (!own) {
        err << "vantorel: " << own.message() << '\n';
        return 1;
    }
    // One path gives both parts of the message: its parent is the sync folder, its last part this
    // store's own subfolder.
    out << "joined the sync folder " << own->parent_path().string() << " as " << own->filename().string() << '\n';
    return SyncOnce(*records, out, err);
}

int RunSync(const SyncRequest& request, std::ostream& out, std::ostream& err)
{
    Result<RecordStore> records = OpenStore(request);
    if (!records) {
        err << "vantorel: " << records.message() << '\n';
        return 1;
    }
    return SyncOnce(*records, out, err);
}

int RunSyncLeave(const SyncRequest& request, std::ostream& out, std::ostream& err)
{
    Result<RecordStore> records = OpenStore(request);
    if (!records) {
        err << "vantorel: " << records.message() << '\n';
        return 1;
    }
    // No sync is run before leaving. Join gives every record an identity of the joining replica,
    // which is why the message below warns that the records would arrive elsewhere a second time.
    if (Status left = LeaveFolder(records->objects()); !left) {
        err << "vantorel: " << left.message() << '\n';
        return 1;
    }
    out << "left the sync folder; the records stay in the store\n"
        << "joining again later makes it a new machine: its records then reach the others a second time\n";
    return 0;
}

}  // namespace vantorel::sync
