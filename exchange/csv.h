// Comma-separated values as the programs that write them have them: RFC 4180
// (cells in double quotes may hold separators, line breaks and doubled
// quotes; rows end with CRLF, LF or CR), with the separator a file uses
// (`,`, `;` or a tab) and the quoting of files written by hand-made writers
// read as a spreadsheet reads it. A byte-order mark before the first row is
// skipped.
#pragma once

#include "exchange/text_source.h"

#include "store/status.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vantorel::exchange {

// What one row may hold, so that no file can make a row without end.
inline constexpr std::size_t kMostCellsInRow = 512;
inline constexpr std::size_t kLongestCell = 1 << 20;

struct CsvDialect {
    char separator = ',';
    // Within quotes, the character that makes the next one the cell's own
    // (Spritmonitor's \"); 0 for none.
    char escape = 0;
};

// The separator of the text's first row that is not empty: of `,`, `;` and
// a tab, the one that stands most often outside quotes there; a comma when
// none does. A row longer than a cell may be is judged by its first 1 MiB.
CsvDialect DialectOf(std::string_view text);

struct CsvRow {
    std::size_t line = 0;            // the line the row starts on, from 1
    std::vector<std::string> cells;  // as the file holds them, unquoted
};

// Reads rows one at a time from a text that comes in pieces, with the states
// of a cell written out: before a cell, in a plain cell, in a quoted cell,
// just after a quote in a quoted cell. Empty lines are stepped over. What it
// holds is the row being read and what it looks ahead, never more of the
// text; a look ahead past the longest cell (blanks before a quote or after a
// closing one) fails as a cell too long.
//
// Quoting as real files have it: spaces before an opening quote are left
// out; text after a closing quote stays in the cell (`"Full tank" 2` is
// `Full tank 2`), blanks between it and the separator do not; a quote inside
// a quoted cell that is not doubled is the cell's own when the cell still
// ends in a quote before the next separator (`"Posto "Sol" Ltda"`).
class CsvReader {
public:
    // With the separator of the text's first row (DialectOf).
    explicit CsvReader(TextSource& source);
    CsvReader(TextSource& source, CsvDialect dialect);
    // A text the caller holds.
    explicit CsvReader(std::string_view text, CsvDialect dialect = {});
    CsvReader(const CsvReader&) = delete;
    CsvReader& operator=(const CsvReader&) = delete;

    // The next row; none past the last. A row that cannot be read (a quote
    // that never closes, too many or too long cells, text the source cannot
    // decode) fails with its line, and the reader stops there.
    [[nodiscard]] Result<std::optional<CsvRow>> Next();

    const CsvDialect& dialect() const { return dialect_; }
    // For the rows still to be read, once the header has told the format.
    void SetEscape(char escape) { dialect_.escape = escape; }

private:
    enum class State { StartRecord, StartCell, InCell, InQuotedCell, QuoteInQuotedCell };

    bool AtLineEnd(char c) const { return c == '\n' || c == '\r'; }
    // Whether the text reaches `at` (a position from its start), taking
    // pieces until it does and letting go of what was read before `pos_`.
    // False past its end, and once the source fails (kept in `source_`).
    bool Has(std::size_t at);
    char At(std::size_t at) const { return held_[at - held_from_]; }
    // Steps over a byte-order mark at the start.
    void SkipMark();
    // Steps over the line end at `pos_` (CR LF as one), counting it.
    void EndLine();
    // From `from`, whether the text up to the next separator or line end
    // ends in a quote (blanks aside), and whether it is only blanks; none
    // when that stretch is longer than a cell may be.
    struct Segment {
        std::size_t end = 0;
        bool ends_in_quote = false;
        bool blank = true;
    };
    std::optional<Segment> SegmentFrom(std::size_t from);

    std::optional<TextInPieces> own_;  // the text given to the reader, where it was
    TextSource* source_ = nullptr;
    Status source_status_ = Status::Ok();
    bool source_ended_ = false;
    std::string held_;  // the text from `held_from_` on, as far as it was taken
    std::size_t held_from_ = 0;
    CsvDialect dialect_;
    std::size_t pos_ = 0;
    std::size_t line_ = 1;
    bool failed_ = false;
    std::size_t stretch_end_ = 0;   // where the stretch last looked at ends
    std::size_t stretch_last_ = 0;  // just past its last character that is not blank
};

// A text a spreadsheet would take for a formula: it begins with "=", "+",
// "-", "@", a tab or a carriage return.
bool LooksLikeFormula(std::string_view text);

// Appends one cell, quoted when it holds a comma, a quote or a line break.
// A text that looks like a formula, or begins with an apostrophe, gets an
// apostrophe before it, so that a spreadsheet shows it as text and
// StripFormulaGuard gives it back unchanged.
void AppendCell(std::string& line, std::string_view text);
// Appends the cells and the CRLF that ends a row.
void AppendRow(std::string& out, const std::vector<std::string>& cells);

// A cell of our own files, as it was before AppendCell: one leading
// apostrophe is dropped.
std::string_view StripFormulaGuard(std::string_view cell);

}  // namespace vantorel::exchange
