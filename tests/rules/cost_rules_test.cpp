// The fields the fuel and trip forms compute, as tables of the texts typed
// and the text the computed field shows.
#include "rules/cost_rules.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vantorel {
namespace {

// Runs three cost calculations on typed UTF-16 texts and compares the text each returns with a
// table row. Each test walks its own table, and the tables share one row type, so what the two
// inputs stand for depends on the table. A row that yields no total expects an empty text, not
// 0.00. Both sides of each comparison pass through Narrow, which makes failures print as plain
// characters; it keeps ASCII unchanged, and the expected texts stay within ASCII.
std::string Narrow(const std::u16string& text) { return std::string(text.begin(), text.end()); }

// The inputs go to the tested function in this order. Both have the same type, so swapped columns
// would still compile.
struct TwoTextCase {
    // Shown when the row fails; it takes no part in the comparison.
    const char* name;
    std::u16string first;
    std::u16string second;
    std::u16string expected;
};

// Amount, price, total.
const std::vector<TwoTextCase> kFuelTotalCases = {
    {"12.5 at 3.199", u"12.5", u"3.199", u"39.99"},
    {"whole numbers get two decimals", u"10", u"2", u"20.00"},
    {"an empty price", u"10", u"", u""},
    {"an empty amount", u"", u"2", u""},
    {"a zero amount", u"0", u"2", u""},
    {"a zero price written long", u"10", u"0.000", u""},
    {"text after the number is ignored", u"7.5 gal", u"2", u"15.00"},
    {"an amount that is not a number", u"abc", u"2", u""},
    {"a comma is no decimal point", u"7,5", u"2", u"14.00"},
    {"a negative price", u"10", u"-1.5", u"-15.00"},
    {"a product that overflows", u"1e200", u"1e200", u""},
    {"on the way to an overflow, 1e40 still gives a total", u"1e40", u"2",
     u"20000000000000000607572056854007333781504.00"},
    {"1e400 reads as an infinity", u"1e400", u"2", u""},
    {"-1e400 reads as a negative infinity", u"-1e400", u"2", u""},
    {"a total of exactly 50 characters is shown whole", u"9e46", u"1",
     u"90000000000000001917884913691690719522339160064.00"},
    {"one digit more would not fit", u"1e47", u"1", u""},
    {"1e50 times a large price", u"1e50", u"1e10", u""},
    {"only the amount's first 10 characters count", u"1234567890123", u"1", u"1234567890.00"},
    {"only the price's first 10 characters count", u"1", u"0.12345678999", u"0.12"},
};

// Start, end, trip odometer.
const std::vector<TwoTextCase> kTripOdometerCases = {
    {"1000 to 1250", u"1000", u"1250", u"250"},
    {"a start equal to the end", u"1250", u"1250", u""},
    {"a start greater than the end", u"1300", u"1250", u""},
    {"a start of 0", u"0", u"1250", u""},
    {"an empty end", u"1000", u"", u""},
    {"an empty start", u"", u"1250", u""},
    {"both empty", u"", u"", u""},
    {"a negative start below the end", u"-50", u"100", u"150"},
    {"text after the digits is ignored", u"1000 km", u"1250x", u"250"},
    {"a decimal point stops the reading", u"1000.9", u"1250.1", u"250"},
    {"readings that are not numbers", u"abc", u"1250", u""},
    {"the widest readings", u"-9999999", u"99999999", u"109999998"},
    {"only the first 8 characters count", u"1", u"123456789", u"12345677"},
};

// Trip odometer, mileage rate, total.
const std::vector<TwoTextCase> kTripTotalCases = {
    {"250 at 0.36", u"250", u"0.36", u"90.00"},
    {"a rate that is not a number", u"250", u"abc", u""},
    {"a zero rate", u"250", u"0", u""},
    {"an empty rate", u"250", u"", u""},
    {"an empty trip odometer", u"", u"0.36", u""},
    {"a zero trip odometer", u"0", u"0.36", u""},
    {"words after the rate are ignored", u"250", u"0.5 per mile", u"125.00"},
    {"a negative rate", u"250", u"-0.5", u"-125.00"},
    {"inf is not a number", u"250", u"inf", u""},
    {"hexadecimal reads its 0 only", u"250", u"0x1A", u""},
    {"a trip odometer typed with a fraction reads as a whole number", u"120.9", u"0.5", u"60.00"},
    {"on the way to an overflow, 1e40 still gives a total", u"250", u"1e40",
     u"2500000000000000034843029239853524782678016.00"},
    {"1e400 reads as an infinity", u"250", u"1e400", u""},
    {"-1e400 reads as a negative infinity", u"250", u"-1e400", u""},
    {"a total of exactly 50 characters is shown whole", u"250", u"1e44",
     u"25000000000000001096146076126904933865851191296.00"},
    {"one digit more would not fit", u"250", u"1e45", u""},
    {"a rate of 1e50", u"250", u"1e50", u""},
    {"only the trip odometer's first 8 characters count", u"123456789", u"1", u"12345678.00"},
    {"only the rate's first 20 characters count", u"1", u"0.123456789012345678999", u"0.12"},
};

// 12.5 times 3.199 is 39.9875, shown as 39.99. The length limit counts the point and decimals:
// 9e46 has 47 digits, and ".00" makes 50 characters, while 1e47 makes 51 and gives an empty text.
TEST(CostRules, FuelTotalCost) {
    for (const TwoTextCase& c : kFuelTotalCases)
        EXPECT_EQ(Narrow(FuelTotalCost(c.first, c.second)), Narrow(c.expected)) << c.name;
}

// Both readings become whole numbers before the subtraction, so 1000.9 and 1250.1 give 1250 - 1000
// = 250. The cut to 8 characters comes first: 123456789 is read as 12345678, and less 1 that is
// 12345677. A start of 0 gives nothing, yet a negative one counts: -50 to 100 is 150.
TEST(CostRules, TripOdometer) {
    for (const TwoTextCase& c : kTripOdometerCases)
        EXPECT_EQ(Narrow(TripOdometer(c.first, c.second)), Narrow(c.expected)) << c.name;
}

// The odometer is read as a whole number but the rate keeps its fraction: 120.9 at 0.5 is 120 *
// 0.5 = 60.00. The two inputs are cut at different lengths, 8 characters for the odometer and 20
// for the rate.
TEST(CostRules, TripTotalCost) {
    for (const TwoTextCase& c : kTripTotalCases)
        EXPECT_EQ(Narrow(TripTotalCost(c.first, c.second)), Narrow(c.expected)) << c.name;
}

}  // namespace
}  // namespace vantorel
