// The columns of our CSV files, one list per table: the header a column
// carries, the property it holds and the most characters the form keeps.
//
// The table catalogue (schema/tables.h) places the number, the vehicle's
// display name and key, the date text and the number text; the field
// catalogue (schema/fields.h) every other property, with the limits of
// the fields the screens type the texts into and the texts a choice or a tag
// may hold. These lists say which of them a file carries, under which header.
// Import and export both work from here, so a file written is a file read.
#pragma once

#include "schema/fields.h"
#include "schema/logs.h"
#include "store/record_store.h"

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

namespace vantorel::exchange {

enum class Field : std::uint8_t {
    Number,       // the record number at position 1; a new one is given on import
    VehicleName,  // the vehicle's display name, where the catalogue puts it
    VehicleKey,   // the vehicle's key, where the catalogue puts it
    DateText,     // the date as "MM/dd/yyyy", where the catalogue puts it
    Text,         // a typed text, at most `limit` characters
    Choice,       // one of `choices`, as the form's selector or radio buttons store it
    Tag,          // a key date's tag: empty, or `choices[0]` when the date is set
    DateTime,     // a date-time, written as ISO 8601
    Integer,      // a whole number from 0 to `most`, written in plain digits
};

struct Column {
    std::string_view header;
    Field field;
    std::uint16_t position = 0;  // Text, Choice, Tag, DateTime; the others come from the catalogue
    std::uint16_t limit = 0;     // Text
    std::array<std::u16string_view, 2> choices{};
    std::int32_t most = 0;  // Integer
};

struct TableColumns {
    TableId table;
    std::string_view file;      // the file an export writes: "fuel.csv"
    std::string_view singular;  // how a summary counts its records: "fuel entry"
    std::string_view plural;    // and "fuel entries"
    std::span<const Column> columns;
};

// In catalogue order, the seven and then the tables of our own.
const std::array<TableColumns, kAllTableCount>& AllTableColumns();
const TableColumns& ColumnsOf(TableId table);

// The position a column's property stands at in its table's records.
std::uint16_t PositionOf(TableId table, const Column& column);

// The column with this header; null when the table has none.
const Column* FindColumn(TableId table, std::string_view header);

}  // namespace vantorel::exchange
