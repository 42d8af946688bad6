// Fuelio's backup: sections marked by a quoted line alone ("## Vehicle",
// "## Log", "## CostCategories", "## Costs", "## FavStations", ...), each
// with its header, every cell quoted. The units stand in the Log's column
// names ("Odo (km)", "Fuel (litres)"); the file is one vehicle's.
#include "exchange/formats.h"

namespace vantorel::exchange {
namespace {

std::optional<std::string> MarkerOf(const CsvRow& row)
{
    if (row.cells.size() != 1 || !row.cells.front().starts_with("## "))
        return std::nullopt;
    return Normalized(std::string_view(row.cells.front()).substr(3));
}

bool Recognises(const CsvRow& first, const Header&)
{
    return MarkerOf(first) == "vehicle";
}

// Service costs are maintenance, all others other expenses: Fuelio's own
// category 1 is "Service", and a category of the file's list named so counts
// too.
bool IsService(ReadingState& state, const std::string& id)
{
    const auto found = state.codes.find(id);
    return found != state.codes.end() ? found->second == "service" : id == "1";
}

const SectionRule* Rule(std::string_view name)
{
    static const SectionRule kVehicle{{[](ForeignRow&) {
                                           return RowTable{TableId::Vehicle, {}};
                                       },
                                       [](ForeignRow& row, TableId, const Header&) {
                                           ListedVehicle(row, "name", "plate");
                                           const std::string dist = std::string(row.Cell("distunit"));
                                           row.state().out.distance_unit = dist == "1" ? "mi" : dist == "0" ? "km" : "";
                                       }},
                                      {"name"}};
    static const SectionRule kLog{{[](ForeignRow&) {
                                       return RowTable{TableId::Fuel, {}};
                                   },
                                   [](ForeignRow& row, TableId, const Header& h) {
                                       row.Date("data");
                                       row.Odometer(h.Starting("odo"));
                                       const std::string fuel = h.Starting("fuel");
                                       std::u16string unit;
                                       if (fuel.find("litre") != std::string::npos ||
                                           fuel.find("liter") != std::string::npos)
                                           unit = kLiter;
                                       else if (fuel.find("gal") != std::string::npos)
                                           unit = kGallon;
                                       else
                                           unit = row.state().AssumedUnit();
                                       // "Price" is the total, "VolumePrice" the price per unit.
                                       FillUp(row, fuel, unit, h.FirstOf({"volumeprice"}), h.Starting("price"));
                                       row.Text(h.Starting("notes"), "Notes");
                                       row.Extra("city", h.Starting("city"));
                                       if (row.Cell("full") == "0")
                                           row.Flag(u"#partial");
                                       if (row.Cell("missed") == "1")
                                           row.Flag(u"#missed");
                                   }},
                                  {"data"}};
    static const SectionRule kCategories{{[](ForeignRow& row) {
                                              row.state().codes[std::string(row.Cell("costtypeid"))] =
                                                  Normalized(row.Cell("name"));
                                              return RowTable{{}, {}, true};
                                          },
                                          nullptr},
                                         {"costtypeid", "name"}};
    static const SectionRule kCosts{{[](ForeignRow& row) -> RowTable {
                                         if (row.Cell("isincome") == "1")
                                             return {};
                                         const bool service =
                                             IsService(row.state(), std::string(row.Cell("costtypeid")));
                                         return {service ? TableId::Maintain : TableId::Expenses, {}};
                                     },
                                     [](ForeignRow& row, TableId table, const Header&) {
                                         row.Date("date");
                                         if (row.Cell("odo") != "0")
                                             row.Odometer("odo");
                                         CopyPlaceDescriptionAndNotes(row, table, "", "costtitle", "notes");
                                         row.Cost("cost");
                                     }},
                                    {"costtitle", "date", "cost"}};
    if (name == "vehicle")
        return &kVehicle;
    if (name == "log")
        return &kLog;
    if (name == "costcategories")
        return &kCategories;
    if (name == "costs")
        return &kCosts;
    return nullptr;
}

Status Read(CsvReader& reader, const CsvRow& first, ReadingState& state)
{
    return ReadSections(reader, first, state, MarkerOf, Rule);
}

}  // namespace

const Format kFuelioBackup = {"Fuelio backup", Recognises, Read};

}  // namespace vantorel::exchange
