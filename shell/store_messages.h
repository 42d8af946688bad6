// How a failure of the store reaches the user: a message box captioned
// "Vantorel" that says what did not happen and why.
#pragma once

#include "store/object_store.h"
#include "platform/platform.h"
#include "store/status.h"

#include <string>
#include <string_view>

// `what` says what was not done, e.g. "The vehicle was not deleted.".
void ReportStoreFailure(HWND owner, std::u16string_view what, const vantorel::Status& failure);

// UTF-8 text (the store's messages) as UTF-16; a malformed byte becomes U+FFFD.
std::u16string FromUtf8(std::string_view text);

// Called when a read steps over a damaged record: the first time in a run,
// once the program is back in its loop, one box tells how many records of
// which table are damaged and how to get them out. Later calls do nothing.
void ReportDamagedRecordsOnce();

// An upgrade of the store's format as lines on standard error, once it has
// run for half a second: how far it has come, every tenth, then that it is
// done. A short upgrade passes unseen.
vantorel::UpgradeProgress UpgradeProgressLines(std::string storePath);

// The same lines, and for a user who started the program from the desktop a
// small window with a bar, shown once the upgrade has run for half a
// second: the program has no window of its own yet. It goes when the
// returned function does.
vantorel::UpgradeProgress UpgradeProgressWindow(std::string storePath);
