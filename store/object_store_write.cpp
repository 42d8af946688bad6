// The object store, writing: tables made, records added, rewritten and
// deleted, their identifiers, and the transactions they land in.
#include "store/object_store.h"

#include "store/store_core.h"

#include <sqlite3.h>

#include <algorithm>
#include <limits>
#include <optional>

namespace vantorel {

namespace detail {

Status StoreCore::WritesAllowed() {
    // Autocommit being back on while a StoreTransaction still counts as open means SQLite has
    // undone the whole transaction by itself. A write let through now would land alone, without
    // the writes lost before it.
    if (open_transactions > 0 && db.autocommit()) {
        return Status::Error("the transaction was rolled back after an earlier failure");
    }
    // A write inside a read snapshot would land only when it ends.
    if (snapshot_reads_alone) return Status::Error("the store is being read through a snapshot");
    return Status::Ok();
}

// An empty optional means a transaction is already running: the caller's write joins it and lands
// or is lost with it. A filled one belongs to the caller, which has to commit it for its write to
// last.
Result<std::optional<sqlite::Transaction>> StoreCore::BeginUnlessInOne() {
    if (!db.autocommit()) return std::optional<sqlite::Transaction>();
    Result<sqlite::Transaction> transaction = sqlite::Transaction::Begin(db);
    if (!transaction) return transaction.status();
    return std::optional<sqlite::Transaction>(std::move(*transaction));
}

// A name already taken gives 0 and no error, and CeCreateDatabase passes that 0 on as a success.
// Callers have to tell it from a real identifier, which is 1 or more.
Result<CEOID> StoreCore::CreateTable(std::u16string_view name) {
    if (Status allowed = WritesAllowed(); !allowed) return allowed;
    Result<std::optional<CEOID>> existing = FindTable(name);
    if (!existing) return existing.status();
    if (*existing) return CEOID{0};

    const std::vector<std::uint8_t> bytes = NameBytes(name);
    IdentityPositions at;
    for (const auto& [known, known_at] : identities) {
        if (known == name) at = known_at;
    }
    if (Status bound = insert_table.Bind(1, bytes); !bound) return bound;
    if (indexed()) {
        // Position 0 is stored as NULL. RecordIdentities writes it the same way and
        // IdentityChanges reads NULL back as 0, so a table made here without a position does not
        // count as changed when identities are next compared.
        auto position = [](std::uint16_t value) {
            return value != 0 ? std::optional<std::int64_t>(value) : std::nullopt;
        };
        for (Status bound :
             {insert_table.Bind(2, position(at.vehicle_name)), insert_table.Bind(3, position(at.vehicle_key)),
              insert_table.Bind(4, position(at.number))}) {
            if (!bound) return bound;
        }
    }
    Result<std::optional<std::int64_t>> inserted = insert_table.RunForInt();
    if (!inserted) return inserted.status();
    const std::int64_t id = inserted->value_or(0);
    // SQLite's identifiers have 64 bits and a CEOID 32, so anything above 4294967295 is refused
    // rather than cut short by the cast. The 0 from value_or, when no row came back, is refused
    // here too.
    if (id <= 0 || id > std::numeric_limits<CEOID>::max()) {
        return Status::Error("no table identifier is left");
    }
    // A rolled-back table's identifier may come again: the last one holds.
    std::erase_if(positions, [id](const auto& entry) { return entry.first == id; });
    if (indexed()) positions.emplace_back(static_cast<CEOID>(id), at);
    return static_cast<CEOID>(id);
}

// Binds everything but parameter 2, the record's identifier, which the caller binds. The parameter
// count decides how much is set: three take the table and the bytes, a fourth adds the vehicle, a
// fifth the number. A new statement for records has to keep this numbering.
Status StoreCore::BindRecord(sqlite::Statement& statement, CEOID table, const std::vector<std::uint8_t>& bytes) {
    for (Status bound : {statement.Bind(1, table), statement.Bind(3, bytes)}) {
        if (!bound) return bound;
    }
    const int parameters = statement.ParameterCount();
    if (!indexed() || parameters < 4) return Status::Ok();
    // The columns are taken from the very bytes being stored, so the indexed values and the record
    // cannot drift apart.
    const IndexColumns columns = ExtractIndexColumns(bytes, PositionsOf(table));
    if (Status bound = statement.Bind(4, columns.vehicle); !bound) return bound;
    return parameters < 5 ? Status::Ok() : statement.Bind(5, columns.number);
}

Result<CEOID> StoreCore::AddRecord(CEOID table, std::span<const PropertyValue> properties) {
    if (Status allowed = WritesAllowed(); !allowed) return allowed;
    // Encoding comes first, so properties that cannot be encoded fail before a transaction is
    // begun or an identifier taken.
    Result<std::vector<std::uint8_t>> bytes = EncodeRecord(properties);
    if (!bytes) return bytes.status();

    // A failure after the identifier is taken leaves at most an identifier
    // never used, which is harmless.
    Result<std::optional<sqlite::Transaction>> transaction = BeginUnlessInOne();
    if (!transaction) return transaction.status();
    std::int64_t id = 0;
    // The reserved range excludes its end: with reserved_next 101 and reserved_end 104, three
    // records get 101, 102 and 103, and the fourth takes its identifier from the database.
    if (reserved_next < reserved_end) {
        id = reserved_next++;
    } else {
        Result<std::optional<std::int64_t>> taken = take_record_id.RunForInt();
        if (!taken) return taken.status();
        id = taken->value_or(0);
    }
    if (id <= 0 || id > std::numeric_limits<CEOID>::max()) return Status::Error("no record identifier is left");
    {
        // The inner block ends before the commit, so the shared insert statement has been reset by
        // the time CommitOwn runs.
        sqlite::ScopedReset reset(insert_record);
        for (Status bound : {insert_record.Bind(2, id), BindRecord(insert_record, table, *bytes)}) {
            if (!bound) return bound;
        }
        if (Status inserted = insert_record.Run(); !inserted) return inserted;
    }
    if (Status committed = CommitOwn(*transaction); !committed) return committed;
    return static_cast<CEOID>(id);
}

// Merges the given properties into the stored record and writes the result back under the same
// identifier. Properties not given keep their values, so a caller may pass just what changed; none
// can be removed this way.
Result<CEOID> StoreCore::RewriteRecord(CEOID table, CEOID record, std::span<const PropertyValue> properties) {
    if (Status allowed = WritesAllowed(); !allowed) return allowed;
    // The record read and the one written are the same version of it.
    Result<std::optional<sqlite::Transaction>> transaction = BeginUnlessInOne();
    if (!transaction) return transaction.status();

    std::optional<PropertyRecord> stored;
    {
        sqlite::ScopedReset reset(read_record);
        for (Status bound : {read_record.Bind(1, table), read_record.Bind(2, record)}) {
            if (!bound) return bound;
        }
        Result<bool> row = read_record.Step();
        if (!row) return row.status();
        if (!*row) return Status::Error("record " + std::to_string(record) + " is not in the table");
        // Decoded while the statement still stands on its row: SQLite's column memory is good only
        // until the next step or reset, and the reset comes at the end of this block.
        stored = DecodeRecord(read_record.ColumnBlob(0));
        if (!stored) return Status::Error("record " + std::to_string(record) + " is damaged");
    }
    ApplyProperties(*stored, properties);
    Result<std::vector<std::uint8_t>> bytes = EncodeRecord(*stored);
    if (!bytes) return bytes.status();
    std::optional<std::int64_t> number_before;
    Result<sqlite::Statement*> update = ChooseUpdateStatement(table, record, *bytes, number_before);
    if (!update) return update.status();
    // Only update_record is chosen when the number changes, so the other two statements free
    // nothing. In a store without indexes it is chosen as well, but number_before is then still
    // empty.
    if (*update == &update_record) NumberFreed(table, number_before);
    {
        sqlite::Statement& statement = **update;
        sqlite::ScopedReset reset(statement);
        for (Status bound : {statement.Bind(2, record), BindRecord(statement, table, *bytes)}) {
            if (!bound) return bound;
        }
        if (Status updated = statement.Run(); !updated) return updated;
    }
    if (Status committed = CommitOwn(*transaction); !committed) return committed;
    return record;
}

// Compares the stored vehicle and number with those in the new bytes and picks the statement that
// covers the difference. With vehicle 7 and number 12 stored, writing 7 and 12 picks update_props,
// 8 and 12 update_vehicle, and any other number update_record, whatever the vehicle. SQLite need
// not touch an index when an UPDATE sets none of its columns.
Result<sqlite::Statement*> StoreCore::ChooseUpdateStatement(CEOID table, CEOID record,
                                                            const std::vector<std::uint8_t>& bytes,
                                                            std::optional<std::int64_t>& number_before) {
    if (!indexed()) return &update_record;
    sqlite::ScopedReset reset(read_stored_columns);
    for (Status bound : {read_stored_columns.Bind(1, table), read_stored_columns.Bind(2, record)}) {
        if (!bound) return bound;
    }
    Result<bool> row = read_stored_columns.Step();
    if (!row) return row.status();
    if (!*row) return Status::Error("record " + std::to_string(record) + " is not in the table");
    // NULL becomes nullopt and not 0, so a record without a number differs from one numbered 0 in
    // the comparisons below.
    auto column = [this](int i) {
        return read_stored_columns.ColumnIsNull(i) ? std::nullopt
                                                   : std::optional<std::int64_t>(read_stored_columns.ColumnInt(i));
    };
    const IndexColumns stored{column(0), column(1)};
    number_before = stored.number;
    const IndexColumns written = ExtractIndexColumns(bytes, PositionsOf(table));
    if (written.number != stored.number) return &update_record;
    return written.vehicle != stored.vehicle ? &update_vehicle : &update_props;
}

Status StoreCore::DeleteRecord(CEOID table, CEOID record) {
    if (Status allowed = WritesAllowed(); !allowed) return allowed;
    sqlite::ScopedReset reset(delete_record);
    for (Status bound : {delete_record.Bind(1, table), delete_record.Bind(2, record)}) {
        if (!bound) return bound;
    }
    // Where a first free number of the table is known, the number the
    // record carried may lower it. (Asked only then: a RETURNING clause on
    // the delete made every delete a quarter slower.)
    std::optional<std::int64_t> number;
    // The number has to be read before the delete, while the row still exists. A missing row is no
    // error yet: the number stays empty and the count of changed rows below reports it.
    if (FreeNumberLowered(table)) {
        sqlite::ScopedReset reset_columns(read_stored_columns);
        for (Status bound : {read_stored_columns.Bind(1, table), read_stored_columns.Bind(2, record)}) {
            if (!bound) return bound;
        }
        Result<bool> row = read_stored_columns.Step();
        if (!row) return row.status();
        if (*row && !read_stored_columns.ColumnIsNull(1)) number = read_stored_columns.ColumnInt(1);
    }
    if (Status deleted = delete_record.Run(); !deleted) return deleted;
    // A DELETE that matches no row still succeeds in SQLite, so only the change count shows that
    // the record was missing. It speaks of the latest write on the connection, so no other write
    // may come between.
    if (sqlite3_changes(db.get()) != 1) {
        return Status::Error("record " + std::to_string(record) + " is not in the table");
    }
    NumberFreed(table, number);
    return Status::Ok();
}

}  // namespace detail

using detail::WriteFailed;

// Takes a run of identifiers in one statement, which AddRecord then hands out from memory. It
// needs an open StoreTransaction because the range is dropped when the last one ends.
Status ObjectStore::ReserveRecordIds(std::uint64_t count) {
    detail::StoreCore& core = *core_;
    if (core.open_transactions == 0) return Status::Error("identifiers are reserved only inside a transaction");
    if (count == 0) return Status::Ok();
    // Also keeps the casts to a signed 64-bit value below from turning negative.
    if (count > std::numeric_limits<CEOID>::max()) return Status::Error("no record identifier is left");
    if (Status allowed = core.WritesAllowed(); !allowed) return allowed;
    sqlite::Statement& reserve = core.reserve_record_ids;
    if (Status bound = reserve.Bind(1, static_cast<std::int64_t>(count)); !bound) return WriteFailed(core.path, bound);
    Result<std::optional<std::int64_t>> first = reserve.RunForInt();
    if (!first) {
        core.ForgetAll();
        return WriteFailed(core.path, first.status());
    }
    const std::int64_t from = first->value_or(0);
    const std::int64_t end = from + static_cast<std::int64_t>(count);
    // The last identifier handed out is end - 1, so a range may finish exactly at 4294967295. For
    // a first identifier of 101 and a count of 3, end is 104 and the last is 103.
    if (from <= 0 || end - 1 > std::numeric_limits<CEOID>::max()) return Status::Error("no record identifier is left");
    // A second reservation replaces the first; identifiers left over from the earlier range are
    // not handed out.
    core.reserved_next = from;
    core.reserved_end = end;
    return Status::Ok();
}

Result<StoreTransaction> ObjectStore::BeginTransaction() {
    // Inside a transaction SQLite has already rolled back, a new one would
    // commit on its own.
    if (Status allowed = core_->WritesAllowed(); !allowed) return WriteFailed(core_->path, allowed);
    Result<sqlite::Transaction> transaction = sqlite::Transaction::Begin(core_->db);
    if (!transaction) return WriteFailed(core_->path, transaction.status());
    return StoreTransaction(core_, std::move(*transaction));
}

// ---- Transactions ----------------------------------------------------------

StoreTransaction::StoreTransaction(std::shared_ptr<detail::StoreCore> core, sqlite::Transaction transaction)
    : core_(std::move(core)), transaction_(std::move(transaction)) {
    ++core_->open_transactions;
}

// The count of open transactions stays as it is, since one transaction merely changes hands.
// Clearing the other's open_ keeps its destructor from rolling back and counting down a second
// time.
StoreTransaction::StoreTransaction(StoreTransaction&& other) noexcept
    : core_(other.core_), transaction_(std::move(other.transaction_)), open_(std::exchange(other.open_, false)) {}

// Leaving the scope without a Commit undoes the writes; after a Commit, open_ is false and this
// does nothing.
StoreTransaction::~StoreTransaction() { Rollback(); }

// Runs once for each transaction: Commit and Rollback both check open_ first, so the count cannot
// drop twice.
void StoreTransaction::End() {
    open_ = false;
    // Identifiers reserved for this transaction are not carried past it.
    if (--core_->open_transactions == 0) core_->reserved_next = core_->reserved_end = 0;
}

// Whatever the outcome, the transaction is closed afterwards: a failed commit is rolled back here,
// so it cannot be tried again and the work has to be redone in a new transaction.
Status StoreTransaction::Commit() {
    if (!open_) return Status::Error("committing a transaction that is no longer open");
    if (core_->db.autocommit()) {
        // SQLite rolled everything back after a failure inside.
        Rollback();
        return WriteFailed(core_->path, Status::Error("the transaction was rolled back after an earlier failure"));
    }
    Status committed = transaction_.Commit();
    if (!committed) {
        Rollback();
        return WriteFailed(core_->path, committed);
    }
    End();
    return Status::Ok();
}

void StoreTransaction::Rollback() {
    if (!open_) return;
    transaction_.Rollback();
    // What the core remembers may rest on writes that have just been undone, so it is told to
    // forget after the rollback.
    core_->ForgetAll();
    End();
}

// ---- The calls that write ----------------------------------------------------

Result<CEOID> CeCreateDatabase(ObjectStore& store, std::u16string_view name) {
    Result<CEOID> created = store.core_->CreateTable(name);
    if (created) return created;
    store.core_->ForgetAll();
    return WriteFailed(store.core_->path, created.status());
}

// Matches by id alone, so a property of the same id but another type replaces the old one in its
// place. New ids go to the end in the order given: ids 1 and 2 updated with 2 and 11 become 1, 2,
// 11. If an id is given twice, the later value stays.
void ApplyProperties(PropertyRecord& record, std::span<const PropertyValue> properties) {
    for (const PropertyValue& property : properties) {
        auto same_id = [&property](const PropertyValue& p) { return p.id() == property.id(); };
        auto found = std::find_if(record.begin(), record.end(), same_id);
        if (found != record.end()) {
            *found = property;
        } else {
            record.push_back(property);
        }
    }
}

Result<CEOID> CeWriteRecordProps(DatabaseHandle& handle, CEOID record, std::span<const PropertyValue> properties) {
    if (!handle.is_open()) return Status::Error("the table is not open");
    detail::StoreCore& core = *handle.core_;
    const CEOID table = handle.table_;
    // Record 0 stands for no record, so it asks for a new one; the identifier returned is then the
    // one just taken.
    Result<CEOID> written =
        record == 0 ? core.AddRecord(table, properties) : core.RewriteRecord(table, record, properties);
    if (!written) {
        core.ForgetAll();
        return WriteFailed(core.path, written.status());
    }
    if (record == 0) {
        core.Added(table);
    } else {
        core.Changed(table, record);
    }
    return written;
}

Status CeDeleteRecord(DatabaseHandle& handle, CEOID record) {
    if (!handle.is_open()) return Status::Error("the table is not open");
    detail::StoreCore& core = *handle.core_;
    // Record 0 has no special meaning here: AddRecord never gives it out, so deleting it ends in
    // the error for a record not in the table.
    Status deleted = core.DeleteRecord(handle.table_, record);
    if (!deleted) {
        core.ForgetAll();
        return WriteFailed(core.path, deleted);
    }
    core.Changed(handle.table_, record);
    return deleted;
}

}  // namespace vantorel
