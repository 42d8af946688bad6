#include "report/report_rules.h"

#include "rules/runtime_numbers.h"
#include "schema/fields.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <numeric>

namespace vantorel::report {
namespace {

QString Quoted(std::u16string_view text)
{
    return u'"' + QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size())) + u'"';
}

// Stable, so that entries of one day keep their stored order.
template <typename Entry>
std::vector<const Entry*> InDateOrder(std::span<const Entry> entries)
{
    std::vector<const Entry*> ordered;
    for (const Entry& entry : entries)
        ordered.push_back(&entry);
    std::stable_sort(ordered.begin(), ordered.end(), [](const Entry* a, const Entry* b) { return a->date < b->date; });
    return ordered;
}

// The two units the fuel form offers: "Gallon" and "Liter".
std::optional<bool> IsGallon(std::u16string_view unit)
{
    if (unit == fields::kFuelUnits[0])
        return true;
    if (unit == fields::kFuelUnits[1])
        return false;
    return std::nullopt;
}

// An odometer reading as the forms read numbers: the fuel form's way for the
// fuel and cost logs, which no form reads, the trip form's integers for trips.
std::optional<double> Odometer(std::u16string_view text)
{
    double value = TextToDouble(text);
    return value > 0 && std::isfinite(value) ? std::optional(value) : std::nullopt;
}
std::optional<double> TripReading(std::u16string_view text)
{
    std::int32_t value = TextToInteger(text);
    return value > 0 ? std::optional<double>(value) : std::nullopt;
}

// Texts of costs: an empty one is no cost at all; any other that does not
// give a number is left out and listed.
std::optional<double> ReadCostOrSkip(std::u16string_view text, const QDate& date, std::vector<Skipped>& skipped,
                                     const QString& what)
{
    if (text.empty())
        return std::nullopt;
    Reading reading = ReadAmount(text, what);
    if (!reading.problem.isEmpty()) {
        skipped.push_back({date, reading.problem});
        return std::nullopt;
    }
    return reading.value;
}

}  // namespace

bool Period::Contains(const QDate& date) const
{
    return date.isValid() && (!from.isValid() || date >= from) && (!to.isValid() || date <= to);
}

Reading ReadAmount(std::u16string_view text, const QString& what)
{
    double value = TextToDouble(text);
    if (text.empty())
        return {0, "no " + what};
    if (value == 0)
        return {0, what + ' ' + Quoted(text) + " reads as 0"};
    if (!std::isfinite(value))
        return {0, what + ' ' + Quoted(text) + " is too large"};
    return {value, {}};
}

// ---- Fuel ----------------------------------------------------------------------

FuelEconomy FuelEconomyOf(std::span<const FuelEntry> entries, const Period& period)
{
    FuelEconomy economy;
    bool gallons = false;
    bool liters = false;
    for (const FuelEntry& entry : entries) {
        if (!period.Contains(entry.date))
            continue;
        std::optional<bool> gallon = IsGallon(entry.unit);
        gallons = gallons || gallon == true;
        liters = liters || gallon == false;
    }
    economy.converted = gallons && liters;
    // Gallons alone, or no fill-up at all, count in the form's first unit.
    economy.unit = liters ? "liter" : "gallon";

    std::optional<double> previous;  // the odometer of the previous fill-up
    QString previousText;
    for (const FuelEntry* entry : InDateOrder(entries)) {
        const bool inPeriod = period.Contains(entry->date);
        auto skip = [&](const QString& reason) {
            if (inPeriod)
                economy.skipped.push_back({entry->date, reason});
        };
        if (!entry->date.isValid()) {
            economy.skipped.push_back({entry->date, "no date"});
            continue;
        }
        std::optional<double> odometer = Odometer(entry->odometer);
        if (!odometer) {
            skip("odometer " + Quoted(entry->odometer) + " reads as 0");
            continue;
        }
        if (previous && *odometer <= *previous) {
            skip("odometer " + Quoted(entry->odometer) + " is not past the previous fill-up's " + previousText);
            continue;
        }
        std::optional<double> since = previous;
        previous = odometer;
        previousText = Quoted(entry->odometer);
        if (!inPeriod)
            continue;

        std::optional<bool> gallon = IsGallon(entry->unit);
        if (!gallon) {
            skip("unit " + Quoted(entry->unit) + " is neither Gallon nor Liter");
            continue;
        }
        Reading amount = ReadAmount(entry->amount, "amount");
        if (amount.problem.isEmpty() && amount.value < 0)
            amount.problem = "amount " + Quoted(entry->amount) + " is below 0";
        if (!amount.problem.isEmpty()) {
            skip(amount.problem);
            continue;
        }
        const double toUnit = economy.converted && *gallon ? kLitersPerGallon : 1.0;
        FillUp fill{entry->date, *odometer, amount.value * toUnit, {}, {}, {}};
        if (since) {
            fill.distance = *odometer - *since;
            fill.economy = *fill.distance / fill.amount;
        }
        Reading price = ReadAmount(entry->price, "price");
        if (price.problem.isEmpty() && price.value > 0)
            fill.price = price.value / toUnit;
        else if (!entry->price.empty())
            skip((price.problem.isEmpty() ? "price " + Quoted(entry->price) + " is below 0" : price.problem) +
                 "; left out of the prices");
        economy.fill_ups.push_back(fill);
    }

    double distance = 0;
    double fuel = 0;
    for (const FillUp& fill : economy.fill_ups) {
        if (!fill.economy)
            continue;
        distance += *fill.distance;
        fuel += fill.amount;
        economy.best = std::max(economy.best.value_or(*fill.economy), *fill.economy);
        economy.worst = std::min(economy.worst.value_or(*fill.economy), *fill.economy);
    }
    if (fuel > 0)
        economy.average = distance / fuel;
    return economy;
}

// ---- Costs ---------------------------------------------------------------------

QString LogName(LogKind log)
{
    return QString::fromUtf8(Describe(log).reportName);
}

CostSummary CostsOf(const VehicleRecords& vehicle, const Period& period)
{
    CostSummary summary;
    std::map<std::pair<int, int>, CostsOfSpan> months;
    std::map<int, CostsOfSpan> years;
    std::optional<double> lowest, highest;

    auto reading = [&](std::optional<double> odometer) {
        if (!odometer)
            return;
        lowest = std::min(lowest.value_or(*odometer), *odometer);
        highest = std::max(highest.value_or(*odometer), *odometer);
    };
    auto add = [&](LogKind log, const QDate& date, std::u16string_view total) {
        const QString what = LogName(log) + " total cost";
        std::optional<double> cost = ReadCostOrSkip(total, date, summary.skipped, what);
        if (!cost)
            return;
        const auto index = static_cast<std::size_t>(log);
        CostsOfSpan& month = months[{date.year(), date.month()}];
        month.by_log[index] += *cost;
        month.total += *cost;
        CostsOfSpan& year = years[date.year()];
        year.by_log[index] += *cost;
        year.total += *cost;
        summary.total += *cost;
    };
    // One entry of a log: an undated one is told, and one in the period
    // counted; true when it was.
    auto counted = [&](LogKind log, const QDate& date, std::u16string_view total) {
        if (!date.isValid())
            summary.skipped.push_back({QDate(), LogName(log) + ": no date"});
        if (!period.Contains(date))
            return false;
        add(log, date, total);
        return true;
    };

    for (const FuelEntry& entry : vehicle.fuel) {
        if (counted(LogKind::Fuel, entry.date, entry.total))
            reading(Odometer(entry.odometer));
    }
    const std::pair<LogKind, const std::vector<CostEntry>*> plainLogs[] = {
        {LogKind::Repair, &vehicle.repairs},
        {LogKind::Maintenance, &vehicle.maintenance},
        {LogKind::OtherExpenses, &vehicle.expenses},
    };
    for (const auto& [log, entries] : plainLogs) {
        for (const CostEntry& entry : *entries) {
            if (counted(log, entry.date, entry.total))
                reading(Odometer(entry.odometer));
        }
    }
    for (const TripEntry& trip : vehicle.trips) {
        if (counted(LogKind::Trip, trip.date, trip.total)) {
            reading(TripReading(trip.start));
            reading(TripReading(trip.end));
        }
    }

    // Every month from the first with a cost to the last, so that the chart
    // shows the gaps.
    if (!months.empty()) {
        auto [year, month] = months.begin()->first;
        const auto last = months.rbegin()->first;
        for (;;) {
            CostsOfSpan span = months.contains({year, month}) ? months[{year, month}] : CostsOfSpan{};
            span.year = year;
            span.month = month;
            summary.months.push_back(span);
            if (std::pair(year, month) == last)
                break;
            month = month == 12 ? 1 : month + 1;
            year += month == 1 ? 1 : 0;
        }
    }
    for (auto& [year, span] : years) {
        span.year = year;
        summary.years.push_back(span);
    }
    if (lowest && highest && *highest > *lowest) {
        summary.lowest_odometer = lowest;
        summary.highest_odometer = highest;
        summary.cost_per_distance = summary.total / (*highest - *lowest);
    }
    return summary;
}

// ---- Trips ---------------------------------------------------------------------

TripSummary TripsOf(std::span<const TripEntry> trips, const Period& period)
{
    TripSummary summary;
    std::map<int, TripYear> years;
    for (const TripEntry* trip : InDateOrder(trips)) {
        if (!trip->date.isValid()) {
            summary.skipped.push_back({trip->date, "no date"});
            continue;
        }
        if (!period.Contains(trip->date))
            continue;
        auto skip = [&](const QString& reason) { summary.skipped.push_back({trip->date, reason}); };
        // The two types the trip form offers: "Business" and "Personal".
        const bool business = trip->type == fields::kTripTypes[0];
        if (!business && trip->type != fields::kTripTypes[1]) {
            skip("type " + Quoted(trip->type) + " is neither Business nor Personal");
            continue;
        }
        std::optional<double> start = TripReading(trip->start);
        std::optional<double> end = TripReading(trip->end);
        if (start && end && *end < *start) {
            skip("the odometer goes backwards, from " + Quoted(trip->start) + " to " + Quoted(trip->end));
            continue;
        }
        std::optional<double> distance = TripReading(trip->distance);
        if (!distance) {
            skip("trip odometer " + Quoted(trip->distance) + " reads as 0");
            continue;
        }
        std::vector<Skipped> costProblems;
        double cost = ReadCostOrSkip(trip->total, trip->date, costProblems, "total cost").value_or(0);
        for (Skipped& problem : costProblems)
            skip(problem.reason + "; its distance counts, its cost does not");

        TripYear& year = years[trip->date.year()];
        year.year = trip->date.year();
        (business ? year.business_distance : year.personal_distance) += *distance;
        (business ? year.business_cost : year.personal_cost) += cost;
        if (business)
            summary.mileage_log.push_back(
                {trip->date, trip->start, trip->end, trip->rate, trip->description, *distance, cost});
    }
    for (const auto& [number, year] : years)
        summary.years.push_back(year);
    return summary;
}

// ---- What is due ---------------------------------------------------------------

std::vector<DueDate> DueDatesOf(const VehicleRecords& vehicle)
{
    std::vector<DueDate> dates;
    for (std::size_t row = 0; row < kKeyDateCount; ++row) {
        if (vehicle.key_dates[row] && vehicle.key_dates[row]->isValid())
            dates.push_back({*vehicle.key_dates[row], QString::fromUtf8(fields::keydates::kRows[row].name)});
    }
    if (vehicle.registration_expires.isValid())
        dates.push_back({vehicle.registration_expires, "Registration expires"});
    if (vehicle.insurance_expires.isValid())
        dates.push_back({vehicle.insurance_expires, "Insurance expires"});
    std::stable_sort(dates.begin(), dates.end(), [](const DueDate& a, const DueDate& b) { return a.date < b.date; });
    return dates;
}

QString DueWords(const QDate& date, const QDate& today)
{
    const qint64 days = today.daysTo(date);
    if (days == 0)
        return "today";
    const qint64 count = days < 0 ? -days : days;
    const QString span = QString::number(count) + (count == 1 ? " day" : " days");
    return days > 0 ? "in " + span : span + " overdue";
}

std::vector<DueLine> DueWithin(std::span<const VehicleRecords> vehicles, const QDate& today, int days)
{
    std::vector<DueLine> lines;
    for (const VehicleRecords& vehicle : vehicles) {
        const QString name = QString::fromStdU16String(vehicle.vehicle.name);
        for (const DueDate& due : DueDatesOf(vehicle)) {
            if (today.daysTo(due.date) <= days)
                lines.push_back({due.date, name, due.what, DueWords(due.date, today)});
        }
    }
    std::stable_sort(lines.begin(), lines.end(), [](const DueLine& a, const DueLine& b) { return a.date < b.date; });
    return lines;
}

QString DueLineText(const DueLine& line)
{
    QString vehicle = line.vehicle;
    for (QChar& c : vehicle) {
        if (c.category() == QChar::Other_Control || c == QChar::LineSeparator || c == QChar::ParagraphSeparator)
            c = u' ';
    }
    return line.date.toString(Qt::ISODate) + u'\t' + vehicle + u'\t' + line.what + u'\t' + line.words;
}

}  // namespace vantorel::report
