// The reminders of the table of our own, as the program reads, shows and
// writes them: each record's fields, when it is due, and the moving on that
// a logged repair or maintenance entry holding its words brings.
#pragma once

#include "report/units.h"
#include "rules/reminders.h"
#include "store/object_store.h"
#include "store/property.h"
#include "store/record_store.h"
#include "store/status.h"

#include <QDate>
#include <QString>

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace vantorel::report {

class StoreReader;
struct VehicleRecords;

// A reminder's record, field by field.
struct Reminder {
    RecordNumber number = 0;
    std::u16string what;              // "Oil change"
    std::int32_t every_distance = 0;  // 0: not by distance
    std::int32_t every_months = 0;    // 0: not by months
    QDate last_done;
    std::int32_t last_odometer = 0;  // whole distance units
    std::u16string done_by;          // empty when set by hand; "Maintenance 7012"
    std::int32_t entries_seen = 0;   // only entries of a higher record identifier move it on
    std::u16string notes;
    bool operator==(const Reminder&) const = default;
};

// A field the record does not hold reads as empty or 0.
Reminder ReadReminder(const PropertyRecord& record);
PropertyRecord ReminderRecord(const Reminder& reminder, const VehicleRef& vehicle);

// The schedule the rules work on: a distance or months of 0 is none.
ReminderSchedule ScheduleOf(const Reminder& reminder);

// A day of the rules as a date, and back.
QDate DateOfDay(Day day);
Day DayOfDate(const QDate& date);

// A reminder with what it comes to today.
struct ReminderShown {
    Reminder reminder;
    // The record as stored, written back as it is when the reminder did not move.
    PropertyRecord stored;
    // None for one that does not repeat.
    std::optional<ReminderDue> due;
    // "at 58000 km or 2027-03-01, whichever first; expected about
    // 2027-01-15"; empty for one that does not repeat.
    QString text;
    // "done on 2026-09-10 at 57950 km (Maintenance 7012)" when an entry
    // moved it on; empty when it was last done by hand.
    QString done;
    // Moved on by an entry in this reading, not yet in the store.
    bool moved_on = false;
};

// "every 8000 km or 12 months", "every 8000 km", "every 12 months",
// "once" for one that does not repeat.
QString ScheduleText(const Reminder& reminder, DistanceUnit unit);

// For every vehicle of the reader that has reminders: reads its logs (and
// lets them go again), moves each reminder on that a newer repair or
// maintenance entry holding its words has done (in memory: see
// MoveOnReminders), and tells when each is due today, the distance in
// `unit`. Sets each vehicle's highest reading and highest work record; those
// of every vehicle, with or without reminders, when `every_vehicle`.
[[nodiscard]] Status FigureReminders(StoreReader& reader, const QDate& today, DistanceUnit unit,
                                     bool every_vehicle = false);

// Writes `records` as the vehicle's reminders, in place of those it has (each
// by its number: one that did not change stays as stored), all
// or nothing.
[[nodiscard]] Status WriteVehicleReminders(ObjectStore& store, const VehicleRef& vehicle,
                                           std::span<const PropertyRecord> records);

// Moves the store's reminders on as FigureReminders does and writes those
// that moved back, every vehicle's in one transaction; gives how many moved.
// A store that cannot be written (read-only) is left as it is: the reminders
// that would move are moved again whenever they are read.
[[nodiscard]] Result<std::size_t> MoveOnReminders(ObjectStore& store, const QDate& today);

}  // namespace vantorel::report
