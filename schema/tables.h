// The table catalogue: the seven tables of the program's store, each with its
// name, its number of properties, where its numbers start and where its
// records carry the vehicle's name and key, the date text and the number
// text; and beside them the tables of our own, which keep what the seven
// cannot say. Plain data: no SQLite, no Qt.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace vantorel {

// The seven first, in catalogue order; then the tables of our own.
enum class TableId : std::uint8_t { Vehicle, Fuel, Repair, Maintain, Expenses, Trip, Keydates, ExpiryFlags, Reminders };
inline constexpr std::size_t kTableCount = 7;
inline constexpr std::size_t kOwnTableCount = 2;
inline constexpr std::size_t kAllTableCount = kTableCount + kOwnTableCount;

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

// The tables of our own, which the device's store does not have: each is
// created when a record is first written to it (a store that never needed
// one holds the seven alone), carries the vehicle's name and key as the seven
// do, and is reached by a vehicle's delete and rename after the seven.
inline constexpr std::array<TableDescriptor, kOwnTableCount> kOwnTableCatalogue{{
    {TableId::ExpiryFlags, u"Vantorel_ExpiryFlags", 4, std::nullopt, 3, 4, 0, 0},
    {TableId::Reminders, u"Vantorel_Reminders", 11, 0, 10, 11, 0, 0},
}};

constexpr bool IsOwnTable(TableId table) { return static_cast<std::size_t>(table) >= kTableCount; }

constexpr const TableDescriptor& Describe(TableId table) {
    const auto index = static_cast<std::size_t>(table);
    return index < kTableCount ? kTableCatalogue[index] : kOwnTableCatalogue[index - kTableCount];
}

// Every numbered record carries its number in the 32-bit integer property at
// this position.
inline constexpr std::uint16_t kRecordNumberPosition = 1;

}  // namespace vantorel
