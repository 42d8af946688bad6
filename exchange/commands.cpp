#include "exchange/commands.h"

#include "exchange/columns.h"
#include "exchange/export.h"
#include "exchange/import.h"
#include "exchange/text.h"
#include "exchange/values.h"

#include "schema/fields.h"

#include "store/object_store.h"
#include "store/record_store.h"
#include "store/sqlite.h"

#include <sqlite3.h>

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

// The warnings and refusals, in the order of their files and lines.
void ShowNotices(std::ostream& err, const ImportSummary& summary)
{
    std::vector<ImportNotice> notices = summary.warnings;
    notices.insert(notices.end(), summary.refusals.begin(), summary.refusals.end());
    std::stable_sort(notices.begin(), notices.end(), [](const ImportNotice& a, const ImportNotice& b) {
        return a.file != b.file ? false : a.line < b.line;
    });
    for (std::size_t i = 0; i < notices.size() && i < kMostNoticesShown; ++i) {
        err << "vantorel: " << notices[i].file << ": ";
        if (notices[i].line > 0)
            err << "line " << notices[i].line << ": ";
        err << notices[i].text << '\n';
    }
    const std::size_t all = summary.warning_count + summary.rows_refused;
    if (all > std::min(notices.size(), kMostNoticesShown))
        err << "vantorel: and " << all - std::min(notices.size(), kMostNoticesShown) << " more like these\n";
}

std::string Names(const std::vector<std::u16string>& names)
{
    std::string text;
    for (const std::u16string& name : names)
        text += (text.empty() ? "" : ", ") + ("\"" + ToUtf8(name) + "\"");
    return text;
}

void ShowSummary(std::ostream& out, const ImportSummary& summary, bool dry_run)
{
    std::size_t rows = 0;
    for (const ImportedFile& file : summary.files) {
        out << "read " << file.name << " as " << file.format;
        if (file.encoding != "UTF-8")
            out << " (" << file.encoding << ")";
        out << '\n';
        rows += file.rows;
    }
    const bool added = summary.written || (dry_run && summary.rows_refused == 0);
    out << "rows read: " << rows << '\n'
        << (dry_run ? "would add: " : "added: ") << (added ? PerTable(summary.added) : "nothing") << '\n'
        << "already there: " << PerTable(summary.already_there) << '\n'
        << "rows cut: " << summary.rows_cut << '\n'
        << "rows refused: " << summary.rows_refused << '\n';
    if (added && !summary.vehicles_made.empty())
        out << (dry_run ? "vehicles it would make: " : "vehicles made: ") << Names(summary.vehicles_made) << '\n';
    if (!summary.vehicles_matched.empty())
        out << "vehicles found: " << Names(summary.vehicles_matched) << '\n';
    if (!summary.unit_assumed.empty())
        out << "fuel unit taken: " << ToUtf8(summary.unit_assumed) << " (the file does not say; --volume-unit)\n";
    if (!summary.distance_unit.empty())
        out << "distance unit of the file: " << summary.distance_unit << '\n';
}

// The folders of `path` that are not there yet, the outermost first.
std::optional<std::filesystem::path> FirstMissingFolder(const std::filesystem::path& path)
{
    std::error_code error;
    std::optional<std::filesystem::path> missing;
    for (std::filesystem::path folder = std::filesystem::absolute(path, error).parent_path();
         !folder.empty() && !std::filesystem::exists(folder, error); folder = folder.parent_path()) {
        missing = folder;
        if (folder == folder.parent_path())
            break;
    }
    return missing;
}

// A store the import made, and the folders it made for it, taken away
// again when the import does not go through.
class NewStore {
public:
    explicit NewStore(const std::filesystem::path& path) : path_(path)
    {
        std::error_code error;
        is_new_ = !std::filesystem::exists(std::filesystem::symlink_status(path, error));
        if (is_new_)
            folder_ = FirstMissingFolder(path);
    }
    void Keep() { is_new_ = false; }
    ~NewStore()
    {
        if (!is_new_)
            return;
        std::error_code ignored;
        for (const char* side : {"", "-wal", "-shm", "-journal"})
            std::filesystem::remove(path_.string() + side, ignored);
        if (folder_)
            std::filesystem::remove_all(*folder_, ignored);
    }

private:
    std::filesystem::path path_;
    bool is_new_ = false;
    std::optional<std::filesystem::path> folder_;
};

// A private folder for a dry run, taken away at its end.
class DryRunFolder {
public:
    Status Make()
    {
        std::error_code error;
        std::string pattern = (std::filesystem::temp_directory_path(error) / "vantorel-dry-run-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr)
            return Status::Error(std::string("cannot make a folder for the dry run: ") + std::strerror(errno));
        folder_ = pattern;
        return Status::Ok();
    }
    std::filesystem::path store() const { return *folder_ / "store.db"; }
    ~DryRunFolder()
    {
        std::error_code ignored;
        if (folder_)
            std::filesystem::remove_all(*folder_, ignored);
    }

private:
    std::optional<std::filesystem::path> folder_;
};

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
    return 0;
}

int RunImport(const ImportRequest& request, std::ostream& out, std::ostream& err)
{
    ImportOptions options;
    if (request.date_order == "mdy")
        options.date_order = DateOrder::MonthDayYear;
    if (request.date_order == "dmy")
        options.date_order = DateOrder::DayMonthYear;
    if (request.date_order == "ymd")
        options.date_order = DateOrder::YearMonthDay;
    if (request.log == "repairs")
        options.log = LogChoice::Repairs;
    if (request.log == "maintenance")
        options.log = LogChoice::Maintenance;
    if (request.log == "expenses")
        options.log = LogChoice::Expenses;
    if (!request.encoding.empty())
        options.encoding = EncodingNamed(request.encoding);
    if (request.volume_unit == "gallon")
        options.volume_unit = std::u16string(fields::kFuelUnits[0]);
    if (request.volume_unit == "liter")
        options.volume_unit = std::u16string(fields::kFuelUnits[1]);
    options.vehicle_key = KeyOf(request.vehicle_key);
    options.dry_run = request.dry_run;

    // A dry run works on a copy of the store, made through SQLite as one
    // snapshot, so that the store itself is never written (nor upgraded)
    // and one that cannot be written can still be previewed; a store that
    // is not there is stood in for by an empty one.
    std::filesystem::path store_path = request.store;
    DryRunFolder dry_run;
    std::optional<NewStore> new_store;
    std::error_code error;
    if (request.dry_run) {
        if (Status made = dry_run.Make(); !made) {
            err << "vantorel: " << made.message() << '\n';
            return 1;
        }
        if (std::filesystem::exists(request.store, error)) {
            // The checks a store's opening makes, without writing it.
            StoreOpenOptions check;
            check.lock = StoreOpenOptions::Lock::None;
            check.create = false;
            check.accept_shared_folder = request.accept_shared_folder;
            Result<ObjectStore> checked = OpenProgramStore(request.store, check);
            if (!checked) {
                err << "vantorel: " << checked.message() << '\n';
                return 1;
            }
            Result<sqlite::Database> original = sqlite::Database::Open(request.store.string(), SQLITE_OPEN_READONLY);
            Status copied = original ? sqlite::CopyDatabase(*original, dry_run.store().string()) : original.status();
            if (!copied) {
                err << "vantorel: " << request.store.string() << ": " << copied.message() << '\n';
                return 1;
            }
        }
        store_path = dry_run.store();
    } else {
        new_store.emplace(request.store);
    }

    StoreOpenOptions open;
    open.accept_shared_folder = request.accept_shared_folder;
    Result<ObjectStore> store = OpenProgramStore(store_path, open);
    if (!store) {
        err << "vantorel: " << store.message() << '\n';
        return 1;
    }
    RecordStore records(std::move(*store));
    Result<ImportSummary> summary = ImportFiles(records, request.from, options);
    if (!summary) {
        err << "vantorel: " << summary.message() << "; nothing was imported\n";
        return 1;
    }
    ShowNotices(err, *summary);
    ShowSummary(out, *summary, request.dry_run);
    if (summary->rows_refused > 0) {
        err << "vantorel: nothing was imported: " << summary->rows_refused
            << (summary->rows_refused == 1 ? " row was" : " rows were") << " refused\n";
        return 1;
    }
    if (new_store)
        new_store->Keep();
    return 0;
}

}  // namespace vantorel::exchange
