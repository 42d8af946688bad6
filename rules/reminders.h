// Reminders that repeat by distance, by months, or by both, whichever comes
// first: when one is due, and when a logged entry means it was done. Pure
// functions of plain values (no Qt, no store); a day is a std::chrono date,
// the odometer a number in the vehicle's own distance unit, as its logs hold it.
//
// Due. The month date is the last done date plus the months, on the same day
// of the month or, when that month is shorter, on its last day (31 Jan plus
// one month is 28 Feb, or 29 in a leap year). The distance is the last done
// odometer plus the distance. The due date is the earlier of the month date and
// the date the distance is reached: the date of the first reading at or past
// it when the vehicle has got there, else the date projected from how much
// the vehicle is driven (below). A reminder is overdue when its month date is
// before today, or when a reading is at or past its distance, whatever the date.
//
// The projection. The vehicle's distance per day is taken from its odometer
// readings of the last kProjectionWindowDays days up to today, from every log:
// the first and the last reading of that window, when they are at least
// kProjectionLeastSpanDays apart and the odometer went up between them. Half
// a year follows the vehicle's current use (a new commute, a car kept in the
// garage this winter) while holding enough readings of a car that is filled
// up every few weeks; the least span keeps two readings days apart (a
// fill-up and a repair on one trip) from being stretched into a rate. From
// the last reading of the window, the distance still to go at that rate gives
// the projected date, rounded up to a whole day; a date more than a hundred
// years on is no projection. A vehicle not driven in the window, or with too
// few readings there, gets no projection: only the month date then says when
// it is due, and a reminder by distance alone has no date until a reading
// gets there.
//
// Readings. A reading is a day and an odometer above 0 (the logs store an
// empty or unreadable odometer as 0). Readings are taken in date order, and
// one that goes back below an earlier reading is left out: it is a typing
// slip or another vehicle's, and would make the vehicle seem to drive backwards.
#pragma once

#include <chrono>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vantorel {

using Day = std::chrono::sys_days;

// "2027-03-01".
std::string IsoDateText(Day day);

// `count` months on (or back, when negative) from `day`: the same day of
// the month, or the month's last day when that month is shorter.
Day AddMonths(Day day, int count);

inline constexpr int kProjectionWindowDays = 180;
inline constexpr int kProjectionLeastSpanDays = 30;
// As far ahead as a reminder looks: a hundred years, in months and in days
// (the days of a hundred Gregorian years). A projection further away is none.
inline constexpr int kMostMonths = 1200;
inline constexpr int kProjectionHorizonDays = 36524;

struct OdometerReading {
    Day day;
    double odometer = 0;
};

struct ReminderSchedule {
    std::u16string what;                  // "Oil change"
    std::optional<double> every_distance;  // in the odometer's unit; above 0, finite
    std::optional<int> every_months;       // above 0, at most kMostMonths
    Day last_done;
    double last_odometer = 0;
};

// A schedule repeats when it has a finite distance above 0, months from 1 to
// kMostMonths, or both, and neither is out of those bounds; the rules below
// give nothing for one that does not.
bool Repeats(const ReminderSchedule& schedule);

struct Projection {
    double distance_per_day = 0;
    Day day;  // when the distance is expected to be reached
};

// When a reminder comes due.
struct ReminderDue {
    std::optional<Day> month_date;
    std::optional<double> distance;
    // The distance: the first reading at or past it, when there is one; else
    // the projection, when there is one.
    std::optional<OdometerReading> reached;
    std::optional<Projection> projected;
    // The earlier of the month date and the day the distance is reached or
    // projected; none when the reminder goes by distance alone and neither is known.
    std::optional<Day> day;
    bool overdue = false;
};

// Readings sorted by day, those at or below 0 and those going back below an
// earlier one left out.
std::vector<OdometerReading> ForwardReadings(std::span<const OdometerReading> readings);

// The vehicle's distance per day over the window that ends today; none for a
// vehicle not driven there or with too few readings there.
std::optional<double> DistancePerDay(std::span<const OdometerReading> readings, Day today);

// None for a schedule that does not repeat.
std::optional<ReminderDue> DueOf(const ReminderSchedule& schedule, std::span<const OdometerReading> readings,
                                 Day today);

// How a due reminder is told, the distance in `unit` ("km", "mi"), days as
// ISO dates, the distance rounded to a whole number:
//   both:          "at 58000 km or 2027-03-01, whichever first"
//   distance only: "at 58000 km"
//   months only:   "on 2027-03-01"
// followed by "; expected about 2027-01-15" when the distance's day is
// projected, or by "; reached 2026-11-20 at 58140 km" when a reading has got
// there. Empty for a schedule that does not repeat.
std::u16string DueText(const ReminderDue& due, std::u16string_view unit);

// ---- Done ------------------------------------------------------------------------
//
// A maintenance or repair entry marks a reminder done when its description
// holds the reminder's words: the same words in the same order, each one
// whole, with nothing but spaces and punctuation between them, in any case.
// "Oil change" is done by "Engine oil change + filter", "OIL CHANGE" and
// "oil-change", not by "Oil changer", "Toil change" nor "Change oil". The
// words must stand together because a false "done" silently moves a reminder
// past work that was never done, while a missed one only leaves it due, in
// sight, for the user to mark by hand: "Brake fluid" must not be done by
// "Brake pads; washer fluid".
//
// Words are runs of letters and digits. Letters are told and cased for the
// Latin, Greek and Cyrillic alphabets (simple case folding: "STRASSE" is not
// "straße"); any other character above U+00BF that is not punctuation or a
// symbol counts as a letter, so words of other scripts are matched exactly.
// Texts are compared as they are stored: a letter with an accent stored as
// two characters is not the same as the one character.

struct LoggedWork {
    Day day;
    std::optional<double> odometer;  // none when the entry has none
    std::u16string description;
};

// True when `description` holds the words of `what`, as above; a `what` with
// no words is held by nothing.
bool HoldsWords(std::u16string_view description, std::u16string_view what);

struct Done {
    Day day;
    double odometer = 0;
};

// The work that moves a reminder on: of the entries later than its last done
// (a later day, or the same day at a higher odometer) whose description holds
// its words, the latest (by day, then odometer). The latest, because the next
// time counts from the last time the work was done: an import bringing in a
// year of history with two oil changes moves the reminder on to the second.
// The new odometer is the entry's own; for an entry without one, the highest
// reading up to its day; never below the last done odometer. None when no
// entry moves it on.
std::optional<Done> MovedOnBy(const ReminderSchedule& schedule, std::span<const LoggedWork> work,
                              std::span<const OdometerReading> readings);

}  // namespace vantorel
