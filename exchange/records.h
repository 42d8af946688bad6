// Drafts made into records as the screens write them: every property of the
// kind's layout in order, the vehicle's display name and key, the number and
// its text, the date text from the date.
#pragma once

#include "exchange/drafts.h"

#include "store/property.h"
#include "schema/fields.h"
#include "store/record_store.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vantorel::exchange {

// A new vehicle as the profile adds one with only its name and plate typed:
// the other texts empty, both dates `now` as the untouched pickers hold it.
// From a display name (DisplayName, schema/fields.h), the name is what
// stands before its first separator.
Draft VehicleFromName(std::u16string_view name, std::u16string_view plate);
Draft VehicleFromDisplayName(std::u16string_view display_name);

// The record of `draft` for `vehicle` (ignored for a vehicle's own record,
// which takes its key from its number); `number` for the tables whose
// records carry one. `now` stands for date-times the draft leaves unset.
PropertyRecord BuildRecord(const Draft& draft, const VehicleRef& vehicle, const std::optional<RecordNumber>& number,
                           std::uint64_t now);

}  // namespace vantorel::exchange
