// The pieces a file is read with: CSV rows, numbers, dates, and the cells
// that must not run as formulas.
#include "exchange/csv.h"
#include "exchange/encoding.h"
#include "exchange/text.h"
#include "exchange/values.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace vantorel::exchange {
namespace {

// Runs the parts of the exchange reader through tables of inputs with the exact result expected of
// each, failures and their messages included. CSV text goes through CsvReader and comes back as
// line numbers and joined cells, whole and then again in small pieces, and both readings must
// agree. File bytes, cell texts, numbers and dates each go through their own function, and what is
// written as CSV or as an ISO date must also read back unchanged. The tables share no state, so a
// case can be added or dropped without touching the others.
struct CsvCase {
    const char* name;
    std::string text;
    // Each row as its line and its cells joined by "|".
    std::vector<std::pair<std::size_t, std::string>> rows;
    std::string error;  // the failure's message, empty when none
};

// The join is for comparing only and loses detail: a row of one empty cell gives "", and three
// empty cells give "||". A case whose cells hold a "|" themselves could not tell one cell from
// two.
std::string Joined(const std::vector<std::string>& cells)
{
    std::string joined;
    for (std::size_t i = 0; i < cells.size(); ++i)
        joined += (i > 0 ? "|" : "") + cells[i];
    return joined;
}

struct ReadRows {
    std::vector<std::pair<std::size_t, std::string>> rows;
    std::string error;
};

// Drains the reader until its end or its first failure. The reader is used up by this, so every
// further reading of the same text needs a new one.
ReadRows ReadAll(CsvReader& reader)
{
    ReadRows read;
    while (true) {
        // Next has three outcomes: a failure, a success holding no row, which is the end, and a
        // success holding a row. The failure has to be ruled out first, as only a success has an
        // optional to look into.
        Result<std::optional<CsvRow>> row = reader.Next();
        if (!row) {
            read.error = row.message();
            return read;
        }
        if (!*row)
            return read;
        // The line kept is the one the row starts on, which differs from the row's index as soon
        // as blank lines or line breaks in quotes come before it.
        read.rows.emplace_back((*row)->line, Joined((*row)->cells));
    }
}

// The sizes of the pieces a text is also read in: a piece's end then falls
// inside every quote pair, line end and look ahead of the cases.
constexpr std::size_t kPieceSizes[] = {1, 2, 7};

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
        {"a row of exactly 512 cells", std::string(511, ',') + "\n", {{1, std::string(511, '|')}}, ""},
        {"513 cells", std::string(512, ',') + "\n", {}, "line 1: a row of more than 512 cells"},
        {"a lone CR inside quotes counts as a line", "\"a\rb\",x\nnext\n", {{1, "a\rb|x"}, {3, "next"}}, ""},
        {"a quoted cell of 1 MiB", "\"" + std::string(1 << 20, 'x') + "\"\n", {{1, std::string(1 << 20, 'x')}}, ""},
        {"a quoted cell past 1 MiB",
         "a\n\"" + std::string((1 << 20) + 1, 'x') + "\"\n",
         {{1, "a"}},
         "line 2: a cell is longer than 1 MiB"},
        {"a plain cell past 1 MiB", std::string((1 << 20) + 1, 'x'), {}, "line 1: a cell is longer than 1 MiB"},
        {"a tab after a closing quote", "\"a\"\t,b\n", {{1, "a|b"}}, ""},
        {"blank lines before the first row", "\r\n\r\na\r\n", {{3, "a"}}, ""},
        {"blanks past 1 MiB after a closing quote",
         "\"a\"" + std::string((1 << 20) + 2, ' ') + ",b\n",
         {},
         "line 1: a cell is longer than 1 MiB"},
        {"spaces past 1 MiB before a quote",
         "x\ny," + std::string((1 << 20) + 2, ' ') + "\"b\"\n",
         {{1, "x"}},
         "line 2: a cell is longer than 1 MiB"},
    };
    for (const CsvCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The whole text at once is the reference reading; the pieces below must give the same
        // rows, line numbers and message.
        CsvReader reader(c.text);
        const ReadRows read = ReadAll(reader);
        EXPECT_EQ(read.rows, c.rows);
        EXPECT_EQ(read.error, c.error);
        for (std::size_t size : kPieceSizes) {
            SCOPED_TRACE("in pieces of " + std::to_string(size));
            // A new source and a new reader for each size, so that each reading starts at the
            // first byte with nothing left over from the one before.
            TextInPieces pieces(c.text, size);
            // The default dialect is passed outright, because a reader given only the pieces looks
            // for the separator itself, as the next test shows.
            CsvReader in_pieces(pieces, CsvDialect{});
            const ReadRows again = ReadAll(in_pieces);
            EXPECT_EQ(again.rows, c.rows);
            EXPECT_EQ(again.error, c.error);
        }
    }
}

// Files as the apps and spreadsheets write them: the separator found from
// the first row, quoting as it really is.
TEST(Csv, DialectsAsTheAppsWriteThem)
{
    struct Case {
        const char* name;
        std::string text;
        // Set by the test and not found from the text. 0 stands for no escape character, where a
        // quote inside a quoted cell is doubled or simply left bare.
        char escape;
        char separator;  // as found
        std::vector<std::pair<std::size_t, std::string>> rows;
    };
    // Separators are counted outside quotes: in "\"a;b;c\",d,e" two commas stand against no
    // semicolon, while counting inside the quotes would make it two against two. The tabs case has
    // two tabs and one comma in its first row. In "\"Aral \"Am Ring\"\"," the last two quotes look
    // like a doubled one, but the comma after them shows that the first belongs to the text and
    // the second closes the cell.
    const Case cases[] = {
        {"semicolons and decimal commas",
         "Date;Cost\r\n1.2.2024;1,5\r\n",
         0,
         ';',
         {{1, "Date|Cost"}, {2, "1.2.2024|1,5"}}},
        {"tabs", "a\tb\tc,d\n1\t2\t3\n", 0, '\t', {{1, "a|b|c,d"}, {2, "1|2|3"}}},
        {"a separator inside quotes is not counted", "\"a;b;c\",d,e\n", 0, ',', {{1, "a;b;c|d|e"}}},
        {"text after the closing quote of a header cell",
         "\"Volume\",\"Filled tank completely\" 2,\"Notes\"\n",
         0,
         ',',
         {{1, "Volume|Filled tank completely 2|Notes"}}},
        {"a quote of the text that was not doubled",
         "\"Posto \"Sol\" Ltda\",x\n",
         0,
         ',',
         {{1, "Posto \"Sol\" Ltda|x"}}},
        {"the same at the cell's end", "\"Aral \"Am Ring\"\",\"Alex\"\n", 0, ',', {{1, "Aral \"Am Ring\"|Alex"}}},
        {"spaces before an opening quote", "a, \"b, c\",  \"d\"\n", 0, ',', {{1, "a|b, c|d"}}},
        {"spaces that open no quote stay", "a, b\n", 0, ',', {{1, "a| b"}}},
        {"a backslash escapes a quote", "x;\"say \\\"hi\\\"\";y\n", '\\', ';', {{1, "x|say \"hi\"|y"}}},
        {"a line break in an escaped text", "\"two\nlines \\\"q\\\"\";z\n", '\\', ';', {{1, "two\nlines \"q\"|z"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The separator is looked for before any escape is known, so the first row of the
        // backslash case must give ';' even with its \" still unexplained.
        CsvDialect dialect = DialectOf(c.text);
        EXPECT_EQ(dialect.separator, c.separator);
        dialect.escape = c.escape;
        CsvReader reader(c.text, dialect);
        const ReadRows read = ReadAll(reader);
        EXPECT_EQ(read.error, "");
        EXPECT_EQ(read.rows, c.rows);
        // The separator found from the first pieces, however small.
        for (std::size_t size : kPieceSizes) {
            SCOPED_TRACE("in pieces of " + std::to_string(size));
            TextInPieces pieces(c.text, size);
            CsvReader in_pieces(pieces);
            // The separator is known once the reader is built, before any row is asked for. A
            // piece of one byte cannot show it, so the reader has to gather enough of the text
            // first and still return that text as rows.
            EXPECT_EQ(in_pieces.dialect().separator, c.separator);
            // Set before the first Next, since the very first row may hold an escaped quote.
            in_pieces.SetEscape(c.escape);
            const ReadRows again = ReadAll(in_pieces);
            EXPECT_EQ(again.error, "");
            EXPECT_EQ(again.rows, c.rows);
        }
    }
}

// A file's bytes made UTF-8 text, and the warning-worthy guess.
TEST(Encodings, ByTheByteOrderMarkElseUtf8ElseWindows1252)
{
    struct Case {
        const char* name;
        std::string bytes;
        // Empty when the encoding has to be found from the bytes. A given encoding is held to:
        // bytes that do not fit it are an error, with no fall back to Windows-1252.
        std::optional<Encoding> given;
        std::string text;  // or the error
        Encoding encoding;
        // True only where Windows-1252 was chosen because the bytes were not UTF-8. The same
        // encoding named by the caller is no guess.
        bool guessed;
    };
    using E = Encoding;
    const Case cases[] = {
        {"UTF-8", "caf\xC3\xA9\n", std::nullopt, "caf\xC3\xA9\n", E::Utf8, false},
        {"UTF-8 with its mark",
         "\xEF\xBB\xBF"
         "a,b",
         std::nullopt, "a,b", E::Utf8, false},
        {"UTF-16, little-endian",
         std::string("\xFF\xFE"
                     "a\0\t\0\xE9\0\r\0\n\0",
                     12),
         std::nullopt, "a\t\xC3\xA9\r\n", E::Utf16LittleEndian, false},
        {"UTF-16, big-endian, a pair", std::string("\xFE\xFF\xD8\x3D\xDE\x97", 6), std::nullopt, "\xF0\x9F\x9A\x97",
         E::Utf16BigEndian, false},
        {"Windows-1252 when not UTF-8", "caf\xE9 \x80 5", std::nullopt, "caf\xC3\xA9 \xE2\x82\xAC 5", E::Windows1252,
         true},
        {"Windows-1252 given", "\xC3\xA9", E::Windows1252, "\xC3\x83\xC2\xA9", E::Windows1252, false},
        {"UTF-8 given, and not UTF-8 on line 2", "a\r\n\xE9", E::Utf8,
         "line 2: the text is not valid UTF-8 (--encoding names the file's encoding)", E::Utf8, false},
        {"UTF-16 with a lone surrogate on line 2",
         std::string("\xFF\xFE"
                     "a\0\n\0\x00\xD8",
                     8),
         std::nullopt, "line 2: the text is not valid UTF-16 (little-endian) (--encoding names the file's encoding)",
         E::Utf16LittleEndian, false},
        // A file is decoded in pieces of 64 KiB: what a piece's end cuts.
        {"a character cut by the end of a piece", std::string(kPieceSize - 1, 'a') + "\xC3\xA9", std::nullopt,
         std::string(kPieceSize - 1, 'a') + "\xC3\xA9", E::Utf8, false},
        {"a UTF-16 pair cut by the end of a piece",
         "\xFF\xFE" +
             [] {
                 std::string units;
                 // The loop runs kPieceSize / 2 - 1 times and writes 65534 bytes, two short of a
                 // piece. Counted after the byte-order mark, the high surrogate fills those two
                 // bytes and the low one begins the next piece.
                 for (std::size_t i = 0; i + 1 < kPieceSize / 2; ++i)
                     units += std::string("a\0", 2);
                 return units;
             }() +
             "\x3D\xD8\x97\xDE",
         std::nullopt, std::string(kPieceSize / 2 - 1, 'a') + "\xF0\x9F\x9A\x97", E::Utf16LittleEndian, false},
        {"CR LF cut by the end of a piece, then not UTF-8", std::string(kPieceSize - 1, 'a') + "\r\n\xE9", E::Utf8,
         "line 2: the text is not valid UTF-8 (--encoding names the file's encoding)", E::Utf8, false},
        {"Windows-1252 for a byte past the first piece", std::string(kPieceSize, 'a') + "\xE9", std::nullopt,
         std::string(kPieceSize, 'a') + "\xC3\xA9", E::Windows1252, true},
        {"cut short at the end of the file", "ok\n\xC3", E::Utf8,
         "line 2: the text is not valid UTF-8 (--encoding names the file's encoding)", E::Utf8, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Result<DecodedText> decoded = DecodeFile(c.bytes, c.given);
        // A failed decoding has only a message, so the checks of text, encoding and guess are
        // passed over. A case that fails or succeeds against expectation still shows, because the
        // message and the text are compared with the same field.
        if (!decoded) {
            EXPECT_EQ(decoded.message(), c.text);
            continue;
        }
        EXPECT_EQ(decoded->utf8, c.text);
        EXPECT_EQ(decoded->encoding, c.encoding);
        EXPECT_EQ(decoded->guessed, c.guessed);
    }
    // A file that grows past the limit while its encoding is looked for is
    // refused, not taken for Windows-1252 because its end was never seen.
    std::istringstream growing(std::string(1 << 20, 'a') + "\xE9");
    Result<FileEncoding> found = FindEncoding(growing, std::nullopt, 1 << 20);
    EXPECT_EQ(found.ok() ? "" : found.message(), "the file is larger than 1 MiB");

    // Names are matched whatever their case, "latin1" is read as Windows-1252, and an unknown name
    // gives no encoding instead of a default.
    EXPECT_EQ(EncodingNamed("CP1252"), Encoding::Windows1252);
    EXPECT_EQ(EncodingNamed("latin1"), Encoding::Windows1252);
    EXPECT_EQ(EncodingNamed("UTF-16BE"), Encoding::Utf16BigEndian);
    EXPECT_EQ(EncodingNamed("ebcdic"), std::nullopt);
}

// Two escapes that form a surrogate pair become one four-byte character, and a surrogate alone
// becomes U+FFFD. An escape without four hex digits stays as written, percent sign included, so
// "100%" passes through.
TEST(Texts, PercentUEscapesAreTheirCharacters)
{
    const std::pair<std::string, std::string> cases[] = {
        {"S%u00E3o Paulo", "S\xC3\xA3o Paulo"},
        {"%uD83D%uDE97 car", "\xF0\x9F\x9A\x97 car"},
        {"%uD83D alone", "\xEF\xBF\xBD alone"},
        {"100% and %u12 and %uZZZZ", "100% and %u12 and %uZZZZ"},
    };
    for (const auto& [text, decoded] : cases)
        EXPECT_EQ(DecodePercentU(text), decoded) << text;
}

// The guard is one apostrophe in front. A text that already begins with one gets another, so that
// taking one away restores it: "''twice" is written "'''twice" and reads back as "''twice".
// Without that, "'quoted" would come back as "quoted". Only the first character counts, so "1=1"
// and " =x" are left alone.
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
    // All texts go into a single row, so one file tests them side by side, with separators, quotes
    // and line breaks inside the cells.
    std::vector<std::string> texts;
    for (const auto& [text, cell] : cases)
        texts.push_back(text);
    std::string file;
    AppendRow(file, texts);
    // The raw bytes are checked too, not only what our reader makes of them. These 40 bytes run
    // into the fifth cell and show that a guarded cell gets no quotes merely for its guard.
    EXPECT_EQ(file.substr(0, 40), "'=SUM(A1:A9),'+1,'-125.00,'@cmd,'\tindent");

    CsvReader reader(file);
    Result<std::optional<CsvRow>> row = reader.Next();
    // Assertions here, not expectations: the lines below reach into the row and index its cells by
    // the cases.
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
        // No value means the cell is not a number; an empty cell is no failure and gives an empty
        // text.
        std::optional<std::string> number;
    };
    const auto D = NumberStyle::Decimal, G = NumberStyle::Grouped, W = NumberStyle::Whole;
    // The style settles what a cell leaves open. "1,599" is 1.599 as Decimal and 1599 as Grouped,
    // and "48.200" is 48200 as Whole but stays 48.200 as Grouped, where a lone point is taken as
    // the decimal mark. Groups must have a valid shape: "1,23,456.00" passes with pairs before the
    // last three digits, "1,2,34" does not. "1234,567" has four digits before the comma, so the
    // comma is decimal in every style tried. Zeros at the end are kept, and ".5" gains a zero in
    // front.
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
        {"1234,567", W, "1234.567"},  // four digits before: no group of thousands
        {"1234,567", G, "1234.567"},
        {"\xE2\x83\x80"
         "12.50",
         G, "12.50"},                        // U+20C0, the last currency sign yet
        {"12.50 \xE2\x83\x8F", G, "12.50"},  // U+20CF, the block's end
        {"\xE2\x82\xB9"
         "1,23,456.00",
         G, "123456.00"},  // rupees, grouped as India does
        {"12,34,567", W, "1234567"},
        {"\xEF\xBF\xA5"
         "8,990",
         G, "8990"},  // fullwidth yen
        {"1.024,50\xC2\xA0\xE2\x82\xAC", G, "1024.50"},
        {"1\xE2\x80\xAF"
         "024,50 \xE2\x82\xAC",
         G, "1024.50"},  // narrow no-break space groups
        {"412 z\xC5\x82", G, "412"},
        {"1,2,34", G, std::nullopt},
    };
    // No decimal mark is passed, so each cell is judged by itself and its style alone.
    for (const Case& c : cases) {
        EXPECT_EQ(PlainNumberText(c.cell, c.style), c.number) << c.cell;
    }
}

// One column's cells say which its decimal separator is; a cell that says
// nothing itself is read by it.
TEST(Numbers, AColumnsCellsDecideItsDecimalMark)
{
    struct Case {
        std::vector<const char*> column;
        // Unknown covers both a column without evidence and one whose cells contradict each other,
        // such as "3.5" beside "2,5".
        DecimalMark mark;
        const char* cell;
        NumberStyle style;
        std::string number;
    };
    const auto G = NumberStyle::Grouped, W = NumberStyle::Whole, D = NumberStyle::Decimal;
    // "27,64" has two digits after its comma, which is no group of thousands, so the column's mark
    // is a comma and "15,990" becomes 15.990. "1,234,567" repeats its comma, so there the commas
    // group and the same cell becomes 15990. "15,990" and "1,599" fit both readings and leave the
    // choice to the style. A decided mark outweighs the style: "1.024" is 1024 in a comma column,
    // although Grouped alone would take the point as decimal.
    const Case cases[] = {
        {{"27,64", "15,990"}, DecimalMark::Comma, "15,990", G, "15.990"},
        {{"1,234,567", "15,990"}, DecimalMark::Point, "15,990", G, "15990"},
        {{"15,990", "1,599"}, DecimalMark::Unknown, "1,599", D, "1.599"},
        {{"491791.0", "491800.0"}, DecimalMark::Point, "491791.0", W, "491791.0"},
        {{"106,421", "$3.969"}, DecimalMark::Unknown, "106,421", W, "106421"},
        {{"1.024,50 \xE2\x82\xAC", "154,00 \xE2\x82\xAC"}, DecimalMark::Comma, "1.024", G, "1024"},
        {{"3.5", "2,5"}, DecimalMark::Unknown, "3.5", D, "3.5"},
        {{"", "abc"}, DecimalMark::Unknown, "", D, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cell);
        // Evidence adds up over the cells, so each column needs its own, and the whole column goes
        // in before the mark is asked for: a later cell can decide how the first one is read.
        DecimalEvidence evidence;
        for (const char* cell : c.column)
            evidence.Add(cell);
        EXPECT_EQ(evidence.Decided(), c.mark);
        EXPECT_EQ(PlainNumberText(c.cell, c.style, evidence.Decided()), c.number);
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
        // The order the text itself proves, for use on a column's other dates. It stays empty when
        // the order was given, when the year comes first, when nothing was read, and for
        // "05/05/2023", which is the same day in both orders.
        std::optional<DateOrder> settled;
    };
    const auto MDY = DateOrder::MonthDayYear, DMY = DateOrder::DayMonthYear, YMD = DateOrder::YearMonthDay;
    // "1/15/2023" fits only month first, as there is no month 15; given day first it is refused,
    // not swapped. "05/06/2023" fits both orders and is reported as such until one is given. A
    // date with a four-digit year in front is read as such even when day first is given. On the
    // 12-hour clock 12:15 AM is 00:15, and hours 0 and 13 are refused with PM. Days must exist in
    // their month, so February 29 passes in 2024 and fails in 2023.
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
        {"05/06/2023 12:15 am", MDY, Outcome::Read, "2023-05-06T00:15:00", std::nullopt},
        {"05/06/2023 0:30 PM", MDY, Outcome::NotADate, "", std::nullopt},
        {"05/06/2023 13:30 PM", MDY, Outcome::NotADate, "", std::nullopt},
        {"10/09/2026 08:00", DMY, Outcome::Read, "2026-09-10T08:00:00", std::nullopt},
        {"2020. 5. 8.", std::nullopt, Outcome::Read, "2020-05-08T00:00:00", std::nullopt},
        {"2020. 12. 30.", std::nullopt, Outcome::Read, "2020-12-30T00:00:00", std::nullopt},
        {"2020. 5.", std::nullopt, Outcome::NotADate, "", std::nullopt},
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
        // The ticks are compared only for a date that was read; other outcomes carry no date to
        // format.
        if (reading.outcome == Outcome::Read) {
            EXPECT_EQ(FormatIsoDateTime(reading.ticks), c.iso);
        }
        EXPECT_EQ(reading.settled, c.settled);
    }
}

TEST(Dates, OurOwnDateTimesAreKeptToTheTick)
{
    // The last of these is one tick before midnight on a leap day, so any rounding would carry it
    // into March. A fraction is written only when there is one, which is why the others come back
    // without it.
    for (const char* iso : {"2003-06-02T14:05:00", "1601-01-01T00:00:00", "2024-02-29T23:59:59.9999999"}) {
        const std::optional<std::uint64_t> ticks = ParseIsoDateTime(iso);
        // Tests that a value is present, not that it differs from zero, so a date whose tick count
        // is 0 would pass.
        ASSERT_TRUE(ticks) << iso;
        EXPECT_EQ(FormatIsoDateTime(*ticks), iso);
    }
    // The display text is month first, padded to two digits and without the time, so it cannot be
    // read back to the same tick.
    EXPECT_EQ(DateText(*ParseIsoDateTime("2003-06-02T14:05:00")), u"06/02/2003");
    // The strict form needs its time with seconds: "2003-06-02T14:05" is refused here, although
    // ReadDate accepts a time of hours and minutes.
    for (const char* bad : {"2003-06-02T14:05", "06/02/2003", "2003-13-01", ""}) {
        EXPECT_FALSE(ParseIsoDateTime(bad)) << bad;
    }
}

}  // namespace
}  // namespace vantorel::exchange
