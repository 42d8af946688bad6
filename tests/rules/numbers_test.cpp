// The runtime's number conversions, under the C locale and under locales
// whose decimal separator is a comma: the results must not differ.
#include "rules/runtime_numbers.h"

#include <gtest/gtest.h>

#include <cctype>
#include <clocale>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace vantorel {
namespace {

// Checks four conversions between text and numbers against tables, repeating the whole set once
// per C locale. The fixture sets the locale before the test body and puts "C" back afterwards,
// because the setting belongs to the whole process and would otherwise reach later tests. Text
// with no leading number reads as 0. Values out of range go to an infinity for doubles and to the
// nearest 32-bit limit for integers.
constexpr double kInfinity = std::numeric_limits<double>::infinity();

struct DoubleCase {
    const char* name;
    std::u16string text;
    // Compared exactly, with no tolerance, so the literal must round to the very same double.
    double expected;
};

// Reading takes the longest start of the text that forms a number: "4e+x" gives 4 because the
// exponent has no digits. Range is judged on the whole value, so 0.0001e400, which is 1e396, still
// overflows.
const std::vector<DoubleCase> kDoubleCases = {
    {"plain", u"3.25", 3.25},
    {"leading white space and sign, trailing text", u" \t\n-12.5abc", -12.5},
    {"plus sign", u"+7", 7.0},
    {"no integer digits", u".5", 0.5},
    {"no fraction digits", u"5.", 5.0},
    {"exponent", u"2.5e-1", 0.25},
    {"exponent with plus", u"1E+3", 1000.0},
    {"exponent letter without digits is left", u"1e", 1.0},
    {"exponent sign without digits is left", u"4e+x", 4.0},
    {"many digits", u"123456789012345678901234567890", 1.2345678901234568e29},
    {"comma is no decimal point", u"1,5", 1.0},
    {"space stops the number", u"12 34", 12.0},
    {"empty", u"", 0.0},
    {"only a point", u".", 0.0},
    {"only a sign", u"-", 0.0},
    {"words", u"abc", 0.0},
    {"inf is not a number", u"inf", 0.0},
    {"nan is not a number", u"nan", 0.0},
    {"hexadecimal reads its 0 only", u"0x1A", 0.0},
    {"overflow", u"1e400", kInfinity},
    {"negative overflow", u"-1e400", -kInfinity},
    {"overflow from a fraction", u"0.0001e400", kInfinity},
    {"huge exponent", u"1e99999999999999999999", kInfinity},
    {"underflow", u"1e-400", 0.0},
    {"smallest denormal", u"4.9406564584124654e-324", std::numeric_limits<double>::denorm_min()},
    {"largest", u"1.7976931348623157e308", std::numeric_limits<double>::max()},
};

struct IntegerCase {
    const char* name;
    std::u16string text;
    std::int32_t expected;
};

// The sign must touch the digits, so "- 5" gives 0.
const std::vector<IntegerCase> kIntegerCases = {
    {"plain", u"1250", 1250},
    {"white space, sign, trailing text", u"  -42x", -42},
    {"plus sign", u"+8", 8},
    {"stops at the point", u"12.9", 12},
    {"no digits", u"x1", 0},
    {"empty", u"", 0},
    {"sign apart from digits", u"- 5", 0},
    {"leading zeros", u"0007", 7},
    {"too large", u"99999999999", std::numeric_limits<std::int32_t>::max()},
    {"too small", u"-99999999999", std::numeric_limits<std::int32_t>::min()},
    // Digits past what a 64-bit sum holds: 2^63, whose last digit would
    // wrap the sum negative, and 2^64, which would wrap it to 0.
    {"19 digits, one past the 64-bit range", u"9223372036854775808", 2147483647},
    {"20 digits", u"18446744073709551616", 2147483647},
    {"20 digits, negative", u"-18446744073709551616", -2147483647 - 1},
};

// Has no name field, since the value itself labels a failure.
struct IntegerTextCase {
    std::int32_t value;
    std::u16string expected;
};

// The minimum has no positive counterpart in 32 bits, so negating it before writing its digits
// would overflow.
const std::vector<IntegerTextCase> kIntegerTextCases = {
    {0, u"0"},
    {250, u"250"},
    {-7, u"-7"},
    {std::numeric_limits<std::int32_t>::min(), u"-2147483648"},
    {std::numeric_limits<std::int32_t>::max(), u"2147483647"},
};

struct FixedCase {
    const char* name;
    double value;
    std::u16string expected;
};

// Rounding follows the stored binary value. 0.125 and 0.375 are exact ties and go to the even
// digit, 0.12 and 0.38; 2.675 is stored slightly below the tie and gives 2.67. A negative value
// that rounds to zero keeps its sign.
const std::vector<FixedCase> kFixedCases = {
    {"whole", 90.0, u"90.00"},
    {"rounds up", 123456.789, u"123456.79"},
    {"exact tie rounds to even", 0.125, u"0.12"},
    {"exact tie rounds to even, up", 0.375, u"0.38"},
    {"binary value below the tie", 2.675, u"2.67"},
    {"negative zero", -0.001, u"-0.00"},
    {"negative", -250.5, u"-250.50"},
    {"large", 1e22, u"10000000000000000000000.00"},
    {"huge, every digit", 1e300,
     u"1000000000000000052504760255204420248704468581108159154915854115511802457988908195786371375080447864043704"
     u"443832883878176942523235360430575644792184786706982848387200926575803737830233794788090059368953234970799945"
     u"081119038967640880074652742780142494579258788820056842838115669472196386865459400540160.00"},
    {"infinity", kInfinity, u"1.#J"},
    {"negative infinity", -kInfinity, u"-1.#J"},
};

// Each run sets one C locale for the whole table.
class RuntimeNumbers : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override {
        // A null result leaves the previous locale in force, so going on would repeat that
        // locale's run under a wrong name. Skipping here also keeps the test body from running.
        if (std::setlocale(LC_ALL, GetParam()) == nullptr) {
            GTEST_SKIP() << "locale " << GetParam() << " is not installed";
        }
    }
    void TearDown() override { std::setlocale(LC_ALL, "C"); }
};

TEST_P(RuntimeNumbers, ReadAndWriteAsTheRuntimeDoes) {
    for (const DoubleCase& c : kDoubleCases) {
        const double got = TextToDouble(c.text);
        EXPECT_EQ(got, c.expected) << "TextToDouble: " << c.name;
        // 0.0 and -0.0 compare equal, so the sign needs its own check: "-" must give a positive
        // zero.
        EXPECT_EQ(std::signbit(got), std::signbit(c.expected)) << "TextToDouble sign: " << c.name;
    }
    for (const IntegerCase& c : kIntegerCases) {
        EXPECT_EQ(TextToInteger(c.text), c.expected) << "TextToInteger: " << c.name;
    }
    for (const IntegerTextCase& c : kIntegerTextCases) {
        EXPECT_EQ(IntegerToText(c.value), c.expected) << "IntegerToText: " << c.value;
    }
    for (const FixedCase& c : kFixedCases) {
        EXPECT_EQ(FormatTwoDecimals(c.value), c.expected) << "FormatTwoDecimals: " << c.name;
    }
}

// The two named locales write a decimal comma, which would show up in results if a conversion
// followed the locale.
INSTANTIATE_TEST_SUITE_P(Locales, RuntimeNumbers, ::testing::Values("C", "de_DE.UTF-8", "fr_FR.UTF-8"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             std::string name = info.param;
                             for (char& c : name) {
                                 // GoogleTest accepts only letters, digits and underscores here,
                                 // so "de_DE.UTF-8" becomes "de_DE_UTF_8". The cast matters
                                 // because isalnum is undefined for negative char values other
                                 // than EOF.
                                 if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                             }
                             return name;
                         });

}  // namespace
}  // namespace vantorel
