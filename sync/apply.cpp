/*
 * Merges the change files of other replicas into this store inside one transaction. ApplyChanges
 * picks the files not yet applied, and a Source for each replica hands out its changes one at a
 * time through Advance, so the loop can take the lowest version among the heads. Applier weighs a
 * change against its identity's row in sync_records, then writes or deletes the record, or keeps
 * the version waiting in that row. Cascade runs after the merge and before PlaceWaiting, whose
 * count covers what Cascade set waiting. Applier's methods share prepared statements, so Prepare
 * has to succeed first.
 */
#include "sync/apply.h"

#include "store/record_codec.h"
#include "store/record_store.h"
#include "sync/change_file.h"
#include "sync/joined_store.h"
#include "sync/rules.h"

#include <algorithm>
#include <set>

namespace vantorel::sync {

using namespace joined;

namespace {

// Place and Cascade store these texts in waiting_why. They only tell the reason: PlaceWaiting
// tries a version again whichever text it has.
constexpr const char* kVehicleNotYet = "its vehicle has not come yet";
constexpr const char* kVehicleDeleted = "its vehicle is deleted";
constexpr const char* kUnknownTable = "its table is not one this program knows";

// A record's row in sync_records.
struct Row {
    // The rows written here leave both ids unset while a version waits, since it then has no
    // record. A deleted row may still carry the ids its record had.
    std::optional<std::int64_t> table_id;
    std::optional<std::int64_t> id;
    // Apply takes a stamp of 0 to mean a local version that has not been sent yet.
    Stamp stamp = 0;
    ReplicaId stamp_replica{};
    std::optional<Version> base;
    bool deleted = false;
    // Above 0, the row holds local edits not sent yet, and Apply lets them win over the incoming
    // version.
    std::int64_t changes = 0;
    bool waiting = false;
    std::optional<Identity> vehicle;

    // Test this before using the ids to reach a record: having both ids is not enough, because a
    // deleted row can keep them.
    bool placed() const { return !deleted && !waiting && table_id && id; }
    VersionFacts facts() const { return {{stamp, stamp_replica}, base, deleted}; }
};

// What a row is to become.
struct RowValues {
    // WriteRow replaces every column these fields stand for, so a field left unset becomes NULL
    // and does not keep what the row held. That is how placing a version clears its waiting
    // fields, and why a deletion has to copy the old ids and vehicle across.
    std::optional<std::int64_t> table_id;
    std::optional<std::int64_t> id;
    Version version;
    std::optional<Version> base;
    std::optional<std::uint64_t> digest;
    std::optional<Identity> vehicle;
    bool deleted = false;
    // A version waiting to be placed.
    std::optional<std::u16string> waiting_table;
    std::optional<std::vector<std::uint8_t>> waiting_props;
    std::optional<std::int32_t> waiting_number;
    // Stored only when waiting_props is set; otherwise the column becomes NULL.
    std::string waiting_why;
};

// One replica's new change files, read one change at a time.
struct Source {
    ReplicaId replica{};
    std::filesystem::path folder;
    std::vector<std::uint64_t> files;
    // Index in files of the file that reader has open or will open next. It moves on only when
    // that file has no more changes.
    std::size_t next = 0;
    std::optional<ChangeFileReader> reader;
    // The next change to merge, held ready so that the sources can be compared. None means that
    // the source has run out.
    std::optional<Change> head;
};

// Works within a transaction the caller has begun, and neither begins nor commits one, so a record
// and its sync_records row are changed together. After an error the work may be half done, and the
// transaction must not be committed.
class Applier {
public:
    Applier(ObjectStore& store) : store_(store), db_(store.connection()), records_(store.Share()) {}

    // Fills the statement members and stops at the first text that fails to prepare. write_row
    // inserts a row or overwrites the one with the same origin and serial, setting changes to 0
    // either way. number_taken counts over a subquery limited to one row, so it gives 0 or 1
    // without counting the whole table.
    Status Prepare()
    {
        struct Entry {
            sqlite::Statement* statement;
            const char* sql;
        } entries[] = {
            {&find_row, "SELECT table_id, id, stamp, stamp_replica, base_stamp, base_replica, deleted, changes, "
                        "waiting_props IS NOT NULL, vehicle_origin, vehicle_serial FROM sync_records "
                        "WHERE origin = ?1 AND serial = ?2"},
            {&read_props, "SELECT props FROM records WHERE table_id = ?1 AND id = ?2"},
            {&number_taken, "SELECT count(*) FROM (SELECT 1 FROM records WHERE table_id = ?1 AND number = ?2 LIMIT 1)"},
            {&write_row,
             "INSERT INTO sync_records (origin, serial, table_id, id, stamp, stamp_replica, base_stamp, base_replica, "
             "digest, vehicle_origin, vehicle_serial, changes, deleted, waiting_table, waiting_props, waiting_number, "
             "waiting_why) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, 0, ?12, ?13, ?14, ?15, ?16) "
             "ON CONFLICT (origin, serial) DO UPDATE SET table_id = excluded.table_id, id = excluded.id, "
             "stamp = excluded.stamp, stamp_replica = excluded.stamp_replica, base_stamp = excluded.base_stamp, "
             "base_replica = excluded.base_replica, digest = excluded.digest, vehicle_origin = "
             "excluded.vehicle_origin, vehicle_serial = excluded.vehicle_serial, changes = 0, deleted = "
             "excluded.deleted, waiting_table = excluded.waiting_table, waiting_props = excluded.waiting_props, "
             "waiting_number = excluded.waiting_number, waiting_why = excluded.waiting_why"},
            {&add_conflict, "INSERT INTO sync_conflicts (table_name, origin, serial, stamp, stamp_replica, deleted, "
                            "props, winner_stamp, winner_replica) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)"},
            {&table_name, "SELECT name FROM tables WHERE id = ?1"},
            {&children, "SELECT table_id, id FROM sync_records WHERE vehicle_origin = ?1 AND vehicle_serial = ?2 AND "
                        "deleted = 0 AND waiting_props IS NULL AND id IS NOT NULL"},
            {&waiting_props, "SELECT waiting_props FROM sync_records WHERE origin = ?1 AND serial = ?2"},
        };
        for (const Entry& entry : entries) {
            Result<sqlite::Statement> prepared = db_.Prepare(entry.sql);
            if (!prepared)
                return prepared.status();
            *entry.statement = std::move(*prepared);
        }
        return Status::Ok();
    }

    // Weighs one change against what this store holds and applies it when
    // it wins.
    Status Apply(const Change& change, const ReplicaId& writer)
    {
        Result<std::optional<Row>> held = FindRow(change.identity);
        if (!held)
            return held.status();
        // A change carries its stamp but not its replica, so the replica whose file it came from
        // completes the version.
        const VersionFacts incoming{{change.stamp, writer}, change.base, change.deleted};
        if (*held && ((*held)->changes > 0 || (*held)->stamp == 0)) {
            // A local version not sent yet: it is newer than anything here,
            // and goes out with the next file.
            ++conflicts;
            // The incoming version is kept as the loser. The unsent local version has no final
            // stamp to name, so kLastStamp is recorded as the winner's. Resolve is not asked, and
            // the row is left untouched so that it still counts as unsent.
            return AddConflict(change.table, change.identity, incoming.version, change.deleted,
                               change.deleted ? std::nullopt : EncodedProps(change.properties),
                               {kLastStamp, (*held)->stamp_replica});
        }
        const std::optional<VersionFacts> held_facts =
            *held ? std::optional<VersionFacts>((*held)->facts()) : std::nullopt;
        // With no row held, Resolve gets no held facts. The conflict branches below read the held
        // row, so a conflict may be reported only when there is one.
        const Resolution resolution = Resolve(held_facts, incoming);
        if (resolution.conflict) {
            ++conflicts;
            if (resolution.apply) {
                // The losing properties have to be copied now, because the steps below delete or
                // overwrite the record, or the waiting properties, that hold them.
                Result<std::optional<std::vector<std::uint8_t>>> loser = HeldProps(change.identity, **held);
                if (!loser)
                    return loser.status();
                if (Status kept = AddConflict(change.table, change.identity, (*held)->facts().version, (*held)->deleted,
                                              *loser, incoming.version);
                    !kept)
                    return kept;
            } else if (Status kept = AddConflict(change.table, change.identity, incoming.version, change.deleted,
                                                 change.deleted ? std::nullopt : EncodedProps(change.properties),
                                                 (*held)->facts().version);
                       !kept) {
                return kept;
            }
        }
        // A change that does not win ends here, with its conflict recorded if it had one. The
        // record and its row stay as they were.
        if (!resolution.apply)
            return Status::Ok();
        // Points into held, which lives until Apply returns and so covers its use in Place. Null
        // means that the identity has no row yet.
        const Row* before = *held ? &**held : nullptr;
        if (change.deleted) {
            if (before && before->placed()) {
                if (Status removed = DeleteLocal(*before->table_id, *before->id); !removed)
                    return removed;
            }
            // The row stays behind, marked deleted and with its new version, so that a later
            // change to the same identity can still be weighed against it. If the record was a
            // vehicle, its entries are not touched here; Cascade takes them out once the merge is
            // done.
            RowValues values;
            values.table_id = before ? before->table_id : std::nullopt;
            values.id = before ? before->id : std::nullopt;
            values.version = incoming.version;
            values.base = change.base;
            values.vehicle = before ? before->vehicle : std::nullopt;
            values.deleted = true;
            return WriteRow(change.identity, values);
        }
        return Place(change.identity, incoming.version, change.base, change.table, change.properties, change.number,
                     change.vehicle, before);
    }

    // Places a version in its table, or keeps it waiting and says why.
    Status Place(const Identity& identity, const Version& version, const std::optional<Version>& base,
                 const std::u16string& table_name, const PropertyRecord& properties, std::optional<std::int32_t> hint,
                 const std::optional<Identity>& vehicle, const Row* before)
    {
        // Null for a table name not known here. From then on table may be used only after a test
        // of its own or when why is empty.
        const TableDescriptor* table = FindTable(table_name);
        // Only a live record is updated in place. A version that comes back from deletion or from
        // waiting gets a new record.
        const bool existing = before && before->placed();
        std::string why;
        LocalFacts facts;
        PropertyRecord local;
        // The present record is read for its number alone. When it is missing or damaged local
        // stays empty, and in a numbered table the version then goes through NumberFor.
        if (existing) {
            Result<std::optional<PropertyRecord>> read = ReadLocal(*before->table_id, *before->id);
            if (!read)
                return read.status();
            if (*read)
                local = std::move(**read);
        }
        if (!table) {
            why = kUnknownTable;
        } else if (table->vehicle_name != 0 && !IsVehicleTable(*table) && vehicle) {
            // An entry can be placed only while its vehicle has a live record here, because its
            // display name and key are taken from that record and not from the change. A vehicle
            // that is itself waiting counts as not come yet. The vehicle table's own records, and
            // entries that name no vehicle, do not go through this test.
            Result<std::optional<Row>> owner = FindRow(*vehicle);
            if (!owner)
                return owner.status();
            if (!*owner) {
                why = kVehicleNotYet;
            } else if ((*owner)->deleted) {
                why = kVehicleDeleted;
            } else if (!(*owner)->placed()) {
                why = kVehicleNotYet;
            } else {
                Result<std::optional<PropertyRecord>> read = ReadLocal(*(*owner)->table_id, *(*owner)->id);
                if (!read)
                    return read.status();
                // vehicle_name and vehicle_key in a descriptor tell which property holds each
                // text. The vehicle's texts are therefore looked up through its own table's
                // descriptor, not through that of the entry being placed.
                const TableDescriptor& vehicles = Describe(TableId::Vehicle);
                const std::optional<std::u16string_view> name =
                    *read ? TextAt(**read, vehicles.vehicle_name) : std::nullopt;
                const std::optional<std::u16string_view> key =
                    *read ? TextAt(**read, vehicles.vehicle_key) : std::nullopt;
                if (!name || !key) {
                    why = "its vehicle's record is damaged";
                } else {
                    facts.vehicle_name = std::u16string(*name);
                    facts.vehicle_key = std::u16string(*key);
                }
            }
        }
        // An empty why means that table is not null, since an unknown table has set it. Tables
        // without a start_value are not numbered and skip this step.
        if (why.empty() && table->start_value) {
            if (existing && ReadRecordNumber(local)) {
                // A record already placed keeps the number it has, whatever the hint says: with 12
                // here and a hint of 15, it stays 12.
                facts.number = ReadRecordNumber(local);
            } else {
                Result<std::optional<std::int16_t>> number = NumberFor(*table, hint);
                if (!number)
                    return number.status();
                if (!*number)
                    why = "no number of its table is free";
                facts.number = *number;
            }
        }
        // Taken over the properties as they came, before Localize works this store's own facts
        // into them. An unknown table has no descriptor to digest by, so it gets none.
        const std::optional<std::uint64_t> digest =
            table ? std::optional<std::uint64_t>(TravellingDigest(*table, properties)) : std::nullopt;
        if (!why.empty()) {
            // A new version can name a vehicle that is missing or deleted here although the old
            // version was placed. The old record is then removed and the row written without ids,
            // so the identity does not have both a record and a waiting version.
            if (existing) {
                if (Status removed = DeleteLocal(*before->table_id, *before->id); !removed)
                    return removed;
            }
            RowValues values;
            values.version = version;
            values.base = base;
            values.digest = digest;
            values.vehicle = vehicle;
            values.waiting_table = table_name;
            // Kept as they came, not localized, because the number and the vehicle's texts are
            // worked out afresh on each try.
            values.waiting_props = EncodedProps(properties);
            values.waiting_number = hint;
            values.waiting_why = why;
            // Counts tries that ended in waiting, not rows. PlaceWaiting sets it to 0 before each
            // round and compares it with the number tried.
            ++waiting_now;
            return WriteRow(identity, values);
        }
        const PropertyRecord localized = Localize(*table, properties, facts);
        CEOID table_id = existing ? static_cast<CEOID>(*before->table_id) : 0;
        // A new record's table is created if it is missing and then opened by name. With 0 passed
        // in, OpenTable leaves the table's id in table_id, which the row needs below.
        if (table_id == 0) {
            Result<CEOID> created = CeCreateDatabase(store_, table->name);  // 0 when it is there
            if (!created)
                return created.status();
        }
        Result<DatabaseHandle> handle = store_.OpenTable(table_id, table->name);
        if (!handle)
            return handle.status();
        if (!handle->is_open())
            return Status::Error("the table cannot be opened");
        // Id 0 asks for a new record, and any other id updates that record. The row takes the id
        // that comes back, so it can be written only after this step.
        Result<CEOID> written = CeWriteRecordProps(*handle, existing ? static_cast<CEOID>(*before->id) : 0, localized);
        CloseHandle(*handle);
        if (!written)
            return written.status();
        if (IsVehicleTable(*table)) {
            // Its entries here carry its display name and key as it now has
            // them, whether it was renamed, renumbered or placed anew.
            const std::optional<std::u16string_view> name = TextAt(localized, table->vehicle_name);
            const std::optional<std::u16string_view> key = TextAt(localized, table->vehicle_key);
            // A vehicle lacking either text leaves its entries as they are. Place treats such a
            // vehicle as damaged when an entry for it arrives.
            if (name && key) {
                if (Status relinked = Relink(identity, *name, *key); !relinked)
                    return relinked;
            }
        }
        // The waiting fields are left unset, so a version that had been waiting drops out of the
        // query in PlaceWaiting.
        RowValues values;
        values.table_id = table_id;
        values.id = *written;
        values.version = version;
        values.base = base;
        values.digest = digest;
        values.vehicle = vehicle;
        return WriteRow(identity, values);
    }

    // Gives every placed entry of the vehicle its display name and key.
    Status Relink(const Identity& vehicle, std::u16string_view name, std::u16string_view key)
    {
        // The whole list is read, and the statement reset by the end of the inner block, before
        // any record is written. The writes below therefore do not run while children is still
        // being stepped.
        std::vector<std::pair<std::int64_t, std::int64_t>> entries;
        {
            sqlite::ScopedReset reset(children);
            if (Status bound = children.Bind(1, vehicle.origin); !bound)
                return bound;
            if (Status bound = children.Bind(2, std::int64_t{vehicle.serial}); !bound)
                return bound;
            for (;;) {
                Result<bool> row = children.Step();
                if (!row)
                    return row.status();
                if (!*row)
                    break;
                entries.emplace_back(children.ColumnInt(0), children.ColumnInt(1));
            }
        }
        for (const auto& [table_id, id] : entries) {
            Result<std::u16string> table_name = TableName(table_id);
            if (!table_name)
                return table_name.status();
            const TableDescriptor* table = FindTable(*table_name);
            // Tables with no property for a vehicle's name, and the vehicle table itself, have
            // nothing to bring up to date.
            if (!table || table->vehicle_name == 0 || IsVehicleTable(*table))
                continue;
            Result<std::optional<PropertyRecord>> local = ReadLocal(table_id, id);
            if (!local)
                return local.status();
            // A missing or damaged record is passed over, and one that already has both texts is
            // not written again.
            if (!*local || (TextAt(**local, table->vehicle_name) == name && TextAt(**local, table->vehicle_key) == key))
                continue;
            CEOID table_identifier = static_cast<CEOID>(table_id);
            Result<DatabaseHandle> handle = store_.OpenTable(table_identifier, table->name);
            if (!handle)
                return handle.status();
            // Only the two texts are handed over, under the property ids of the entry's own table.
            const PropertyValue names[] = {PropertyValue::Text(table->vehicle_name, std::u16string(name)),
                                           PropertyValue::Text(table->vehicle_key, std::u16string(key))};
            Result<CEOID> written = CeWriteRecordProps(*handle, static_cast<CEOID>(id), names);
            CloseHandle(*handle);
            if (!written)
                return written.status();
        }
        return Status::Ok();
    }

    // Every placed record whose vehicle is deleted is taken out and waits
    // for its vehicle to come back.
    Status Cascade()
    {
        // Finds entries with a live record whose vehicle's row is marked deleted. An entry whose
        // vehicle has no row at all does not match the join and is left alone.
        Result<sqlite::Statement> orphans = db_.Prepare(
            "SELECT c.origin, c.serial, c.table_id, c.id FROM sync_records c JOIN sync_records v ON v.origin = "
            "c.vehicle_origin AND v.serial = c.vehicle_serial WHERE v.deleted = 1 AND c.deleted = 0 AND "
            "c.waiting_props IS NULL AND c.id IS NOT NULL");
        if (!orphans)
            return orphans.status();
        std::vector<Identity> found;
        for (;;) {
            Result<bool> row = orphans->Step();
            if (!row)
                return row.status();
            if (!*row)
                break;
            if (const std::optional<ReplicaId> origin = ReplicaFrom(orphans->ColumnBlob(0)))
                found.push_back({*origin, static_cast<CEOID>(orphans->ColumnInt(1))});
        }
        // The query reads sync_records and the loop below rewrites its rows, so the identities are
        // collected and the query reset first.
        orphans->Reset();
        for (const Identity& identity : found) {
            Result<std::optional<Row>> held = FindRow(identity);
            if (!held)
                return held.status();
            if (!*held || !(*held)->placed())
                continue;
            const Row& row = **held;
            // The properties and the table's name must be read before DeleteLocal, since they are
            // what the record will be placed from later.
            Result<std::optional<PropertyRecord>> local = ReadLocal(*row.table_id, *row.id);
            if (!local)
                return local.status();
            Result<std::u16string> name = TableName(*row.table_id);
            if (!name)
                return name.status();
            if (Status removed = DeleteLocal(*row.table_id, *row.id); !removed)
                return removed;
            RowValues values;
            // Version and base are carried over unchanged. Setting a record aside is not a new
            // change, and later changes are weighed against the same version as before.
            values.version = row.facts().version;
            values.base = row.base;
            values.vehicle = row.vehicle;
            values.waiting_table = *name;
            if (*local) {
                values.waiting_props = EncodedProps(**local);
                const std::optional<RecordNumber> number = ReadRecordNumber(**local);
                // Its present number becomes the hint, so NumberFor can offer it again when the
                // vehicle is back, if it is still free.
                if (number)
                    values.waiting_number = *number;
            } else {
                values.waiting_props = std::vector<std::uint8_t>{0, 0};  // damaged: kept as no properties
            }
            values.waiting_why = kVehicleDeleted;
            if (Status kept = WriteRow(identity, values); !kept)
                return kept;
        }
        return Status::Ok();
    }

    // Tries every waiting version again, oldest first, until none more can
    // be placed; gives how many still wait.
    Result<std::uint64_t> PlaceWaiting()
    {
        // More than one round may be needed, since an entry can be older than the vehicle it waits
        // for. Say an entry has stamp 5 and its vehicle, now placeable, has stamp 7. Round one
        // tries both and places the vehicle, leaving 1 of 2. Round two places the entry, leaving 0
        // of 1. Round three finds nothing and returns 0.
        for (;;) {
            Result<sqlite::Statement> waiting = db_.Prepare(
                "SELECT origin, serial, stamp, stamp_replica, base_stamp, base_replica, waiting_table, waiting_props, "
                "waiting_number, vehicle_origin, vehicle_serial FROM sync_records WHERE waiting_props IS NOT NULL "
                "ORDER BY stamp, stamp_replica");
            if (!waiting)
                return waiting.status();
            struct Waiting {
                Identity identity;
                Version version;
                std::optional<Version> base;
                std::u16string table;
                PropertyRecord properties;
                std::optional<std::int32_t> number;
                std::optional<Identity> vehicle;
            };
            std::vector<Waiting> all;
            for (;;) {
                Result<bool> row = waiting->Step();
                if (!row)
                    return row.status();
                if (!*row)
                    break;
                Waiting one;
                const std::optional<ReplicaId> origin = ReplicaFrom(waiting->ColumnBlob(0));
                const std::optional<ReplicaId> by = ReplicaFrom(waiting->ColumnBlob(3));
                std::optional<PropertyRecord> properties = DecodeRecord(waiting->ColumnBlob(7));
                // A row whose replicas or properties cannot be read is left as it is. It is in
                // neither of the two counts compared below, so it cannot keep the loop going.
                if (!origin || !by || !properties)
                    continue;
                one.identity = {*origin, static_cast<CEOID>(waiting->ColumnInt(1))};
                one.version = {static_cast<Stamp>(waiting->ColumnInt(2)), *by};
                // A base needs both its stamp and its replica; if either is missing or unreadable,
                // the version has none.
                if (!waiting->ColumnIsNull(4)) {
                    if (const std::optional<ReplicaId> base_by = ReplicaFrom(waiting->ColumnBlob(5)))
                        one.base = Version{static_cast<Stamp>(waiting->ColumnInt(4)), *base_by};
                }
                one.table = NameFromBytes(waiting->ColumnBlob(6));
                one.properties = std::move(*properties);
                if (!waiting->ColumnIsNull(8))
                    one.number = static_cast<std::int32_t>(waiting->ColumnInt(8));
                if (!waiting->ColumnIsNull(9)) {
                    if (const std::optional<ReplicaId> at = ReplicaFrom(waiting->ColumnBlob(9)))
                        one.vehicle = Identity{*at, static_cast<CEOID>(waiting->ColumnInt(10))};
                }
                all.push_back(std::move(one));
            }
            // Place rewrites rows of the table this query reads, so all of them are in memory and
            // the query is reset before the first call.
            waiting->Reset();
            waiting_now = 0;
            for (const Waiting& one : all) {
                Result<std::optional<Row>> held = FindRow(one.identity);
                if (!held)
                    return held.status();
                // Place decides again from the rows as they now stand. A version that still cannot
                // be placed is written back as waiting, with its reason brought up to date.
                if (Status placed = Place(one.identity, one.version, one.base, one.table, one.properties, one.number,
                                          one.vehicle, held->has_value() ? &**held : nullptr);
                    !placed)
                    return placed;
            }
            // Equal counts mean that the round placed nothing, so another would not help. Any
            // other round shortens the list by at least one, because Place sets only its own
            // version waiting, and so the loop ends.
            if (waiting_now == all.size())
                return waiting_now;
        }
    }

    // Counts conflicts whichever side won, including those with unsent local versions.
    std::uint64_t conflicts = 0;
    std::uint64_t waiting_now = 0;

private:
    // Gives the form kept in the waiting_props and conflict props columns, which DecodeRecord
    // reads back.
    static std::optional<std::vector<std::uint8_t>> EncodedProps(const PropertyRecord& properties)
    {
        Result<std::vector<std::uint8_t>> bytes = EncodeRecord(properties);
        return bytes ? std::optional<std::vector<std::uint8_t>>(std::move(*bytes)) : std::nullopt;
    }

    // Having no row is an ordinary answer, not an error. Columns are read by their position in
    // find_row's list, so the two must be changed together. NULLs and unreadable replicas leave
    // their fields unset or at the default.
    Result<std::optional<Row>> FindRow(const Identity& identity)
    {
        sqlite::ScopedReset reset(find_row);
        if (Status bound = find_row.Bind(1, identity.origin); !bound)
            return bound;
        if (Status bound = find_row.Bind(2, std::int64_t{identity.serial}); !bound)
            return bound;
        Result<bool> found = find_row.Step();
        if (!found)
            return found.status();
        if (!*found)
            return std::optional<Row>();
        Row row;
        if (!find_row.ColumnIsNull(0))
            row.table_id = find_row.ColumnInt(0);
        if (!find_row.ColumnIsNull(1))
            row.id = find_row.ColumnInt(1);
        row.stamp = static_cast<Stamp>(find_row.ColumnInt(2));
        if (const std::optional<ReplicaId> by = ReplicaFrom(find_row.ColumnBlob(3)))
            row.stamp_replica = *by;
        if (!find_row.ColumnIsNull(4)) {
            if (const std::optional<ReplicaId> by = ReplicaFrom(find_row.ColumnBlob(5)))
                row.base = Version{static_cast<Stamp>(find_row.ColumnInt(4)), *by};
        }
        row.deleted = find_row.ColumnInt(6) != 0;
        row.changes = find_row.ColumnInt(7);
        row.waiting = find_row.ColumnInt(8) != 0;
        if (!find_row.ColumnIsNull(9)) {
            if (const std::optional<ReplicaId> at = ReplicaFrom(find_row.ColumnBlob(9)))
                row.vehicle = Identity{*at, static_cast<CEOID>(find_row.ColumnInt(10))};
        }
        return std::optional<Row>(row);
    }

    // None means either that there is no such record or that its properties cannot be decoded;
    // callers cannot tell the two apart.
    Result<std::optional<PropertyRecord>> ReadLocal(std::int64_t table_id, std::int64_t id)
    {
        sqlite::ScopedReset reset(read_props);
        if (Status bound = Run0(read_props, table_id, id); !bound)
            return bound;
        Result<bool> found = read_props.Step();
        if (!found)
            return found.status();
        if (!*found)
            return std::optional<PropertyRecord>();
        return DecodeRecord(read_props.ColumnBlob(0));
    }

    // The losing version's properties when this store's own loses: its
    // record's, or those it waits with.
    Result<std::optional<std::vector<std::uint8_t>>> HeldProps(const Identity& identity, const Row& row)
    {
        if (row.waiting) {
            sqlite::ScopedReset reset(waiting_props);
            if (Status bound = waiting_props.Bind(1, identity.origin); !bound)
                return bound;
            if (Status bound = waiting_props.Bind(2, std::int64_t{identity.serial}); !bound)
                return bound;
            Result<bool> found = waiting_props.Step();
            if (!found)
                return found.status();
            if (!*found)
                return std::optional<std::vector<std::uint8_t>>();
            // The span points into memory that SQLite owns and that ends with the reset on return,
            // so the bytes are copied out first. They are passed on as stored, without decoding,
            // so even properties that cannot be decoded are kept with the conflict.
            const std::span<const std::uint8_t> bytes = waiting_props.ColumnBlob(0);
            return std::optional<std::vector<std::uint8_t>>(std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
        }
        // A deleted version has no properties, and its conflict is recorded without any.
        if (!row.placed())
            return std::optional<std::vector<std::uint8_t>>();
        sqlite::ScopedReset reset(read_props);
        if (Status bound = Run0(read_props, *row.table_id, *row.id); !bound)
            return bound;
        Result<bool> found = read_props.Step();
        if (!found)
            return found.status();
        if (!*found)
            return std::optional<std::vector<std::uint8_t>>();
        const std::span<const std::uint8_t> bytes = read_props.ColumnBlob(0);
        return std::optional<std::vector<std::uint8_t>>(std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
    }

    // Unlike in FindRow, a missing row is an error here: callers ask only about tables that a
    // placed record names.
    Result<std::u16string> TableName(std::int64_t table_id)
    {
        sqlite::ScopedReset reset(table_name);
        if (Status bound = table_name.Bind(1, table_id); !bound)
            return bound;
        Result<bool> found = table_name.Step();
        if (!found)
            return found.status();
        if (!*found)
            return Status::Error("a record's table is missing");
        return NameFromBytes(table_name.ColumnBlob(0));
    }

    // Binds the two integers that read_props and number_taken take. Resetting the statement is
    // left to the caller.
    static Status Run0(sqlite::Statement& statement, std::int64_t first, std::int64_t second)
    {
        if (Status bound = statement.Bind(1, first); !bound)
            return bound;
        return statement.Bind(2, second);
    }

    // The number an incoming record takes here.
    Result<std::optional<std::int16_t>> NumberFor(const TableDescriptor& table, std::optional<std::int32_t> hint)
    {
        // A hint is usable only above start_value and up to 32767, the most a signed 16-bit number
        // holds. With a start_value of 100, a hint of 100 is out of range and 101 is in.
        bool taken = false;
        if (hint && *hint > *table.start_value && *hint <= 32767) {
            // With id 0 the table is looked up by name. If id is still 0 afterwards the table is
            // not there, so none of its records can have the number.
            CEOID id = 0;
            Result<DatabaseHandle> handle = store_.OpenTable(id, table.name);
            if (!handle)
                return handle.status();
            if (id != 0) {
                sqlite::ScopedReset reset(number_taken);
                if (Status bound = Run0(number_taken, id, *hint); !bound)
                    return bound;
                Result<bool> row = number_taken.Step();
                if (!row)
                    return row.status();
                taken = *row && number_taken.ColumnInt(0) > 0;
            }
        }
        // With a start_value of 100 and a hint of 105, next is 105 while that number is free. When
        // 105 is taken, or the hint is missing or out of range, NumberNewRecord gives next; if it
        // fails, next stays empty.
        std::optional<std::int16_t> next;
        if (hint && !taken && *hint > *table.start_value && *hint <= 32767) {
            next = static_cast<std::int16_t>(*hint);
        } else {
            Result<NewRecordNumber> numbered = records_.NumberNewRecord(table.id);
            if (numbered)
                next = numbered->number;
        }
        // Makes the final choice from these facts. When it gives none, Place keeps the version
        // waiting for a number.
        return NumberForIncoming(hint, taken, *table.start_value, next);
    }

    // Removes the record alone; the caller has to write its sync_records row afterwards. The table
    // is opened by id, so the name is left empty, and when no table opens there is nothing to
    // remove.
    Status DeleteLocal(std::int64_t table_id, std::int64_t id)
    {
        CEOID table = static_cast<CEOID>(table_id);
        Result<DatabaseHandle> handle = store_.OpenTable(table, u"");
        if (!handle)
            return handle.status();
        if (!handle->is_open())
            return Status::Ok();
        Status removed = CeDeleteRecord(*handle, static_cast<CEOID>(id));
        CloseHandle(*handle);
        return removed;
    }

    Status AddConflict(const std::u16string& table, const Identity& identity, const Version& loser, bool deleted,
                       const std::optional<std::vector<std::uint8_t>>& props, const Version& winner)
    {
        // Held in a local because the parameters are spans over it, not copies, and it has to last
        // until Run returns.
        const std::vector<std::uint8_t> name = NameBytes(table);
        return Run(add_conflict,
                   {std::span<const std::uint8_t>(name), std::span<const std::uint8_t>(identity.origin),
                    std::int64_t{identity.serial}, static_cast<std::int64_t>(loser.stamp),
                    std::span<const std::uint8_t>(loser.replica), std::int64_t{deleted ? 1 : 0},
                    props ? Parameter(std::span<const std::uint8_t>(*props)) : Parameter(),
                    static_cast<std::int64_t>(winner.stamp), std::span<const std::uint8_t>(winner.replica)});
    }

    // The values must follow write_row's ?1 to ?16 one for one. changes is not among them, as the
    // statement itself sets it to 0. The digest is cast because SQLite integers are signed: the
    // highest 64-bit value is stored as -1, and casting back restores it.
    Status WriteRow(const Identity& identity, const RowValues& values)
    {
        const std::vector<std::uint8_t> waiting_table =
            values.waiting_table ? NameBytes(*values.waiting_table) : std::vector<std::uint8_t>();
        const auto blob = [](const auto& bytes) { return Parameter(std::span<const std::uint8_t>(bytes)); };
        return Run(write_row,
                   {blob(identity.origin), std::int64_t{identity.serial}, Optional(values.table_id),
                    Optional(values.id), static_cast<std::int64_t>(values.version.stamp), blob(values.version.replica),
                    values.base ? Parameter(static_cast<std::int64_t>(values.base->stamp)) : Parameter(),
                    values.base ? blob(values.base->replica) : Parameter(),
                    values.digest ? Parameter(static_cast<std::int64_t>(*values.digest)) : Parameter(),
                    values.vehicle ? blob(values.vehicle->origin) : Parameter(),
                    values.vehicle ? Parameter(std::int64_t{values.vehicle->serial}) : Parameter(),
                    std::int64_t{values.deleted ? 1 : 0}, values.waiting_table ? blob(waiting_table) : Parameter(),
                    values.waiting_props ? blob(*values.waiting_props) : Parameter(),
                    values.waiting_number ? Parameter(std::int64_t{*values.waiting_number}) : Parameter(),
                    values.waiting_props ? Parameter(Bytes(values.waiting_why)) : Parameter()});
    }

    // Only references are held, so the store and its connection must outlive the Applier.
    ObjectStore& store_;
    sqlite::Database& db_;
    RecordStore records_;
    // Empty until Prepare fills them. Each is used again from call to call, and methods that step
    // one hold a ScopedReset, so early error returns also leave it ready for the next call.
    sqlite::Statement find_row;
    sqlite::Statement read_props;
    sqlite::Statement number_taken;
    sqlite::Statement write_row;
    sqlite::Statement add_conflict;
    sqlite::Statement table_name;
    sqlite::Statement waiting_props;
    sqlite::Statement children;
};

// Moves a source on to its next change; its head is none once every file of
// it is read.
Status Advance(Source& source)
{
    // Cleared first, so that neither an error nor the end of the files leaves the change already
    // merged in place.
    source.head.reset();
    for (;;) {
        // The reader stays open between calls, so a call usually goes on in the middle of a file
        // and opens the next one only when there is none.
        if (!source.reader) {
            if (source.next == source.files.size())
                return Status::Ok();
            const std::uint64_t number = source.files[source.next];
            Result<ChangeFileReader> reader =
                ChangeFileReader::Open(source.folder / ChangeFileName(number), source.replica, number);
            if (!reader)
                return reader.status();
            source.reader.emplace(std::move(*reader));
        }
        Result<std::optional<Change>> change = source.reader->Next();
        if (!change)
            return change.status();
        if (*change) {
            source.head = std::move(**change);
            return Status::Ok();
        }
        // This file is finished. The loop goes on to the next one, which also carries it past
        // files that hold no changes.
        source.reader.reset();
        ++source.next;
    }
}

// The numbers already marked for this replica; an empty set means that none of its files has been
// applied.
Result<std::set<std::uint64_t>> AppliedFiles(sqlite::Database& db, const ReplicaId& replica)
{
    Result<sqlite::Statement> query = db.Prepare("SELECT number FROM sync_files WHERE replica = ?1");
    if (!query)
        return query.status();
    if (Status bound = query->Bind(1, replica); !bound)
        return bound;
    std::set<std::uint64_t> numbers;
    for (;;) {
        Result<bool> row = query->Step();
        if (!row)
            return row.status();
        if (!*row)
            return numbers;
        numbers.insert(static_cast<std::uint64_t>(query->ColumnInt(0)));
    }
}

}  // namespace

// A stored value that cannot be read as a replica is passed over, not treated as an error.
Result<std::set<ReplicaId>> ForgottenMachines(ObjectStore& store)
{
    Result<sqlite::Statement> query = store.connection().Prepare("SELECT replica FROM sync_forgotten");
    if (!query)
        return query.status();
    std::set<ReplicaId> forgotten;
    for (;;) {
        Result<bool> row = query->Step();
        if (!row)
            return row.status();
        if (!*row)
            return forgotten;
        if (const std::optional<ReplicaId> replica = ReplicaFrom(query->ColumnBlob(0)))
            forgotten.insert(*replica);
    }
}

// Up to BeginTransaction this function itself only reads the store. The merge, the marks in
// sync_files and the new clock then share one transaction, so a file is marked as applied only
// together with its changes.
Result<Applied> ApplyChanges(ObjectStore& store, const std::filesystem::path& folder,
                             const std::function<Status()>& before_merge)
{
    sqlite::Database& db = store.connection();
    Applied applied;
    Result<State> state = ReadState(db);
    if (!state)
        return Failed(store, "apply the other machines' changes", state.status());
    Result<FolderListing> listing = ListSyncFolder(folder);
    if (!listing)
        return listing.status();
    applied.skipped = std::move(listing->skipped);
    applied.more_skipped = listing->more_skipped;
    // Once kMaxSkippedNames entries are listed, further ones only raise the count. Those the
    // folder listing brought along use up the same limit.
    const auto skip = [&applied](std::filesystem::path path, std::string why) {
        if (applied.skipped.size() < kMaxSkippedNames)
            applied.skipped.push_back({std::move(path), std::move(why)});
        else
            ++applied.more_skipped;
    };

    // Each new file is checked whole first; an unsound one is passed over.
    std::vector<Source> sources;
    Result<std::set<ReplicaId>> forgotten = ForgottenMachines(store);
    if (!forgotten)
        return Failed(store, "apply the other machines' changes", forgotten.status());
    for (const ReplicaFolder& replica : listing->replicas) {
        // This store's own files are not read back, and a replica in sync_forgotten is left out
        // even while its folder is still there.
        if (replica.replica == state->replica || forgotten->count(replica.replica))
            continue;
        Result<std::set<std::uint64_t>> done = AppliedFiles(db, replica.replica);
        if (!done)
            return Failed(store, "apply the other machines' changes", done.status());
        Source source;
        source.replica = replica.replica;
        source.folder = replica.path;
        for (std::uint64_t number : replica.files) {
            if (done->count(number))
                continue;
            const std::filesystem::path file = replica.path / ChangeFileName(number);
            Result<std::uint64_t> checked = CheckChangeFile(file, replica.replica, number);
            if (!checked) {
                // The reason is reported and the other files go on. The file is not marked in
                // sync_files, so the next run checks it again.
                skip(file, checked.message());
                continue;
            }
            source.files.push_back(number);
        }
        if (!source.files.empty())
            sources.push_back(std::move(source));
    }

    if (sources.empty()) {
        // Nothing new: only a version waiting for room or for its vehicle
        // may be placed now, after this store's own deletes or arrivals.
        Result<sqlite::Statement> any =
            db.Prepare("SELECT count(*) FROM (SELECT 1 FROM sync_records WHERE waiting_props IS NOT NULL LIMIT 1)");
        if (!any)
            return Failed(store, "apply the other machines' changes", any.status());
        Result<std::optional<std::int64_t>> waiting = any->RunForInt();
        if (!waiting)
            return Failed(store, "apply the other machines' changes", waiting.status());
        if (waiting->value_or(0) == 0)
            return applied;
    }
    // Called before the transaction begins and only when there are new files; a run that just
    // retries waiting versions does not call it. If it fails, nothing has been merged.
    if (!sources.empty() && before_merge) {
        if (Status ready = before_merge(); !ready)
            return ready;
    }
    Result<StoreTransaction> transaction = store.BeginTransaction();
    if (!transaction)
        return transaction.status();
    // applying is 1 from here until the clock is updated. Both updates are in the same
    // transaction, so the state committed below has it back at 0.
    Result<sqlite::Statement> applying = db.Prepare("UPDATE sync_state SET applying = ?1");
    if (!applying)
        return Failed(store, "apply the other machines' changes", applying.status());
    if (Status set = Run(*applying, {std::int64_t{1}}); !set)
        return Failed(store, "apply the other machines' changes", set);
    Applier applier(store);
    if (Status prepared = applier.Prepare(); !prepared)
        return Failed(store, "apply the other machines' changes", prepared);

    // Every source needs its first change before the merge begins, because one without a head is
    // taken as finished.
    for (Source& source : sources) {
        if (Status read = Advance(source); !read)
            return read;
    }
    // Becomes the highest stamp met, starting from this store's clock: with a clock of 40 and
    // stamps up to 57 it ends at 57, and with stamps up to 30 it stays at 40.
    Stamp seen = state->clock;
    for (;;) {
        Source* first = nullptr;
        // Takes the lowest version among the heads. If one source holds stamps 5 and 9 and another
        // 7, they are applied as 5, 7, 9. This gives one order overall only as long as each
        // source's own changes come in ascending order.
        for (Source& source : sources) {
            if (!source.head)
                continue;
            if (!first || Version{source.head->stamp, source.replica} < Version{first->head->stamp, first->replica})
                first = &source;
        }
        if (!first)
            break;
        seen = std::max(seen, first->head->stamp);
        if (Status done = applier.Apply(*first->head, first->replica); !done)
            return Failed(store, "apply the other machines' changes", done);
        // Counts each change read, including those that lost or were set waiting.
        ++applied.changes;
        // Only the source just used moves on, since the other heads have not been applied yet.
        // This also replaces the change that first pointed to, so it must come after Apply.
        if (Status read = Advance(*first); !read)
            return read;
    }
    // Run once after the whole merge, not at each deletion. Entries of a vehicle that is deleted
    // and then comes back within the same run therefore keep their records.
    if (Status cascaded = applier.Cascade(); !cascaded)
        return Failed(store, "apply the other machines' changes", cascaded);
    Result<std::uint64_t> waiting = applier.PlaceWaiting();
    if (!waiting)
        return Failed(store, "apply the other machines' changes", waiting.status());
    applied.waiting = *waiting;
    applied.conflicts = applier.conflicts;

    Result<sqlite::Statement> mark = db.Prepare("INSERT OR IGNORE INTO sync_files (replica, number) VALUES (?1, ?2)");
    if (!mark)
        return Failed(store, "apply the other machines' changes", mark.status());
    // source.files holds only files that passed the check, and by now all their changes have been
    // through Apply. A change that lost or waits does not hold its file back, as its version is
    // kept in the store where it matters.
    for (const Source& source : sources) {
        for (std::uint64_t number : source.files) {
            if (Status marked =
                    Run(*mark, {std::span<const std::uint8_t>(source.replica), static_cast<std::int64_t>(number)});
                !marked)
                return Failed(store, "apply the other machines' changes", marked);
            ++applied.files;
        }
    }
    // max compares with the clock as it is now, not as it was read at the start, so a clock that
    // before_merge may have moved on is not set back.
    Result<sqlite::Statement> clock = db.Prepare("UPDATE sync_state SET clock = max(clock, ?1), applying = 0");
    if (!clock)
        return Failed(store, "apply the other machines' changes", clock.status());
    if (Status set = Run(*clock, {static_cast<std::int64_t>(seen)}); !set)
        return Failed(store, "apply the other machines' changes", set);
    if (Status committed = transaction->Commit(); !committed)
        return Failed(store, "apply the other machines' changes", committed);
    return applied;
}

}  // namespace vantorel::sync
