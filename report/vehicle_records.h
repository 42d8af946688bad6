// A vehicle's records as the report and the reminders read them: the stored
// texts, untouched, with each entry's date. Reading numbers out of the texts
// is the rules' business (report_rules.h).
#pragma once

#include "report/reminder_records.h"
#include "schema/fields.h"
#include "store/expiry_flags.h"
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
// 1601-01-01) as a calendar date, and a date as the ticks of its midnight.
QDate DateOfFileTime(std::uint64_t ticks);
std::uint64_t FileTimeOfDate(const QDate& date);

struct FuelEntry {
    QDate date;  // invalid when the entry has no date-time
    std::u16string odometer, amount, unit, price, total, vendor, notes;
};

// A repair, a maintenance or an other expense.
struct CostEntry {
    QDate date;
    std::u16string odometer, description, total;
    std::u16string number;  // its number text: "7012"
    CEOID id = 0;           // the store's record identifier, which only grows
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
    // Which of the two expiries the user picked: the vehicle's record of
    // the expiry flags table, or for a vehicle without one the rule for
    // stores made before it (ExpiriesPicked). One not picked raises no
    // reminder.
    ExpiryFlags expiries_picked{true, true};
    // Set only for the dates whose box is checked.
    std::array<std::optional<QDate>, kKeyDateCount> key_dates;
    std::vector<FuelEntry> fuel;
    std::vector<CostEntry> repairs, maintenance, expenses;
    std::vector<TripEntry> trips;
    // Its reminders in stored order, as read; FigureReminders tells when
    // each is due.
    std::vector<ReminderShown> reminders;
    // What marking a reminder done by hand starts from, set by
    // FigureReminders: the highest odometer reading of its logs, and the
    // highest record identifier of its repairs and maintenance.
    double highest_reading = 0;
    CEOID highest_work_record = 0;
};

// A store read a vehicle at a time, all from one snapshot of it: what is in
// memory at once is the vehicles' own records and one vehicle's logs.
class StoreReader {
public:
    // Reads the vehicles with their expiries, key dates and reminders, in
    // the order of the vehicle table, and lists the damaged records.
    [[nodiscard]] static Result<StoreReader> Open(ObjectStore store);

    // Their logs empty until ReadLogs.
    std::vector<VehicleRecords>& vehicles() { return vehicles_; }
    // The records whose stored bytes do not decode, which no figure can
    // hold, table by table in stored order.
    const std::vector<DamagedRecord>& damaged() const { return damaged_; }

    // The vehicle's five logs, each in stored order.
    [[nodiscard]] Status ReadLogs(VehicleRecords& vehicle);

private:
    StoreReader(ObjectStore store, StoreReadSnapshot snapshot);

    ObjectStore store_;
    StoreReadSnapshot snapshot_;  // ends before the store closes
    std::vector<VehicleRecords> vehicles_;
    std::vector<DamagedRecord> damaged_;
};

// Gives back the memory of the vehicle's logs.
void ReleaseLogs(VehicleRecords& vehicle);

// "table Tarrowvindle_Fuel, record 1005, 212 bytes": how a message names
// one, as --dump does.
std::string DamagedRecordText(const DamagedRecord& record);

}  // namespace vantorel::report
