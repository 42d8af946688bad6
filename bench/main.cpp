// vantorel-bench: times real user actions through the real screens on
// stores filled toward the 16-bit limit of the record numbers, against a
// direct SQLite scan of the same rows, and prints the figures as Markdown.
//
//   vantorel-bench [--repeat N] [--dir DIR] [--format 1] [--beside BENCH]
//
// --format 1 makes every store in the earlier format, without the indexes,
// and runs the program on it as it is, for a comparison with the present
// format on the same machine. --beside BENCH times another build's bench
// (the code before a change) on each store too, in turns with this one on
// fresh copies of the same store, and prints the two side by side.
//
// The whole run makes its stores in DIR (a fresh temporary folder by
// default, removed afterwards) and runs each measurement in a fresh process
// of its own, started with one of these, which can also be run by hand:
//
//   --make FILE RECORDS OWNERS VEHICLES   writes a store of that shape
//   --measure FILE [--repeat N]           the yardsticks and the actions
//   --startup FILE                        one start-up
//   --tour FILE [--empty]                 every screen once, then the memory
#include "bench/bench_store.h"
#include "bench/in_program.h"
#include "bench/plan.h"
#include "bench/report.h"
#include "bench/yardstick.h"

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using bench::Clock;
using vantorel::TableId;

namespace {

constexpr int kDefaultRepeats = 11;
constexpr const char* kUsage = "Usage: vantorel-bench [--repeat N] [--dir DIR] [--format 1] [--beside BENCH]\n"
                               "Makes stores of 1,000, 10,000 and 32,767 records per log table, times the\n"
                               "user's actions on each through the real screens, and prints the figures.\n"
                               "--format 1 makes the stores in the earlier store format, without indexes.\n"
                               "--beside BENCH times another build's vantorel-bench in turns with this one.\n";

// Turns of this bench and the one beside it on each store: this, that,
// that, this, so that a drift of the machine's speed falls on both alike.
constexpr int kTurns = 4;

// The store format of the whole run, handed on to every child process.
std::uint32_t gFormat = vantorel::kStoreFormat;

constexpr TableId kAllTables[] = {TableId::Vehicle,  TableId::Fuel, TableId::Repair,  TableId::Maintain,
                                  TableId::Expenses, TableId::Trip, TableId::Keydates};

const bench::StoreShape kShapes[] = {
    {1000, 10, 10},
    {1000, 1000, 1000},
    {10000, 10, 10},
    {10000, 1000, 1000},
    {bench::kLargestTable, 10, 10},
    {bench::kLargestTable, 1000, 1000},
    {bench::kLargestTable, 10, bench::kLargestTable},
};

std::optional<int> ToInt(const char* text)
{
    int value = 0;
    const char* end = text + std::strlen(text);
    auto [at, error] = std::from_chars(text, end, value);
    if (error != std::errc() || at != end)
        return std::nullopt;
    return value;
}

double SecondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// ---- The child processes -------------------------------------------------

void PrintValues(const char* kind, const std::string& name, const std::vector<double>& values)
{
    std::printf("%s\t%s\t", kind, name.c_str());
    for (double value : values)
        std::printf(" %.4f", value);
    std::printf("\n");
}

void PrintSamples(const bench::Samples& samples)
{
    for (const auto& [name, values] : samples)
        PrintValues("sample", name.toStdString(), values);
}

void PrintMemory(const char* kind)
{
    const bench::Memory memory = bench::ResidentMemory();
    std::printf("%s\t%ld\t%ld\n", kind, memory.peakKiB, memory.presentKiB);
}

int Fail(const std::string& message)
{
    std::printf("error %s\n", message.c_str());
    return 1;
}

// Every action `repeats` times, with the yardsticks taken between the rounds.
[[noreturn]] void Measure(int argc, char** argv, const std::string& file, int repeats)
{
    // The bench's own connection: for the store scans and for putting back
    // what an action deleted. Kept for the whole process, beside the
    // program's, so it leaves the store's lock to the program.
    vantorel::StoreOpenOptions beside;
    beside.lock = vantorel::StoreOpenOptions::Lock::None;
    auto opened = vantorel::ObjectStore::Open(file, beside);
    if (!opened)
        std::_Exit(Fail(opened.message()));
    static vantorel::RecordStore own(std::move(*opened));
    struct Yardsticks {
        std::map<TableId, std::vector<double>> direct, store;
        std::map<TableId, int> rows;
    };
    static Yardsticks taken;
    auto yardsticks = [file]() -> vantorel::Status {
        for (TableId table : kAllTables) {
            auto scanned = bench::DirectScan(file, table, taken.rows[table]);
            if (!scanned)
                return scanned.status();
            taken.direct[table].push_back(*scanned);
            taken.store[table].push_back(bench::StoreScan(own, table));
        }
        return vantorel::Status::Ok();
    };
    int vehicles = 0;
    own.Scan(TableId::Vehicle, [&vehicles](const vantorel::PropertyRecord&) { ++vehicles; });
    auto steps = bench::MeasurementPlan(repeats, own, yardsticks, vehicles);
    if (!steps)
        std::_Exit(Fail(steps.message()));
    bench::RunInProgram(argc, argv, file, std::move(*steps), [](const bench::RunOutcome& outcome) {
        for (TableId table : kAllTables) {
            const std::string name = std::to_string(static_cast<int>(table));
            PrintValues("direct", name, taken.direct[table]);
            PrintValues("store", name, taken.store[table]);
            std::printf("rows\t%s\t%d\n", name.c_str(), taken.rows[table]);
        }
        PrintSamples(outcome.samples);
        PrintSamples(bench::WorkSamples());
        PrintMemory("memory");
    });
}

[[noreturn]] void StartUp(int argc, char** argv, const std::string& file)
{
    bench::RunInProgram(argc, argv, file, bench::StartUpPlan(), [](const bench::RunOutcome& outcome) {
        PrintSamples(outcome.samples);
        for (const auto& [name, values] : outcome.samples)
            PrintValues("from-exec", name.toStdString(), {values.front() + outcome.sinceProcessStart});
    });
}

[[noreturn]] void Tour(int argc, char** argv, const std::string& file, bool empty)
{
    bench::RunInProgram(argc, argv, file, bench::TourPlan(!empty),
                        [](const bench::RunOutcome&) { PrintMemory("memory"); });
}

// ---- The whole run ---------------------------------------------------------

struct ChildOutput {
    bool ok = false;
    std::string text;
};

// Runs `program` (this bench by default) with `args`, the first its name.
ChildOutput RunChild(const std::vector<std::string>& args, const std::string& program = "/proc/self/exe")
{
    ChildOutput output;
    int pipeFds[2];
    if (pipe(pipeFds) != 0)
        return output;
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(pipeFds[1], STDOUT_FILENO);
        close(pipeFds[0]);
        close(pipeFds[1]);
        std::vector<std::string> all = args;
        if (gFormat != vantorel::kStoreFormat)
            all.insert(all.end(), {"--format", std::to_string(gFormat)});
        std::vector<char*> argv;
        for (const std::string& arg : all)
            argv.push_back(const_cast<char*>(arg.c_str()));
        argv.push_back(nullptr);
        execv(program.c_str(), argv.data());
        _exit(127);
    }
    close(pipeFds[1]);
    char buffer[4096];
    ssize_t got = 0;
    while ((got = read(pipeFds[0], buffer, sizeof buffer)) > 0 || (got < 0 && errno == EINTR))
        if (got > 0)
            output.text.append(buffer, static_cast<std::size_t>(got));
    close(pipeFds[0]);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    output.ok = pid > 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return output;
}

std::vector<double> Values(std::istringstream& fields)
{
    std::vector<double> values;
    double value = 0;
    while (fields >> value)
        values.push_back(value);
    return values;
}

// Takes a child's lines into the store's figures; false after an error line.
bool Take(const ChildOutput& output, bench::StoreRun& run, bench::Memory* memory, const std::string& what)
{
    std::istringstream lines(output.text);
    std::string line;
    while (std::getline(lines, line)) {
        const std::size_t tab = line.find('\t');
        const std::string kind = line.substr(0, tab);
        if (kind.rfind("error", 0) == 0) {
            std::cerr << "vantorel-bench: " << what << ": " << line.substr(6) << '\n';
            return false;
        }
        const std::size_t second = line.find('\t', tab + 1);
        if (tab == std::string::npos || second == std::string::npos)
            continue;
        const std::string name = line.substr(tab + 1, second - tab - 1);
        std::istringstream fields(line.substr(second + 1));
        if (kind == "sample") {
            auto values = Values(fields);
            auto& samples = run.samples[QString::fromStdString(name)];
            samples.insert(samples.end(), values.begin(), values.end());
        } else if (kind == "from-exec") {
            auto values = Values(fields);
            run.startUpFromExec.insert(run.startUpFromExec.end(), values.begin(), values.end());
        } else if (kind == "direct" || kind == "store" || kind == "rows") {
            const auto table = static_cast<TableId>(std::stoi(name));
            if (kind == "rows")
                fields >> run.rows[table];
            else
                (kind == "direct" ? run.directScan : run.storeScan)[table] = Values(fields);
        } else if (kind == "memory" && memory) {
            memory->peakKiB = std::stol(name);
            fields >> memory->presentKiB;
        }
    }
    if (!output.ok)
        std::cerr << "vantorel-bench: " << what << ": the process failed\n";
    return output.ok;
}

// Each turn on a fresh copy of the store as made, as the actions leave it
// changed (what they delete is put back at the end of its table). The other
// bench makes its own store of the same shape, in the format its code
// writes, which need not be one this code's store can be read by.
bool MeasureInTurns(const std::string& self, const std::string& beside, const fs::path& file, int repeats,
                    bench::StoreRun& run)
{
    const std::string name = run.shape.Name();
    run.beside = std::make_unique<bench::StoreRun>();
    const fs::path besideFile = file.string() + "-beside";
    {
        std::error_code error;
        fs::remove(besideFile, error);
        const bench::StoreShape& shape = run.shape;
        const ChildOutput made = RunChild({beside, "--make", besideFile.string(), std::to_string(shape.records),
                                           std::to_string(shape.owners), std::to_string(shape.vehicles)},
                                          beside);
        if (!made.ok) {
            std::cerr << "vantorel-bench: the bench beside could not make " << name << '\n' << made.text;
            return false;
        }
        run.beside->fileBytes = fs::file_size(besideFile, error);
    }
    const fs::path copy = file.string() + "-turn";
    const int each = std::max(1, repeats / 2);
    for (int turn = 0; turn < kTurns; ++turn) {
        const bool other = turn % 4 == 1 || turn % 4 == 2;
        std::error_code error;
        for (const char* side : {"", "-wal", "-shm"})
            fs::remove(copy.string() + side, error);
        fs::copy_file(other ? besideFile : file, copy, error);
        if (error) {
            std::cerr << "vantorel-bench: cannot copy " << file << ": " << error.message() << '\n';
            return false;
        }
        const double before = bench::LoadNow();
        bench::StoreRun& into = other ? *run.beside : run;
        const std::vector<std::string> args = {other ? beside : self, "--measure", copy.string(), "--repeat",
                                               std::to_string(each)};
        const bool ok =
            Take(other ? RunChild(args, beside) : RunChild(args), into, &into.measured, "the actions on " + name);
        const double after = bench::LoadNow();
        run.loadBefore = turn == 0 ? before : std::min(run.loadBefore, before);
        run.loadAfter = std::max(run.loadAfter, after);
        char line[160];
        std::snprintf(line, sizeof line, "turn %d, %s: load %.1f to %.1f%s", turn + 1, other ? "before" : "now", before,
                      after, std::max(before, after) > bench::Cores() ? " (LOADED)" : "");
        run.turns.push_back(line);
        std::cerr << "  " << line << '\n';
        if (!ok)
            return false;
    }
    std::error_code error;
    for (const char* side : {"", "-wal", "-shm", "-lock"})
        fs::remove(copy.string() + side, error);
    return true;
}

bool MeasureStore(const std::string& self, const std::string& beside, const fs::path& file, int repeats,
                  bench::StoreRun& run)
{
    const std::string name = run.shape.Name();
    std::cerr << "  timing the actions on " << name << " (load " << bench::LoadNow() << ")...\n";
    bool measured = false;
    if (beside.empty()) {
        run.loadBefore = bench::LoadNow();
        measured = Take(RunChild({self, "--measure", file.string(), "--repeat", std::to_string(repeats)}), run,
                        &run.measured, "the actions on " + name);
        run.loadAfter = bench::LoadNow();
    } else {
        measured = MeasureInTurns(self, beside, file, repeats, run);
    }
    if (!measured)
        return false;
    std::cerr << "  timing the start-up on " << name << "...\n";
    // With a bench beside, its start-ups in turn with these, on its store.
    const fs::path besideFile = file.string() + "-beside";
    struct Side {
        std::string program, exe;
        fs::path store;
        bench::StoreRun& into;
    };
    std::vector<Side> sides = {{self, "/proc/self/exe", file, run}};
    if (!beside.empty())
        sides.push_back({beside, beside, besideFile, *run.beside});
    for (int i = 0; i <= repeats; ++i) {
        for (const Side& side : sides) {
            bench::StoreRun startUp;
            if (!Take(RunChild({side.program, "--startup", side.store.string()}, side.exe), startUp, nullptr,
                      "the start-up on " + name))
                return false;
            if (i == 0)
                continue;  // warms the file's pages
            for (const auto& [sample, values] : startUp.samples)
                side.into.samples[sample].insert(side.into.samples[sample].end(), values.begin(), values.end());
            side.into.startUpFromExec.insert(side.into.startUpFromExec.end(), startUp.startUpFromExec.begin(),
                                             startUp.startUpFromExec.end());
        }
    }
    for (const Side& side : sides) {
        bench::StoreRun tour;
        if (!Take(RunChild({side.program, "--tour", side.store.string()}, side.exe), tour, &side.into.tour,
                  "the screens of " + name))
            return false;
    }
    std::error_code error;
    fs::remove(besideFile, error);
    return true;
}

int WholeRun(const std::string& self, const std::string& beside, int repeats, std::optional<fs::path> dir)
{
    const Clock::time_point start = Clock::now();
    const bool ownDir = !dir;
    if (ownDir) {
        std::string folder = (fs::temp_directory_path() / "vantorel-bench-XXXXXX").string();
        if (!mkdtemp(folder.data())) {
            std::cerr << "vantorel-bench: cannot make a folder for the stores: " << std::strerror(errno) << '\n';
            return 1;
        }
        dir = folder;
    }
    std::error_code error;
    fs::create_directories(*dir, error);
    bench::RunFigures figures;
    figures.repeats = repeats;
    figures.format = gFormat;
    figures.loadBefore = bench::LoadAverage();
    figures.beside = beside;
    bool ok = true;

    std::cerr << "vantorel-bench: the empty store...\n";
    bench::StoreRun empty;
    ok = Take(RunChild({self, "--tour", (*dir / "empty.db").string(), "--empty"}), empty, &figures.emptyStore,
              "the empty store");

    for (const bench::StoreShape& shape : kShapes) {
        if (!ok)
            break;
        bench::StoreRun run;
        run.shape = shape;
        const fs::path file = *dir / ("store-" + std::to_string(shape.records) + "-" + std::to_string(shape.owners) +
                                      "-" + std::to_string(shape.vehicles) + ".db");
        std::cerr << "vantorel-bench: making " << shape.Name() << "...\n";
        const Clock::time_point made = Clock::now();
        fs::remove(file, error);
        if (vantorel::Status written = bench::MakeStore(file, shape, gFormat); !written) {
            std::cerr << "vantorel-bench: cannot make the store " << file << ": " << written.message() << '\n';
            ok = false;
            break;
        }
        run.makeSeconds = SecondsSince(made);
        run.fileBytes = fs::file_size(file, error);
        ok = MeasureStore(self, beside, file, repeats, run);
        figures.stores.push_back(std::move(run));
    }
    if (ownDir)
        fs::remove_all(*dir, error);
    figures.seconds = SecondsSince(start);
    figures.loadAfter = bench::LoadAverage();
    if (!ok)
        return 1;
    bench::PrintReport(std::cout, figures);
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    std::optional<std::string> measure, startUp, tour, make;
    bench::StoreShape shape;
    std::optional<fs::path> dir;
    std::string beside;
    bool empty = false;
    int repeats = kDefaultRepeats;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
        auto take = [&](std::optional<std::string>& into) {
            if (!value)
                return false;
            into = value;
            ++i;
            return true;
        };
        bool good = true;
        if (arg == "--measure") {
            good = take(measure);
        } else if (arg == "--startup") {
            good = take(startUp);
        } else if (arg == "--tour") {
            good = take(tour);
        } else if (arg == "--make") {
            good = take(make) && i + 3 < argc;
            std::optional<int> numbers[3];
            for (int n = 0; good && n < 3; ++n) {
                numbers[n] = ToInt(argv[++i]);
                good = numbers[n] && *numbers[n] >= 1 && *numbers[n] <= bench::kLargestTable;
            }
            if (good)
                shape = {*numbers[0], *numbers[1], *numbers[2]};
        } else if (arg == "--empty") {
            empty = true;
        } else if (arg == "--dir") {
            std::optional<std::string> folder;
            good = take(folder);
            if (folder)
                dir = *folder;
        } else if (arg == "--beside") {
            std::optional<std::string> other;
            good = take(other);
            if (other)
                beside = fs::absolute(*other).string();
        } else if (arg == "--format") {
            std::optional<int> format = value ? ToInt(value) : std::nullopt;
            good = format && (*format == static_cast<int>(vantorel::kOldestStoreFormat) ||
                              *format == static_cast<int>(vantorel::kStoreFormat));
            gFormat = static_cast<std::uint32_t>(format.value_or(0));
            bench::SetStoreFormat(gFormat);
            ++i;
        } else if (arg == "--repeat") {
            std::optional<int> count = value ? ToInt(value) : std::nullopt;
            good = count && *count >= 1 && *count <= 1000;
            repeats = count.value_or(0);
            ++i;
        } else {
            good = false;
        }
        if (!good) {
            std::cerr << "vantorel-bench: bad option '" << arg << "'\n" << kUsage;
            return 2;
        }
    }
    if (make) {
        vantorel::Status written = bench::MakeStore(*make, shape, gFormat);
        if (!written)
            std::cerr << "vantorel-bench: " << written.message() << '\n';
        return written ? 0 : 1;
    }
    if (measure)
        Measure(argc, argv, *measure, repeats);
    if (startUp)
        StartUp(argc, argv, *startUp);
    if (tour)
        Tour(argc, argv, *tour, empty);
    return WholeRun(argv[0], beside, repeats, dir);
}
