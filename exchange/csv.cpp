/*
 * Splits CSV text into rows, and writes rows that read back the same way. CsvReader pulls pieces
 * from a TextSource into `held_`, a window that begins at position `held_from_`; positions count
 * from the start of the text, and Has must confirm one before At reads it. The constructors settle
 * the dialect and skip a byte order mark, then each call of Next runs a state machine over one row
 * until it returns an empty optional. AppendRow and AppendCell do the writing, and
 * StripFormulaGuard undoes the apostrophe AppendCell puts in front.
 */
#include "exchange/csv.h"

#include <array>

namespace vantorel::exchange {
namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

Status LineError(std::size_t line, const std::string& what)
{
    return Status::Error("line " + std::to_string(line) + ": " + what);
}

bool Blank(char c)
{
    return c == ' ' || c == '\t';
}

}  // namespace

namespace {

// While `row_ended` is false, the constructor that works out the dialect by itself goes on
// fetching text.
struct DialectFound {
    CsvDialect dialect;
    bool row_ended = false;  // the text holds the whole of the row
};

// Counts each candidate separator outside quotes in the first row that is not empty. A doubled
// quote flips `quoted` twice and so changes nothing. In `"a,b,c";d;e` the commas are quoted, so
// the semicolon wins by 2 to 0.
DialectFound FindDialect(std::string_view text)
{
    if (text.starts_with(kByteOrderMark))
        text.remove_prefix(kByteOrderMark.size());
    constexpr std::array<char, 3> kSeparators = {',', ';', '\t'};
    std::array<std::size_t, 3> counts{};
    bool quoted = false;
    bool seen = false;
    DialectFound found;
    for (char c : text) {
        if (c == '"')
            quoted = !quoted;
        if (quoted)
            continue;
        if (c == '\n' || c == '\r') {
            // Line ends before the first character of a row are passed over, so leading empty
            // lines do not count as the row.
            if (seen) {
                found.row_ended = true;
                break;
            }
            continue;
        }
        seen = true;
        for (std::size_t i = 0; i < kSeparators.size(); ++i)
            counts[i] += c == kSeparators[i] ? 1 : 0;
    }
    std::size_t most = 0;
    for (std::size_t i = 0; i < kSeparators.size(); ++i) {
        // A tie goes to the earlier candidate, the comma first. With no separator found, the
        // dialect keeps its default.
        if (counts[i] > most) {
            most = counts[i];
            found.dialect.separator = kSeparators[i];
        }
    }
    return found;
}

}  // namespace

CsvDialect DialectOf(std::string_view text)
{
    return FindDialect(text.substr(0, kLongestCell)).dialect;
}

// Asking Has for the position just past the held text makes it fetch another piece, which is why
// the loop has no body. Nothing has been read past yet, so the window still begins at 0 and
// FindDialect sees the text from its start.
CsvReader::CsvReader(TextSource& source) : source_(&source)
{
    // Pieces enough to hold the first row, or as much of it as a cell may be.
    while (!FindDialect(held_).row_ended && held_.size() < kLongestCell && Has(held_.size())) {
    }
    dialect_ = DialectOf(held_);
    SkipMark();
}

CsvReader::CsvReader(TextSource& source, CsvDialect dialect) : source_(&source), dialect_(dialect)
{
    SkipMark();
}

CsvReader::CsvReader(std::string_view text, CsvDialect dialect) : own_(std::in_place, text), dialect_(dialect)
{
    // A text given whole is wrapped in a source the reader holds itself, so the rest works the
    // same for both kinds of input.
    source_ = &*own_;
    SkipMark();
}

// Fetches pieces until position `at` is held, and gives false when the source ends first. Only
// characters before `pos_` are ever dropped, so looking ahead from `pos_` never loses what the
// caller still has to read. With 1000 held and 600 of them read, those 600 go before the next
// piece is added.
bool CsvReader::Has(std::size_t at)
{
    while (at >= held_from_ + held_.size()) {
        if (source_ended_)
            return false;
        // What was read goes once it is as much as what is still held, so
        // that each character is moved a bounded number of times.
        if (const std::size_t done = pos_ - held_from_; done > 0 && 2 * done >= held_.size()) {
            held_.erase(0, done);
            held_from_ = pos_;
        }
        Result<bool> more = source_->AppendPiece(held_);
        if (!more || !*more) {
            // A failing source also counts as ended, so it is not asked again. `source_status_`
            // lets Next tell the failure from a plain end.
            source_ended_ = true;
            if (!more)
                source_status_ = more.status();
            return false;
        }
    }
    return true;
}

void CsvReader::SkipMark()
{
    // Asking for the third byte first lets a mark split between two pieces be recognised. The
    // window still begins at 0 here, so `held_` can be compared directly.
    if (Has(kByteOrderMark.size() - 1) && held_.starts_with(kByteOrderMark))
        pos_ = kByteOrderMark.size();
}

void CsvReader::EndLine()
{
    // CR LF is one line end, and a lone CR or LF is one too. Has fetches the next piece if need
    // be, so a pair split between pieces is not counted twice.
    if (At(pos_) == '\r' && Has(pos_ + 1) && At(pos_ + 1) == '\n')
        ++pos_;
    ++pos_;
    ++line_;
}

// Describes the text from `from` up to the next separator or line end: where it stops, whether it
// is only blanks, and whether its last character that is not blank is a quote. Gives nullopt when
// that stretch is longer than a cell may be.
std::optional<CsvReader::Segment> CsvReader::SegmentFrom(std::size_t from)
{
    // One look ahead serves every quote of the same stretch (positions only
    // grow), so that a cell of many quotes is still read in one pass.
    if (from >= stretch_end_) {
        stretch_end_ = from;
        while (Has(stretch_end_) && At(stretch_end_) != dialect_.separator && !AtLineEnd(At(stretch_end_))) {
            if (stretch_end_ - from > kLongestCell)
                return std::nullopt;
            ++stretch_end_;
        }
        stretch_last_ = stretch_end_;
        while (stretch_last_ > from && Blank(At(stretch_last_ - 1)))
            --stretch_last_;
    }
    Segment segment;
    segment.end = stretch_end_;
    segment.blank = stretch_last_ <= from;
    segment.ends_in_quote = !segment.blank && At(stretch_last_ - 1) == '"';
    return segment;
}

Result<std::optional<CsvRow>> CsvReader::Next()
{
    // A failure is reported once; later calls give an empty optional, just as at the end of the
    // text.
    if (failed_)
        return std::optional<CsvRow>();
    CsvRow row;
    std::string cell;
    std::size_t opened = 0;  // the line a quoted cell opens on
    bool recovered = false;  // the cell holds a quote that was not doubled
    State state = State::StartRecord;

    const auto fail = [this](std::size_t line, const std::string& what) -> Status {
        failed_ = true;
        return LineError(line, what);
    };
    const auto add = [&](char c) -> bool {
        cell.push_back(c);
        return cell.size() <= kLongestCell;
    };
    const auto end_cell = [&]() -> bool {
        // The cell is cleared after the move because a moved-from string's content is unspecified.
        row.cells.push_back(std::move(cell));
        cell.clear();
        recovered = false;
        return row.cells.size() <= kMostCellsInRow;
    };
    const std::string too_many = "a row of more than " + std::to_string(kMostCellsInRow) + " cells";
    const std::string too_long = "a cell is longer than 1 MiB";

    while (true) {
        if (!Has(pos_)) {
            // Checked before the states, so that a row cut short by a read error is not returned
            // as if it were whole.
            if (!source_status_) {
                failed_ = true;
                return source_status_;
            }
            switch (state) {
            case State::StartRecord:
                return std::optional<CsvRow>();
            case State::InQuotedCell:
                return fail(opened, "a quoted cell opens here and never closes");
            case State::StartCell:
            case State::InCell:
            case State::QuoteInQuotedCell:
                // A last row needs no line end. A text that stops after a separator still has one
                // more, empty cell: `a,` gives "a" and "".
                if (!end_cell())
                    return fail(row.line, too_many);
                return std::optional<CsvRow>(std::move(row));
            }
        }
        const char c = At(pos_);
        switch (state) {
        case State::StartRecord:
            if (AtLineEnd(c)) {
                EndLine();  // an empty line
                continue;
            }
            row.line = line_;
            // The character is not consumed; StartCell looks at it again.
            state = State::StartCell;
            continue;
        case State::StartCell:
            if (c == '"') {
                opened = line_;
                state = State::InQuotedCell;
                ++pos_;
            } else if (c == dialect_.separator) {
                if (!end_cell())
                    return fail(row.line, too_many);
                ++pos_;
            } else if (AtLineEnd(c)) {
                EndLine();
                if (!end_cell())
                    return fail(row.line, too_many);
                return std::optional<CsvRow>(std::move(row));
            } else if (c == ' ') {
                // Looks past the spaces without moving `pos_`: `  "x"` gives x, while `  x` keeps
                // its spaces, as InCell then reads them from the start.
                std::size_t after = pos_;
                while (Has(after) && At(after) == ' ') {
                    if (after - pos_ > kLongestCell)
                        return fail(row.line, too_long);
                    ++after;
                }
                if (Has(after) && At(after) == '"')
                    pos_ = after;  // spaces before an opening quote
                else
                    state = State::InCell;
            } else {
                state = State::InCell;
            }
            continue;
        case State::InCell:
            if (c == dialect_.separator) {
                ++pos_;
                if (!end_cell())
                    return fail(row.line, too_many);
                state = State::StartCell;
            } else if (AtLineEnd(c)) {
                EndLine();
                if (!end_cell())
                    return fail(row.line, too_many);
                return std::optional<CsvRow>(std::move(row));
            } else {
                // A quote inside a cell that does not begin with one is kept
                // as it stands (5" tyres), as spreadsheets read it.
                ++pos_;
                if (!add(c))
                    return fail(row.line, too_long);
            }
            continue;
        case State::InQuotedCell:
            if (c == '"') {
                ++pos_;
                state = State::QuoteInQuotedCell;
                continue;
            }
            if (AtLineEnd(c)) {
                // A line break within the cell, kept as it stands.
                const bool pair = c == '\r' && Has(pos_ + 1) && At(pos_ + 1) == '\n';
                // EndLine moves `pos_` past the line break, so `pair` has to be worked out before
                // it.
                EndLine();
                if (!add(c) || (pair && !add('\n')))
                    return fail(opened, too_long);
                continue;
            }
            // An escape of 0 means the dialect has none, and the test of `c` keeps a zero
            // character in the text from passing for one. With a backslash as escape, `a\"b` gives
            // a"b. An escape before a line break or at the end of the text stays as an ordinary
            // character.
            if (c == dialect_.escape && c != 0 && Has(pos_ + 1) && !AtLineEnd(At(pos_ + 1))) {
                ++pos_;  // the escape itself is not kept
                if (!add(At(pos_++)))
                    return fail(opened, too_long);
                continue;
            }
            ++pos_;
            if (!add(c))
                return fail(opened, too_long);
            continue;
        case State::QuoteInQuotedCell:
            if (c == '"' && recovered &&
                (!Has(pos_ + 1) || At(pos_ + 1) == dialect_.separator || AtLineEnd(At(pos_ + 1)))) {
                // After a quote of the text that was not doubled, `""` before
                // the separator is that quote's pair, then the closing one.
                ++pos_;
                // In `"a "b"",x` this gives a "b" and leaves `pos_` on the comma. Taken as a plain
                // doubled quote, the pair would keep the cell open and draw the comma into it.
                if (!add('"'))
                    return fail(opened, too_long);
                state = State::InCell;
            } else if (c == '"') {
                ++pos_;  // a doubled quote
                if (!add('"'))
                    return fail(opened, too_long);
                state = State::InQuotedCell;
            } else if (c == dialect_.separator || AtLineEnd(c)) {
                // Nothing is consumed: InCell ends the cell or row at this same character.
                state = State::InCell;  // the cell ends here
            } else if (const std::optional<Segment> segment = SegmentFrom(pos_); !segment) {
                return fail(opened, too_long);
            } else if (segment->blank) {
                pos_ = segment->end;  // blanks before the separator
                state = State::InCell;
            } else if (segment->ends_in_quote) {
                // A quote of the text, not doubled: the cell goes on.
                recovered = true;
                // In `"the "big" one"` the quote before big is followed by a stretch that ends in
                // a quote, so it is kept and the cell stays open. The same happens after big, and
                // the last quote closes the cell: the "big" one.
                if (!add('"'))
                    return fail(opened, too_long);
                state = State::InQuotedCell;
            } else {
                // `"abc" def` gives abc def.
                state = State::InCell;  // text after the closing quote stays in the cell
            }
            continue;
        }
    }
}

bool LooksLikeFormula(std::string_view text)
{
    if (text.empty())
        return false;
    // Negative numbers match as well, so -12.5 is written as '-12.5.
    const char first = text.front();
    return first == '=' || first == '+' || first == '-' || first == '@' || first == '\t' || first == '\r';
}

void AppendCell(std::string& line, std::string_view text)
{
    std::string cell;
    // Text that already begins with an apostrophe gets another, so that removing one always
    // restores it: 'abc is written as ''abc.
    if (LooksLikeFormula(text) || text.starts_with('\''))
        cell.push_back('\'');
    cell.append(text);
    // Tested after the guard is added, so the guard stands inside the quotes: =1,"a" is written as
    // `"'=1,""a"""`.
    if (cell.find_first_of(",\"\r\n") == std::string::npos) {
        line += cell;
        return;
    }
    line.push_back('"');
    for (char c : cell) {
        if (c == '"')
            line.push_back('"');
        line.push_back(c);
    }
    line.push_back('"');
}

void AppendRow(std::string& out, const std::vector<std::string>& cells)
{
    for (std::size_t i = 0; i < cells.size(); ++i) {
        if (i > 0)
            out.push_back(',');
        AppendCell(out, cells[i]);
    }
    out += "\r\n";
}

std::string_view StripFormulaGuard(std::string_view cell)
{
    // Takes off one apostrophe at most. It cannot tell a guard from an apostrophe of the text, so
    // the exact text comes back for cells AppendCell wrote.
    if (cell.starts_with('\''))
        cell.remove_prefix(1);
    return cell;
}

}  // namespace vantorel::exchange
