// An import: files read (formats.h) and added to the store as the forms
// write records, all of it in one transaction or nothing. Rows that match
// a record already there are counted and not added again, so that a newer
// export of the same app adds only what is new.
#pragma once

#include "exchange/drafts.h"
#include "exchange/encoding.h"

#include "store/record_store.h"

#include <array>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace vantorel::exchange {

struct ImportOptions {
    // --vehicle: the key of the vehicle a file of one vehicle goes to.
    std::optional<std::u16string> vehicle_key;
    std::optional<DateOrder> date_order;
    // --log: the log of a file that cannot say which it belongs to.
    std::optional<LogChoice> log;
    // --encoding: the file's, where it is not found from the file.
    std::optional<Encoding> encoding;
    // --volume-unit: "Gallon" or "Liter", for a file that does not say.
    std::optional<std::u16string> volume_unit;
    // Work everything out and write nothing.
    bool dry_run = false;
    // The time of the import, for the dates of vehicles it makes; 0 for now.
    std::uint64_t now = 0;
};

struct ImportNotice {
    std::string file;
    std::size_t line = 0;  // 0 for one of the whole file
    std::string text;
};

struct ImportedFile {
    std::string name;      // as given, for messages
    std::string format;    // what it was read as
    std::string encoding;  // "UTF-8", ...
    std::size_t rows = 0;  // rows of records, headers aside
};

struct ImportSummary {
    std::vector<ImportedFile> files;
    // By table, in catalogue order.
    std::array<std::size_t, kAllTableCount> added{};
    std::array<std::size_t, kAllTableCount> already_there{};
    std::array<std::size_t, kAllTableCount> cut{};      // rows with a text cut
    std::array<std::size_t, kAllTableCount> refused{};  // rows refused, where their table was known
    std::size_t rows_cut = 0;
    std::size_t rows_refused = 0;
    // Display names of the vehicles the import made and of those it found.
    std::vector<std::u16string> vehicles_made;
    std::vector<std::u16string> vehicles_matched;
    // The first of them; `warning_count` and `rows_refused` count them all.
    std::vector<ImportNotice> warnings;
    std::vector<ImportNotice> refusals;
    std::size_t warning_count = 0;
    // The fuel unit taken for files that do not say, and the distance unit
    // the files state; empty when none.
    std::u16string unit_assumed;
    std::string distance_unit;
    // The store holds what was added: not a dry run, and no row refused.
    bool written = false;
};

// How far the import is, in rows; false to cancel, and nothing is written.
using ImportProgress = std::function<bool(std::size_t done, std::size_t total)>;

// The files an import of `from` reads: the file, or the files of a folder
// our export wrote, vehicles first.
[[nodiscard]] Result<std::vector<std::filesystem::path>> FilesToImport(const std::filesystem::path& from);

// Imports `from` (a file, or a folder of our export) into the store. A file
// that cannot be read or is not one we read fails the whole import; so does
// a file that yields no record. Refused rows leave the store as it was and
// come back in the summary with `written` false.
[[nodiscard]] Result<ImportSummary> ImportFiles(RecordStore& records, const std::filesystem::path& from,
                                                const ImportOptions& options, const ImportProgress& progress = {});

// The same on the store in `store_file`, as --import runs it: opened as the
// program opens it (made when missing, an older format upgraded), and left
// as it was when nothing is imported; a store the import made and did not
// write to is taken away again, with the folders made for it. A dry run
// works on a copy of the store taken through SQLite and never writes the
// store itself: an older store stays as it is, a store that cannot be
// written can be previewed, and a missing one is not made.
[[nodiscard]] Result<ImportSummary> ImportIntoStore(const std::filesystem::path& store_file,
                                                    const std::filesystem::path& from, const ImportOptions& options,
                                                    bool accept_shared_folder = false,
                                                    const ImportProgress& progress = {});

}  // namespace vantorel::exchange
