// The table catalogue: the seven tables of the program's store, each with its
// name, its number of properties, where its numbers start and where its
// records carry the vehicle's name and key, the date text and the number
// text. Plain data: no SQLite, no Qt.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace vantorel {

enum class TableId : std::uint8_t { Vehicle, Fuel, Repair, Maintain, Expenses, Trip, Keydates };
inline constexpr std::size_t kTableCount = 7;

// One row of the table catalogue. Positions are 1-based property positions;
// every record is written with the property at position i bearing id i.
struct TableDescriptor {
    TableId id;
    std::u16string_view name;
    std::uint16_t property_count;
    // Numbers start after this value (the first record gets it plus 1); none
    // for a table whose records carry no number.
    std::optional<std::int16_t> start_value;
    std::uint16_t vehicle_name;  // the vehicle's display name
    std::uint16_t vehicle_key;   // the vehicle's key
    std::uint16_t date_text;     // 0: none
    std::uint16_t number_text;   // 0: none
};

// In creation order, which is also the order in which a vehicle is deleted.
inline constexpr std::array<TableDescriptor, kTableCount> kTableCatalogue{{
    {TableId::Vehicle, u"Tarrowvindle_Vehicle", 13, 0, 13, 10, 0, 10},
    {TableId::Fuel, u"Tarrowvindle_Fuel", 13, 1000, 12, 13, 11, 9},
    {TableId::Repair, u"Tarrowvindle_Repair", 11, 4000, 10, 11, 9, 7},
    {TableId::Maintain, u"Tarrowvindle_Maintain", 11, 7000, 10, 11, 9, 7},
    {TableId::Expenses, u"Tarrowvindle_Expenses", 11, 10000, 10, 11, 9, 7},
    {TableId::Trip, u"Tarrowvindle_Trip", 15, 16000, 14, 15, 9, 7},
    {TableId::Keydates, u"Tarrowvindle_Keydates", 12, std::nullopt, 11, 12, 0, 0},
}};

constexpr const TableDescriptor& Describe(TableId table) { return kTableCatalogue[static_cast<std::size_t>(table)]; }

// Every numbered record carries its number in the 32-bit integer property at
// this position.
inline constexpr std::uint16_t kRecordNumberPosition = 1;

}  // namespace vantorel
