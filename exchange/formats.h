// The formats an import reads, one file each (format_*.cpp), told apart by
// what the file holds: its first row, a header or a section's marker. A
// file's name is never looked at; where a file cannot say which of our logs
// it belongs to, --log says, and without it the file is refused.
#pragma once

#include "exchange/sheet.h"

#include <span>
#include <string_view>

namespace vantorel::exchange {

struct Format {
    std::string_view name;  // as the summary names it: "Fuelly web export"
    // Whether a file whose first row is `first` is one of this format.
    bool (*recognises)(const CsvRow& first, const Header& header);
    // Reads the file from its first row on. A format may read on with
    // another dialect (Spritmonitor's escaped quotes).
    Status (*read)(CsvReader& reader, const CsvRow& first, ReadingState& state);
};

// In the order they are tried: the ones whose columns another's include first.
std::span<const Format* const> AllFormats();

extern const Format kOwnFormat;
extern const Format kLubeLoggerFuel;
extern const Format kLubeLoggerService;
extern const Format kLubeLoggerTax;
extern const Format kLubeLoggerOdometer;
extern const Format kFuellyWeb;
extern const Format kFuellyApp;
extern const Format kAcarSections;
extern const Format kDrivvoSections;
extern const Format kSimplyAutoLog;
extern const Format kSimplyAutoVehicles;
extern const Format kSimplyAutoTrips;
extern const Format kFuelioBackup;
extern const Format kSpritmonitorFuel;
extern const Format kSpritmonitorCosts;

// The log --log names, as a table.
TableId TableOf(LogChoice log);

}  // namespace vantorel::exchange
