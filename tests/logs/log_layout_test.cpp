// Every log kind's record layout and list columns against the table and
// field catalogues: records are matched by position, so one slip here would
// make a log's entries silently invisible.
#include "logs/log_kind.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

using vantorel::Describe;
using vantorel::TableDescriptor;

struct KindCase {
    const char* name;
    LogKind kind;
    vantorel::TableId table;
};

const std::vector<KindCase> kKinds = {
    {"Fuel", LogKind::Fuel, vantorel::TableId::Fuel},
    {"Repair", LogKind::Repair, vantorel::TableId::Repair},
    {"Maintenance", LogKind::Maintenance, vantorel::TableId::Maintain},
    {"OtherExpenses", LogKind::OtherExpenses, vantorel::TableId::Expenses},
    {"Trip", LogKind::Trip, vantorel::TableId::Trip},
};

// The 1-based positions whose property comes from `source`.
std::vector<int> PositionsOf(const LogKindDescriptor& log, Source source)
{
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
    ASSERT_EQ(fields.size(), log.layout.size());
    for (std::size_t i = 0; i < log.layout.size(); ++i) {
        const PropertySource& property = log.layout[i];
        EXPECT_EQ(property.position, fields[i].position);
        EXPECT_EQ(property.limit, fields[i].limit) << "position " << i + 1;
        if (property.source == Source::Field) {
            EXPECT_EQ(fields[i].type, vantorel::FieldType::Text) << "position " << i + 1;
            EXPECT_GT(property.limit, 0) << "position " << i + 1;
        }
        if (property.source == Source::Picker) {
            EXPECT_EQ(fields[i].type, vantorel::FieldType::DateTime) << "position " << i + 1;
        }
    }

    ASSERT_FALSE(log.columns.empty());
    EXPECT_EQ(log.columns.front().property, table.date_text);
    EXPECT_EQ(log.columns.back().property, table.number_text);
    EXPECT_EQ(log.columns.back().width, 0) << "the number text's column is hidden";
    for (const LogColumn& column : log.columns) {
        EXPECT_GE(column.property, 1);
        EXPECT_LE(column.property, table.property_count);
    }
}

INSTANTIATE_TEST_SUITE_P(Kinds, LogLayout, testing::ValuesIn(kKinds),
                         [](const testing::TestParamInfo<KindCase>& info) { return info.param.name; });

}  // namespace
