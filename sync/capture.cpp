/*
 * Joins a store to a sync folder and writes its marked records into numbered change files there.
 * Join creates the sync tables and marks the records already present, ReadMembership reads back
 * what Join stored, and Leave takes the store out. SendChanges works in passes of at most one
 * file: a first transaction gathers changes and reserves their stamps and file number, the file is
 * written with no transaction open, and a second transaction notes what was sent. A failure
 * between these steps leaves the records marked, so a record may be sent twice but its edit is not
 * dropped. The rows of sync_records carry this state from pass to pass.
 */
#include "sync/capture.h"

#include "store/record_codec.h"
#include "store/record_store.h"
#include "store/sqlite.h"
#include "sync/change_file.h"
#include "sync/folder.h"
#include "sync/joined_store.h"

#include <sys/random.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace vantorel::sync {

using namespace joined;

namespace {

// How many marked records are read at a time, and how much a change file
// takes before the next is begun.
constexpr std::int64_t kBatch = 1024;
constexpr std::size_t kChangesPerFile = 4096;
// 33,554,432 bytes. Both limits are tested before a row is read, so a file ends with the record
// that reaches the limit and can run over by that record's size.
constexpr std::uint64_t kBytesPerFile = 32u << 20;

// What was sent of one record, to be kept once its file is in place.
struct SentRecord {
    std::int64_t table_id = 0;
    std::int64_t id = 0;
    std::int64_t noted = 0;  // its marks when it was read
    // The stamp drawn for this change; it becomes the record's held version once the file is
    // written.
    Stamp stamp = 0;
    // None for a deletion, so a record that comes back under the same id cannot match it and is
    // sent.
    std::optional<std::uint64_t> digest;
    // The vehicle as it was sent. It is compared next time along with the digest, because a record
    // can point at another vehicle while its own content stays the same.
    std::optional<Identity> vehicle;
};

// The identity of the vehicle whose display name and key a record holds at
// the table's positions; none when it holds none or no vehicle has them.
class VehicleFinder {
public:
    // A store with no vehicle table is not an error: vehicle_table_ stays empty and Find answers
    // none for every record.
    static Result<VehicleFinder> Make(sqlite::Database& db)
    {
        VehicleFinder finder;
        Result<sqlite::Statement> table = db.Prepare("SELECT id FROM tables WHERE name = ?1");
        if (!table)
            return table.status();
        const std::vector<std::uint8_t> name = NameBytes(Describe(TableId::Vehicle).name);
        if (Status bound = table->Bind(1, name); !bound)
            return bound;
        Result<std::optional<std::int64_t>> id = table->RunForInt();
        if (!id)
            return id.status();
        finder.vehicle_table_ = *id;
        Result<sqlite::Statement> find =
            db.Prepare("SELECT r.props, s.origin, s.serial FROM records r JOIN sync_records s "
                       "ON s.table_id = r.table_id AND s.id = r.id WHERE r.table_id = ?1 AND r.vehicle = ?2");
        if (!find)
            return find.status();
        finder.find_ = std::move(*find);
        return finder;
    }

    // Looks candidates up by the hash of name and key, then decodes each and compares the texts
    // themselves, since different texts can share a hash. The join with sync_records leaves out
    // vehicles that have no identity there.
    Result<std::optional<Identity>> Find(const TableDescriptor& table, const PropertyRecord& record)
    {
        if (!vehicle_table_ || IsVehicleTable(table) || table.vehicle_name == 0)
            return std::optional<Identity>();
        const std::optional<std::u16string_view> name = TextAt(record, table.vehicle_name);
        const std::optional<std::u16string_view> key = TextAt(record, table.vehicle_key);
        if (!name || !key)
            return std::optional<Identity>();
        const TableDescriptor& vehicles = Describe(TableId::Vehicle);
        // The statement is shared by all calls, so it has to be reset on every way out of the loop
        // before it can be bound again.
        sqlite::ScopedReset reset(find_);
        if (Status bound = find_.Bind(1, *vehicle_table_); !bound)
            return bound;
        if (Status bound = find_.Bind(2, VehicleHash(*name, *key)); !bound)
            return bound;
        for (;;) {
            Result<bool> row = find_.Step();
            if (!row)
                return row.status();
            if (!*row)
                return std::optional<Identity>();
            const std::optional<PropertyRecord> vehicle = DecodeRecord(find_.ColumnBlob(0));
            if (!vehicle || TextAt(*vehicle, vehicles.vehicle_name) != name ||
                TextAt(*vehicle, vehicles.vehicle_key) != key) {
                continue;
            }
            // A vehicle whose origin cannot be read has no identity to send, so the search goes on
            // as if it did not match.
            const std::optional<ReplicaId> origin = ReplicaFrom(find_.ColumnBlob(1));
            if (!origin)
                continue;
            return std::optional<Identity>(Identity{*origin, static_cast<CEOID>(find_.ColumnInt(2))});
        }
    }

private:
    std::optional<std::int64_t> vehicle_table_;
    sqlite::Statement find_;
};

// Gives 0 when the directory cannot be opened or holds no change file; names that do not parse are
// passed over. It guards against a stored counter that is behind the directory: with next_file at
// 5 and file 7 present, SendChanges writes file 8 and stores 9.
std::uint64_t LargestFileThere(const std::filesystem::path& own)
{
    std::uint64_t largest = 0;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(own, error)) {
        if (const std::optional<std::uint64_t> number = ParseChangeFileName(entry.path().filename().string())) {
            largest = std::max(largest, *number);
        }
    }
    return largest;
}

}  // namespace

Result<ReplicaId> NewReplicaId()
{
    ReplicaId replica{};
    std::size_t filled = 0;
    while (filled < replica.size()) {
        // getrandom may fill less than was asked for or be interrupted by a signal, so the loop
        // continues from `filled` until the whole id is drawn.
        const ssize_t count = ::getrandom(replica.data() + filled, replica.size() - filled, 0);
        if (count < 0) {
            if (errno == EINTR)
                continue;
            return Status::Error(std::string("cannot draw a random replica id: ") + std::strerror(errno));
        }
        filled += static_cast<std::size_t>(count);
    }
    return replica;
}

// None means the store has not joined; a replica id that cannot be read is an error instead, so
// that a damaged store is not taken for one that never joined.
Result<std::optional<Membership>> ReadMembership(ObjectStore& store)
{
    sqlite::Database& db = store.connection();
    // Asked first because Join creates sync_state: preparing the query below on a store without
    // that table would fail rather than answer none.
    Result<bool> joined = HasJoined(db);
    if (!joined)
        return Failed(store, "read the sync state", joined.status());
    if (!*joined)
        return std::optional<Membership>();
    Result<sqlite::Statement> query = db.Prepare("SELECT replica, folder, last_sync FROM sync_state");
    if (!query)
        return Failed(store, "read the sync state", query.status());
    Result<bool> row = query->Step();
    if (!row)
        return Failed(store, "read the sync state", row.status());
    if (!*row)
        return std::optional<Membership>();
    const std::optional<ReplicaId> replica = ReplicaFrom(query->ColumnBlob(0));
    if (!replica)
        return Failed(store, "read the sync state", Status::Error("its replica id is damaged"));
    const std::span<const std::uint8_t> folder = query->ColumnBlob(1);
    return std::optional<Membership>(Membership{*replica,
                                                std::filesystem::path(std::string(folder.begin(), folder.end())),
                                                static_cast<std::uint64_t>(query->ColumnInt(2))});
}

// The schema, the state row and the marks go in under one transaction, so a failure partway does
// not leave a store that counts as joined but has unmarked records.
Status Join(ObjectStore& store, const std::filesystem::path& folder, const ReplicaId& replica)
{
    if (store.format() < 2) {
        return Status::Error("the store \"" + store.path().string() + "\" must be upgraded before it can join");
    }
    Result<StoreTransaction> transaction = store.BeginTransaction();
    if (!transaction)
        return transaction.status();
    sqlite::Database& db = store.connection();
    // Asked inside the transaction, so that no other join can come between the answer and the
    // creation of the tables.
    Result<bool> joined = HasJoined(db);
    if (!joined)
        return Failed(store, "join", joined.status());
    if (*joined)
        return Status::Error("the store \"" + store.path().string() + "\" has joined a sync folder already");
    if (Status made = db.Exec(kSchema); !made)
        return Failed(store, "join", made);
    Result<sqlite::Statement> state =
        db.Prepare("INSERT INTO sync_state (one, replica, folder, clock, next_file, applying, machine) "
                   "VALUES (1, ?1, ?2, 0, 1, 0, ?3)");
    if (!state)
        return Failed(store, "join", state.status());
    const std::string path = folder.string();
    const std::string machine = MachineIdentity();
    Status written = state->Bind(1, replica);
    if (written)
        written = state->Bind(2, Bytes(path));
    if (written)
        written = state->Bind(3, Bytes(machine));
    if (written)
        written = state->Run();
    if (!written)
        return Failed(store, "join", written);
    // Each record present gets this replica as its origin and its own id as its serial, so record
    // 17 becomes (this replica, 17). With changes at 1, the first SendChanges picks up the whole
    // store.
    Result<sqlite::Statement> mark = db.Prepare(
        "INSERT INTO sync_records (origin, serial, table_id, id, changes) SELECT ?1, id, table_id, id, 1 FROM records");
    if (!mark)
        return Failed(store, "join", mark.status());
    written = mark->Bind(1, replica);
    if (written)
        written = mark->Run();
    if (!written)
        return Failed(store, "join", written);
    return transaction->Commit();
}

// Changes the store's database only; change files already written stay in the folder.
Status Leave(ObjectStore& store)
{
    Result<StoreTransaction> transaction = store.BeginTransaction();
    if (!transaction)
        return transaction.status();
    if (Status dropped = store.connection().Exec(kLeave); !dropped)
        return Failed(store, "leave the sync folder", dropped);
    return transaction->Commit();
}

// Each turn of the outer loop makes one file. When a later turn fails, the files of earlier turns
// stay written and their records stay noted as sent, although the counts in `sent` are not
// returned.
Result<Sent> SendChanges(ObjectStore& store, const std::filesystem::path& own, std::uint64_t wall_milliseconds)
{
    sqlite::Database& db = store.connection();
    Sent sent;
    // The last row dealt with, kept across batches and files. Rows that stay marked, such as
    // damaged ones, are therefore met once per call and cannot hold the loop up.
    std::int64_t after_table = -1;
    std::int64_t after_id = -1;
    bool more = true;
    while (more) {
        Result<StoreTransaction> reading = store.BeginTransaction();
        if (!reading)
            return reading.status();
        Result<State> state = ReadState(db);
        if (!state)
            return Failed(store, "send its changes", state.status());
        HybridClock clock(state->clock);
        // Made again in each transaction, so a vehicle table created between two files is found.
        Result<VehicleFinder> vehicles = VehicleFinder::Make(db);
        if (!vehicles)
            return Failed(store, "send its changes", vehicles.status());
        // Continues after a key instead of using an offset, because clearing marks takes rows out
        // of the result and an offset would then skip others. The left join keeps deleted records,
        // which may have no row in records.
        Result<sqlite::Statement> marked = db.Prepare(
            "SELECT s.table_id, s.id, s.origin, s.serial, s.stamp, s.stamp_replica, s.digest, s.vehicle_origin, "
            "s.vehicle_serial, s.changes, s.deleted, t.name, r.props FROM sync_records s "
            "JOIN tables t ON t.id = s.table_id LEFT JOIN records r ON r.table_id = s.table_id AND r.id = s.id "
            "WHERE s.changes > 0 AND (s.table_id, s.id) > (?1, ?2) ORDER BY s.table_id, s.id LIMIT ?3");
        if (!marked)
            return Failed(store, "send its changes", marked.status());
        Result<sqlite::Statement> unmark =
            db.Prepare("UPDATE sync_records SET changes = 0 WHERE table_id = ?1 AND id = ?2");
        if (!unmark)
            return Failed(store, "send its changes", unmark.status());

        // The two lists run in step: a change goes into the file, and the SentRecord beside it
        // says what to store once the file is written.
        std::vector<Change> changes;
        std::vector<SentRecord> records;
        std::uint64_t bytes = 0;
        more = false;
        bool batch_full = true;
        while (batch_full && changes.size() < kChangesPerFile && bytes < kBytesPerFile) {
            sqlite::ScopedReset reset(*marked);
            Status bound = marked->Bind(1, after_table);
            if (bound)
                bound = marked->Bind(2, after_id);
            if (bound)
                bound = marked->Bind(3, kBatch);
            if (!bound)
                return Failed(store, "send its changes", bound);
            std::int64_t rows = 0;
            std::vector<std::pair<std::int64_t, std::int64_t>> unmarked;
            for (;;) {
                // Tested before Step so that no row is read and then dropped; the next file starts
                // right after after_table and after_id. After the 4096th change `more` is set even
                // if no marked row is left, and the next turn then finds nothing and returns.
                if (changes.size() >= kChangesPerFile || bytes >= kBytesPerFile) {
                    more = true;
                    break;
                }
                Result<bool> row = marked->Step();
                if (!row)
                    return Failed(store, "send its changes", row.status());
                if (!*row)
                    break;
                // Counts every row read, including those skipped below, because batch_full asks
                // whether the query may have more rows and not how many became changes.
                ++rows;
                const std::int64_t table_id = marked->ColumnInt(0);
                const std::int64_t id = marked->ColumnInt(1);
                after_table = table_id;
                after_id = id;
                const std::optional<ReplicaId> origin = ReplicaFrom(marked->ColumnBlob(2));
                const std::optional<ReplicaId> version_replica = ReplicaFrom(marked->ColumnBlob(5));
                // 0 stands for a record that has no version yet.
                const Stamp held = static_cast<Stamp>(marked->ColumnInt(4));
                const bool deleted = marked->ColumnInt(10) != 0;
                const std::u16string name = NameFromBytes(marked->ColumnBlob(11));
                const TableDescriptor* described = FindTable(name);
                // A table that FindTable does not know is still sent, under a default descriptor.
                // It has to live as long as the reference below.
                const TableDescriptor plain{};
                const TableDescriptor& table = described ? *described : plain;
                // The mark is left in place, so the record is tried, and counted as damaged, again
                // on the next call.
                if (!origin) {
                    ++sent.damaged;
                    continue;
                }
                Change change;
                change.table = name;
                change.identity = {*origin, static_cast<CEOID>(marked->ColumnInt(3))};
                change.deleted = deleted;
                // The base tells the receiver which version this change was made on; a record sent
                // for the first time has none.
                if (held != 0 && version_replica)
                    change.base = Version{held, *version_replica};
                SentRecord record{table_id, id, marked->ColumnInt(9), 0, std::nullopt, std::nullopt};
                if (deleted) {
                    // No other store has heard of this record, so there is no deletion to tell and
                    // only its mark is cleared.
                    if (held == 0) {  // made and deleted again before it ever left
                        unmarked.emplace_back(table_id, id);
                        continue;
                    }
                } else {
                    std::optional<PropertyRecord> properties = DecodeRecord(marked->ColumnBlob(12));
                    if (!properties) {
                        ++sent.damaged;
                        continue;
                    }
                    Result<std::optional<Identity>> vehicle = vehicles->Find(table, *properties);
                    if (!vehicle)
                        return Failed(store, "send its changes", vehicle.status());
                    record.digest = TravellingDigest(table, *properties);
                    record.vehicle = *vehicle;
                    // What was noted at the last send. An origin that cannot be read counts as
                    // none, so it differs from any vehicle found now and the record is sent.
                    std::optional<Identity> sent_vehicle;
                    if (!marked->ColumnIsNull(7)) {
                        if (const std::optional<ReplicaId> at = ReplicaFrom(marked->ColumnBlob(7))) {
                            sent_vehicle = Identity{*at, static_cast<CEOID>(marked->ColumnInt(8))};
                        }
                    }
                    // A record can be marked although nothing that travels has changed, for
                    // instance when an edit was undone. It is left out only if it has a version,
                    // its digest is equal and it names the same vehicle.
                    const bool same = held != 0 && !marked->ColumnIsNull(6) &&
                                      static_cast<std::uint64_t>(marked->ColumnInt(6)) == *record.digest &&
                                      sent_vehicle == record.vehicle;
                    if (same) {
                        unmarked.emplace_back(table_id, id);
                        continue;
                    }
                    if (table.start_value) {
                        if (const std::optional<RecordNumber> number = ReadRecordNumber(*properties)) {
                            change.number = *number;
                        }
                    }
                    change.vehicle = *vehicle;
                    // An estimate from the stored size, not the size in the file: a record of
                    // 1,000 bytes counts as 1,128. Deletions add nothing, so they are bounded by
                    // kChangesPerFile alone.
                    bytes += marked->ColumnBlob(12).size() + 128;
                    change.properties = std::move(*properties);
                }
                // Drawn only once the change is certain to go out, so skipped records use up no
                // stamps. The clock goes on from the stored value, which keeps stamps apart
                // although the wall time is the same for the whole call.
                const std::optional<Stamp> stamp = clock.Next(wall_milliseconds);
                if (!stamp)
                    return Status::Error("the store's sync clock has reached its end");
                change.stamp = *stamp;
                record.stamp = *stamp;
                changes.push_back(std::move(change));
                records.push_back(record);
            }
            // A short batch means the marked rows have run out. After exactly 1024 rows another
            // query is needed to find out.
            batch_full = rows == kBatch;
            // Ends the read before sync_records is updated. SQLite does not define whether a
            // running SELECT sees rows changed under it, which is also why the rows to unmark were
            // collected first.
            marked->Reset();
            for (const auto& [table_id, id] : unmarked) {
                Status cleared = unmark->Bind(1, table_id);
                if (cleared)
                    cleared = unmark->Bind(2, id);
                if (cleared)
                    cleared = unmark->Run();
                if (!cleared)
                    return Failed(store, "send its changes", cleared);
            }
            if (more)
                break;
        }
        // Nothing to write, but the commit is still needed to keep the marks cleared above. No
        // stamp was drawn, so the clock and the file number stay as they were.
        if (changes.empty()) {
            if (Status committed = reading->Commit(); !committed)
                return Failed(store, "send its changes", committed);
            return sent;
        }

        // The stamps and the file's number are taken for good before the
        // file is written, so that neither is ever given twice.
        const std::uint64_t number = std::max(state->next_file, LargestFileThere(own) + 1);
        Result<sqlite::Statement> advance = db.Prepare("UPDATE sync_state SET clock = ?1, next_file = ?2");
        if (!advance)
            return Failed(store, "send its changes", advance.status());
        Status advanced = advance->Bind(1, static_cast<std::int64_t>(clock.last()));
        if (advanced)
            advanced = advance->Bind(2, static_cast<std::int64_t>(number + 1));
        if (advanced)
            advanced = advance->Run();
        if (advanced)
            advanced = reading->Commit();
        if (!advanced)
            return Failed(store, "send its changes", advanced);

        // Runs with no transaction open, so the store is not held during the write. On failure the
        // records are still marked and go out next time with new stamps and a new number; the
        // number taken here is left as a gap.
        if (Status written = WriteChangeFile(own, state->replica, number, changes); !written)
            return written;

        // If anything fails from here on, the file is already in place while its records are still
        // marked; they are sent again with later stamps on the same base.
        Result<StoreTransaction> keeping = store.BeginTransaction();
        if (!keeping)
            return keeping.status();
        // SQLite evaluates the right-hand sides on the old row, so base_stamp receives the
        // previous stamp although stamp is replaced in the same statement. Only the marks seen
        // while reading are taken off: a record read with 3 marks that has 5 by now keeps 2, and
        // the later edit goes out next time.
        Result<sqlite::Statement> keep = db.Prepare(
            "UPDATE sync_records SET base_stamp = CASE WHEN stamp = 0 THEN NULL ELSE stamp END, base_replica = "
            "stamp_replica, stamp = ?3, stamp_replica = ?4, digest = ?5, vehicle_origin = ?6, "
            "vehicle_serial = ?7, changes = CASE WHEN changes = ?8 THEN 0 ELSE changes - ?8 END "
            "WHERE table_id = ?1 AND id = ?2");
        if (!keep)
            return Failed(store, "send its changes", keep.status());
        for (const SentRecord& record : records) {
            Status kept = keep->Bind(1, record.table_id);
            if (kept)
                kept = keep->Bind(2, record.id);
            if (kept)
                kept = keep->Bind(3, static_cast<std::int64_t>(record.stamp));
            if (kept)
                kept = keep->Bind(4, state->replica);
            if (kept) {
                kept =
                    keep->Bind(5, record.digest ? std::optional<std::int64_t>(static_cast<std::int64_t>(*record.digest))
                                                : std::nullopt);
            }
            if (kept && record.vehicle)
                kept = keep->Bind(6, record.vehicle->origin);
            if (kept) {
                kept =
                    keep->Bind(7, record.vehicle ? std::optional<std::int64_t>(record.vehicle->serial) : std::nullopt);
            }
            if (kept)
                kept = keep->Bind(8, record.noted);
            if (kept)
                kept = keep->Run();
            if (!kept)
                return Failed(store, "send its changes", kept);
        }
        if (Status committed = keeping->Commit(); !committed)
            return Failed(store, "send its changes", committed);
        // Counted only after the second commit, so `sent` covers files whose records are also
        // noted as sent.
        ++sent.files;
        sent.changes += changes.size();
    }
    return sent;
}

}  // namespace vantorel::sync
