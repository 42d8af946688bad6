/*
 * Makes, lists, checks, thins out and restores dated copies of a store, kept in a folder beside
 * it. New copies go through BackUpInto, which writes under a temporary name, checks the result and
 * then gives it its final name. BackUp adds the removal of old copies, and BackUpIfDue decides
 * whether one is wanted. RestoreBackup saves the present store the same way before replacing it.
 * The age of a backup is read from the stamp in its name, not from the file's times.
 */
#include "backup/backup.h"

#include "store/record_store.h"
#include "store/sqlite.h"
#include "store/store_file.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>

namespace vantorel::backup {
namespace {

std::string Quoted(const std::filesystem::path& path)
{
    return "\"" + path.string() + "\"";
}

// Takes the error as a value, so that errno is read at the call, before building the message can
// change it.
Status SystemError(std::string_view doing, const std::filesystem::path& path, int error)
{
    return Status::Error(std::string(doing) + " " + Quoted(path) + ": " + std::strerror(error));
}

// Drops the last extension only: "my.cars.db" gives "my.cars". BackupName and ListBackups must
// both use it, or backups would not be found again.
std::string StemOf(const std::filesystem::path& store)
{
    return store.filename().stem().string();
}

// Makes the folder and each missing one on the way to it, private to the
// user; an existing one must be a folder.
Status MakeFolder(const std::filesystem::path& folder)
{
    std::filesystem::path partial;
    for (const std::filesystem::path& part : folder) {
        partial /= part;
        // For "a/b" this tries "a", then "a/b". EEXIST also comes for a plain file, so the check
        // after the loop decides whether the last one is a folder.
        if (::mkdir(partial.c_str(), 0700) == 0 || errno == EEXIST)
            continue;
        return SystemError("cannot create the folder", partial, errno);
    }
    struct stat info {};
    if (::stat(folder.c_str(), &info) != 0)
        return SystemError("cannot reach the folder", folder, errno);
    if (!S_ISDIR(info.st_mode))
        return Status::Error(Quoted(folder) + " is not a folder");
    return Status::Ok();
}

// Serves files and folders alike: fsync works on a descriptor opened for reading, and a folder can
// be opened in no other way.
Status Sync(const std::filesystem::path& path, int flags)
{
    const int fd = ::open(path.c_str(), flags | O_CLOEXEC);
    if (fd < 0)
        return SystemError("cannot open", path, errno);
    const int synced = ::fsync(fd);
    // Kept before close, which may set errno anew.
    const int error = errno;
    ::close(fd);
    if (synced != 0)
        return SystemError("cannot write", path, error);
    return Status::Ok();
}

// Gives `from` the name `to` unless `to` exists; a file system without hard
// links is checked for the name first.
Status PlaceWithoutReplacing(const std::filesystem::path& from, const std::filesystem::path& to)
{
    // link fails when the name exists, in one step, where rename would silently replace the other
    // file. Until the unlink the file has both names.
    if (::link(from.c_str(), to.c_str()) == 0) {
        ::unlink(from.c_str());
        return Status::Ok();
    }
    if (errno == EEXIST)
        return Status::Error("a backup " + Quoted(to) + " is there already");
    std::error_code error;
    // symlink_status looks at the name itself, so even a link that leads nowhere counts as taken.
    if (std::filesystem::exists(std::filesystem::symlink_status(to, error))) {
        return Status::Error("a backup " + Quoted(to) + " is there already");
    }
    if (::rename(from.c_str(), to.c_str()) != 0)
        return SystemError("cannot name the backup", to, errno);
    return Status::Ok();
}

// Removes the copy in the making and whatever SQLite left beside it.
void RemovePart(const std::filesystem::path& part)
{
    ::unlink(part.c_str());
    // SQLite adds these endings to the whole file name, ".part" included. Files that do not exist
    // make unlink fail, which does not matter here.
    for (const char* side : {"-journal", "-wal", "-shm"})
        ::unlink((part.string() + side).c_str());
}

// Without the create flag a missing file is an error and not a new empty database. With NOMUTEX a
// connection must not be used by two threads at once.
Result<sqlite::Database> OpenReadOnly(const std::filesystem::path& file)
{
    Result<sqlite::Database> db = sqlite::Database::Open(file.string(), SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX);
    if (!db)
        return Status::Error("cannot read " + Quoted(file) + ": " + db.message());
    return db;
}

// For statements that give one number; an empty result reads as 0.
Result<std::int64_t> Query(sqlite::Database& db, const char* sql)
{
    Result<sqlite::Statement> statement = db.Prepare(sql);
    if (!statement)
        return statement.status();
    Result<std::optional<std::int64_t>> value = statement->RunForInt();
    if (!value)
        return value.status();
    return value->value_or(0);
}

// SQLite's integrity check, which gives one row "ok" or rows of what is wrong.
Status IntegrityCheck(sqlite::Database& db)
{
    // The 10 limits how many problems are reported, which keeps the message short.
    Result<sqlite::Statement> check = db.Prepare("PRAGMA integrity_check(10)");
    if (!check)
        return check.status();
    std::string problems;
    while (true) {
        Result<bool> row = check->Step();
        if (!row)
            return row.status();
        if (!*row)
            break;
        // Copied into a string before the next Step, which ends the life of the column's bytes in
        // SQLite.
        const std::span<const std::uint8_t> text = check->ColumnBlob(0);
        const std::string line(reinterpret_cast<const char*>(text.data()), text.size());
        if (line == "ok")
            continue;
        problems += (problems.empty() ? "" : "; ") + line;
    }
    if (problems.empty())
        return Status::Ok();
    return Status::Error("SQLite's integrity check found: " + problems);
}

// Identity and format are checked before counting, so another program's database gets a clear
// message instead of a complaint about a missing table.
Result<std::int64_t> RecordsOf(sqlite::Database& db, const std::filesystem::path& file)
{
    Result<std::int64_t> application = Query(db, "PRAGMA application_id");
    Result<std::int64_t> version = Query(db, "PRAGMA user_version");
    if (!application || !version)
        return Status::Error("cannot read " + Quoted(file));
    // SQLite gives application_id as a signed 32-bit number; the cast lets an id with the top bit
    // set compare as unsigned.
    if (static_cast<std::uint32_t>(*application) != detail::kApplicationId) {
        return Status::Error(Quoted(file) + " is not a Vantorel store");
    }
    // Both ends are included: backups of older formats still count as readable, and one from a
    // newer format is refused.
    if (*version < kOldestStoreFormat || *version > kStoreFormat) {
        return Status::Error(Quoted(file) + " is of store format " + std::to_string(*version) +
                             ", which this program does not read");
    }
    Result<std::int64_t> records = Query(db, "SELECT count(*) FROM records");
    if (!records)
        return Status::Error("cannot read " + Quoted(file) + ": " + records.message());
    return *records;
}

// "STEM-YYYYMMDDTHHMMSS.db": the stamp of a backup of the store of that
// stem, or none.
std::optional<Stamp> StampOfName(std::string_view name, std::string_view stem)
{
    constexpr std::string_view kSuffix = ".db";
    // For the stem "garage" the name must have 6 + 1 + 15 + 3 = 25 characters. The exact length
    // makes the indexing below valid and keeps out longer names, such as those of a store
    // "garage-old" or a ".part" file.
    if (name.size() != stem.size() + 1 + 15 + kSuffix.size())
        return std::nullopt;
    if (!name.starts_with(stem) || name[stem.size()] != '-' || !name.ends_with(kSuffix))
        return std::nullopt;
    return ParseStamp(name.substr(stem.size() + 1, 15));
}

// A backup taken before the store's format was upgraded is the only way
// back to the program that wrote it: the rotation leaves it alone.
bool OfAnOlderFormat(const std::filesystem::path& file)
{
    // A file that cannot be opened or read counts as not older, so the keep rule decides about it.
    Result<sqlite::Database> db = OpenReadOnly(file);
    if (!db)
        return false;
    Result<std::int64_t> version = Query(*db, "PRAGMA user_version");
    return version && *version < kStoreFormat;
}

}  // namespace

Stamp Now()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    ::localtime_r(&now, &local);
    // tm_year counts from 1900 and tm_mon from 0. A leap second, 60, is taken as 59. The stamp is
    // in local time.
    return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
            local.tm_hour,        local.tm_min,     std::min(local.tm_sec, 59)};
}

// Added to the full name, so "garage.db" and "garage.old" get separate folders although their
// stems are equal.
std::filesystem::path BackupsFolder(const std::filesystem::path& store)
{
    return std::filesystem::path(store.string() + ".backups");
}

// StampOfName reads this form back; the two must change together. The ending is ".db" whatever the
// store's own is.
std::string BackupName(const std::filesystem::path& store, const Stamp& taken)
{
    return StemOf(store) + "-" + StampText(taken) + ".db";
}

Result<Taken> BackUpInto(ObjectStore& store, const std::filesystem::path& folder, const Stamp& now)
{
    if (Status made = MakeFolder(folder); !made)
        return made;
    const std::string name = BackupName(store.path(), now);
    const std::filesystem::path target = folder / name;
    // In the same folder as the target, because neither link nor rename crosses file systems. The
    // leading dot and the ending keep ListBackups from taking it for a backup.
    const std::filesystem::path part = folder / ("." + name + ".part");
    std::error_code error;
    // Saves the work of copying when the name is taken; PlaceWithoutReplacing looks again at the
    // end, as the name may appear meanwhile.
    if (std::filesystem::exists(std::filesystem::symlink_status(target, error))) {
        return Status::Error("a backup " + Quoted(target) + " is there already");
    }
    // A part left by a copy that was cut short is only ever ours.
    RemovePart(part);
    // O_EXCL insists on a new file, and 0600 makes it private to the user before any of the
    // store's content goes in.
    const int fd = ::open(part.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return SystemError("cannot write the backup", part, errno);
    ::close(fd);
    // Cleans up on each return below. After the copy is placed, the part's name is gone and the
    // removal finds nothing.
    struct RemoveUnlessPlaced {
        const std::filesystem::path& part;
        ~RemoveUnlessPlaced() { RemovePart(part); }
    } remove{part};

    Result<std::int64_t> records = store.CopyInto(part);
    if (!records)
        return Status::Error("cannot back up the store: " + records.message());
    {
        // The block closes the copy before it is synced and renamed.
        Result<sqlite::Database> copy = OpenReadOnly(part);
        if (!copy)
            return copy.status();
        Status checked = IntegrityCheck(*copy);
        // A failed integrity check is carried over as the result, so both kinds of failure share
        // the message below and a damaged copy is not counted.
        Result<std::int64_t> copied = checked ? RecordsOf(*copy, part) : Result<std::int64_t>(checked);
        if (!copied) {
            return Status::Error("the backup failed its check and was not kept (" + copied.message() +
                                 "); the store itself may be damaged");
        }
        // Catches a copy that is sound but incomplete: 1199 records against the 1200 that CopyInto
        // reported are refused.
        if (*copied != *records) {
            return Status::Error("the backup failed its check and was not kept: it holds " + std::to_string(*copied) +
                                 " records where the store held " + std::to_string(*records));
        }
    }
    // The content reaches the disk before the final name exists, and the folder is synced after
    // it. A crash in between should not leave a half-written file under a backup's name.
    if (Status synced = Sync(part, O_RDONLY); !synced)
        return synced;
    if (Status placed = PlaceWithoutReplacing(part, target); !placed)
        return placed;
    if (Status synced = Sync(folder, O_RDONLY | O_DIRECTORY); !synced)
        return synced;
    return Taken{target, *records, {}};
}

Result<Taken> BackUp(ObjectStore& store, const Stamp& now, const Keep& keep)
{
    const std::filesystem::path folder = BackupsFolder(store.path());
    // A second call within the same second wants the same name, which BackUpInto would refuse. The
    // backup already there is counted and returned as the one taken.
    const std::filesystem::path same_second = folder / BackupName(store.path(), now);
    std::error_code error;
    Result<Taken> taken = Status::Error("no backup");
    if (std::filesystem::is_regular_file(std::filesystem::symlink_status(same_second, error))) {
        Result<std::int64_t> records = CountRecords(same_second);
        if (!records)
            return records.status();
        taken = Taken{same_second, *records, {}};
    } else {
        taken = BackUpInto(store, folder, now);
        if (!taken)
            return taken;
    }
    // Kept private even when it was made by someone else's umask.
    ::chmod(folder.c_str(), 0700);

    // The list includes the backup just taken. stamps follows its order, so kept[i] speaks for
    // backups[i].
    Result<std::vector<BackupFile>> backups = ListBackups(store.path());
    if (!backups)
        return backups.status();
    std::vector<Stamp> stamps;
    for (const BackupFile& backup : *backups)
        stamps.push_back(backup.taken);
    const std::vector<bool> kept = Kept(stamps, keep);
    for (std::size_t i = 0; i < backups->size(); ++i) {
        const BackupFile& backup = (*backups)[i];
        // The new backup stays whatever the rule says. The format is asked last because it means
        // opening the file.
        if (kept[i] || backup.path == taken->path || OfAnOlderFormat(backup.path))
            continue;
        if (::unlink(backup.path.c_str()) != 0)
            return SystemError("cannot remove the old backup", backup.path, errno);
        taken->removed.push_back(backup.name);
    }
    return taken;
}

Result<std::vector<BackupFile>> ListBackups(const std::filesystem::path& store)
{
    const std::filesystem::path folder = BackupsFolder(store);
    std::vector<BackupFile> backups;
    std::error_code error;
    std::filesystem::directory_iterator entries(folder, error);
    // No folder means no backup has been made yet: an empty list, not an error.
    if (error == std::errc::no_such_file_or_directory)
        return backups;
    if (error)
        return Status::Error("cannot read the folder " + Quoted(folder) + ": " + error.message());
    const std::string stem = StemOf(store);
    for (const std::filesystem::directory_entry& entry : entries) {
        const std::string name = entry.path().filename().string();
        const std::optional<Stamp> taken = StampOfName(name, stem);
        // Other names and anything not a regular file are passed over, so the rotation does not
        // touch them.
        if (!taken || !entry.is_regular_file(error))
            continue;
        backups.push_back({name, entry.path(), *taken, entry.file_size(error)});
    }
    // A directory is read in no particular order; callers get the oldest first.
    std::sort(backups.begin(), backups.end(),
              [](const BackupFile& a, const BackupFile& b) { return a.taken < b.taken; });
    return backups;
}

Result<std::int64_t> CountRecords(const std::filesystem::path& file)
{
    Result<sqlite::Database> db = OpenReadOnly(file);
    if (!db)
        return db.status();
    return RecordsOf(*db, file);
}

// Unlike CountRecords, this has SQLite go through the whole file first, so it takes longer on a
// large backup.
Result<std::int64_t> CheckBackup(const std::filesystem::path& file)
{
    Result<sqlite::Database> db = OpenReadOnly(file);
    if (!db)
        return db.status();
    if (Status checked = IntegrityCheck(*db); !checked)
        return Status::Error(Quoted(file) + ": " + checked.message());
    return RecordsOf(*db, file);
}

bool DueAtStart(std::span<const BackupFile> backups, const Stamp& now)
{
    if (backups.empty())
        return true;
    // Searches for the newest stamp, so the caller need not pass the backups in order.
    const auto newest = std::max_element(backups.begin(), backups.end(),
                                         [](const BackupFile& a, const BackupFile& b) { return a.taken < b.taken; });
    return MoreThanADayApart(newest->taken, now);
}

Result<Taken> BackUpFile(const std::filesystem::path& file, bool accept_shared_folder, const Keep& keep)
{
    Result<ObjectStore> store = ObjectStore::Open(file, StoreOpenOptions::Beside(accept_shared_folder));
    if (!store)
        return store.status();
    return BackUp(*store, Now(), keep);
}

Result<std::optional<Taken>> BackUpIfDue(const std::filesystem::path& file, bool daily, bool accept_shared_folder,
                                         const Keep& keep)
{
    std::error_code error;
    // Nothing to back up when the file is empty or missing. For a missing file file_size gives the
    // largest value, not 0, and sets error, which the second test catches.
    if (std::filesystem::file_size(file, error) == 0 || error)
        return std::optional<Taken>();
    Result<ObjectStore> store = ObjectStore::Open(file, StoreOpenOptions::Beside(accept_shared_folder));
    if (!store)
        return store.status();
    // An older format makes a backup due whatever `daily` says and however recent the last one is;
    // it is the kind that the rotation later leaves alone.
    bool due = store->format() < kStoreFormat;
    if (!due && daily) {
        Result<std::vector<BackupFile>> backups = ListBackups(file);
        if (!backups)
            return backups.status();
        due = DueAtStart(*backups, Now());
    }
    // An empty optional says that none was due, which callers can tell from a failure.
    if (!due)
        return std::optional<Taken>();
    Result<Taken> taken = BackUp(*store, Now(), keep);
    if (!taken)
        return taken.status();
    return std::optional<Taken>(std::move(*taken));
}

Result<Restored> RestoreBackup(ObjectStore& store, std::string_view name, const Stamp& now,
                               const PrepareRestore& prepare)
{
    const std::string kept_as_was = "; the store was left as it was";
    Result<std::vector<BackupFile>> backups = ListBackups(store.path());
    if (!backups)
        return Status::Error(backups.message() + kept_as_was);
    // The name is compared with the listed ones and not joined to the folder, so a path such as
    // "../other.db" is not found.
    const auto found = std::find_if(backups->begin(), backups->end(),
                                    [name](const BackupFile& backup) { return backup.name == name; });
    if (found == backups->end()) {
        return Status::Error("there is no backup \"" + std::string(name) + "\" in " +
                             Quoted(BackupsFolder(store.path())) + " (vantorel --backups lists them)" + kept_as_was);
    }
    const BackupFile backup = *found;
    // Checked in full before anything is written, so a damaged backup ends the restore here.
    Result<std::int64_t> records = CheckBackup(backup.path);
    if (!records)
        return Status::Error("the backup cannot be restored: " + records.message() + kept_as_was);
    // The store as it is now may differ from a backup taken in this very
    // second: its own backup takes the next free second's name.
    const std::filesystem::path folder = BackupsFolder(store.path());
    // If the names for seconds 10 and 11 are taken, the backup gets second 12.
    Stamp taken = now;
    std::error_code error;
    while (std::filesystem::exists(std::filesystem::symlink_status(folder / BackupName(store.path(), taken), error)))
        taken = SecondsLater(taken, 1);
    // Not BackUp, whose rotation could remove the very backup that is about to be restored.
    Result<Taken> before = BackUpInto(store, folder, taken);
    if (!before)
        return Status::Error("cannot back up the store before the restore: " + before.message() + kept_as_was);
    std::filesystem::path put_back = backup.path;
    // prepare may return the backup's own path or another file. Any other file is deleted after
    // the replacement, so it must be one that can be lost.
    if (prepare) {
        Result<std::filesystem::path> prepared = prepare(backup.path, before->path);
        if (!prepared)
            return Status::Error("cannot prepare the backup to be put back: " + prepared.message() + kept_as_was);
        put_back = *prepared;
    }
    // The result is held until the prepared file is removed, so it goes on failure as well. The
    // comparison keeps the backup itself from being deleted.
    const Status replaced = store.ReplaceWith(put_back);
    if (put_back != backup.path)
        RemovePart(put_back);
    if (!replaced)
        return Status::Error(replaced.message() + kept_as_was);
    return Restored{backup.path, *records, std::move(*before)};
}

}  // namespace vantorel::backup
