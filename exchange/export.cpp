#include "exchange/export.h"

#include "exchange/columns.h"
#include "exchange/csv.h"
#include "exchange/text.h"
#include "exchange/values.h"

#include <fcntl.h>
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

Result<ExportCounts> ExportStore(ObjectStore& store, const ExportSettings& settings)
{
    const std::filesystem::path& folder = settings.folder;
    if (!settings.force) {
        for (const TableColumns& table : AllTableColumns()) {
            const std::filesystem::path file = folder / table.file;
            std::error_code ignored;
            if (std::filesystem::exists(std::filesystem::symlink_status(file, ignored))) {
                return Status::Error(file.string() + " exists; nothing was written (--force replaces it)");
            }
        }
    }
    std::error_code made;
    std::filesystem::create_directories(folder, made);
    if (made)
        return Status::Error("cannot make the folder " + folder.string() + ": " + made.message());
    if (!std::filesystem::is_directory(folder))
        return Status::Error(folder.string() + " is not a folder");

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
        const std::filesystem::path beside = folder / ("." + std::string(table.file) + ".part");
        ::unlink(beside.c_str());
        if (Status done = WriteNewFile(beside, TableFile(table.table, *records)); !done) {
            remove_written();
            return done;
        }
        written.emplace_back(beside, final_name);
    }
    snapshot->End();
    for (const auto& [beside, final_name] : written) {
        if (::rename(beside.c_str(), final_name.c_str()) != 0) {
            Status failed = SystemError(final_name, "write");
            remove_written();
            return failed;
        }
    }
    return counts;
}

}  // namespace vantorel::exchange
