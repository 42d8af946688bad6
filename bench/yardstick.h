// The yardsticks the screens' figures are held against: a direct SQLite scan
// of a table's rows, and the record store's own scan with no screen.
#pragma once

#include "store/record_store.h"
#include "store/status.h"

#include <filesystem>

namespace bench {

// Milliseconds of one direct scan of the table's rows in the store file: a
// prepared SELECT stepped over every record of the table, each row's blob
// taken, through the sqlite3 C API on a connection of its own. `rows` gets
// how many rows it stepped.
[[nodiscard]] vantorel::Result<double> DirectScan(const std::filesystem::path& file, vantorel::TableId table,
                                                  int& rows);

// Milliseconds of one read of the table through the store as the screens
// read it, with no screen: every vehicle of the vehicle table; of the other
// tables, the records of vehicle 1 (every record read and tested, those of
// the vehicle decoded).
double StoreScan(vantorel::RecordStore& records, vantorel::TableId table);

}  // namespace bench
