// Where the store lives: the --store option's file, else $VANTOREL_STORE,
// else vantorel/store.db in the user's data folder ($XDG_DATA_HOME, or
// ~/.local/share when that is unset or not an absolute path).
#pragma once

#include "store/status.h"

#include <filesystem>
#include <string_view>

namespace vantorel {

// `option` is the --store option's value, empty when it was not given. Fails
// only when no place is named and there is no home folder to fall back on.
[[nodiscard]] Result<std::filesystem::path> ResolveStorePath(std::string_view option);

}  // namespace vantorel
