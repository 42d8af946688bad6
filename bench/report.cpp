/*
 * Turns the figures of a finished benchmark run into a Markdown report on the stream it is given.
 * PrintReport calls the section printers in their order on the page; they reduce the raw
 * repetitions to medians through SampleOf, Median and SpreadOf at the moment of printing, so the
 * run's figures stay untouched. YardstickOf links an action to the direct scans of its passes, and
 * from it come the ratios, the per-record costs and the choice of which actions count as
 * scan-bound. ChecksOf holds the figures of the largest stores against the limits below. The load
 * and core helpers at the end also serve callers outside the report.
 */
#include "bench/report.h"

#include "bench/plan.h"

#include <QtGlobal>
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <optional>
#include <string>

namespace bench {

using vantorel::TableId;

namespace {

// Limits for ChecksOf. The target texts there spell these numbers out, so a changed limit needs
// its text changed as well.
constexpr double kFrameMs = 16;
constexpr double kScanRatio = 1.2;
constexpr double kSaveMs = 33;
constexpr double kVehicleMs = 100;
constexpr double kStartUpMs = 200;
constexpr double kMemoryMB = 20;
// Per-record cost at the largest size against the middle one: more than
// this is worse than linear growth (and not noise).
constexpr double kLinearSlack = 1.2;
// Fewer rows than this in an action's passes: its time is not scan-bound.
constexpr long kScanBoundRows = 1000;

// The format must hold one conversion for a double and nothing else that reads an argument. Text
// beyond 63 characters is cut off by snprintf.
std::string Format(const char* format, double value)
{
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

std::string Ms(double value)
{
    // Keeps small times readable without false precision in large ones: 9.87 prints as 9.87, but
    // 12.34 as 12.3.
    return Format(value < 10 ? "%.2f" : "%.1f", value);
}

std::string TableName(TableId table)
{
    const std::u16string_view name = vantorel::Describe(table).name;
    // Narrows each UTF-16 unit to one char, which keeps a name intact only while it is plain
    // ASCII.
    return std::string(name.begin(), name.end());
}

// Returns what follows the first colon of the first line that starts with the prefix, without its
// leading blanks. A matching line without a colon comes back whole; a file that cannot be opened,
// or holds no such line, gives "unknown".
std::string FirstLineOf(const char* file, const std::string& prefix)
{
    std::ifstream in(file);
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind(prefix, 0) == 0) {
            const std::size_t colon = line.find(':');
            std::string value = colon == std::string::npos ? line : line.substr(colon + 1);
            // When only blanks follow the colon, find_first_not_of gives npos and erase removes
            // them all, so the value is empty.
            value.erase(0, value.find_first_not_of(" \t"));
            return value;
        }
    }
    return "unknown";
}

// A table that was not scanned counts as 0 ms: it adds nothing to a sum in YardstickOf, and
// PrintScans tests for it before dividing.
double Median(const std::map<TableId, std::vector<double>>& scans, TableId table)
{
    auto found = scans.find(table);
    return found == scans.end() ? 0 : SpreadOf(found->second).median;
}

// A table missing from the counts reads as 0 rows, the same as an empty one.
int RowsOf(const StoreRun& run, TableId table)
{
    auto found = run.rows.find(table);
    return found == run.rows.end() ? 0 : found->second;
}

// The direct scans of every pass an action makes, and the rows they read.
struct Yardstick {
    double ms = 0;
    long rows = 0;
};

// Adds the median scan of each pass. A table listed twice among the passes counts twice, in time
// and in rows: two passes over 10,000 rows at 4 ms each give 8 ms and 20,000 rows.
Yardstick YardstickOf(const StoreRun& run, const ActionInfo& action)
{
    Yardstick yardstick;
    for (TableId table : action.passes) {
        yardstick.ms += Median(run.directScan, table);
        yardstick.rows += RowsOf(run, table);
    }
    return yardstick;
}

// The pointer leads into the storage behind Actions() and is no copy; it is null when no action
// has that sample.
const ActionInfo* ActionNamed(const QString& sample)
{
    for (const ActionInfo& action : Actions())
        if (action.sample == sample)
            return &action;
    return nullptr;
}

// An absent sample and one with an empty list both give nullopt, so a Spread that does come back
// rests on at least one repetition.
std::optional<Spread> SampleOf(const StoreRun& run, const QString& sample)
{
    auto found = run.samples.find(sample);
    if (found == run.samples.end() || found->second.empty())
        return std::nullopt;
    return SpreadOf(found->second);
}

double MiB(long kib)
{
    return kib / 1024.0;
}
// Decimal megabytes, the unit also used for file sizes: 1,000 KiB is 1.024 MB, but 0.98 MiB.
double MB(long kib)
{
    return kib * 1024.0 / 1e6;
}

void PrintMachine(std::ostream& out, const RunFigures& figures)
{
    out << "## Machine\n\n"
        << "- CPU: " << FirstLineOf("/proc/cpuinfo", "model name") << ", " << sysconf(_SC_NPROCESSORS_ONLN)
        << " processors (nproc)\n"
        << "- Memory: " << FirstLineOf("/proc/meminfo", "MemTotal") << "\n"
        << "- Qt " << qVersion() << " (offscreen platform), SQLite " << sqlite3_libversion() << "\n"
        << "- Load average (1, 5, 15 min) before the run: " << figures.loadBefore << "; after it: " << figures.loadAfter
        << "\n\n";
}

void PrintStores(std::ostream& out, const RunFigures& figures)
{
    out << "## Stores\n\n"
        << "Records per log table x vehicles that own them. Every vehicle but the renamed one has a key-dates "
           "record; the renamed one has exactly "
        << kRenameChildren << " log entries.\n\n"
        << "| store | vehicles | key dates | file (MB) | made in (s) |\n|---|---:|---:|---:|---:|\n";
    for (const StoreRun& run : figures.stores) {
        out << "| " << run.shape.Name() << " | " << RowsOf(run, TableId::Vehicle) << " | "
            << RowsOf(run, TableId::Keydates) << " | " << Format("%.1f", run.fileBytes / 1e6) << " | "
            << Format("%.1f", run.makeSeconds) << " |\n";
    }
    out << '\n';
}

void PrintScans(std::ostream& out, const StoreRun& run)
{
    out << "| table | rows | direct scan (ms) | us/row | store read as the screens read it, no screen (ms) | store / "
           "direct |\n"
        << "|---|---:|---:|---:|---:|---:|\n";
    // The rows follow the tables of directScan, so a table that has only store times does not
    // appear.
    for (const auto& [table, values] : run.directScan) {
        const double direct = SpreadOf(values).median;
        const double store = Median(run.storeScan, table);
        const int rows = RowsOf(run, table);
        // A table without rows, or with a scan of 0 ms, prints 0 instead of dividing by it. A scan
        // of 5 ms over 10,000 rows gives 0.500 us per row.
        out << "| " << TableName(table) << " | " << rows << " | " << Ms(direct) << " | "
            << Format("%.3f", rows ? direct * 1000 / rows : 0) << " | " << Ms(store) << " | "
            << Format("%.2f", direct > 0 ? store / direct : 0) << " |\n";
    }
    out << '\n';
}

// Clear's floor: the floor vehicle's Clear plus what Clear's own deletes
// take beyond the floor's one delete, each with no screen; none without
// those samples.
std::optional<double> ClearFloor(const StoreRun& run)
{
    const std::optional<Spread> floor = SampleOf(run, FloorOf("clear"));
    const std::optional<Spread> deletes = SampleOf(run, kSampleClearDeletes);
    const std::optional<Spread> floorDeletes = SampleOf(run, FloorOf(kSampleClearDeletes));
    if (!floor || !deletes || !floorDeletes)
        return std::nullopt;
    // The floor Clear already contains the delete of its one entry, so only the surplus is added.
    // The lower bound of 0 keeps noise from pulling the floor down: 12 + (7 - 2) gives 17 ms,
    // while 12 + (1.8 - 2) stays at 12 ms.
    return floor->median + std::max(0.0, deletes->median - floorDeletes->median);
}

// The other program's figures beside this one's, taken in turns on the same
// store. Clear's floor for both is each one's floor Clear plus what Clear's
// deletes alone take beyond the floor's (timed by this bench only).
void PrintBeside(std::ostream& out, const StoreRun& run)
{
    // Without a second program in the run, this section leaves no trace in the report.
    if (!run.beside)
        return;
    const StoreRun& before = *run.beside;
    out << "Beside the code before, in turns on fresh copies of this store:";
    for (const std::string& turn : run.turns)
        out << ' ' << turn << ';';
    out << "\n\n| action | before (median) | now (median) | now / before | before x floor | now x floor |\n"
        << "|---|---:|---:|---:|---:|---:|\n";
    const std::optional<double> clearFloor = ClearFloor(run);
    // ClearFloor has a value only if the floor Clear was sampled, so SampleOf cannot come back
    // empty here. Taking that floor off again leaves the surplus of the deletes alone, which can
    // then be added to either program's own floor.
    const double extra = clearFloor ? *clearFloor - SampleOf(run, FloorOf("clear"))->median : 0;
    // Each program is held against its own floor, taken from the run passed as `of`. For Clear, a
    // median of 30 ms over a floor of 12 ms with a surplus of 3 ms gives 30 / 15 = 2.00. A run
    // without the floor sample shows a dash.
    auto multiple = [&](const StoreRun& of, const ActionInfo& action, double median) -> std::string {
        const std::optional<Spread> floor = SampleOf(of, FloorOf(action.sample));
        if (!floor)
            return "-";
        return Format("%.2f", median / (floor->median + (action.sample == "clear" ? extra : 0)));
    };
    for (const ActionInfo& action : Actions()) {
        const std::optional<Spread> now = SampleOf(run, action.sample);
        const std::optional<Spread> then = SampleOf(before, action.sample);
        // A row compares two medians, so an action that either program did not time is left out.
        if (!now || !then)
            continue;
        out << "| " << action.sample.toStdString() << " | " << Ms(then->median) << " | " << Ms(now->median) << " | "
            << Format("%.2f", now->median / then->median) << " | " << multiple(before, action, then->median) << " | "
            << multiple(run, action, now->median) << " |\n";
    }
    if (!run.startUpFromExec.empty() && !before.startUpFromExec.empty()) {
        // This start-up is counted from the process's start, unlike the "start-up" sample among
        // the actions. It has no floor, hence the two blank cells at the end of its row.
        const double now = SpreadOf(run.startUpFromExec).median, then = SpreadOf(before.startUpFromExec).median;
        out << "| start-up, from the process's start | " << Ms(then) << " | " << Ms(now) << " | "
            << Format("%.2f", now / then) << " | | |\n";
    }
    out << "\nPeak memory of every screen once: " << Format("%.1f", MiB(before.tour.peakKiB)) << " MiB before, "
        << Format("%.1f", MiB(run.tour.peakKiB)) << " MiB now; the file " << Format("%.1f", before.fileBytes / 1e6)
        << " MB before, " << Format("%.1f", run.fileBytes / 1e6) << " MB now.\n\n";
}

void PrintActions(std::ostream& out, const StoreRun& run)
{
    out << "| action | min | median | max | floor (median) | x floor | direct scans of its passes | ratio | us per "
           "record read |\n"
        << "|---|---:|---:|---:|---:|---:|---:|---:|---:|\n";
    for (const ActionInfo& action : Actions()) {
        const std::optional<Spread> spread = SampleOf(run, action.sample);
        if (!spread)
            continue;
        // Taken from this store's own scans, so the ratio compares an action with the same rows on
        // the same store.
        const Yardstick yardstick = YardstickOf(run, action);
        out << "| " << action.sample.toStdString() << " | " << Ms(spread->min) << " | " << Ms(spread->median) << " | "
            << Ms(spread->max) << " | ";
        // Clear uses the floor that includes its deletes. If a sample for that is missing, it
        // falls through to the plain floor like the other actions, and to dashes when there is
        // none either.
        const std::optional<double> clearFloor = action.sample == "clear" ? ClearFloor(run) : std::nullopt;
        if (clearFloor)
            out << Ms(*clearFloor) << " (its deletes' own) | " << Format("%.2f", spread->median / *clearFloor) << " | ";
        else if (const std::optional<Spread> floor = SampleOf(run, FloorOf(action.sample)))
            out << Ms(floor->median) << " | " << Format("%.2f", spread->median / floor->median) << " | ";
        else
            out << "- | - | ";
        // The scan time is printed for any number of rows; the two cells after it need
        // kScanBoundRows. An action of 30 ms with scans of 10 ms over 20,000 rows shows a ratio of
        // 3.0 and 1.500 us per record.
        out << Ms(yardstick.ms) << " (" << action.passes.size() << " passes) | ";
        // Over a few hundred rows the scan is not what the action waits for.
        if (yardstick.rows >= kScanBoundRows)
            out << Format("%.1f", spread->median / yardstick.ms) << " | "
                << Format("%.3f", spread->median * 1000 / static_cast<double>(yardstick.rows)) << " |\n";
        else
            out << "- | - |\n";
    }
    if (!run.startUpFromExec.empty()) {
        const Spread exec = SpreadOf(run.startUpFromExec);
        out << "| start-up, from the process's start | " << Ms(exec.min) << " | " << Ms(exec.median) << " | "
            << Ms(exec.max) << " | | | | | |\n";
    }
    out << '\n';
}

// Per-record cost of a few actions across the sizes, for one number of owners.
void PrintGrowth(std::ostream& out, const RunFigures& figures, int owners)
{
    // Pointers into figures.stores, which does not change while they are in use. The columns keep
    // the order of that list, as nothing here sorts them by size.
    std::vector<const StoreRun*> runs;
    for (const StoreRun& run : figures.stores)
        if (run.shape.owners == owners && !run.shape.AllTablesFull())
            runs.push_back(&run);
    // One size alone shows no growth, so the whole table is dropped, its heading included.
    if (runs.size() < 2)
        return;
    out << "Log entries owned by " << owners << " vehicles (us per record read; ms in brackets):\n\n| action |";
    for (const StoreRun* run : runs)
        out << ' ' << run->shape.records << " |";
    out << "\n|---|";
    for (std::size_t i = 0; i < runs.size(); ++i)
        out << "---:|";
    out << '\n';
    // The scan of this table opens the rows as a reference: an action whose cost per record rises
    // no more than the scan's grows with the reading itself.
    const TableId repair = TableId::Repair;
    out << "| direct scan of " << TableName(repair) << " |";
    for (const StoreRun* run : runs) {
        const double ms = Median(run->directScan, repair);
        out << ' ' << Format("%.3f", ms * 1000 / RowsOf(*run, repair)) << " (" << Ms(ms) << ") |";
    }
    out << '\n';
    for (const ActionInfo& action : Actions()) {
        out << "| " << action.sample.toStdString() << " |";
        for (const StoreRun* run : runs) {
            const std::optional<Spread> spread = SampleOf(*run, action.sample);
            const Yardstick yardstick = YardstickOf(*run, action);
            if (!spread || yardstick.rows < kScanBoundRows) {
                // An empty cell, not a skipped one, keeps the later sizes under their own
                // headings.
                out << " |";
                continue;
            }
            out << ' ' << Format("%.3f", spread->median * 1000 / static_cast<double>(yardstick.rows)) << " ("
                << Ms(spread->median) << ") |";
        }
        out << '\n';
    }
    out << '\n';
}

void PrintMemory(std::ostream& out, const RunFigures& figures)
{
    // The peak with no records to load. Taking it off a store's peak leaves what the records add
    // to the program's own memory.
    const long empty = figures.emptyStore.peakKiB;
    out << "## Memory\n\n"
        << "Peak resident memory (VmHWM) of a process that starts the program and opens every screen once "
           "(the five logs, the key dates and the profile of the vehicle whose logs are largest); the empty "
           "store's process starts the program only, as there is nothing to open.\n\n"
        << "| store | peak (MiB) | above the empty store (MB) | peak of the timed run (MiB) |\n"
        << "|---|---:|---:|---:|\n"
        << "| empty | " << Format("%.1f", MiB(empty)) << " | | |\n";
    for (const StoreRun& run : figures.stores) {
        out << "| " << run.shape.Name() << " | " << Format("%.1f", MiB(run.tour.peakKiB)) << " | "
            << Format("%.1f", MB(run.tour.peakKiB - empty)) << " | " << Format("%.1f", MiB(run.measured.peakKiB))
            << " |\n";
    }
    out << '\n';
}

// One target with its verdict. The figure is already formatted with its unit, so PrintTargets can
// print measures of different kinds the same way.
struct Check {
    std::string what;
    std::string figure;
    bool met;
};

// Lists the targets in the order they are printed. The figures of the whole run are needed for two
// of them: the empty store's peak, and the middle-sized store that growth is measured from.
std::vector<Check> ChecksOf(const StoreRun& run, const RunFigures& figures)
{
    std::vector<Check> checks;
    // Opening a log list: every opening of the five kinds together, against
    // the direct scans of their tables.
    std::vector<double> openings;
    double scans = 0;
    int kinds = 0;
    for (const ActionInfo& action : Actions()) {
        // The log lists are picked out by the wording of their samples, so a renamed sample would
        // silently drop out of this check.
        if (!action.sample.startsWith("open ") || !action.sample.endsWith(" list"))
            continue;
        auto found = run.samples.find(action.sample);
        if (found == run.samples.end())
            continue;
        // Pools the single openings instead of the kinds' medians, so a kind with more repetitions
        // weighs more.
        openings.insert(openings.end(), found->second.begin(), found->second.end());
        scans += YardstickOf(run, action).ms;
        ++kinds;
    }
    const double opening = SpreadOf(openings).median;
    // The pooled median is one opening, so it is set against the mean scan of one kind: scans of
    // 50 ms in total over five kinds make 10 ms, and an opening of 11 ms gives 1.1 x. Without
    // scans the ratio is 0.
    const double ratio = kinds > 0 && scans > 0 ? opening / (scans / kinds) : 0;
    checks.push_back({"opening a log list within 16 ms (median of the five kinds' openings)", Ms(opening) + " ms",
                      opening <= kFrameMs});
    checks.push_back(
        {"opening a log list within 1.2 x the direct scan", Format("%.1f", ratio) + " x", ratio <= kScanRatio});
    auto median = [&](const QString& sample) { return SampleOf(run, sample).value_or(Spread{}).median; };
    const double save = median("save new entry");
    checks.push_back({"saving a new entry within 33 ms", Ms(save) + " ms", save <= kSaveMs});
    const double remove = median("delete vehicle");
    checks.push_back(
        {"deleting a vehicle with all its records within 100 ms", Ms(remove) + " ms", remove <= kVehicleMs});
    const double rename = median("rename vehicle");
    checks.push_back(
        {"renaming a vehicle with 1,000 child records within 100 ms", Ms(rename) + " ms", rename <= kVehicleMs});
    const double start = median("start-up");
    checks.push_back({"start-up to the vehicle list within 200 ms", Ms(start) + " ms", start <= kStartUpMs});
    if (run.shape.AllTablesFull()) {
        // The difference is taken in KiB and then converted: 80,000 against 60,000 KiB is 20.48
        // MB, just over the limit.
        const double above = MB(run.tour.peakKiB - figures.emptyStore.peakKiB);
        checks.push_back({"peak memory no more than 20 MB above the empty store", Format("%.1f", above) + " MB",
                          above <= kMemoryMB});
    }
    // Growth: the per-record cost of opening the repair list against the
    // middle size with the same owners, each as a multiple of its own direct
    // scan, so that the machine's speed, which drifts between processes,
    // drops out.
    for (const StoreRun& middle : figures.stores) {
        // Only a store of 10,000 records with the same number of owners is a fair base, since a
        // different number would change how many entries each vehicle's list holds.
        if (middle.shape.owners != run.shape.owners || middle.shape.records != 10000 || run.shape.AllTablesFull())
            continue;
        // Used below without a test for null, so Actions() must keep an action with exactly this
        // sample.
        const ActionInfo* open = ActionNamed("open Repair list");
        const std::optional<Spread> large = SampleOf(run, open->sample);
        const std::optional<Spread> small = SampleOf(middle, open->sample);
        const double largeScan = YardstickOf(run, *open).ms;
        const double smallScan = YardstickOf(middle, *open).ms;
        if (!large || !small || largeScan <= 0 || smallScan <= 0)
            continue;
        const double perLarge = large->median / run.shape.records;
        const double perSmall = small->median / middle.shape.records;
        // The costs per record are for the reader; the verdict rests on the multiples of the scan
        // alone. With 1.8 x at the middle size the limit is 2.16 x, so 2.0 x is met and 2.2 x is
        // missed.
        checks.push_back({"cost grows no worse than linearly (open Repair list per record, 32,767 against 10,000; "
                          "and as a multiple of the direct scan)",
                          Format("%.3f", perLarge * 1000) + " us against " + Format("%.3f", perSmall * 1000) + " us; " +
                              Format("%.1f", large->median / largeScan) + " x against " +
                              Format("%.1f", small->median / smallScan) + " x",
                          large->median / largeScan <= small->median / smallScan * kLinearSlack});
    }
    return checks;
}

void PrintTargets(std::ostream& out, const RunFigures& figures)
{
    out << "## Targets at " << kLargestTable << " records per table\n\n";
    for (const StoreRun& run : figures.stores) {
        // The limits are meant for the largest size only; smaller stores appear in the later
        // sections without a verdict.
        if (run.shape.records != kLargestTable)
            continue;
        out << "Store " << run.shape.Name() << ":\n\n| target | figure | |\n|---|---|---|\n";
        for (const Check& check : ChecksOf(run, figures))
            out << "| " << check.what << " | " << check.figure << " | " << (check.met ? "met" : "MISSED") << " |\n";
        out << '\n';
    }
}

}  // namespace

// If the file cannot be read, the values keep their zeros and the text is "0.00, 0.00, 0.00".
std::string LoadAverage()
{
    std::ifstream in("/proc/loadavg");
    double one = 0, five = 0, fifteen = 0;
    in >> one >> five >> fifteen;
    return Format("%.2f", one) + ", " + Format("%.2f", five) + ", " + Format("%.2f", fifteen);
}

// Gives 0 when the load cannot be read, which a caller cannot tell from an idle machine.
double LoadNow()
{
    std::ifstream in("/proc/loadavg");
    double one = 0;
    in >> one;
    return one;
}

int Cores()
{
    // sysconf returns -1 when it cannot tell; the lower bound turns that into one core.
    return static_cast<int>(std::max(1L, sysconf(_SC_NPROCESSORS_ONLN)));
}

// Sorts its own copy, so the caller's repetitions keep their order. An even count takes the mean
// of the middle two: 4, 1, 3, 2 gives min 1, median 2.5, max 4. An empty list gives zeros.
Spread SpreadOf(std::vector<double> values)
{
    if (values.empty())
        return {};
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    const double median = n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
    return {values.front(), median, values.back()};
}

void PrintReport(std::ostream& out, const RunFigures& figures)
{
    PrintMachine(out, figures);
    out << "Store format " << figures.format
        << (figures.format < vantorel::kStoreFormat ? " (the earlier format, without indexes)" : "") << ".\n\n";
    out << "Each action ran " << figures.repeats
        << " times after one run that is not counted; times in milliseconds from the input event (the button "
           "press) to the program at rest, painting included. A pass is one whole-table read the action makes by "
           "design; its yardstick is a direct SQLite scan of the same rows, taken between the rounds of the "
           "actions (median), as is the store's own read with no screen. The whole run took "
        << Format("%.0f", figures.seconds) << " s.\n\n";
    PrintStores(out, figures);
    PrintTargets(out, figures);
    out << "## Every store\n\n";
    for (const StoreRun& run : figures.stores) {
        out << "### " << run.shape.Name() << "\n\n";
        // The higher of the two loads decides, so work that began or ended during the timing still
        // marks the store: 6.0 to 9.5 on 8 cores is loaded.
        const bool loaded = std::max(run.loadBefore, run.loadAfter) > Cores();
        out << "Load average while timed: " << Format("%.1f", run.loadBefore) << " to " << Format("%.1f", run.loadAfter)
            << " on " << Cores() << " cores"
            << (loaded ? " (LOADED: above the number of cores, these figures say little)" : "") << ".\n\n";
        PrintBeside(out, run);
        PrintActions(out, run);
        PrintScans(out, run);
    }
    out << "## Cost per record by size\n\n";
    // The owner counts must match those of the stores' shapes; a count with fewer than two sizes
    // prints nothing.
    PrintGrowth(out, figures, 10);
    PrintGrowth(out, figures, 1000);
    PrintMemory(out, figures);
}

}  // namespace bench
