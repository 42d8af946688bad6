// The rules the report and the reminders compute, as tables of named cases
// over stored texts and dates.
#include "report/report_rules.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace vantorel::report {
namespace {

QDate Day(const char* iso)
{
    return QDate::fromString(QString::fromLatin1(iso), Qt::ISODate);
}

std::vector<QString> Reasons(const std::vector<Skipped>& skipped)
{
    std::vector<QString> reasons;
    for (const Skipped& entry : skipped)
        reasons.push_back(entry.reason);
    return reasons;
}

// Two decimals, as the report shows figures.
std::optional<QString> Shown(const std::optional<double>& value)
{
    return value ? std::optional(QString::number(*value, 'f', 2)) : std::nullopt;
}

FuelEntry Fill(const char* date, std::u16string odometer, std::u16string amount, std::u16string unit = u"Gallon",
               std::u16string price = u"3.00")
{
    return {Day(date), std::move(odometer), std::move(amount), std::move(unit), std::move(price), u""};
}

// ---- Fuel economy ----------------------------------------------------------------

struct EconomyCase {
    const char* name;
    std::vector<FuelEntry> entries;
    Period period;
    QString unit;
    bool converted;
    std::vector<std::optional<QString>> economies;  // one per fill-up of the period
    std::optional<QString> average, best, worst;
    std::vector<QString> skipped;
};

TEST(FuelEconomy, Table)
{
    const std::vector<EconomyCase> cases = {
        {"the first fill-up is the reading the next one counts from",
         {Fill("2025-01-05", u"10000", u"10"), Fill("2025-01-20", u"10300", u"12")},
         {},
         "gallon",
         false,
         {std::nullopt, "25.00"},
         "25.00",
         "25.00",
         "25.00",
         {}},
        {"the average is the distance over the fuel, not a mean of the fill-ups",
         {Fill("2025-01-01", u"1000", u"1"), Fill("2025-01-02", u"1100", u"10"), Fill("2025-01-03", u"1300", u"2")},
         {},
         "gallon",
         false,
         {std::nullopt, "10.00", "100.00"},
         "25.00",
         "100.00",
         "10.00",
         {}},
        {"an odometer going backwards is skipped and the one before stays the reading",
         {Fill("2025-01-01", u"1000", u"10"), Fill("2025-01-02", u"900", u"10"), Fill("2025-01-03", u"1300", u"10")},
         {},
         "gallon",
         false,
         {std::nullopt, "30.00"},
         "30.00",
         "30.00",
         "30.00",
         {"odometer \"900\" is not past the previous fill-up's \"1000\""}},
        {"an odometer that does not move is skipped",
         {Fill("2025-01-01", u"1000", u"10"), Fill("2025-01-02", u"1000", u"5")},
         {},
         "gallon",
         false,
         {std::nullopt},
         std::nullopt,
         std::nullopt,
         std::nullopt,
         {"odometer \"1000\" is not past the previous fill-up's \"1000\""}},
        {"an amount that reads as 0 is skipped, its odometer still the next one's start",
         {Fill("2025-01-01", u"1000", u"10"), Fill("2025-01-02", u"1200", u"abc"), Fill("2025-01-03", u"1500", u"10")},
         {},
         "gallon",
         false,
         {std::nullopt, "30.00"},
         "30.00",
         "30.00",
         "30.00",
         {"amount \"abc\" reads as 0"}},
        {"an odometer that is not a number is skipped",
         {Fill("2025-01-01", u"1000", u"10"), Fill("2025-01-02", u"", u"10"), Fill("2025-01-03", u"1400", u"10")},
         {},
         "gallon",
         false,
         {std::nullopt, "40.00"},
         "40.00",
         "40.00",
         "40.00",
         {"odometer \"\" reads as 0"}},
        {"texts read as the fuel form reads them: trailing words ignored, exponents read",
         {Fill("2025-01-01", u"1e3", u"10"), Fill("2025-01-02", u"1300 km", u" 12 gal")},
         {},
         "gallon",
         false,
         {std::nullopt, "25.00"},
         "25.00",
         "25.00",
         "25.00",
         {}},
        {"a negative amount is skipped",
         {Fill("2025-01-01", u"1000", u"10"), Fill("2025-01-02", u"1300", u"-12")},
         {},
         "gallon",
         false,
         {std::nullopt},
         std::nullopt,
         std::nullopt,
         std::nullopt,
         {"amount \"-12\" is below 0"}},
        {"an amount just below 0 is skipped",
         {Fill("2025-01-01", u"1000", u"10"), Fill("2025-01-02", u"1300", u"-0.5")},
         {},
         "gallon",
         false,
         {std::nullopt},
         std::nullopt,
         std::nullopt,
         std::nullopt,
         {"amount \"-0.5\" is below 0"}},
        {"a negative price is left out of the prices, the fill-up still counts",
         {Fill("2025-01-01", u"1000", u"10"), Fill("2025-01-02", u"1300", u"12", u"Gallon", u"-3.00")},
         {},
         "gallon",
         false,
         {std::nullopt, "25.00"},
         "25.00",
         "25.00",
         "25.00",
         {"price \"-3.00\" is below 0; left out of the prices"}},
        {"a unit the form does not offer is skipped",
         {Fill("2025-01-01", u"1000", u"10"), Fill("2025-01-02", u"1300", u"12", u"gallon")},
         {},
         "gallon",
         false,
         {std::nullopt},
         std::nullopt,
         std::nullopt,
         std::nullopt,
         {"unit \"gallon\" is neither Gallon nor Liter"}},
        {"liters alone stay liters",
         {Fill("2025-05-01", u"50000", u"40", u"Liter"), Fill("2025-05-15", u"50600", u"40", u"Liter")},
         {},
         "liter",
         false,
         {std::nullopt, "15.00"},
         "15.00",
         "15.00",
         "15.00",
         {}},
        {"gallons and liters together: gallons become liters",
         {Fill("2025-05-01", u"50000", u"40", u"Liter"), Fill("2025-05-15", u"50600", u"40", u"Liter"),
          Fill("2025-06-01", u"51357", u"10", u"Gallon")},
         {},
         "liter",
         true,
         {std::nullopt, "15.00", "20.00"},  // 757 / 37.854 = 19.998
         "17.43",                           // 1357 / 77.854
         "20.00",
         "15.00",
         {}},
        {"a fill-up before the period is the reading the first of the period counts from",
         {Fill("2025-01-05", u"10000", u"10"), Fill("2025-02-10", u"10300", u"12"),
          Fill("2025-03-01", u"10600", u"10")},
         {Day("2025-02-01"), Day("2025-02-28")},
         "gallon",
         false,
         {"25.00"},
         "25.00",
         "25.00",
         "25.00",
         {}},
        {"fill-ups count in date order, not in the order stored",
         {Fill("2025-02-10", u"10300", u"12"), Fill("2025-01-05", u"10000", u"10")},
         {},
         "gallon",
         false,
         {std::nullopt, "25.00"},
         "25.00",
         "25.00",
         "25.00",
         {}},
        {"problems outside the period are not listed",
         {Fill("2024-12-01", u"900", u"abc"), Fill("2025-01-05", u"1000", u"10")},
         {Day("2025-01-01"), {}},
         "gallon",
         false,
         {"10.00"},
         "10.00",
         "10.00",
         "10.00",
         {}},
    };
    for (const EconomyCase& c : cases) {
        SCOPED_TRACE(c.name);
        FuelEconomy economy = FuelEconomyOf(c.entries, c.period);
        EXPECT_EQ(economy.unit, c.unit);
        EXPECT_EQ(economy.converted, c.converted);
        std::vector<std::optional<QString>> economies;
        for (const FillUp& fill : economy.fill_ups)
            economies.push_back(Shown(fill.economy));
        EXPECT_EQ(economies, c.economies);
        EXPECT_EQ(Shown(economy.average), c.average);
        EXPECT_EQ(Shown(economy.best), c.best);
        EXPECT_EQ(Shown(economy.worst), c.worst);
        EXPECT_EQ(Reasons(economy.skipped), c.skipped);
    }
}

TEST(FuelEconomy, PricesPerUnitAreConvertedWithTheAmountsAndUnreadableOnesListed)
{
    const FuelEntry entries[] = {
        Fill("2025-05-01", u"50000", u"40", u"Liter", u"1.50"),
        Fill("2025-05-15", u"50600", u"40", u"Liter", u"$1.60"),
        Fill("2025-06-01", u"51357", u"10", u"Gallon", u"4.00"),
    };
    FuelEconomy economy = FuelEconomyOf(entries, {});
    ASSERT_EQ(economy.fill_ups.size(), 3u);
    EXPECT_EQ(Shown(economy.fill_ups[0].price), "1.50");
    EXPECT_EQ(economy.fill_ups[1].price, std::nullopt);
    EXPECT_EQ(Shown(economy.fill_ups[2].price), "1.06");  // 4.00 a gallon is 1.057 a liter
    EXPECT_EQ(Reasons(economy.skipped), std::vector<QString>{"price \"$1.60\" reads as 0; left out of the prices"});
}

// ---- Costs -----------------------------------------------------------------------

VehicleRecords VehicleWithCosts()
{
    VehicleRecords vehicle;
    vehicle.fuel = {{Day("2024-12-20"), u"900", u"10", u"Gallon", u"3", u"30.00"},
                    {Day("2025-01-05"), u"1000", u"10", u"Gallon", u"3", u"37.20"},
                    {Day("2025-03-01"), u"1500", u"10", u"Gallon", u"3", u""}};
    vehicle.repairs = {{Day("2025-01-15"), u"1100", u"Brakes", u"120"},
                       {Day("2025-03-03"), u"1400", u"Wipers", u"$40"}};
    vehicle.maintenance = {{Day("2025-03-10"), u"", u"Oil", u"45.50"}};
    vehicle.expenses = {{Day("2025-01-20"), u"1200", u"Wash", u"15 dollars"}};
    vehicle.trips = {{Day("2025-01-10"), u"Visit", u"950", u"1030", u"80", u"0.5", u"40.00", u"Business"}};
    return vehicle;
}

struct CostCase {
    const char* name;
    Period period;
    // "YYYY-MM: fuel repair maintenance other trips = total", one per month.
    std::vector<QString> months;
    std::vector<QString> years;
    QString total;
    std::optional<QString> cost_per_distance;
    std::vector<QString> skipped;
};

QString Line(const CostsOfSpan& span)
{
    QString line = span.month ? QStringLiteral("%1-%2:").arg(span.year).arg(span.month, 2, 10, QLatin1Char('0'))
                              : QStringLiteral("%1:").arg(span.year);
    for (double cost : span.by_log)
        line += ' ' + QString::number(cost, 'f', 2);
    return line + " = " + QString::number(span.total, 'f', 2);
}

TEST(Costs, Table)
{
    const std::vector<CostCase> cases = {
        {"every log by month, the months between filled, per year, per distance",
         {},
         {"2024-12: 30.00 0.00 0.00 0.00 0.00 = 30.00", "2025-01: 37.20 120.00 0.00 15.00 40.00 = 212.20",
          "2025-02: 0.00 0.00 0.00 0.00 0.00 = 0.00", "2025-03: 0.00 0.00 45.50 0.00 0.00 = 45.50"},
         {"2024: 30.00 0.00 0.00 0.00 0.00 = 30.00", "2025: 37.20 120.00 45.50 15.00 40.00 = 257.70"},
         "287.70",
         "0.48",  // 287.70 over the odometer from 900 to 1500
         {"Repair total cost \"$40\" reads as 0"}},
        {"a period leaves out the costs and readings outside it",
         {Day("2025-01-01"), Day("2025-01-31")},
         {"2025-01: 37.20 120.00 0.00 15.00 40.00 = 212.20"},
         {"2025: 37.20 120.00 0.00 15.00 40.00 = 212.20"},
         "212.20",
         "0.85",  // 212.20 over 950 to 1200
         {}},
        {"the period's first and last days are in it",
         {Day("2025-01-05"), Day("2025-01-15")},
         {"2025-01: 37.20 120.00 0.00 0.00 40.00 = 197.20"},
         {"2025: 37.20 120.00 0.00 0.00 40.00 = 197.20"},
         "197.20",
         "1.31",  // 197.20 over 950 to 1100
         {}},
        {"a trip's start and end are both readings",
         {Day("2025-01-10"), Day("2025-01-10")},
         {"2025-01: 0.00 0.00 0.00 0.00 40.00 = 40.00"},
         {"2025: 0.00 0.00 0.00 0.00 40.00 = 40.00"},
         "40.00",
         "0.50",  // 40.00 over 950 to 1030
         {}},
        {"a period with one reading gives no cost per distance",
         {Day("2025-03-02"), Day("2025-03-31")},
         {"2025-03: 0.00 0.00 45.50 0.00 0.00 = 45.50"},
         {"2025: 0.00 0.00 45.50 0.00 0.00 = 45.50"},
         "45.50",
         std::nullopt,
         {"Repair total cost \"$40\" reads as 0"}},
    };
    for (const CostCase& c : cases) {
        SCOPED_TRACE(c.name);
        CostSummary costs = CostsOf(VehicleWithCosts(), c.period);
        std::vector<QString> months, years;
        for (const CostsOfSpan& span : costs.months)
            months.push_back(Line(span));
        for (const CostsOfSpan& span : costs.years)
            years.push_back(Line(span));
        EXPECT_EQ(months, c.months);
        EXPECT_EQ(years, c.years);
        EXPECT_EQ(QString::number(costs.total, 'f', 2), c.total);
        EXPECT_EQ(Shown(costs.cost_per_distance), c.cost_per_distance);
        EXPECT_EQ(Reasons(costs.skipped), c.skipped);
    }
}

// ---- Trips -----------------------------------------------------------------------

TripEntry Trip(const char* date, std::u16string start, std::u16string end, std::u16string distance,
               std::u16string total, std::u16string type)
{
    return {Day(date),           u"trip", std::move(start), std::move(end),
            std::move(distance), u"0.50", std::move(total), std::move(type)};
}

struct TripCase {
    const char* name;
    std::vector<TripEntry> trips;
    // "YEAR: business distance/cost, personal distance/cost".
    std::vector<QString> years;
    std::vector<QString> mileage_log;  // "date distance cost"
    std::vector<QString> skipped;
};

TEST(Trips, Table)
{
    const std::vector<TripCase> cases = {
        {"business and personal apart, per year, the business ones in the log by date",
         {Trip("2025-03-05", u"10950", u"11070", u"120", u"60.00", u"Business"),
          Trip("2025-02-14", u"10450", u"10500", u"50", u"", u"Personal"),
          Trip("2024-12-15", u"9800", u"9900", u"100", u"45.00", u"Business"),
          Trip("2025-01-10", u"10100", u"10180", u"80", u"40.00", u"Business")},
         {"2024: 100/45.00, 0/0.00", "2025: 200/100.00, 50/0.00"},
         {"2024-12-15 100 45.00", "2025-01-10 80 40.00", "2025-03-05 120 60.00"},
         {}},
        {"a trip odometer typed by hand counts when start and end are empty",
         {Trip("2025-01-10", u"", u"", u"75", u"37.50", u"Business")},
         {"2025: 75/37.50, 0/0.00"},
         {"2025-01-10 75 37.50"},
         {}},
        {"readings going backwards, no distance, an unknown type: skipped",
         {Trip("2025-03-28", u"11300", u"11250", u"50", u"", u"Business"),
          Trip("2025-03-29", u"", u"", u"abc", u"", u"Personal"),
          Trip("2025-03-30", u"100", u"200", u"100", u"", u"Commute")},
         {},
         {},
         {"the odometer goes backwards, from \"11300\" to \"11250\"", "trip odometer \"abc\" reads as 0",
          "type \"Commute\" is neither Business nor Personal"}},
        {"a cost that does not read: the distance counts, the cost does not",
         {Trip("2025-04-01", u"100", u"200", u"100", u"n/a", u"Business")},
         {"2025: 100/0.00, 0/0.00"},
         {"2025-04-01 100 0.00"},
         {"total cost \"n/a\" reads as 0; its distance counts, its cost does not"}},
    };
    for (const TripCase& c : cases) {
        SCOPED_TRACE(c.name);
        TripSummary summary = TripsOf(c.trips, {});
        std::vector<QString> years, log;
        for (const TripYear& year : summary.years)
            years.push_back(QStringLiteral("%1: %2/%3, %4/%5")
                                .arg(year.year)
                                .arg(year.business_distance)
                                .arg(QString::number(year.business_cost, 'f', 2))
                                .arg(year.personal_distance)
                                .arg(QString::number(year.personal_cost, 'f', 2)));
        for (const BusinessTrip& trip : summary.mileage_log)
            log.push_back(trip.date.toString(Qt::ISODate) + ' ' + QString::number(trip.distance) + ' ' +
                          QString::number(trip.cost, 'f', 2));
        EXPECT_EQ(years, c.years);
        EXPECT_EQ(log, c.mileage_log);
        EXPECT_EQ(Reasons(summary.skipped), c.skipped);
    }
}

// ---- What is due -----------------------------------------------------------------

TEST(Due, WordsTable)
{
    const struct {
        const char* date;
        const char* words;
    } cases[] = {
        {"2025-12-17", "3 days overdue"}, {"2025-12-19", "1 day overdue"}, {"2025-12-20", "today"},
        {"2025-12-21", "in 1 day"},       {"2026-01-01", "in 12 days"},    {"2024-12-20", "365 days overdue"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DueWords(Day(c.date), Day("2025-12-20")), QString::fromLatin1(c.words)) << c.date;
}

VehicleRecords VehicleDue(std::u16string name, const char* registration, const char* insurance,
                          std::array<const char*, kKeyDateCount> keyDates)
{
    VehicleRecords vehicle;
    vehicle.vehicle = {std::move(name), u"1"};
    vehicle.registration_expires = Day(registration);
    vehicle.insurance_expires = Day(insurance);
    for (std::size_t row = 0; row < kKeyDateCount; ++row)
        vehicle.key_dates[row] = keyDates[row] ? std::optional(Day(keyDates[row])) : std::nullopt;
    return vehicle;
}

struct DueCase {
    const char* name;
    int days;
    std::vector<QString> lines;
};

TEST(Due, WithinTable)
{
    const std::vector<VehicleRecords> vehicles = {
        VehicleDue(u"Honda  ABC 123", "2026-03-15", "2026-01-10",
                   {"2025-12-30", nullptr, "2026-02-10", "2025-12-01", nullptr}),
        VehicleDue(u"Ford  XYZ 9", "2027-01-01", "2025-12-20", {nullptr, nullptr, nullptr, nullptr, "2026-01-19"}),
    };
    const std::vector<DueCase> cases = {
        {"overdue, today, within and on the last day; the unset key dates never",
         30,
         {"2025-12-01\tHonda  ABC 123\tInspection\t19 days overdue",
          "2025-12-20\tFord  XYZ 9\tInsurance expires\ttoday",
          "2025-12-30\tHonda  ABC 123\tNext oil change\tin 10 days",
          "2026-01-10\tHonda  ABC 123\tInsurance expires\tin 21 days",
          "2026-01-19\tFord  XYZ 9\tEmission test\tin 30 days"}},
        {"a day beyond is left out",
         29,
         {"2025-12-01\tHonda  ABC 123\tInspection\t19 days overdue",
          "2025-12-20\tFord  XYZ 9\tInsurance expires\ttoday",
          "2025-12-30\tHonda  ABC 123\tNext oil change\tin 10 days",
          "2026-01-10\tHonda  ABC 123\tInsurance expires\tin 21 days"}},
        {"no days ahead: what is overdue or due today",
         0,
         {"2025-12-01\tHonda  ABC 123\tInspection\t19 days overdue",
          "2025-12-20\tFord  XYZ 9\tInsurance expires\ttoday"}},
    };
    for (const DueCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<QString> lines;
        for (const DueLine& line : DueWithin(vehicles, Day("2025-12-20"), c.days))
            lines.push_back(DueLineText(line));
        EXPECT_EQ(lines, c.lines);
    }
}

TEST(Due, ALineKeepsItsFieldsWhateverTheNameHolds)
{
    DueLine line{Day("2025-12-20"), "Van\tA\nB", "Inspection", "today"};
    EXPECT_EQ(DueLineText(line), "2025-12-20\tVan A B\tInspection\ttoday");
}

TEST(Due, NoSeparatorInTheNameBreaksALine)
{
    // U+2028 and U+2029 end a line for many a reader, U+0085 too.
    DueLine line{Day("2025-12-20"), QString::fromUtf8("Van\u2028A\u2029B\u0085C"), "Inspection", "today"};
    EXPECT_EQ(DueLineText(line), "2025-12-20\tVan A B C\tInspection\ttoday");
}

}  // namespace
}  // namespace vantorel::report
