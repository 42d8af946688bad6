// Drivvo's exports in sections: the Android app's (`##Refuelling`,
// `##Service`, `##Expense`, markers in English whatever the language) and
// the web site's (`#Vehicle`, `#Refueling`, ... with markers in the user's
// language, a leading `Vehicle Name` column and %uXXXX escapes). Column
// names carry their units (`Odometer (km)`, `Price / L`) and are translated;
// they are found by how they begin, in every language listed here.
#include "exchange/formats.h"

#include <array>

namespace vantorel::exchange {
namespace {

// The name is kept as MarkerOf returns it: without its "#" signs and normalized. A marker in the
// file's own spelling, such as "##Refuelling", would never match.
struct Marker {
    std::string_view name;
    std::optional<TableId> table;  // none: the vehicle's own section
};

// The count has to be kept in step with the list: a number too large would add entries with an
// empty name and no table, which Rule would treat as the vehicle's section. A new table also needs
// a case in the switch in Rule.
constexpr std::array<Marker, 13> kMarkers = {{
    {"refuelling", TableId::Fuel},
    {"refueling", TableId::Fuel},
    {"abastecimento", TableId::Fuel},
    {"reabastecimiento", TableId::Fuel},
    {"service", TableId::Maintain},
    {"servicio", TableId::Maintain},
    {"serviço", TableId::Maintain},
    {"expense", TableId::Expenses},
    {"despesa", TableId::Expenses},
    {"gasto", TableId::Expenses},
    {"vehicle", std::nullopt},
    {"veículo", std::nullopt},
    {"vehículo", std::nullopt},
}};

// A row whose first cell begins with "#", the name right after it, and whose
// other cells are empty.
std::optional<std::string> MarkerOf(const CsvRow& row)
{
    // The row must have at least one cell.
    const std::string& lead = row.cells.front();
    // The name starts at 2 in "##Refuelling" and at 1 in "#Vehicle". A cell of nothing but "#" has
    // no name and is refused before it is indexed. A space after the signs is refused too, which
    // keeps Fuelio's "## Vehicle" from being taken for a section of this format.
    const std::size_t name = lead.find_first_not_of('#');
    if (!lead.starts_with('#') || name == std::string::npos || lead[name] == ' ')
        return std::nullopt;
    // Empty cells are allowed after the marker, so "#Vehicle,," still opens a section, while a
    // data row whose first cell merely begins with "#" does not.
    for (std::size_t i = 1; i < row.cells.size(); ++i) {
        if (!row.cells[i].empty())
            return std::nullopt;
    }
    return Normalized(std::string_view(lead).substr(name));
}

bool Recognises(const CsvRow& first, const Header&)
{
    const std::optional<std::string> name = MarkerOf(first);
    if (!name)
        return false;
    // MarkerOf accepts any word after "#", so the name must also be a listed one before the file
    // is claimed.
    for (const Marker& marker : kMarkers) {
        if (marker.name == *name)
            return true;
    }
    return false;
}

// The first column whose name begins with one of `prefixes`.
std::string ColumnOf(const Header& header, std::initializer_list<std::string_view> prefixes)
{
    // The order of the prefixes decides, not that of the columns. ReadWork relies on this: with
    // "Тип расхода" standing before "Вид сервиса" in the file, "вид" is still tried first and
    // wins. An empty string means that no column was found.
    for (std::string_view prefix : prefixes) {
        if (std::string name = header.Starting(prefix); !name.empty())
            return name;
    }
    return {};
}

std::string Odometer(const Header& h)
{
    // Returns the column's whole name, unit included, which ReadRefuelling needs to tell "Odometer
    // (km)" from "Odometer (mi)".
    return ColumnOf(h, {"odometer", "одометр", "odômetro", "odómetro", "hodômetro"});
}
std::string DateColumn(const Header& h)
{
    return ColumnOf(h, {"date", "дата", "data", "fecha"});
}
std::string Total(const Header& h)
{
    return ColumnOf(h, {"total cost", "общая стоимость", "valor total", "custo total", "costo total"});
}
std::string Notes(const Header& h)
{
    return ColumnOf(h, {"notes", "примечани", "observaç", "notas"});
}

// A full tank's flag: "No" and its translations make a partial fill-up.
bool SaysNo(std::string_view cell)
{
    // The whole word is compared, so an empty cell is not a no and the fill-up is not marked
    // partial.
    const std::string word = Normalized(cell);
    for (std::string_view no : {"no", "não", "nao", "нет", "nej", "nein", "nie"}) {
        if (word == no)
            return true;
    }
    return false;
}

void ReadRefuelling(ForeignRow& row, TableId, const Header& h)
{
    if (h.Has("vehicle name"))
        row.NamedVehicle("vehicle name", row.Cell("vehicle name"));
    const std::string odometer = Odometer(h);
    row.Odometer(odometer);
    // The unit is part of the column's name, in Latin or Cyrillic letters. A name with neither
    // ending leaves the distance unit as it was.
    if (odometer.ends_with("(km)") || odometer.ends_with("(км)"))
        row.state().out.distance_unit = "km";
    if (odometer.ends_with("(mi)"))
        row.state().out.distance_unit = "mi";
    row.Date(DateColumn(h));
    // "Price / L" or "Price / gal": the unit the fill-ups were made in.
    const std::string price = ColumnOf(h, {"price /", "цена /", "preço /", "precio /"});
    // "price / l" gives litres and "price / gal" gallons; the slash and space in the first test
    // keep "gal", which also ends in "l", out of it. Without a price column, or with another
    // ending, the assumed unit is used.
    std::u16string unit;
    if (price.ends_with("/ l") || price.ends_with("/ л"))
        unit = kLiter;
    else if (price.ends_with("gal") || price.ends_with("gallon"))
        unit = kGallon;
    else
        unit = row.state().AssumedUnit();
    FillUp(row, ColumnOf(h, {"volume", "объ", "volumen"}), unit, price, Total(h));
    row.Text(ColumnOf(h, {"gas station", "station", "азс", "заправка", "posto", "gasolinera"}), "Vendor");
    row.Text(Notes(h), "Notes");
    if (SaysNo(row.Cell(
            ColumnOf(h, {"filled tank completely", "full tank", "полный бак", "tanque cheio", "tanque lleno"}))))
        row.Flag(u"#partial");
    row.Extra("fuel", ColumnOf(h, {"fuel", "топливо", "combustível", "combustible"}));
    row.Extra("payment", ColumnOf(h, {"payment method", "метод оплаты"}));
    row.Extra("reason", ColumnOf(h, {"reason", "тип расхода"}));
}

void ReadWork(ForeignRow& row, TableId table, const Header& h)
{
    // Serves services and expenses alike; the table passed in tells CopyPlaceDescriptionAndNotes
    // which of the two it fills.
    if (h.Has("vehicle name"))
        row.NamedVehicle("vehicle name", row.Cell("vehicle name"));
    row.Odometer(Odometer(h));
    row.Date(DateColumn(h));
    // Russian names the kind "Вид ..." and the reason "Тип расхода".
    CopyPlaceDescriptionAndNotes(
        row, table,
        ColumnOf(h, {"service location", "expense location", "название сервиса", "местный расход", "place", "location",
                     "local", "lugar"}),
        ColumnOf(h, {"type of service", "type of expense", "вид", "тип", "tipo", "description"}), Notes(h));
    row.Cost(Total(h));
    row.Extra("payment", ColumnOf(h, {"payment method", "метод оплаты"}));
    row.Extra("reason", ColumnOf(h, {"reason", "тип расхода"}));
}

const SectionRule* Rule(std::string_view name)
{
    // The table is captured by value, since the inner function is kept in a static rule long after
    // this call is over.
    const auto fixed = [](TableId table) { return [table](ForeignRow&) { return RowTable{table, {}}; }; };
    // Translated columns cannot be checked against a fixed list of names, so this asks the same
    // lookups the readers use. It returns what was not found, in English: a header with only a
    // date gives "odometer, total cost", a complete one an empty string.
    const auto missing = [](const Header& h) {
        std::string names;
        for (const auto& [found, name] : {std::pair(Odometer(h), "odometer"), std::pair(DateColumn(h), "date"),
                                          std::pair(Total(h), "total cost")}) {
            if (found.empty())
                names += (names.empty() ? "" : ", ") + std::string(name);
        }
        return names;
    };
    static const SectionRule kFuel{{fixed(TableId::Fuel), ReadRefuelling}, {}, false, missing};
    static const SectionRule kService{{fixed(TableId::Maintain), ReadWork}, {}, false, missing};
    static const SectionRule kExpense{{fixed(TableId::Expenses), ReadWork}, {}, false, missing};
    static const SectionRule kVehicle{{fixed(TableId::Vehicle),
                                       [](ForeignRow& row, TableId, const Header& h) {
                                           ListedVehicle(row, h.FirstOf({"vehicle name", "name", "nome", "nombre"}),
                                                         h.FirstOf({"license plate", "plate", "placa", "matrícula"}));
                                       }},
                                      {}};
    // Going through kMarkers lets all languages share one rule: "refuelling" and "abastecimento"
    // both lead to kFuel.
    for (const Marker& marker : kMarkers) {
        if (marker.name != name)
            continue;
        // Must come before the switch, which reads the table and may do so only where there is
        // one.
        if (!marker.table)
            return &kVehicle;
        switch (*marker.table) {
        case TableId::Fuel:
            return &kFuel;
        case TableId::Maintain:
            return &kService;
        case TableId::Expenses:
            return &kExpense;
        default:
            return nullptr;
        }
    }
    return nullptr;
}

Status Read(CsvReader& reader, const CsvRow& first, ReadingState& state)
{
    // The number of signs tells the two exports apart: "##Refuelling" is the app's, "#Vehicle" the
    // web site's.
    const bool web = !first.cells.front().starts_with("##");
    // Set before ReadSections runs, so that the escapes of the web export are accounted for from
    // the start.
    state.percent_u = web;
    state.out.format = web ? "Drivvo web export" : "Drivvo export";
    return ReadSections(reader, first, state, MarkerOf, Rule);
}

}  // namespace

const Format kDrivvoSections = {"Drivvo export", Recognises, Read};

}  // namespace vantorel::exchange
