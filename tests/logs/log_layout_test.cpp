// Every log kind's record layout and list columns against the table and
// field catalogues: records are matched by position, so one slip here would
// make a log's entries silently invisible.
#include "logs/log_kind.h"
#include "resources/resource.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

using vantorel::Describe;
using vantorel::TableDescriptor;

// A control of the entry form and the property it saves: its 1-based
// position and the most characters kept (0 for a date-time picker).
struct ControlCase {
    int control;
    int position;
    int limit;
    // Equality over all three numbers lets the test compare whole lists of controls at once, so a
    // wrong control, position or limit each fails it.
    bool operator==(const ControlCase&) const = default;
};

// GoogleTest finds this printer by argument-dependent lookup, so it has to stay in the same
// namespace as ControlCase. Without it a failed comparison would print the raw bytes of each
// entry.
void PrintTo(const ControlCase& c, std::ostream* out)
{
    *out << "{control " << c.control << ", position " << c.position << ", limit " << c.limit << "}";
}

// One log kind and what its descriptor must say. The name ends up in the test's name, so it must
// be unique among the kinds and made of letters and digits only.
struct KindCase {
    const char* name;
    LogKind kind;
    vantorel::TableId table;
    std::vector<ControlCase> controls;  // in position order
};

// The expected values are written out by hand, so a deliberate change to a layout has to be made
// here too. A position left out of a kind's list must come from something other than a field or a
// picker: Fuel goes from 3 to 5, so its position 4 may be neither.
const std::vector<KindCase> kKinds = {
    {"Fuel",
     LogKind::Fuel,
     vantorel::TableId::Fuel,
     {{IDC_FUEL_ODOMETER, 2, 8},
      {IDC_FUEL_AMOUNT, 3, 10},
      {IDC_FUEL_PRICE, 5, 10},
      {IDC_FUEL_TOTAL, 6, 50},
      {IDC_FUEL_VENDOR, 7, 30},
      {IDC_FUEL_NOTES, 8, 250},
      {IDC_FUEL_DATE, 10, 0}}},
    {"Repair",
     LogKind::Repair,
     vantorel::TableId::Repair,
     {{IDC_REPAIR_ODOMETER, 2, 8},
      {IDC_REPAIR_LOCATION, 3, 40},
      {IDC_REPAIR_DESCRIPTION, 4, 100},
      {IDC_REPAIR_TOTAL, 5, 50},
      {IDC_REPAIR_NOTES, 6, 250},
      {IDC_REPAIR_DATE, 8, 0}}},
    {"Maintenance",
     LogKind::Maintenance,
     vantorel::TableId::Maintain,
     {{IDC_MAINTENANCE_ODOMETER, 2, 8},
      {IDC_MAINTENANCE_LOCATION, 3, 40},
      {IDC_MAINTENANCE_DESCRIPTION, 4, 100},
      {IDC_MAINTENANCE_TOTAL, 5, 50},
      {IDC_MAINTENANCE_NOTES, 6, 250},
      {IDC_MAINTENANCE_DATE, 8, 0}}},
    {"OtherExpenses",
     LogKind::OtherExpenses,
     vantorel::TableId::Expenses,
     {{IDC_EXPENSES_ODOMETER, 2, 8},
      {IDC_EXPENSES_MERCHANT, 3, 40},
      {IDC_EXPENSES_DESCRIPTION, 4, 100},
      {IDC_EXPENSES_TOTAL, 5, 50},
      {IDC_EXPENSES_NOTES, 6, 250},
      {IDC_EXPENSES_DATE, 8, 0}}},
    {"Trip",
     LogKind::Trip,
     vantorel::TableId::Trip,
     {{IDC_TRIP_DESCRIPTION, 2, 40},
      {IDC_TRIP_START, 3, 8},
      {IDC_TRIP_END, 4, 8},
      {IDC_TRIP_TRIP_ODOMETER, 5, 8},
      {IDC_TRIP_RATE, 6, 20},
      {IDC_TRIP_DATE, 8, 0},
      {IDC_TRIP_TOTAL, 10, 50},
      {IDC_TRIP_NOTES, 12, 250},
      {IDC_TRIP_TIME, 13, 0}}},
};

// The 1-based positions whose property comes from `source`.
std::vector<int> PositionsOf(const LogKindDescriptor& log, Source source)
{
    // Collects every match, in ascending order, so comparing the result with a list of one proves
    // both where the source stands and that it stands there once. A source used twice gives two
    // positions, a missing one gives an empty list, and 0 is never returned because index 0 is
    // reported as 1.
    std::vector<int> positions;
    for (std::size_t i = 0; i < log.layout.size(); ++i)
        if (log.layout[i].source == source)
            positions.push_back(static_cast<int>(i + 1));
    return positions;
}

class LogLayout : public testing::TestWithParam<KindCase> {};

TEST_P(LogLayout, AgreesWithTheCatalogue)
{
    const LogKindDescriptor& log = DescriptorOf(GetParam().kind);
    // Fatal, because with another kind's descriptor or table every comparison below would be made
    // against the wrong catalogue entry.
    ASSERT_EQ(log.kind, GetParam().kind);
    ASSERT_EQ(log.table, GetParam().table);
    const TableDescriptor& table = Describe(log.table);

    EXPECT_EQ(log.layout.size(), table.property_count);
    EXPECT_EQ(PositionsOf(log, Source::RecordNumber), std::vector<int>{vantorel::kRecordNumberPosition});
    EXPECT_EQ(PositionsOf(log, Source::VehicleName), std::vector<int>{table.vehicle_name});
    EXPECT_EQ(PositionsOf(log, Source::VehicleKey), std::vector<int>{table.vehicle_key});
    EXPECT_EQ(PositionsOf(log, Source::DateText), std::vector<int>{table.date_text});
    EXPECT_EQ(PositionsOf(log, Source::NumberText), std::vector<int>{table.number_text});

    // Each entry is the field catalogue's property at its position: a field
    // a text with its limit, a picker a date-time.
    const std::span<const vantorel::FieldDescriptor> fields = vantorel::FieldsOf(log.table);
    // Fatal, unlike the count check above, because the loop uses the layout's index to read the
    // catalogue's fields as well.
    ASSERT_EQ(fields.size(), log.layout.size());
    for (std::size_t i = 0; i < log.layout.size(); ++i) {
        const PropertySource& property = log.layout[i];
        EXPECT_EQ(property.position, fields[i].position);
        if (property.source == Source::Field) {
            EXPECT_EQ(fields[i].type, vantorel::FieldType::Text) << "position " << i + 1;
            EXPECT_GT(property.limit, 0) << "position " << i + 1;
        }
        if (property.source == Source::Picker) {
            EXPECT_EQ(fields[i].type, vantorel::FieldType::DateTime) << "position " << i + 1;
        }
    }

    // Which control each property is saved from, and what it keeps.
    std::vector<ControlCase> controls;
    // The layout is walked in order, so the list comes out in the order of the expected one.
    // Properties from other sources are skipped, as they have no control to compare.
    for (const PropertySource& property : log.layout)
        if (property.source == Source::Field || property.source == Source::Picker)
            controls.push_back({property.control, property.position, property.limit});
    EXPECT_EQ(controls, GetParam().controls);

    // Fatal, because front() and back() below may not be called on an empty list.
    ASSERT_FALSE(log.columns.empty());
    EXPECT_EQ(log.columns.front().property, table.date_text);
    EXPECT_EQ(log.columns.back().property, table.number_text);
    EXPECT_EQ(log.columns.back().width, 0) << "the number text's column is hidden";
    for (const LogColumn& column : log.columns) {
        // Column properties are 1-based positions: 0 is refused, and the table's property count is
        // itself the last one allowed.
        EXPECT_GE(column.property, 1);
        EXPECT_LE(column.property, table.property_count);
    }
}

// Makes one test per kind, named after it, such as Kinds/LogLayout.AgreesWithTheCatalogue/Fuel, so
// a failure tells at once which log is wrong.
INSTANTIATE_TEST_SUITE_P(Kinds, LogLayout, testing::ValuesIn(kKinds),
                         [](const testing::TestParamInfo<KindCase>& info) { return info.param.name; });

}  // namespace
