// The object store: named tables of records, each record an ordered list of
// typed properties, all kept in one SQLite file.
//
// The six calls the screens use keep the object store's names:
//
//   CeCreateDatabase    make a table (its identifier; 0 when the name exists)
//   CeOpenDatabase      open a table by identifier, or by name when it is 0
//   CeReadRecordProps   the next record in stored order (0 past the last)
//   CeWriteRecordProps  add a record, or replace some of a record's properties
//   CeDeleteRecord      remove a record
//   CloseHandle         close the table
//
// Stored order is the order of addition; rewriting a record keeps its place.
// A scan may delete or rewrite the record it has just read and goes on with
// the record after it. A table that cannot be opened reads as empty, as does a
// read that fails; writes and deletes report their failure, and a failed one
// leaves the store as it was.
//
// Every write is on disk when its call returns, or, inside a transaction,
// when the outermost transaction commits.
//
// One writer per store: the program holds the store's lock from Open to the
// end, and a second writer is refused, whichever path or machine it comes
// from. A reader that takes no lock (a dump) reads through a snapshot.
//
// A record whose stored bytes do not decode is damaged: every read steps
// over it, as if it were not there, and tells the store's damage listener;
// the dump hands its bytes out.
#pragma once

#include "store/property.h"
#include "store/record_codec.h"
#include "store/sqlite.h"
#include "store/status.h"

#include <cstddef>
#include <filesystem>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vantorel {

namespace detail {
struct StoreCore;
}

class DatabaseHandle;
class StoreTransaction;
class StoreReadSnapshot;

// A record whose stored bytes do not decode.
struct DamagedRecord {
    CEOID table = 0;
    std::u16string table_name;
    CEOID record = 0;
    std::size_t bytes = 0;  // how many bytes it holds
};

// Which records a scan hands out, and how much of each. Those left out are
// stepped over undecoded. When the texts include a vehicle's name and key at
// the positions the table records for them (see TableIdentity), only the
// records the vehicle index gives for that vehicle are read; otherwise every
// record is read and checked. Either way the texts are matched on each
// record as stored, so the records handed out are the same.
struct RecordFilter {
    // Texts a record must hold at these 1-based positions, exact and whole;
    // none: every record.
    std::vector<std::pair<std::uint16_t, std::u16string>> texts;
    // Only the record's first `keep` properties are handed out.
    std::size_t keep = std::numeric_limits<std::uint16_t>::max();
};

// The room the store's connection keeps for pages, in KiB. Pages read again
// come from the system's file cache: this keeps the program small with every
// table full, and the scans measured no faster with a cache twice or thirty
// times the size.
inline constexpr int kPageCacheKiB = 2048;

struct TableEntry {
    CEOID id = 0;
    std::u16string name;
};

// Where the records of the table of this name hold their vehicle's name and
// key and their number. A table gets them when it is created, and a store
// whose tables were created without them (or with others) gets them when it
// is opened with them.
struct TableIdentity {
    std::u16string_view name;
    IdentityPositions positions;
};

// Told how far an upgrade of the store's format has come: the work done out
// of all (a unit for each record filled in and for each record indexed).
// `done` reaches `total` once the upgrade is committed.
using UpgradeProgress = std::function<void(std::uint64_t done, std::uint64_t total)>;

// The store format this program writes, and the oldest it reads.
inline constexpr std::uint32_t kStoreFormat = 2;
inline constexpr std::uint32_t kOldestStoreFormat = 1;

struct StoreOpenOptions {
    // Writer: hold the store's lock while it is open; a store whose lock
    // another process holds is refused. None: a reader beside the writer.
    enum class Lock { Writer, None };
    Lock lock = Lock::Writer;
    // Make a missing store (folders 0700, the file 0600), or an empty file
    // a store. Without it either is an error, and nothing is made.
    bool create = true;
    // Take a folder that belongs to someone else or that others may write
    // to, which is otherwise refused.
    bool accept_shared_folder = false;
    // What the tables of these names are indexed by.
    std::span<const TableIdentity> identities;
    // Told how far an upgrade has come.
    UpgradeProgress progress;
    // The format a new store is made in and an older one upgraded to.
    // kOldestStoreFormat makes and keeps stores of that format, which are
    // read and written by whole-table scans: for comparisons only.
    std::uint32_t format = kStoreFormat;

    // A reader beside the program, which may be running on the store: no
    // lock, and a store that is not there is not made.
    static StoreOpenOptions Beside(bool accept_shared_folder) {
        StoreOpenOptions options;
        options.lock = Lock::None;
        options.create = false;
        options.accept_shared_folder = accept_shared_folder;
        return options;
    }
};

class ObjectStore {
public:
    // Opens the store in `file`, creating the file (0600) and its folder (0700)
    // when they are missing; an empty file also becomes a new store. A file
    // that is not a store of ours, or that a newer version wrote, is refused
    // and left exactly as it was; the error names the file and says why.
    // A folder that is not the user's alone is refused, as is anything but
    // a regular file; an existing store and its side files are made private
    // (0600). On a read-only file system the store opens read-only: reads
    // work and every write fails.
    //
    // A store of an older format is upgraded in place by a writer, in one
    // transaction, so that a failure or a crash during it leaves the old
    // format intact; a failed upgrade is reported. A store that cannot be
    // written (a read-only file or mount), or that is opened by a reader,
    // is served as it is.
    [[nodiscard]] static Result<ObjectStore> Open(const std::filesystem::path& file,
                                                  const StoreOpenOptions& options = {});

    ObjectStore(ObjectStore&&) noexcept;
    ObjectStore& operator=(ObjectStore&&) noexcept;
    ~ObjectStore();

    const std::filesystem::path& path() const;
    // The store's connection, for the tables a layer above keeps beside the
    // records (the sync's), read and written inside this store's
    // transactions and snapshots. The object store's own tables change only
    // through the calls here; the triggers such a layer puts on them see
    // every change, whoever makes it.
    sqlite::Database& connection();
    // The format of the store as it is open now.
    std::uint32_t format() const;

    // Every table, in the order the tables were created.
    [[nodiscard]] Result<std::vector<TableEntry>> Tables();
    // True when at least one table holds a record.
    [[nodiscard]] Result<bool> HoldsRecords();

    // Opens a table as CeOpenDatabase does, but tells a failure apart from a
    // table that is not there: that one gives a handle on no table (it reads
    // as empty), a failure gives the error.
    [[nodiscard]] Result<DatabaseHandle> OpenTable(CEOID& table, std::u16string_view name);

    // A store-wide transaction: everything written until Commit() lands
    // together or not at all. Transactions nest; an inner one becomes part of
    // the one around it. Rolled back unless committed.
    [[nodiscard]] Result<StoreTransaction> BeginTransaction();

    // Takes the identifiers of the next `count` records added inside the
    // transaction now open, in one write, rather than one write a record;
    // records added past them take their own again. Those not used by the
    // end of the transaction are never used, which is harmless. Only inside
    // a transaction.
    [[nodiscard]] Status ReserveRecordIds(std::uint64_t count);

    // One consistent view of the whole store for as long as the snapshot is
    // open: every read through this store, its handles and a RecordStore
    // over it sees the store as it was at the snapshot's start, whatever
    // other processes commit meanwhile. A dump or a report that reads
    // several tables, or one table in several batches, takes one so that it
    // shows the store before or after a commit, never between. Snapshots
    // nest, and inside a transaction one is part of it. While an outermost
    // snapshot is open the store refuses writes: end it first.
    //
    //     Result<StoreReadSnapshot> snapshot = store.ReadSnapshot();
    //     if (!snapshot) return snapshot.status();
    //     ... read every table ...
    [[nodiscard]] Result<StoreReadSnapshot> ReadSnapshot();

    // Told, on the store's thread, whenever a read steps over a damaged
    // record; replaces the listener before it.
    void OnDamagedRecord(std::function<void()> listener);
    // Every damaged record of the store, table by table in stored order,
    // read from one snapshot.
    [[nodiscard]] Result<std::vector<DamagedRecord>> FindDamagedRecords();

    // Writes the whole store, as one read snapshot sees it, into the SQLite
    // file `target` through SQLite's backup API, and gives how many records
    // that snapshot holds. `target` must be missing or empty; the copy keeps
    // no log beside it. The store is read only, so a reader may take it
    // beside the writer.
    [[nodiscard]] Result<std::int64_t> CopyInto(const std::filesystem::path& target);
    // Replaces the whole store with the SQLite file `source`, in one write
    // transaction: when it fails, the store is as it was. Refused while a
    // transaction, a snapshot or a handle is open. The store is to be opened
    // again before it is used further, as its format may now be older.
    [[nodiscard]] Status ReplaceWith(const std::filesystem::path& source);

    // Another owner of this same open store (its connection, its lock): for
    // a reader that takes a store of its own, inside the program that holds
    // this one. The store closes when the last owner goes.
    ObjectStore Share() const { return ObjectStore(core_); }

    // Removes the store's file and side files, then closes it: for a store
    // made for a restore that failed. The lock holds until the files are gone.
    static void Discard(ObjectStore store);

private:
    explicit ObjectStore(std::shared_ptr<detail::StoreCore> core);
    friend Result<CEOID> CeCreateDatabase(ObjectStore& store, std::u16string_view name);

    std::shared_ptr<detail::StoreCore> core_;
};

// An open table, read from its first record to its last. Closed by
// CloseHandle or when it goes out of scope. A handle keeps the store it came
// from open.
class DatabaseHandle {
public:
    // A handle on no table: every read reports the end at once.
    DatabaseHandle() = default;
    DatabaseHandle(DatabaseHandle&& other) noexcept;
    DatabaseHandle& operator=(DatabaseHandle&& other) noexcept;
    ~DatabaseHandle();

    bool is_open() const { return core_ != nullptr; }

    // Puts the next record in stored order into `record` and gives its
    // identifier; 0 once past the last record. Damaged records are stepped
    // over.
    [[nodiscard]] Result<CEOID> ReadNext(PropertyRecord& record);
    // The same, but a damaged record is handed out too: `record` is then
    // empty and `damaged` holds its stored bytes (empty for a sound record).
    [[nodiscard]] Result<CEOID> ReadNextStored(PropertyRecord& record, std::vector<std::uint8_t>& damaged);
    // From the next read on, hands out only what the filter lets through.
    void Only(RecordFilter filter);

    // Record numbers through the number index, without reading the records:
    // the low 16 bits, signed, of the integer at the table's number position.
    // Records without one are not counted. Only when numbers_indexed().
    bool numbers_indexed() const;
    // The largest number; none when no record carries one.
    [[nodiscard]] Result<std::optional<std::int16_t>> LargestNumber();
    // The smallest number above `above` that no record carries; none when
    // every one up to 32767 is taken.
    [[nodiscard]] Result<std::optional<std::int16_t>> FirstFreeNumber(std::int16_t above);

private:
    friend class ObjectStore;
    friend struct detail::StoreCore;
    friend Result<CEOID> CeWriteRecordProps(DatabaseHandle&, CEOID, std::span<const PropertyValue>);
    friend Status CeDeleteRecord(DatabaseHandle&, CEOID);
    friend void CloseHandle(DatabaseHandle&);

    DatabaseHandle(std::shared_ptr<detail::StoreCore> core, CEOID table);
    void TakeOver(DatabaseHandle& other);
    [[nodiscard]] Result<CEOID> Next(PropertyRecord& record, std::vector<std::uint8_t>* damaged);
    void Close();
    [[nodiscard]] Status Refill();
    // Told by the store of each change, so that no fetched record is stale.
    void RecordAdded(CEOID table);
    void RecordChanged(CEOID table, CEOID record);
    void Forget();

    std::shared_ptr<detail::StoreCore> core_;
    CEOID table_ = 0;
    // Records are read a batch at a time, and those the filter lets through
    // decoded. The next batch starts after the last record the batch stepped
    // over, so deleting or rewriting the record just read never upsets the
    // scan. A change to a record not yet handed out drops the batch, and the
    // next read starts again after the last record handed out. A read swaps
    // the record with the reader's buffer, whose room then serves the next
    // batch: a scan seldom allocates.
    std::vector<CEOID> ids_;
    std::vector<PropertyRecord> records_;  // at least as many as ids_
    // The batch's damaged records: their place in ids_ and their bytes.
    std::vector<std::pair<std::size_t, std::vector<std::uint8_t>>> damaged_;
    std::size_t next_ = 0;
    CEOID last_read_ = 0;
    CEOID last_stepped_ = 0;
    bool past_last_batch_ = false;
    RecordFilter filter_;
};

class StoreTransaction {
public:
    StoreTransaction(StoreTransaction&&) noexcept;
    StoreTransaction& operator=(StoreTransaction&&) = delete;
    ~StoreTransaction();

    [[nodiscard]] Status Commit();
    void Rollback();

private:
    friend class ObjectStore;
    StoreTransaction(std::shared_ptr<detail::StoreCore> core, sqlite::Transaction transaction);
    void End();

    std::shared_ptr<detail::StoreCore> core_;
    sqlite::Transaction transaction_;
    bool open_ = true;
};

class StoreReadSnapshot {
public:
    StoreReadSnapshot(StoreReadSnapshot&& other) noexcept;
    StoreReadSnapshot& operator=(StoreReadSnapshot&&) = delete;
    ~StoreReadSnapshot();

    // Ends the snapshot now rather than when it goes out of scope.
    void End();

private:
    friend class ObjectStore;
    StoreReadSnapshot(std::shared_ptr<detail::StoreCore> core, bool outermost);

    std::shared_ptr<detail::StoreCore> core_;
    bool outermost_ = false;
    bool open_ = true;
};

// ---- The six calls --------------------------------------------------------

// The identifier of the new table; 0 when a table of that name exists.
[[nodiscard]] Result<CEOID> CeCreateDatabase(ObjectStore& store, std::u16string_view name);

// A non-zero `table` opens that table and `name` is not used; 0 opens the
// table of that name and stores its identifier back into `table`. A table
// that is missing or cannot be opened gives a handle that reads as empty.
DatabaseHandle CeOpenDatabase(ObjectStore& store, CEOID& table, std::u16string_view name);

// Fills `buffer` with the next record's properties, in the order they were
// written, and gives the record's identifier; 0 past the last record or when
// the read fails (the buffer is then empty).
CEOID CeReadRecordProps(DatabaseHandle& handle, PropertyRecord& buffer);

// `record` 0: adds a new record holding `properties` in the order given,
// after all others, and gives its identifier. Otherwise each given property
// replaces the record's property of the same id in its position (a property
// whose id the record lacks is added at its end); the others stay, and so
// does the record's place. Gives `record`.
[[nodiscard]] Result<CEOID> CeWriteRecordProps(DatabaseHandle& handle, CEOID record,
                                               std::span<const PropertyValue> properties);

// What CeWriteRecordProps makes of a stored record's properties when it
// rewrites the record with `properties`.
void ApplyProperties(PropertyRecord& record, std::span<const PropertyValue> properties);

[[nodiscard]] Status CeDeleteRecord(DatabaseHandle& handle, CEOID record);

void CloseHandle(DatabaseHandle& handle);

}  // namespace vantorel
