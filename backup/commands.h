// --backup, --backups and --restore-backup as the command line runs them:
// the work, the messages and the exit code.
#pragma once

#include "backup/backup.h"
#include "backup/rotation.h"

#include <filesystem>
#include <iosfwd>
#include <optional>
#include <string>

namespace vantorel::backup {

struct BackupRequest {
    std::filesystem::path store;
    // A folder of the user's choosing for one copy outside the rotation;
    // none: the store's backups folder, then the rotation.
    std::optional<std::filesystem::path> folder;
    Keep keep;
    bool accept_shared_folder = false;
};

struct RestoreBackupRequest {
    std::filesystem::path store;
    std::string name;  // as --backups lists it
    bool accept_shared_folder = false;
    PrepareRestore prepare;  // see RestoreBackup
};

// What is done goes to `out`, errors to `err`, each line of those beginning
// "vantorel: ". Each gives the exit code: 0 done, 1 not done.
int RunBackup(const BackupRequest& request, std::ostream& out, std::ostream& err);
int RunListBackups(const std::filesystem::path& store, std::ostream& out, std::ostream& err);
int RunRestoreBackup(const RestoreBackupRequest& request, std::ostream& out, std::ostream& err);

}  // namespace vantorel::backup
