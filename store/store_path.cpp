/*
 * Builds the path from the first source that gives a value, without looking at the disk or
 * creating anything there.
 */
#include "store/store_path.h"

#include <cstdlib>

namespace vantorel {
namespace {

// An unset variable and an empty one both come back empty, so callers have one case to test. The
// view points into the environment, so callers copy it into a path.
std::string_view Environment(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? std::string_view(value) : std::string_view();
}

}  // namespace

Result<std::filesystem::path> ResolveStorePath(std::string_view option) {
    if (!option.empty()) return std::filesystem::path(option);
    if (const std::string_view named = Environment("VANTOREL_STORE"); !named.empty()) {
        return std::filesystem::path(named);
    }
    std::filesystem::path data(Environment("XDG_DATA_HOME"));
    // A relative XDG_DATA_HOME is invalid and is ignored.
    if (!data.is_absolute()) {
        const std::string_view home = Environment("HOME");
        if (home.empty()) return Status::Error("cannot find the store: neither XDG_DATA_HOME nor HOME is set");
        data = std::filesystem::path(home) / ".local" / "share";
    }
    return data / "vantorel" / "store.db";
}

}  // namespace vantorel
