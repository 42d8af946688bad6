// One benchmark process: the application and the device screen as the
// program has them, the program started on a store, and the driver taking it
// through the steps inside the program's own event loops.
#pragma once

#include "bench/driver.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace bench {

// What a finished run leaves for its report: the samples, and the
// milliseconds from the process's start to the program's start.
struct RunOutcome {
    Samples samples;
    double sinceProcessStart = 0;
};

// Runs the program on the store with the steps, then calls `report` inside
// the program (on success) and ends the process: exit code 0, or 1 after
// printing the failure. Never returns.
[[noreturn]] void RunInProgram(int argc, char** argv, const std::string& storePath, std::vector<BenchStep> steps,
                               const std::function<void(const RunOutcome&)>& report);

// The store format the program runs its store in (the program's own unless
// set: the earlier one, for comparisons).
void SetStoreFormat(std::uint32_t format);

// The peak and the present resident memory of this process, in KiB
// (VmHWM and VmRSS).
struct Memory {
    long peakKiB = 0;
    long presentKiB = 0;
};
Memory ResidentMemory();

}  // namespace bench
