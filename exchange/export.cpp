#include "exchange/export.h"

#include "exchange/columns.h"
#include "exchange/csv.h"
#include "exchange/text.h"
#include "exchange/values.h"

#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>

namespace vantorel::exchange {
namespace {

std::string Cell(TableId table, const Column& column, const PropertyRecord& record)
{
    const PropertyValue* property = PropertyAt(record, PositionOf(table, column));
    if (property == nullptr)
        return {};
    if (column.field == Field::Number) {
        const std::optional<RecordNumber> number = ReadRecordNumber(record);
        return number ? std::to_string(*number) : std::string();
    }
    if (const std::optional<std::u16string_view> text = property->AsText())
        return ToUtf8(*text);
    if (const std::optional<std::uint64_t> ticks = property->AsFileTime())
        return FormatIsoDateTime(*ticks);
    if (const std::optional<std::int32_t> value = property->AsInteger())
        return std::to_string(*value);
    return {};
}

std::vector<std::string> HeaderCells(TableId table)
{
    std::vector<std::string> cells;
    for (const Column& column : ColumnsOf(table).columns)
        cells.emplace_back(column.header);
    return cells;
}

Status SystemError(const std::filesystem::path& path, const char* doing)
{
    return Status::Error("cannot " + std::string(doing) + " " + path.string() + ": " + std::strerror(errno));
}

// Writes `bytes` into a new file readable by its owner only, and makes sure
// they are on disk.
Status WriteNewFile(const std::filesystem::path& path, const std::string& bytes)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        return SystemError(path, "create");
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t wrote = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (wrote < 0 && errno == EINTR)
            continue;
        if (wrote <= 0) {
            Status failed = SystemError(path, "write");
            ::close(fd);
            return failed;
        }
        done += static_cast<std::size_t>(wrote);
    }
    if (::fsync(fd) != 0) {
        Status failed = SystemError(path, "write");
        ::close(fd);
        return failed;
    }
    if (::close(fd) != 0)
        return SystemError(path, "write");
    return Status::Ok();
}

// The records of a table, all or the vehicle's; a read that fails fails the
// export. Damaged records go into `damaged` when it is given.
Result<std::vector<PropertyRecord>> ReadTable(ObjectStore& store, TableId table,
                                              const std::optional<VehicleRef>& vehicle,
                                              std::vector<DamagedRecord>* damaged = nullptr)
{
    CEOID id = 0;
    Result<DatabaseHandle> handle = store.OpenTable(id, Describe(table).name);
    if (!handle)
        return handle.status();
    if (vehicle) {
        RecordFilter filter;
        filter.texts = {{Describe(table).vehicle_name, vehicle->name}, {Describe(table).vehicle_key, vehicle->key}};
        handle->Only(std::move(filter));
    }
    std::vector<PropertyRecord> records;
    PropertyRecord record;
    std::vector<std::uint8_t> bytes;
    while (true) {
        Result<CEOID> read = handle->ReadNextStored(record, bytes);
        if (!read)
            return read.status();
        if (*read == 0)
            return records;
        if (bytes.empty())
            records.push_back(std::move(record));
        else if (damaged)
            damaged->push_back({id, std::u16string(Describe(table).name), *read, bytes.size()});
    }
}

Result<VehicleRef> VehicleOfKey(ObjectStore& store, std::u16string_view key)
{
    Result<std::vector<PropertyRecord>> vehicles = ReadTable(store, TableId::Vehicle, std::nullopt);
    if (!vehicles)
        return vehicles.status();
    const TableDescriptor& table = Describe(TableId::Vehicle);
    for (const PropertyRecord& record : *vehicles) {
        const auto name = TextAt(record, table.vehicle_name);
        const auto found = TextAt(record, table.vehicle_key);
        if (name && found && *found == key)
            return VehicleRef{std::u16string(*name), std::u16string(*found)};
    }
    return Status::Error("no vehicle has the key \"" + ToUtf8(key) + "\" (--vehicle)");
}

}  // namespace

std::vector<std::string> RowCells(TableId table, const PropertyRecord& record)
{
    std::vector<std::string> cells;
    for (const Column& column : ColumnsOf(table).columns)
        cells.push_back(Cell(table, column, record));
    return cells;
}

std::string TableFile(TableId table, std::span<const PropertyRecord> records)
{
    std::string out;
    AppendRow(out, HeaderCells(table));
    for (const PropertyRecord& record : records)
        AppendRow(out, RowCells(table, record));
    return out;
}

namespace {

// Makes the folders of `folder` that are missing, each private (0700)
// whatever the umask, as the store's own folders are made.
Status MakePrivateFolders(const std::filesystem::path& folder)
{
    std::vector<std::filesystem::path> missing;
    std::error_code error;
    for (std::filesystem::path at = folder; !at.empty() && !std::filesystem::exists(at, error); at = at.parent_path()) {
        missing.push_back(at);
        if (at == at.parent_path())
            break;
    }
    for (auto made = missing.rbegin(); made != missing.rend(); ++made) {
        if (::mkdir(made->c_str(), 0700) != 0 && errno != EEXIST)
            return SystemError(*made, "make the folder");
        if (::chmod(made->c_str(), 0700) != 0)
            return SystemError(*made, "make the folder");
    }
    return Status::Ok();
}

// Makes what a folder's entries point to reach the disk.
void SyncFolder(const std::filesystem::path& folder)
{
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

// What the export's folder holds before it is written.
enum class FolderHolds { Nothing, OnlyAnExport, OtherFiles };

FolderHolds WhatFolderHolds(const std::filesystem::path& folder)
{
    std::error_code error;
    if (!std::filesystem::exists(folder, error))
        return FolderHolds::Nothing;
    bool any = false;
    for (const std::filesystem::directory_entry& entry : std::filesystem::directory_iterator(folder, error)) {
        bool ours = false;
        for (const TableColumns& table : AllTableColumns())
            ours = ours || (entry.path().filename() == table.file && entry.is_regular_file(error));
        if (!ours)
            return FolderHolds::OtherFiles;
        any = true;
    }
    return error ? FolderHolds::OtherFiles : any ? FolderHolds::OnlyAnExport : FolderHolds::Nothing;
}

// A private folder inside `in`, named `prefix` and six characters, removed
// unless it was put in place; the ones an export killed half-way left, which
// hold the records it read, are removed first.
class Staging {
public:
    Status Make(const std::filesystem::path& in, const std::string& prefix)
    {
        std::error_code error;
        for (const std::filesystem::directory_entry& entry : std::filesystem::directory_iterator(in, error)) {
            const std::string name = entry.path().filename().string();
            if (name.starts_with(prefix) && name.size() == prefix.size() + 6 && entry.is_directory(error) &&
                !entry.is_symlink(error))
                std::filesystem::remove_all(entry.path(), error);
        }
        std::string pattern = (in / (prefix + "XXXXXX")).string();
        if (::mkdtemp(pattern.data()) == nullptr)
            return SystemError(in, "write into");
        path_ = pattern;
        return Status::Ok();
    }
    const std::filesystem::path& path() const { return path_; }
    // It was put in place: not to be removed.
    void Placed() { path_.clear(); }
    ~Staging()
    {
        std::error_code ignored;
        if (!path_.empty())
            std::filesystem::remove_all(path_, ignored);
    }

private:
    std::filesystem::path path_;
};

// Into a folder that holds other files, the files go in one by one; the
// folder kUnfinishedExport inside it, made with one rename once all of them
// are written, holds those still to go in, and goes with one rename once
// none is left. While it is there the folder holds some of this export's
// files beside some of the one before, which an import refuses.
constexpr std::string_view kStagingPrefix = ".vantorel-export.part-";

bool IsRealFolder(const std::filesystem::path& path)
{
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::symlink_status(path, error);
    return std::filesystem::is_directory(status);
}

// Beside the files of an unfinished export, the mark of a table it wrote no
// file for.
std::string NoFileMark(const TableColumns& table)
{
    return "." + std::string(table.file) + ".none";
}

// Puts in place what an unfinished export left, and removes its folder.
Status FinishUnfinished(const std::filesystem::path& folder)
{
    const std::filesystem::path unfinished = folder / kUnfinishedExport;
    std::error_code error;
    if (!std::filesystem::exists(std::filesystem::symlink_status(unfinished, error)))
        return Status::Ok();
    if (!IsRealFolder(unfinished))
        return Status::Error(unfinished.string() + " is not a folder an export made; nothing was written");
    for (const TableColumns& table : AllTableColumns()) {
        const std::filesystem::path left = unfinished / table.file;
        if (std::filesystem::exists(std::filesystem::symlink_status(left, error)) &&
            ::rename(left.c_str(), (folder / table.file).c_str()) != 0)
            return SystemError(folder / table.file, "write");
        // A table this export has no file for: an earlier export's goes.
        const std::filesystem::path none = unfinished / NoFileMark(table);
        if (std::filesystem::exists(std::filesystem::symlink_status(none, error))) {
            if (::unlink((folder / table.file).c_str()) != 0 && errno != ENOENT)
                return SystemError(folder / table.file, "remove");
            ::unlink(none.c_str());
        }
    }
    SyncFolder(folder);
    // One rename says the export is whole; what is left is then removed.
    Staging done;
    if (Status made = done.Make(folder, std::string(kStagingPrefix)); !made)
        return made;
    if (::rename(unfinished.c_str(), done.path().c_str()) != 0)
        return SystemError(unfinished, "remove");
    SyncFolder(folder);
    return Status::Ok();
}

}  // namespace

Result<ExportCounts> ExportStore(ObjectStore& store, const ExportSettings& settings)
{
    std::error_code error;
    const std::filesystem::path folder = std::filesystem::absolute(settings.folder, error).lexically_normal();
    if (!settings.force) {
        for (const TableColumns& table : AllTableColumns()) {
            const std::filesystem::path file = settings.folder / table.file;
            if (std::filesystem::exists(std::filesystem::symlink_status(file, error)))
                return Status::Error(file.string() + " exists; nothing was written (--force replaces it)");
        }
    }
    const std::filesystem::file_status status = std::filesystem::status(folder, error);
    if (std::filesystem::exists(status) && !std::filesystem::is_directory(status))
        return Status::Error(settings.folder.string() + " is not a folder");
    if (Status made = MakePrivateFolders(folder.parent_path()); !made)
        return made;

    // The files are written into a private folder and put in place with
    // one rename: a new folder by its name, an earlier export's by
    // exchanging the two. A folder that holds other files too gets the
    // private folder inside it, renamed to kUnfinishedExport once it holds
    // every file and away once they are in.
    const FolderHolds holds = WhatFolderHolds(folder);
    const bool whole = holds != FolderHolds::OtherFiles;
    if (!whole) {
        if (Status finished = FinishUnfinished(folder); !finished)
            return finished;
    }
    Staging staging;
    if (Status made = whole ? staging.Make(folder.parent_path(), "." + folder.filename().string() + ".part-")
                            : staging.Make(folder, std::string(kStagingPrefix));
        !made)
        return made;
    const std::filesystem::path write_into = staging.path();

    // Every table from one snapshot of the store: no change made meanwhile
    // shows in some files and not in others.
    Result<StoreReadSnapshot> snapshot = store.ReadSnapshot();
    if (!snapshot)
        return snapshot.status();
    std::optional<VehicleRef> vehicle;
    if (settings.vehicle_key) {
        Result<VehicleRef> found = VehicleOfKey(store, *settings.vehicle_key);
        if (!found)
            return found.status();
        vehicle = *found;
    }
    ExportCounts counts;
    for (const TableColumns& table : AllTableColumns()) {
        Result<std::vector<PropertyRecord>> records = ReadTable(store, table.table, vehicle, &counts.damaged);
        if (!records)
            return records.status();
        counts.written[static_cast<std::size_t>(table.table)] = records->size();
        // A table of our own has a file only when it holds records, so that
        // a store without them exports the seven files alone.
        if (IsOwnTable(table.table) && records->empty()) {
            if (!whole) {
                if (Status marked = WriteNewFile(write_into / NoFileMark(table), {}); !marked)
                    return marked;
            }
            continue;
        }
        counts.files.push_back(table.table);
        if (Status done = WriteNewFile(write_into / table.file, TableFile(table.table, *records)); !done)
            return done;
    }
    snapshot->End();
    SyncFolder(staging.path());
    if (whole) {
        const int renamed = holds == FolderHolds::Nothing ? ::rename(staging.path().c_str(), folder.c_str())
                                                          : ::renameat2(AT_FDCWD, staging.path().c_str(), AT_FDCWD,
                                                                        folder.c_str(), RENAME_EXCHANGE);
        if (renamed != 0)
            return SystemError(folder, "write");
        // The staging folder now holds the earlier export, or is gone.
        SyncFolder(folder.parent_path());
        return counts;
    }
    // From this rename on the export goes in whole, now or, killed, at the
    // next export.
    if (::rename(staging.path().c_str(), (folder / kUnfinishedExport).c_str()) != 0)
        return SystemError(folder, "write");
    staging.Placed();
    SyncFolder(folder);
    if (Status finished = FinishUnfinished(folder); !finished)
        return finished;
    return counts;
}

}  // namespace vantorel::exchange
