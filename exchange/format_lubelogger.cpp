// LubeLogger's exports: fuel, service/repair/upgrade (one shared header),
// tax and odometer records, each with its extra fields as `extrafield_`
// columns. Values are written in the server's culture: decimal commas,
// currency signs and groupings of any locale, short dates in any order.
// The files name no vehicle and no unit.
#include "exchange/formats.h"

namespace vantorel::exchange {
namespace {

// Tags and extra fields into the notes.
void Extras(ForeignRow& row, const Header& header)
{
    row.Extra("tags", "tags");
    // Extra fields are the user's own, so their names and number are found by walking the header,
    // not from a fixed list.
    for (const std::string& name : header.names()) {
        // The prefix is cut from the label only, while the cell is still looked up by its full
        // name: "extrafield_tyre" is read from that column and labelled "tyre".
        if (name.starts_with("extrafield_"))
            row.Extra(name.substr(std::string_view("extrafield_").size()), name);
    }
}

// Shared by the four readers below, which differ only in their rule. The header is built here and
// stays alive until ReadRows has returned.
Status ReadFlat(CsvReader& reader, const CsvRow& first, ReadingState& state, RowRule rule)
{
    const Header header(first);
    return ReadRows(reader, header, state, rule);
}

// For files whose rows all go to one table, whatever their cells hold.
RowTable Fixed(TableId table)
{
    return {table, {}};
}

// Fuel: Date,Odometer,FuelConsumed,Cost,FuelEconomy,IsFillToFull,MissedFuelUp,Notes,Tags
bool IsFuel(const CsvRow&, const Header& h)
{
    // The fuelconsumed column is what tells this header from the service header, which also has
    // date, odometer and cost.
    return h.HasAll({"date", "odometer", "fuelconsumed", "cost"});
}

Status ReadFuel(CsvReader& reader, const CsvRow& first, ReadingState& state)
{
    // Nothing in the file tells litres from gallons, so the unit comes from the reading state. It
    // is fetched once and copied into the callback, so every row uses the same one.
    const std::u16string unit = state.AssumedUnit();
    return ReadFlat(reader, first, state,
                    {[](ForeignRow&) { return Fixed(TableId::Fuel); },
                     [unit](ForeignRow& row, TableId, const Header& header) {
                         row.Date("date");
                         row.Odometer("odometer");
                         FillUp(row, "fuelconsumed", unit, "", "cost");
                         row.Text("notes", "Notes");
                         Extras(row, header);
                         // The two flags have opposite senses: a fill is partial only when this
                         // cell says "false", and missed only when the next one says "true". An
                         // absent or empty cell sets neither.
                         if (Normalized(row.Cell("isfilltofull")) == "false")
                             row.Flag(u"#partial");
                         if (Normalized(row.Cell("missedfuelup")) == "true")
                             row.Flag(u"#missed");
                     }});
}

// Service, repair and upgrade records: Date,Description,Cost,Notes,Odometer,Tags.
bool IsService(const CsvRow&, const Header& h)
{
    return h.HasAll({"date", "description", "cost", "odometer"});
}

Status ReadService(CsvReader& reader, const CsvRow& first, ReadingState& state)
{
    // This stops before any data row is read, and the line reported is that of the header. Without
    // a chosen log there is no sound default, as the same columns may hold repairs, maintenance or
    // upgrades.
    if (!state.options.log) {
        return Status::Error("line " + std::to_string(first.line) +
                             ": LubeLogger writes its service, repair and upgrade records with this one header, so "
                             "the file cannot say which log it belongs to; say which with --log repairs, "
                             "maintenance or expenses");
    }
    // One choice covers the whole file, so each row goes to this same table.
    const TableId table = TableOf(*state.options.log);
    return ReadFlat(reader, first, state,
                    {[table](ForeignRow&) { return Fixed(table); },
                     [](ForeignRow& row, TableId table, const Header& header) {
                         row.Date("date");
                         row.Odometer("odometer");
                         CopyPlaceDescriptionAndNotes(row, table, "", "description", "notes");
                         row.Cost("cost");
                         Extras(row, header);
                     }});
}

// Tax records: Date,Description,Cost,Notes,Tags, into other expenses.
bool IsTax(const CsvRow&, const Header& h)
{
    // The odometer must be absent, because a service file has the other three columns too and
    // would otherwise match here as well.
    return h.HasAll({"date", "description", "cost"}) && !h.Has("odometer");
}

Status ReadTax(CsvReader& reader, const CsvRow& first, ReadingState& state)
{
    // The log option may be left out here, unlike for service records: the rows then go to
    // expenses. If it is given, it wins.
    const TableId table = state.options.log ? TableOf(*state.options.log) : TableId::Expenses;
    return ReadFlat(reader, first, state,
                    {[table](ForeignRow&) { return Fixed(table); },
                     [](ForeignRow& row, TableId table, const Header& header) {
                         row.Date("date");
                         CopyPlaceDescriptionAndNotes(row, table, "", "description", "notes");
                         row.Cost("cost");
                         Extras(row, header);
                     }});
}

// Odometer records: Date,InitialOdometer,Odometer,Notes,Tags, as trips from
// the one reading to the other.
bool IsOdometer(const CsvRow&, const Header& h)
{
    // The initialodometer column sets this header apart, since the fuel and service files also
    // carry a date and an odometer.
    return h.HasAll({"date", "initialodometer", "odometer"});
}

Status ReadOdometer(CsvReader& reader, const CsvRow& first, ReadingState& state)
{
    return ReadFlat(reader, first, state,
                    {[](ForeignRow&) { return Fixed(TableId::Trip); },
                     [](ForeignRow& row, TableId, const Header& header) {
                         row.Date("date");
                         // One record becomes one trip, its two readings going to two different
                         // fields: 12000 and 12050 give a trip that starts at 12000 and ends at
                         // 12050.
                         row.Odometer("initialodometer", "Odometer start");
                         row.Odometer("odometer", "Odometer end");
                         row.Text("notes", "Notes");
                         Extras(row, header);
                         // This comes last, once the date and both readings have been handed over.
                         // The Simply Auto reader passes true here for a trip typed "personal";
                         // these records have no type column, so it is false for each row.
                         TripFields(row, false);
                     }});
}

}  // namespace

// With the headers listed above, each kind of file matches just one of these four recognisers, so
// their order does not decide the outcome. A change to one test has to keep it apart from the
// other three.
const Format kLubeLoggerFuel = {"LubeLogger fuel records", IsFuel, ReadFuel};
const Format kLubeLoggerService = {"LubeLogger service, repair or upgrade records", IsService, ReadService};
const Format kLubeLoggerTax = {"LubeLogger tax records", IsTax, ReadTax};
const Format kLubeLoggerOdometer = {"LubeLogger odometer records", IsOdometer, ReadOdometer};

}  // namespace vantorel::exchange
