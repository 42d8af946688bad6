// Adding what files were read into (drafts.h) to the store: all of it in one
// transaction, or nothing.
#pragma once

#include "exchange/drafts.h"

#include "store/record_store.h"

#include <array>
#include <optional>
#include <span>
#include <string>

namespace vantorel::exchange {

struct ReadFile {
    std::string name;  // as messages name it
    FileReading reading;
};

struct ImportSettings {
    // --vehicle: the key of the vehicle every row goes to.
    std::optional<std::u16string> vehicle_key;
    // The time of the import, for the dates of vehicles it makes.
    std::uint64_t now = 0;
    // Work everything out and write nothing.
    bool dry_run = false;
};

struct ImportCounts {
    std::array<std::size_t, kTableCount> added{};  // by table, in catalogue order
};

// Adds the drafts of the files in order, in one store transaction, committed
// unless it is a dry run. Each record gets the next number of its table; a
// row's vehicle is the one --vehicle names, else the one the file names: a
// vehicle of our own files by its display name and key (one that a vehicles
// file of the same import added under a new key included), another program's
// vehicle by its name. A vehicle not in the store is added by the profile's
// rules. A key-dates row replaces the vehicle's key dates, as the form does.
// A failure names the file and line, and leaves the store as it was.
[[nodiscard]] Result<ImportCounts> AddToStore(RecordStore& records, std::span<const ReadFile> files,
                                              const ImportSettings& settings);

}  // namespace vantorel::exchange
