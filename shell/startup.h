// Start-up: one copy per store, the main window with its bar and vehicle
// list, the tables, then the message loop until the program ends.
#pragma once

#include <cstdint>
#include <string>

// Runs the program on the store file and returns its exit code. A store
// that cannot be opened (in use by another copy, refused, unreadable) is told
// in a message box and on standard error, and the exit code is 1.
int StartUp(const std::string& storePath, bool acceptSharedFolder, std::uint32_t storeFormat);

// A write past the file size limit (ulimit -f) then fails as a write, which
// the store reports and rolls back, instead of ending the process.
void IgnoreFileSizeLimitSignal();
