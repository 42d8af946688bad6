// The scenario runner's entry: runs each scenario file in a fresh process of
// its own, on a fresh store, and reports "N passed, N failed".
#pragma once

#include <functional>
#include <string>

namespace scenario {

// Runs the program on the store file and returns its exit code once it ends.
using ProgramEntry = std::function<int(const std::string& storePath)>;

// The whole command line of a runner executable:
//   NAME [--shots DIR] [--timeout SECONDS] FILE...
int RunScenarioMain(int argc, char** argv, ProgramEntry program);

}  // namespace scenario
