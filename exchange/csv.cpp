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

CsvDialect DialectOf(std::string_view text)
{
    if (text.starts_with(kByteOrderMark))
        text.remove_prefix(kByteOrderMark.size());
    constexpr std::array<char, 3> kSeparators = {',', ';', '\t'};
    std::array<std::size_t, 3> counts{};
    bool quoted = false;
    bool seen = false;
    for (char c : text) {
        if (c == '"')
            quoted = !quoted;
        if (quoted)
            continue;
        if (c == '\n' || c == '\r') {
            if (seen)
                break;
            continue;
        }
        seen = true;
        for (std::size_t i = 0; i < kSeparators.size(); ++i)
            counts[i] += c == kSeparators[i] ? 1 : 0;
    }
    CsvDialect dialect;
    std::size_t most = 0;
    for (std::size_t i = 0; i < kSeparators.size(); ++i) {
        if (counts[i] > most) {
            most = counts[i];
            dialect.separator = kSeparators[i];
        }
    }
    return dialect;
}

CsvReader::CsvReader(std::string_view text, CsvDialect dialect) : text_(text), dialect_(dialect)
{
    if (text_.starts_with(kByteOrderMark))
        pos_ = kByteOrderMark.size();
}

void CsvReader::EndLine()
{
    if (text_[pos_] == '\r' && pos_ + 1 < text_.size() && text_[pos_ + 1] == '\n')
        ++pos_;
    ++pos_;
    ++line_;
}

CsvReader::Segment CsvReader::SegmentFrom(std::size_t from)
{
    // One look ahead serves every quote of the same stretch (positions only
    // grow), so that a cell of many quotes is still read in one pass.
    if (from >= stretch_end_) {
        stretch_end_ = from;
        while (stretch_end_ < text_.size() && text_[stretch_end_] != dialect_.separator &&
               !AtLineEnd(text_[stretch_end_]))
            ++stretch_end_;
        stretch_last_ = stretch_end_;
        while (stretch_last_ > from && Blank(text_[stretch_last_ - 1]))
            --stretch_last_;
    }
    Segment segment;
    segment.end = stretch_end_;
    segment.blank = stretch_last_ <= from;
    segment.ends_in_quote = !segment.blank && text_[stretch_last_ - 1] == '"';
    return segment;
}

Result<std::optional<CsvRow>> CsvReader::Next()
{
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
        row.cells.push_back(std::move(cell));
        cell.clear();
        recovered = false;
        return row.cells.size() <= kMostCellsInRow;
    };
    const std::string too_many = "a row of more than " + std::to_string(kMostCellsInRow) + " cells";
    const std::string too_long = "a cell is longer than 1 MiB";

    while (true) {
        if (pos_ >= text_.size()) {
            switch (state) {
            case State::StartRecord:
                return std::optional<CsvRow>();
            case State::InQuotedCell:
                return fail(opened, "a quoted cell opens here and never closes");
            case State::StartCell:
            case State::InCell:
            case State::QuoteInQuotedCell:
                if (!end_cell())
                    return fail(row.line, too_many);
                return std::optional<CsvRow>(std::move(row));
            }
        }
        const char c = text_[pos_];
        switch (state) {
        case State::StartRecord:
            if (AtLineEnd(c)) {
                EndLine();  // an empty line
                continue;
            }
            row.line = line_;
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
            } else if (const std::size_t quote = text_.find_first_not_of(' ', pos_);
                       c == ' ' && quote != std::string_view::npos && text_[quote] == '"') {
                pos_ = quote;  // spaces before an opening quote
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
                const std::size_t start = pos_;
                EndLine();
                for (std::size_t i = start; i < pos_; ++i) {
                    if (!add(text_[i]))
                        return fail(opened, too_long);
                }
                continue;
            }
            if (c == dialect_.escape && c != 0 && pos_ + 1 < text_.size() && !AtLineEnd(text_[pos_ + 1])) {
                ++pos_;  // the escape itself is not kept
                if (!add(text_[pos_++]))
                    return fail(opened, too_long);
                continue;
            }
            ++pos_;
            if (!add(c))
                return fail(opened, too_long);
            continue;
        case State::QuoteInQuotedCell:
            if (c == '"' && recovered &&
                (pos_ + 1 >= text_.size() || text_[pos_ + 1] == dialect_.separator || AtLineEnd(text_[pos_ + 1]))) {
                // After a quote of the text that was not doubled, `""` before
                // the separator is that quote's pair, then the closing one.
                ++pos_;
                if (!add('"'))
                    return fail(opened, too_long);
                state = State::InCell;
            } else if (c == '"') {
                ++pos_;  // a doubled quote
                if (!add('"'))
                    return fail(opened, too_long);
                state = State::InQuotedCell;
            } else if (c == dialect_.separator || AtLineEnd(c)) {
                state = State::InCell;  // the cell ends here
            } else if (const Segment segment = SegmentFrom(pos_); segment.blank) {
                pos_ = segment.end;  // blanks before the separator
                state = State::InCell;
            } else if (segment.ends_in_quote) {
                // A quote of the text, not doubled: the cell goes on.
                recovered = true;
                if (!add('"'))
                    return fail(opened, too_long);
                state = State::InQuotedCell;
            } else {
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
    const char first = text.front();
    return first == '=' || first == '+' || first == '-' || first == '@' || first == '\t' || first == '\r';
}

void AppendCell(std::string& line, std::string_view text)
{
    std::string cell;
    if (LooksLikeFormula(text) || text.starts_with('\''))
        cell.push_back('\'');
    cell.append(text);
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
    if (cell.starts_with('\''))
        cell.remove_prefix(1);
    return cell;
}

}  // namespace vantorel::exchange
