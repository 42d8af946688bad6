#include "exchange/commands.h"

#include "exchange/columns.h"
#include "exchange/export.h"
#include "exchange/import.h"
#include "exchange/text.h"
#include "exchange/values.h"

#include "store/object_store.h"
#include "store/record_store.h"

#include <stdlib.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <fstream>
#include <ostream>
#include <vector>

namespace vantorel::exchange {
namespace {

// Past this many, the rest of the warnings or refusals are only counted.
constexpr std::size_t kMostNoticesShown = 100;

// The local wall-clock time, as a date picker holds it.
std::uint64_t Now()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return TicksOf(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min,
                   std::min(local.tm_sec, 59))
        .value_or(0);
}

std::optional<std::u16string> KeyOf(const std::optional<std::string>& key)
{
    if (!key)
        return std::nullopt;
    return Widen(*key);
}

std::string Counted(std::size_t count, const TableColumns& table)
{
    return std::to_string(count) + " " + std::string(count == 1 ? table.singular : table.plural);
}

// "vehicles 1, fuel entries 4", or "nothing".
std::string PerTable(const std::array<std::size_t, kTableCount>& counts)
{
    std::string text;
    for (const TableColumns& table : AllTableColumns()) {
        const std::size_t count = counts[static_cast<std::size_t>(table.table)];
        if (count == 0)
            continue;
        text += (text.empty() ? "" : ", ") + Counted(count, table);
    }
    return text.empty() ? "nothing" : text;
}

Result<std::string> ReadWhole(const std::filesystem::path& path)
{
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error)) {
        return Status::Error(path.string() +
                             (std::filesystem::exists(path, error) ? " is not a file" : " does not exist"));
    }
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return Status::Error("cannot read " + path.string());
    // In pieces, so that no more than one piece past the limit is ever held.
    std::string bytes;
    char piece[1 << 16];
    while (in.read(piece, sizeof piece) || in.gcount() > 0) {
        bytes.append(piece, static_cast<std::size_t>(in.gcount()));
        if (bytes.size() > kLargestImport) {
            return Status::Error(path.string() + " is larger than " + std::to_string(kLargestImport >> 20) +
                                 " MiB; nothing was imported");
        }
    }
    if (in.bad())
        return Status::Error("cannot read " + path.string());
    return bytes;
}

// The files an import reads: the one named, or those of an export's folder
// in table order, vehicles first, so that every row finds its vehicle.
Result<std::vector<std::filesystem::path>> FilesToRead(const std::filesystem::path& from)
{
    std::error_code error;
    if (!std::filesystem::is_directory(from, error))
        return std::vector<std::filesystem::path>{from};
    std::vector<std::filesystem::path> files;
    for (const TableColumns& table : AllTableColumns()) {
        const std::filesystem::path file = from / table.file;
        if (std::filesystem::exists(file, error))
            files.push_back(file);
    }
    if (files.empty())
        return Status::Error(from.string() + " holds none of the files an export writes");
    return files;
}

// The warnings and refusals of a file, in the order of its lines.
void ShowNotices(std::ostream& err, const std::string& file, const FileReading& reading)
{
    std::vector<Notice> notices = reading.warnings;
    for (const Notice& refused : reading.refused)
        notices.push_back({refused.line, "refused: " + refused.text});
    std::stable_sort(notices.begin(), notices.end(), [](const Notice& a, const Notice& b) { return a.line < b.line; });
    for (std::size_t i = 0; i < notices.size() && i < kMostNoticesShown; ++i) {
        err << "vantorel: " << file << ": line " << notices[i].line << ": " << notices[i].text << '\n';
    }
    if (notices.size() > kMostNoticesShown) {
        err << "vantorel: " << file << ": and " << notices.size() - kMostNoticesShown << " more like these\n";
    }
}

}  // namespace

int RunExport(const ExportRequest& request, std::ostream& out, std::ostream& err)
{
    // Read beside a running program; a store that is not there is not made.
    StoreOpenOptions open;
    open.lock = StoreOpenOptions::Lock::None;
    open.create = false;
    open.accept_shared_folder = request.accept_shared_folder;
    Result<ObjectStore> store = OpenProgramStore(request.store, open);
    if (!store) {
        err << "vantorel: " << store.message() << '\n';
        return 1;
    }
    ExportSettings settings;
    settings.folder = request.folder;
    settings.vehicle_key = KeyOf(request.vehicle_key);
    settings.force = request.force;
    Result<ExportCounts> counts = ExportStore(*store, settings);
    if (!counts) {
        err << "vantorel: " << counts.message() << '\n';
        return 1;
    }
    for (const TableColumns& table : AllTableColumns()) {
        out << "wrote " << (request.folder / table.file).string() << ": "
            << Counted(counts->written[static_cast<std::size_t>(table.table)], table) << '\n';
    }
    // Told as --dump tells them: an export made to move house must not lose
    // a record unnoticed.
    for (const DamagedRecord& record : counts->damaged) {
        err << "vantorel: damaged record left out of the export: table "
            << ToUtf8(record.table_name) << ", record " << record.record << ", "
            << record.bytes << " bytes\n";
    }
    if (!counts->damaged.empty()) {
        err << "vantorel: " << counts->damaged.size() << " damaged records; --dump --raw-damaged writes their bytes\n";
        return 1;
    }
    return 0;
}

int RunImport(const ImportRequest& request, std::ostream& out, std::ostream& err)
{
    ReadOptions options;
    if (request.date_order == "mdy")
        options.date_order = DateOrder::MonthDayYear;
    if (request.date_order == "dmy")
        options.date_order = DateOrder::DayMonthYear;
    if (request.date_order == "ymd")
        options.date_order = DateOrder::YearMonthDay;

    Result<std::vector<std::filesystem::path>> paths = FilesToRead(request.from);
    if (!paths) {
        err << "vantorel: " << paths.message() << '\n';
        return 1;
    }
    std::vector<ReadFile> files;
    std::size_t rows = 0, cut = 0, refused = 0;
    for (const std::filesystem::path& path : *paths) {
        Result<std::string> bytes = ReadWhole(path);
        if (!bytes) {
            err << "vantorel: " << bytes.message() << '\n';
            return 1;
        }
        options.file_name = path.filename().string();
        Result<FileReading> reading = ReadExchangeFile(*bytes, options);
        if (!reading) {
            err << "vantorel: " << path.string() << ": " << reading.message() << "; nothing was imported\n";
            return 1;
        }
        ShowNotices(err, path.string(), *reading);
        out << "read " << path.string() << " as " << reading->format << '\n';
        rows += reading->rows;
        cut += reading->rows_cut;
        refused += reading->refused.size();
        files.push_back({path.string(), std::move(*reading)});
    }

    const auto summary = [&](const std::string& added) {
        out << "rows read: " << rows << '\n'
            << (request.dry_run ? "would add: " : "added: ") << added << '\n'
            << "rows cut: " << cut << '\n'
            << "rows refused: " << refused << '\n';
    };
    if (refused > 0) {
        summary("nothing");
        err << "vantorel: nothing was imported: " << refused << (refused == 1 ? " row was" : " rows were")
            << " refused\n";
        return 1;
    }

    // A dry run makes no store: one that is not there yet is stood in for
    // by an empty one of its own, removed again.
    std::filesystem::path store_path = request.store;
    std::optional<std::filesystem::path> stand_in;
    std::error_code error;
    if (request.dry_run && !std::filesystem::exists(request.store, error)) {
        std::string pattern = (std::filesystem::temp_directory_path(error) / "vantorel-dry-run-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) {
            err << "vantorel: cannot make a folder for the dry run: " << std::strerror(errno) << '\n';
            return 1;
        }
        stand_in = pattern;
        store_path = *stand_in / "store.db";
    }
    struct RemoveStandIn {
        const std::optional<std::filesystem::path>& folder;
        ~RemoveStandIn()
        {
            std::error_code ignored;
            if (folder)
                std::filesystem::remove_all(*folder, ignored);
        }
    } remove_stand_in{stand_in};

    StoreOpenOptions open;
    open.accept_shared_folder = request.accept_shared_folder;
    Result<ObjectStore> store = OpenProgramStore(store_path, open);
    if (!store) {
        err << "vantorel: " << store.message() << '\n';
        return 1;
    }
    RecordStore records(std::move(*store));
    ImportSettings settings;
    settings.vehicle_key = KeyOf(request.vehicle_key);
    settings.now = Now();
    settings.dry_run = request.dry_run;
    Result<ImportCounts> counts = AddToStore(records, files, settings);
    if (!counts) {
        summary("nothing");
        err << "vantorel: " << counts.message() << "; nothing was imported\n";
        return 1;
    }
    summary(PerTable(counts->added));
    return 0;
}

}  // namespace vantorel::exchange
