// The figures of a whole benchmark run, and how they are printed.
#pragma once

#include "bench/bench_store.h"
#include "bench/driver.h"
#include "bench/in_program.h"

#include <cstdint>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace bench {

struct StoreRun {
    StoreShape shape;
    double makeSeconds = 0;
    std::uintmax_t fileBytes = 0;
    // Per table (by TableId), milliseconds of each repetition.
    std::map<vantorel::TableId, std::vector<double>> directScan;
    std::map<vantorel::TableId, std::vector<double>> storeScan;
    std::map<vantorel::TableId, int> rows;
    Samples samples;                      // the actions, start-up included
    std::vector<double> startUpFromExec;  // start-up counted from the process's start
    Memory measured;                      // the process that timed the actions
    Memory tour;                          // start-up and every screen once
    // The 1-minute load average before and after the actions were timed.
    double loadBefore = 0, loadAfter = 0;
    // With --beside: the other program's figures on the same store, timed
    // in turn with these, and the load of each turn.
    std::unique_ptr<StoreRun> beside;
    std::vector<std::string> turns;
};

struct RunFigures {
    std::vector<StoreRun> stores;
    Memory emptyStore;  // start-up on a store without records
    int repeats = 0;
    std::uint32_t format = vantorel::kStoreFormat;
    double seconds = 0;
    std::string loadBefore, loadAfter;  // /proc/loadavg: other work on the machine shows in the figures
    std::string beside;                 // the other program timed in turn with this one, if any
};

struct Spread {
    double min = 0, median = 0, max = 0;
};
Spread SpreadOf(std::vector<double> values);

// The machine's load average now, as "1-min, 5-min, 15-min".
std::string LoadAverage();
// The 1-minute load average now.
double LoadNow();
// How many cores the machine has: a load above it means that the figures
// were taken while other work waited for a core.
int Cores();

// The whole report, as Markdown: the machine, every store's figures with
// their yardsticks, the cost per record by size, memory, and the targets.
void PrintReport(std::ostream& out, const RunFigures& figures);

}  // namespace bench
