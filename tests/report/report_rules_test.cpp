// The rules the report and the reminders compute, as tables of named cases
// over stored texts and dates.
#include "report/report_rules.h"
#include "store/dump.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace vantorel::report {
namespace {

// A text that is no ISO date gives an invalid QDate and no error, so a mistyped literal in a table
// shows up as a failed comparison, if at all.
QDate Day(const char* iso)
{
    return QDate::fromString(QString::fromLatin1(iso), Qt::ISODate);
}

// Keeps the order of the list and any repeats, so comparing with a table's reasons checks how many
// there are and in what order, not just their words.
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
    // A missing figure stays missing and does not become "0.00": the tables tell std::nullopt, no
    // figure at all, from a zero, such as the cost per distance of a period in which nothing was
    // spent.
    return value ? std::optional(QString::number(*value, 'f', 2)) : std::nullopt;
}

// The total is fixed at 30.00 whatever the amount and price say, so the economy cases, which do
// not look at costs, need not give one. The test that does look at a fill-up's cost sets `total`
// itself.
FuelEntry Fill(const char* date, std::u16string odometer, std::u16string amount, std::u16string unit = u"Gallon",
               std::u16string price = u"3.00", std::u16string notes = u"")
{
    return {Day(date), std::move(odometer), std::move(amount), std::move(unit), std::move(price),
            u"30.00",  u"Vendor",           std::move(notes)};
}
// The unit's text must be exactly "Liter" or "Gallon": a row of the economy table has "gallon" in
// lower case skipped.
FuelEntry Liters(const char* date, std::u16string odometer, std::u16string amount, std::u16string notes = u"")
{
    return Fill(date, std::move(odometer), std::move(amount), u"Liter", u"1.50", std::move(notes));
}

// The other logs stay empty, so the odometer readings that are judged come from the fuel alone.
VehicleRecords WithFuel(std::vector<FuelEntry> fuel)
{
    VehicleRecords vehicle;
    vehicle.fuel = std::move(fuel);
    return vehicle;
}

// The unit of economy and the unit of distance are independent of each other; these are the two
// natural pairs, and the units table below also mixes them, as miles with l/100km.
constexpr ReportOptions kMiles{EconomyUnit::MilesPerUsGallon, DistanceUnit::Miles};
constexpr ReportOptions kMetric{EconomyUnit::LitersPer100Km, DistanceUnit::Kilometers};

// ---- Reading the texts -----------------------------------------------------------

TEST(ReadNumber, Table)
{
    // A text read as it stands has a value and neither remark. One read in part, or by dropping
    // signs and separators, has a value and a note. One that fails has a problem and no value.
    const struct {
        const char16_t* text;
        std::optional<double> value;
        const char* note;
        const char* problem;
        // The decimals the text was written with, kept apart since the value cannot tell them:
        // "1,200.00" is 1200 with 2, "1e3" is 1000 with 0.
        int decimals;
    } cases[] = {
        {u"12.5", 12.5, "", "", 1},
        {u" 3.199 ", 3.199, "", "", 3},
        {u"1e3", 1000, "", "", 0},
        {u"1,200.00", 1200, "amount \"1,200.00\" is read as 1200", "", 2},
        {u"1,200,000", 1200000, "amount \"1,200,000\" is read as 1200000", "", 0},
        {u"1 200", 1200, "amount \"1 200\" is read as 1200", "", 0},
        {u"1 200,50", 1200.5, "amount \"1 200,50\" is read as 1200.5", "", 2},
        {u"3,5", 3.5, "amount \"3,5\" is read as 3.5", "", 1},
        // A decimal comma or a thousands group: the forms' reading, told.
        {u"1,200", 1, "amount \"1,200\" is read as 1, the number it begins with", "", 0},
        {u"$40", 40, "amount \"$40\" is read as 40", "", 0},
        {u"40 €", 40, "amount \"40 €\" is read as 40", "", 0},
        {u"15 dollars", 15, "amount \"15 dollars\" is read as 15, the number it begins with", "", 0},
        {u"abc", std::nullopt, "", "amount \"abc\" is not a number", 0},
        {u"", std::nullopt, "", "no amount", 0},
        {u"1e999", std::nullopt, "", "amount \"1e999\" is too large", 0},
    };
    // The comma rows differ by what else the text holds: "1,200.00" and "1,200,000" must be
    // thousands and give 1200 and 1200000, and "3,5" gives 3.5, but "1,200" could be either and
    // stops at 1.
    for (const auto& c : cases) {
        SCOPED_TRACE(QString::fromUtf16(c.text).toStdString());
        Reading reading = ReadNumber(c.text, "amount");
        EXPECT_EQ(reading.value, c.value);
        EXPECT_EQ(reading.note, QString::fromUtf8(c.note));
        EXPECT_EQ(reading.problem, QString::fromUtf8(c.problem));
        // A text without a value has no decimals to speak of; the 0 in those rows is a filler and
        // is not compared.
        if (c.value) {
            EXPECT_EQ(reading.decimals, c.decimals);
        }
    }
}

// ---- Odometer readings -----------------------------------------------------------

TEST(OdometerVerdicts, Table)
{
    // One verdict per reading, at the reading's own place, empty when the reading is kept. For
    // 10900, 11200, 1180, 13000 the list is empty, empty, a reason, empty.
    const struct {
        const char* name;
        // Date, value and the text as stored, which the reasons quote. The order is free: the row
        // given as 1200, 1180, 1100, 1000 is in line once sorted by date, and by value on
        // 2025-01-10.
        std::vector<OdometerReading> readings;
        std::vector<QString> reasons;
    } cases[] = {
        {"a typo below the one before is the one left out",
         {{Day("2025-03-01"), 10900, "10900"},
          {Day("2025-03-10"), 11200, "11200"},
          {Day("2025-03-20"), 1180, "1180"},
          {Day("2025-04-01"), 13000, "13000"}},
         {"", "", "odometer \"1180\" is below \"11200\" of 2025-03-10 before it", ""}},
        {"one reading too high is left out, not every reading after it",
         {{Day("2025-01-01"), 11000, "11000"},
          {Day("2025-01-10"), 110600, "110600"},
          {Day("2025-01-20"), 11600, "11600"},
          {Day("2025-02-01"), 12100, "12100"}},
         {"",
          "odometer \"110600\" stands above the readings on both sides (\"11000\" of 2025-01-01 before, \"11600\" of "
          "2025-01-20 after)",
          "", ""}},
        {"the first reading too high",
         {{Day("2025-01-01"), 110000, "110000"},
          {Day("2025-01-10"), 11000, "11000"},
          {Day("2025-01-20"), 11300, "11300"}},
         {"odometer \"110000\" stands above the readings after it (\"11000\" of 2025-01-10)", "", ""}},
        {"two that disagree where either could be right: the later one goes",
         {{Day("2025-01-20"), 10300, "10300"},
          {Day("2025-02-10"), 10660, "10660"},
          {Day("2025-02-25"), 10500, "10500"},
          {Day("2025-03-15"), 11100, "11100"}},
         {"", "", "odometer \"10500\" is below \"10660\" of 2025-02-10 before it", ""}},
        {"in date order, not in the order given; on one day by value",
         {{Day("2025-02-01"), 1200, "1200"},
          {Day("2025-01-10"), 1180, "1180"},
          {Day("2025-01-10"), 1100, "1100"},
          {Day("2025-01-01"), 1000, "1000"}},
         {"", "", "", ""}},
        {"the same reading twice is kept",
         {{Day("2025-01-01"), 1000, "1000"}, {Day("2025-01-02"), 1000, "1000"}},
         {"", ""}},
    };
    // Which reading is blamed depends on its neighbours. 110600 between 11000 and 11600 is the odd
    // one: without it the rest rises, while keeping it would cost both 11600 and 12100. Equal
    // readings are in line too, so the same value on two days passes here.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(OdometerVerdicts(c.readings), c.reasons);
    }
}

// ---- Units -----------------------------------------------------------------------

TEST(Units, EconomyTable)
{
    const struct {
        // `distance` is in the distance unit of `options`, `liters` in liters whatever the economy
        // unit; that is why the gallon rows multiply by kLitersPerUsGallon.
        double distance, liters;
        ReportOptions options;
        const char* economy;
    } cases[] = {
        {500, 40, kMetric, "8.00"},
        {500, 40, {EconomyUnit::KilometersPerLiter, DistanceUnit::Kilometers}, "12.50"},
        {300, 12 * kLitersPerUsGallon, kMiles, "25.00"},
        // 12 US gallons are 9.992 UK gallons: 300 / 9.992.
        {300, 12 * kLitersPerUsGallon, {EconomyUnit::MilesPerUkGallon, DistanceUnit::Miles}, "30.02"},
        // 100 miles are 160.934 km: 8 / 1.609.
        {100, 8, {EconomyUnit::LitersPer100Km, DistanceUnit::Miles}, "4.97"},
        // 100 km are 62.137 miles, 8 liters 2.113 US gallons.
        {100, 8, {EconomyUnit::MilesPerUsGallon, DistanceUnit::Kilometers}, "29.40"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(EconomyUnitName(c.options.economy).toStdString() + " " +
                     DistanceUnitName(c.options.distance).toStdString());
        // The units are converted before the division: 100 km on 8 liters in mpg is 62.137 over
        // 2.113, 29.40. Between l/100km and km/l the division turns round: 40 / 5 is 8.00, 500 /
        // 40 is 12.50.
        EXPECT_EQ(Shown(Economy(c.distance, c.liters, c.options)), QString::fromLatin1(c.economy));
    }
    // No distance or no fuel gives no economy. In l/100km just the distance is a divisor, yet 0
    // liters must give nothing as well: a 0.00 would pass for the best economy there is.
    EXPECT_EQ(Economy(0, 40, kMetric), std::nullopt);
    EXPECT_EQ(Economy(500, 0, kMetric), std::nullopt);
}

TEST(Units, NamesAndTheLocalesDefaults)
{
    // There and back: looking up a name must give the unit that carries it. value() throws on a
    // name that is not known, which fails the test.
    for (const char* name : {"l/100km", "km/l", "mpg", "mpg-uk"})
        EXPECT_EQ(EconomyUnitName(EconomyUnitNamed(name).value()), QString::fromLatin1(name));
    for (const char* name : {"km", "mi"})
        EXPECT_EQ(DistanceUnitName(DistanceUnitNamed(name).value()), QString::fromLatin1(name));
    // Names match in full and have no synonyms here: the US gallon is plain "mpg", and miles are
    // "mi".
    EXPECT_EQ(EconomyUnitNamed("mpg-us"), std::nullopt);
    EXPECT_EQ(DistanceUnitNamed("miles"), std::nullopt);

    // Two of the locales are English and both get miles, but not the same gallon, so the country
    // decides and not the language alone. The C locale falls to the metric pair.
    const struct {
        QLocale locale;
        const char* economy;
        const char* distance;
    } cases[] = {
        {QLocale::c(), "l/100km", "km"},
        {QLocale(QLocale::German, QLocale::Germany), "l/100km", "km"},
        {QLocale(QLocale::English, QLocale::UnitedStates), "mpg", "mi"},
        {QLocale(QLocale::English, QLocale::UnitedKingdom), "mpg-uk", "mi"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.locale.name().toStdString());
        ReportOptions options = DefaultReportOptions(c.locale);
        EXPECT_EQ(EconomyUnitName(options.economy), QString::fromLatin1(c.economy));
        EXPECT_EQ(DistanceUnitName(options.distance), QString::fromLatin1(c.distance));
    }
}

// ---- Fuel economy ----------------------------------------------------------------

struct EconomyCase {
    const char* name;
    std::vector<FuelEntry> entries;
    // An empty period takes in everything; an end may also be left open by itself, as in
    // {Day("2025-01-01"), {}}.
    Period period;
    ReportOptions options;
    // In date order, whatever the order stored. std::nullopt stands both for a fill-up that was
    // skipped and for one that counts but ends no span, like the first or a partial one.
    std::vector<std::optional<QString>> economies;  // one per fill-up of the period, skipped ones too
    // Best is the better economy and not the larger number: 100.00 over 10.00 in mpg, but 5.00
    // over 6.67 in l/100km.
    std::optional<QString> average, best, worst;
    // What is left out need not be the fill-up itself: a negative price is listed here while the
    // economy stays 25.00.
    std::vector<QString> skipped;
};

// An economy belongs to the full fill-up that ends a span: the odometer since the last full one,
// over the fuel taken in since then. The fuel of a partial fill-up is carried along: 20 liters
// partial and 30 full over 900 km are 50 / 9, 5.56.
TEST(FuelEconomy, Table)
{
    // Skipped fill-ups differ in what they do to the next span. A bad odometer keeps the old start
    // and carries its fuel: 1000 to 1300 on 10 + 10 gallons is 15.00. A bad amount leaves the fuel
    // unknown, so the next span starts at that fill-up's own reading: 1500 - 1200 on 10 gallons is
    // 30.00.
    const std::vector<EconomyCase> cases = {
        {"the first fill-up is the reading the next one counts from",
         {Fill("2025-01-05", u"10000", u"10"), Fill("2025-01-20", u"10300", u"12")},
         {},
         kMiles,
         {std::nullopt, "25.00"},
         "25.00",
         "25.00",
         "25.00",
         {}},
        {"the average is the distance over the fuel, not a mean of the fill-ups",
         {Fill("2025-01-01", u"1000", u"1"), Fill("2025-01-02", u"1100", u"10"), Fill("2025-01-03", u"1300", u"2")},
         {},
         kMiles,
         {std::nullopt, "10.00", "100.00"},
         "25.00",
         "100.00",
         "10.00",
         {}},
        {"an odometer going backwards is skipped, its fuel counted in the next span: 300 / 20",
         {Fill("2025-01-01", u"1000", u"10"), Fill("2025-01-02", u"900", u"10"), Fill("2025-01-03", u"1300", u"10")},
         {},
         kMiles,
         {std::nullopt, std::nullopt, "15.00"},
         "15.00",
         "15.00",
         "15.00",
         {"odometer \"900\" is below \"1000\" of 2025-01-01 before it"}},
        {"an odometer that does not move is skipped",
         {Fill("2025-01-01", u"1000", u"10"), Fill("2025-01-02", u"1000", u"5")},
         {},
         kMiles,
         {std::nullopt, std::nullopt},
         std::nullopt,
         std::nullopt,
         std::nullopt,
         {"odometer \"1000\" is not past the previous full fill-up's"}},
        {"an amount that is not a number is skipped, its odometer the next one's start",
         {Fill("2025-01-01", u"1000", u"10"), Fill("2025-01-02", u"1200", u"abc"), Fill("2025-01-03", u"1500", u"10")},
         {},
         kMiles,
         {std::nullopt, std::nullopt, "30.00"},
         "30.00",
         "30.00",
         "30.00",
         {"amount \"abc\" is not a number"}},
        {"no odometer: skipped, its fuel in the next span: 400 / 20",
         {Fill("2025-01-01", u"1000", u"10"), Fill("2025-01-02", u"", u"10"), Fill("2025-01-03", u"1400", u"10")},
         {},
         kMiles,
         {std::nullopt, std::nullopt, "20.00"},
         "20.00",
         "20.00",
         "20.00",
         {"no odometer"}},
        {"a negative amount is skipped",
         {Fill("2025-01-01", u"1000", u"10"), Fill("2025-01-02", u"1300", u"-12")},
         {},
         kMiles,
         {std::nullopt, std::nullopt},
         std::nullopt,
         std::nullopt,
         std::nullopt,
         {"amount \"-12\" is below 0"}},
        {"an amount just below 0 is skipped",
         {Fill("2025-01-01", u"1000", u"10"), Fill("2025-01-02", u"1300", u"-0.5")},
         {},
         kMiles,
         {std::nullopt, std::nullopt},
         std::nullopt,
         std::nullopt,
         std::nullopt,
         {"amount \"-0.5\" is below 0"}},
        {"a negative price is left out of the prices, the fill-up still counts",
         {Fill("2025-01-01", u"1000", u"10"), Fill("2025-01-02", u"1300", u"12", u"Gallon", u"-3.00")},
         {},
         kMiles,
         {std::nullopt, "25.00"},
         "25.00",
         "25.00",
         "25.00",
         {"price \"-3.00\" is below 0; left out of the prices"}},
        {"a unit the form does not offer is skipped",
         {Fill("2025-01-01", u"1000", u"10"), Fill("2025-01-02", u"1300", u"12", u"gallon")},
         {},
         kMiles,
         {std::nullopt, std::nullopt},
         std::nullopt,
         std::nullopt,
         std::nullopt,
         {"unit \"gallon\" is neither Gallon nor Liter"}},
        {"liters in l/100km: 40 / 6",
         {Liters("2025-05-01", u"50000", u"40"), Liters("2025-05-15", u"50600", u"40")},
         {},
         kMetric,
         {std::nullopt, "6.67"},
         "6.67",
         "6.67",
         "6.67",
         {}},
        {"gallons and liters together; in l/100km the best is the lowest",
         {Liters("2025-05-01", u"50000", u"40"), Liters("2025-05-15", u"50600", u"40"),
          Fill("2025-06-01", u"51357", u"10")},
         {},
         kMetric,
         {std::nullopt, "6.67", "5.00"},  // 37.854 / 7.57
         "5.74",                          // 77.854 / 13.57
         "5.00",
         "6.67",
         {}},
        {"a fill-up before the period is the reading the first of the period counts from",
         {Fill("2025-01-05", u"10000", u"10"), Fill("2025-02-10", u"10300", u"12"),
          Fill("2025-03-01", u"10600", u"10")},
         {Day("2025-02-01"), Day("2025-02-28")},
         kMiles,
         {"25.00"},
         "25.00",
         "25.00",
         "25.00",
         {}},
        {"fill-ups count in date order, not in the order stored",
         {Fill("2025-02-10", u"10300", u"12"), Fill("2025-01-05", u"10000", u"10")},
         {},
         kMiles,
         {std::nullopt, "25.00"},
         "25.00",
         "25.00",
         "25.00",
         {}},
        {"problems outside the period are not listed; the fill-up before still starts the span",
         {Fill("2024-12-01", u"900", u"abc"), Fill("2025-01-05", u"1000", u"10")},
         {Day("2025-01-01"), {}},
         kMiles,
         {"10.00"},
         "10.00",
         "10.00",
         "10.00",
         {}},
        {"partial fills alone end no span, the mark in any case",
         {Liters("2025-01-01", u"10000", u"40"), Liters("2025-01-08", u"10300", u"20", u"#partial"),
          Liters("2025-01-20", u"10900", u"30", u"half a tank #Partial")},
         {},
         kMetric,
         {std::nullopt, std::nullopt, std::nullopt},
         std::nullopt,
         std::nullopt,
         std::nullopt,
         {}},
        {"a partial fill then a full one: the span over both",
         {Liters("2025-01-01", u"10000", u"40"), Liters("2025-01-08", u"10300", u"20", u"#partial"),
          Liters("2025-01-20", u"10900", u"30")},
         {},
         kMetric,
         {std::nullopt, std::nullopt, "5.56"},
         "5.56",
         "5.56",
         "5.56",
         {}},
        {"missed fill-ups: no economy across the gap: 35 / 5, then 30 / 5",
         {Liters("2025-01-01", u"10000", u"40"), Liters("2025-01-08", u"10500", u"35"),
          Liters("2025-01-20", u"11600", u"40", u"#MISSED"), Liters("2025-01-28", u"12100", u"30")},
         {},
         kMetric,
         {std::nullopt, "7.00", std::nullopt, "6.00"},
         "6.50",
         "6.00",
         "7.00",
         {}},
        {"110600 typed for 11060: that one reading skipped, 40 / 6 and 30 / 5",
         {Liters("2025-01-01", u"11000", u"40"), Liters("2025-01-02", u"110600", u"5"),
          Liters("2025-01-10", u"11600", u"35"), Liters("2025-01-20", u"12100", u"30")},
         {},
         kMetric,
         {std::nullopt, std::nullopt, "6.67", "6.00"},
         "6.36",  // 70 / 11
         "6.00",
         "6.67",
         {"odometer \"110600\" stands above the readings on both sides (\"11000\" of 2025-01-01 before, \"11600\" of "
          "2025-01-10 after)"}},
        {"1180 typed after 11200: skipped, its fuel in the next span: 20 / 3, then 80 / 18",
         {Liters("2025-03-01", u"10900", u"40"), Liters("2025-03-10", u"11200", u"20"),
          Liters("2025-03-20", u"1180", u"30"), Liters("2025-04-01", u"13000", u"50")},
         {},
         kMetric,
         {std::nullopt, "6.67", std::nullopt, "4.44"},
         "4.76",  // 100 / 21
         "4.44",
         "6.67",
         {"odometer \"1180\" is below \"11200\" of 2025-03-10 before it"}},
    };
    for (const EconomyCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Reading takes in the whole history, and the period is applied afterwards. That order
        // lets the 10000 of January start the span that ends at 10300 in February, 300 / 12 or
        // 25.00, although January is outside the period.
        FuelEconomy economy = FuelEconomyOf(ReadRecords(WithFuel(c.entries)), c.period, c.options);
        std::vector<std::optional<QString>> economies;
        for (const FillUp& fill : economy.fill_ups)
            economies.push_back(Shown(fill.economy));
        EXPECT_EQ(economies, c.economies);
        // Just the spans with an economy enter the average. In the row with missed fill-ups (35 +
        // 30) / 10 is 6.50; the 1100 km of the gap and the 40 liters after it stay out.
        EXPECT_EQ(Shown(economy.average), c.average);
        EXPECT_EQ(Shown(economy.best), c.best);
        EXPECT_EQ(Shown(economy.worst), c.worst);
        // The lists must match in full, so an empty one also says that nothing was complained of,
        // as with the "abc" of 2024 that lies before the period.
        EXPECT_EQ(Reasons(economy.skipped), c.skipped);
    }
}

TEST(FuelEconomy, EachFillUpInPlaceWithWhatItIs)
{
    // Four kinds in one list: a first fill-up, a partial one, one with a reading out of line and
    // one after missed fill-ups. The partial one ends no span, but its odometer still counts as a
    // reading: 9300 is judged against its 10300.
    const VehicleRead read = ReadRecords(WithFuel({
        Liters("2025-01-01", u"10000", u"40"),
        Liters("2025-01-08", u"10300", u"20", u"#partial"),
        Liters("2025-01-10", u"9300", u"10"),
        Liters("2025-01-20", u"10900", u"30", u"#missed"),
    }));
    const FuelEconomy economy = FuelEconomyOf(read, {}, kMetric);
    std::vector<QString> rows;
    // `skipped` and `note` are independent: the partial fill-up and the one after the gap carry a
    // note without being skipped, and the first has no note at all.
    for (const FillUp& fill : economy.fill_ups)
        rows.push_back(fill.odometer + (fill.skipped ? " skipped: " : ": ") + fill.note);
    // The note of the skipped fill-up says more than the reason listed in `skipped` for such a
    // reading in the table above: it adds where the fuel goes.
    EXPECT_EQ(rows, (std::vector<QString>{
                        "10000: ",
                        "10300: partial: its fuel counts in the next full fill-up's economy",
                        "9300 skipped: odometer \"9300\" is below \"10300\" of 2025-01-08 before it; its fuel counts "
                        "in the next full fill-up's economy",
                        "10900: after fill-ups that were not recorded: no economy since the one before",
                    }));
}

TEST(FuelEconomy, TextsReadInPartAndTotalsComputedAreListed)
{
    // "1e3" is a number as it stands, so 1000 is read without a remark, and the first of the
    // expected lines is about the total.
    FuelEntry computed = Fill("2025-01-05", u"1e3", u"10", u"Gallon", u"3.00");
    // Fill has set 30.00. Emptied, the total has to be computed as 10 × 3.00, which gives the same
    // figure by the other path; the remark in `read_as` tells the two apart.
    computed.total = u"";
    FuelEntry inPart = Fill("2025-01-20", u"1300 km", u" 12 gal", u"Gallon", u"$3.10");
    // The word at the end makes the difference: "1,200.00" by itself is read as thousands, but
    // here the reading stops at the comma and gives 1.
    inPart.total = u"1,037.20 total";
    const VehicleRead read = ReadRecords(WithFuel({computed, inPart}));
    const FuelEconomy economy = FuelEconomyOf(read, {}, kMiles);
    // Stops the test here if the count is wrong, before the indexes below reach past the end.
    ASSERT_EQ(economy.fill_ups.size(), 2u);
    // A text read in part counts with the number it gave: (1300 - 1000) / 12.
    EXPECT_EQ(Shown(economy.fill_ups[1].economy), "25.00");
    EXPECT_EQ(Shown(economy.fill_ups[0].cost), "30.00");
    EXPECT_EQ(Shown(economy.fill_ups[1].cost), "1.00");
    // The remarks run by fill-up, and within one by odometer, amount, price and total.
    EXPECT_EQ(Reasons(economy.read_as), (std::vector<QString>{
                                            "total cost computed as amount × price, as the fuel form does: 30.00",
                                            "odometer \"1300 km\" is read as 1300, the number it begins with",
                                            "amount \" 12 gal\" is read as 12, the number it begins with",
                                            "price \"$3.10\" is read as 3.1",
                                            "total cost \"1,037.20 total\" is read as 1, the number it begins with",
                                        }));
    // A value read in part is used and told about, not left out, so none of these remarks may turn
    // up in the other list.
    EXPECT_TRUE(economy.skipped.empty());
}

TEST(FuelEconomy, PricesWithTheirDecimalsAndPerYear)
{
    FuelEntry precise = Liters("2025-05-01", u"50000", u"40");
    // Three decimals where the prices after it have two; the year's average price below must not
    // lose the third.
    precise.price = u"1.889";
    // Two units, two years and one price that does not read, so that volume, economy and average
    // price each rest on a different set of fill-ups.
    const VehicleRead read = ReadRecords(WithFuel({
        precise,
        Fill("2025-05-15", u"50600", u"40", u"Liter", u"1.60"),
        Fill("2025-06-01", u"51357", u"10", u"Gallon", u"4.00"),
        Fill("2026-01-10", u"52000", u"20", u"Liter", u"n/a"),
    }));
    const FuelEconomy economy = FuelEconomyOf(read, {}, kMetric);
    ASSERT_EQ(economy.fill_ups.size(), 4u);
    EXPECT_EQ(economy.fill_ups[0].price_decimals, 3);
    EXPECT_EQ(QString::number(*economy.fill_ups[0].price, 'f', 3), "1.889");
    EXPECT_EQ(Shown(economy.fill_ups[2].price), "1.06");  // 4.00 a US gallon is 1.057 a liter
    EXPECT_EQ(economy.fill_ups[3].price, std::nullopt);
    // A fill-up belongs to the year of its date, and a span to the year it ends in: 51357 to 52000
    // counts for 2026 although it began in June 2025.
    ASSERT_EQ(economy.years.size(), 2u);
    // 2025: 117.854 liters; 1357 km on 77.854 liters; paid 75.56 + 64 + 40
    // = 179.56 for 117.854 liters.
    EXPECT_EQ(economy.years[0].year, 2025);
    // The volume takes in the first fill-up's 40 liters, which no economy can count, as no reading
    // comes before them.
    EXPECT_EQ(QString::number(economy.years[0].volume, 'f', 2), "117.85");
    EXPECT_EQ(Shown(economy.years[0].economy), "5.74");
    // The average is weighted by volume and built from price times amount, not from the totals,
    // which Fill leaves at 30.00. It is shown with the year's own decimals: 1.889 has three, so
    // 1.5236 becomes 1.524.
    EXPECT_EQ(QString::number(*economy.years[0].average_price, 'f', economy.years[0].price_decimals), "1.524");
    // 2026: 643 km on 20 liters, no price read.
    EXPECT_EQ(Shown(economy.years[1].economy), "3.11");
    // A year in which no price was read has no average, not one of 0. The fill-up still gave its
    // economy of 3.11.
    EXPECT_EQ(economy.years[1].average_price, std::nullopt);
    EXPECT_EQ(Reasons(economy.skipped), std::vector<QString>{"price \"n/a\" is not a number; left out of the prices"});
}

// ---- Costs -----------------------------------------------------------------------

VehicleRecords VehicleWithCosts()
{
    VehicleRecords vehicle;
    // The third total is empty and counts as 10 × 3, the 30.00 of March. The cost summary does not
    // list it as computed, unlike the fuel economy.
    vehicle.fuel = {{Day("2024-12-20"), u"900", u"10", u"Gallon", u"3", u"30.00", u"", u""},
                    {Day("2025-01-05"), u"1000", u"10", u"Gallon", u"3", u"37.20", u"", u""},
                    {Day("2025-03-01"), u"1500", u"10", u"Gallon", u"3", u"", u"", u""}};
    // The "$40" counts as 40 and brings a remark. The odometer of 1550 is the highest of this
    // vehicle and ends the distance of the case without a period.
    vehicle.repairs = {{Day("2025-01-15"), u"1100", u"Brakes", u"120", u"", 0},
                       {Day("2025-03-03"), u"1550", u"Wipers", u"$40", u"", 0}};
    // Without an odometer it gives a cost but no reading, which leaves a period from 2025-03-02 on
    // with the 1550 alone and so without a distance.
    vehicle.maintenance = {{Day("2025-03-10"), u"", u"Oil", u"45.50", u"", 0}};
    vehicle.expenses = {{Day("2025-01-20"), u"1200", u"Wash", u"15 dollars", u"", 0}};
    // Its 1010 and 1090 are readings for the distance. Its 40.00 is mileage, and no cost line
    // below contains it.
    vehicle.trips = {{Day("2025-01-10"), u"Visit", u"1010", u"1090", u"80", u"0.5", u"40.00", u"Business"}};
    return vehicle;
}

struct CostCase {
    const char* name;
    VehicleRecords vehicle;
    Period period;
    // "YYYY-MM: fuel repair maintenance other = total", one per month.
    std::vector<QString> months;
    std::vector<QString> years;
    QString total;
    // std::nullopt when the period has no distance to divide by, "0.00" when it has one and
    // nothing was spent.
    std::optional<QString> cost_per_distance;
    // Empty in each case of the table: even the readings left out of the distance are not listed
    // by the costs.
    std::vector<QString> skipped;
    // Here the remark begins with the name of its log, as the summary draws on several.
    std::vector<QString> read_as;
};

// One form for both lists: month 0 marks a year's line, which shows the year alone, "2025:"
// against "2025-03:". The costs follow in the order fuel, repair, maintenance, other.
QString Line(const CostsOfSpan& span)
{
    QString line = span.month ? QStringLiteral("%1-%2:").arg(span.year).arg(span.month, 2, 10, QLatin1Char('0'))
                              : QStringLiteral("%1:").arg(span.year);
    for (double cost : span.by_log)
        line += ' ' + QString::number(cost, 'f', 2);
    return line + " = " + QString::number(span.total, 'f', 2);
}

// Two texts must not reach the distance: 1180, below the 11200 before it, and the trip whose
// readings go backwards. With them 240.00 would be spread over 1180 to 13500, about 0.02; over
// 2100 it is 0.11. The money of the 1180 fill-up still counts: March is 3 × 60.
VehicleRecords VehicleWithATypo()
{
    VehicleRecords vehicle;
    vehicle.fuel = {{Day("2025-03-01"), u"10900", u"40", u"Liter", u"1.50", u"60.00", u"", u""},
                    {Day("2025-03-10"), u"11200", u"40", u"Liter", u"1.50", u"60.00", u"", u""},
                    {Day("2025-03-20"), u"1180", u"40", u"Liter", u"1.50", u"60.00", u"", u""},
                    {Day("2025-04-01"), u"13000", u"40", u"Liter", u"1.50", u"60.00", u"", u""}};
    vehicle.trips = {{Day("2025-04-05"), u"Typo", u"13500", u"13400", u"", u"0.5", u"", u"Business"}};
    return vehicle;
}

// Filling the months between would make nearly 96,000 lines out of one mistyped year. The costs of
// both dates still count in the total, and without an odometer there is no distance.
VehicleRecords VehicleOfFarApartDates()
{
    VehicleRecords vehicle;
    vehicle.repairs = {{Day("2003-01-15"), u"", u"Brakes", u"120", u"", 0},
                       {Day("9999-12-31"), u"", u"Typed", u"5", u"", 0}};
    return vehicle;
}

TEST(Costs, Table)
{
    // The first case in figures: 30.00 + 172.20 + 115.50 is 317.70, and over 1550 - 900 = 650 that
    // is 0.49. February has no cost and still gets a line, as it lies between months that have.
    const std::vector<CostCase> cases = {
        {"what was spent by month, the months between filled, per year, per distance; trips' mileage apart",
         VehicleWithCosts(),
         {},
         {"2024-12: 30.00 0.00 0.00 0.00 = 30.00", "2025-01: 37.20 120.00 0.00 15.00 = 172.20",
          "2025-02: 0.00 0.00 0.00 0.00 = 0.00", "2025-03: 30.00 40.00 45.50 0.00 = 115.50"},
         {"2024: 30.00 0.00 0.00 0.00 = 30.00", "2025: 67.20 160.00 45.50 15.00 = 287.70"},
         "317.70",
         "0.49",  // 317.70 over the odometer from 900 to 1550
         {},
         {"Repair total cost \"$40\" is read as 40",
          "Other expenses total cost \"15 dollars\" is read as 15, the number it begins with"}},
        {"a period leaves out the costs and readings outside it",
         VehicleWithCosts(),
         {Day("2025-01-01"), Day("2025-01-31")},
         {"2025-01: 37.20 120.00 0.00 15.00 = 172.20"},
         {"2025: 37.20 120.00 0.00 15.00 = 172.20"},
         "172.20",
         "0.86",  // 172.20 over 1000 to 1200
         {},
         {"Other expenses total cost \"15 dollars\" is read as 15, the number it begins with"}},
        {"the period's first and last days are in it",
         VehicleWithCosts(),
         {Day("2025-01-05"), Day("2025-01-15")},
         {"2025-01: 37.20 120.00 0.00 0.00 = 157.20"},
         {"2025: 37.20 120.00 0.00 0.00 = 157.20"},
         "157.20",
         "1.57",  // 157.20 over 1000 to 1100
         {},
         {}},
        {"a trip's start and end are both readings, its mileage no cost",
         VehicleWithCosts(),
         {Day("2025-01-10"), Day("2025-01-10")},
         {},
         {},
         "0.00",
         "0.00",  // nothing spent over 1010 to 1090
         {},
         {}},
        {"a period with one reading gives no cost per distance",
         VehicleWithCosts(),
         {Day("2025-03-02"), Day("2025-03-31")},
         {"2025-03: 0.00 40.00 45.50 0.00 = 85.50"},
         {"2025: 0.00 40.00 45.50 0.00 = 85.50"},
         "85.50",
         std::nullopt,
         {},
         {"Repair total cost \"$40\" is read as 40"}},
        {"the distance leaves out the readings the fuel and the trips leave out: 240 over 10900 to 13000",
         VehicleWithATypo(),
         {},
         {"2025-03: 180.00 0.00 0.00 0.00 = 180.00", "2025-04: 60.00 0.00 0.00 0.00 = 60.00"},
         {"2025: 240.00 0.00 0.00 0.00 = 240.00"},
         "240.00",
         "0.11",
         {},
         {}},
        {"far-apart dates list the months with costs only",
         VehicleOfFarApartDates(),
         {},
         {"2003-01: 0.00 120.00 0.00 0.00 = 120.00", "9999-12: 0.00 5.00 0.00 0.00 = 5.00"},
         {"2003: 0.00 120.00 0.00 0.00 = 120.00", "9999: 0.00 5.00 0.00 0.00 = 5.00"},
         "125.00",
         std::nullopt,
         {},
         {}},
    };
    for (const CostCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The period cuts costs and readings alike: from 2025-01-05 to 2025-01-15 the distance
        // runs from 1000 to 1100, and 157.20 over 100 is 1.57.
        CostSummary costs = CostsOf(ReadRecords(c.vehicle), c.period);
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
        EXPECT_EQ(Reasons(costs.read_as), c.read_as);
    }
}

// ---- Trips -----------------------------------------------------------------------

TripEntry Trip(const char* date, std::u16string start, std::u16string end, std::u16string distance,
               std::u16string total, std::u16string type)
{
    // The rate is fixed at 0.50, so an empty total can be computed: 50 × 0.50 is 25.00. Start, end
    // and distance are passed on as separate texts, and nothing here makes them agree.
    return {Day(date),           u"trip", std::move(start), std::move(end),
            std::move(distance), u"0.50", std::move(total), std::move(type)};
}

struct TripCase {
    const char* name;
    std::vector<TripEntry> trips;
    // "YEAR: business distance/mileage, personal distance/mileage".
    std::vector<QString> years;
    // Business trips alone, by date and not in the order given; a personal trip shows in the years
    // and not here.
    std::vector<QString> mileage_log;  // "date distance mileage"
    // A reason listed here does not mean that the trip is gone: the one with the total "n/a" is
    // listed and still counts its distance of 100, with a mileage of 0.00.
    std::vector<QString> skipped;
};

TEST(Trips, Table)
{
    // Start and end come before the typed distance: with "11300" and "11250" the 50 beside them
    // does not save the trip. With both empty the typed distance is what counts, as the 75 of the
    // second case.
    const std::vector<TripCase> cases = {
        {"business and personal apart, per year, the business ones in the log by date",
         {Trip("2025-03-05", u"10950", u"11070", u"120", u"60.00", u"Business"),
          Trip("2025-02-14", u"10450", u"10500", u"50", u"", u"Personal"),
          Trip("2024-12-15", u"9800", u"9900", u"100", u"45.00", u"Business"),
          Trip("2025-01-10", u"10100", u"10180", u"80", u"40.00", u"Business")},
         // The personal trip's empty total is what the form computes: 50 × 0.50.
         {"2024: 100/45.00, 0/0.00", "2025: 200/100.00, 50/25.00"},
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
         {"the odometer goes backwards, from \"11300\" to \"11250\"", "trip odometer \"abc\" is not a number",
          "type \"Commute\" is neither Business nor Personal"}},
        {"an empty total with a rate: rate × distance",
         {Trip("2025-04-02", u"100", u"180", u"80", u"", u"Business")},
         {"2025: 80/40.00, 0/0.00"},
         {"2025-04-02 80 40.00"},
         {}},
        {"a total that does not read: the distance counts, the mileage does not",
         {Trip("2025-04-01", u"100", u"200", u"100", u"n/a", u"Business")},
         {"2025: 100/0.00, 0/0.00"},
         {"2025-04-01 100 0.00"},
         {"total \"n/a\" is not a number; its distance counts, its mileage does not"}},
        {"a trip whose readings are out of line with the others is skipped whole",
         {Trip("2025-01-01", u"1000", u"1100", u"100", u"50.00", u"Business"),
          Trip("2025-01-02", u"500", u"600", u"100", u"50.00", u"Business"),
          Trip("2025-01-03", u"1200", u"1300", u"100", u"50.00", u"Business")},
         {"2025: 200/100.00, 0/0.00"},
         {"2025-01-01 100 50.00", "2025-01-03 100 50.00"},
         {"odometer \"500\" is below \"1100\" of 2025-01-01 before it"}},
    };
    for (const TripCase& c : cases) {
        SCOPED_TRACE(c.name);
        VehicleRecords vehicle;
        vehicle.trips = c.trips;
        // The trips are read together, since their readings are judged against each other: 500 to
        // 600 would pass alone, but it comes after 1100 and is skipped, with one reason for the
        // two readings.
        TripSummary summary = TripsOf(ReadRecords(vehicle), {});
        std::vector<QString> years, log;
        // A year is listed when a trip counts in it, so three skipped trips of 2025 leave the list
        // empty. Distances are written without trailing zeros, mileage with two decimals.
        for (const TripYear& year : summary.years)
            years.push_back(QStringLiteral("%1: %2/%3, %4/%5")
                                .arg(year.year)
                                .arg(year.business_distance)
                                .arg(QString::number(year.business_mileage, 'f', 2))
                                .arg(year.personal_distance)
                                .arg(QString::number(year.personal_mileage, 'f', 2)));
        for (const BusinessTrip& trip : summary.mileage_log)
            log.push_back(trip.date.toString(Qt::ISODate) + ' ' + QString::number(trip.distance) + ' ' +
                          QString::number(trip.mileage, 'f', 2));
        EXPECT_EQ(years, c.years);
        EXPECT_EQ(log, c.mileage_log);
        EXPECT_EQ(Reasons(summary.skipped), c.skipped);
    }
}

// ---- What is due -----------------------------------------------------------------

TEST(Due, WordsTable)
{
    // Distance in days from 2025-12-20. It stays in days however long it is, 365 and not a year,
    // and 1 takes the singular on both sides of today.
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

// A null key date is one that is not set; the two expiries must be given. `expiries_picked` is
// left at its default, and the WithinTable test counts on both expiries reminding with it.
VehicleRecords VehicleDue(std::u16string name, const char* registration, const char* insurance,
                          std::array<const char*, kKeyDateCount> keyDates)
{
    VehicleRecords vehicle;
    vehicle.vehicle = {std::move(name), u"1"};
    vehicle.registration_expires = Day(registration);
    vehicle.insurance_expires = Day(insurance);
    // Without the check a null would become a date that is set but invalid, as QString takes a
    // null pointer for an empty text and raises no error.
    for (std::size_t row = 0; row < kKeyDateCount; ++row)
        vehicle.key_dates[row] = keyDates[row] ? std::optional(Day(keyDates[row])) : std::nullopt;
    return vehicle;
}

struct DueCase {
    const char* name;
    // How far ahead to look. It bounds the future alone: what is overdue is listed with 0 days
    // too.
    int days;
    std::vector<QString> lines;
};

TEST(Due, ExpiriesPickedTable)
{
    // It is the second that counts, not how close the two times are: .1230000 and .9990000 of one
    // second are untouched pickers, while a millisecond across the change from 07 to 08 already
    // makes them picked.
    const struct {
        const char* registration;
        const char* insurance;
        bool picked;
    } cases[] = {
        // Saved without touching the pickers: the moment it was made, twice.
        {"2025-06-01T09:41:07.1234567", "2025-06-01T09:41:07.1234567", false},
        // The two pickers made a moment apart, within one second.
        {"2025-06-01T09:41:07.1230000", "2025-06-01T09:41:07.9990000", false},
        {"2025-06-01T09:41:07.9990000", "2025-06-01T09:41:08.0000000", true},
        // A date picked keeps the picker's time of day.
        {"2026-03-15T09:41:07.1234567", "2025-06-01T09:41:07.1234567", true},
        {"2025-06-01T09:41:07.1234567", "2026-01-10T09:41:07.1234567", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.registration) + " " + c.insurance);
        // Both results are dereferenced without a check, so a row must hold times that
        // ParseFileTime can read.
        EXPECT_EQ(ExpiriesPicked(*ParseFileTime(c.registration), *ParseFileTime(c.insurance)), c.picked);
    }
}

TEST(Due, ExpiriesNeverPickedRaiseNoReminderTheKeyDatesStill)
{
    VehicleRecords vehicle =
        VehicleDue(u"Van", "2025-06-01", "2025-06-01", {nullptr, nullptr, nullptr, "2025-12-21", nullptr});
    // Emptied flags stand for neither picked. With the default the two dates of June would head
    // the list as 202 days overdue, before the inspection.
    vehicle.expiries_picked = {};
    std::vector<QString> lines;
    for (const DueLine& line : DueWithin(std::span(&vehicle, 1), Day("2025-12-20"), 30))
        lines.push_back(DueLineText(line));
    EXPECT_EQ(lines, std::vector<QString>{"2025-12-21\tVan\tInspection\tin 1 day"});
}

TEST(Due, EachExpiryRemindsWhenItWasPickedAlsoOnItsDay)
{
    const struct {
        const char* name;
        // Registration first, then insurance; the rows with one flag set would fail if the two
        // were swapped.
        ExpiryFlags picked;
        std::vector<QString> lines;
    } cases[] = {
        {"both picked, one of them today",
         {true, true},
         {"2025-12-20\tVan\tRegistration expires\ttoday", "2026-01-05\tVan\tInsurance expires\tin 16 days"}},
        {"the registration only", {true, false}, {"2025-12-20\tVan\tRegistration expires\ttoday"}},
        {"the insurance only", {false, true}, {"2026-01-05\tVan\tInsurance expires\tin 16 days"}},
        {"neither", {false, false}, {}},
    };
    for (const auto& c : cases) {
        // The empty braces leave the key dates null, so a line can come from an expiry alone.
        VehicleRecords vehicle = VehicleDue(u"Van", "2025-12-20", "2026-01-05", {});
        vehicle.expiries_picked = c.picked;
        std::vector<QString> lines;
        for (const DueLine& line : DueWithin(std::span(&vehicle, 1), Day("2025-12-20"), 30))
            lines.push_back(DueLineText(line));
        EXPECT_EQ(lines, c.lines) << c.name;
    }
}

TEST(Due, WithinTable)
{
    // The dates are placed around 2025-12-20: one overdue, one on the day, one exactly 30 days off
    // and some beyond, like 2026-02-10 at 52 days. They are spread over two vehicles to show how
    // their lines mix.
    const std::vector<VehicleRecords> vehicles = {
        VehicleDue(u"Honda  ABC 123", "2026-03-15", "2026-01-10",
                   {"2025-12-30", nullptr, "2026-02-10", "2025-12-01", nullptr}),
        VehicleDue(u"Ford  XYZ 9", "2027-01-01", "2025-12-20", {nullptr, nullptr, nullptr, nullptr, "2026-01-19"}),
    };
    // The vehicles stay the same and the days ahead vary: 30 takes in 2026-01-19, 29 just misses
    // it. The lines of both vehicles run together by date and are not grouped by vehicle.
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

// A line has four fields between tabs, so a tab or a line end in the name would add a field or a
// line. Each of them becomes one space.
TEST(Due, ALineKeepsItsFieldsWhateverTheNameHolds)
{
    DueLine line{Day("2025-12-20"), "Van\tA\nB", "Inspection", "today"};
    EXPECT_EQ(DueLineText(line), "2025-12-20\tVan A B\tInspection\ttoday");
}

TEST(Due, NoSeparatorInTheNameBreaksALine)
{
    // U+2028 and U+2029 end a line for many a reader, U+0085 too.
    DueLine line{Day("2025-12-20"), QString::fromUtf8("Van\u2028A\u2029B\u0085C"), "Inspection", "today"};
    // One space for each separator, though they take two or three bytes in UTF-8: the name is
    // handled by character and not by byte.
    EXPECT_EQ(DueLineText(line), "2025-12-20\tVan A B C\tInspection\ttoday");
}

}  // namespace
}  // namespace vantorel::report
