#include "exchange/csv.h"

namespace vantorel::exchange {
namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

Status LineError(std::size_t line, const std::string& what)
{
    return Status::Error("line " + std::to_string(line) + ": " + what);
}

}  // namespace

CsvReader::CsvReader(std::string_view text) : text_(text)
{
    if (text_.starts_with(kByteOrderMark))
        pos_ = kByteOrderMark.size();
}

Result<std::optional<CsvRow>> CsvReader::Next()
{
    while (pos_ < text_.size()) {
        CsvRow row;
        row.line = line_;
        std::string cell;
        bool row_ended = false;
        bool cell_quoted = false;
        bool empty_line = true;
        while (!row_ended) {
            const char c = pos_ < text_.size() ? text_[pos_] : '\n';
            const bool at_end = pos_ >= text_.size();
            if (c == '"' && cell.empty() && !cell_quoted) {
                // A quoted cell: up to the quote that is not doubled.
                const std::size_t opened = line_;
                cell_quoted = true;
                empty_line = false;
                ++pos_;
                while (true) {
                    if (pos_ >= text_.size())
                        return LineError(opened, "a quoted cell opens here and never closes");
                    const char q = text_[pos_];
                    if (q == '"') {
                        if (pos_ + 1 < text_.size() && text_[pos_ + 1] == '"') {
                            cell.push_back('"');
                            pos_ += 2;
                            continue;
                        }
                        ++pos_;
                        break;
                    }
                    if (q == '\n' || (q == '\r' && (pos_ + 1 >= text_.size() || text_[pos_ + 1] != '\n')))
                        ++line_;
                    cell.push_back(q);
                    ++pos_;
                    if (cell.size() > kLongestCell)
                        return LineError(opened, "a cell is longer than 1 MiB");
                }
                // Only spaces may stand between the closing quote and the comma.
                while (pos_ < text_.size() && (text_[pos_] == ' ' || text_[pos_] == '\t'))
                    ++pos_;
                if (pos_ < text_.size() && text_[pos_] != ',' && text_[pos_] != '\r' && text_[pos_] != '\n') {
                    return LineError(line_, "text after the closing quote of a cell");
                }
                continue;
            }
            if (at_end || c == '\n' || c == '\r') {
                if (!at_end) {
                    pos_ += (c == '\r' && pos_ + 1 < text_.size() && text_[pos_ + 1] == '\n') ? 2 : 1;
                }
                ++line_;
                row_ended = true;
            } else if (c == ',') {
                ++pos_;
                empty_line = false;
            } else {
                // A quote inside a cell that does not begin with one is kept
                // as it stands (5" tyres), as spreadsheets read it.
                cell.push_back(c);
                ++pos_;
                empty_line = false;
                if (cell.size() > kLongestCell)
                    return LineError(row.line, "a cell is longer than 1 MiB");
                continue;
            }
            // A comma or the end of the row ends the cell.
            row.cells.push_back(std::move(cell));
            cell.clear();
            cell_quoted = false;
            if (row.cells.size() > kMostCellsInRow) {
                return LineError(row.line, "a row of more than " + std::to_string(kMostCellsInRow) + " cells");
            }
        }
        if (empty_line)
            continue;
        return std::optional<CsvRow>(std::move(row));
    }
    return std::optional<CsvRow>();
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
