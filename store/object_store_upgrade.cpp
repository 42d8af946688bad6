// The object store, upgrading: a store of format 1 brought to format 2 in
// one transaction, and the identities of a store's tables brought up to
// date with those the program opens it with.
#include "store/object_store.h"

#include "store/store_core.h"

#include <sqlite3.h>

#include <optional>

namespace vantorel::detail {
namespace {

// From format 1 to 2: the columns first, the indexes once they are filled.
constexpr const char* kAddIdentityColumns = R"sql(
ALTER TABLE tables ADD COLUMN vehicle_name INTEGER;
ALTER TABLE tables ADD COLUMN vehicle_key INTEGER;
ALTER TABLE tables ADD COLUMN number INTEGER;
ALTER TABLE records ADD COLUMN vehicle INTEGER;
ALTER TABLE records ADD COLUMN number INTEGER;
)sql";
constexpr const char* kIdentityIndexes = R"sql(
CREATE INDEX records_by_vehicle ON records (table_id, vehicle, id);
CREATE INDEX records_by_number ON records (table_id, number);
)sql";

// Counts the work done, for the progress of an upgrade: a unit for each
// record filled and for each record an index is made over. It says all is
// done only once the work is committed.
struct Tally {
    std::uint64_t done = 0;
    std::uint64_t total = 0;
    const UpgradeProgress* progress = nullptr;

    void Add(std::uint64_t units) {
        done += units;
        if (*progress && total > 0) (*progress)(std::min(done, total - 1), total);
    }
    void Finish() {
        if (*progress && total > 0) (*progress)(total, total);
    }
};

// Sets the columns of every record of the table from its bytes, a batch at a
// time: each batch is read in full before it is written.
Status FillIndexColumns(sqlite::Database& db, CEOID table, const IdentityPositions& at, Tally& tally) {
    Result<sqlite::Statement> read =
        db.Prepare("SELECT id, props FROM records WHERE table_id = ?1 AND id > ?2 ORDER BY id LIMIT ?3");
    if (!read) return read.status();
    Result<sqlite::Statement> write =
        db.Prepare("UPDATE records SET vehicle = ?3, number = ?4 WHERE table_id = ?1 AND id = ?2");
    if (!write) return write.status();
    std::vector<std::pair<CEOID, IndexColumns>> batch;
    CEOID after = 0;
    do {
        batch.clear();
        {
            sqlite::ScopedReset reset(*read);
            for (Status bound : {read->Bind(1, table), read->Bind(2, after), read->Bind(3, kBatchSize)}) {
                if (!bound) return bound;
            }
            while (true) {
                Result<bool> row = read->Step();
                if (!row) return row.status();
                if (!*row) break;
                after = static_cast<CEOID>(read->ColumnInt(0));
                batch.emplace_back(after, ExtractIndexColumns(read->ColumnBlob(1), at));
            }
        }
        for (const auto& [id, columns] : batch) {
            for (Status bound : {write->Bind(1, table), write->Bind(2, id), write->Bind(3, columns.vehicle),
                                 write->Bind(4, columns.number)}) {
                if (!bound) return bound;
            }
            if (Status written = write->Run(); !written) return written;
        }
        tally.Add(batch.size());
    } while (batch.size() == static_cast<std::size_t>(kBatchSize));
    return Status::Ok();
}

// A table whose recorded positions are not those its identity gives.
struct IdentityChange {
    CEOID table;
    IdentityPositions at;
};

Result<std::vector<IdentityChange>> IdentityChanges(sqlite::Database& db, std::span<const TableIdentity> identities) {
    std::vector<IdentityChange> changes;
    Result<sqlite::Statement> list =
        db.Prepare("SELECT id, name, vehicle_name, vehicle_key, number FROM tables ORDER BY id");
    if (!list) return list.status();
    while (true) {
        Result<bool> row = list->Step();
        if (!row) return row.status();
        if (!*row) return changes;
        const std::u16string name = NameFromBytes(list->ColumnBlob(1));
        auto named = std::find_if(identities.begin(), identities.end(),
                                  [&name](const TableIdentity& identity) { return identity.name == name; });
        if (named == identities.end()) continue;
        auto recorded = [&list](int column) -> std::int64_t {
            return list->ColumnIsNull(column) ? 0 : list->ColumnInt(column);
        };
        const IdentityPositions& at = named->positions;
        if (recorded(2) != at.vehicle_name || recorded(3) != at.vehicle_key || recorded(4) != at.number) {
            changes.push_back({static_cast<CEOID>(list->ColumnInt(0)), at});
        }
    }
}

// Gives every table named in `identities` whose recorded positions differ
// from its identity that identity, and fills its records' columns anew,
// adding them to the tally's work. Runs inside the caller's transaction.
Status RecordIdentities(sqlite::Database& db, std::span<const TableIdentity> identities, Tally& tally) {
    Result<std::vector<IdentityChange>> found = IdentityChanges(db, identities);
    if (!found) return found.status();
    const std::vector<IdentityChange>& changes = *found;
    if (changes.empty()) return Status::Ok();

    Result<sqlite::Statement> count = db.Prepare("SELECT count(*) FROM records WHERE table_id = ?1");
    if (!count) return count.status();
    Result<sqlite::Statement> set =
        db.Prepare("UPDATE tables SET vehicle_name = ?2, vehicle_key = ?3, number = ?4 WHERE id = ?1");
    if (!set) return set.status();
    for (const IdentityChange& change : changes) {
        if (Status bound = count->Bind(1, change.table); !bound) return bound;
        Result<std::optional<std::int64_t>> records = count->RunForInt();
        if (!records) return records.status();
        tally.total += static_cast<std::uint64_t>(records->value_or(0));
    }
    auto position = [](std::uint16_t value) { return value != 0 ? std::optional<std::int64_t>(value) : std::nullopt; };
    for (const IdentityChange& change : changes) {
        for (Status bound : {set->Bind(1, change.table), set->Bind(2, position(change.at.vehicle_name)),
                             set->Bind(3, position(change.at.vehicle_key)), set->Bind(4, position(change.at.number))}) {
            if (!bound) return bound;
        }
        if (Status recorded = set->Run(); !recorded) return recorded;
        if (Status filled = FillIndexColumns(db, change.table, change.at, tally); !filled) return filled;
    }
    return Status::Ok();
}

// One write transaction taken at once, rolled back unless `work` and the
// commit succeed.
template <typename Work>
Status Exclusively(sqlite::Database& db, Work&& work) {
    Status done = db.Exec("BEGIN IMMEDIATE");
    if (done) done = work();
    if (done) done = db.Exec("COMMIT");
    if (!db.autocommit()) (void)db.Exec("ROLLBACK");
    return done;
}

}  // namespace

Result<std::uint32_t> UpgradeFromFormat1(sqlite::Database& db, const std::filesystem::path& file,
                                         const StoreOpenOptions& options) {
    std::uint32_t format = 1;
    Tally tally{0, 0, &options.progress};
    Status upgraded = Exclusively(db, [&]() -> Status {
        Result<std::int64_t> version = QueryInt(db, "PRAGMA user_version");
        if (!version) return version.status();
        if (*version != 1) {
            format = static_cast<std::uint32_t>(*version);
            return Status::Ok();
        }
        Result<std::int64_t> records = QueryInt(db, "SELECT count(*) FROM records");
        if (!records) return records.status();
        const auto indexed = static_cast<std::uint64_t>(*records);
        tally.total = indexed;  // the indexes' share; the filling adds its own
        if (Status added = db.Exec(kAddIdentityColumns); !added) return added;
        if (Status recorded = RecordIdentities(db, options.identities, tally); !recorded) return recorded;
        if (Status made = db.Exec(kIdentityIndexes); !made) return made;
        tally.Add(indexed);
        const std::string word = "PRAGMA user_version = " + std::to_string(kStoreFormat);
        if (Status set = db.Exec(word.c_str()); !set) return set;
        format = kStoreFormat;
        return Status::Ok();
    });
    if (!upgraded) {
        return upgraded.WithMessage("cannot upgrade the store \"" + file.string() + "\" to format " +
                                    std::to_string(kStoreFormat) + ": " + upgraded.message() +
                                    "; it was left as it was, in format 1");
    }
    tally.Finish();
    return format;
}

Status BringIdentitiesUpToDate(sqlite::Database& db, const std::filesystem::path& file,
                               const StoreOpenOptions& options) {
    Result<std::vector<IdentityChange>> changes = IdentityChanges(db, options.identities);
    if (!changes) return ReadFailed(file, changes.status());
    if (changes->empty()) return Status::Ok();
    Tally tally{0, 0, &options.progress};
    Status recorded = Exclusively(db, [&] { return RecordIdentities(db, options.identities, tally); });
    if (!recorded) return WriteFailed(file, recorded);
    tally.Finish();
    return Status::Ok();
}

}  // namespace vantorel::detail
