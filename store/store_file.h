// The store's file before SQLite opens it: its folder, its permissions, the
// check that an existing file is a store of ours, and the lock that keeps
// one writer per store. Used by ObjectStore.
#pragma once

#include "store/status.h"

#include <cstdint>
#include <filesystem>
#include <string_view>

namespace vantorel::detail {

// Written into every store's SQLite header (application_id; user_version
// holds the format, kStoreFormat).
inline constexpr std::uint32_t kApplicationId = 0x56544F52;  // "VTOR"

enum class StoreFileState {
    New,       // missing (now created, empty) or empty: to be made a store
    Existing,  // a store of ours, of a format this program reads
};

struct StoreFileRules {
    bool create = true;                 // make a missing file (and its folders)
    bool accept_shared_folder = false;  // take a folder others may write to
    bool lock = true;                   // hold the writer lock
};

// An open descriptor on the store file, kept while the store is open when it
// carries the writer lock. The lock is an open-file-description lock on one
// byte far past anything SQLite locks: every process that opens the file sees
// it, through any path or hard link and over a network file system, it goes
// with the process, and SQLite closing its own descriptors on the file does
// not release it. Beside the store, FILE-lock names the holder ("PID HOST")
// for a copy that finds the store taken; it goes before the lock does.
class StoreFile {
public:
    StoreFile() = default;
    StoreFile(StoreFile&& other) noexcept;
    StoreFile& operator=(StoreFile&& other) noexcept;
    ~StoreFile();

    StoreFileState state() const { return state_; }
    // The file system is mounted read-only: SQLite must open the file so.
    bool read_only_file_system() const { return read_only_file_system_; }
    // The file was made by this open (and may be removed if the open fails).
    bool made() const { return made_; }
    // The path to give SQLite: the file with every link on the way resolved,
    // so that its side files sit in the folder that was checked.
    const std::filesystem::path& resolved() const { return resolved_; }

    // Removes the file, its side files and then the lock: for a store that
    // was made for nothing (a restore that failed).
    void RemoveWithSideFiles();

private:
    friend Result<StoreFile> PrepareStoreFile(const std::filesystem::path& file, const StoreFileRules& rules);
    void Release();

    int fd_ = -1;
    bool holder_written_ = false;
    StoreFileState state_ = StoreFileState::New;
    bool read_only_file_system_ = false;
    bool made_ = false;
    std::filesystem::path resolved_;
};

// Checks the folder (owned by the user, written by no one else, unless the
// rules accept it), makes what is missing when the rules allow (folders
// 0700, the file 0600), makes an existing store and its side files private
// (0600), refuses anything but a regular file (opened without blocking),
// reads the header without going through SQLite, so that nothing can write to
// a file that is not ours, and takes the writer lock when the rules ask.
// A refusal names the file and says why.
[[nodiscard]] Result<StoreFile> PrepareStoreFile(const std::filesystem::path& file, const StoreFileRules& rules);

// "cannot open the store "FILE": WHY; the file was left unchanged"
Status Refusal(const std::filesystem::path& file, std::string_view why);

}  // namespace vantorel::detail
