/*
 * Carries out a backup command from request to exit code: it opens or lists what the command
 * names, hands the work to the calls declared in backup.h and prints the outcome. A command stops
 * at the first failed Result, whose message goes to `err`, and returns 1. `out` gets nothing until
 * the last step that can fail the command has succeeded, so text there means the work was done.
 * The commands share no state; the store they open is closed when they return.
 */
#include "backup/commands.h"

#include "backup/backup.h"
#include "store/record_store.h"

#include <cstdio>
#include <ostream>

namespace vantorel::backup {
namespace {

// Zero padding keeps the listing's date column at nineteen characters for years up to 9999.
std::string DateText(const Stamp& stamp)
{
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", stamp.year, stamp.month, stamp.day, stamp.hour,
                  stamp.minute, stamp.second);
    return text;
}

// 1234567 bytes as "1.2 MB", below a thousand as "999 B".
std::string SizeText(std::uintmax_t bytes)
{
    constexpr const char* kUnits[] = {"B", "kB", "MB", "GB", "TB"};
    double size = static_cast<double>(bytes);
    std::size_t unit = 0;
    // Steps of 1000, not 1024: 1234567 becomes 1234.567, then 1.234567 with unit 2, "MB". The
    // bound on `unit` stops at the last unit, so 5000 TB stays "5000.0 TB".
    while (size >= 1000 && unit + 1 < std::size(kUnits)) {
        size /= 1000;
        ++unit;
    }
    char text[32];
    // Plain bytes are printed from the integer, without a decimal place.
    if (unit == 0) {
        std::snprintf(text, sizeof text, "%ju B", bytes);
    } else {
        std::snprintf(text, sizeof text, "%.1f %s", size, kUnits[unit]);
    }
    return text;
}

void TellRemoved(const Taken& taken, std::ostream& out)
{
    for (const std::string& name : taken.removed)
        out << "removed the older backup " << name << '\n';
}

}  // namespace

int RunBackup(const BackupRequest& request, std::ostream& out, std::ostream& err)
{
    Result<ObjectStore> store =
        ObjectStore::Open(request.store, StoreOpenOptions::Beside(request.accept_shared_folder));
    if (!store) {
        err << "vantorel: " << store.message() << '\n';
        return 1;
    }
    // With a folder given, `request.keep` is not used: that copy takes no part in the rotation.
    Result<Taken> taken =
        request.folder ? BackUpInto(*store, *request.folder, Now()) : BackUp(*store, Now(), request.keep);
    if (!taken) {
        err << "vantorel: " << taken.message() << '\n';
        return 1;
    }
    out << "backed up " << request.store.string() << " to " << taken->path.string() << " (" << taken->records
        << " records)\n";
    TellRemoved(*taken, out);
    return 0;
}

int RunListBackups(const std::filesystem::path& store, std::ostream& out, std::ostream& err)
{
    Result<std::vector<BackupFile>> backups = ListBackups(store);
    if (!backups) {
        err << "vantorel: " << backups.message() << '\n';
        return 1;
    }
    // Having no backups is an answer, not a failure, so the exit code is 0.
    if (backups->empty()) {
        out << "no backups of " << store.string() << " in " << BackupsFolder(store).string() << '\n';
        return 0;
    }
    out << "backups of " << store.string() << " in " << BackupsFolder(store).string() << ":\n";
    for (const BackupFile& backup : *backups) {
        // Opens every backup for its count. One that fails is still listed, as "unreadable", and
        // changes neither the rest of the list nor the exit code.
        Result<std::int64_t> records = CountRecords(backup.path);
        char line[512];
        // The temporary strings behind the c_str() calls live until this statement ends, so the
        // pointers hold while they are read. A name over 40 characters pushes its columns right,
        // and a line over 511 bytes is cut.
        std::snprintf(line, sizeof line, "%-40s  %s  %9s  %s", backup.name.c_str(), DateText(backup.taken).c_str(),
                      SizeText(backup.size).c_str(),
                      records ? (std::to_string(*records) + " records").c_str() : "unreadable");
        out << line << '\n';
    }
    return 0;
}

int RunRestoreBackup(const RestoreBackupRequest& request, std::ostream& out, std::ostream& err)
{
    // With `daily` false this copies just a store of an older format. It has to come before the
    // open below, since a writer may upgrade the store. The test is on the Result, so "nothing was
    // due" passes too.
    if (auto before = BackUpIfDue(request.store, false, request.accept_shared_folder, Keep{}); !before) {
        err << "vantorel: " << before.message() << '\n';
        return 1;
    }
    StoreOpenOptions open;
    // A mistyped path has to fail here rather than make a new store to restore into.
    open.create = false;
    open.accept_shared_folder = request.accept_shared_folder;
    Result<ObjectStore> store = OpenProgramStore(request.store, open);
    if (!store) {
        err << "vantorel: " << store.message() << '\n';
        return 1;
    }
    Result<Restored> restored = RestoreBackup(*store, request.name, Now(), request.prepare);
    if (!restored) {
        err << "vantorel: " << restored.message() << '\n';
        return 1;
    }
    out << "restored " << request.store.string() << " from " << restored->from.filename().string() << " ("
        << restored->records << " records)\n"
        << "the store as it was before is in " << restored->before.path.string() << '\n';
    return 0;
}

}  // namespace vantorel::backup
