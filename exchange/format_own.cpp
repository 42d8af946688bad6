// Our own export (columns.h): each file by its exact header, every text
// taken as it stands, cut only to its field's limit.
#include "exchange/formats.h"

#include "exchange/columns.h"
#include "exchange/text.h"

#include <charconv>
#include <system_error>

namespace vantorel::exchange {
namespace {

// Finds the table whose column headers equal these cells in number, order and spelling; one
// renamed, moved or added column gives no table.
std::optional<TableId> OwnTable(const std::vector<std::string>& cells)
{
    for (const TableColumns& table : AllTableColumns()) {
        const auto& columns = table.columns;
        // The counts must agree before the loop below, which uses one index for both lists.
        if (cells.size() != columns.size())
            continue;
        bool same = true;
        for (std::size_t i = 0; i < cells.size() && same; ++i)
            same = cells[i] == columns[i].header;
        if (same)
            return table.table;
    }
    return std::nullopt;
}

// Reads one row into a draft: construct it, call Read, then Finish once. Faults are gathered along
// the way and not acted on until Finish, so a refused row reports all that was found. It keeps a
// reference to the CSV row, which must outlive it.
class OwnRow {
public:
    OwnRow(const CsvRow& csv, TableId table) : csv_(csv)
    {
        draft_.line = csv.line;
        draft_.table = table;
        draft_.vehicle.kind = VehicleNaming::Kind::Ref;
    }

    // Text that cannot be converted is noted as a problem and comes back empty, so the caller can
    // carry on; Finish will refuse the row.
    std::u16string Utf16(std::string_view header, std::string_view cell)
    {
        std::optional<std::u16string> text = FromUtf8(cell);
        if (!text) {
            problems_.push_back(std::string(header) + " is not UTF-8 text");
            return {};
        }
        return std::move(*text);
    }

    void SetText(const Column& column, std::u16string text)
    {
        // Lengths are counted in UTF-16 units, and a limit of 0 means the text is not cut.
        const std::uint16_t limit = column.field == Field::DateText ? kDateTextLimit : column.limit;
        if (limit != 0 && text.size() > limit) {
            text.resize(limit);
            // The cut may fall inside a surrogate pair and leave its first half alone, which is
            // not valid text. With a limit of 10 and a pair at units 10 and 11, that half is
            // dropped and 9 units remain.
            if (!text.empty() && text.back() >= 0xD800 && text.back() <= 0xDBFF)
                text.pop_back();
            warnings_.push_back(std::string(column.header) + " cut to " + std::to_string(limit) + " characters");
        }
        draft_.texts[PositionOf(draft_.table, column)] = std::move(text);
    }

    void Read(const TableColumns& table)
    {
        const std::vector<std::string>& cells = csv_.cells;
        // Cells are matched to columns by position alone, so with a wrong count none of them can
        // be relied on and none is read.
        if (cells.size() != table.columns.size()) {
            problems_.push_back(std::to_string(cells.size()) + " cells where the header has " +
                                std::to_string(table.columns.size()));
            return;
        }
        for (std::size_t i = 0; i < cells.size(); ++i)
            ReadCell(table.columns[i], StripFormulaGuard(cells[i]));
        // Checked after the loop because an empty cell is skipped and leaves no text at all; both
        // that and a blank text count as no name.
        if (table.table == TableId::Vehicle) {
            const std::optional<std::u16string>& name = draft_.texts[fields::vehicle::kName.position];
            if (!name || Blank(*name))
                problems_.push_back("Name is empty, and a vehicle needs one");
        }
    }

    // A single problem refuses the whole row, and its warnings are then not reported. Otherwise
    // the draft is moved to the sink, so this must be the last call on the object.
    void Finish(ReadingState& state)
    {
        if (!problems_.empty()) {
            std::string text = problems_.front();
            for (std::size_t i = 1; i < problems_.size(); ++i)
                text += "; " + problems_[i];
            state.Refuse(csv_.line, std::move(text), draft_.table);
            return;
        }
        for (std::string& warning : warnings_)
            state.Warn(csv_.line, std::move(warning));
        // Moving the strings out above leaves the vector's size as it was, so this test still
        // holds. Rows are counted, not cuts: two shortened fields in one row add 1.
        if (!warnings_.empty()) {
            ++state.out.rows_cut;
            ++state.out.cut_by_table[static_cast<std::size_t>(draft_.table)];
        }
        state.sink(std::move(draft_));
    }

private:
    // A cell that fails adds a problem and leaves its place in the draft unset, and the cells
    // after it are still read.
    void ReadCell(const Column& column, std::string_view cell)
    {
        switch (column.field) {
        case Field::Number:
            break;  // the import gives a new one
        case Field::VehicleName:
            draft_.vehicle.name = Utf16(column.header, cell);
            if (Blank(draft_.vehicle.name))
                problems_.push_back(std::string(column.header) + " is empty");
            break;
        case Field::VehicleKey:
            draft_.vehicle.key = Utf16(column.header, cell);
            break;
        case Field::DateText:
        case Field::Text:
            // An empty cell leaves the text unset, which is not the same as storing an empty text.
            if (!cell.empty())
                SetText(column, Utf16(column.header, cell));
            break;
        case Field::Choice:
        case Field::Tag: {
            const std::u16string text = Utf16(column.header, cell);
            const bool tag = column.field == Field::Tag;
            // A tag may be empty or its one word, a choice must be one of two words, and the match
            // is exact. The second word is looked at for a choice only.
            if ((tag && text.empty()) || text == column.choices[0] || (!tag && text == column.choices[1])) {
                SetText(column, text);
            } else {
                const std::string first = ToUtf8(column.choices[0]);
                problems_.push_back(std::string(column.header) + " " + Quoted(cell) + " is not " +
                                    (tag ? "empty or " + first : first + " or " + ToUtf8(column.choices[1])));
            }
            break;
        }
        case Field::Integer: {
            std::int32_t value = 0;
            const auto [end, error] = std::from_chars(cell.data(), cell.data() + cell.size(), value);
            // from_chars accepts a minus sign, so "-5" would parse and pass the upper limit; the
            // sign is ruled out here.
            const bool digits = !cell.empty() && cell.front() != '-' && cell.front() != '+';
            // Parsing stops at the first character that is not a digit, so "12 km" yields 12 with
            // the end short of the cell and is refused. A number too large for 32 bits is caught
            // by the error code.
            if (!digits || error != std::errc() || end != cell.data() + cell.size() || value > column.most) {
                problems_.push_back(std::string(column.header) + " " + Quoted(cell) +
                                    " is not a whole number from 0 to " + std::to_string(column.most));
            } else {
                draft_.integers[PositionOf(draft_.table, column)] = value;
            }
            break;
        }
        case Field::DateTime: {
            // A trip's time may be left out: it is then the date's.
            if (cell.empty() && column.header == "Time")
                break;
            const std::optional<std::uint64_t> ticks = ParseIsoDateTime(cell);
            if (!ticks) {
                problems_.push_back(std::string(column.header) + " " + Quoted(cell) +
                                    " is not a date-time such as 2003-06-02T14:05:00");
            } else {
                draft_.times[PositionOf(draft_.table, column)] = *ticks;
            }
            break;
        }
        }
    }

    const CsvRow& csv_;
    Draft draft_;
    std::vector<std::string> problems_;
    std::vector<std::string> warnings_;
};

// Uses the raw cells and not the Header, as the match has to be exact.
bool Recognises(const CsvRow& first, const Header&)
{
    return OwnTable(first.cells).has_value();
}

Status Read(CsvReader& reader, const CsvRow& first, ReadingState& state)
{
    // Relies on Recognises having accepted this same first row; without a match there would be no
    // table to dereference.
    const TableColumns& table = ColumnsOf(*OwnTable(first.cells));
    state.out.format = "Vantorel " + std::string(table.file);
    return ForEachRow(reader, [&](const CsvRow& row) {
        // Counted before reading, so refused rows are included. A refused row does not end the
        // loop; the next one starts with a fresh OwnRow.
        ++state.out.rows;
        OwnRow own(row, table.table);
        own.Read(table);
        own.Finish(state);
    });
}

}  // namespace

const Format kOwnFormat = {"Vantorel export", Recognises, Read};

}  // namespace vantorel::exchange
