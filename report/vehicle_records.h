// A vehicle's records as the report and the reminders read them: the stored
// texts, untouched, with each entry's date. Reading numbers out of the texts
// is the rules' business (report_rules.h).
#pragma once

#include "schema/fields.h"
#include "store/object_store.h"
#include "store/record_store.h"
#include "store/status.h"

#include <QDate>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vantorel::report {

// A date-time as the store keeps it (local wall-clock ticks since
// 1601-01-01) as a calendar date.
QDate DateOfFileTime(std::uint64_t ticks);

struct FuelEntry {
    QDate date;  // invalid when the entry has no date-time
    std::u16string odometer, amount, unit, price, total, vendor, notes;
};

// A repair, a maintenance or an other expense.
struct CostEntry {
    QDate date;
    std::u16string odometer, description, total;
};

struct TripEntry {
    QDate date;
    std::u16string description, start, end, distance, rate, total, type;
};

// The five key dates: next oil change, insurance due, next service,
// inspection and emission test, in the order of the key-dates form.
inline constexpr std::size_t kKeyDateCount = fields::keydates::kRows.size();

struct VehicleRecords {
    VehicleRef vehicle;
    QDate registration_expires;
    QDate insurance_expires;
    // Set only for the dates whose box is checked.
    std::array<std::optional<QDate>, kKeyDateCount> key_dates;
    std::vector<FuelEntry> fuel;
    std::vector<CostEntry> repairs, maintenance, expenses;
    std::vector<TripEntry> trips;
};

struct StoreRecords {
    std::vector<VehicleRecords> vehicles;
    // The records whose stored bytes do not decode, which no figure can hold.
    std::vector<DamagedRecord> damaged;
};

// Every vehicle in the order of the vehicle table, each with its records in
// stored order, all read from one snapshot of the store; damaged records are
// stepped over and listed.
[[nodiscard]] Result<StoreRecords> ReadVehicles(RecordStore& store);

// "table Tarrowvindle_Fuel, record 1005, 212 bytes": how a message names
// one, as --dump does.
std::string DamagedRecordText(const DamagedRecord& record);

}  // namespace vantorel::report
