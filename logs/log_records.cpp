#include "log_records.h"

#include "record_fields.h"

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
    const vantorel::TableDescriptor& table = vantorel::Describe(log.table);
    const vantorel::VehicleRef& vehicle = App().vehicleRef;
    App().records->Scan(log.table, [&](const vantorel::PropertyRecord& record) {
        if (TextIn(record, table.vehicle_name) == vehicle.name && TextIn(record, table.vehicle_key) == vehicle.key)
            visit(record);
    });
}
