// Comma-separated values as RFC 4180 has them: cells in double quotes may
// hold commas, line breaks and doubled quotes; rows end with CRLF, LF or CR.
// A byte-order mark before the first row is skipped.
#pragma once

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

struct CsvRow {
    std::size_t line = 0;            // the line the row starts on, from 1
    std::vector<std::string> cells;  // as the file holds them, unquoted
};

// Reads rows one at a time from text held by the caller. Empty lines are
// stepped over.
class CsvReader {
public:
    explicit CsvReader(std::string_view text);

    // The next row; none past the last. A row that cannot be read (a quote
    // that never closes, text after a closing quote, too many or too long
    // cells) fails with its line, and the reader stops there.
    [[nodiscard]] Result<std::optional<CsvRow>> Next();

private:
    std::string_view text_;
    std::size_t pos_ = 0;
    std::size_t line_ = 1;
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
