// Making the store's writes fail on purpose, as a full disk would.
//
// Every ObjectStore opens its file through a pass-through SQLite VFS (named
// "vantorel-faults") that forwards each file operation to the system's VFS.
// One process-wide switch, read by that layer, makes the writes to the
// store's files (the database, its write-ahead log and any journal) fail with
// SQLITE_FULL, while reads, locks, syncs and deletions keep working. The store
// sees exactly what it would see on a full disk: the statement or commit that
// needed the write fails, SQLite rolls back what it had begun, and the store
// returns the failure to its caller.
//
// The switch counts file writes (one write of a page, a log frame or a header
// counts as one). Tests use it two ways:
//
//   SetWriteFailure(true);      // every write from now on fails
//   ... call the operation, expect a failure and the store as before ...
//   SetWriteFailure(false);
//
//   for (int n = 0;; ++n) {      // fail at each write in turn
//       FailWritesAfter(n);      // n more writes succeed, the rest fail
//       ... run the operation; stop once it succeeds ...
//   }
//   SetWriteFailure(false);
//
// The switch is process-wide and is never reset by the store itself: whoever
// turns it on turns it off again.
#pragma once

namespace vantorel {

// On: every write from now on fails. Off: writes work again, and any count
// set by FailWritesAfter is forgotten.
void SetWriteFailure(bool fail);

// Lets the next `writes` file writes succeed; every write after them fails
// until the switch is turned off. FailWritesAfter(0) equals SetWriteFailure(true).
void FailWritesAfter(long long writes);

// The name under which the pass-through VFS is registered with SQLite; the
// first call registers it. The store opens every file through it.
const char* FaultInjectionVfsName();

}  // namespace vantorel
