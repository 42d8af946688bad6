// The names of the program's resource header (resources/resource.h), which
// the scenarios of the real program may write for ids. The table is made at
// build time by id_names.cmake.
#pragma once

#include "tests/runner/scenario.h"

#include <span>

namespace scenario {

std::span<const IdName> ResourceIdNames();

}  // namespace scenario
