/*
 * Builds each match from the vehicle current at the time of the call, so a match made earlier
 * should not be reused after switching vehicles.
 */
#include "logs/log_records.h"

vantorel::RecordMatch VehicleMatch()
{
    return vantorel::RecordMatch::Vehicle(App().vehicleRef);
}

vantorel::RecordMatch EntryMatch(const EntryRef& entry)
{
    return vantorel::RecordMatch::Entry(App().vehicleRef, entry.dateText, entry.numberText);
}

void ScanVehicleEntries(const LogKindDescriptor& log, const std::function<void(const vantorel::PropertyRecord&)>& visit)
{
    App().records->ScanMatching(log.table, VehicleMatch(), visit);
}
