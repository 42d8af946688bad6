// The reading every format of another program shares: a header found by its
// columns' names, a row's cells made into a draft's texts as the forms store
// them (numbers by the column's decimal mark, dates by the file's order,
// flags and columns without a field into the notes), and files in sections.
#pragma once

#include "exchange/csv.h"
#include "exchange/drafts.h"

#include "schema/fields.h"

#include <functional>
#include <initializer_list>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vantorel::exchange {

// A column name as headers are compared: spaces around it left out, the
// letters of ASCII, Latin-1 and Cyrillic in lower case.
std::string Normalized(std::string_view name);

// A cell as messages show it: in quotes, at most 40 characters, line
// breaks and other control characters as \n, \r, \t or \xNN.
std::string Quoted(std::string_view text);

// A header row: where each column is, by its normalised name.
class Header {
public:
    Header() = default;
    Header(const CsvRow& row);
    std::optional<std::size_t> Find(std::string_view name) const;
    bool Has(std::string_view name) const { return Find(name).has_value(); }
    bool HasAll(std::initializer_list<std::string_view> names) const;
    // The first of these names the header has; empty when none.
    std::string_view FirstOf(std::initializer_list<std::string_view> names) const;
    // The first column whose name begins so; empty when none.
    std::string Starting(std::string_view prefix) const;
    std::size_t size() const { return names_.size(); }
    const std::vector<std::string>& names() const { return names_; }

private:
    std::vector<std::string> names_;
};

// The fuel form's two units, as our records store them.
inline constexpr std::u16string_view kGallon = fields::kFuelUnits[0];
inline constexpr std::u16string_view kLiter = fields::kFuelUnits[1];

// What the reading of one file keeps from row to row.
struct ReadingState {
    ReadingState(FileReading& out, const ReadOptions& options, const DraftSink& sink)
        : out(out), options(options), sink(sink)
    {
    }
    FileReading& out;
    const ReadOptions& options;
    const DraftSink& sink;
    std::size_t section = 0;  // counted from 0, for the decimal marks of its columns
    // The one vehicle a file's own list names, for rows that name none.
    std::optional<std::u16string> file_vehicle;
    std::size_t vehicles_listed = 0;
    // Cells hold %uXXXX escapes (Drivvo's web export).
    bool percent_u = false;
    // What the codes of a file's own lists stand for (Fuelio's cost categories).
    std::map<std::string, std::string> codes;
    // The order the dates have shown so far in this reading.
    std::optional<DateOrder> settled;
    std::size_t settled_line = 0;

    void Warn(std::size_t line, std::string text);
    void Refuse(std::size_t line, std::string text, std::optional<TableId> table = std::nullopt);
    // The fuel unit where the file does not say: --volume-unit, else the
    // form's own default, named in the summary.
    std::u16string AssumedUnit();
};

// One row on its way to a draft: its cells by the header's names, what is
// wrong with it, and the warnings it gives if it is taken.
class ForeignRow {
public:
    ForeignRow(const CsvRow& row, const Header& header, TableId table, ReadingState& state);

    Draft& draft() { return draft_; }
    const CsvRow& csv() const { return row_; }
    ReadingState& state() { return state_; }
    void Refuse(std::string what) { problems_.push_back(std::move(what)); }
    void Warn(std::string what) { warnings_.push_back(std::move(what)); }
    bool refused() const { return !problems_.empty(); }

    // A cell by its column's name; missing columns and cells read as empty.
    std::string_view Cell(std::string_view name) const;

    // A text for the column of that header of ours, made as the form would
    // hold it (no NUL; line breaks as CR LF where the field takes several
    // lines, else spaces) and cut to its limit.
    void SetText(std::string_view our_header, std::u16string text);
    void SetTime(std::string_view our_header, std::uint64_t ticks);
    std::u16string_view TextAt(std::string_view our_header) const;

    // A text cell into our column, as it stands.
    void Text(std::string_view name, std::string_view our_header);
    // A number cell; empty when the cell is, none (and the row refused)
    // when it holds something else.
    std::optional<std::string> Number(std::string_view name, NumberStyle style);
    // An odometer reading as the digits-only field takes it: its whole part.
    void Odometer(std::string_view name, std::string_view our_header = "Odometer");
    // A cost as the forms' totals show one: two decimals.
    void Cost(std::string_view name, std::string_view our_header = "Total cost");
    // A date, with its time when the cell has one.
    void Date(std::string_view name, std::string_view our_header = "Date");
    void SetDate(std::optional<std::uint64_t> ticks, std::string_view shown, std::string_view our_header = "Date");
    // A date read from a cell, with the file's order; none (and the row
    // refused) when it is not one.
    std::optional<std::uint64_t> ReadDateCell(std::string_view name, std::string_view cell);

    // A date and a time of day from two cells ("2/28/2024" and "17:40").
    void DateAndTime(std::string_view date, std::string_view time, std::string_view our_header = "Date");

    // The vehicle by another program's name for it, whole: the import cuts
    // it to a vehicle's name, keeping two vehicles apart.
    void NamedVehicle(std::string_view column, std::string_view name);

    // Words for the notes after the notes' own text: a flag (#partial) is
    // kept whatever the notes hold; an extra ("tags: commute") only as far
    // as room is left, else it is named among the dropped.
    void Flag(std::u16string_view flag) { flags_.emplace_back(flag); }
    void Extra(std::string_view label, std::string_view name);

    // A record of another table the row also makes (a cost that reminds, a
    // reminder), handed on after the row's own draft, with its vehicle, and
    // only when the row is taken.
    void Follow(Draft draft) { follow_ups_.push_back(std::move(draft)); }

    // Hands the row on: a draft and those that follow it, or a refusal.
    void Finish();

private:
    const CsvRow& row_;
    const Header& header_;
    ReadingState& state_;
    Draft draft_;
    std::vector<std::string> problems_;
    std::vector<std::string> warnings_;
    std::vector<std::u16string> flags_;
    std::vector<std::pair<std::string, std::u16string>> extras_;
    std::vector<Draft> follow_ups_;
};

// Amount, unit, price and total of a fill-up. Where the file gives no price,
// it is the total over the amount, as a pump shows it; where it gives no
// total, the total is what the form computes from amount and price. Empty
// names are columns the file does not have.
void FillUp(ForeignRow& row, std::string_view amount, std::u16string_view unit, std::string_view price,
            std::string_view total);

// Place, description and notes of a service or expense row.
void CopyPlaceDescriptionAndNotes(ForeignRow& row, TableId table, std::string_view place, std::string_view description,
                                  std::string_view notes);

// The trip's computed fields as the trip form sets them once start and end
// are typed: the trip odometer, the total from a mileage rate (when the
// file has one, else left empty), and its type (Business, the form's
// choice for a new trip, unless `personal`).
void TripFields(ForeignRow& row, bool personal);

// The name of the place column of our cost logs: "Location" or "Merchant".
std::string_view PlaceHeader(TableId table);

// Which table a row goes to: one of ours, stepped over with a warning, or
// refused with a reason.
struct RowTable {
    std::optional<TableId> table;
    std::string refusal;  // when not empty, the row is refused so
    bool quiet = false;   // no table, and no warning: a row of the file's own lists
};

// How the rows under one header are read.
struct RowRule {
    std::function<RowTable(ForeignRow&)> table;
    std::function<void(ForeignRow&, TableId, const Header&)> read;
};

// A row of another program's list of vehicles: the vehicle by its name,
// with its plate; made when the store has none of that name. A file's rows
// that name no vehicle belong to the one vehicle of its list.
void ListedVehicle(ForeignRow& row, std::string_view name, std::string_view plate);

// Gives `take` each row the reader has left, empty rows stepped over.
[[nodiscard]] Status ForEachRow(CsvReader& reader, const std::function<void(CsvRow&)>& take);

// Reads every row after the header with the rule; empty rows are stepped
// over. A row with cells past the header's columns is refused, unless the
// last column is free text (`last_free_text`), which then takes them back,
// separators and all.
[[nodiscard]] Status ReadRows(CsvReader& reader, const Header& header, ReadingState& state, const RowRule& rule,
                              bool last_free_text = false);

// A file in sections: a marker row names each (`marker` gives the section's
// name, none for any other row), its header follows, then its rows. `rule`
// gives how a section's rows are read; none to step over the section with a
// warning. A section's header must have the columns `required` of its rule.
// A rule without a table function reads nothing, quietly (a file's own
// settings).
struct SectionRule {
    RowRule rows;
    std::vector<std::string_view> required;
    bool last_free_text = false;
    // For headers found by other than their exact names: what the header
    // lacks, empty when nothing.
    std::function<std::string(const Header&)> missing = {};
};
[[nodiscard]] Status ReadSections(CsvReader& reader, const CsvRow& first, ReadingState& state,
                                  const std::function<std::optional<std::string>(const CsvRow&)>& marker,
                                  const std::function<const SectionRule*(std::string_view name)>& rule);

// A row with nothing but empty cells.
bool AllEmpty(const CsvRow& row);

// Empty or spaces only: no name for a vehicle, as the profile saves none.
bool Blank(std::u16string_view name);

}  // namespace vantorel::exchange
