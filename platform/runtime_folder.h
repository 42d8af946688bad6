// The user's private runtime folder, where a running copy keeps its socket.
#pragma once

// Call before the application object is made. When XDG_RUNTIME_DIR is not
// set (cron, sudo, a chroot), points it at the private folder the program
// keeps its socket in, so that Qt uses that folder too, rather than warning
// on standard error and making one of its own.
void ProvideRuntimeFolder();
