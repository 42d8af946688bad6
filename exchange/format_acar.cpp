// The sectioned export of aCar and of the current Fuelly Android app: a
// section's title alone on its line (Metadata, Vehicles, Fill-Up Records,
// Event Records, Trip Records), its quoted header, its quoted rows. Values
// carry their units in columns of their own ("mi", "gal"), money its sign
// ("$3.969") and odometers their grouping ("106,421").
#include "exchange/formats.h"

#include "exchange/text.h"

#include <array>

namespace vantorel::exchange {
namespace {

// These are compared with text that has gone through Normalized, so they have to stand here in
// that form, in lower case. Each also has its branch in Rule; a title added here alone would be
// found by Title and then get nullptr from Rule.
constexpr std::array<std::string_view, 7> kTitles = {
    "metadata", "vehicles", "fill-up records", "event records", "trip records", "service records", "expense records",
};

// Gives the section's name in its normalized form, the same form Rule compares with, or nothing
// for a header or a data row. Recognises puts the same question to the file's first row.
std::optional<std::string> Title(const CsvRow& row)
{
    // A title counts only when it is alone on its line. A row of several cells whose first happens
    // to read "Vehicles", say a vehicle of that name, stays a data row.
    if (row.cells.size() != 1)
        return std::nullopt;
    const std::string name = Normalized(row.cells.front());
    for (std::string_view title : kTitles) {
        if (name == title)
            return name;
    }
    return std::nullopt;
}

// The first row alone decides, and any of the titles will do, so a file that starts with Vehicles
// and has no Metadata is recognised too.
bool Recognises(const CsvRow& first, const Header&)
{
    return Title(first).has_value();
}

bool Yes(std::string_view cell)
{
    return Normalized(cell) == "yes";
}

// Whatever begins with "l" ("L", "liters") is litres; everything else, an empty cell included, is
// taken as gallons.
std::u16string UnitOf(std::string_view cell)
{
    const std::string unit = Normalized(cell);
    return unit.starts_with("l") ? std::u16string(kLiter) : std::u16string(kGallon);
}

// The notes and tags of a row: the last two cells, also where the row has a
// cell fewer than its header (Event Records names "Place City" twice).
void NotesAndTags(ForeignRow& row, const Header& header)
{
    const std::vector<std::string>& cells = row.csv().cells;
    // The one is added to the row's count instead of being taken from the header's, since an
    // unsigned subtraction from an empty header would wrap round to a huge number.
    if (cells.size() + 1 == header.size() && cells.size() >= 2) {
        if (!cells.back().empty())
            row.SetText("Notes", *FromUtf8(cells.back()));
        return;
    }
    row.Text("notes", "Notes");
    row.Extra("tags", "tags");
}

// Gives the way to read one section: a function that chooses the table of a row, one that fills in
// the record, and column names of the section. The rules are static, so the pointers returned stay
// valid after the call.
const SectionRule* Rule(std::string_view name)
{
    // The app's own settings: its "Date Format" (M/d/yyyy, d/M/yyyy, ...)
    // settles the order of the file's dates where no row does.
    static const SectionRule kMetadata{{[](ForeignRow& row) {
                                            // The setting is taken up in the function that chooses
                                            // the table, because a Metadata row makes no record:
                                            // it names no table, and the function that would fill
                                            // one in is nullptr.
                                            ReadingState& state = row.state();
                                            const std::string format = Normalized(row.Cell("date format"));
                                            // An order handed in with the options, or one already
                                            // found, is left as it is. Otherwise the first letter
                                            // settles it: "M/d/yyyy" gives month first, "d/M/yyyy"
                                            // day first, and a format that starts with the year
                                            // sets neither.
                                            if (!state.options.survey && !state.out.survey.date_order) {
                                                if (format.starts_with("m"))
                                                    state.out.survey.date_order = DateOrder::MonthDayYear;
                                                else if (format.starts_with("d"))
                                                    state.out.survey.date_order = DateOrder::DayMonthYear;
                                                state.out.survey.date_order_line = row.csv().line;
                                            }
                                            return RowTable{{}, {}, true};
                                        },
                                        nullptr},
                                       {}};
    static const SectionRule kVehicles{
        {[](ForeignRow&) {
             return RowTable{TableId::Vehicle, {}};
         },
         [](ForeignRow& row, TableId, const Header&) { ListedVehicle(row, "name", "license plate"); }},
        {"name"}};
    static const SectionRule kFillUps{{[](ForeignRow&) {
                                           return RowTable{TableId::Fuel, {}};
                                       },
                                       [](ForeignRow& row, TableId, const Header& header) {
                                           row.NamedVehicle("vehicle", row.Cell("vehicle"));
                                           row.DateAndTime("date", "time");
                                           row.Odometer("odometer reading");
                                           // The first row with a unit settles it for the whole
                                           // file: once "mi" is stored, a later row with "km"
                                           // changes nothing. Rows with an empty cell leave the
                                           // question to the next.
                                           if (row.state().out.distance_unit.empty())
                                               row.state().out.distance_unit = std::string(row.Cell("distance unit"));
                                           // The volume's unit is worked out anew for each row
                                           // from its own column, unlike the distance unit above,
                                           // which is kept once for the file.
                                           FillUp(row, "volume", UnitOf(row.Cell("volume unit")), "price per unit",
                                                  "total cost");
                                           row.Text("fuel brand", "Vendor");
                                           NotesAndTags(row, header);
                                           // Only a plain "yes" sets a flag. An empty cell or any
                                           // other word leaves the fill-up counted as full, and
                                           // the next test treats missed fill-ups the same way.
                                           if (Yes(row.Cell("partial fill-up?")))
                                               row.Flag(u"#partial");
                                           if (Yes(row.Cell("previously missed fill-ups?")))
                                               row.Flag(u"#missed");
                                           row.Extra("fuel", "fuel type");
                                           row.Extra("payment", "payment");
                                           row.Extra("station", "fueling station address");
                                       }},
                                      {"vehicle", "date", "odometer reading", "volume"}};
    // Event Records hold services and expenses, told apart by their Type;
    // older exports have a section of each.
    const auto event = [](ForeignRow& row, TableId table, const Header& header) {
        // Shared by the rules for events, services and expenses, which differ only in how they
        // choose the table. It captures nothing, so the static rules can keep it after this
        // function has returned; a captured reference to a local would dangle there.
        row.NamedVehicle("vehicle", row.Cell("vehicle"));
        row.DateAndTime("date", "time");
        row.Odometer("odometer reading");
        // The finer name is preferred as the description: type "Service" with sub types "Oil
        // Change" is described as "Oil Change", while a row without sub types falls back to
        // "Service". The choice of table does not depend on this.
        const bool subtypes = !row.Cell("sub types").empty();
        // No notes column is named in this call, because NotesAndTags below takes care of the
        // notes, also in rows that are a cell short.
        CopyPlaceDescriptionAndNotes(row, table, "place name", subtypes ? "sub types" : "type", "");
        row.Cost("total cost");
        NotesAndTags(row, header);
        row.Extra("payment", "payment");
    };
    static const SectionRule kEvents{{[](ForeignRow& row) -> RowTable {
                                          // Only "service" and "repair" have tables of their own
                                          // here. Every other type, an empty one included, becomes
                                          // an expense, so no event is dropped for a type that is
                                          // not known.
                                          const std::string type = Normalized(row.Cell("type"));
                                          if (type == "service")
                                              return {TableId::Maintain, {}};
                                          if (type == "repair")
                                              return {TableId::Repair, {}};
                                          return {TableId::Expenses, {}};
                                      },
                                      event},
                                     {"vehicle", "date", "total cost"}};
    // The section itself settles the table, so the type is not looked at: a row of type "Repair"
    // in this section goes to Maintain, where the same row among the event records would go to
    // Repair.
    static const SectionRule kServices{{[](ForeignRow&) {
                                            return RowTable{TableId::Maintain, {}};
                                        },
                                        event},
                                       {"vehicle", "date", "total cost"}};
    static const SectionRule kExpenses{{[](ForeignRow&) {
                                            return RowTable{TableId::Expenses, {}};
                                        },
                                        event},
                                       {"vehicle", "date", "total cost"}};
    static const SectionRule kTrips{{[](ForeignRow&) {
                                         return RowTable{TableId::Trip, {}};
                                     },
                                     [](ForeignRow& row, TableId, const Header& header) {
                                         row.NamedVehicle("vehicle", row.Cell("vehicle"));
                                         row.DateAndTime("start date", "start time");
                                         // A trip has two readings, so each call names the field
                                         // it fills; the fill-ups and events above have one
                                         // reading and name none.
                                         row.Odometer("start odometer reading", "Odometer start");
                                         row.Odometer("end odometer reading", "Odometer end");
                                         row.Text("purpose", "Description");
                                         NotesAndTags(row, header);
                                         // Only the type "personal" passes true; business, any
                                         // other type and an empty cell all pass false.
                                         TripFields(row, Normalized(row.Cell("type")) == "personal");
                                     }},
                                    {"vehicle", "start date", "start odometer reading", "end odometer reading"}};
    // The names are matched exactly, so they must be spelled as in kTitles.
    if (name == "metadata")
        return &kMetadata;
    if (name == "vehicles")
        return &kVehicles;
    if (name == "fill-up records")
        return &kFillUps;
    if (name == "event records")
        return &kEvents;
    if (name == "service records")
        return &kServices;
    if (name == "expense records")
        return &kExpenses;
    if (name == "trip records")
        return &kTrips;
    return nullptr;
}

Status Read(CsvReader& reader, const CsvRow& first, ReadingState& state)
{
    // Title finds where a section begins, and the name it gives is what Rule is asked about; this
    // format has no state of its own to set up first.
    return ReadSections(reader, first, state, Title, Rule);
}

}  // namespace

const Format kAcarSections = {"aCar or Fuelly Android export", Recognises, Read};

}  // namespace vantorel::exchange
