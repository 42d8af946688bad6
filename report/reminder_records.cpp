/*
 * Carries reminders between their stored property records and the Reminder struct, and works out
 * from a vehicle's logs when each is due. FigureReminders gathers the odometer readings and the
 * work dated up to today, lets MoveOn push each reminder's last-done point forward, then figures
 * the due state and the texts, all in the reader's memory. MoveOnReminders runs the same pass
 * inside a store transaction and writes back the vehicles where something moved. The entries_seen
 * mark kept in the record stops work already counted from moving a reminder again.
 */
#include "report/reminder_records.h"

#include "report/report_rules.h"
#include "report/vehicle_records.h"
#include "schema/fields.h"
#include "schema/logs.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include <utility>
#include <vector>

namespace vantorel::report {
namespace {

namespace at = fields::reminder;

// The Julian day of 1970-01-01, where the rules' days count from.
constexpr qint64 kJulianDayOfEpoch = 2440588;

// An absent property and one that holds no integer both read as 0, which ScheduleOf takes as no
// interval.
std::int32_t IntegerAt(const PropertyRecord& record, FieldDescriptor field)
{
    const PropertyValue* property = PropertyAt(record, field.position);
    return property ? property->AsInteger().value_or(0) : 0;
}

std::u16string TextOf(const PropertyRecord& record, FieldDescriptor field)
{
    return std::u16string(TextAt(record, field.position).value_or(u""));
}

std::int32_t WholeUnits(double odometer)
{
    // The negated test also catches NaN, which compares false with everything. The clamp below
    // comes before the cast because casting a double outside the integer's range is undefined.
    // 12345.6 gives 12346, and -3 gives 0.
    const double rounded = std::round(odometer);
    if (!(rounded > 0))
        return 0;
    return rounded >= std::numeric_limits<std::int32_t>::max() ? std::numeric_limits<std::int32_t>::max()
                                                               : static_cast<std::int32_t>(rounded);
}

// Every dated reading the report keeps, of every log.
std::vector<vantorel::OdometerReading> ReadingsOf(const VehicleRead& read)
{
    std::vector<vantorel::OdometerReading> readings;
    // An entry without a valid date or without an odometer gives no reading; a trip can give two
    // for the same day.
    const auto add = [&](const QDate& date, const std::optional<double>& odometer) {
        if (date.isValid() && odometer)
            readings.push_back({DayOfDate(date), *odometer});
    };
    for (const FillUpRead& fill : read.fuel)
        add(fill.date, fill.odometer);
    for (const CostRead& cost : read.costs)
        add(cost.date, cost.odometer);
    for (const TripRead& trip : read.trips) {
        add(trip.date, trip.start_reading);
        add(trip.date, trip.end_reading);
    }
    return readings;
}

// A repair or maintenance entry that may move a reminder on.
struct Work {
    LoggedWork logged;
    CEOID id = 0;
    QString name;  // "Maintenance 7012"
};

QString DoneText(const Reminder& reminder, DistanceUnit unit)
{
    // Empty unless a logged entry is named as the one that did the work. The odometer is printed
    // as stored, with the unit's name put after it and no conversion.
    if (reminder.done_by.empty() || !reminder.last_done.isValid())
        return {};
    return "done on " + reminder.last_done.toString(Qt::ISODate) + " at " + QString::number(reminder.last_odometer) +
           " " + DistanceUnitName(unit) + " (" + QString::fromStdU16String(reminder.done_by) + ")";
}

// Moves the reminder on by the latest of `work` newer than it has seen that
// holds its words; true when it moved.
bool MoveOn(Reminder& reminder, std::span<const Work> work, std::span<const vantorel::OdometerReading> readings)
{
    const ReminderSchedule schedule = ScheduleOf(reminder);
    std::vector<LoggedWork> offered;
    std::vector<const Work*> from;
    for (const Work& entry : work) {
        // With entries_seen at 12, entries 10, 15 and 18 leave 15 and 18 on offer. A negative
        // stored mark counts as 0. The two vectors grow together, so an index into one fits the
        // other.
        if (entry.id > static_cast<CEOID>(std::max(reminder.entries_seen, 0))) {
            offered.push_back(entry.logged);
            from.push_back(&entry);
        }
    }
    const std::optional<Done> done = MovedOnBy(schedule, offered, readings);
    if (!done)
        return false;
    // The entry that did it: the first that alone moves it on as far.
    const Work* by = nullptr;
    // MovedOnBy tells how far the reminder moves but not which entry moved it, so each is tried
    // alone against the same schedule. The schedule was taken before the reminder is changed
    // below, and must be. When no single entry reaches the same day and odometer, done_by stays
    // empty.
    for (std::size_t i = 0; i < offered.size() && !by; ++i) {
        const std::optional<Done> alone = MovedOnBy(schedule, std::span(&offered[i], 1), readings);
        if (alone && alone->day == done->day && alone->odometer == done->odometer)
            by = from[i];
    }
    reminder.last_done = DateOfDay(done->day);
    reminder.last_odometer = WholeUnits(done->odometer);
    reminder.done_by = by ? by->name.toStdU16String() : std::u16string();
    // The mark goes to the highest id of all the work given, not just of the entry that matched.
    // It is raised only when the reminder moved; otherwise the same entries are offered again next
    // time.
    CEOID seen = 0;
    for (const Work& entry : work)
        seen = std::max(seen, entry.id);
    reminder.entries_seen = static_cast<std::int32_t>(std::min<CEOID>(seen, std::numeric_limits<std::int32_t>::max()));
    return true;
}

}  // namespace

Reminder ReadReminder(const PropertyRecord& record)
{
    Reminder reminder;
    reminder.number = ReadRecordNumber(record).value_or(0);
    reminder.what = TextOf(record, at::kWhat);
    reminder.every_distance = IntegerAt(record, at::kEveryDistance);
    reminder.every_months = IntegerAt(record, at::kEveryMonths);
    const PropertyValue* done = PropertyAt(record, at::kLastDone.position);
    // A missing or unreadable time leaves last_done an invalid date, which ScheduleOf and DoneText
    // each check for.
    const std::optional<std::uint64_t> ticks = done ? done->AsFileTime() : std::nullopt;
    reminder.last_done = ticks ? DateOfFileTime(*ticks) : QDate();
    reminder.last_odometer = IntegerAt(record, at::kLastOdometer);
    reminder.done_by = TextOf(record, at::kDoneBy);
    reminder.entries_seen = IntegerAt(record, at::kEntriesSeen);
    reminder.notes = TextOf(record, at::kNotes);
    return reminder;
}

PropertyRecord ReminderRecord(const Reminder& reminder, const VehicleRef& vehicle)
{
    return {
        RecordNumberProperty(reminder.number),
        PropertyValue::Text(at::kWhat.position, reminder.what),
        PropertyValue::Integer(at::kEveryDistance.position, reminder.every_distance),
        PropertyValue::Integer(at::kEveryMonths.position, reminder.every_months),
        PropertyValue::Time(at::kLastDone.position, FileTimeOfDate(reminder.last_done)),
        PropertyValue::Integer(at::kLastOdometer.position, reminder.last_odometer),
        PropertyValue::Text(at::kDoneBy.position, reminder.done_by),
        PropertyValue::Integer(at::kEntriesSeen.position, reminder.entries_seen),
        PropertyValue::Text(at::kNotes.position, reminder.notes),
        PropertyValue::Text(at::kVehicleName.position, vehicle.name),
        PropertyValue::Text(at::kVehicleKey.position, vehicle.key),
    };
}

ReminderSchedule ScheduleOf(const Reminder& reminder)
{
    ReminderSchedule schedule;
    schedule.what = reminder.what;
    // Zero or a negative number leaves the interval unset, so a reminder can go by distance, by
    // months, by both or by neither.
    if (reminder.every_distance > 0)
        schedule.every_distance = reminder.every_distance;
    if (reminder.every_months > 0)
        schedule.every_months = reminder.every_months;
    // An invalid date has no usable Julian day, so a reminder never done counts from 1601-01-01,
    // the first day a FILETIME can hold.
    schedule.last_done = DayOfDate(reminder.last_done.isValid() ? reminder.last_done : QDate(1601, 1, 1));
    schedule.last_odometer = reminder.last_odometer;
    return schedule;
}

QDate DateOfDay(Day day)
{
    return QDate::fromJulianDay(day.time_since_epoch().count() + kJulianDayOfEpoch);
}

Day DayOfDate(const QDate& date)
{
    // The date must be valid: an invalid QDate gives the lowest qint64 as its Julian day, and the
    // subtraction would overflow. 1970-01-02 gives day 1.
    return Day{std::chrono::days{date.toJulianDay() - kJulianDayOfEpoch}};
}

QString ScheduleText(const Reminder& reminder, DistanceUnit unit)
{
    const QString distance = QString::number(reminder.every_distance) + " " + DistanceUnitName(unit);
    const QString months =
        reminder.every_months == 1 ? QStringLiteral("1 month") : QString::number(reminder.every_months) + " months";
    if (reminder.every_distance > 0 && reminder.every_months > 0)
        return "every " + distance + " or " + months;
    if (reminder.every_distance > 0)
        return "every " + distance;
    if (reminder.every_months > 0)
        return "every " + months;
    return QStringLiteral("once");
}

Status FigureReminders(StoreReader& reader, const QDate& today, DistanceUnit unit, bool every_vehicle)
{
    const Day day = DayOfDate(today);
    const std::u16string unitName = DistanceUnitName(unit).toStdU16String();
    for (VehicleRecords& vehicle : reader.vehicles()) {
        // A vehicle skipped here keeps its highest_work_record and highest_reading as they were,
        // so a caller that needs those for vehicles without reminders must pass every_vehicle.
        if (vehicle.reminders.empty() && !every_vehicle)
            continue;
        if (Status read = reader.ReadLogs(vehicle); !read)
            return read;
        const VehicleRead figures = ReadRecords(vehicle);
        const std::vector<vantorel::OdometerReading> readings = ReadingsOf(figures);
        std::vector<Work> work;
        vehicle.highest_work_record = 0;
        const std::pair<LogKind, const std::vector<CostEntry>*> logs[] = {
            {LogKind::Repair, &vehicle.repairs},
            {LogKind::Maintenance, &vehicle.maintenance},
        };
        std::size_t index = 0;  // the costs are read repairs first, then maintenance
        for (const auto& [log, entries] : logs) {
            for (const CostEntry& entry : *entries) {
                // The index must step for every entry, before the date check can skip one, or the
                // later entries would take another entry's odometer.
                const CostRead& read = figures.costs[index++];
                // Planned entries count here too, since this is taken ahead of the date check.
                vehicle.highest_work_record = std::max(vehicle.highest_work_record, entry.id);
                // An entry dated after today is work planned (a backup's
                // reminder kept as a cost to come), not work done.
                if (!entry.date.isValid() || entry.date > today)
                    continue;
                work.push_back({{DayOfDate(entry.date), read.odometer, entry.description},
                                entry.id,
                                LogName(log) + " " + QString::fromStdU16String(entry.number)});
            }
        }
        // Readings dated after today are left out, so a planned entry's odometer does not raise
        // the figure.
        vehicle.highest_reading = 0;
        for (const vantorel::OdometerReading& reading : readings)
            if (reading.day <= day)
                vehicle.highest_reading = std::max(vehicle.highest_reading, reading.odometer);
        // Moving on comes first: the due state and both texts are figured from the reminder as it
        // stands afterwards.
        for (ReminderShown& shown : vehicle.reminders) {
            shown.moved_on = MoveOn(shown.reminder, work, readings);
            shown.due = DueOf(ScheduleOf(shown.reminder), readings, day);
            shown.text = shown.due ? QString::fromStdU16String(DueText(*shown.due, unitName)) : QString();
            shown.done = DoneText(shown.reminder, unit);
        }
        ReleaseLogs(vehicle);
    }
    return Status::Ok();
}

// Begins and commits a transaction of its own, also when MoveOnReminders already holds one on the
// same store. A failed replacement returns before the commit.
Status WriteVehicleReminders(ObjectStore& store, const VehicleRef& vehicle, std::span<const PropertyRecord> records)
{
    Result<StoreTransaction> transaction = store.BeginTransaction();
    if (!transaction)
        return transaction.status();
    RecordStore table(store.Share());
    if (Status replaced = table.ReplaceVehicleRecordsByNumber(TableId::Reminders, vehicle, records); !replaced)
        return replaced;
    return transaction->Commit();
}

Result<std::size_t> MoveOnReminders(ObjectStore& store, const QDate& today)
{
    // Begun before the reading, so that the reminders are read and written back under one
    // transaction. A store that is read-only, here or at a later write, is no error: the answer is
    // 0 moved.
    Result<StoreTransaction> transaction = store.BeginTransaction();
    if (!transaction)
        return transaction.status().IsReadOnly() ? Result<std::size_t>(std::size_t{0})
                                                 : Result<std::size_t>(transaction.status());
    std::vector<std::pair<VehicleRef, std::vector<PropertyRecord>>> moved;
    std::size_t count = 0;
    {
        // The reader lives only in this block; what is to be written is gathered in `moved`, and
        // the reader is gone before the first write.
        Result<StoreReader> reader = StoreReader::Open(store.Share());
        if (!reader)
            return reader.status();
        // The unit only words the texts, which are dropped here, so any would do.
        if (Status figured = FigureReminders(*reader, today, DistanceUnit::Kilometers); !figured)
            return figured;
        for (const VehicleRecords& vehicle : reader->vehicles()) {
            const auto movedOn = std::ranges::count_if(vehicle.reminders, &ReminderShown::moved_on);
            if (movedOn == 0)
                continue;
            count += static_cast<std::size_t>(movedOn);
            std::vector<PropertyRecord> reminders;
            // The vehicle's whole set is handed over, because the write replaces its records.
            // Reminders that did not move go back in their stored form. If 1 of 3 moved, 3 records
            // are written and the count grows by 1.
            for (const ReminderShown& shown : vehicle.reminders)
                reminders.push_back(shown.moved_on ? ReminderRecord(shown.reminder, vehicle.vehicle) : shown.stored);
            moved.emplace_back(vehicle.vehicle, std::move(reminders));
        }
    }
    if (moved.empty())
        return std::size_t{0};
    for (const auto& [vehicle, reminders] : moved) {
        if (Status written = WriteVehicleReminders(store, vehicle, reminders); !written)
            return written.IsReadOnly() ? Result<std::size_t>(std::size_t{0}) : Result<std::size_t>(written);
    }
    if (Status committed = transaction->Commit(); !committed)
        return committed.IsReadOnly() ? Result<std::size_t>(std::size_t{0}) : Result<std::size_t>(committed);
    return count;
}

}  // namespace vantorel::report
