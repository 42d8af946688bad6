// Start-up: one copy per store, the main window with its bar and vehicle
// list, the tables, then the message loop until the program ends.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

// Runs the program on the store file and returns its exit code. A store
// that cannot be opened (in use by another copy, refused, unreadable) is told
// in a message box and on standard error, and the exit code is 1.
int StartUp(const std::string& storePath, bool acceptSharedFolder, std::uint32_t storeFormat);

// What a second start hands the copy that runs on its store, as WM_COPYDATA's
// dwData: a sync now (vantorel --sync).
inline constexpr std::uintptr_t kSyncRequest = 0x53594E43;  // "SYNC"

// Hands `request` to the copy of the program running on this store, as a
// second start finds it: none when no such copy is reachable, else that
// copy's answer (0 when it did not take the request).
std::optional<long long> HandToRunningCopy(const std::string& storePath, std::uintptr_t request);

// A write past the file size limit (ulimit -f) then fails as a write, which
// the store reports and rolls back, instead of ending the process.
void IgnoreFileSizeLimitSignal();
