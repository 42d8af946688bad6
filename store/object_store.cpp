// The object store, opening: the file checked or made a store, upgraded,
// the connection set up and its statements prepared; the store as a whole
// (its tables, a copy of it, a store put in its place).
#include "store/object_store.h"

#include "store/store_core.h"

#include <sqlite3.h>

#include <algorithm>
#include <limits>
#include <optional>

namespace vantorel {

namespace detail {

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
        {&reserve_record_ids, "UPDATE next_record_id SET value = value + ?1 RETURNING value - ?1"},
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
        {&data_version, "PRAGMA data_version"},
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

}  // namespace detail

using detail::BringIdentitiesUpToDate;
using detail::Failed;
using detail::NameFromBytes;
using detail::QueryInt;
using detail::ReadFailed;
using detail::UpgradeFromFormat1;
using detail::WriteFailed;

// ---- Opening ---------------------------------------------------------------

namespace {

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
        if (Status recorded = BringIdentitiesUpToDate(*db, file, options); !recorded) return recorded;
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

void ObjectStore::Discard(ObjectStore store) {
    detail::StoreFile& file = store.core_->file;
    file.RemoveWithSideFiles();
}

}  // namespace vantorel
