// Reading a file into drafts: which file it is, by its header, and how each
// of its columns maps onto ours.
#include "exchange/drafts.h"

#include "exchange/columns.h"
#include "exchange/csv.h"
#include "exchange/text.h"

#include "rules/cost_rules.h"
#include "rules/runtime_numbers.h"

#include <algorithm>
#include <functional>

namespace vantorel::exchange {
namespace {

// Makes text fit for a message: at most the first 40 bytes, with "..." after them when something
// was left off, in double quotes. A 45-byte cell shows as its first 40 and the dots, so one long
// cell can't fill the report.
std::string Quoted(std::string_view text)
{
    constexpr std::size_t kShown = 40;
    std::string shown(text.substr(0, kShown));
    if (text.size() > kShown)
        shown += "...";
    return "\"" + shown + "\"";
}

// Header names, section names and file names go through here before they are compared, so the
// names they are compared with must be written in lower case and without outer spaces. Only A to Z
// are changed, whatever the locale, which leaves the bytes of other UTF-8 characters intact. "
// Total Cost " becomes "total cost"; tabs and inner spaces stay.
std::string Normalized(std::string_view name)
{
    while (!name.empty() && name.front() == ' ')
        name.remove_prefix(1);
    while (!name.empty() && name.back() == ' ')
        name.remove_suffix(1);
    std::string lower(name);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
    return lower;
}

// A header row: where each column is, by its name in lower case.
class Header {
public:
    explicit Header(const std::vector<std::string>& cells)
    {
        // One name is kept per cell, empty ones too, so that an index in names_ is also the
        // column's index in every row. Leaving out a nameless column would shift those after it.
        for (const std::string& cell : cells)
            names_.push_back(Normalized(cell));
    }
    // The name must already be in normalized form, as the search compares exactly. Where two
    // columns share a name, the first one is found and the second is out of reach.
    std::optional<std::size_t> Find(std::string_view name) const
    {
        const auto found = std::find(names_.begin(), names_.end(), name);
        if (found == names_.end())
            return std::nullopt;
        return static_cast<std::size_t>(found - names_.begin());
    }
    bool Has(std::string_view name) const { return Find(name).has_value(); }
    bool HasAll(std::initializer_list<std::string_view> names) const
    {
        return std::all_of(names.begin(), names.end(), [this](std::string_view name) { return Has(name); });
    }
    // The first column whose name begins so.
    std::optional<std::string> Starting(std::string_view prefix) const
    {
        for (const std::string& name : names_) {
            if (name.starts_with(prefix))
                return name;
        }
        return std::nullopt;
    }
    std::size_t size() const { return names_.size(); }

private:
    std::vector<std::string> names_;
};

// The order the file's dates have shown so far, when one has settled it.
struct DateState {
    // What the caller said the order is; this is the only one of the two orders handed to
    // ReadDate.
    std::optional<DateOrder> given;
    // The order of the first date that could be read in one way only. It serves to catch a later
    // date that contradicts it; it does not help to read a date that fits both orders, which is
    // still refused when ReadDate reports it so.
    std::optional<DateOrder> settled;
    // The line that settled the order, so that a refusal can point to it. It means nothing while
    // `settled` is empty.
    std::size_t settled_line = 0;
};

const char* OrderName(DateOrder order)
{
    switch (order) {
    case DateOrder::MonthDayYear:
        return "month first";
    case DateOrder::DayMonthYear:
        return "day first";
    case DateOrder::YearMonthDay:
        return "year first";
    }
    return "";
}

// One row on its way to a draft: what is wrong with it, and the warnings it
// gives if it is taken.
class Row {
public:
    // Keeps references to the CSV row and the reading, so both must outlive this object. The table
    // is fixed here because the header lookups in SetText, SetTime and TextAt go by it.
    Row(const CsvRow& row, TableId table, FileReading& out) : row_(row), out_(out)
    {
        draft_.line = row.line;
        draft_.table = table;
    }

    const CsvRow& csv() const { return row_; }
    Draft& draft() { return draft_; }
    // Problems are gathered rather than ending the row at once, so one refusal can tell of several
    // bad cells. Reading may go on after it; Finish decides what becomes of the row.
    void Refuse(std::string what) { problems_.push_back(std::move(what)); }
    void Warn(std::string what) { warnings_.push_back(std::move(what)); }
    bool refused() const { return !problems_.empty(); }

    // A cell's text as UTF-16; refused when it is not UTF-8.
    std::u16string Utf16(std::string_view header, std::string_view cell)
    {
        // After a refusal the caller gets an empty text and carries on. That text can't end up in
        // a draft, since the recorded problem makes Finish turn the row away.
        std::optional<std::u16string> text = FromUtf8(cell);
        if (!text) {
            Refuse(std::string(header) + " is not UTF-8 text");
            return {};
        }
        return std::move(*text);
    }

    // A text for the column of that header, cut to its limit.
    void SetText(std::string_view header, std::u16string text)
    {
        // The header must name a column of this row's own table: the result is used without a null
        // check. That is why callers choose between names such as "Merchant" and "Location" by
        // table before they come here.
        const Column* column = FindColumn(draft_.table, header);
        // Date texts take their limit from kDateTextLimit instead of the column. A limit of 0
        // means the text is not cut. Lengths are counted in UTF-16 units, so a character outside
        // the basic plane counts as two.
        const std::uint16_t limit = column->field == Field::DateText ? kDateTextLimit : column->limit;
        if (limit != 0 && text.size() > limit) {
            // With a limit of 10 and a surrogate pair in units 10 and 11, the resize keeps only
            // the pair's first half; dropping that too leaves 9 units.
            text.resize(limit);
            // Never half a surrogate pair at the end.
            if (!text.empty() && text.back() >= 0xD800 && text.back() <= 0xDBFF)
                text.pop_back();
            Warn(std::string(header) + " cut to " + std::to_string(limit) + " characters");
        }
        draft_.texts[PositionOf(draft_.table, *column)] = std::move(text);
    }
    void SetTime(std::string_view header, std::uint64_t ticks)
    {
        draft_.times[PositionOf(draft_.table, *FindColumn(draft_.table, header))] = ticks;
    }
    // The view points into the draft, so it holds only until that text is set again or Finish
    // moves the draft away. A column not set yet reads as empty, the same as one set to an empty
    // text.
    std::u16string_view TextAt(std::string_view header)
    {
        const std::optional<std::u16string>& text =
            draft_.texts[PositionOf(draft_.table, *FindColumn(draft_.table, header))];
        return text ? std::u16string_view(*text) : std::u16string_view();
    }

    // Hands the row to the reading: a draft, or a refusal.
    void Finish()
    {
        // One problem is enough to refuse the row, and its warnings are then dropped, as nothing
        // of it is taken. Several problems are joined with "; " into one entry for the line.
        if (!problems_.empty()) {
            std::string text = problems_.front();
            for (std::size_t i = 1; i < problems_.size(); ++i)
                text += "; " + problems_[i];
            out_.refused.push_back({row_.line, std::move(text)});
            return;
        }
        for (std::string& warning : warnings_)
            out_.warnings.push_back({row_.line, std::move(warning)});
        // Counts rows, not cuts: a row with three shortened texts adds three warnings but only one
        // here.
        if (!warnings_.empty())
            ++out_.rows_cut;
        // The draft is moved out, so Finish may be called once, as the last step on a row.
        out_.drafts.push_back(std::move(draft_));
    }

private:
    const CsvRow& row_;
    FileReading& out_;
    Draft draft_;
    std::vector<std::string> problems_;
    std::vector<std::string> warnings_;
};

// Empty or spaces only: no name for a vehicle, as the profile saves none.
bool Blank(std::u16string_view name)
{
    // An empty name finds no other character either, so it gives true as well. Only U+0020 counts
    // as blank; a name made of a tab passes.
    return name.find_first_not_of(u' ') == std::u16string_view::npos;
}

// ---- Our own files -------------------------------------------------------------

std::optional<TableId> OwnTable(const std::vector<std::string>& cells)
{
    // A header is ours only when it has the same number of cells, in the same order and with the
    // same spelling and case. Renaming or reordering a column therefore stops files written with
    // the earlier header from being recognized here.
    for (const TableColumns& table : AllTableColumns()) {
        const auto& columns = table.columns;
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

void ReadOwnRow(Row& row, const TableColumns& table)
{
    const std::vector<std::string>& cells = row.csv().cells;
    // Unlike the rows of other programs, where short rows are accepted, the count must match
    // exactly. The loop below pairs cells and columns by index, so a missing cell would put the
    // later ones under the wrong columns.
    if (cells.size() != table.columns.size()) {
        row.Refuse(std::to_string(cells.size()) + " cells where the header has " +
                   std::to_string(table.columns.size()));
        return;
    }
    Draft& draft = row.draft();
    // The vehicle is given as a reference, made up of the name and key cells where the table has
    // them, not as a bare name as NamedVehicle gives it.
    draft.vehicle.kind = VehicleNaming::Kind::Ref;
    for (std::size_t i = 0; i < cells.size(); ++i) {
        const Column& column = table.columns[i];
        // The apostrophe that AppendCell put before a formula-like text has to go before the cell
        // is read; otherwise a guarded "-5" would come back as "'-5". The view still points into
        // the row's cell.
        const std::string_view cell = StripFormulaGuard(cells[i]);
        switch (column.field) {
        case Field::Number:
            break;  // the import gives a new one
        case Field::VehicleName:
            draft.vehicle.name = row.Utf16(column.header, cell);
            if (Blank(draft.vehicle.name))
                row.Refuse(std::string(column.header) + " is empty");
            break;
        case Field::VehicleKey:
            draft.vehicle.key = row.Utf16(column.header, cell);
            break;
        case Field::DateText:
        case Field::Text:
            if (!cell.empty())
                row.SetText(column.header, row.Utf16(column.header, cell));
            break;
        case Field::Choice:
        case Field::Tag: {
            const std::u16string text = row.Utf16(column.header, cell);
            const bool tag = column.field == Field::Tag;
            // A Tag is empty or its one word, choices[0]; a Choice must be one of two words, and
            // empty is refused. The comparison is exact, case included. For a Tag choices[1] is
            // not looked at, here or in the message.
            if ((tag && text.empty()) || text == column.choices[0] || (!tag && text == column.choices[1])) {
                row.SetText(column.header, text);
            } else {
                const std::string first = ToUtf8(column.choices[0]);
                row.Refuse(std::string(column.header) + " " + Quoted(cell) + " is not " +
                           (tag ? "empty or " + first : first + " or " + ToUtf8(column.choices[1])));
            }
            break;
        }
        case Field::DateTime: {
            // A trip's time may be left out: it is then the date's.
            if (cell.empty() && column.header == "Time")
                break;
            const std::optional<std::uint64_t> ticks = ParseIsoDateTime(cell);
            if (!ticks) {
                row.Refuse(std::string(column.header) + " " + Quoted(cell) +
                           " is not a date-time such as 2003-06-02T14:05:00");
            } else {
                row.SetTime(column.header, *ticks);
            }
            break;
        }
        }
    }
    // An empty Name cell was not set above, so TextAt gives an empty view, and a name of spaces
    // was set as it stands; Blank catches both. The check comes after the loop because it needs
    // the finished draft.
    if (table.table == TableId::Vehicle && Blank(row.TextAt("Name"))) {
        row.Refuse("Name is empty, and a vehicle needs one");
    }
}

// ---- Other programs' files -------------------------------------------------------

// The cells of one row of another program's file, by column name.
class ForeignRow {
public:
    // Cells past the header are allowed while they are empty, as trailing separators leave them.
    // With four columns, an unquoted `Oil, filter` makes a fifth cell with text in it, and the row
    // is refused because its values may sit under the wrong names. The loop stops at the first
    // such cell, so the problem is noted once.
    ForeignRow(Row& row, const Header& header, DateState& dates) : row_(row), header_(header), dates_(dates)
    {
        const std::vector<std::string>& cells = row.csv().cells;
        // A longer row has cells where the header has no column: a comma
        // that was not quoted, most likely.
        for (std::size_t i = header.size(); i < cells.size(); ++i) {
            if (!cells[i].empty()) {
                row.Refuse(std::to_string(cells.size()) + " cells where the header has " +
                           std::to_string(header.size()));
                break;
            }
        }
    }

    Row& row() { return row_; }

    // Missing columns and cells read as empty.
    std::string_view Cell(std::string_view name) const
    {
        if (name.empty())
            return {};  // a column the file does not have
        const std::optional<std::size_t> index = header_.Find(name);
        const std::vector<std::string>& cells = row_.csv().cells;
        if (!index || *index >= cells.size())
            return {};
        return cells[*index];
    }

    // A text cell into our column, as it stands.
    void Text(std::string_view name, std::string_view our_header)
    {
        const std::string_view cell = Cell(name);
        if (!cell.empty())
            row_.SetText(our_header, row_.Utf16(name, cell));
    }

    // A number cell; empty when the cell is, none (and the row refused) when
    // it holds something else.
    std::optional<std::string> Number(std::string_view name, NumberStyle style)
    {
        // Callers have three cases to tell apart: no value (the row is now refused), an empty
        // string (nothing was given, which is no error), and the number's text. A column the file
        // lacks falls under the second.
        const std::string_view cell = Cell(name);
        std::optional<std::string> number = PlainNumberText(cell, style);
        if (!number)
            row_.Refuse(std::string(name) + " " + Quoted(cell) + " is not a number");
        return number;
    }

    // An odometer reading: whole and not negative, as the digits-only field takes it.
    void Odometer(std::string_view name)
    {
        std::optional<std::string> number = Number(name, NumberStyle::Whole);
        if (!number || number->empty())
            return;
        if (number->front() == '-') {
            row_.Refuse(std::string(name) + " " + Quoted(Cell(name)) + " is below zero");
            return;
        }
        // Anything from a decimal point on is left out: "120500.0" gives "120500". Without a
        // point, find returns npos and substr keeps the whole number.
        row_.SetText("Odometer", Widen(number->substr(0, number->find('.'))));
    }

    // A cost as the forms' totals show one: two decimals. One too long for
    // a total's field is refused rather than cut to other digits.
    void Cost(std::string_view name)
    {
        std::optional<std::string> number = Number(name, NumberStyle::Grouped);
        if (!number || number->empty())
            return;
        // The text goes through a double so that the total gets the form TotalCostText writes. An
        // empty result is taken as too large for the field, and the row is refused.
        std::u16string total = TotalCostText(TextToDouble(Widen(*number)));
        if (total.empty()) {
            row_.Refuse(std::string(name) + " " + Quoted(Cell(name)) + " is too large for a total cost");
            return;
        }
        row_.SetText("Total cost", std::move(total));
    }

    // An empty date is refused, unlike an empty number or text. On failure the time stays unset,
    // and ReadDateCell has already noted why.
    void Date(std::string_view name)
    {
        const std::string_view cell = Cell(name);
        if (std::optional<std::uint64_t> ticks = ReadDateCell(name, cell))
            row_.SetTime("Date", *ticks);
    }

    // For files that give day, month and year in separate columns. The order is known there, so
    // the date neither uses nor changes the DateState; `shown` is only for the message.
    void SetDate(std::optional<std::uint64_t> ticks, std::string_view shown)
    {
        if (!ticks) {
            row_.Refuse("the date " + std::string(shown) + " is not a date");
            return;
        }
        row_.SetTime("Date", *ticks);
    }

    // A vehicle by another program's name for it: the name a new vehicle
    // gets, cut as the profile's name field cuts it.
    void NamedVehicle(std::string_view column, std::u16string name)
    {
        if (Blank(name))
            row_.Refuse(std::string(column) + " is empty");
        if (name.size() > fields::vehicle::kName.limit) {
            name.resize(fields::vehicle::kName.limit);
            row_.Warn(std::string(column) + " cut to " + std::to_string(fields::vehicle::kName.limit) +
                      " characters, the longest name a vehicle has");
        }
        row_.draft().vehicle.kind = VehicleNaming::Kind::Name;
        row_.draft().vehicle.name = std::move(name);
    }

private:
    std::optional<std::uint64_t> ReadDateCell(std::string_view name, std::string_view cell)
    {
        const std::string what = std::string(name) + " " + Quoted(cell);
        if (cell.empty()) {
            row_.Refuse(std::string(name) + " is empty");
            return std::nullopt;
        }
        // A date that fits both orders is refused rather than guessed, since a wrong guess would
        // swap day and month unnoticed.
        const DateReading reading = ReadDate(cell, dates_.given);
        switch (reading.outcome) {
        case DateReading::Outcome::NotADate:
            row_.Refuse(what + " is not a date");
            return std::nullopt;
        case DateReading::Outcome::FitsBothOrders:
            row_.Refuse(what + " may be month first or day first; say which with --date-order mdy or dmy");
            return std::nullopt;
        case DateReading::Outcome::Read:
            break;
        }
        if (reading.settled) {
            if (dates_.settled && *dates_.settled != *reading.settled) {
                row_.Refuse(what + " is " + OrderName(*reading.settled) + ", but line " +
                            std::to_string(dates_.settled_line) + " is " + OrderName(*dates_.settled) +
                            "; say which with --date-order mdy or dmy");
                return std::nullopt;
            }
            // Only the first settling date is kept, so later conflicts are measured against the
            // same line. It counts even when its row is refused for another cell.
            if (!dates_.settled) {
                dates_.settled = reading.settled;
                dates_.settled_line = row_.csv().line;
            }
        }
        return reading.ticks;
    }

    Row& row_;
    const Header& header_;
    DateState& dates_;
};

// The fuel form's two units, as our records store them.
constexpr std::u16string_view kGallon = fields::kFuelUnits[0];
constexpr std::u16string_view kLiter = fields::kFuelUnits[1];

// Amount, unit, price and total of a fill-up. Where the file gives no price,
// it is the total over the amount, as a pump shows it; where it gives no
// total, the total is what the form computes from amount and price.
void FillUp(ForeignRow& row, std::string_view amount, std::u16string_view unit, std::string_view price,
            std::string_view total)
{
    // The amount, price and total are read before the check on refused(), so that a row with
    // several bad numbers reports each of them. An empty `price` or `total` name means that the
    // file has no such column.
    Row& our = row.row();
    const std::optional<std::string> volume = row.Number(amount, NumberStyle::Decimal);
    if (volume && !volume->empty())
        our.SetText("Fuel amount", Widen(*volume));
    our.SetText("Unit", std::u16string(unit));
    std::optional<std::string> per_unit;
    if (!price.empty())
        per_unit = row.Number(price, NumberStyle::Decimal);
    std::optional<std::string> cost;
    if (!total.empty())
        cost = row.Number(total, NumberStyle::Grouped);
    // A problem from an earlier cell, such as the date, also ends it here: the row is lost anyway,
    // so nothing is derived for it.
    if (our.refused())
        return;
    if (per_unit && !per_unit->empty()) {
        our.SetText("Price", Widen(*per_unit));
    } else if (cost && !cost->empty() && volume && !volume->empty()) {
        // Despite its name this is the amount in the row's unit, gallons included. A total of 60
        // over an amount of 40 gives a price of 1.5 per unit, written by FixedText with 3 as its
        // places. An amount of 0 sets no price, which avoids the division.
        const double litres = TextToDouble(Widen(*volume));
        if (litres != 0)
            our.SetText("Price", Widen(FixedText(TextToDouble(Widen(*cost)) / litres, 3)));
    }
    if (cost && !cost->empty()) {
        // Reads the same cell again. It is known to hold a number by now, so the one refusal left
        // is a total too large for its field.
        row.Cost(total);
    } else {
        // Reads back the amount and price set above, so it must stay after both. Either may be
        // empty when the file gave none.
        our.SetText("Total cost", FuelTotalCost(our.TextAt("Fuel amount"), our.TextAt("Price")));
    }
}

// One way of reading another program's file: which of its files it is, and
// how a row of it becomes a draft of which table.
struct ForeignFormat {
    const char* name;
    std::function<bool(const Header&, const ReadOptions&)> matches;
    // The table a row goes to; none to step over it (a kind of record we do not keep).
    std::function<std::optional<TableId>(ForeignRow&, const ReadOptions&)> table;
    // Called with the table that `table` chose, and only for rows not refused yet. The header is
    // passed because some formats have columns that may be missing or go by several names.
    std::function<void(ForeignRow&, TableId, const Header&)> read;
};

bool NameHas(const ReadOptions& options, std::string_view word)
{
    return Normalized(options.file_name).find(word) != std::string::npos;
}

// LubeLogger writes its service, repair and upgrade records with one header;
// its file's name tells them apart.
TableId LubeLoggerTable(const ReadOptions& options)
{
    // The words are looked for in turn, and the first found wins: a name with both "repair" and
    // "upgrade" gives Repair. A name with neither, or an empty one, gives Maintain.
    if (NameHas(options, "repair"))
        return TableId::Repair;
    if (NameHas(options, "upgrade"))
        return TableId::Expenses;
    return TableId::Maintain;
}

// Copies the place, description and notes columns of a service or expense row
// into ours; an empty name copies none.
void CopyPlaceDescriptionAndNotes(ForeignRow& row, TableId table, std::string_view place, std::string_view description,
                                  std::string_view notes)
{
    if (!place.empty())
        row.Text(place, table == TableId::Expenses ? "Merchant" : "Location");
    if (!description.empty())
        row.Text(description, "Description");
    if (!notes.empty())
        row.Text(notes, "Notes");
}

// The first of these names that the header has; empty when it has none.
std::string_view FirstOf(const Header& header, std::initializer_list<std::string_view> names)
{
    // The order of the list is the order of preference, not that of the file's columns. The result
    // is one of the views passed in, so callers pass string literals.
    for (std::string_view name : names) {
        if (header.Has(name))
            return name;
    }
    return {};
}

const std::vector<ForeignFormat>& ForeignFormats()
{
    // Built on the first call and shared after that; the functions capture nothing, so no state
    // passes from one file to the next. The order matters, as the first match is taken: a header
    // with both "fuelconsumed" and "description" besides the shared columns is read as fuel.
    static const std::vector<ForeignFormat> formats = {
        {"LubeLogger fuel records",
         [](const Header& h, const ReadOptions&) {
             return h.HasAll({"date", "odometer", "fuelconsumed", "cost"});
         },
         [](ForeignRow&, const ReadOptions&) { return std::optional<TableId>(TableId::Fuel); },
         [](ForeignRow& row, TableId, const Header&) {
             row.Date("date");
             row.Odometer("odometer");
             // The empty name says there is no price column, so the price is worked out from the
             // cost. The amount is stored as gallons, whatever the file's owner measured in.
             FillUp(row, "fuelconsumed", kGallon, "", "cost");
             row.Text("notes", "Notes");
         }},
        {"LubeLogger service, repair or upgrade records",
         [](const Header& h, const ReadOptions&) {
             return h.HasAll({"date", "description", "cost", "odometer"});
         },
         [](ForeignRow&, const ReadOptions& options) { return std::optional<TableId>(LubeLoggerTable(options)); },
         [](ForeignRow& row, TableId table, const Header&) {
             row.Date("date");
             row.Odometer("odometer");
             CopyPlaceDescriptionAndNotes(row, table, "", "description", "notes");
             row.Cost("cost");
         }},
        {"Fuelly fill-ups",
         [](const Header& h, const ReadOptions&) {
             return h.HasAll({"car_name", "odometer", "fuelup_date"}) && (h.Has("gallons") || h.Has("litres"));
         },
         [](ForeignRow&, const ReadOptions&) { return std::optional<TableId>(TableId::Fuel); },
         [](ForeignRow& row, TableId, const Header& header) {
             row.NamedVehicle("car_name", row.row().Utf16("car_name", row.Cell("car_name")));
             row.Date("fuelup_date");
             row.Odometer("odometer");
             // When the header has both columns, litres is used and gallons is not read. Column
             // and unit are chosen by the same flag, so they can't disagree.
             const bool litres = header.Has("litres");
             FillUp(row, litres ? "litres" : "gallons", litres ? kLiter : kGallon, header.Has("price") ? "price" : "",
                    header.Has("total_cost") ? "total_cost" : "");
             row.Text("brand", "Vendor");
             row.Text("notes", "Notes");
         }},
        {"Simply Auto log",
         [](const Header& h, const ReadOptions&) {
             return h.HasAll({"vehicle id", "odometer", "qty", "total cost", "day", "month", "year", "record type"});
         },
         [](ForeignRow& row, const ReadOptions&) -> std::optional<TableId> {
             const std::string_view type = row.Cell("record type");
             // The cell must be exactly one of these digits. Any other value gives no table, and
             // ReadExchangeFile notes a warning and steps over the row.
             if (type == "0")
                 return TableId::Fuel;
             if (type == "1")
                 return TableId::Maintain;
             if (type == "2")
                 return TableId::Expenses;
             return std::nullopt;
         },
         [](ForeignRow& row, TableId table, const Header& header) {
             // The vehicle is known only by its id here, so id 3 becomes a vehicle named "Vehicle
             // 3".
             row.NamedVehicle("vehicle id", u"Vehicle " + row.row().Utf16("vehicle id", row.Cell("vehicle id")));
             const auto part = [&row](std::string_view name) -> int {
                 const std::string_view cell = row.Cell(name);
                 // Lets through one to four digits only, so stoi can neither throw nor overflow.
                 // Anything else becomes -1, which is no day, month or year.
                 if (cell.empty() || cell.size() > 4 || cell.find_first_not_of("0123456789") != std::string::npos)
                     return -1;
                 return std::stoi(std::string(cell));
             };
             // Made from the cells as they stand rather than from the parsed parts, so a refusal
             // shows what the file holds and not -1.
             const std::string shown = std::string(row.Cell("day")) + "/" + std::string(row.Cell("month")) + "/" +
                                       std::string(row.Cell("year"));
             row.SetDate(TicksOf(part("year"), part("month"), part("day")), "(day/month/year) " + shown);
             row.Odometer("odometer");
             const std::string_view station = FirstOf(header, {"filling station", "station", "location"});
             if (table == TableId::Fuel) {
                 FillUp(row, "qty", kGallon, FirstOf(header, {"price/unit", "price per unit", "price"}), "total cost");
                 if (!station.empty())
                     row.Text(station, "Vendor");
                 row.Text("notes", "Notes");
             } else {
                 CopyPlaceDescriptionAndNotes(row, table, station, "record desc", "notes");
                 row.Cost("total cost");
             }
         }},
    };
    return formats;
}

// ---- Drivvo's sections -----------------------------------------------------------

struct DrivvoSection {
    std::string_view name;
    TableId table;
};

// The names are compared with normalized text, so they must be in lower case. A section not listed
// here is stepped over with one warning.
constexpr DrivvoSection kDrivvoSections[] = {
    {"refuelling", TableId::Fuel},
    {"service", TableId::Maintain},
    {"expense", TableId::Expenses},
};

// ReadDrivvo has checked that the odometer, date and total cost columns are there; the others may
// be missing, and then read as empty.
void ReadDrivvoRow(ForeignRow& row, TableId table, const Header& header)
{
    row.Odometer("odometer");
    row.Date("date");
    if (table == TableId::Fuel) {
        // "Price / L" or "Price / gal": the unit the fill-ups were made in.
        const std::optional<std::string> price = header.Starting("price /");
        // "price / gal" and "price / gallon" mean gallons. Any other ending, and a header without
        // such a column, means litres.
        const bool gallons = price && (price->ends_with("gal") || price->ends_with("gallon"));
        // The conditional makes a temporary std::string that lives until this call returns. FillUp
        // may use the view of it but must not keep it.
        FillUp(row, "volume", gallons ? kGallon : kLiter, price ? *price : "", "total cost");
        row.Text(FirstOf(header, {"gas station", "station"}), "Vendor");
        row.Text("notes", "Notes");
    } else {
        CopyPlaceDescriptionAndNotes(row, table, FirstOf(header, {"place", "location"}),
                                     FirstOf(header, {"type of service", "type of expense", "description"}), "notes");
        row.Cost("total cost");
    }
}

bool AllEmpty(const CsvRow& row)
{
    return std::all_of(row.cells.begin(), row.cells.end(), [](const std::string& cell) { return cell.empty(); });
}

// Walks the rows with three pieces of state. A ## row picks the table, or none for an unknown
// section, and clears the header; the next row that is not empty becomes the header; those after
// it are data until the next ## row. The dates are shared by all sections, so an order settled in
// one is checked in the next. An error gives up the whole file, while a bad row is only refused.
Status ReadDrivvo(CsvReader& reader, const CsvRow& first, FileReading& out, DateState& dates)
{
    // A copy, since the variable is replaced with each row read while the caller keeps its own.
    std::optional<CsvRow> row = first;
    std::optional<TableId> table;
    std::optional<Header> header;
    bool expect_header = false;
    for (;;) {
        // Rows of nothing but separators are stepped over and not counted. It also makes sure
        // there is a first cell for the line below.
        if (!AllEmpty(*row)) {
            const std::string& lead = row->cells.front();
            if (lead.starts_with("##")) {
                const std::string name = Normalized(std::string_view(lead).substr(2));
                table.reset();
                for (const DrivvoSection& section : kDrivvoSections) {
                    if (name == section.name)
                        table = section.table;
                }
                if (!table)
                    out.warnings.push_back({row->line, "section " + Quoted(lead) + " is not read"});
                expect_header = true;
                header.reset();
            } else if (expect_header) {
                // The header of an unknown section is taken in too, though not checked. With it
                // set and no table, that section's rows match none of the branches below and are
                // passed by.
                header.emplace(row->cells);
                expect_header = false;
                if (table && !header->HasAll({"odometer", "date", "total cost"})) {
                    return Status::Error("line " + std::to_string(row->line) +
                                         ": this section's header has no Odometer, Date and Total cost");
                }
            } else if (table && header) {
                ++out.rows;
                Row our(*row, *table, out);
                ForeignRow foreign(our, *header, dates);
                if (!our.refused())
                    ReadDrivvoRow(foreign, *table, *header);
                our.Finish();
            } else if (!header) {
                return Status::Error("line " + std::to_string(row->line) + ": a row before any ## section");
            }
        }
        Result<std::optional<CsvRow>> next = reader.Next();
        if (!next)
            return next.status();
        if (!*next)
            return Status::Ok();
        // Safe to replace only here: the Row and ForeignRow made above refer to the old row, and
        // their scope has ended.
        row = std::move(*next);
    }
}

}  // namespace

// Tells the file by its first row: a leading ## means sections, then come our own headers, then
// the other programs' formats in their order. Trouble with single rows lands in `refused` and
// `warnings`; a text the CSV reader can't go on with, or an unknown header, fails the call, and
// the drafts made so far are not returned.
Result<FileReading> ReadExchangeFile(std::string_view bytes, const ReadOptions& options)
{
    // This constructor takes the default dialect, a comma and no escape character; the separator
    // is not worked out from the text.
    CsvReader reader(bytes);
    FileReading out;
    DateState dates;
    dates.given = options.date_order;

    Result<std::optional<CsvRow>> first = reader.Next();
    if (!first)
        return first.status();
    if (!*first)
        return Status::Error("the file is empty");
    const CsvRow& header_row = **first;

    if (header_row.cells.front().starts_with("##")) {
        out.format = "Drivvo export";
        if (Status read = ReadDrivvo(reader, header_row, out, dates); !read)
            return read;
        return out;
    }

    // Hands over each row that is not all empty, after counting it. The row lives only during the
    // visit, so a visitor must call Finish on any Row it makes before it returns.
    const auto each_row = [&](const std::function<void(const CsvRow&)>& visit) -> Status {
        for (;;) {
            Result<std::optional<CsvRow>> row = reader.Next();
            if (!row)
                return row.status();
            if (!*row)
                return Status::Ok();
            if (AllEmpty(**row))
                continue;
            ++out.rows;
            visit(**row);
        }
    };

    if (const std::optional<TableId> own = OwnTable(header_row.cells)) {
        const TableColumns& table = ColumnsOf(*own);
        out.format = "Vantorel " + std::string(table.file);
        Status read = each_row([&](const CsvRow& csv) {
            Row row(csv, *own, out);
            ReadOwnRow(row, table);
            row.Finish();
        });
        if (!read)
            return read;
        return out;
    }

    const Header header(header_row.cells);
    for (const ForeignFormat& format : ForeignFormats()) {
        if (!format.matches(header, options))
            continue;
        out.format = format.name;
        Status read = each_row([&](const CsvRow& csv) {
            // The table first: the row is read into that table's columns.
            Row probe(csv, TableId::Fuel, out);
            // The probe only lets the format look at cells to choose a table. It is never
            // finished, so what it refuses goes nowhere; the ForeignRow made below checks the row
            // again and keeps the problem.
            ForeignRow for_table(probe, header, dates);
            const std::optional<TableId> table = format.table(for_table, options);
            // Such a row stays in the count of rows and leaves a warning, but gives neither a
            // draft nor a refusal.
            if (!table) {
                out.warnings.push_back({csv.line, "a kind of record that is not read"});
                return;
            }
            Row row(csv, *table, out);
            ForeignRow foreign(row, header, dates);
            if (!row.refused())
                format.read(foreign, *table, header);
            row.Finish();
        });
        if (!read)
            return read;
        return out;
    }

    std::string names;
    // At most six names go into the message, and Quoted then cuts them to 40 bytes, enough to
    // recognize the file by.
    for (std::size_t i = 0; i < header_row.cells.size() && i < 6; ++i) {
        names += (i > 0 ? "," : "") + header_row.cells[i];
    }
    return Status::Error("line 1: the header " + Quoted(names) +
                         " is not one of a file Vantorel reads (see docs/data-exchange.md)");
}

}  // namespace vantorel::exchange
