// Making the store's writes fail on purpose, as a full disk would.
//
// A program linked with this library opens every SQLite file through a
// pass-through VFS (named "vantorel-faults") that forwards each file operation
// to the system's VFS: it makes itself SQLite's default VFS as the program
// starts, before any store is opened. The program itself opens its store
// with SQLite's own default and knows nothing of it.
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

}  // namespace vantorel
