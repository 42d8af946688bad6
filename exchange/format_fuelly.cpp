// Fuelly's two exports: the web site's fill-ups (one row per fill-up, in
// US or metric units by its column names, a price per unit and no total),
// and the phone app's log of fill-ups and services with money in its
// currency's form and a grouped odometer.
#include "exchange/formats.h"

namespace vantorel::exchange {
namespace {

// car_name,model,mpg|l/100km,odometer,miles|km,gallons|litres,price,city_percentage,fuelup_date,
// date_added,tags,notes,missed_fuelup,partial_fuelup,latitude,longitude,brand
bool IsWeb(const CsvRow&, const Header& h)
{
    // The volume column comes under one of two names, so either will do here, and ReadWeb later
    // takes the unit from which one it finds. A header with neither is not taken as this format.
    return h.HasAll({"car_name", "odometer", "fuelup_date"}) && (h.Has("gallons") || h.Has("litres"));
}

// The header is examined once, and what it says of units holds for the whole file. ReadRows then
// gets two callbacks: the first names a row's table, the second fills the row in.
Status ReadWeb(CsvReader& reader, const CsvRow& first, ReadingState& state)
{
    const Header header(first);
    // Volume and distance are judged apart: a header with miles and litres gives litres for the
    // fuel and "mi" for the odometer.
    const bool metric = header.Has("litres");
    state.out.distance_unit = header.Has("km") ? "km" : header.Has("miles") ? "mi" : "";
    state.out.format = metric ? "Fuelly web export, metric" : "Fuelly web export, US units";
    return ReadRows(reader, header, state,
                    {[](ForeignRow&) {
                         return RowTable{TableId::Fuel, {}};
                     },
                     [metric](ForeignRow& row, TableId, const Header& h) {
                         row.NamedVehicle("car_name", row.Cell("car_name"));
                         row.Date("fuelup_date");
                         row.Odometer("odometer");
                         // The unit handed over must match the column the amount is read from, so
                         // both hang on the same flag. The two money columns are optional, and
                         // each is named only if the header has it.
                         FillUp(row, metric ? "litres" : "gallons", metric ? kLiter : kGallon,
                                h.Has("price") ? "price" : "", h.Has("total_cost") ? "total_cost" : "");
                         row.Text("brand", "Vendor");
                         row.Text("notes", "Notes");
                         row.Extra("tags", "tags");
                         // Only a cell that is exactly "1" sets a flag; an empty cell or any other
                         // value leaves the fill-up unmarked.
                         if (row.Cell("partial_fuelup") == "1")
                             row.Flag(u"#partial");
                         if (row.Cell("missed_fuelup") == "1")
                             row.Flag(u"#missed");
                     }});
}

// Type,MPG,Date,Time,Vehicle,Odometer,Filled Up,Price,Gallons,Total Cost,Octane,Gas Brand,Location,Tags,
// Payment Type,Tire Pressure,Notes,Services
bool IsApp(const CsvRow&, const Header& h)
{
    return h.HasAll({"type", "date", "vehicle", "odometer", "filled up", "total cost"});
}

Status ReadApp(CsvReader& reader, const CsvRow& first, ReadingState& state)
{
    const Header header(first);
    // Litres come in two spellings. Both must be listed here and in the line below, or the amount
    // would be read from one column and taken as gallons.
    const bool metric = header.Has("litres") || header.Has("liters");
    const std::string_view amount = header.FirstOf({"gallons", "litres", "liters"});
    return ReadRows(reader, header, state,
                    {[](ForeignRow& row) -> RowTable {
                         const std::string type = Normalized(row.Cell("type"));
                         if (type == "gas" || type == "fuel")
                             return {TableId::Fuel, {}};
                         if (type == "service")
                             return {TableId::Maintain, {}};
                         // A type that is neither fuel nor service, an empty one included, names
                         // no table.
                         return {};
                     },
                     [metric, amount](ForeignRow& row, TableId table, const Header&) {
                         row.NamedVehicle("vehicle", row.Cell("vehicle"));
                         // Date and time stand in separate cells but make one moment, so they are
                         // joined with a space: "2024-05-01" and "14:05" become "2024-05-01
                         // 14:05".
                         const std::string when = std::string(row.Cell("date")) + " " + std::string(row.Cell("time"));
                         // If the joined text gives no time, Date is left unset here and the other
                         // cells are still read.
                         if (const std::optional<std::uint64_t> ticks = row.ReadDateCell("date", when))
                             row.SetTime("Date", *ticks);
                         row.Odometer("odometer");
                         if (table == TableId::Fuel) {
                             FillUp(row, amount, metric ? kLiter : kGallon, "price", "total cost");
                             row.Text("gas brand", "Vendor");
                             row.Text("notes", "Notes");
                             // This column says full where the web export says partial, so the
                             // test is turned round. An empty cell says nothing and is not taken
                             // as partial.
                             if (!row.Cell("filled up").empty() && Normalized(row.Cell("filled up")) != "full")
                                 row.Flag(u"#partial");
                             row.Extra("octane", "octane");
                             // The vendor of a fill-up is already its gas brand, so the location
                             // is kept as an extra; for a service it is passed on as the place
                             // instead.
                             row.Extra("location", "location");
                         } else {
                             CopyPlaceDescriptionAndNotes(row, table, "location", "services", "notes");
                             row.Cost("total cost");
                         }
                         row.Extra("tags", "tags");
                         row.Extra("payment", "payment type");
                         row.Extra("tire pressure", "tire pressure");
                     }});
}

}  // namespace

const Format kFuellyWeb = {"Fuelly web export", IsWeb, ReadWeb};
const Format kFuellyApp = {"Fuelly app export", IsApp, ReadApp};

}  // namespace vantorel::exchange
