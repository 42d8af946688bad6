/*
 * Converts a pair of flags to and from a four-property record, finds and replaces that record by
 * vehicle, and can derive the pair from two tick counts instead. Writing and reading meet only in
 * the positions of fields::expiry_flags, so both sides must change together. A caller that finds
 * no flags has to ask for the derived pair itself.
 */
#include "store/expiry_flags.h"

#include "schema/fields.h"

namespace vantorel {
namespace {

namespace at = fields::expiry_flags;

std::optional<bool> FlagAt(std::span<const PropertyValue> record, FieldDescriptor field) {
    const PropertyValue* property = PropertyAt(record, field.position);
    // A missing property and one without an integer both end as none, which keeps them apart from
    // a stored 0.
    const std::optional<std::int32_t> value = property != nullptr ? property->AsInteger() : std::nullopt;
    if (!value) return std::nullopt;
    return *value != 0;
}

}  // namespace

bool ExpiriesPicked(std::uint64_t registrationTicks, std::uint64_t insuranceTicks) {
    constexpr std::uint64_t kTicksPerSecond = 10'000'000;
    // Whole seconds are compared, not the distance: 19,999,999 and 20,000,000 differ (1 against
    // 2), while 10,000,000 and 19,999,999 are the same.
    return registrationTicks / kTicksPerSecond != insuranceTicks / kTicksPerSecond;
}

ExpiryFlags FlagsByTheExpiries(std::uint64_t registrationTicks, std::uint64_t insuranceTicks) {
    const bool picked = ExpiriesPicked(registrationTicks, insuranceTicks);
    return {picked, picked};
}

PropertyRecord ExpiryFlagsRecord(const VehicleRef& vehicle, ExpiryFlags flags) {
    return {PropertyValue::Integer(at::kRegistrationPicked.position, flags.registration ? 1 : 0),
            PropertyValue::Integer(at::kInsurancePicked.position, flags.insurance ? 1 : 0),
            PropertyValue::Text(at::kVehicleName.position, vehicle.name),
            PropertyValue::Text(at::kVehicleKey.position, vehicle.key)};
}

std::optional<ExpiryFlags> ReadExpiryFlags(std::span<const PropertyValue> record) {
    const std::optional<bool> registration = FlagAt(record, at::kRegistrationPicked);
    const std::optional<bool> insurance = FlagAt(record, at::kInsurancePicked);
    if (!registration || !insurance) return std::nullopt;
    return ExpiryFlags{*registration, *insurance};
}

std::optional<ExpiryFlags> FindExpiryFlags(RecordStore& records, const VehicleRef& vehicle) {
    std::optional<ExpiryFlags> found;
    records.ScanMatching(TableId::ExpiryFlags, RecordMatch::Vehicle(vehicle), [&found](const PropertyRecord& record) {
        // A later match overwrites an earlier one, but a record whose flags cannot be read leaves
        // the earlier answer standing.
        if (std::optional<ExpiryFlags> flags = ReadExpiryFlags(record)) found = flags;
    });
    return found;
}

Status WriteExpiryFlags(RecordStore& records, const VehicleRef& vehicle, ExpiryFlags flags) {
    return records.ReplaceVehicleRecord(TableId::ExpiryFlags, vehicle, ExpiryFlagsRecord(vehicle, flags));
}

}  // namespace vantorel
