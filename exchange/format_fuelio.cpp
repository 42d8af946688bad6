// Fuelio's backup: sections marked by a quoted line alone ("## Vehicle",
// "## Log", "## CostCategories", "## Costs", "## FavStations", ...), each
// with its header, every cell quoted. The units stand in the Log's column
// names ("Odo (km)", "Fuel (litres)"); the file is one vehicle's. A cost
// that reminds again and again is also a reminder of ours.
#include "exchange/formats.h"
#include "exchange/text.h"
#include "rules/reminders.h"

#include <charconv>
#include <chrono>
#include <cmath>

namespace vantorel::exchange {
namespace {

namespace reminder_at = fields::reminder;

// A whole number of a reminder's cell ("15000", "133900.0"); none for an
// empty cell, 0, a number out of all bounds or what is no number.
std::optional<long long> WholeCell(std::string_view cell)
{
    double value = 0;
    const auto [end, error] = std::from_chars(cell.data(), cell.data() + cell.size(), value);
    // Past 2^53 a double holds no whole numbers apart, nor does a reminder need one.
    if (error != std::errc() || end != cell.data() + cell.size() || !(value > 0) || !(value < 9007199254740992.0))
        return std::nullopt;
    return std::llround(value);
}

// A reminder's day, "2025-01-20"; none for an empty cell and for the
// 2011-01-01 Fuelio writes where a cost has no date to remind on.
std::optional<Day> RemindDay(std::string_view cell)
{
    int year = 0;
    unsigned month = 0, day = 0;
    if (cell.size() < 10 || cell[4] != '-' || cell[7] != '-')
        return std::nullopt;
    const auto read = [&](std::size_t from, std::size_t count, auto& value) {
        const auto [end, error] = std::from_chars(cell.data() + from, cell.data() + from + count, value);
        return error == std::errc() && end == cell.data() + from + count;
    };
    if (!read(0, 4, year) || !read(5, 2, month) || !read(8, 2, day))
        return std::nullopt;
    const std::chrono::year_month_day date{std::chrono::year{year} / month / day};
    if (!date.ok() || (year == 2011 && month == 1 && day == 1))
        return std::nullopt;
    return Day{date};
}

// A cost that reminds (RemindOdo, RemindDate) and repeats (RepeatOdo,
// RepeatMonths) is one of our reminders too: what its title says, last done
// one repeat before it is next due, by distance and by months alike; where
// it reminds by one only, the other counts from the cost itself. A cost that
// reminds once, without repeating, has no place among reminders that
// repeat: told as a warning.
void ReminderOfCost(ForeignRow& row)
{
    const std::optional<long long> remindOdo = WholeCell(row.Cell("remindodo"));
    const std::optional<Day> remindDay = RemindDay(row.Cell("reminddate"));
    if (!remindOdo && !remindDay)
        return;
    std::optional<long long> repeatOdo = WholeCell(row.Cell("repeatodo"));
    std::optional<long long> repeatMonths = WholeCell(row.Cell("repeatmonths"));
    if (!remindOdo)
        repeatOdo.reset();
    if (!remindDay)
        repeatMonths.reset();
    const std::string title(row.Cell("costtitle"));
    ReadingState& state = row.state();
    const std::size_t line = row.csv().line;
    if (!repeatOdo && !repeatMonths) {
        state.Warn(line, "the reminder of " + Quoted(title) +
                             " does not repeat, and is not brought in: Vantorel's reminders repeat every so "
                             "many distance units or months");
        return;
    }
    if ((repeatOdo && *repeatOdo > reminder_at::kMostDistance) || (repeatMonths && *repeatMonths > kMostMonths)) {
        state.Warn(line, "the reminder of " + Quoted(title) + " repeats further apart than " +
                             std::to_string(reminder_at::kMostDistance) + " or " + std::to_string(kMostMonths) +
                             " months, and is not brought in");
        return;
    }
    std::u16string what(row.TextAt("Description"));
    if (what.size() > reminder_at::kWhat.limit) {
        what.resize(reminder_at::kWhat.limit);
        if (what.back() >= 0xD800 && what.back() <= 0xDBFF)
            what.pop_back();
        state.Warn(line, "the reminder's what cut to " + std::to_string(reminder_at::kWhat.limit) + " characters");
    }
    if (what.empty())
        return;

    Draft draft;
    draft.table = TableId::Reminders;
    draft.texts[reminder_at::kWhat.position] = what;
    draft.texts[reminder_at::kDoneBy.position] = u"";
    draft.texts[reminder_at::kNotes.position] = u"";
    draft.integers[reminder_at::kEveryDistance.position] = static_cast<std::int32_t>(repeatOdo.value_or(0));
    draft.integers[reminder_at::kEveryMonths.position] = static_cast<std::int32_t>(repeatMonths.value_or(0));
    // The cost's own odometer and day where the reminder does not go by them.
    long long lastOdometer = WholeCell(row.Cell("odo")).value_or(0);
    if (repeatOdo)
        lastOdometer = std::max(0LL, *remindOdo - *repeatOdo);
    draft.integers[reminder_at::kLastOdometer.position] =
        static_cast<std::int32_t>(std::min<long long>(lastOdometer, reminder_at::kMostDistance));
    std::optional<std::uint64_t> lastDone = row.draft().times[fields::cost::kDate.position];
    if (repeatMonths) {
        const std::chrono::year_month_day back{AddMonths(*remindDay, -static_cast<int>(*repeatMonths))};
        lastDone = TicksOf(static_cast<int>(back.year()), static_cast<int>(static_cast<unsigned>(back.month())),
                           static_cast<int>(static_cast<unsigned>(back.day())));
    }
    if (!lastDone)
        return;  // the cost itself is refused for its date
    draft.times[reminder_at::kLastDone.position] = *lastDone;
    draft.integers[reminder_at::kEntriesSeen.position] = 0;
    row.Follow(std::move(draft));
}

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
                                         ReminderOfCost(row);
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
