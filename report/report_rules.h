// What the records add up to: fuel economy, costs by month and year, the
// trips of each year and the dates that are due. Pure functions over the
// stored texts and dates; numbers are read out of the texts as the fuel and
// trip forms read them (runtime_numbers.h).
#pragma once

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

// An entry the figures leave out, and why.
struct Skipped {
    QDate date;
    QString reason;
};

// ---- Reading the texts -----------------------------------------------------------

// An amount, price or cost as the forms read it. A text that does not begin
// with a number reads as 0 there, as does "0" itself: either way it adds
// nothing, and the report says which text it was.
struct Reading {
    double value = 0;
    QString problem;  // empty when the value is a finite number other than 0
};
// `what` names the field in the problem ("amount", "total cost").
Reading ReadAmount(std::u16string_view text, const QString& what);

// ---- Fuel ------------------------------------------------------------------------

inline constexpr double kLitersPerGallon = 3.785411784;  // the US gallon

struct FillUp {
    QDate date;
    double odometer = 0;
    double amount = 0;               // in the report's unit
    std::optional<double> distance;  // none for the first reading
    std::optional<double> economy;   // distance per unit of fuel
    std::optional<double> price;     // per unit, in the report's unit
};

struct FuelEconomy {
    // "gallon" or "liter": the unit stored, or liters when the period holds both.
    QString unit;
    bool converted = false;
    std::vector<FillUp> fill_ups;  // in date order, those of the period
    std::optional<double> average, best, worst;
    std::vector<Skipped> skipped;
};

// Each fill-up's economy is the distance since the previous fill-up's
// odometer divided by its own amount; a fill-up before the period may be
// that previous one. The average is the distance over the fuel that drove it.
FuelEconomy FuelEconomyOf(std::span<const FuelEntry> entries, const Period& period);

// ---- Costs -----------------------------------------------------------------------

// "Fuel", "Repair", ...: how a table or chart names each log (the log
// catalogue's report name).
QString LogName(LogKind log);

struct CostsOfSpan {
    int year = 0;
    int month = 0;                               // 0 for a whole year
    std::array<double, kLogKindCount> by_log{};  // in LogKind order
    double total = 0;
};

struct CostSummary {
    std::vector<CostsOfSpan> months;  // every month from the first cost to the last
    std::vector<CostsOfSpan> years;
    double total = 0;
    // From the lowest odometer reading of the period to the highest, over
    // every log; none with fewer than two different readings.
    std::optional<double> lowest_odometer, highest_odometer;
    std::optional<double> cost_per_distance;
    std::vector<Skipped> skipped;
};

CostSummary CostsOf(const VehicleRecords& vehicle, const Period& period);

// ---- Trips -----------------------------------------------------------------------

struct TripYear {
    int year = 0;
    double business_distance = 0, business_cost = 0;
    double personal_distance = 0, personal_cost = 0;
};

// One line of the business mileage log: the stored texts, and the distance
// and cost the year's figures count.
struct BusinessTrip {
    QDate date;
    std::u16string start, end, rate, description;
    double distance = 0;
    double cost = 0;
};

struct TripSummary {
    std::vector<TripYear> years;
    std::vector<BusinessTrip> mileage_log;  // in date order
    std::vector<Skipped> skipped;
};

// A trip's distance is its trip odometer, read as the trip form reads it.
TripSummary TripsOf(std::span<const TripEntry> trips, const Period& period);

// ---- What is due -----------------------------------------------------------------

struct DueDate {
    QDate date;
    QString what;  // "Next oil change", ..., "Registration expires"
};

// The key dates that are set, the registration and the insurance expiry,
// sorted by date.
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
// date (vehicles in stored order within a day).
std::vector<DueLine> DueWithin(std::span<const VehicleRecords> vehicles, const QDate& today, int days);

// One line of `vantorel --due`: date, vehicle, what and when, apart by tabs;
// control characters in the vehicle's name become spaces.
QString DueLineText(const DueLine& line);

}  // namespace vantorel::report
