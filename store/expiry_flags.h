// Whether the user picked a vehicle's registration and insurance expiries in
// the profile form, kept in a table of our own (fields::expiry_flags): the
// vehicle's record holds a date in both either way, the moment the vehicle
// was made when the pickers were left as the form opened them, and only a
// picked expiry raises a reminder.
#pragma once

#include "store/property.h"
#include "store/record_store.h"
#include "store/status.h"

#include <cstdint>
#include <optional>
#include <span>

namespace vantorel {

struct ExpiryFlags {
    bool registration = false;
    bool insurance = false;
    bool operator==(const ExpiryFlags&) const = default;
};

// The rule for a vehicle the table has no record of, as in a store made
// before it: a vehicle saved without touching its pickers, or made by an
// import, holds the moment it was made in both expiries, so both the same
// to the second means neither was picked; a date picked keeps the time of
// day the picker had, so it differs from the other but when both were
// picked for the same day. It says both or neither.
bool ExpiriesPicked(std::uint64_t registrationTicks, std::uint64_t insuranceTicks);
ExpiryFlags FlagsByTheExpiries(std::uint64_t registrationTicks, std::uint64_t insuranceTicks);

// The vehicle's record of the table.
PropertyRecord ExpiryFlagsRecord(const VehicleRef& vehicle, ExpiryFlags flags);
// What a record of the table says; none when it holds no whole numbers
// where the flags stand. Any number but 0 is picked.
std::optional<ExpiryFlags> ReadExpiryFlags(std::span<const PropertyValue> record);

// The vehicle's flags as its last record says; none without one.
std::optional<ExpiryFlags> FindExpiryFlags(RecordStore& records, const VehicleRef& vehicle);
// Replaces the vehicle's record of the table.
[[nodiscard]] Status WriteExpiryFlags(RecordStore& records, const VehicleRef& vehicle, ExpiryFlags flags);

}  // namespace vantorel
