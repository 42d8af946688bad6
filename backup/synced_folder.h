// Whether a folder belongs to a file-syncing service: a live store synced
// between machines is copied in the middle of its writes and can arrive
// damaged, while its backups, written whole and then named, sync safely.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace vantorel::backup {

struct SyncedFolder {
    std::string service;           // "Syncthing", "Nextcloud or ownCloud", "Dropbox"
    std::filesystem::path folder;  // the folder that carries the service's marker
};

// The service whose marker is in `folder` or in one of the folders above
// it, nearest first: Syncthing's .stfolder, the Nextcloud and ownCloud
// clients' .sync_*.db journal, ._sync_*.db, .owncloudsync.log or
// .sync-exclude.lst, Dropbox's .dropbox file or .dropbox.cache folder (a
// .dropbox folder is the client's settings in the home folder, not a
// synced folder). None when no folder on the way carries one.
std::optional<SyncedFolder> FindSyncedFolder(const std::filesystem::path& folder);

}  // namespace vantorel::backup
