// The five logs a vehicle keeps: the one list of them, and each log's table
// and names as the screens, the exchange's files and the report spell them.
// A new log is a row here; the screens, the exchange and the report follow.
// Plain data: no SQLite, no Qt. The screens' texts are UTF-16, as the screens
// keep every text; the files' and the report's are UTF-8.
#pragma once

#include "schema/tables.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace vantorel {

enum class LogKind : std::uint8_t { Fuel, Repair, Maintenance, OtherExpenses, Trip };
inline constexpr std::size_t kLogKindCount = 5;

struct LogDescriptor {
    LogKind kind;
    TableId table;
    // The vehicle's menu entry that opens the log, and the end of its list's caption.
    std::u16string_view title;
    // How the report's tables and charts name the log.
    std::string_view reportName;
    // The file an export writes, the header of its number's column, and how
    // a summary of an import or export counts its records.
    std::string_view file;
    std::string_view numberHeader;
    std::string_view singular;
    std::string_view plural;
};

// In LogKind order.
inline constexpr std::array<LogDescriptor, kLogKindCount> kLogCatalogue{{
    {LogKind::Fuel, TableId::Fuel, u"Fuel Entry", "Fuel", "fuel.csv", "Fuel entry number", "fuel entry",
     "fuel entries"},
    {LogKind::Repair, TableId::Repair, u"Repair", "Repair", "repairs.csv", "Repair number", "repair", "repairs"},
    {LogKind::Maintenance, TableId::Maintain, u"Maintenance", "Maintenance", "maintenance.csv", "Maintenance number",
     "maintenance entry", "maintenance entries"},
    {LogKind::OtherExpenses, TableId::Expenses, u"Other Expenses", "Other expenses", "expenses.csv", "Expense number",
     "expense", "expenses"},
    {LogKind::Trip, TableId::Trip, u"Trip", "Trips", "trips.csv", "Trip number", "trip", "trips"},
}};

constexpr const LogDescriptor& Describe(LogKind log) { return kLogCatalogue[static_cast<std::size_t>(log)]; }

static_assert([] {
    for (std::size_t i = 0; i < kLogCatalogue.size(); ++i)
        if (static_cast<std::size_t>(kLogCatalogue[i].kind) != i) return false;
    return true;
}());

}  // namespace vantorel
