/*
 * Climbs from a folder to the root of its path and looks at each level for the files that sync
 * clients leave behind, stopping at the first find. It only reads, and errors count as "no
 * marker", so an empty answer does not prove that the folder is not synced.
 */
#include "backup/synced_folder.h"

#include <system_error>

namespace vantorel::backup {
namespace {

bool IsJournalName(const std::string& name)
{
    for (const std::string prefix : {".sync_", "._sync_"}) {
        // Asks for at least one character between prefix and ending: ".sync_.db" has nine, not
        // more than 6 + 3, and is refused.
        if (name.size() > prefix.size() + 3 && name.starts_with(prefix) && name.ends_with(".db"))
            return true;
    }
    return false;
}

std::optional<std::string> ServiceMarkedIn(const std::filesystem::path& folder)
{
    std::error_code error;
    const auto exists = [&](const char* name) {
        // symlink_status looks at the entry itself, so a link counts even when its target is gone.
        return std::filesystem::exists(std::filesystem::symlink_status(folder / name, error));
    };
    if (exists(".stfolder"))
        return "Syncthing";
    if (exists(".owncloudsync.log") || exists(".sync-exclude.lst"))
        return "Nextcloud or ownCloud";
    if (std::filesystem::is_regular_file(std::filesystem::symlink_status(folder / ".dropbox", error)) ||
        std::filesystem::is_directory(std::filesystem::symlink_status(folder / ".dropbox.cache", error))) {
        return "Dropbox";
    }
    // Listing the folder comes last because it may read every entry, while the checks above look
    // up single names.
    std::filesystem::directory_iterator entries(folder, error);
    // Only the names are looked at; a folder that cannot be listed has none.
    for (auto it = entries; !error && it != std::filesystem::directory_iterator(); it.increment(error)) {
        if (IsJournalName(it->path().filename().string()))
            return "Nextcloud or ownCloud";
    }
    return std::nullopt;
}

}  // namespace

std::optional<SyncedFolder> FindSyncedFolder(const std::filesystem::path& folder)
{
    std::error_code error;
    // Links are resolved first, so that the climb follows the real parents; the folder itself need
    // not exist yet.
    std::filesystem::path here = std::filesystem::weakly_canonical(std::filesystem::absolute(folder, error), error);
    if (error)
        return std::nullopt;
    while (true) {
        if (std::optional<std::string> service = ServiceMarkedIn(here))
            return SyncedFolder{*service, here};
        // The root is its own parent, so without this stop the loop would not end.
        if (!here.has_relative_path())
            return std::nullopt;
        here = here.parent_path();
    }
}

}  // namespace vantorel::backup
