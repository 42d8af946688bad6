// Backups of a store: whole copies taken from one read snapshot, checked
// before they get their names, kept by a rotation, and put back under the
// store's lock.
//
// A store's backups live beside it, in STORE.backups (0700), each named
// STEM-YYYYMMDDTHHMMSS.db by the local time it was taken (STEM: the store's
// file name without its extension). A copy is written as a hidden .part file
// in the folder, checked (SQLite's integrity check, a store of ours, as many
// records as the store held in that snapshot), synced, and only then given
// its name: a name in the folder is always a good backup.
#pragma once

#include "backup/rotation.h"
#include "store/object_store.h"
#include "store/status.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vantorel::backup {

// The local clock now.
Stamp Now();

// STORE.backups beside the store.
std::filesystem::path BackupsFolder(const std::filesystem::path& store);
// STEM-YYYYMMDDTHHMMSS.db
std::string BackupName(const std::filesystem::path& store, const Stamp& taken);

// A backup in a store's backups folder.
struct BackupFile {
    std::string name;
    std::filesystem::path path;
    Stamp taken;
    std::uintmax_t size = 0;  // in bytes
};

// A backup just taken, and the older ones the rotation removed after it.
struct Taken {
    std::filesystem::path path;
    std::int64_t records = 0;
    std::vector<std::string> removed;
};

// Takes a backup of the open store (a reader will do) into `folder`, made
// 0700 when missing, named as in a backups folder for `now`. A name already
// there is refused, and nothing but the finished, checked copy is left.
[[nodiscard]] Result<Taken> BackUpInto(ObjectStore& store, const std::filesystem::path& folder, const Stamp& now);

// Takes a backup into the store's backups folder, then removes the backups
// the rotation no longer keeps; one of an older store format, taken before
// an upgrade, stays. A backup already taken in this second stands for this
// one.
[[nodiscard]] Result<Taken> BackUp(ObjectStore& store, const Stamp& now, const Keep& keep);

// BackUp on the store at `file`, read without its lock.
[[nodiscard]] Result<Taken> BackUpFile(const std::filesystem::path& file, bool accept_shared_folder, const Keep& keep);

// The backups in the store's backups folder, oldest first: the files named
// after this store and a stamp. A missing folder holds none.
[[nodiscard]] Result<std::vector<BackupFile>> ListBackups(const std::filesystem::path& store);

// Opens a backup read-only and gives its records; fails when it is not a
// store of ours of a format this program reads.
[[nodiscard]] Result<std::int64_t> CountRecords(const std::filesystem::path& file);
// CountRecords after SQLite's integrity check.
[[nodiscard]] Result<std::int64_t> CheckBackup(const std::filesystem::path& file);

// Whether a store with these backups wants one at start: it has none, or its
// newest was taken more than a day before `now`.
bool DueAtStart(std::span<const BackupFile> backups, const Stamp& now);

// Takes a backup of the store at `file` when it is of an older format than
// this program writes (about to be upgraded by the next writer) or when
// `daily` and one is due at start. Reads the store without its lock; a
// missing or empty store wants none. Gives what was taken, if anything.
[[nodiscard]] Result<std::optional<Taken>> BackUpIfDue(const std::filesystem::path& file, bool daily,
                                                       bool accept_shared_folder, const Keep& keep);

struct Restored {
    std::filesystem::path from;  // the backup put back
    std::int64_t records = 0;    // what the store now holds
    Taken before;                // the store as it was, backed up first
};

// Puts the backup `name` of the store's backups folder back: checks it,
// backs up the store as it is (outside the rotation until the next backup,
// so that neither goes at once), then replaces the whole store with the
// backup in one write transaction of the open store, whose lock it holds.
// On any failure the store is as it was. The store is to be opened again
// afterwards.
//
// `prepare`, when given, is handed the checked backup and the store's copy
// just taken, and gives the file to put back instead: one made from the
// backup with what a layer above keeps beside the records carried over
// (the sync's), or the backup itself. A file it made is removed afterwards.
using PrepareRestore = std::function<Result<std::filesystem::path>(const std::filesystem::path& backup,
                                                                   const std::filesystem::path& before)>;
[[nodiscard]] Result<Restored> RestoreBackup(ObjectStore& store, std::string_view name, const Stamp& now,
                                             const PrepareRestore& prepare = {});

}  // namespace vantorel::backup
