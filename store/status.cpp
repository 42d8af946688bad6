#include "store/status.h"

#include <sqlite3.h>

namespace vantorel {

bool Status::IsBusy() const { return sqlite_code() == SQLITE_BUSY; }
bool Status::IsFull() const { return sqlite_code() == SQLITE_FULL; }
bool Status::IsReadOnly() const { return sqlite_code() == SQLITE_READONLY; }
// SQLite says SQLITE_NOTADB for a file whose header is not a database's, and
// SQLITE_CORRUPT for one whose pages do not hold together: to the store both
// are a damaged file.
bool Status::IsCorrupt() const { return sqlite_code() == SQLITE_CORRUPT || sqlite_code() == SQLITE_NOTADB; }

}  // namespace vantorel
