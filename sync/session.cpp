/*
 * Ties one store to a folder shared with other machines and runs the rounds of sending and
 * applying between them. The state lives in the store's own database, in the sync tables; a
 * SyncSession adds only two flags, for work that one run needs to do once. A round goes in a fixed
 * order: settle which machine the store is, make its subfolder, send, back up if there is
 * something to merge, apply, note the time. Versions that lose in a merge wait in sync_conflicts,
 * where they can be listed, announced once or taken back. Restoring works on database files rather
 * than on an open store.
 */
#include "sync/session.h"

#include "store/record_codec.h"
#include "store/record_store.h"
#include "sync/folder.h"
#include "sync/joined_store.h"

#include <cerrno>
#include <chrono>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vantorel::sync {

namespace {

// For messages only: the quotes show where a path with blanks in it ends, and nothing inside the
// path is escaped.
std::string Quoted(const std::filesystem::path& path)
{
    return "\"" + path.string() + "\"";
}

// True when `inner` is `outer` or lies inside it, links resolved.
bool Within(const std::filesystem::path& inner, const std::filesystem::path& outer)
{
    // weakly_canonical resolves the links in the part of the path that exists and takes the rest
    // as written, so a path whose end is not there yet can still be compared. A path that cannot
    // be resolved counts as not inside.
    std::error_code error;
    const std::filesystem::path a = std::filesystem::weakly_canonical(inner, error);
    if (error)
        return false;
    const std::filesystem::path b = std::filesystem::weakly_canonical(outer, error);
    if (error)
        return false;
    // Compared part by part, not as text: /home/u/sync2/store.db does not lie in /home/u/sync,
    // though its text begins the same, because the parts sync2 and sync differ. When `a` runs out
    // first, it is the shorter path and so cannot lie inside `b`.
    auto i = a.begin();
    for (auto j = b.begin(); j != b.end(); ++j, ++i) {
        if (j->empty())
            continue;  // a trailing separator
        if (i == a.end() || *i != *j)
            return false;
    }
    return true;
}

// A store whose sync state names another machine than this one is a copy
// of a store file made there: it goes on as a machine of its own, a new
// replica id and subfolder, so that the two never write one subfolder nor
// give one identity to two records. The records it made and never sent take
// the new identity (the original may have made others of the same local
// ids); the change files of the old id up to its last become files applied
// here, since their changes are in this copy, while later ones, which the
// original writes, are applied as another machine's. Gives whether it did.
Result<bool> BecomeThisMachine(ObjectStore& store)
{
    sqlite::Database& db = store.connection();
    Result<joined::State> state = joined::ReadState(db);
    if (!state)
        return state.status();
    const std::string& was = state->machine;
    const std::string here = joined::MachineIdentity();
    // The usual case ends here, before a transaction is begun, so an ordinary round writes nothing
    // in this step.
    if (was == here)
        return false;
    Result<StoreTransaction> transaction = store.BeginTransaction();
    if (!transaction)
        return transaction.status();
    // The values are bound by place, so each list must follow the numbers in its own SQL: the
    // statements on records and files take the old id as ?1, while the last update of sync_state
    // takes the new one as ?1.
    const auto run = [&db](const char* sql, std::initializer_list<joined::Parameter> parameters) -> Status {
        Result<sqlite::Statement> statement = db.Prepare(sql);
        if (!statement)
            return statement.status();
        return joined::Run(*statement, parameters);
    };
    if (was.empty()) {
        // Joined before the machine was kept: this one is taken as its own.
        if (Status kept = run("UPDATE sync_state SET machine = ?1", {joined::Bytes(here)}); !kept)
            return kept;
        if (Status committed = transaction->Commit(); !committed)
            return committed;
        // False although a row was written: the replica id and the subfolder stay the same, so the
        // caller has nothing to read again.
        return false;
    }
    Result<ReplicaId> fresh = NewReplicaId();
    if (!fresh)
        return fresh.status();
    const std::span<const std::uint8_t> from(state->replica);
    const std::span<const std::uint8_t> to(*fresh);
    // The references to vehicles must move before the vehicles themselves. The subquery finds the
    // unsent records by the old origin and stamp 0, and the next statement takes that origin away
    // from them; in the other order it would find none, and records would go on naming a vehicle
    // under an identity it no longer has.
    Status done = run("UPDATE sync_records SET vehicle_origin = ?2 WHERE vehicle_origin = ?1 AND vehicle_serial IN "
                      "(SELECT serial FROM sync_records WHERE origin = ?1 AND stamp = 0)",
                      {from, to});
    // Stamp 0 is a record never sent. Those with a stamp keep the old origin, as it is the
    // identity the other machines have for them.
    if (done)
        done = run("UPDATE sync_records SET origin = ?2 WHERE origin = ?1 AND stamp = 0", {from, to});
    if (done) {
        // Counts from 1 to next_file - 1, the numbers already used: with next_file 4 it adds files
        // 1, 2 and 3, with next_file 1 the first SELECT gives no row and nothing is added. File 4
        // stays open, to be read if the original writes it.
        done = run("WITH RECURSIVE n(x) AS (SELECT 1 WHERE ?2 > 1 UNION ALL SELECT x + 1 FROM n WHERE x + 1 < ?2) "
                   "INSERT OR IGNORE INTO sync_files (replica, number) SELECT ?1, x FROM n",
                   {from, static_cast<std::int64_t>(state->next_file)});
    }
    // The numbering starts again at 1 since the new id has a subfolder of its own. This goes last,
    // as the steps above still work with the old id and its count.
    if (done)
        done = run("UPDATE sync_state SET replica = ?1, next_file = 1, machine = ?2", {to, joined::Bytes(here)});
    // Holds the first failure, since each step runs only when the one before it succeeded.
    // Returning here skips the Commit, which is what lets the four updates count as one.
    if (!done)
        return done;
    if (Status committed = transaction->Commit(); !committed)
        return committed;
    return true;
}

}  // namespace

// A label for people only. Stores are told apart by replica id, which also names the subfolder, so
// two machines of one name, or of none, do not collide.
std::string MachineName()
{
    return joined::HostName().value_or("a machine without a name");
}

// The system's clock can be set back, so a later call may give a smaller number; do not use it to
// measure how long something took.
std::uint64_t WallMilliseconds()
{
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
}

Result<std::filesystem::path> JoinFolder(ObjectStore& store, const std::filesystem::path& folder)
{
    struct stat info {};
    // A folder not there yet is made (its last part only, 0700).
    if (::stat(folder.c_str(), &info) != 0 && errno == ENOENT)
        ::mkdir(folder.c_str(), 0700);
    // The result of mkdir is not looked at: this second stat decides, whether the folder was
    // there, was just made or could not be made. It also fills `info` for the owner check below.
    if (::stat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
        return Status::Error("the sync folder " + Quoted(folder) + " is not a folder");
    // The owner is what counts, not the rights: a folder of another user's is refused even if this
    // user may write in it.
    if (info.st_uid != ::geteuid())
        return Status::Error("the sync folder " + Quoted(folder) + " belongs to another user");
    // Holds at any depth: a store at /home/u/cars/store.db rules out /home/u/cars and /home/u
    // alike.
    if (Within(store.path(), folder)) {
        return Status::Error("the sync folder " + Quoted(folder) + " holds the store " + Quoted(store.path()) +
                             " itself; a store syncs through a folder beside it, never from inside one");
    }
    Result<std::optional<Membership>> joined = ReadMembership(store);
    if (!joined)
        return joined.status();
    if (*joined) {
        return Status::Error("the store " + Quoted(store.path()) + " has joined the sync folder " +
                             Quoted((*joined)->folder) + " already; leave it first (--sync-leave)");
    }
    Result<ReplicaId> replica = NewReplicaId();
    if (!replica)
        return replica.status();
    // Made absolute because later runs take the folder from the membership and may start in
    // another working directory. The dots are worked out by text alone: sync/../cars, given in
    // /home/u, becomes /home/u/cars.
    const std::filesystem::path absolute = std::filesystem::absolute(folder).lexically_normal();
    // The subfolder comes before Join, so that a folder that cannot be written to leaves the store
    // unjoined rather than a member with nowhere to send.
    Result<std::filesystem::path> own = MakeOwnFolder(absolute, *replica, MachineName());
    if (!own)
        return own.status();
    if (Status made = Join(store, absolute, *replica); !made)
        return made;
    return own;
}

Status LeaveFolder(ObjectStore& store)
{
    Result<std::optional<Membership>> joined = ReadMembership(store);
    if (!joined)
        return joined.status();
    if (!*joined)
        return Status::Error("the store " + Quoted(store.path()) + " has joined no sync folder");
    return Leave(store);
}

// A failing step ends the round where it stands: what was sent before a failed merge stays sent,
// and last_sync keeps its earlier value.
Result<SyncReport> SyncSession::SyncNow(ObjectStore& store, std::uint64_t wall_milliseconds)
{
    Result<std::optional<Membership>> joined = ReadMembership(store);
    if (!joined)
        return joined.status();
    if (!*joined) {
        return Status::Error("the store " + Quoted(store.path()) +
                             " has joined no sync folder (join one with --sync-folder DIR)");
    }
    SyncReport report;
    // Must come before anything is sent. The subfolder is named by the replica id, so a copied
    // store would otherwise write its files into the subfolder of the machine it was copied from.
    Result<bool> forked = BecomeThisMachine(store);
    if (!forked)
        return forked.status().WithMessage("the store could not take up syncing on this machine: " + forked.message());
    if (*forked) {
        report.forked = true;
        // The new replica id means a new subfolder, so one made earlier in this run no longer
        // counts, and the membership read at the top is out of date. Both are put right before
        // `own` is built.
        own_folder_made_ = false;
        joined = ReadMembership(store);
        if (!joined)
            return joined.status();
    }
    report.folder = (*joined)->folder;
    const std::filesystem::path own = report.folder / ReplicaText((*joined)->replica);
    // Looked after once a session, not in each round. The flag is set only on success, so a
    // failure is tried again in the next round.
    if (!own_folder_made_) {
        // Made again when the file sync or the user took it away.
        Result<std::filesystem::path> made = MakeOwnFolder(report.folder, (*joined)->replica, MachineName());
        if (!made)
            return made.status();
        own_folder_made_ = true;
    }
    Result<Sent> sent = SendChanges(store, own, wall_milliseconds);
    if (!sent)
        return sent.status();
    report.sent = *sent;
    // Handed to ApplyChanges, which runs it ahead of the merge; an error from it stops the merge.
    // An empty back_up_ means that no backup is wanted. It refers to `report`, a local, so it must
    // not be kept beyond this call.
    const auto before_merge = [this, &report]() -> Status {
        if (backed_up_ || !back_up_)
            return Status::Ok();
        if (Status taken = back_up_(); !taken)
            return taken.WithMessage("no backup could be taken before the merge, so nothing was applied: " +
                                     taken.message());
        // Set only after the backup succeeded, so a failed one is tried again in the next round.
        // This flag speaks for the whole session, report.backed_up for this round alone: after a
        // backup in the first round, the second merges with the report's flag false.
        backed_up_ = true;
        report.backed_up = true;
        return Status::Ok();
    };
    Result<Applied> applied = ApplyChanges(store, report.folder, before_merge);
    if (!applied)
        return applied.status();
    report.applied = std::move(*applied);
    // Written last, so that the time stands for a round that both sent and applied. It is the time
    // the caller passed in, the same one SendChanges got, not the moment the round ended.
    Result<sqlite::Statement> stamp = store.connection().Prepare("UPDATE sync_state SET last_sync = ?1");
    if (!stamp)
        return stamp.status();
    if (Status kept = joined::Run(*stamp, {static_cast<std::int64_t>(wall_milliseconds)}); !kept)
        return kept;
    return report;
}

Status ForgetMachine(ObjectStore& store, const ReplicaId& machine)
{
    Result<std::optional<Membership>> joined = ReadMembership(store);
    if (!joined)
        return joined.status();
    if (!*joined)
        return Status::Error("the store " + Quoted(store.path()) + " has joined no sync folder");
    if ((*joined)->replica == machine)
        return Status::Error("a store cannot forget itself; leave the folder instead");
    // Only a row is added; no file in the folder is touched here. With OR IGNORE, forgetting the
    // same machine twice is no error.
    Result<sqlite::Statement> forget =
        store.connection().Prepare("INSERT OR IGNORE INTO sync_forgotten (replica) VALUES (?1)");
    if (!forget)
        return forget.status();
    return joined::Run(*forget, {std::span<const std::uint8_t>(machine)});
}

namespace {

// A record as stored; none when it is missing or damaged.
Result<std::optional<PropertyRecord>> ReadRecord(sqlite::Database& db, CEOID table_id, CEOID id)
{
    Result<sqlite::Statement> props = db.Prepare("SELECT props FROM records WHERE table_id = ?1 AND id = ?2");
    if (!props)
        return props.status();
    if (Status bound = props->Bind(1, std::int64_t{table_id}); !bound)
        return bound;
    if (Status bound = props->Bind(2, std::int64_t{id}); !bound)
        return bound;
    Result<bool> row = props->Step();
    if (!row)
        return row.status();
    // A missing row is an empty value, not a failure; an error status is kept for a query that
    // could not run. TakeBack counts on this to go on with an empty record.
    if (!*row)
        return std::optional<PropertyRecord>();
    return DecodeRecord(props->ColumnBlob(0));
}

}  // namespace

Result<std::vector<ConflictEntry>> ListConflicts(ObjectStore& store)
{
    // The last column asks only whether the fields are there, so listing does not decode them.
    Result<sqlite::Statement> query = store.connection().Prepare(
        "SELECT number, table_name, deleted, stamp, winner_stamp, props IS NOT NULL FROM sync_conflicts ORDER BY "
        "number");
    if (!query)
        return query.status();
    std::vector<ConflictEntry> entries;
    for (;;) {
        Result<bool> row = query->Step();
        if (!row)
            return row.status();
        if (!*row)
            return entries;
        ConflictEntry entry;
        entry.number = query->ColumnInt(0);
        entry.note = {joined::NameFromBytes(query->ColumnBlob(1)), query->ColumnInt(2) != 0,
                      StampMilliseconds(static_cast<Stamp>(query->ColumnInt(3))),
                      StampMilliseconds(static_cast<Stamp>(query->ColumnInt(4)))};
        // A delete needs no fields to be taken back, an edit does. True is not a promise: TakeBack
        // still refuses fields that do not decode, or a record whose vehicle is not in this store.
        entry.can_take_back = entry.note.lost_delete || query->ColumnInt(5) != 0;
        entries.push_back(std::move(entry));
    }
}

Status TakeBack(ObjectStore& store, std::int64_t number)
{
    sqlite::Database& db = store.connection();
    Result<StoreTransaction> transaction = store.BeginTransaction();
    if (!transaction)
        return transaction.status();
    // A LEFT JOIN, so that a conflict is found even when sync_records has no row for its record;
    // the columns from `s` are then null, and the record is treated as not being here.
    Result<sqlite::Statement> conflict =
        db.Prepare("SELECT c.table_name, c.deleted, c.props, s.table_id, s.id, s.deleted, s.waiting_props IS NOT NULL "
                   "FROM sync_conflicts c LEFT JOIN sync_records s ON s.origin = c.origin AND s.serial = c.serial "
                   "WHERE c.number = ?1");
    if (!conflict)
        return conflict.status();
    if (Status bound = conflict->Bind(1, number); !bound)
        return bound;
    Result<bool> found = conflict->Step();
    if (!found)
        return found.status();
    if (!*found)
        return Status::Error("there is no such conflict");
    const std::u16string table_name = joined::NameFromBytes(conflict->ColumnBlob(0));
    const bool lost_delete = conflict->ColumnInt(1) != 0;
    const std::optional<PropertyRecord> lost =
        conflict->ColumnIsNull(2) ? std::nullopt : DecodeRecord(conflict->ColumnBlob(2));
    // True when the record can be changed where it is: it has an id here, is not deleted and has
    // no fields waiting. Otherwise both ids are 0 and must not be used.
    const bool placed = !conflict->ColumnIsNull(4) && conflict->ColumnInt(5) == 0 && conflict->ColumnInt(6) == 0;
    const CEOID table_id = placed ? static_cast<CEOID>(conflict->ColumnInt(3)) : 0;
    const CEOID id = placed ? static_cast<CEOID>(conflict->ColumnInt(4)) : 0;
    // What SQLite hands out for a column does not outlive a reset, so everything needed from the
    // row is taken above this line. The reset ends the read before the writes begin.
    conflict->Reset();
    const TableDescriptor* table = FindTable(table_name);
    if (!table)
        return Status::Error("the record's table is not one this program knows");
    RecordStore records(store.Share());
    if (lost_delete) {
        // With no record in place there is nothing left to delete, and taking the delete back only
        // removes the conflict from the list.
        if (placed) {
            CEOID opened = table_id;
            Result<DatabaseHandle> handle = store.OpenTable(opened, table->name);
            if (!handle)
                return handle.status();
            if (Status gone = CeDeleteRecord(*handle, id); !gone)
                return gone;
        }
    } else if (!lost) {
        return Status::Error("the fields of that version were not kept");
    } else if (placed) {
        CEOID opened = table_id;
        Result<DatabaseHandle> handle = store.OpenTable(opened, table->name);
        if (!handle)
            return handle.status();
        Result<std::optional<PropertyRecord>> read = ReadRecord(db, table_id, id);
        if (!read)
            return read.status();
        // Number, vehicle name and key are read from the record as it stands here and given to
        // Localize along with the lost fields. A missing or damaged record counts as an empty one,
        // which leaves the name and key unset, and the write still goes ahead.
        const PropertyRecord local = read->value_or(PropertyRecord{});
        LocalFacts facts;
        facts.number = ReadRecordNumber(local);
        if (const std::optional<std::u16string_view> name = TextAt(local, table->vehicle_name))
            facts.vehicle_name = std::u16string(*name);
        if (const std::optional<std::u16string_view> key = TextAt(local, table->vehicle_key))
            facts.vehicle_key = std::u16string(*key);
        if (Result<CEOID> written = CeWriteRecordProps(*handle, id, Localize(*table, *lost, facts)); !written)
            return written.status();
    } else {
        // Deleted here: made again, in this store's numbering, for the
        // vehicle of its name and key when the table's records have one.
        if (table->vehicle_name != 0 && !IsVehicleTable(*table)) {
            const std::optional<std::u16string_view> name = TextAt(*lost, table->vehicle_name);
            const std::optional<std::u16string_view> key = TextAt(*lost, table->vehicle_key);
            // A lost version without a name or a key is refused like one whose vehicle is unknown,
            // since a record made again would belong to no vehicle. The vehicle table itself is
            // exempt: its name and key are the record's own.
            if (!name || !key ||
                !records.HasEntries(TableId::Vehicle, VehicleRef{std::u16string(*name), std::u16string(*key)})) {
                return Status::Error("its vehicle is not in this store");
            }
        }
        // Tables with a start value number their records, and the number is known only while the
        // record is being added, so the fields are fitted inside the callback. Other tables take
        // the lost fields as they are.
        if (table->start_value) {
            Result<NewRecordNumber> added = records.AddNumberedRecord(table->id, [&](const NewRecordNumber& given) {
                return Localize(*table, *lost, {given.number, {}, {}});
            });
            if (!added)
                return added.status();
        } else if (Status added = records.AddRecord(table->id, *lost); !added) {
            return added;
        }
    }
    // In the same transaction as the change to the record, so that the conflict cannot leave the
    // list without its version being back, nor stay to be taken back twice.
    Result<sqlite::Statement> remove = db.Prepare("DELETE FROM sync_conflicts WHERE number = ?1");
    if (!remove)
        return remove.status();
    if (Status removed = joined::Run(*remove, {number}); !removed)
        return removed;
    return transaction->Commit();
}

Result<std::vector<ConflictNote>> TakeNewConflicts(ObjectStore& store)
{
    // Reading and marking share one transaction. Otherwise a conflict added between the two would
    // be marked as shown without being among the notes.
    Result<StoreTransaction> transaction = store.BeginTransaction();
    if (!transaction)
        return transaction.status();
    sqlite::Database& db = store.connection();
    Result<sqlite::Statement> query = db.Prepare(
        "SELECT table_name, deleted, stamp, winner_stamp FROM sync_conflicts WHERE shown = 0 ORDER BY number");
    if (!query)
        return query.status();
    std::vector<ConflictNote> notes;
    for (;;) {
        Result<bool> row = query->Step();
        if (!row)
            return row.status();
        if (!*row)
            break;
        notes.push_back({joined::NameFromBytes(query->ColumnBlob(0)), query->ColumnInt(1) != 0,
                         StampMilliseconds(static_cast<Stamp>(query->ColumnInt(2))),
                         StampMilliseconds(static_cast<Stamp>(query->ColumnInt(3)))});
    }
    query->Reset();
    if (Status shown = db.Exec("UPDATE sync_conflicts SET shown = 1 WHERE shown = 0"); !shown)
        return shown;
    // The notes are given out only after the marks are committed; when that fails, the caller gets
    // the error and no notes.
    if (Status committed = transaction->Commit(); !committed)
        return committed;
    return notes;
}

}  // namespace vantorel::sync

namespace vantorel::sync {

namespace {

// What `before` held beside its records, carried into the copy of the
// backup, and the difference between the two marked. The copy's own sync
// tables, if the backup was taken while joined, are the past: replaced.
constexpr const char* kCarryOver = R"sql(
INSERT INTO tables SELECT * FROM before.tables WHERE id NOT IN (SELECT id FROM tables);
INSERT INTO sync_state SELECT * FROM before.sync_state;
INSERT INTO sync_files SELECT * FROM before.sync_files;
INSERT INTO sync_conflicts SELECT * FROM before.sync_conflicts;
INSERT INTO sync_forgotten SELECT * FROM before.sync_forgotten;
INSERT INTO sync_records SELECT * FROM before.sync_records;
UPDATE sync_records SET table_id = (SELECT r.table_id FROM records r WHERE r.id = sync_records.serial), id = serial,
    waiting_table = NULL, waiting_props = NULL, waiting_number = NULL, waiting_why = NULL
WHERE origin = (SELECT replica FROM sync_state) AND id IS NULL
  AND EXISTS (SELECT 1 FROM records r WHERE r.id = sync_records.serial)
  AND NOT EXISTS (SELECT 1 FROM sync_records s JOIN records r ON s.table_id = r.table_id AND s.id = r.id
                  WHERE r.id = sync_records.serial);
UPDATE sync_records SET changes = changes + 1, deleted = 0, digest = CASE WHEN deleted = 1 THEN NULL ELSE digest END
WHERE id IS NOT NULL AND EXISTS (SELECT 1 FROM records r WHERE r.table_id = sync_records.table_id AND r.id = sync_records.id);
UPDATE sync_records SET changes = changes + 1, deleted = 1
WHERE id IS NOT NULL AND deleted = 0 AND waiting_props IS NULL
  AND NOT EXISTS (SELECT 1 FROM records r WHERE r.table_id = sync_records.table_id AND r.id = sync_records.id);
INSERT INTO sync_records (origin, serial, table_id, id, changes)
SELECT (SELECT replica FROM sync_state), r.id, r.table_id, r.id, 1 FROM records r
WHERE NOT EXISTS (SELECT 1 FROM sync_records s WHERE s.table_id = r.table_id AND s.id = r.id);
UPDATE next_record_id SET value = max(value, (SELECT value FROM before.next_record_id));
)sql";

}  // namespace

Result<std::filesystem::path> PrepareRestore(const std::filesystem::path& backup, const std::filesystem::path& before)
{
    Result<sqlite::Database> was = sqlite::Database::Open(before.string(), SQLITE_OPEN_READONLY);
    if (!was)
        return was.status();
    Result<bool> joined = joined::HasJoined(*was);
    if (!joined)
        return joined.status();
    if (!*joined)
        return backup;
    Result<sqlite::Database> from = sqlite::Database::Open(backup.string(), SQLITE_OPEN_READONLY);
    if (!from)
        return from.status();
    // Hidden, and beside `before`: for /d/old.db it is /d/.old.db.restore.part. The name is fixed,
    // so one left by an earlier run is removed first.
    const std::filesystem::path copy = before.parent_path() / ("." + before.filename().string() + ".restore.part");
    ::unlink(copy.c_str());
    if (Status copied = sqlite::CopyDatabase(*from, copy.string()); !copied) {
        ::unlink(copy.c_str());
        return copied;
    }
    // The work is in a lambda so that its database object is gone, on success and on failure
    // alike, before the copy is removed or handed to the caller.
    Status carried = [&]() -> Status {
        Result<sqlite::Database> db = sqlite::Database::Open(copy.string(), SQLITE_OPEN_READWRITE);
        if (!db)
            return db.status();
        Result<sqlite::Statement> attach = db->Prepare("ATTACH DATABASE ?1 AS before");
        if (!attach)
            return attach.status();
        const std::string path = before.string();
        if (Status attached = joined::Run(*attach, {joined::Bytes(path)}); !attached)
            return attached;
        // One transaction for all that follows: the sync state the backup brought is cleared, the
        // tables are made anew, and only then are the rows of `before` put in, so that old and new
        // never mix.
        Status done = db->Exec("BEGIN IMMEDIATE");
        if (done)
            done = db->Exec(joined::kLeave);
        if (done)
            done = db->Exec(joined::kSchema);
        // Raises `changes` on each record's row that needs sending. A row at 3 goes to 4 when the
        // backup holds its record, and to 4 with deleted = 1 when it does not; a record with no
        // row gets one with 1. A row that was deleted loses its digest as its record returns: SQL
        // reads the old `deleted` on the right side, though the same UPDATE sets it to 0. The next
        // id is the larger of the two, so 40 in the backup and 57 before gives 57.
        if (done)
            done = db->Exec(kCarryOver);
        if (done)
            done = db->Exec("COMMIT");
        // In autocommit mode no transaction is open, because BEGIN failed or SQLite has already
        // rolled back, and a ROLLBACK would itself fail. Its result is dropped so that `done`
        // keeps the first error.
        if (!done && !db->autocommit())
            (void)db->Exec("ROLLBACK");
        return done;
    }();
    if (!carried) {
        ::unlink(copy.c_str());
        return carried;
    }
    return copy;
}

}  // namespace vantorel::sync
