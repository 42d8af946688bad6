/*
 * Expands a sparse draft into a complete record. BuildRecord walks the table's positions in order
 * and gives each exactly one value, taken from the record number, the vehicle, the draft or a
 * default. The small lookups above it tell what kind of property a position holds. VehicleFromName
 * and VehicleFromDisplayName make vehicle drafts that set only name and plate, and leave the rest
 * to those same defaults.
 */
#include "exchange/records.h"

#include "exchange/columns.h"

namespace vantorel::exchange {
namespace {

// Null when no column of the table sits at `position`, so callers test the result before they read
// its field.
const Column* ColumnAt(TableId table, std::uint16_t position)
{
    for (const Column& column : ColumnsOf(table).columns) {
        if (PositionOf(table, column) == position)
            return &column;
    }
    return nullptr;
}

// The date-time the date text is made from: the table's first.
std::uint16_t DatePosition(TableId table)
{
    for (const Column& column : ColumnsOf(table).columns) {
        if (column.field == Field::DateTime)
            return column.position;
    }
    // 0 is no property's position, as BuildRecord counts from 1, but it is still used as an index
    // into the draft's times.
    return 0;
}

bool IsNumber(TableId table, std::uint16_t position)
{
    for (const FieldDescriptor& field : FieldsOf(table)) {
        if (field.position == position)
            return field.type == FieldType::Number;
    }
    // A position with no descriptor is not a number either, so BuildRecord writes it as text.
    return false;
}

std::u16string TextOf(const Draft& draft, std::uint16_t position)
{
    const std::optional<std::u16string>& text = draft.texts[position];
    return text ? *text : std::u16string();
}

std::u16string Cut(std::u16string_view text, std::size_t limit)
{
    return std::u16string(text.substr(0, limit));
}

}  // namespace

Draft VehicleFromName(std::u16string_view name, std::u16string_view plate)
{
    Draft draft;
    draft.table = TableId::Vehicle;
    draft.texts[fields::vehicle::kName.position] = Cut(name, fields::vehicle::kName.limit);
    draft.texts[fields::vehicle::kPlate.position] = Cut(plate, fields::vehicle::kPlate.limit);
    return draft;
}

// Only the first separator splits: anything after it, further separators included, goes to the
// plate. Without one the whole text is the name and the plate is empty.
Draft VehicleFromDisplayName(std::u16string_view display_name)
{
    const std::size_t spaces = display_name.find(kDisplayNameSeparator);
    if (spaces == std::u16string_view::npos)
        return VehicleFromName(display_name, u"");
    return VehicleFromName(display_name.substr(0, spaces), display_name.substr(spaces + kDisplayNameSeparator.size()));
}

PropertyRecord BuildRecord(const Draft& draft, const VehicleRef& vehicle, const std::optional<RecordNumber>& number,
                           std::uint64_t now)
{
    const TableDescriptor& table = Describe(draft.table);
    const bool own_vehicle = draft.table == TableId::Vehicle;
    const std::u16string number_text = number ? RecordNumberText(*number) : std::u16string();
    PropertyRecord record;
    record.reserve(table.property_count);
    // Each pass pushes one property, so the value for position p ends up at index p - 1. The tests
    // run from the special positions to the general ones, and the first that fits wins. Without a
    // number, the two number positions fall through to the later branches.
    for (std::uint16_t position = 1; position <= table.property_count; ++position) {
        if (number && position == kRecordNumberPosition) {
            record.push_back(RecordNumberProperty(*number));
        } else if (number && position == table.number_text) {
            record.push_back(PropertyValue::Text(position, number_text));
        } else if (position == table.vehicle_name) {
            // A vehicle's own record makes its display name from the draft's name and plate; other
            // records copy the name of the vehicle they belong to.
            const std::u16string name = own_vehicle ? DisplayName(TextOf(draft, fields::vehicle::kName.position),
                                                                  TextOf(draft, fields::vehicle::kPlate.position))
                                                    : vehicle.name;
            record.push_back(PropertyValue::Text(position, name));
        } else if (position == table.vehicle_key) {
            record.push_back(PropertyValue::Text(position, vehicle.key));
        } else if (position == table.date_text) {
            // A date text set in the draft wins, even an empty one. Otherwise it is made from the
            // first date-time, or from `now` if that is unset too.
            const std::optional<std::u16string>& text = draft.texts[position];
            const std::optional<std::uint64_t>& date = draft.times[DatePosition(draft.table)];
            record.push_back(PropertyValue::Text(position, text ? *text : DateText(date.value_or(now))));
        } else if (const Column* column = ColumnAt(draft.table, position); column && column->field == Field::DateTime) {
            // A date-time left out is the record's first (a trip's time its date), else now.
            const std::optional<std::uint64_t> date = draft.times[DatePosition(draft.table)];
            record.push_back(PropertyValue::Time(position, draft.times[position].value_or(date.value_or(now))));
        } else if (IsNumber(draft.table, position)) {
            // A whole number the file does not give is 0.
            record.push_back(PropertyValue::Integer(position, draft.integers[position].value_or(0)));
        } else {
            record.push_back(PropertyValue::Text(position, TextOf(draft, position)));
        }
    }
    return record;
}

}  // namespace vantorel::exchange
