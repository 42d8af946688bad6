/*
 * Turns the CSV rows of other apps into drafts, guided by rules the caller passes in. ReadRows
 * serves a file with one header and ReadSections one with several marked sections; both send data
 * rows through ReadOneRow, which picks a table, lets the rule fill a ForeignRow and finishes it.
 * Finish either refuses the row with all its problems or hands the draft to the state's sink. A
 * reading without a survey in its options gathers how dates and decimals are written into
 * `out.survey`; a reading given that survey decides unclear cells by it.
 */
#include "exchange/sheet.h"

#include "exchange/columns.h"
#include "exchange/text.h"

#include "rules/cost_rules.h"
#include "rules/runtime_numbers.h"

#include <algorithm>

namespace vantorel::exchange {
namespace {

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

// The text must be longer than `limit`, since resize would pad a shorter one with NULs. The result
// can be one unit shorter than `limit`, when the cut falls inside a surrogate pair.
std::u16string CutTo(std::u16string text, std::size_t limit)
{
    text.resize(limit);
    // Never half a surrogate pair at the end.
    if (!text.empty() && text.back() >= 0xD800 && text.back() <= 0xDBFF)
        text.pop_back();
    return text;
}

// No NUL, which no field can be typed with; line breaks as the multi-line
// notes field stores them (CR LF), or spaces in a field of one line.
std::u16string AsTyped(std::u16string_view text, bool lines)
{
    std::u16string typed;
    typed.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t c = text[i];
        if (c == u'\0')
            continue;
        if (c == u'\r' || c == u'\n') {
            // CR LF is taken as one break, so in a field of one line it becomes one space, not
            // two. A lone CR or LF is a break as well.
            if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n')
                ++i;
            typed += lines ? u"\r\n" : u" ";
            continue;
        }
        typed.push_back(c);
    }
    return typed;
}

}  // namespace

// Header stores its names in this form and Find compares them exactly, so the names rules look up
// must already be trimmed and in lower case.
std::string Normalized(std::string_view name)
{
    while (!name.empty() && (name.front() == ' ' || name.front() == '\t'))
        name.remove_prefix(1);
    while (!name.empty() && (name.back() == ' ' || name.back() == '\t'))
        name.remove_suffix(1);
    // Lower case for ASCII, Latin-1's letters and Cyrillic, as the apps'
    // translated column names and words need.
    std::string lower;
    lower.reserve(name.size());
    for (std::size_t i = 0; i < name.size(); ++i) {
        // Read as unsigned, because a plain char may be negative and would then never match the
        // lead bytes below. At the end of the text `next` is 0, so a lead byte standing alone is
        // copied as it is.
        const auto c = static_cast<unsigned char>(name[i]);
        const auto next = i + 1 < name.size() ? static_cast<unsigned char>(name[i + 1]) : 0;
        if (c >= 'A' && c <= 'Z') {
            lower.push_back(static_cast<char>(c - 'A' + 'a'));
        } else if (c == 0xC3 && next >= 0x80 && next <= 0x9E && next != 0x97) {  // À to Þ, not ×
            // É, for example, is C3 89 and becomes C3 A9: the lead byte stays and the second rises
            // by 0x20.
            lower += {static_cast<char>(0xC3), static_cast<char>(next + 0x20)};
            ++i;
        } else if (c == 0xD0 && next >= 0x90 && next <= 0x9F) {  // А to П
            lower += {static_cast<char>(0xD0), static_cast<char>(next + 0x20)};
            ++i;
        } else if (c == 0xD0 && next >= 0xA0 && next <= 0xAF) {  // Р to Я
            // The lower case of these letters lies under the next lead byte: Р is D0 A0 and
            // becomes D1 80, so the second byte goes down.
            lower += {static_cast<char>(0xD1), static_cast<char>(next - 0x20)};
            ++i;
        } else if (c == 0xD0 && next == 0x81) {  // Ё
            lower += "\xD1\x91";
            ++i;
        } else {
            lower.push_back(static_cast<char>(c));
        }
    }
    return lower;
}

// Makes text from a file fit for a message: at most 40 characters, with control bytes and stray
// UTF-8 continuation bytes escaped. An escape counts as one character, though it prints as two or
// four.
std::string Quoted(std::string_view text)
{
    constexpr std::size_t kShown = 40;
    std::string shown;
    std::size_t characters = 0;
    std::size_t pos = 0;
    for (; pos < text.size() && characters < kShown; ++characters) {
        const auto c = static_cast<unsigned char>(text[pos]);
        // The lead byte gives the length of the sequence, so a character is not split at the 40
        // limit. The clamp below keeps a sequence broken off at the end of the text within bounds.
        std::size_t length = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
        length = std::min(length, text.size() - pos);
        if (c == '\n') {
            shown += "\\n";
        } else if (c == '\r') {
            shown += "\\r";
        } else if (c == '\t') {
            shown += "\\t";
        } else if (c < 0x20 || c == 0x7F || (c >= 0x80 && c < 0xC0)) {
            static constexpr char kHex[] = "0123456789ABCDEF";
            shown += "\\x";
            // The high half of the byte comes first, so 0x1B shows as \x1B.
            shown += kHex[c >> 4];
            shown += kHex[c & 15];
        } else {
            shown.append(text.substr(pos, length));
            pos += length;
            continue;
        }
        ++pos;
    }
    if (pos < text.size())
        shown += "...";
    return "\"" + shown + "\"";
}

Header::Header(const CsvRow& row)
{
    // Empty cells are kept too, so that an index into the names is also the index of the cell in
    // each row.
    for (const std::string& cell : row.cells)
        names_.push_back(Normalized(cell));
}

// An empty name is never found, though blank header cells are stored as empty names; a rule can
// therefore pass an empty name for a column its format lacks. Of two columns with the same name,
// the first is found.
std::optional<std::size_t> Header::Find(std::string_view name) const
{
    const auto found = std::find(names_.begin(), names_.end(), name);
    if (name.empty() || found == names_.end())
        return std::nullopt;
    return static_cast<std::size_t>(found - names_.begin());
}

bool Header::HasAll(std::initializer_list<std::string_view> names) const
{
    return std::all_of(names.begin(), names.end(), [this](std::string_view name) { return Has(name); });
}

// The order of `names` is the order of preference, not the header's. The view returned is the
// caller's own, or empty when none is there, which Cell then reads as an empty cell.
std::string_view Header::FirstOf(std::initializer_list<std::string_view> names) const
{
    for (std::string_view name : names) {
        if (Has(name))
            return name;
    }
    return {};
}

// Here the header's order decides: the first column with the prefix is returned, as its full
// normalized name.
std::string Header::Starting(std::string_view prefix) const
{
    for (const std::string& name : names_) {
        if (name.starts_with(prefix))
            return name;
    }
    return {};
}

void ReadingState::Warn(std::size_t line, std::string text)
{
    // Counted before the limit is tested, so the count stays exact when the text is no longer
    // kept.
    ++out.warning_count;
    if (out.warnings.size() < kMostNoticesKept)
        out.warnings.push_back({line, std::move(text)});
}

void ReadingState::Refuse(std::size_t line, std::string text, std::optional<TableId> table)
{
    // A row refused before its table is known counts only here, so the counts by table can add up
    // to less.
    ++out.refused_count;
    if (table)
        ++out.refused_by_table[static_cast<std::size_t>(*table)];
    if (out.refused.size() < kMostNoticesKept)
        out.refused.push_back({line, std::move(text)});
}

// Asking for the unit also records it as assumed, so call this only for a file that does not state
// its unit.
std::u16string ReadingState::AssumedUnit()
{
    const std::u16string unit = options.volume_unit.value_or(std::u16string(kGallon));
    out.unit_assumed = unit;
    return unit;
}

ForeignRow::ForeignRow(const CsvRow& row, const Header& header, TableId table, ReadingState& state)
    : row_(row), header_(header), state_(state)
{
    // The setters look up their column by the draft's table, so it has to be in place before any
    // of them runs.
    draft_.line = row.line;
    draft_.table = table;
}

// A column the header lacks, a row too short to reach it and an empty cell all give the same empty
// view.
std::string_view ForeignRow::Cell(std::string_view name) const
{
    const std::optional<std::size_t> index = header_.Find(name);
    if (!index || *index >= row_.cells.size())
        return {};
    return row_.cells[*index];
}

// `our_header` must name a column of the draft's table, as the lookup is used unchecked. The text
// is measured after AsTyped, because a lone line feed in the notes grows to two units. A limit of
// 0 means none. A cut adds a warning, by which Finish counts the row as cut.
void ForeignRow::SetText(std::string_view our_header, std::u16string text)
{
    const Column* column = FindColumn(draft_.table, our_header);
    const bool notes = our_header == "Notes";
    text = AsTyped(text, notes);
    const std::uint16_t limit = column->field == Field::DateText ? kDateTextLimit : column->limit;
    if (limit != 0 && text.size() > limit) {
        text = CutTo(std::move(text), limit);
        Warn(std::string(our_header) + " cut to " + std::to_string(limit) + " characters");
    }
    draft_.texts[PositionOf(draft_.table, *column)] = std::move(text);
}

void ForeignRow::SetTime(std::string_view our_header, std::uint64_t ticks)
{
    draft_.times[PositionOf(draft_.table, *FindColumn(draft_.table, our_header))] = ticks;
}

// The view points into the draft and holds only until that text is set again.
std::u16string_view ForeignRow::TextAt(std::string_view our_header) const
{
    const std::optional<std::u16string>& text =
        draft_.texts[PositionOf(draft_.table, *FindColumn(draft_.table, our_header))];
    return text ? std::u16string_view(*text) : std::u16string_view();
}

// An empty cell leaves the field unset rather than setting it to an empty text. The cell has to be
// valid UTF-8 by now.
void ForeignRow::Text(std::string_view name, std::string_view our_header)
{
    const std::string_view cell = Cell(name);
    if (!cell.empty())
        SetText(our_header, *FromUtf8(cell));
}

// Has three outcomes: nothing when the cell is no number and the row is refused, an empty string
// for an empty cell, else the number as plain text. Callers must tell the first two apart.
std::optional<std::string> ForeignRow::Number(std::string_view name, NumberStyle style)
{
    const std::string_view cell = Cell(name);
    if (cell.empty())
        return std::string();
    // Decimal marks are judged for each column of each section, as one file can mix styles.
    // Without a survey the cell is added as evidence and read with the mark unknown; with one, the
    // mark the column settled on is used.
    const std::pair<std::size_t, std::size_t> key{state_.section, header_.Find(name).value_or(0)};
    DecimalMark mark = DecimalMark::Unknown;
    if (state_.options.survey) {
        if (const auto found = state_.options.survey->decimals.find(key);
            found != state_.options.survey->decimals.end())
            mark = found->second.Decided();
    } else {
        state_.out.survey.decimals[key].Add(cell);
    }
    std::optional<std::string> number = PlainNumberText(cell, style, mark);
    if (!number)
        Refuse(std::string(name) + " " + Quoted(cell) + " is not a number");
    return number;
}

void ForeignRow::Odometer(std::string_view name, std::string_view our_header)
{
    std::optional<std::string> number = Number(name, NumberStyle::Whole);
    if (!number || number->empty())
        return;
    if (number->front() == '-') {
        Refuse(std::string(name) + " " + Quoted(Cell(name)) + " is below zero");
        return;
    }
    // The fraction is dropped, not rounded: "12345.9" gives 12345. Leading zeros go as well, but
    // the last digit always stays, so "00120" becomes "120" and "000" becomes "0".
    std::string digits = number->substr(0, number->find('.'));
    // "0.5" reads as 0, as the digits-only field holds no fraction.
    digits.erase(0, std::min(digits.find_first_not_of('0'), digits.size() - 1));
    SetText(our_header, Widen(digits));
}

void ForeignRow::Cost(std::string_view name, std::string_view our_header)
{
    std::optional<std::string> number = Number(name, NumberStyle::Grouped);
    if (!number || number->empty())
        return;
    // TotalCostText gives an empty text for an amount it cannot hold, and that refuses the row.
    std::u16string total = TotalCostText(TextToDouble(Widen(*number)));
    if (total.empty()) {
        Refuse(std::string(name) + " " + Quoted(Cell(name)) + " is too large for a total cost");
        return;
    }
    SetText(our_header, std::move(total));
}

void ForeignRow::Date(std::string_view name, std::string_view our_header)
{
    if (std::optional<std::uint64_t> ticks = ReadDateCell(name, Cell(name)))
        SetTime(our_header, *ticks);
}

// For a date the rule has worked out itself; `shown` is what the refusal prints when there is no
// result.
void ForeignRow::SetDate(std::optional<std::uint64_t> ticks, std::string_view shown, std::string_view our_header)
{
    if (!ticks) {
        Refuse("the date " + std::string(shown) + " is not a date");
        return;
    }
    SetTime(our_header, *ticks);
}

std::optional<std::uint64_t> ForeignRow::ReadDateCell(std::string_view name, std::string_view cell)
{
    const std::string what = std::string(name) + " " + Quoted(cell);
    if (cell.empty()) {
        Refuse(std::string(name) + " is empty");
        return std::nullopt;
    }
    // The order given, else the one the whole file settled in its first reading.
    std::optional<DateOrder> order = state_.options.date_order;
    if (!order && state_.options.survey)
        order = state_.options.survey->date_order;
    const DateReading reading = ReadDate(cell, order);
    // The settled order came from another row, so a cell that fails under it is tried again with
    // no order, to give a clearer refusal. If 25/03/2024 settled day first, 03/25/2024 fails, then
    // reads as month first, and the message names both orders. An order given in the options skips
    // this.
    if (reading.outcome == DateReading::Outcome::NotADate && order && !state_.options.date_order) {
        // Readable the other way: the file holds both orders.
        const DateReading free = ReadDate(cell, std::nullopt);
        if (free.outcome == DateReading::Outcome::Read && free.settled) {
            Refuse(what + " is " + OrderName(*free.settled) + ", but line " +
                   std::to_string(state_.options.survey->date_order_line) + " is " + OrderName(*order) +
                   "; say which with --date-order mdy or dmy");
            return std::nullopt;
        }
    }
    switch (reading.outcome) {
    case DateReading::Outcome::NotADate:
        Refuse(what + " is not a date");
        return std::nullopt;
    // A cell such as 03/04/2024, with no order given or settled, could be either date, so the row
    // is refused rather than guessed.
    case DateReading::Outcome::FitsBothOrders:
        Refuse(what + " may be month first or day first, and no row of the file settles which; say which with "
                      "--date-order mdy or dmy");
        return std::nullopt;
    case DateReading::Outcome::Read:
        break;
    }
    // The first row that settles the order decides for the file, and its line is kept for the
    // message about mixed orders.
    if (reading.settled && !state_.options.survey && !state_.out.survey.date_order) {
        state_.out.survey.date_order = reading.settled;
        state_.out.survey.date_order_line = row_.line;
    }
    return reading.ticks;
}

void ForeignRow::DateAndTime(std::string_view date, std::string_view time, std::string_view our_header)
{
    const std::string when = std::string(Cell(date)) + (Cell(time).empty() ? "" : " " + std::string(Cell(time)));
    // With no date, an empty cell is passed on instead of the lone time, so that the refusal says
    // the date is empty.
    if (std::optional<std::uint64_t> ticks = ReadDateCell(date, Cell(date).empty() ? std::string_view() : when))
        SetTime(our_header, *ticks);
}

// Counts the vehicles a file lists and remembers the latest. Finish gives that vehicle to records
// that name none, but only while the count is one, so the vehicle's row has to be read before the
// records that rely on it.
void ListedVehicle(ForeignRow& row, std::string_view name, std::string_view plate)
{
    row.NamedVehicle(name, row.Cell(name));
    row.Text(plate, "License plate");
    ReadingState& state = row.state();
    ++state.vehicles_listed;
    state.file_vehicle = row.draft().vehicle.name;
}

// The name is kept at full length here. A blank one is still stored, but the refusal keeps the
// draft from the sink.
void ForeignRow::NamedVehicle(std::string_view column, std::string_view name)
{
    std::u16string whole = AsTyped(*FromUtf8(name), false);
    if (Blank(whole))
        Refuse(std::string(column) + " is empty");
    draft_.vehicle.kind = VehicleNaming::Kind::Name;
    draft_.vehicle.name = std::move(whole);
}

// Held back until Finish, since only then is it known how much room the notes have left.
void ForeignRow::Extra(std::string_view label, std::string_view name)
{
    const std::string_view cell = Cell(name);
    if (cell.find_first_not_of(' ') == std::string_view::npos)
        return;
    extras_.emplace_back(std::string(label), AsTyped(*FromUtf8(cell), false));
}

// Must be the last call on a row, and made once, as it moves the draft away. Nothing reaches the
// sink before this point.
void ForeignRow::Finish()
{
    // All problems go into one refusal, so a row with three bad cells counts as one refused row.
    // Its warnings are not passed on.
    if (!problems_.empty()) {
        std::string text = problems_.front();
        for (std::size_t i = 1; i < problems_.size(); ++i)
            text += "; " + problems_[i];
        state_.Refuse(row_.line, std::move(text), draft_.table);
        return;
    }
    if (draft_.table != TableId::Vehicle && draft_.table != TableId::Keydates &&
        (!flags_.empty() || !extras_.empty())) {
        // The notes' own text, the extras as room allows, the flags always.
        std::u16string flags;
        // Each flag brings its own leading space, which counts towards the room it needs.
        for (const std::u16string& flag : flags_)
            flags += u" " + flag;
        const std::size_t limit = FindColumn(draft_.table, "Notes")->limit;
        std::u16string notes(TextAt("Notes"));
        std::string dropped;
        for (const auto& [label, value] : extras_) {
            const std::u16string extra = (notes.empty() ? u"" : u"; ") + Widen(label) + u": " + value;
            // The flags' room is set aside first. With a limit of 100, notes of 80 and flags of
            // 10, an extra of 15 is dropped (105), yet a later one of 8 still fits (98).
            if (notes.size() + extra.size() + flags.size() <= limit)
                notes += extra;
            else
                dropped += (dropped.empty() ? "" : ", ") + label;
        }
        if (!dropped.empty())
            Warn("no room left in the notes for " + dropped + ", which are dropped");
        if (notes.size() + flags.size() > limit) {
            // Happens when the notes alone were within the limit: at 100, notes of 95 with flags
            // of 10 are cut to 90.
            notes = CutTo(std::move(notes), limit - flags.size());
            Warn("Notes cut to " + std::to_string(limit - flags.size()) + " characters to keep" + ToUtf8(flags));
        }
        // With no notes before them, the flags lose the space that would have set them apart.
        if (notes.empty() && !flags.empty())
            flags.erase(0, 1);
        draft_.texts[PositionOf(draft_.table, *FindColumn(draft_.table, "Notes"))] = notes + flags;
    }
    for (std::string& warning : warnings_)
        state_.Warn(row_.line, std::move(warning));
    // Counts the row once however many warnings it has; a dropped extra counts as a cut too.
    if (!warnings_.empty()) {
        ++state_.out.rows_cut;
        ++state_.out.cut_by_table[static_cast<std::size_t>(draft_.table)];
    }
    if (draft_.vehicle.kind == VehicleNaming::Kind::None && draft_.table != TableId::Vehicle && state_.file_vehicle &&
        state_.vehicles_listed == 1) {
        draft_.vehicle.kind = VehicleNaming::Kind::Name;
        draft_.vehicle.name = *state_.file_vehicle;
    }
    // Copied before the draft is moved from, because the follow-ups below need it.
    const VehicleNaming vehicle = draft_.vehicle;
    state_.sink(std::move(draft_));
    // Follow-ups go to the sink right after their own row's draft, with its line and its vehicle.
    for (Draft& follow : follow_ups_) {
        follow.line = row_.line;
        follow.vehicle = vehicle;
        state_.sink(std::move(follow));
    }
}

// Fills amount, unit, price and total of a fill-up, working out whichever of price and total the
// file lacks. An empty `price` or `total` means the format has no such column.
void FillUp(ForeignRow& row, std::string_view amount, std::u16string_view unit, std::string_view price,
            std::string_view total)
{
    const std::optional<std::string> volume = row.Number(amount, NumberStyle::Decimal);
    if (volume && !volume->empty())
        row.SetText("Fuel amount", Widen(*volume));
    row.SetText("Unit", std::u16string(unit));
    std::optional<std::string> per_unit;
    if (!price.empty())
        per_unit = row.Number(price, NumberStyle::Decimal);
    std::optional<std::string> cost;
    if (!total.empty())
        cost = row.Number(total, NumberStyle::Grouped);
    // Tested only after all three numbers are read, so the refusal can list each bad one, and
    // before anything is worked out from them.
    if (row.refused())
        return;
    if (per_unit && !per_unit->empty()) {
        row.SetText("Price", Widen(*per_unit));
    } else if (cost && !cost->empty() && volume && !volume->empty()) {
        // Whatever its name, this holds the amount in the row's own unit. A total of 50 for an
        // amount of 40 gives a price of 1.25; an amount of zero leaves the price unset instead of
        // dividing by it.
        const double litres = TextToDouble(Widen(*volume));
        if (litres != 0)
            row.SetText("Price", Widen(FixedText(TextToDouble(Widen(*cost)) / litres, 3)));
    }
    if (cost && !cost->empty()) {
        row.Cost(total);
    } else {
        // Works from the amount and price as stored, so both must have been set above.
        row.SetText("Total cost", FuelTotalCost(row.TextAt("Fuel amount"), row.TextAt("Price")));
    }
}

// Call it after the odometer readings and the mileage rate are set, as it works from those texts.
// Without a rate the total cost is left alone.
void TripFields(ForeignRow& row, bool personal)
{
    const std::u16string trip = TripOdometer(row.TextAt("Odometer start"), row.TextAt("Odometer end"));
    row.SetText("Trip odometer", trip);
    if (!row.TextAt("Mileage rate").empty())
        row.SetText("Total cost", TripTotalCost(trip, row.TextAt("Mileage rate")));
    row.SetText("Type", std::u16string(fields::kTripTypes[personal ? 1 : 0]));
}

std::string_view PlaceHeader(TableId table)
{
    return table == TableId::Expenses ? "Merchant" : "Location";
}

void CopyPlaceDescriptionAndNotes(ForeignRow& row, TableId table, std::string_view place, std::string_view description,
                                  std::string_view notes)
{
    row.Text(place, PlaceHeader(table));
    row.Text(description, "Description");
    row.Text(notes, "Notes");
}

// A cell holding only spaces does not count as empty here; a row without cells does.
bool AllEmpty(const CsvRow& row)
{
    return std::all_of(row.cells.begin(), row.cells.end(), [](const std::string& cell) { return cell.empty(); });
}

bool Blank(std::u16string_view name)
{
    return name.find_first_not_of(u' ') == std::u16string_view::npos;
}

namespace {

// Takes one data row from the count to Finish. The rule first chooses the table from the cells,
// and then fills a row made for that table.
void ReadOneRow(CsvRow& csv, const Header& header, ReadingState& state, const RowRule& rule, bool last_free_text,
                char separator)
{
    ++state.out.rows;
    if (state.percent_u) {
        // Decoded before the rule sees any cell, so the choice of table works on the real text as
        // well.
        for (std::string& cell : csv.cells)
            cell = DecodePercentU(cell);
    }
    // A longer row has cells where the header has no column: a separator that
    // was not quoted, most likely; in a last column of free text it is the
    // text's own.
    std::string too_long;
    if (csv.cells.size() > header.size() && header.size() > 0) {
        // Surplus cells that are all empty, as trailing separators leave them, are ignored.
        const bool extra = std::any_of(csv.cells.begin() + static_cast<std::ptrdiff_t>(header.size()), csv.cells.end(),
                                       [](const std::string& cell) { return !cell.empty(); });
        if (extra && last_free_text) {
            // With three columns and a comma, the cells a, b, c, d become a, b and "c,d".
            std::string& last = csv.cells[header.size() - 1];
            for (std::size_t i = header.size(); i < csv.cells.size(); ++i)
                last += std::string(1, separator) + csv.cells[i];
            csv.cells.resize(header.size());
        } else if (extra) {
            too_long =
                std::to_string(csv.cells.size()) + " cells where the header has " + std::to_string(header.size());
        }
    }
    // Lets the rule look at cells before the table is known; Fuel is only a placeholder. This row
    // is never finished, so its draft goes nowhere.
    ForeignRow probe(csv, header, TableId::Fuel, state);
    const RowTable table = rule.table(probe);
    if (!table.refusal.empty()) {
        state.Refuse(csv.line, table.refusal);
        return;
    }
    if (!table.table) {
        // A quiet skip takes back the count made above, so the row does not show among the
        // records.
        if (table.quiet)
            --state.out.rows;
        else
            state.Warn(csv.line, "a kind of record that is not read");
        return;
    }
    // A row that is too long is refused without being read, since its cells may have shifted and
    // would add misleading problems. Finish still runs, to count the refusal under the table.
    ForeignRow row(csv, header, *table.table, state);
    if (!too_long.empty())
        row.Refuse(too_long);
    else
        rule.read(row, *table.table, header);
    row.Finish();
}

}  // namespace

// Passes on rows that hold something until the reader ends or fails. Rows already taken before a
// failure are not undone.
Status ForEachRow(CsvReader& reader, const std::function<void(CsvRow&)>& take)
{
    for (;;) {
        Result<std::optional<CsvRow>> row = reader.Next();
        if (!row)
            return row.status();
        if (!*row)
            return Status::Ok();
        if (!AllEmpty(**row))
            take(**row);
    }
}

Status ReadRows(CsvReader& reader, const Header& header, ReadingState& state, const RowRule& rule, bool last_free_text)
{
    return ForEachRow(
        reader, [&](CsvRow& row) { ReadOneRow(row, header, state, rule, last_free_text, reader.dialect().separator); });
}

Status ReadSections(CsvReader& reader, const CsvRow& first, ReadingState& state,
                    const std::function<std::optional<std::string>(const CsvRow&)>& marker,
                    const std::function<const SectionRule*(std::string_view name)>& rule)
{
    // The caller has already taken `first` from the reader, so it is handled before the next row
    // is asked for.
    std::optional<CsvRow> row = first;
    const SectionRule* section = nullptr;
    std::optional<Header> header;
    bool in_section = false;
    bool expect_header = false;
    state.section = 0;
    for (;;) {
        if (!AllEmpty(*row)) {
            if (const std::optional<std::string> name = marker(*row)) {
                // A marker is tested before anything else, so it starts a new section even where a
                // header was expected. For an unknown name `section` is null, and its header and
                // rows are passed over until the next marker.
                section = rule(*name);
                if (!section)
                    state.Warn(row->line, "section " + Quoted(row->cells.front()) + " is not read");
                // Sections that are not read are numbered too. The number is half the key for
                // decimal marks, so it must come out the same in each reading of the file.
                ++state.section;
                in_section = true;
                expect_header = true;
                header.reset();
            } else if (!in_section) {
                return Status::Error("line " + std::to_string(row->line) + ": a row before any section");
            } else if (expect_header) {
                header.emplace(*row);
                expect_header = false;
                // A missing column fails the whole file here, instead of refusing every row below
                // it. The section's own check runs only once the required names are all present.
                if (section) {
                    std::string missing;
                    for (std::string_view name : section->required) {
                        if (!header->Has(name))
                            missing += (missing.empty() ? "" : ", ") + std::string(name);
                    }
                    if (missing.empty() && section->missing)
                        missing = section->missing(*header);
                    if (!missing.empty()) {
                        return Status::Error("line " + std::to_string(row->line) + ": this section's header has no " +
                                             missing);
                    }
                }
            } else if (section && section->rows.table) {
                ReadOneRow(*row, *header, state, section->rows, section->last_free_text, reader.dialect().separator);
            }
        }
        Result<std::optional<CsvRow>> next = reader.Next();
        if (!next)
            return next.status();
        if (!*next)
            return Status::Ok();
        row = std::move(*next);
    }
}

}  // namespace vantorel::exchange
