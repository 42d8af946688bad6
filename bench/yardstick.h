// The yardsticks the screens' figures are held against: a direct SQLite scan
// of a table's rows, and the record store's own scan with no screen.
#pragma once

#include "record_store.h"
#include "status.h"

#include <filesystem>

namespace bench {

// Milliseconds of one direct scan of the table's rows in the store file: a
// prepared SELECT stepped over every record of the table, each row's blob
// taken, through the sqlite3 C API on a connection of its own. `rows` gets
// how many rows it stepped.
[[nodiscard]] vantorel::Result<double> DirectScan(const std::filesystem::path& file, vantorel::TableId table,
                                                  int& rows);

// Milliseconds of one RecordStore::Scan of the table (open, read and decode
// every record, close), with no screen.
double StoreScan(vantorel::RecordStore& records, vantorel::TableId table);

}  // namespace bench
