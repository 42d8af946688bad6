#include "store/object_store.h"

#include "store/checkpointer.h"
#include "store/record_codec.h"
#include "store/store_file.h"

#include <sqlite3.h>

#include <algorithm>
#include <limits>
#include <optional>

namespace vantorel {
namespace {

// Records stepped over by one query of a scan.
constexpr std::int64_t kBatchSize = 1024;

// The whole schema, made in one transaction with the header words, so that a
// file either is a complete store or reads as an empty one.
constexpr const char* kSchema = R"sql(
CREATE TABLE tables (
    id           INTEGER PRIMARY KEY,
    name         BLOB NOT NULL UNIQUE,
    vehicle_name INTEGER,
    vehicle_key  INTEGER,
    number       INTEGER
);
CREATE TABLE records (
    table_id INTEGER NOT NULL REFERENCES tables (id),
    id       INTEGER NOT NULL,
    props    BLOB NOT NULL,
    vehicle  INTEGER,
    number   INTEGER,
    PRIMARY KEY (table_id, id)
) WITHOUT ROWID;
CREATE INDEX records_by_vehicle ON records (table_id, vehicle, id);
CREATE INDEX records_by_number ON records (table_id, number);
CREATE TABLE next_record_id (
    value INTEGER NOT NULL
);
INSERT INTO next_record_id (value) VALUES (1);
)sql";

// Format 1, which had none of the columns the indexes are made of.
constexpr const char* kFormat1Schema = R"sql(
CREATE TABLE tables (
    id   INTEGER PRIMARY KEY,
    name BLOB NOT NULL UNIQUE
);
CREATE TABLE records (
    table_id INTEGER NOT NULL REFERENCES tables (id),
    id       INTEGER NOT NULL,
    props    BLOB NOT NULL,
    PRIMARY KEY (table_id, id)
) WITHOUT ROWID;
CREATE TABLE next_record_id (
    value INTEGER NOT NULL
);
INSERT INTO next_record_id (value) VALUES (1);
)sql";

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

std::vector<std::uint8_t> NameBytes(std::u16string_view name) {
    std::vector<std::uint8_t> bytes;
    bytes.reserve(name.size() * 2);
    for (char16_t unit : name) {
        bytes.push_back(static_cast<std::uint8_t>(unit & 0xFF));
        bytes.push_back(static_cast<std::uint8_t>(unit >> 8));
    }
    return bytes;
}

std::u16string NameFromBytes(std::span<const std::uint8_t> bytes) {
    std::u16string name(bytes.size() / 2, u'\0');
    for (std::size_t i = 0; i < name.size(); ++i) {
        name[i] = static_cast<char16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
    }
    return name;
}

Result<std::int64_t> QueryInt(sqlite::Database& db, const char* sql) {
    Result<sqlite::Statement> statement = db.Prepare(sql);
    if (!statement) return statement.status();
    Result<std::optional<std::int64_t>> value = statement->RunForInt();
    if (!value) return value.status();
    if (!*value) return Status::Error(std::string(sql) + ": no result");
    return **value;
}

// What the user reads when the store fails: which file, and why.
Status Failed(const std::filesystem::path& path, std::string_view doing, const Status& why) {
    return why.WithMessage("cannot " + std::string(doing) + " the store \"" + path.string() + "\": " + why.message());
}
Status WriteFailed(const std::filesystem::path& path, const Status& why) { return Failed(path, "write to", why); }
Status ReadFailed(const std::filesystem::path& path, const Status& why) { return Failed(path, "read", why); }

}  // namespace

namespace detail {

// What a store and all its handles share: the connection and its statements.
struct StoreCore {
    // First, so that the lock is let go of only after every connection to
    // the file has closed.
    StoreFile file;
    std::filesystem::path path;
    sqlite::Database db;
    std::uint32_t format;
    // The identities new tables get, by name.
    std::vector<std::pair<std::u16string, IdentityPositions>> identities;
    // Each table's positions as recorded in its row (format 2).
    std::vector<std::pair<CEOID, IdentityPositions>> positions;
    // Statements are declared after the connection, so that they are
    // finalized before it closes.
    sqlite::Statement find_table;
    sqlite::Statement table_exists;
    sqlite::Statement insert_table;
    sqlite::Statement list_tables;
    sqlite::Statement any_record;
    sqlite::Statement read_batch;
    sqlite::Statement read_vehicle_batch;   // format 2
    sqlite::Statement read_stored_columns;  // format 2
    sqlite::Statement update_props;         // format 2
    sqlite::Statement update_vehicle;       // format 2
    sqlite::Statement read_record;
    sqlite::Statement take_record_id;
    sqlite::Statement insert_record;
    sqlite::Statement update_record;
    sqlite::Statement delete_record;
    sqlite::Statement largest_number;  // format 2
    sqlite::Statement numbers_above;   // format 2

    // The open handles, told of every change so that none hands out a stale
    // record.
    std::vector<DatabaseHandle*> handles;
    // Store transactions now open.
    int open_transactions = 0;
    // Read snapshots now open, and whether the outermost began a read
    // transaction of its own (then no write may come in).
    int open_snapshots = 0;
    bool snapshot_reads_alone = false;
    std::function<void()> on_damage;
    // Last, so that its thread has ended before the connection closes.
    Checkpointer checkpointer;

    StoreCore(StoreFile store_file, std::filesystem::path given, sqlite::Database database, std::uint32_t store_format)
        : file(std::move(store_file)), path(std::move(given)), db(std::move(database)), format(store_format),
          checkpointer(file.resolved()) {}

    bool indexed() const { return format >= 2; }
    Status Prepare();
    Status LoadPositions();
    // The table's positions; all 0 for a table without them, and in a store
    // of format 1.
    IdentityPositions PositionsOf(CEOID table) const;
    Status WritesAllowed();
    // A write's own transaction when it runs outside any. Inside one the
    // write is part of it already, and a savepoint for each of many writes
    // would cost more than the writes.
    Result<std::optional<sqlite::Transaction>> BeginUnlessInOne();
    static Status CommitOwn(std::optional<sqlite::Transaction>& own) { return own ? own->Commit() : Status::Ok(); }
    Result<std::optional<CEOID>> FindTable(std::u16string_view name);
    Result<bool> TableExists(CEOID table);
    Result<CEOID> CreateTable(std::u16string_view name);
    // Steps over up to a batch of the records after `after`, and decodes
    // those the filter lets through into `ids` and `records`, reusing the
    // room the records already have. `last` gets the last record stepped
    // over, `stepped` how many were. A damaged record takes its place in
    // `ids` with an empty record, and its bytes go to `damaged`.
    Status ReadBatch(CEOID table, CEOID after, const RecordFilter& filter, std::vector<CEOID>& ids,
                     std::vector<PropertyRecord>& records,
                     std::vector<std::pair<std::size_t, std::vector<std::uint8_t>>>& damaged, CEOID& last,
                     std::int64_t& stepped);
    // Binds the record's table and bytes (1 and 3) and, in format 2, the
    // index columns the statement writes (4 and 5).
    Status BindRecord(sqlite::Statement& statement, CEOID table, const std::vector<std::uint8_t>& bytes);
    // Which UPDATE statement rewrites the record to `bytes`: the one that
    // writes only the index columns that change.
    Result<sqlite::Statement*> ChooseUpdateStatement(CEOID table, CEOID record, const std::vector<std::uint8_t>& bytes);
    Result<CEOID> AddRecord(CEOID table, std::span<const PropertyValue> properties);
    Result<CEOID> RewriteRecord(CEOID table, CEOID record, std::span<const PropertyValue> properties);
    Status DeleteRecord(CEOID table, CEOID record);

    void Added(CEOID table) {
        for (DatabaseHandle* handle : handles) handle->RecordAdded(table);
    }
    void Changed(CEOID table, CEOID record) {
        for (DatabaseHandle* handle : handles) handle->RecordChanged(table, record);
    }
    // After a rollback, or a failure that may have rolled back more than the
    // failed call, any fetched record may be out of date.
    void ForgetAll() {
        for (DatabaseHandle* handle : handles) handle->Forget();
    }
};

Status StoreCore::Prepare() {
    struct Entry {
        sqlite::Statement* statement;
        const char* sql;
    };
    const Entry common[] = {
        {&find_table, "SELECT id FROM tables WHERE name = ?1"},
        {&table_exists, "SELECT 1 FROM tables WHERE id = ?1"},
        {&list_tables, "SELECT id, name FROM tables ORDER BY id"},
        {&any_record, "SELECT EXISTS (SELECT 1 FROM records)"},
        {&read_batch, "SELECT id, props FROM records WHERE table_id = ?1 AND id > ?2 ORDER BY id LIMIT ?3"},
        {&read_record, "SELECT props FROM records WHERE table_id = ?1 AND id = ?2"},
        {&take_record_id, "UPDATE next_record_id SET value = value + 1 RETURNING value - 1"},
        {&delete_record, "DELETE FROM records WHERE table_id = ?1 AND id = ?2"},
    };
    const Entry format1[] = {
        {&insert_table, "INSERT INTO tables (name) VALUES (?1) RETURNING id"},
        {&insert_record, "INSERT INTO records (table_id, id, props) VALUES (?1, ?2, ?3)"},
        {&update_record, "UPDATE records SET props = ?3 WHERE table_id = ?1 AND id = ?2"},
    };
    // The index columns are written by the same statement as the record.
    const Entry format2[] = {
        {&insert_table,
         "INSERT INTO tables (name, vehicle_name, vehicle_key, number) VALUES (?1, ?2, ?3, ?4) RETURNING id"},
        {&insert_record, "INSERT INTO records (table_id, id, props, vehicle, number) VALUES (?1, ?2, ?3, ?4, ?5)"},
        {&update_record, "UPDATE records SET props = ?3, vehicle = ?4, number = ?5 WHERE table_id = ?1 AND id = ?2"},
        // A rewrite that leaves a column as it was leaves its index alone.
        {&read_stored_columns, "SELECT vehicle, number FROM records WHERE table_id = ?1 AND id = ?2"},
        {&update_props, "UPDATE records SET props = ?3 WHERE table_id = ?1 AND id = ?2"},
        {&update_vehicle, "UPDATE records SET props = ?3, vehicle = ?4 WHERE table_id = ?1 AND id = ?2"},
        {&read_vehicle_batch,
         // Named: without statistics the planner would take the key's range
         // on id, for its order, and read every record of the table.
         "SELECT id, props FROM records INDEXED BY records_by_vehicle "
         "WHERE table_id = ?1 AND vehicle = ?4 AND id > ?2 ORDER BY id LIMIT ?3"},
        {&largest_number, "SELECT number FROM records INDEXED BY records_by_number "
                          "WHERE table_id = ?1 AND number IS NOT NULL ORDER BY number DESC LIMIT 1"},
        {&numbers_above, "SELECT DISTINCT number FROM records INDEXED BY records_by_number "
                         "WHERE table_id = ?1 AND number > ?2 ORDER BY number"},
    };
    auto prepare = [this](std::span<const Entry> entries) {
        for (const Entry& entry : entries) {
            Result<sqlite::Statement> prepared = db.Prepare(entry.sql);
            if (!prepared) return prepared.status();
            *entry.statement = std::move(*prepared);
        }
        return Status::Ok();
    };
    if (Status prepared = prepare(common); !prepared) return prepared;
    return indexed() ? prepare(format2) : prepare(format1);
}

Status StoreCore::LoadPositions() {
    positions.clear();
    if (!indexed()) return Status::Ok();
    Result<sqlite::Statement> list = db.Prepare("SELECT id, vehicle_name, vehicle_key, number FROM tables");
    if (!list) return list.status();
    while (true) {
        Result<bool> row = list->Step();
        if (!row) return row.status();
        if (!*row) return Status::Ok();
        auto position = [&list](int column) {
            const std::int64_t value = list->ColumnInt(column);
            return value >= 1 && value <= 0xFFFF ? static_cast<std::uint16_t>(value) : std::uint16_t{0};
        };
        positions.emplace_back(static_cast<CEOID>(list->ColumnInt(0)),
                               IdentityPositions{position(1), position(2), position(3)});
    }
}

IdentityPositions StoreCore::PositionsOf(CEOID table) const {
    for (const auto& [id, at] : positions) {
        if (id == table) return at;
    }
    return {};
}

// After a failed write SQLite may have rolled back a whole transaction on its
// own. Until the caller's transactions end, a further write would then land
// outside them, so it is refused: all or nothing holds.
Status StoreCore::WritesAllowed() {
    if (open_transactions > 0 && db.autocommit()) {
        return Status::Error("the transaction was rolled back after an earlier failure");
    }
    // A write inside a read snapshot would land only when it ends.
    if (snapshot_reads_alone) return Status::Error("the store is being read through a snapshot");
    return Status::Ok();
}

Result<std::optional<sqlite::Transaction>> StoreCore::BeginUnlessInOne() {
    if (!db.autocommit()) return std::optional<sqlite::Transaction>();
    Result<sqlite::Transaction> transaction = sqlite::Transaction::Begin(db);
    if (!transaction) return transaction.status();
    return std::optional<sqlite::Transaction>(std::move(*transaction));
}

Result<std::optional<CEOID>> StoreCore::FindTable(std::u16string_view name) {
    const std::vector<std::uint8_t> bytes = NameBytes(name);
    if (Status bound = find_table.Bind(1, bytes); !bound) return bound;
    Result<std::optional<std::int64_t>> id = find_table.RunForInt();
    if (!id) return id.status();
    if (!*id) return std::optional<CEOID>();
    return std::optional<CEOID>(static_cast<CEOID>(**id));
}

Result<bool> StoreCore::TableExists(CEOID table) {
    if (Status bound = table_exists.Bind(1, table); !bound) return bound;
    Result<std::optional<std::int64_t>> found = table_exists.RunForInt();
    if (!found) return found.status();
    return found->has_value();
}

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
    if (id <= 0 || id > std::numeric_limits<CEOID>::max()) {
        return Status::Error("no table identifier is left");
    }
    // A rolled-back table's identifier may come again: the last one holds.
    std::erase_if(positions, [id](const auto& entry) { return entry.first == id; });
    if (indexed()) positions.emplace_back(static_cast<CEOID>(id), at);
    return static_cast<CEOID>(id);
}

namespace {

// The vehicle whose records the filter wants, when it names both texts the
// table's vehicle index is made of.
std::optional<std::int64_t> WantedVehicle(const RecordFilter& filter, const IdentityPositions& at) {
    if (!at.has_vehicle()) return std::nullopt;
    const std::u16string* name = nullptr;
    const std::u16string* key = nullptr;
    for (const auto& [position, text] : filter.texts) {
        if (position == at.vehicle_name && name == nullptr) name = &text;
        if (position == at.vehicle_key && key == nullptr) key = &text;
    }
    if (name == nullptr || key == nullptr) return std::nullopt;
    return VehicleHash(*name, *key);
}

}  // namespace

Status StoreCore::ReadBatch(CEOID table, CEOID after, const RecordFilter& filter, std::vector<CEOID>& ids,
                            std::vector<PropertyRecord>& records,
                            std::vector<std::pair<std::size_t, std::vector<std::uint8_t>>>& damaged, CEOID& last,
                            std::int64_t& stepped) {
    ids.clear();
    damaged.clear();
    stepped = 0;
    std::vector<EncodedText> wanted;
    wanted.reserve(filter.texts.size());
    for (const auto& [position, text] : filter.texts) wanted.push_back({position, text});

    // Through the vehicle index the records of other vehicles are not read
    // at all; those of another vehicle with the same index value are told
    // apart by the match below.
    const std::optional<std::int64_t> vehicle = WantedVehicle(filter, PositionsOf(table));
    sqlite::Statement& read = vehicle ? read_vehicle_batch : read_batch;
    sqlite::ScopedReset reset(read);
    for (Status bound : {read.Bind(1, table), read.Bind(2, after), read.Bind(3, kBatchSize)}) {
        if (!bound) return bound;
    }
    if (vehicle) {
        if (Status bound = read.Bind(4, *vehicle); !bound) return bound;
    }
    while (true) {
        Result<bool> row = read.Step();
        if (!row) return row.status();
        if (!*row) return Status::Ok();
        const auto id = static_cast<CEOID>(read.ColumnInt(0));
        const std::span<const std::uint8_t> bytes = read.ColumnBlob(1);
        ++stepped;
        last = id;
        const EncodedMatch match = wanted.empty() ? EncodedMatch::Matches : MatchEncodedTexts(bytes, wanted);
        if (match == EncodedMatch::Differs) continue;
        if (records.size() == ids.size()) records.emplace_back();
        if (match == EncodedMatch::Damaged || !DecodeRecordInto(bytes, records[ids.size()], filter.keep)) {
            records[ids.size()].clear();
            damaged.emplace_back(ids.size(), std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
        }
        ids.push_back(id);
    }
}

Status StoreCore::BindRecord(sqlite::Statement& statement, CEOID table, const std::vector<std::uint8_t>& bytes) {
    for (Status bound : {statement.Bind(1, table), statement.Bind(3, bytes)}) {
        if (!bound) return bound;
    }
    const int parameters = statement.ParameterCount();
    if (!indexed() || parameters < 4) return Status::Ok();
    const IndexColumns columns = ExtractIndexColumns(bytes, PositionsOf(table));
    if (Status bound = statement.Bind(4, columns.vehicle); !bound) return bound;
    return parameters < 5 ? Status::Ok() : statement.Bind(5, columns.number);
}

Result<CEOID> StoreCore::AddRecord(CEOID table, std::span<const PropertyValue> properties) {
    if (Status allowed = WritesAllowed(); !allowed) return allowed;
    Result<std::vector<std::uint8_t>> bytes = EncodeRecord(properties);
    if (!bytes) return bytes.status();

    // A failure after the identifier is taken leaves at most an identifier
    // never used, which is harmless.
    Result<std::optional<sqlite::Transaction>> transaction = BeginUnlessInOne();
    if (!transaction) return transaction.status();
    Result<std::optional<std::int64_t>> taken = take_record_id.RunForInt();
    if (!taken) return taken.status();
    const std::int64_t id = taken->value_or(0);
    if (id <= 0 || id > std::numeric_limits<CEOID>::max()) return Status::Error("no record identifier is left");
    {
        sqlite::ScopedReset reset(insert_record);
        for (Status bound : {insert_record.Bind(2, id), BindRecord(insert_record, table, *bytes)}) {
            if (!bound) return bound;
        }
        if (Status inserted = insert_record.Run(); !inserted) return inserted;
    }
    if (Status committed = CommitOwn(*transaction); !committed) return committed;
    return static_cast<CEOID>(id);
}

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
        stored = DecodeRecord(read_record.ColumnBlob(0));
        if (!stored) return Status::Error("record " + std::to_string(record) + " is damaged");
    }
    for (const PropertyValue& property : properties) {
        auto same_id = [&property](const PropertyValue& p) { return p.id() == property.id(); };
        auto found = std::find_if(stored->begin(), stored->end(), same_id);
        if (found != stored->end()) {
            *found = property;
        } else {
            stored->push_back(property);
        }
    }
    Result<std::vector<std::uint8_t>> bytes = EncodeRecord(*stored);
    if (!bytes) return bytes.status();
    Result<sqlite::Statement*> update = ChooseUpdateStatement(table, record, *bytes);
    if (!update) return update.status();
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

Result<sqlite::Statement*> StoreCore::ChooseUpdateStatement(CEOID table, CEOID record,
                                                            const std::vector<std::uint8_t>& bytes) {
    if (!indexed()) return &update_record;
    sqlite::ScopedReset reset(read_stored_columns);
    for (Status bound : {read_stored_columns.Bind(1, table), read_stored_columns.Bind(2, record)}) {
        if (!bound) return bound;
    }
    Result<bool> row = read_stored_columns.Step();
    if (!row) return row.status();
    if (!*row) return Status::Error("record " + std::to_string(record) + " is not in the table");
    auto column = [this](int i) {
        return read_stored_columns.ColumnIsNull(i) ? std::nullopt
                                                   : std::optional<std::int64_t>(read_stored_columns.ColumnInt(i));
    };
    const IndexColumns stored{column(0), column(1)};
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
    if (Status deleted = delete_record.Run(); !deleted) return deleted;
    if (sqlite3_changes(db.get()) != 1) {
        return Status::Error("record " + std::to_string(record) + " is not in the table");
    }
    return Status::Ok();
}

}  // namespace detail

// ---- Opening ---------------------------------------------------------------

namespace {

// Reads the header words through SQLite (which also sees a write-ahead log
// that has not reached the file yet) and gives the store's format.
Result<std::uint32_t> CheckHeaderWords(sqlite::Database& db, const std::filesystem::path& file) {
    Result<std::int64_t> application = QueryInt(db, "PRAGMA application_id");
    if (!application) return ReadFailed(file, application.status());
    Result<std::int64_t> version = QueryInt(db, "PRAGMA user_version");
    if (!version) return ReadFailed(file, version.status());
    if (static_cast<std::uint32_t>(*application) != detail::kApplicationId) {
        return detail::Refusal(file, "it is not a Vantorel store (an SQLite database of another program)");
    }
    if (*version < kOldestStoreFormat || *version > kStoreFormat) {
        return detail::Refusal(file, "its store format " + std::to_string(*version) + " is not one of formats " +
                                         std::to_string(kOldestStoreFormat) + " to " + std::to_string(kStoreFormat));
    }
    return static_cast<std::uint32_t>(*version);
}

// Makes an empty file a store of `format`, under a write lock taken first:
// another copy of the program making the same file a store at the same
// moment either waits for this one or has finished, and then the file is a
// store already.
Result<std::uint32_t> CreateSchema(sqlite::Database& db, const std::filesystem::path& file, std::uint32_t format) {
    if (Status locked = db.Exec("BEGIN IMMEDIATE"); !locked) return Failed(file, "create", locked);
    Result<std::int64_t> objects = QueryInt(db, "SELECT count(*) FROM sqlite_schema");
    Status made = objects.status();
    if (objects && *objects == 0) {
        const std::string words =
            "PRAGMA application_id = " + std::to_string(static_cast<std::int32_t>(detail::kApplicationId)) +
            "; PRAGMA user_version = " + std::to_string(format) + ";";
        made = db.Exec(format >= 2 ? kSchema : kFormat1Schema);
        if (made) made = db.Exec(words.c_str());
        if (made) made = db.Exec("COMMIT");
    }
    if (!db.autocommit()) (void)db.Exec("ROLLBACK");  // nothing made, or made by another copy
    if (!made) return Failed(file, "create", made);
    if (*objects == 0) return format;
    return CheckHeaderWords(db, file);
}

// ---- The index columns, filled for a whole store -----------------------------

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

// Format 1 to 2 in one transaction: the columns, the tables' positions, every
// record's columns, the indexes and the format word. Gives the format the
// store has now (another copy may have upgraded it first).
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

// The write-ahead log, synced at every commit (synchronous=FULL). A store
// that cannot switch (a read-only file, a full disk) keeps its rollback
// journal, which synchronous=FULL makes just as durable. True when the store
// now writes through the log.
Result<bool> UseWriteAheadLog(sqlite::Database& db) {
    if (sqlite3_db_readonly(db.get(), "main") == 1) return false;
    Result<sqlite::Statement> wal = db.Prepare("PRAGMA journal_mode = WAL");
    if (!wal) return wal.status();
    sqlite::ScopedReset reset(*wal);
    // The store works on in its present mode when this fails.
    Result<bool> row = wal->Step();
    if (!row || !*row) return false;
    const std::span<const std::uint8_t> mode = wal->ColumnBlob(0);
    return std::string_view(reinterpret_cast<const char*>(mode.data()), mode.size()) == "wal";
}

// Pages in the log past which its commits are copied into the file.
constexpr int kCheckpointPages = 1000;

// The file as SQLite's URI for a store on a read-only file system: nothing
// there can change it, so without a log SQLite reads it as immutable (no
// locks, no index of the log to make); a log left behind is read with it.
std::string ReadOnlyUri(const std::filesystem::path& file) {
    std::string uri = "file:";
    for (const unsigned char c : file.string()) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '/' ||
                           c == '-' || c == '.' || c == '_' || c == '~';
        if (plain) {
            uri += static_cast<char>(c);
        } else {
            static constexpr char kHex[] = "0123456789ABCDEF";
            uri += '%';
            uri += kHex[c >> 4];
            uri += kHex[c & 0xF];
        }
    }
    std::error_code error;
    const bool logged = std::filesystem::exists(file.string() + "-wal", error);
    uri += logged ? "?mode=ro" : "?immutable=1";
    return uri;
}

}  // namespace

Result<ObjectStore> ObjectStore::Open(const std::filesystem::path& file, const StoreOpenOptions& options) {
    detail::StoreFileRules rules;
    rules.create = options.create;
    rules.accept_shared_folder = options.accept_shared_folder;
    rules.lock = options.lock == StoreOpenOptions::Lock::Writer;
    Result<detail::StoreFile> prepared = detail::PrepareStoreFile(file, rules);
    if (!prepared) return prepared.status();
    // A file made by this open goes again when the open fails.
    struct RemoveUnlessKept {
        detail::StoreFile* made;
        ~RemoveUnlessKept() {
            if (made != nullptr) made->RemoveWithSideFiles();
        }
    } remove{prepared->made() ? &*prepared : nullptr};
    if (!options.create && prepared->state() == detail::StoreFileState::New) {
        return Status::Error("there is no store in \"" + file.string() + "\" yet: the file is empty");
    }
    if (prepared->read_only_file_system() && prepared->state() == detail::StoreFileState::New) {
        return Failed(file, "create", Status::Error("the file system is read-only"));
    }

    // A store and its handles are used from one thread at a time, so the
    // connection needs none of SQLite's locking around each call.
    Result<sqlite::Database> db =
        prepared->read_only_file_system()
            ? sqlite::Database::Open(ReadOnlyUri(prepared->resolved()),
                                     SQLITE_OPEN_READONLY | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX)
            : sqlite::Database::Open(prepared->resolved().string(), SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX);
    if (!db) return Failed(file, "open", db.status());
    // Until the file is known to be ours, closing must not write to it (no
    // checkpoint of a write-ahead log on close).
    sqlite3_db_config(db->get(), SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    sqlite3_busy_timeout(db->get(), 2000);
    // Every commit is on disk before the call that made it returns.
    if (Status synced = db->Exec("PRAGMA synchronous = FULL"); !synced) return Failed(file, "open", synced);
    // Savepoints keep what they would undo in memory, not in a temporary file
    // per write: a transaction of many records stays fast. A setting only,
    // which cannot fail for want of space.
    (void)db->Exec("PRAGMA temp_store = MEMORY");
    const std::string cache = "PRAGMA cache_size = -" + std::to_string(kPageCacheKiB);
    (void)db->Exec(cache.c_str());

    const std::uint32_t wanted = std::clamp(options.format, kOldestStoreFormat, kStoreFormat);
    Result<std::uint32_t> format = prepared->state() == detail::StoreFileState::New ? CreateSchema(*db, file, wanted)
                                                                                    : CheckHeaderWords(*db, file);
    if (!format) return format.status();
    sqlite3_db_config(db->get(), SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 0, nullptr);
    Result<bool> logged = UseWriteAheadLog(*db);
    if (!logged) return Failed(file, "open", logged.status());

    // A store is upgraded, and its tables given their identities, only by
    // the writer that holds its lock; a reader, or a store that cannot be
    // written, is served in its own format.
    const bool writer = options.lock == StoreOpenOptions::Lock::Writer && sqlite3_db_readonly(db->get(), "main") == 0;
    if (writer && *format < wanted) {
        format = UpgradeFromFormat1(*db, file, options);
        if (!format) return format.status();
    } else if (writer && *format >= 2 && !options.identities.empty()) {
        // Looked at first, so that an open takes no write lock when nothing
        // is to change, as with every store this program made.
        Result<std::vector<IdentityChange>> changes = IdentityChanges(*db, options.identities);
        if (!changes) return ReadFailed(file, changes.status());
        if (!changes->empty()) {
            Tally tally{0, 0, &options.progress};
            Status recorded = Exclusively(*db, [&] { return RecordIdentities(*db, options.identities, tally); });
            if (!recorded) return WriteFailed(file, recorded);
            tally.Finish();
        }
    }

    remove.made = nullptr;
    auto core = std::make_shared<detail::StoreCore>(std::move(*prepared), file, std::move(*db), *format);
    for (const TableIdentity& identity : options.identities) {
        core->identities.emplace_back(identity.name, identity.positions);
    }
    if (Status statements = core->Prepare(); !statements) return Failed(file, "open", statements);
    if (Status loaded = core->LoadPositions(); !loaded) return ReadFailed(file, loaded);
    if (*logged) core->checkpointer.Watch(core->db.get(), kCheckpointPages);
    return ObjectStore(std::move(core));
}

ObjectStore::ObjectStore(std::shared_ptr<detail::StoreCore> core) : core_(std::move(core)) {}
ObjectStore::ObjectStore(ObjectStore&&) noexcept = default;
ObjectStore& ObjectStore::operator=(ObjectStore&&) noexcept = default;
ObjectStore::~ObjectStore() = default;

const std::filesystem::path& ObjectStore::path() const { return core_->path; }

sqlite::Database& ObjectStore::connection() { return core_->db; }

std::uint32_t ObjectStore::format() const { return core_->format; }

Result<std::vector<TableEntry>> ObjectStore::Tables() {
    sqlite::Statement& list = core_->list_tables;
    sqlite::ScopedReset reset(list);
    std::vector<TableEntry> tables;
    while (true) {
        Result<bool> row = list.Step();
        if (!row) return ReadFailed(core_->path, row.status());
        if (!*row) return tables;
        tables.push_back({static_cast<CEOID>(list.ColumnInt(0)), NameFromBytes(list.ColumnBlob(1))});
    }
}

Result<bool> ObjectStore::HoldsRecords() {
    Result<std::optional<std::int64_t>> any = core_->any_record.RunForInt();
    if (!any) return ReadFailed(core_->path, any.status());
    return any->value_or(0) != 0;
}

Result<DatabaseHandle> ObjectStore::OpenTable(CEOID& table, std::u16string_view name) {
    if (table != 0) {
        Result<bool> exists = core_->TableExists(table);
        if (!exists) return ReadFailed(core_->path, exists.status());
        return *exists ? DatabaseHandle(core_, table) : DatabaseHandle();
    }
    Result<std::optional<CEOID>> found = core_->FindTable(name);
    if (!found) return ReadFailed(core_->path, found.status());
    if (!*found) return DatabaseHandle();
    table = **found;
    return DatabaseHandle(core_, table);
}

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

namespace {

// One run of SQLite's backup API from `from` to `to`, all pages in one step:
// the source is read in one read transaction, the destination written in one
// write transaction that is rolled back when any step fails.
Status CopyPages(sqlite3* to, sqlite3* from) {
    sqlite3_backup* backup = sqlite3_backup_init(to, "main", from, "main");
    if (backup == nullptr) return Status::Error(sqlite3_errmsg(to));
    const int step = sqlite3_backup_step(backup, -1);
    const int finish = sqlite3_backup_finish(backup);
    if (step != SQLITE_DONE) return sqlite::Check(step, to);
    return sqlite::Check(finish, to);
}

}  // namespace

Result<std::int64_t> ObjectStore::CopyInto(const std::filesystem::path& target) {
    detail::StoreCore& core = *core_;
    Result<StoreReadSnapshot> snapshot = ReadSnapshot();
    if (!snapshot) return snapshot.status();
    Result<std::int64_t> records = QueryInt(core.db, "SELECT count(*) FROM records");
    if (!records) return ReadFailed(core.path, records.status());
    Result<sqlite::Database> copy =
        sqlite::Database::Open(target.string(), SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX);
    if (!copy) return copy.status();
    if (Status copied = CopyPages(copy->get(), core.db.get()); !copied) return copied;
    // The pages carry the store's write-ahead mode; the copy is one file.
    if (Status single = copy->Exec("PRAGMA journal_mode = DELETE"); !single) return single;
    return *records;
}

Status ObjectStore::ReplaceWith(const std::filesystem::path& source) {
    detail::StoreCore& core = *core_;
    if (core.open_transactions > 0 || core.open_snapshots > 0 || !core.handles.empty() || !core.db.autocommit()) {
        return Status::Error("the store \"" + core.path.string() + "\" is in use and cannot be replaced now");
    }
    Result<sqlite::Database> from = sqlite::Database::Open(source.string(), SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX);
    if (!from) return from.status();
    if (Status copied = CopyPages(core.db.get(), from->get()); !copied) return WriteFailed(core.path, copied);
    Result<std::int64_t> version = QueryInt(core.db, "PRAGMA user_version");
    if (!version) return ReadFailed(core.path, version.status());
    core.format = static_cast<std::uint32_t>(*version);
    if (Status loaded = core.LoadPositions(); !loaded) return ReadFailed(core.path, loaded);
    return Status::Ok();
}

void ObjectStore::OnDamagedRecord(std::function<void()> listener) { core_->on_damage = std::move(listener); }

Result<std::vector<DamagedRecord>> ObjectStore::FindDamagedRecords() {
    Result<StoreReadSnapshot> snapshot = ReadSnapshot();
    if (!snapshot) return snapshot.status();
    Result<std::vector<TableEntry>> tables = Tables();
    if (!tables) return tables.status();
    std::vector<DamagedRecord> found;
    for (const TableEntry& table : *tables) {
        CEOID id = table.id;
        Result<DatabaseHandle> handle = OpenTable(id, table.name);
        if (!handle) return handle.status();
        handle->Only(RecordFilter{{}, 0});
        PropertyRecord record;
        std::vector<std::uint8_t> damaged;
        while (true) {
            Result<CEOID> read = handle->ReadNextStored(record, damaged);
            if (!read) return read.status();
            if (*read == 0) break;
            if (!damaged.empty()) found.push_back({table.id, table.name, *read, damaged.size()});
        }
    }
    return found;
}

void ObjectStore::Discard(ObjectStore store) {
    detail::StoreFile& file = store.core_->file;
    file.RemoveWithSideFiles();
}

Result<StoreTransaction> ObjectStore::BeginTransaction() {
    // Inside a transaction SQLite has already rolled back, a new one would
    // commit on its own.
    if (Status allowed = core_->WritesAllowed(); !allowed) return WriteFailed(core_->path, allowed);
    Result<sqlite::Transaction> transaction = sqlite::Transaction::Begin(core_->db);
    if (!transaction) return WriteFailed(core_->path, transaction.status());
    return StoreTransaction(core_, std::move(*transaction));
}

// ---- Handles ---------------------------------------------------------------

DatabaseHandle::DatabaseHandle(std::shared_ptr<detail::StoreCore> core, CEOID table)
    : core_(std::move(core)), table_(table) {
    core_->handles.push_back(this);
}

DatabaseHandle::DatabaseHandle(DatabaseHandle&& other) noexcept { TakeOver(other); }

DatabaseHandle& DatabaseHandle::operator=(DatabaseHandle&& other) noexcept {
    if (this != &other) {
        Close();
        TakeOver(other);
    }
    return *this;
}

DatabaseHandle::~DatabaseHandle() { Close(); }

void DatabaseHandle::TakeOver(DatabaseHandle& other) {
    core_ = std::move(other.core_);
    table_ = other.table_;
    ids_ = std::move(other.ids_);
    records_ = std::move(other.records_);
    damaged_ = std::move(other.damaged_);
    next_ = other.next_;
    last_read_ = other.last_read_;
    last_stepped_ = other.last_stepped_;
    past_last_batch_ = other.past_last_batch_;
    filter_ = std::move(other.filter_);
    if (core_) std::replace(core_->handles.begin(), core_->handles.end(), &other, this);
    other.Close();
}

void DatabaseHandle::Close() {
    if (core_) std::erase(core_->handles, this);
    core_.reset();
    table_ = 0;
    ids_.clear();
    records_.clear();
    damaged_.clear();
    next_ = 0;
    last_read_ = 0;
    last_stepped_ = 0;
    past_last_batch_ = false;
    filter_ = {};
}

void DatabaseHandle::RecordAdded(CEOID table) {
    // A new record comes after every other: the batch stays good, but the
    // scan no longer ends with it.
    if (table == table_) past_last_batch_ = false;
}

void DatabaseHandle::RecordChanged(CEOID table, CEOID record) {
    // Records up to the last one read are behind the scan already.
    if (table == table_ && record > last_read_) Forget();
}

void DatabaseHandle::Forget() {
    ids_.clear();
    damaged_.clear();
    next_ = 0;
    last_stepped_ = last_read_;
    past_last_batch_ = false;
}

void DatabaseHandle::Only(RecordFilter filter) {
    filter_ = std::move(filter);
    Forget();
}

Status DatabaseHandle::Refill() {
    // Past a batch that the filter left empty, the next is read at once.
    do {
        ids_.clear();
        next_ = 0;
        const CEOID after = last_stepped_;
        std::int64_t stepped = 0;
        Status read = core_->ReadBatch(table_, after, filter_, ids_, records_, damaged_, last_stepped_, stepped);
        if (!read) {
            Forget();
            return ReadFailed(core_->path, read);
        }
        past_last_batch_ = stepped < kBatchSize;
        if (!damaged_.empty() && core_->on_damage) core_->on_damage();
    } while (ids_.empty() && !past_last_batch_);
    return Status::Ok();
}

Result<CEOID> DatabaseHandle::Next(PropertyRecord& record, std::vector<std::uint8_t>* damaged) {
    if (damaged != nullptr) damaged->clear();
    while (true) {
        if (core_ && next_ == ids_.size() && !past_last_batch_) {
            if (Status read = Refill(); !read) {
                record.clear();
                return read;
            }
        }
        if (!core_ || next_ == ids_.size()) {
            record.clear();
            return CEOID{0};
        }
        const std::size_t slot = next_++;
        last_read_ = ids_[slot];
        auto bad = std::find_if(damaged_.begin(), damaged_.end(), [slot](const auto& d) { return d.first == slot; });
        if (bad == damaged_.end()) {
            std::swap(record, records_[slot]);
            return last_read_;
        }
        if (damaged != nullptr) {
            record.clear();
            std::swap(*damaged, bad->second);
            return last_read_;
        }
    }
}

Result<CEOID> DatabaseHandle::ReadNext(PropertyRecord& record) { return Next(record, nullptr); }

Result<CEOID> DatabaseHandle::ReadNextStored(PropertyRecord& record, std::vector<std::uint8_t>& damaged) {
    return Next(record, &damaged);
}

bool DatabaseHandle::numbers_indexed() const {
    return core_ && core_->indexed() && core_->PositionsOf(table_).number != 0;
}

Result<std::optional<std::int16_t>> DatabaseHandle::LargestNumber() {
    if (!numbers_indexed()) return Status::Error("the table keeps no index of its numbers");
    sqlite::Statement& largest = core_->largest_number;
    if (Status bound = largest.Bind(1, table_); !bound) return ReadFailed(core_->path, bound);
    Result<std::optional<std::int64_t>> found = largest.RunForInt();
    if (!found) return ReadFailed(core_->path, found.status());
    if (!*found) return std::optional<std::int16_t>();
    return std::optional<std::int16_t>(static_cast<std::int16_t>(**found));
}

Result<std::optional<std::int16_t>> DatabaseHandle::FirstFreeNumber(std::int16_t above) {
    if (!numbers_indexed()) return Status::Error("the table keeps no index of its numbers");
    sqlite::Statement& numbers = core_->numbers_above;
    sqlite::ScopedReset reset(numbers);
    for (Status bound : {numbers.Bind(1, table_), numbers.Bind(2, above)}) {
        if (!bound) return ReadFailed(core_->path, bound);
    }
    // The numbers carried come in order, each once: the first gap is free.
    std::int64_t free = std::int64_t{above} + 1;
    while (true) {
        Result<bool> row = numbers.Step();
        if (!row) return ReadFailed(core_->path, row.status());
        if (!*row || numbers.ColumnInt(0) != free) break;
        ++free;
    }
    if (free > std::numeric_limits<std::int16_t>::max()) return std::optional<std::int16_t>();
    return std::optional<std::int16_t>(static_cast<std::int16_t>(free));
}

// ---- Transactions ----------------------------------------------------------

StoreTransaction::StoreTransaction(std::shared_ptr<detail::StoreCore> core, sqlite::Transaction transaction)
    : core_(std::move(core)), transaction_(std::move(transaction)) {
    ++core_->open_transactions;
}

StoreTransaction::StoreTransaction(StoreTransaction&& other) noexcept
    : core_(other.core_), transaction_(std::move(other.transaction_)), open_(std::exchange(other.open_, false)) {}

StoreTransaction::~StoreTransaction() { Rollback(); }

void StoreTransaction::End() {
    open_ = false;
    --core_->open_transactions;
}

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
    core_->ForgetAll();
    End();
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

// ---- The six calls ---------------------------------------------------------

Result<CEOID> CeCreateDatabase(ObjectStore& store, std::u16string_view name) {
    Result<CEOID> created = store.core_->CreateTable(name);
    if (created) return created;
    store.core_->ForgetAll();
    return WriteFailed(store.core_->path, created.status());
}

DatabaseHandle CeOpenDatabase(ObjectStore& store, CEOID& table, std::u16string_view name) {
    Result<DatabaseHandle> opened = store.OpenTable(table, name);
    return opened ? std::move(*opened) : DatabaseHandle();
}

CEOID CeReadRecordProps(DatabaseHandle& handle, PropertyRecord& buffer) {
    Result<CEOID> read = handle.ReadNext(buffer);
    if (read) return *read;
    buffer.clear();
    return 0;
}

Result<CEOID> CeWriteRecordProps(DatabaseHandle& handle, CEOID record, std::span<const PropertyValue> properties) {
    if (!handle.is_open()) return Status::Error("the table is not open");
    detail::StoreCore& core = *handle.core_;
    const CEOID table = handle.table_;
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
    Status deleted = core.DeleteRecord(handle.table_, record);
    if (!deleted) {
        core.ForgetAll();
        return WriteFailed(core.path, deleted);
    }
    core.Changed(handle.table_, record);
    return deleted;
}

void CloseHandle(DatabaseHandle& handle) { handle.Close(); }

}  // namespace vantorel
