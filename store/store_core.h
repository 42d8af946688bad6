// What an object store and all its handles share, for the files the object
// store is made of (object_store*.cpp: opening, upgrading, reading, writing,
// snapshots). No other code includes it.
#pragma once

#include "store/checkpointer.h"
#include "store/object_store.h"
#include "store/record_codec.h"
#include "store/sqlite.h"
#include "store/status.h"
#include "store/store_file.h"

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vantorel::detail {

// Records stepped over by one query of a scan.
inline constexpr std::int64_t kBatchSize = 1024;

// A table's name as stored (UTF-16, little-endian), and back.
std::vector<std::uint8_t> NameBytes(std::u16string_view name);
std::u16string NameFromBytes(std::span<const std::uint8_t> bytes);
// The first column of the first row of `sql`; an error when there is none.
Result<std::int64_t> QueryInt(sqlite::Database& db, const char* sql);

// What the user reads when the store fails: which file, and why.
Status Failed(const std::filesystem::path& path, std::string_view doing, const Status& why);
Status WriteFailed(const std::filesystem::path& path, const Status& why);
Status ReadFailed(const std::filesystem::path& path, const Status& why);

// ---- Upgrading (object_store_upgrade.cpp) -------------------------------------

// Format 1 to 2 in one transaction: the columns, the tables' positions, every
// record's columns, the indexes and the format word. Gives the format the
// store has now (another copy may have upgraded it first).
Result<std::uint32_t> UpgradeFromFormat1(sqlite::Database& db, const std::filesystem::path& file,
                                         const StoreOpenOptions& options);
// Gives the tables of a store in format 2 the identities `options` names
// where they have others or none, and fills their records' index columns.
// Looks first, so that an open takes no write lock when nothing is to
// change, as with every store this program made.
Status BringIdentitiesUpToDate(sqlite::Database& db, const std::filesystem::path& file,
                               const StoreOpenOptions& options);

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
    sqlite::Statement data_version;    // format 2
    sqlite::Statement reserve_record_ids;

    // Where the last look for a table's first free number found it: every
    // number from `above` + 1 to below `free` is carried. A delete or a
    // renumbering through this connection lowers `free` to the number it
    // let go (a few deletes; more forget it); a commit of another
    // connection (`version`) or a rollback forgets it. The next look starts at `free` instead of at `above`.
    struct FreeNumberFound {
        CEOID table = 0;
        std::int64_t above = 0;
        std::int64_t free = 0;
        std::int64_t version = 0;
        int lowered = 0;  // by how many deletes since it was found
    };
    static constexpr int kDeletesLowering = 16;
    std::vector<FreeNumberFound> free_numbers_found;
    // Record identifiers taken for the transaction now open by
    // ReserveRecordIds and not yet given: from `next` to below `end`.
    std::int64_t reserved_next = 0;
    std::int64_t reserved_end = 0;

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
    // The statement that writes only the index columns that change; the
    // number the record carried before goes to `number_before`.
    Result<sqlite::Statement*> ChooseUpdateStatement(CEOID table, CEOID record, const std::vector<std::uint8_t>& bytes,
                                                     std::optional<std::int64_t>& number_before);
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
        free_numbers_found.clear();
        reserved_next = reserved_end = 0;
    }
    // A record of the table that carried `number` was deleted or renumbered:
    // the first free number is that one now if it lies below the one found
    // (or still the one found, when another record carries it too, which the
    // next look finds on its way up).
    // Whether a delete from the table should look up the number its record
    // carried, to lower the first free number found. After a few deletes
    // the number is forgotten instead, and found again by one walk: for the
    // thousands of deletes of a Clear or of a vehicle's delete that costs
    // less than a look-up each (3,619 look-ups 20 ms, a walk of 16,767
    // numbers 7 ms).
    bool FreeNumberLowered(CEOID table) {
        bool lowered = false;
        std::erase_if(free_numbers_found, [&](const FreeNumberFound& found) {
            if (found.table != table) return false;
            if (found.lowered < kDeletesLowering) lowered = true;
            return found.lowered >= kDeletesLowering;
        });
        return lowered;
    }
    void NumberFreed(CEOID table, std::optional<std::int64_t> number) {
        if (!number) return;
        for (FreeNumberFound& found : free_numbers_found) {
            if (found.table != table) continue;
            ++found.lowered;
            if (*number > found.above && *number < found.free) found.free = *number;
        }
    }
};

}  // namespace vantorel::detail
