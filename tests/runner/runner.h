// The scenario runner's entry: runs each scenario file in a fresh process of
// its own, on a fresh store, and reports "N passed, N failed".
#pragma once

#include "tests/runner/scenario.h"

#include <functional>
#include <span>
#include <string>

namespace scenario {

// Runs the program on the store file and returns its exit code once it ends.
using ProgramEntry = std::function<int(const std::string& storePath)>;

// The whole command line of a runner executable:
//   NAME [--shots DIR] [--timeout SECONDS] FILE...
// The scenarios may write ids by the names given.
int RunScenarioMain(int argc, char** argv, ProgramEntry program, std::span<const IdName> names = {});

}  // namespace scenario
