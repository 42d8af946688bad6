// The store's file before SQLite opens it: its folder, its permissions, and
// the check that an existing file is a store of ours. Used by ObjectStore.
#pragma once

#include "status.h"

#include <cstdint>
#include <filesystem>
#include <string_view>

namespace vantorel::detail {

// Written into every store's SQLite header (application_id and user_version).
inline constexpr std::uint32_t kApplicationId = 0x56544F52;  // "VTOR"
inline constexpr std::uint32_t kFormatVersion = 1;

enum class StoreFileState {
    New,       // missing (now created, empty) or empty: to be made a store
    Existing,  // a store of ours, of this format version
};

// Makes the missing folders (0700) and a missing file (0600), then reads the
// file's header without going through SQLite, so that nothing can write to a
// file that is not ours. Refuses such a file, naming it and saying why.
[[nodiscard]] Result<StoreFileState> PrepareStoreFile(const std::filesystem::path& file);

// "cannot open the store "FILE": WHY; the file was left unchanged"
Status Refusal(const std::filesystem::path& file, std::string_view why);

}  // namespace vantorel::detail
