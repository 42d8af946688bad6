// A command run as a child process, its standard output thrown away: its
// wall time, peak resident memory and exit status, for the benches that time
// the real executable.
#pragma once

#include <string>
#include <vector>

namespace vantorel::bench {

struct ChildRun {
    double seconds = 0;
    long peak_kib = 0;
    int status = -1;  // -1: it did not exit by itself
};

ChildRun RunChild(const std::vector<std::string>& command);

}  // namespace vantorel::bench
