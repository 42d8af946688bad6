// The pieces a file is read with: CSV rows, numbers, dates, and the cells
// that must not run as formulas.
#include "exchange/csv.h"
#include "exchange/values.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace vantorel::exchange {
namespace {

struct CsvCase {
    const char* name;
    std::string text;
    // Each row as its line and its cells joined by "|".
    std::vector<std::pair<std::size_t, std::string>> rows;
    std::string error;  // the failure's message, empty when none
};

std::string Joined(const std::vector<std::string>& cells)
{
    std::string joined;
    for (std::size_t i = 0; i < cells.size(); ++i)
        joined += (i > 0 ? "|" : "") + cells[i];
    return joined;
}

TEST(Csv, ReadsRowsAsRfc4180WritesThem)
{
    const CsvCase cases[] = {
        {"plain LF", "a,b\nc,d\n", {{1, "a|b"}, {2, "c|d"}}, ""},
        {"CRLF and no end of line at the end", "a,b\r\nc,d", {{1, "a|b"}, {2, "c|d"}}, ""},
        {"lone CR", "a\rb\r", {{1, "a"}, {2, "b"}}, ""},
        {"byte-order mark",
         "\xEF\xBB\xBF"
         "Date,Cost\n",
         {{1, "Date|Cost"}},
         ""},
        {"quoted comma and doubled quote", "\"1,5\",\"say \"\"hi\"\"\"\n", {{1, "1,5|say \"hi\""}}, ""},
        {"line breaks in quotes count as lines",
         "\"two\r\nlines\",x\nnext\n",
         {{1, "two\r\nlines|x"}, {3, "next"}},
         ""},
        {"empty cells and empty lines", "\n,,\n\n\"\"\n", {{2, "||"}, {4, ""}}, ""},
        {"a quote inside an unquoted cell stays", "5\" tyres,x\n", {{1, "5\" tyres|x"}}, ""},
        {"spaces after a closing quote", "\"a\"  ,b\n", {{1, "a|b"}}, ""},
        {"quote never closes", "a\n\"open,\nstill\n", {{1, "a"}}, "line 2: a quoted cell opens here and never closes"},
        {"text after a closing quote stays in the cell", "\"a\"b,c\n", {{1, "ab|c"}}, ""},
        {"too many cells", std::string(600, ','), {}, "line 1: a row of more than 512 cells"},
    };
    for (const CsvCase& c : cases) {
        SCOPED_TRACE(c.name);
        CsvReader reader(c.text);
        std::vector<std::pair<std::size_t, std::string>> rows;
        std::string error;
        while (true) {
            Result<std::optional<CsvRow>> row = reader.Next();
            if (!row) {
                error = row.message();
                break;
            }
            if (!*row)
                break;
            rows.emplace_back((*row)->line, Joined((*row)->cells));
        }
        EXPECT_EQ(rows, c.rows);
        EXPECT_EQ(error, c.error);
    }
}

TEST(Csv, FormulaLikeTextsAreWrittenAsTextAndReadBackUnchanged)
{
    // Each text, and the cell a spreadsheet reads from the file: one that
    // would start a formula, or begins with the guard itself, gets the guard.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"=SUM(A1:A9)", "'=SUM(A1:A9)"},
        {"+1", "'+1"},
        {"-125.00", "'-125.00"},
        {"@cmd", "'@cmd"},
        {"\tindented", "'\tindented"},
        {"\rreturn", "'\rreturn"},
        {"'quoted", "''quoted"},
        {"''twice", "'''twice"},
        {"plain", "plain"},
        {"", ""},
        {"a,b", "a,b"},
        {"say \"hi\"", "say \"hi\""},
        {"two\nlines", "two\nlines"},
        {"caf\xC3\xA9", "caf\xC3\xA9"},
        {"1=1", "1=1"},
        {" =x", " =x"},
    };
    std::vector<std::string> texts;
    for (const auto& [text, cell] : cases)
        texts.push_back(text);
    std::string file;
    AppendRow(file, texts);
    EXPECT_EQ(file.substr(0, 40), "'=SUM(A1:A9),'+1,'-125.00,'@cmd,'\tindent");

    CsvReader reader(file);
    Result<std::optional<CsvRow>> row = reader.Next();
    ASSERT_TRUE(row.ok() && row->has_value()) << row.message();
    ASSERT_EQ((*row)->cells.size(), cases.size());
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const std::string& cell = (*row)->cells[i];
        // What a spreadsheet sees never starts a formula...
        EXPECT_EQ(cell, cases[i].second) << cases[i].first;
        // ...and what we read back is the text as it was.
        EXPECT_EQ(StripFormulaGuard(cell), cases[i].first);
    }
}

TEST(Numbers, CurrencySignsSpacesAndThousandsAreLeftOut)
{
    struct Case {
        const char* cell;
        NumberStyle style;
        std::optional<std::string> number;
    };
    const auto D = NumberStyle::Decimal, G = NumberStyle::Grouped, W = NumberStyle::Whole;
    const Case cases[] = {
        {"", G, ""},
        {"12.5", D, "12.5"},
        {"$36.75", G, "36.75"},
        {"$1,040.00", G, "1040.00"},
        {"\xE2\x82\xAC"
         "1.234,50",
         G, "1234.50"},  // euro sign, points group, comma decimal
        {"R$ 1.250,00", G, "1250.00"},
        {"59,20 \xE2\x82\xAC", G, "59.20"},
        {"1,234,567", G, "1234567"},
        {"41 250", W, "41250"},
        {"41\xC2\xA0"
         "250",
         W, "41250"},  // no-break space
        {"1'234.5", G, "1234.5"},
        {"12,345", W, "12345"},
        {"48.200", W, "48200"},
        {"48.200", G, "48.200"},  // a cost of 48.2
        {"1,599", D, "1.599"},    // a price a litre
        {"1,599", G, "1599"},
        {"3,5", G, "3.5"},
        {"-12.00 USD", G, "-12.00"},
        {".5", D, "0.5"},
        {"abc", G, std::nullopt},
        {"12 34", W, std::nullopt},
        {"1,2,3", G, std::nullopt},
        {"1.2.3,4,5", G, std::nullopt},
        {"3.199 $/gal", D, std::nullopt},
        {"5 kg 3", D, std::nullopt},
        {"--5", D, std::nullopt},
        {"$", D, std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PlainNumberText(c.cell, c.style), c.number) << c.cell;
    }
}

TEST(Dates, EitherOrderWhenOnlyOneFitsOrWhenGiven)
{
    using Outcome = DateReading::Outcome;
    struct Case {
        const char* text;
        std::optional<DateOrder> order;
        Outcome outcome;
        std::string iso;  // when read
        std::optional<DateOrder> settled;
    };
    const auto MDY = DateOrder::MonthDayYear, DMY = DateOrder::DayMonthYear, YMD = DateOrder::YearMonthDay;
    const Case cases[] = {
        {"2023-01-15", std::nullopt, Outcome::Read, "2023-01-15T00:00:00", std::nullopt},
        {"2023-01-15T10:30:05.25", std::nullopt, Outcome::Read, "2023-01-15T10:30:05.2500000", std::nullopt},
        {"2023-01-15 10:30", DMY, Outcome::Read, "2023-01-15T10:30:00", std::nullopt},
        {"2023/01/15", YMD, Outcome::Read, "2023-01-15T00:00:00", std::nullopt},
        {"1/15/2023", std::nullopt, Outcome::Read, "2023-01-15T00:00:00", MDY},
        {"25.12.2022", std::nullopt, Outcome::Read, "2022-12-25T00:00:00", DMY},
        {"05/05/2023", std::nullopt, Outcome::Read, "2023-05-05T00:00:00", std::nullopt},
        {"05/06/2023", std::nullopt, Outcome::FitsBothOrders, "", std::nullopt},
        {"05/06/2023", MDY, Outcome::Read, "2023-05-06T00:00:00", std::nullopt},
        {"05/06/2023", DMY, Outcome::Read, "2023-06-05T00:00:00", std::nullopt},
        {"05/06/2023 2:15 PM", MDY, Outcome::Read, "2023-05-06T14:15:00", std::nullopt},
        {"05/06/2023 12:15 AM", MDY, Outcome::Read, "2023-05-06T00:15:00", std::nullopt},
        {"1/15/2023", DMY, Outcome::NotADate, "", std::nullopt},
        {"05/06/2023", YMD, Outcome::NotADate, "", std::nullopt},
        {"2023-02-29", std::nullopt, Outcome::NotADate, "", std::nullopt},
        {"2024-02-29", std::nullopt, Outcome::Read, "2024-02-29T00:00:00", std::nullopt},
        {"31/02/2023", std::nullopt, Outcome::NotADate, "", std::nullopt},
        {"1/15/23", std::nullopt, Outcome::NotADate, "", std::nullopt},
        {"2023-01-15 25:00", std::nullopt, Outcome::NotADate, "", std::nullopt},
        {"5/6-2023", std::nullopt, Outcome::NotADate, "", std::nullopt},
        {"yesterday", std::nullopt, Outcome::NotADate, "", std::nullopt},
        {"", std::nullopt, Outcome::NotADate, "", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const DateReading reading = ReadDate(c.text, c.order);
        EXPECT_EQ(reading.outcome, c.outcome);
        if (reading.outcome == Outcome::Read) {
            EXPECT_EQ(FormatIsoDateTime(reading.ticks), c.iso);
        }
        EXPECT_EQ(reading.settled, c.settled);
    }
}

TEST(Dates, OurOwnDateTimesAreKeptToTheTick)
{
    for (const char* iso : {"2003-06-02T14:05:00", "1601-01-01T00:00:00", "2024-02-29T23:59:59.9999999"}) {
        const std::optional<std::uint64_t> ticks = ParseIsoDateTime(iso);
        ASSERT_TRUE(ticks) << iso;
        EXPECT_EQ(FormatIsoDateTime(*ticks), iso);
    }
    EXPECT_EQ(DateText(*ParseIsoDateTime("2003-06-02T14:05:00")), u"06/02/2003");
    for (const char* bad : {"2003-06-02T14:05", "06/02/2003", "2003-13-01", ""}) {
        EXPECT_FALSE(ParseIsoDateTime(bad)) << bad;
    }
}

}  // namespace
}  // namespace vantorel::exchange
