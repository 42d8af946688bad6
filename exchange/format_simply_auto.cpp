// Simply Auto's backup: Vehicles.csv, Fuel_Log.csv (fill-ups, services and
// expenses by their record type) and Trip_Log.csv. Nothing is quoted, so a
// comma in the last column of Fuel_Log, the free text Record Desc, makes
// more cells, which are that text's own. `Vehicle ID` is the vehicle's name.
#include "exchange/formats.h"

#include "exchange/text.h"

namespace vantorel::exchange {
namespace {

// A date from its Day, Month and Year cells (and Hour and Min where given).
void SplitDate(ForeignRow& row, std::string_view prefix, std::string_view our_header)
{
    const auto part = [&row, prefix](std::string_view name) -> int {
        const std::string_view cell = row.Cell(std::string(prefix) + std::string(name));
        if (cell.empty() || cell.size() > 4 || cell.find_first_not_of("0123456789") != std::string::npos)
            return -1;
        return std::stoi(std::string(cell));
    };
    const std::string shown = std::string(row.Cell(std::string(prefix) + "day")) + "/" +
                              std::string(row.Cell(std::string(prefix) + "month")) + "/" +
                              std::string(row.Cell(std::string(prefix) + "year"));
    const int hour = row.Cell(std::string(prefix) + "hour").empty() ? 0 : part("hour");
    const int minute = row.Cell(std::string(prefix) + "min").empty() ? 0 : part("min");
    row.SetDate(TicksOf(part("year"), part("month"), part("day"), hour, minute), "(day/month/year) " + shown,
                our_header);
}

// Row ID (For System Use),Vehicle ID,Odometer,Qty,Partial Tank,Missed Previous Fill up,Total Cost,
// Distance Travelled,Eff,Octane,Fuel Brand,Filling Station,Notes,Day,Month,Year,Receipt Path,Latitude,
// Longitude,Record Type,Record Desc
bool IsLog(const CsvRow&, const Header& h)
{
    return h.HasAll({"vehicle id", "odometer", "qty", "total cost", "day", "month", "year", "record type"});
}

Status ReadLog(CsvReader& reader, const CsvRow& first, ReadingState& state)
{
    const Header header(first);
    const std::u16string unit = state.AssumedUnit();
    const bool last_free_text = header.names().back() == "record desc";
    return ReadRows(
        reader, header, state,
        {[](ForeignRow& row) -> RowTable {
             const std::string_view type = row.Cell("record type");
             if (type == "0")
                 return {TableId::Fuel, {}};
             if (type == "1")
                 return {TableId::Maintain, {}};
             if (type == "2")
                 return {TableId::Expenses, {}};
             return {};
         },
         [unit](ForeignRow& row, TableId table, const Header& h) {
             row.NamedVehicle("vehicle id", row.Cell("vehicle id"));
             SplitDate(row, "", "Date");
             row.Odometer("odometer");
             const std::string_view station = h.FirstOf({"filling station", "station", "location"});
             if (table == TableId::Fuel) {
                 FillUp(row, "qty", unit, h.FirstOf({"price/unit", "price per unit", "price"}), "total cost");
                 row.Text(station, "Vendor");
                 row.Text("notes", "Notes");
                 if (row.Cell("partial tank") == "1")
                     row.Flag(u"#partial");
                 if (row.Cell(h.FirstOf({"missed previous fill up", "missed fill up"})) == "1")
                     row.Flag(u"#missed");
                 row.Extra("octane", "octane");
                 row.Extra("brand", "fuel brand");
             } else {
                 CopyPlaceDescriptionAndNotes(row, table, station, "record desc", "notes");
                 row.Cost("total cost");
             }
         }},
        last_free_text);
}

// Row ID,Make,Model,Fuel Type,Year,Lic#,Vin,Insurance#,Notes,Picture Path,Vehicle ID, then a column of
// the vehicle's other details, which nothing here reads
bool IsVehicles(const CsvRow&, const Header& h)
{
    return h.HasAll({"vehicle id", "make", "model", "lic#"});
}

Status ReadVehicles(CsvReader& reader, const CsvRow& first, ReadingState& state)
{
    return ReadRows(reader, Header(first), state,
                    {[](ForeignRow&) {
                         return RowTable{TableId::Vehicle, {}};
                     },
                     [](ForeignRow& row, TableId, const Header&) { ListedVehicle(row, "vehicle id", "lic#"); }});
}

// Row ID,Vehicle ID,Departure Odo,Arrival Odo,Departure Loc,Arrival Loc,Departure Day,...,Trip Type
bool IsTrips(const CsvRow&, const Header& h)
{
    return h.HasAll({"vehicle id", "departure odo", "arrival odo", "departure day"});
}

Status ReadTrips(CsvReader& reader, const CsvRow& first, ReadingState& state)
{
    return ReadRows(reader, Header(first), state,
                    {[](ForeignRow&) {
                         return RowTable{TableId::Trip, {}};
                     },
                     [](ForeignRow& row, TableId, const Header&) {
                         row.NamedVehicle("vehicle id", row.Cell("vehicle id"));
                         SplitDate(row, "departure ", "Date");
                         SplitDate(row, "departure ", "Time");
                         row.Odometer("departure odo", "Odometer start");
                         row.Odometer("arrival odo", "Odometer end");
                         const std::string from(row.Cell("departure loc")), to(row.Cell("arrival loc"));
                         if (!from.empty() || !to.empty()) {
                             row.SetText("Description", *FromUtf8(from + (to.empty() ? "" : " - " + to)));
                         }
                         row.Text("notes", "Notes");
                         row.Extra("parking", "parking");
                         row.Extra("toll", "toll");
                         TripFields(row, Normalized(row.Cell("trip type")) == "personal");
                     }});
}

}  // namespace

const Format kSimplyAutoLog = {"Simply Auto log", IsLog, ReadLog};
const Format kSimplyAutoVehicles = {"Simply Auto vehicles", IsVehicles, ReadVehicles};
const Format kSimplyAutoTrips = {"Simply Auto trips", IsTrips, ReadTrips};

}  // namespace vantorel::exchange
