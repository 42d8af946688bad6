// The sync folder as this store sees it: one subfolder per store that has
// joined, named by its replica id, holding that store's change files and the
// name of its machine. A store writes only its own subfolder.
//
// The listing reads names only, never follows a link, and passes over what
// the file sync tools keep there (hidden names: Syncthing's .stfolder,
// .stignore, .stversions and .syncthing.*.tmp, our own temporary files);
// anything else that is not ours is named as skipped, with why.
#pragma once

#include "store/status.h"
#include "sync/rules.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace vantorel::sync {

struct ReplicaFolder {
    ReplicaId replica{};
    std::filesystem::path path;
    std::vector<std::uint64_t> files;  // the change files' numbers, in order
};

struct SkippedName {
    std::filesystem::path path;
    std::string why;
};

struct FolderListing {
    std::vector<ReplicaFolder> replicas;  // in the order of their ids
    std::vector<SkippedName> skipped;     // the first kMaxSkippedNames
    std::size_t more_skipped = 0;         // and how many more
};

inline constexpr std::size_t kMaxSkippedNames = 100;
// A folder holding more names than this is refused rather than listed.
inline constexpr std::size_t kMaxNamesInFolder = 1'000'000;

[[nodiscard]] Result<FolderListing> ListSyncFolder(const std::filesystem::path& folder);

// The name of the machine a replica's subfolder says it is on; none when it
// says none that can be shown (missing, not a file, longer than 255 bytes,
// not UTF-8 or holding control characters).
std::optional<std::string> ReadMachineName(const std::filesystem::path& replica_folder);

// Makes this store's own subfolder (0700) unless it is there, refusing a
// link or anything but a folder of the user's, and writes the machine's name
// into it (through a temporary file, flushed and renamed). Gives its path.
[[nodiscard]] Result<std::filesystem::path> MakeOwnFolder(const std::filesystem::path& folder, const ReplicaId& replica,
                                                          const std::string& machine);

}  // namespace vantorel::sync
