// Which records of a log the screens act on.
#pragma once

#include "logs/log_kind.h"

#include <functional>

// The current vehicle's entries.
vantorel::RecordMatch VehicleMatch();
// The one entry last tapped in the list.
vantorel::RecordMatch EntryMatch(const EntryRef& entry);

// Each of the current vehicle's entries of the kind, in stored order.
void ScanVehicleEntries(const LogKindDescriptor& log,
                        const std::function<void(const vantorel::PropertyRecord&)>& visit);
