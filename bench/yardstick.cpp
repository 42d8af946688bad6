/*
 * Measures in milliseconds how long it takes to read one table, in two ways. DirectScan goes to
 * SQLite itself: it opens the file read-only, looks up the table's id by name, then steps over
 * that table's records. StoreScan asks an already open RecordStore for the same table. Both read a
 * steady clock around the reading alone, so opening, lookup and preparing stay out of the figure.
 */
#include "bench/yardstick.h"

#include "bench/bench_store.h"

#include <sqlite3.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace bench {

using vantorel::Result;
using vantorel::Status;

namespace {

using Clock = std::chrono::steady_clock;

double MillisecondsSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

struct CloseDatabase {
    void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};
struct Finalize {
    void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
};
using Database = std::unique_ptr<sqlite3, CloseDatabase>;
using Statement = std::unique_ptr<sqlite3_stmt, Finalize>;

// A null handle is what SQLite leaves when it cannot allocate the connection, so a fixed text
// stands in. The message is copied into the Status before the caller's Database closes the handle
// that owns it.
Status Failure(sqlite3* db, const std::string& doing)
{
    return Status::Error(doing + ": " + (db ? sqlite3_errmsg(db) : "out of memory"));
}

Result<Statement> Prepare(sqlite3* db, const char* sql)
{
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) != SQLITE_OK)
        return Failure(db, std::string("cannot prepare ") + sql);
    return Statement(statement);
}

// The table's name as the store keeps it: UTF-16LE code units.
std::vector<unsigned char> NameBytes(std::u16string_view name)
{
    std::vector<unsigned char> bytes;
    for (char16_t unit : name) {
        // Low byte first, whatever the machine's own order: u'F' (0x0046) becomes 46 00.
        bytes.push_back(static_cast<unsigned char>(unit & 0xFF));
        bytes.push_back(static_cast<unsigned char>(unit >> 8));
    }
    return bytes;
}

}  // namespace

Result<double> DirectScan(const std::filesystem::path& file, vantorel::TableId table, int& rows)
{
    sqlite3* raw = nullptr;
    const int opened = sqlite3_open_v2(file.c_str(), &raw, SQLITE_OPEN_READONLY, nullptr);
    // Owned before the result is checked, because a failed open can still hand back a handle that
    // has to be closed.
    Database db(raw);
    if (opened != SQLITE_OK)
        return Failure(raw, "cannot open " + file.string());
    // The same room for pages as the program's own connection.
    const std::string cache = "PRAGMA cache_size = -" + std::to_string(vantorel::kPageCacheKiB);
    sqlite3_exec(db.get(), cache.c_str(), nullptr, nullptr, nullptr);

    auto find = Prepare(db.get(), "SELECT id FROM tables WHERE name = ?1");
    if (!find)
        return find.status();
    const std::vector<unsigned char> name = NameBytes(vantorel::Describe(table).name);
    // SQLITE_STATIC makes SQLite keep the pointer without copying, so `name` must outlive the step
    // below.
    sqlite3_bind_blob(find->get(), 1, name.data(), static_cast<int>(name.size()), SQLITE_STATIC);
    if (sqlite3_step(find->get()) != SQLITE_ROW)
        return Failure(db.get(), "no table " + std::string(name.begin(), name.end()));
    const sqlite3_int64 tableId = sqlite3_column_int64(find->get(), 0);

    auto scan = Prepare(db.get(), "SELECT props FROM records WHERE table_id = ?1 ORDER BY id");
    if (!scan)
        return scan.status();
    // Twice: the first pass brings the pages into this connection's cache, as
    // the program's connection has them after its first scan; the second is timed.
    double milliseconds = 0;
    for (int pass = 0; pass < 2; ++pass) {
        // A statement that has been stepped must be reset before it takes a binding again.
        sqlite3_reset(scan->get());
        sqlite3_bind_int64(scan->get(), 1, tableId);
        // Counted afresh in each pass, so 500 records give 500 and not 1000.
        rows = 0;
        std::size_t bytes = 0;
        const Clock::time_point start = Clock::now();
        int step = SQLITE_ROW;
        while ((step = sqlite3_step(scan->get())) == SQLITE_ROW) {
            const void* blob = sqlite3_column_blob(scan->get(), 0);
            // The length and the pointer both go into the sum, so both column calls are used: a
            // 12-byte blob adds 13.
            bytes += static_cast<std::size_t>(sqlite3_column_bytes(scan->get(), 0)) + (blob != nullptr);
            ++rows;
        }
        milliseconds = MillisecondsSince(start);
        if (step != SQLITE_DONE)
            return Failure(db.get(), "scan");
        // An empty table passes, as zero bytes are then right.
        if (bytes == 0 && rows > 0)
            return Status::Error("the rows held no bytes");
    }
    return milliseconds;
}

double StoreScan(vantorel::RecordStore& records, vantorel::TableId table)
{
    std::size_t properties = 0;
    auto take = [&](const vantorel::PropertyRecord& record) { properties += record.size(); };
    const Clock::time_point start = Clock::now();
    // As the screens read: the vehicle list every vehicle, the others the
    // records of the vehicle whose logs are opened.
    if (table == vantorel::TableId::Vehicle)
        records.Scan(table, take);
    else
        records.ScanMatching(table, vantorel::RecordMatch::Vehicle(VehicleOf(1)), take);
    return MillisecondsSince(start);
}

}  // namespace bench
