/*
 * Carries out an export or import request and turns its outcome into printed lines and an exit
 * code. RunExport opens the store, has ExportStore write the files, then lists them and any
 * damaged records. RunImport translates the request's words into ImportOptions, has the store
 * backed up if the import would change it, imports, and prints notices before the summary. The
 * helpers in between only format counts, names and notices; no state is kept between calls.
 */
#include "exchange/commands.h"

#include "backup/backup.h"

#include "exchange/columns.h"
#include "exchange/export.h"
#include "exchange/import.h"
#include "exchange/text.h"
#include "exchange/values.h"

#include "schema/fields.h"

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

// Keeps a key that was not given apart from one given as an empty string: the first stays nullopt,
// the second becomes an empty but present key.
std::optional<std::u16string> KeyOf(const std::optional<std::string>& key)
{
    if (!key)
        return std::nullopt;
    return Widen(*key);
}

// Only a count of 1 takes the singular: "1 fuel entry", but "0 fuel entries" and "4 fuel entries".
std::string Counted(std::size_t count, const TableColumns& table)
{
    return std::to_string(count) + " " + std::string(count == 1 ? table.singular : table.plural);
}

// "vehicles 1, fuel entries 4", or "nothing".
std::string PerTable(const std::array<std::size_t, kAllTableCount>& counts)
{
    std::string text;
    for (const TableColumns& table : AllTableColumns()) {
        // The counts are indexed by TableId, while the loop sets the order of the words. One
        // vehicle and four fuel entries give "1 vehicle, 4 fuel entries"; tables with a count of 0
        // are passed over.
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
    // The total comes from the summary's counters and not from the list's length, so notices that
    // were counted but not listed are included. With 250 counted and 180 listed, 100 are shown and
    // the last line says 150 more. The comparison also keeps the unsigned subtraction from
    // wrapping.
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
    // A real run has added something only if the summary says it was written; a dry run would add
    // only if no row was refused. Otherwise the counts in `added` are not shown, "nothing" is
    // printed, and the vehicles made are left out too.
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

}  // namespace

int RunExport(const ExportRequest& request, std::ostream& out, std::ostream& err)
{
    // Read beside a running program; a store that is not there is not made.
    Result<ObjectStore> store = OpenProgramStore(request.store, StoreOpenOptions::Beside(request.accept_shared_folder));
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
    for (const TableId written : counts->files) {
        const TableColumns& table = ColumnsOf(written);
        out << "wrote " << (request.folder / table.file).string() << ": "
            << Counted(counts->written[static_cast<std::size_t>(table.table)], table) << '\n';
    }
    // Told as --dump tells them: an export made to move house must not lose
    // a record unnoticed.
    for (const DamagedRecord& record : counts->damaged) {
        err << "vantorel: damaged record left out of the export: table " << ToUtf8(record.table_name) << ", record "
            << record.record << ", " << record.bytes << " bytes\n";
    }
    // The files listed above stay written, yet the exit code is 1, so that a script calling this
    // does not take the export for complete.
    if (!counts->damaged.empty()) {
        err << "vantorel: " << counts->damaged.size() << " damaged records; --dump --raw-damaged writes their bytes\n";
        return 1;
    }
    return 0;
}

namespace {

// A store of an older format is backed up before the import's open upgrades
// it, and one the import adds records to before they are added: the dry run
// tells. A store that is not there yet has nothing to back up.
Status BackUpBeforeImport(const ImportRequest& request, const ImportOptions& options, std::ostream& out)
{
    std::error_code error;
    // A missing file makes file_size set `error`, which is tested after it; an empty file gives 0.
    // Both end here with nothing backed up.
    if (std::filesystem::file_size(request.store, error) == 0 || error)
        return Status::Ok();
    // Comes before the trial import, because the trial goes through the same ImportIntoStore as
    // the real one. A failure here stops the import.
    if (auto before = backup::BackUpIfDue(request.store, false, request.accept_shared_folder, backup::Keep{}); !before)
        return before.status();
    ImportOptions trying = options;
    trying.dry_run = true;
    Result<ImportSummary> would = ImportIntoStore(request.store, request.from, trying, request.accept_shared_folder);
    // A trial that fails is not reported here: the real import runs next and gives its own
    // message. When no table would gain a record, no copy is made.
    if (!would || std::none_of(would->added.begin(), would->added.end(), [](std::size_t n) { return n > 0; }))
        return Status::Ok();
    Result<backup::Taken> taken = backup::BackUpFile(request.store, request.accept_shared_folder, backup::Keep{});
    if (!taken)
        return taken.status();
    out << "backed up the store to " << taken->path.string() << '\n';
    return Status::Ok();
}

}  // namespace

int RunImport(const ImportRequest& request, std::ostream& out, std::ostream& err)
{
    // Each test below only overrides: an empty word leaves the option at the default ImportOptions
    // gives it.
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
    // The unit is stored as the catalogue's own text, the same kFuelUnits the "Unit" column offers
    // as its choices, and not as the word typed on the command line. Index 0 is the gallon and 1
    // the liter.
    if (request.volume_unit == "gallon")
        options.volume_unit = std::u16string(fields::kFuelUnits[0]);
    if (request.volume_unit == "liter")
        options.volume_unit = std::u16string(fields::kFuelUnits[1]);
    options.vehicle_key = KeyOf(request.vehicle_key);
    options.dry_run = request.dry_run;

    // A dry run makes no backup. In a real run a backup that fails ends the command before the
    // import is tried.
    if (!request.dry_run) {
        if (Status backed_up = BackUpBeforeImport(request, options, out); !backed_up) {
            err << "vantorel: " << backed_up.message() << "; nothing was imported\n";
            return 1;
        }
    }
    Result<ImportSummary> summary = ImportIntoStore(request.store, request.from, options, request.accept_shared_folder);
    if (!summary) {
        err << "vantorel: " << summary.message() << "; nothing was imported\n";
        return 1;
    }
    ShowNotices(err, *summary);
    ShowSummary(out, *summary, request.dry_run);
    // A single refused row makes the whole command fail, in a dry run as well. The notices and
    // summary are printed first, so the reasons stand above this line.
    if (summary->rows_refused > 0) {
        err << "vantorel: nothing was imported: " << summary->rows_refused
            << (summary->rows_refused == 1 ? " row was" : " rows were") << " refused\n";
        return 1;
    }
    return 0;
}

}  // namespace vantorel::exchange
