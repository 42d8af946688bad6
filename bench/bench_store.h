// The stores the benchmarks run on: their shape, the vehicles the actions
// act on, and how a store of that shape is written.
#pragma once

#include "store/record_store.h"
#include "store/status.h"

#include <filesystem>
#include <string>

namespace bench {

// Records per log table at the 16-bit limit of the record numbers.
inline constexpr int kLargestTable = 32767;
// The children of the vehicle the rename acts on: this many log entries in all.
inline constexpr int kRenameChildren = 1000;

struct StoreShape {
    int records = 0;   // per log table
    int owners = 0;    // vehicles whose entries fill the log tables
    int vehicles = 0;  // vehicles in all (owners, or more for a full vehicle table)

    // "32767 x 10", or "32767 x 10, all seven tables full".
    std::string Name() const;
    bool AllTablesFull() const { return vehicles == kLargestTable; }
};

// The vehicles the actions act on, by their 1-based number.
inline constexpr int kLogVehicle = 1;     // its logs are opened, added to, edited, cleared; its key dates saved
inline constexpr int kRenameVehicle = 2;  // exactly kRenameChildren log entries (a fifth in each log), no key dates
inline constexpr int kDeleteVehicle = 3;  // a share of each log like the others

vantorel::VehicleRef VehicleOf(int number);
// The display name with another plate: what a rename makes of it.
vantorel::VehicleRef RenamedVehicle(int number, bool renamed);
// The plate the rename types, and the plate that makes it the vehicle's first name again.
std::u16string PlateOf(int number, bool renamed);

// A vehicle that owns the first record of each log and nothing else (no
// key dates): its actions are the screens' work with next to nothing to
// read, the floor of the same actions on the other vehicles. (With no entry
// at all, choosing a log would open its form rather than its list.) The last
// vehicle: one added after the owners, or, with every vehicle table full,
// the last of the vehicles that own no other entries.
int FloorVehicle(const StoreShape& shape);

// Writes the shape's records into a new store at `file` in one transaction,
// in the store format given. Numbers run from each table's start value up to
// 32767, then on from 1.
[[nodiscard]] vantorel::Status MakeStore(const std::filesystem::path& file, const StoreShape& shape,
                                         std::uint32_t format = vantorel::kStoreFormat);

}  // namespace bench
