// Spritmonitor's two exports, fuelings and costs: `;` between cells,
// decimal commas, dates as DD.MM.YYYY, texts in quotes with a quote inside
// one escaped by a backslash. The files state no unit.
#include "exchange/formats.h"

namespace vantorel::exchange {
namespace {

// Date;Odometer;Trip;Quantity;Total price;Currency;Type;Tires;Roads;Driving style;Fuel;Note;Consumption;
// BC-Consumption;BC-Quantity;BC-Speed;Company;Country;Area;Location;Latitude;Longitude
bool IsFuel(const CsvRow&, const Header& h)
{
    // The costs export has neither a trip nor a quantity column, and this one has no cost type, so
    // neither check accepts the other's header.
    return h.HasAll({"date", "odometer", "trip", "quantity", "total price", "type"});
}

Status ReadFuel(CsvReader& reader, const CsvRow& first, ReadingState& state)
{
    // The header row was read before this call; the escape has to be set before ReadRows takes the
    // next row, or a note holding an escaped quote would be split at the wrong place.
    reader.SetEscape('\\');
    const std::u16string unit = state.AssumedUnit();
    return ReadRows(reader, Header(first), state,
                    {[](ForeignRow& row) -> RowTable {
                         // 0 marks a fueling Spritmonitor itself counts as invalid.
                         if (row.Cell("type") == "0")
                             return {};
                         // Whatever else the type cell holds, an empty one too, is a fueling; 2 is
                         // told apart only when the fields are filled.
                         return {TableId::Fuel, {}};
                     },
                     [unit](ForeignRow& row, TableId, const Header&) {
                         row.Date("date");
                         row.Odometer("odometer");
                         FillUp(row, "quantity", unit, "", "total price");
                         row.Text("company", "Vendor");
                         row.Text("note", "Notes");
                         if (row.Cell("type") == "2")
                             row.Flag(u"#partial");
                         row.Extra("location", "location");
                     }});
}

// Date;Odometer;Cost type;Total price;Currency;Note;Repetition
bool IsCosts(const CsvRow&, const Header& h)
{
    return h.HasAll({"date", "odometer", "cost type", "total price"});
}

Status ReadCosts(CsvReader& reader, const CsvRow& first, ReadingState& state)
{
    reader.SetEscape('\\');
    return ReadRows(reader, Header(first), state,
                    {[](ForeignRow& row) -> RowTable {
                         const std::string type = Normalized(row.Cell("cost type"));
                         if (type == "maintenance" || type == "service")
                             return {TableId::Maintain, {}};
                         if (type == "repair")
                             return {TableId::Repair, {}};
                         // The fallback keeps a row of an unlisted type: "Insurance" matches none
                         // of the three words and becomes an expense.
                         return {TableId::Expenses, {}};
                     },
                     [](ForeignRow& row, TableId table, const Header&) {
                         row.Date("date");
                         row.Odometer("odometer");
                         // The cost type that chose the table is passed on as well, so that an
                         // "Insurance" row can still be told from the other expenses.
                         CopyPlaceDescriptionAndNotes(row, table, "", "cost type", "note");
                         row.Cost("total price");
                     }});
}

}  // namespace

// A const at namespace scope is private to its file by default; the extern declarations in
// formats.h give these two the linkage AllFormats needs.
const Format kSpritmonitorFuel = {"Spritmonitor fuelings", IsFuel, ReadFuel};
const Format kSpritmonitorCosts = {"Spritmonitor costs", IsCosts, ReadCosts};

}  // namespace vantorel::exchange
