// What the sync decides, as pure functions: the hybrid logical clock that
// stamps each version of a record, the order every machine applies versions
// in, which of two versions wins and whether the loser is a conflict, the
// number an incoming record takes, and the parts of a record that are this
// machine's own (its number, its vehicle's name and key) rather than what
// travels. No SQLite, no files, no Qt (docs/sync.md).
#pragma once

#include "schema/tables.h"
#include "store/property.h"

#include <array>
#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vantorel::sync {

// A store's random identity among the stores of one folder.
using ReplicaId = std::array<std::uint8_t, 16>;

// 32 lowercase hex digits; the name of the replica's subfolder.
std::string ReplicaText(const ReplicaId& replica);
// The replica a text of exactly 32 lowercase hex digits names; none for any
// other text.
std::optional<ReplicaId> ParseReplicaText(std::string_view text);

// ---- The clock ---------------------------------------------------------------

// A hybrid-logical-clock time: milliseconds since 1970 in the high 48 bits, a
// counter in the low 16.
using Stamp = std::uint64_t;

// Stamps whose milliseconds pass this (the year 6429) are refused, so that a
// forged change cannot leave a clock no room to move on.
inline constexpr std::uint64_t kLastStampMilliseconds = (std::uint64_t{1} << 47) - 1;
inline constexpr Stamp kLastStamp = (kLastStampMilliseconds << 16) | 0xFFFF;

constexpr Stamp StampAt(std::uint64_t milliseconds, std::uint16_t counter = 0)
{
    return (milliseconds << 16) | counter;
}
constexpr std::uint64_t StampMilliseconds(Stamp stamp)
{
    return stamp >> 16;
}
constexpr bool IsValidStamp(Stamp stamp)
{
    return stamp <= kLastStamp;
}

class HybridClock {
public:
    explicit HybridClock(Stamp last = 0) : last_(last) {}

    // A stamp larger than every one this clock gave or saw: the wall clock
    // with a counter of 0 when that is larger, else the last one plus 1.
    // None once the clock has reached kLastStamp.
    std::optional<Stamp> Next(std::uint64_t wall_milliseconds);
    // Moves the clock past a stamp read from another machine; a stamp that is
    // not valid leaves it as it is.
    void Observe(Stamp seen);

    Stamp last() const { return last_; }

private:
    Stamp last_;
};

// ---- Versions and their order -------------------------------------------------

// Which version of a record: its stamp, and the machine that made it, which
// orders two equal stamps. Every machine orders every pair the same way.
struct Version {
    Stamp stamp = 0;
    ReplicaId replica{};
    auto operator<=>(const Version&) const = default;
};

// A version as the merge weighs it: what it is, the version it replaced
// (none for a new record), and whether it is a delete marker.
struct VersionFacts {
    Version version;
    std::optional<Version> base;
    bool deleted = false;
};

struct Resolution {
    // The incoming version becomes the record's.
    bool apply = false;
    // The losing version was made without seeing the winner's line: keep it
    // in the conflicts for the user.
    bool conflict = false;
};

// Weighs an incoming version against the one this store holds (none when the
// record is new here). The larger version wins; an equal one is the same
// version again. The loser is a conflict unless the winner was made on top
// of it (its base, or an earlier version of the same machine, whose versions
// of a record each follow the one before) or both are deletes.
Resolution Resolve(const std::optional<VersionFacts>& held, const VersionFacts& incoming);

// ---- Numbers ------------------------------------------------------------------

// The number an incoming record takes in a table whose numbers start after
// `start_value`: the one it had where it was made (`hint`) when that is in the
// table's range and no record here carries it (`hint_taken` false), else the
// next by this store's own rule (`next_by_rule`; none when every number is
// taken, and then none: the record waits for room).
std::optional<std::int16_t> NumberForIncoming(std::optional<std::int32_t> hint, bool hint_taken,
                                              std::int16_t start_value, std::optional<std::int16_t> next_by_rule);

// ---- What is this machine's own --------------------------------------------------

// What of a record of `table` travels: its properties with those this
// machine sets for itself left out (the number and its text, the vehicle's
// name and key in a vehicle's entries; a vehicle's own display name does
// travel). Two records that differ only there are the same change.
PropertyRecord TravellingPart(const TableDescriptor& table, const PropertyRecord& record);

// A 64-bit digest of a record's travelling part, to tell whether it changed
// since it was last sent: FNV-1a over its encoded properties.
std::uint64_t TravellingDigest(const TableDescriptor& table, const PropertyRecord& record);

// The record as this store keeps it: `number` (when the table has numbers) at
// its position and as its text, and the vehicle's name and key as this store
// has them at the table's positions (for an entry of a vehicle). Positions the
// record lacks are left as they are.
struct LocalFacts {
    std::optional<std::int16_t> number;
    std::optional<std::u16string> vehicle_name;
    std::optional<std::u16string> vehicle_key;
};
PropertyRecord Localize(const TableDescriptor& table, PropertyRecord record, const LocalFacts& facts);

// The catalogue's table of this name; none for a table this program does
// not know (one a newer version made).
const TableDescriptor* FindTable(std::u16string_view name);

// True for the vehicles' own table: its key is its number's text.
constexpr bool IsVehicleTable(const TableDescriptor& table)
{
    return table.number_text != 0 && table.vehicle_key == table.number_text;
}

}  // namespace vantorel::sync
