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

// A private folder beside the export's, removed unless it was put in place.
class Staging {
public:
    Status Make(const std::filesystem::path& target)
    {
        // Those an export killed half-way left hold the records it read.
        const std::string stale = "." + target.filename().string() + ".part-";
        std::error_code error;
        for (const std::filesystem::directory_entry& entry :
             std::filesystem::directory_iterator(target.parent_path(), error)) {
            const std::string name = entry.path().filename().string();
            if (name.starts_with(stale) && name.size() == stale.size() + 6 && entry.is_directory(error) &&
                !entry.is_symlink(error))
                std::filesystem::remove_all(entry.path(), error);
        }
        std::string pattern = (target.parent_path() / ("." + target.filename().string() + ".part-XXXXXX")).string();
        if (::mkdtemp(pattern.data()) == nullptr)
            return SystemError(target.parent_path(), "write into");
        path_ = pattern;
        return Status::Ok();
    }
    const std::filesystem::path& path() const { return path_; }
    ~Staging()
    {
        std::error_code ignored;
        if (!path_.empty())
            std::filesystem::remove_all(path_, ignored);
    }

private:
    std::filesystem::path path_;
};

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

    // The seven files are written into a private folder beside the export's
    // and the whole folder is put in place with one rename: a new folder by
    // its name, an earlier export's by exchanging the two. A folder that
    // holds other files too gets the seven renamed into it one by one.
    const FolderHolds holds = WhatFolderHolds(folder);
    Staging staging;
    const bool whole = holds != FolderHolds::OtherFiles;
    if (whole) {
        if (Status made = staging.Make(folder); !made)
            return made;
    }
    const std::filesystem::path write_into = whole ? staging.path() : folder;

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
    std::vector<std::pair<std::filesystem::path, std::filesystem::path>> written;  // beside, final
    const auto remove_written = [&written] {
        for (const auto& [beside, final_name] : written)
            ::unlink(beside.c_str());
    };
    for (const TableColumns& table : AllTableColumns()) {
        Result<std::vector<PropertyRecord>> records = ReadTable(store, table.table, vehicle, &counts.damaged);
        if (!records) {
            remove_written();
            return records.status();
        }
        counts.written[static_cast<std::size_t>(table.table)] = records->size();
        const std::filesystem::path final_name = folder / table.file;
        const std::filesystem::path beside =
            whole ? write_into / table.file : write_into / ("." + std::string(table.file) + ".part");
        ::unlink(beside.c_str());
        // Taken away again with the others should it fail half-way.
        written.emplace_back(beside, final_name);
        if (Status done = WriteNewFile(beside, TableFile(table.table, *records)); !done) {
            remove_written();
            return done;
        }
    }
    snapshot->End();
    if (whole) {
        SyncFolder(staging.path());
        const int renamed = holds == FolderHolds::Nothing ? ::rename(staging.path().c_str(), folder.c_str())
                                                          : ::renameat2(AT_FDCWD, staging.path().c_str(), AT_FDCWD,
                                                                        folder.c_str(), RENAME_EXCHANGE);
        if (renamed != 0)
            return SystemError(folder, "write");
        // The staging folder now holds the earlier export, or is gone.
        SyncFolder(folder.parent_path());
        return counts;
    }
    for (const auto& [beside, final_name] : written) {
        if (::rename(beside.c_str(), final_name.c_str()) != 0) {
            Status failed = SystemError(final_name, "write");
            remove_written();
            return failed;
        }
    }
    SyncFolder(folder);
    return counts;
}

}  // namespace vantorel::exchange
