// --export and --import as the command line runs them: the work, the
// messages and the exit code.
#pragma once

#include <filesystem>
#include <iosfwd>
#include <optional>
#include <string>

namespace vantorel::exchange {

struct ExportRequest {
    std::filesystem::path store;
    std::filesystem::path folder;
    std::optional<std::string> vehicle_key;
    bool force = false;
    bool accept_shared_folder = false;
};

struct ImportRequest {
    std::filesystem::path store;
    // A file, or the folder an export wrote: its files are then read
    // together, vehicles first.
    std::filesystem::path from;
    std::optional<std::string> vehicle_key;
    std::string date_order;  // "mdy", "dmy", "ymd" or empty
    bool dry_run = false;
    bool accept_shared_folder = false;
    std::string log;          // "repairs", "maintenance", "expenses" or empty
    std::string encoding;     // a name EncodingNamed takes, or empty
    std::string volume_unit;  // "gallon", "liter" or empty
};

// What is done goes to `out`, warnings and errors to `err`, each line of
// those beginning "vantorel: ". Gives the exit code: 0 done, 1 not done.
int RunExport(const ExportRequest& request, std::ostream& out, std::ostream& err);
int RunImport(const ImportRequest& request, std::ostream& out, std::ostream& err);

}  // namespace vantorel::exchange
