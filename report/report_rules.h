// What the records add up to: fuel economy, costs by month and year, the
// trips of each year and the dates that are due. Pure functions over the
// stored texts and dates.
//
// Each entry is read once (ReadRecords) into its figures or the reasons it
// has none, and every section counts from that one reading: a reading left
// out in one place is left out everywhere.
#pragma once

#include "report/units.h"
#include "report/vehicle_records.h"
#include "schema/logs.h"

#include <QDate>
#include <QString>

#include <array>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace vantorel::report {

// The days a report covers, both ends included; an invalid end leaves that
// side open.
struct Period {
    QDate from, to;
    bool Contains(const QDate& date) const;
};

// An entry, or a part of it, that the figures leave out or read other than
// plainly, and why.
struct Skipped {
    QDate date;
    QString reason;
};

// ---- Reading the texts -----------------------------------------------------------

// A number out of a stored text. A plain number reads as itself. Where the
// forms would read only a part of it, it is read as a person means it when
// that is unambiguous, and said so in `note`: grouped digits ("1,200.00",
// "1 200" are 1200), a decimal comma with one or two decimals ("3,5"), a
// currency sign before or after ("$40"). Otherwise it is read as the forms
// read it, the number it begins with, also said in `note` ("15 dollars" reads
// as 15); a text that begins with no number has no value and a `problem`.
struct Reading {
    std::optional<double> value;
    QString note;
    QString problem;
    int decimals = 0;  // digits after the decimal point, as entered
};
// `what` names the field in the note or problem ("amount", "total cost").
Reading ReadNumber(std::u16string_view text, const QString& what);

// ---- Odometer readings -----------------------------------------------------------

struct OdometerReading {
    QDate date;
    double value = 0;
    QString text;  // as stored, for the reasons
};

// The readings of all logs in date order (on one day, by value) make one
// chain. A reading below the last one kept is the one left out; but when the
// one kept stands out above both sides (the reading before it and the two
// after it agree without it), that one is left out instead, and the chain
// goes on from its neighbours: "110600" typed for "11060" does not leave out
// every later reading. Gives, in the order given, the reason each reading
// is left out, or an empty text for one kept.
std::vector<QString> OdometerVerdicts(std::span<const OdometerReading> readings);

// ---- Each entry read once ---------------------------------------------------------

// "Fuel", "Repair", ...: how a table or chart names each log (the log
// catalogue's report name).
QString LogName(LogKind log);

// The logs of money spent: every log but the trips, whose mileage is money
// claimed. In LogKind order, the trips last.
inline constexpr std::size_t kSpendingLogCount = kLogKindCount - 1;
static_assert(static_cast<std::size_t>(LogKind::Trip) == kSpendingLogCount);

// How the marks in a fill-up's notes are written; any case.
inline constexpr std::u16string_view kPartialMark = u"#partial";
inline constexpr std::u16string_view kMissedMark = u"#missed";

struct FillUpRead {
    QDate date;
    QString odometer_text;
    std::optional<double> odometer;  // the reading, when the chain keeps it
    std::optional<double> liters;    // the amount, a stored "Gallon" a US gallon
    std::optional<double> price_per_liter;
    int price_decimals = 2;
    std::optional<double> cost;  // the total, or amount × price when the total is empty
    bool partial = false;        // "#partial" in its notes
    bool missed = false;         // "#missed" in its notes
    QString vendor;
    // A full fill-up that ends a span: the distance since the full fill-up
    // before and the fuel put in since then, partial fills included.
    std::optional<double> span_distance, span_liters;
    QString skipped;  // why it counts in no economy; empty when it may
    QString note;     // what it is in the economy: partial, after missed ones
    std::vector<QString> problems;  // parts left out of the figures (a price, a total)
    std::vector<QString> read_as;   // texts read as a person means them, totals computed
};

struct CostRead {
    QDate date;
    LogKind log = LogKind::Repair;
    std::optional<double> odometer;  // when the chain keeps it
    std::optional<double> cost;
    std::vector<QString> problems;
    std::vector<QString> read_as;
};

struct TripRead {
    QDate date;
    bool business = false;
    std::u16string start, end, rate, description;
    std::optional<double> start_reading, end_reading;  // when the chain keeps them
    std::optional<double> distance;                    // none when the trip is skipped
    double claim = 0;                                  // rate × distance, its stored total
    QString skipped;
    std::vector<QString> problems;
    std::vector<QString> read_as;
};

struct VehicleRead {
    std::vector<FillUpRead> fuel;  // in date order
    std::vector<CostRead> costs;   // repairs, maintenance, other expenses
    std::vector<TripRead> trips;   // in date order
};

VehicleRead ReadRecords(const VehicleRecords& vehicle);

// ---- Fuel ------------------------------------------------------------------------

// One row of the fill-up table: every fill-up of the period, in place.
struct FillUp {
    QDate date;
    QString odometer;                // as stored
    std::optional<double> distance;  // of the span it ends
    std::optional<double> volume;    // in the report's volume unit
    std::optional<double> economy;   // of the span it ends, in the economy unit
    std::optional<double> price;     // per volume unit
    int price_decimals = 2;
    std::optional<double> cost;
    QString vendor;
    QString note;  // partial, after missed fill-ups, or why it is skipped
    bool skipped = false;
};

struct FuelYear {
    int year = 0;
    double distance = 0;  // of the spans ending in the year
    double volume = 0;    // every fill-up of the year, in the volume unit
    std::optional<double> economy;
    std::optional<double> average_price;  // per volume unit, weighted by volume
    int price_decimals = 2;
};

struct FuelEconomy {
    ReportOptions options;
    std::vector<FillUp> fill_ups;  // in date order, those of the period
    std::optional<double> average, best, worst;
    std::vector<FuelYear> years;
    std::vector<Skipped> skipped;
    std::vector<Skipped> read_as;
};

// A span runs from one full fill-up to the next, its economy the distance
// between their odometers over the fuel put in after the first (partial
// fills carried along). A fill-up marked missed starts afresh: no economy
// across it. A span counts in the period it ends in. The average is the
// distance of the spans over their fuel.
FuelEconomy FuelEconomyOf(const VehicleRead& read, const Period& period, const ReportOptions& options);

// ---- Costs -----------------------------------------------------------------------

struct CostsOfSpan {
    int year = 0;
    int month = 0;  // 0 for a whole year
    std::array<double, kSpendingLogCount> by_log{};  // in LogKind order
    double total = 0;
};

struct CostSummary {
    // The months with costs, and the months between them when they span no
    // more than kMonthsFilled: the chart shows the gaps.
    std::vector<CostsOfSpan> months;
    std::vector<CostsOfSpan> years;
    double total = 0;  // what was spent: fuel, repairs, maintenance, other expenses
    // From the lowest kept odometer reading of the period to the highest,
    // over every log; none with fewer than two different readings.
    std::optional<double> lowest_odometer, highest_odometer;
    std::optional<double> cost_per_distance;
    std::vector<Skipped> skipped;
    std::vector<Skipped> read_as;
};
inline constexpr int kMonthsFilled = 60;

CostSummary CostsOf(const VehicleRead& read, const Period& period);

// ---- Trips -----------------------------------------------------------------------

// A trip's mileage (its rate × distance, the total the trip form keeps) is
// money claimed or deducted, not spent: it is not among the costs.
struct TripYear {
    int year = 0;
    double business_distance = 0, business_mileage = 0;
    double personal_distance = 0, personal_mileage = 0;
};

// One line of the business mileage log: the stored texts, and the distance
// and mileage the year's figures count.
struct BusinessTrip {
    QDate date;
    std::u16string start, end, rate, description;
    double distance = 0;
    double mileage = 0;
};

struct TripSummary {
    std::vector<TripYear> years;
    std::vector<BusinessTrip> mileage_log;  // in date order
    std::vector<Skipped> skipped;
    std::vector<Skipped> read_as;
};

// A trip's distance is its trip odometer.
TripSummary TripsOf(const VehicleRead& read, const Period& period);

// ---- What is due -----------------------------------------------------------------

struct DueDate {
    QDate date;    // invalid for a reminder by distance whose day is not known
    QString what;  // "Next oil change", ..., "Registration expires", "Oil change at 58000 km ..."
    // A reminder's: "done on 2026-09-10 at 57950 km (Maintenance 7012)"
    // when an entry moved it on.
    QString done;
    // Overdue whatever the date: a reminder whose distance a reading reached.
    bool overdue = false;
};

// The key dates that are set, the registration and the insurance expiry
// when they were picked, and the reminders that repeat (as FigureReminders
// left them: what, then when), sorted by date, those with no date last.
std::vector<DueDate> DueDatesOf(const VehicleRecords& vehicle);

// "in 12 days", "in 1 day", "today", "1 day overdue", "3 days overdue".
QString DueWords(const QDate& date, const QDate& today);

struct DueLine {
    QDate date;
    QString vehicle;  // the display name
    QString what;
    QString words;
};

// Every date that is overdue or due within `days` days of today, sorted by
// date (vehicles in stored order within a day). A reminder with no date is
// not listed.
std::vector<DueLine> DueWithin(std::span<const VehicleRecords> vehicles, const QDate& today, int days);

// One line of `vantorel --due`: date, vehicle, what and when, apart by tabs;
// control characters in the vehicle's name become spaces.
QString DueLineText(const DueLine& line);

}  // namespace vantorel::report
