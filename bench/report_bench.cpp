// vantorel-report-bench: the report of large stores, timed with its peak
// memory beside the size of the page it writes, to show what the memory
// follows: the page, or the largest vehicle's part of it. The stores are
// made by vantorel-bench --make. scripts/bench-report runs it; it prints
// Markdown on standard output.
//
// Usage: vantorel-report-bench VANTOREL VANTOREL_BENCH DIR
#include "bench/child_run.h"

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

using Run = vantorel::bench::ChildRun;
using vantorel::bench::RunChild;

struct Shape {
    int records, owners, vehicles;  // as vantorel-bench --make takes them
    const char* what;
};

// From one vehicle owning every entry (its part is the whole page) to
// 32,767 vehicles, every table full.
const Shape kShapes[] = {
    {32767, 1, 1, "1 vehicle owning every entry"},
    {32767, 10, 10, "10 vehicles"},
    {32767, 1000, 1000, "1,000 vehicles"},
    {32767, 10, 32767, "32,767 vehicles, all seven tables full"},
};

double MiB(long kib)
{
    return kib / 1024.0;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::cerr << "usage: vantorel-report-bench VANTOREL VANTOREL_BENCH DIR\n";
        return 2;
    }
    const std::string vantorel = argv[1], bench = argv[2];
    const fs::path dir = argv[3];
    std::error_code error;

    struct Row {
        const Shape* shape;
        double page_mb;
        Run run;
    };
    std::vector<Row> rows;
    auto report = [&](const fs::path& store) {
        const fs::path page = dir / "report.html";
        fs::remove(page, error);
        Run run = RunChild({vantorel, "--report", "--store", store.string(), "--out", page.string(), "--economy",
                            "l/100km", "--distance", "km"});
        const double bytes = fs::exists(page, error) ? static_cast<double>(fs::file_size(page, error)) : 0;
        fs::remove(page, error);
        return std::pair<Run, double>(run, bytes / 1e6);
    };

    // The empty store: what the program takes with nothing to write.
    const fs::path empty = dir / "empty.db";
    std::cerr << "vantorel-report-bench: the empty store...\n";
    if (Run made = RunChild({bench, "--make", empty.string(), "1", "1", "1"}); made.status != 0) {
        std::cerr << "vantorel-report-bench: cannot make a store\n";
        return 1;
    }
    const auto [emptyRun, emptyPage] = report(empty);
    fs::remove(empty, error);

    for (const Shape& shape : kShapes) {
        const fs::path store = dir / "store.db";
        fs::remove(store, error);
        std::cerr << "vantorel-report-bench: making " << shape.what << "...\n";
        Run made = RunChild({bench, "--make", store.string(), std::to_string(shape.records),
                             std::to_string(shape.owners), std::to_string(shape.vehicles)});
        if (made.status != 0) {
            std::cerr << "vantorel-report-bench: cannot make the store of " << shape.what << '\n';
            return 1;
        }
        std::cerr << "vantorel-report-bench: the report of " << shape.what << "...\n";
        const auto [run, page] = report(store);
        rows.push_back({&shape, page, run});
        for (const char* side : {"", "-wal", "-shm"})
            fs::remove(store.string() + side, error);
    }

    char line[512];
    std::cout << "The report (`vantorel --report --out FILE`) of stores of 32,767 records in each log table, "
                 "the store's pages warm from its making; peak is the process's peak resident memory.\n\n"
              << "| store | page (MB) | time (s) | peak (MiB) | peak - page (MB) | above one entry a log "
                 "(MB) | us per log entry | exit |\n"
              << "|---|---:|---:|---:|---:|---:|---:|---:|\n";
    std::snprintf(line, sizeof line, "| one vehicle, one entry a log | %.2f | %.2f | %.1f | | | | %d |\n", emptyPage,
                  emptyRun.seconds, MiB(emptyRun.peak_kib), emptyRun.status);
    std::cout << line;
    for (const Row& row : rows) {
        const double peakMB = row.run.peak_kib * 1024.0 / 1e6;
        const double entries = 5.0 * row.shape->records;
        std::snprintf(line, sizeof line, "| %s | %.1f | %.2f | %.1f | %.1f | %.1f | %.1f | %d |\n", row.shape->what,
                      row.page_mb, row.run.seconds, MiB(row.run.peak_kib), peakMB - row.page_mb,
                      (row.run.peak_kib - emptyRun.peak_kib) * 1024.0 / 1e6, row.run.seconds * 1e6 / entries,
                      row.run.status);
        std::cout << line;
    }
    return 0;
}
