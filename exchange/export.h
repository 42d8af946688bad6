// Every table of the store as a CSV file of its own (columns.h), read from
// one snapshot of the store; a table of our own only when it holds records.
#pragma once

#include "store/object_store.h"
#include "store/record_store.h"

#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vantorel::exchange {

struct ExportSettings {
    std::filesystem::path folder;  // made when missing
    // --vehicle: only this vehicle's records.
    std::optional<std::u16string> vehicle_key;
    // Replace files of the same names; without it an export that would
    // replace one writes nothing.
    bool force = false;
};

struct ExportCounts {
    std::array<std::size_t, kAllTableCount> written{};  // rows by table, in catalogue order
    // The tables whose file was written, in catalogue order: the seven, and
    // those of our own that hold records.
    std::vector<TableId> files;
    // The records whose stored bytes do not decode, left out of the files.
    std::vector<DamagedRecord> damaged;
};

// The files are written beside their final names and put in place once all
// are complete, so that the folder holds one export's files, whole, or
// (killed while a folder that holds other files too takes them) a folder of
// this name inside it that says so: an import of the folder refuses, and
// the next export into it first puts the rest in place.
inline constexpr std::string_view kUnfinishedExport = ".vantorel-export-unfinished";

[[nodiscard]] Result<ExportCounts> ExportStore(ObjectStore& store, const ExportSettings& settings);

// One table's file, header and rows, from the given records.
std::string TableFile(TableId table, std::span<const PropertyRecord> records);
// One record's row, without the line's end.
std::vector<std::string> RowCells(TableId table, const PropertyRecord& record);

}  // namespace vantorel::exchange
