// What the sync's capture and apply share about a joined store's tables:
// their schema, the sync state, a record's row in sync_records, and the
// byte forms its columns keep. For sync/ alone.
#pragma once

#include "store/object_store.h"
#include "store/sqlite.h"
#include "store/status.h"
#include "sync/change_file.h"
#include "sync/rules.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

namespace vantorel::sync::joined {

// The tables and triggers of a joined store.
//
// sync_records holds one row per identity this store knows: its local
// record (table_id, id) while it has one, its current version, the version
// that one replaced, what travelled of it, and its vehicle's identity. A
// delete keeps its row as the delete marker. A version that cannot be
// placed yet (its vehicle has not come or is deleted, its table is full or
// unknown) keeps its properties in the row's waiting_* columns.
//
// The triggers stand down while the store applies other machines' changes
// (sync_state.applying), which set the rows themselves.
inline constexpr const char* kSchema = R"sql(
CREATE TABLE sync_state (
    one       INTEGER PRIMARY KEY CHECK (one = 1),
    replica   BLOB NOT NULL,     -- this store's replica id, 16 bytes
    folder    BLOB NOT NULL,     -- the sync folder's path
    clock     INTEGER NOT NULL,  -- the last stamp given or seen
    next_file INTEGER NOT NULL,  -- the number of this store's next change file
    applying  INTEGER NOT NULL,  -- 1 while other machines' changes are applied
    last_sync INTEGER NOT NULL DEFAULT 0,  -- when it last synced, ms since 1970; 0: never
    machine   BLOB NOT NULL DEFAULT x''   -- MachineIdentity() where it syncs
);
CREATE TABLE sync_records (
    origin         BLOB NOT NULL,      -- the identity: the replica that made it
    serial         INTEGER NOT NULL,   --   and its record identifier there
    table_id       INTEGER,            -- the local record, when there is one
    id             INTEGER,
    stamp          INTEGER NOT NULL DEFAULT 0,  -- the current version; 0: none sent or received
    stamp_replica  BLOB,
    base_stamp     INTEGER,            -- the version it replaced
    base_replica   BLOB,
    digest         INTEGER,            -- of what travelled of the current version
    vehicle_origin BLOB,               -- its vehicle's identity
    vehicle_serial INTEGER,
    changes        INTEGER NOT NULL DEFAULT 0,  -- local changes not yet sent
    deleted        INTEGER NOT NULL DEFAULT 0,  -- 1: a delete marker
    waiting_table  BLOB,               -- a version waiting to be placed: its table,
    waiting_props  BLOB,               --   its properties,
    waiting_number INTEGER,            --   its number where it was made,
    waiting_why    BLOB,               --   and why it waits
    PRIMARY KEY (origin, serial)
) WITHOUT ROWID;
CREATE UNIQUE INDEX sync_records_local ON sync_records (table_id, id);
CREATE INDEX sync_records_marked ON sync_records (table_id, id) WHERE changes > 0;
CREATE INDEX sync_records_by_vehicle ON sync_records (vehicle_origin, vehicle_serial) WHERE vehicle_origin IS NOT NULL;
CREATE INDEX sync_records_waiting ON sync_records (stamp, stamp_replica) WHERE waiting_props IS NOT NULL;
CREATE TABLE sync_files (
    replica BLOB NOT NULL,             -- another store's change files applied here
    number  INTEGER NOT NULL,
    PRIMARY KEY (replica, number)
) WITHOUT ROWID;
CREATE TABLE sync_forgotten (
    replica BLOB PRIMARY KEY           -- a machine gone for good: its files are no longer read
) WITHOUT ROWID;
CREATE TABLE sync_conflicts (
    number         INTEGER PRIMARY KEY,  -- in the order they were found
    table_name     BLOB NOT NULL,
    origin         BLOB NOT NULL,
    serial         INTEGER NOT NULL,
    stamp          INTEGER NOT NULL,     -- the version that lost
    stamp_replica  BLOB NOT NULL,
    deleted        INTEGER NOT NULL,
    props          BLOB,
    winner_stamp   INTEGER NOT NULL,     -- and the one that won
    winner_replica BLOB NOT NULL,
    shown          INTEGER NOT NULL DEFAULT 0
);
CREATE TRIGGER sync_record_added AFTER INSERT ON records
WHEN (SELECT applying FROM sync_state) = 0
BEGIN
    INSERT INTO sync_records (origin, serial, table_id, id, changes)
    VALUES ((SELECT replica FROM sync_state), NEW.id, NEW.table_id, NEW.id, 1);
END;
CREATE TRIGGER sync_record_changed AFTER UPDATE OF props ON records
WHEN (SELECT applying FROM sync_state) = 0
BEGIN
    UPDATE sync_records SET changes = changes + 1 WHERE table_id = NEW.table_id AND id = NEW.id;
END;
CREATE TRIGGER sync_record_deleted AFTER DELETE ON records
WHEN (SELECT applying FROM sync_state) = 0
BEGIN
    UPDATE sync_records SET changes = changes + 1, deleted = 1 WHERE table_id = OLD.table_id AND id = OLD.id;
END;
)sql";

inline constexpr const char* kLeave = R"sql(
DROP TRIGGER IF EXISTS sync_record_added;
DROP TRIGGER IF EXISTS sync_record_changed;
DROP TRIGGER IF EXISTS sync_record_deleted;
DROP TABLE IF EXISTS sync_conflicts;
DROP TABLE IF EXISTS sync_forgotten;
DROP TABLE IF EXISTS sync_files;
DROP TABLE IF EXISTS sync_records;
DROP TABLE IF EXISTS sync_state;
)sql";

std::span<const std::uint8_t> Bytes(std::string_view text);
// A table's name as the store keeps it: UTF-16LE code units.
std::vector<std::uint8_t> NameBytes(std::u16string_view name);
std::u16string NameFromBytes(std::span<const std::uint8_t> bytes);
std::optional<ReplicaId> ReplicaFrom(std::span<const std::uint8_t> bytes);

// What tells this machine from another: the system's machine id
// (/etc/machine-id, else D-Bus's), else its host name; VANTOREL_MACHINE_ID,
// for tests only, stands in for it. A store that finds another machine's
// here is a copy of a store file made there (docs/sync.md).
std::string MachineIdentity();
// The machine's host name; none when it has none.
std::optional<std::string> HostName();

// Whether the store holds the sync state.
[[nodiscard]] Result<bool> HasJoined(sqlite::Database& db);

// `why` told as what could not be done for the store.
Status Failed(ObjectStore& store, const std::string& doing, const Status& why);

struct State {
    ReplicaId replica{};
    Stamp clock = 0;
    std::uint64_t next_file = 1;
    std::string machine;  // MachineIdentity() where it last synced; empty: joined before it was kept
};
[[nodiscard]] Result<State> ReadState(sqlite::Database& db);

// Runs a statement that yields no rows, with its parameters bound in turn
// (a blob must outlive the call).
using Parameter = std::variant<std::monostate, std::int64_t, std::span<const std::uint8_t>>;
[[nodiscard]] Status Run(sqlite::Statement& statement, std::initializer_list<Parameter> parameters);

inline Parameter Optional(const std::optional<std::int64_t>& value)
{
    return value ? Parameter(*value) : Parameter();
}

}  // namespace vantorel::sync::joined
