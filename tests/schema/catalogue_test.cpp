// The field catalogue against the table catalogue: records are matched and
// read by position, so every table's properties must each be named once,
// at positions 1 to its count, with the catalogue's identity where it puts it.
#include "schema/fields.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace vantorel {
namespace {

const FieldDescriptor* FieldAt(std::span<const FieldDescriptor> fields, std::uint16_t position) {
    for (const FieldDescriptor& field : fields)
        if (field.position == position) return &field;
    return nullptr;
}

TEST(FieldCatalogue, NamesEveryPropertyOnceWithTheCataloguesIdentity) {
    std::vector<TableDescriptor> tables(kTableCatalogue.begin(), kTableCatalogue.end());
    tables.insert(tables.end(), kOwnTableCatalogue.begin(), kOwnTableCatalogue.end());
    for (const TableDescriptor& table : tables) {
        SCOPED_TRACE(std::string(table.name.begin(), table.name.end()));
        const std::span<const FieldDescriptor> fields = FieldsOf(table.id);

        std::vector<std::uint16_t> positions;
        for (const FieldDescriptor& field : fields) positions.push_back(field.position);
        std::vector<std::uint16_t> expected(table.property_count);
        for (std::uint16_t i = 0; i < table.property_count; ++i) expected[i] = static_cast<std::uint16_t>(i + 1);
        EXPECT_EQ(positions, expected) << "each position from 1 to the count, once, in order";

        // The identity: texts where the catalogue puts them; position 1 the
        // number where the table numbers its records.
        for (std::uint16_t position : {table.vehicle_name, table.vehicle_key, table.date_text, table.number_text}) {
            if (position == 0) continue;
            const FieldDescriptor* field = FieldAt(fields, position);
            ASSERT_NE(field, nullptr) << "position " << position;
            EXPECT_EQ(field->type, FieldType::Text) << "position " << position;
        }
        const FieldDescriptor* number = FieldAt(fields, kRecordNumberPosition);
        ASSERT_NE(number, nullptr);
        // The seven's unnumbered table starts with a text; the tables of our
        // own need not.
        if (table.start_value) {
            EXPECT_EQ(number->type, FieldType::Number);
        } else if (!IsOwnTable(table.id)) {
            EXPECT_EQ(number->type, FieldType::Text);
        }
        if (table.date_text != 0) {
            EXPECT_EQ(FieldAt(fields, table.date_text)->limit, kDateTextLimit);
        }

        // Only texts have limits.
        for (const FieldDescriptor& field : fields) {
            if (field.type != FieldType::Text) {
                EXPECT_EQ(field.limit, 0) << "position " << field.position;
            }
        }
    }
}

TEST(TableCatalogue, TheTablesOfOurOwnComeAfterTheSevenUnderNamesOfTheirOwn) {
    ASSERT_EQ(kTableCatalogue.size(), 7u);
    for (std::size_t i = 0; i < kAllTableCount; ++i) {
        const TableId id = static_cast<TableId>(i);
        EXPECT_EQ(Describe(id).id, id) << "table " << i;
        EXPECT_EQ(IsOwnTable(id), i >= 7) << "table " << i;
    }
    EXPECT_EQ(Describe(TableId::ExpiryFlags).name, u"Vantorel_ExpiryFlags");
    EXPECT_EQ(Describe(TableId::Reminders).name, u"Vantorel_Reminders");
}

TEST(FieldCatalogue, KeyDateRowsEachHaveTheirOwnTag) {
    std::set<std::u16string_view> tags;
    for (const fields::keydates::Row& row : fields::keydates::kRows) {
        EXPECT_FALSE(row.tagText.empty());
        EXPECT_TRUE(tags.insert(row.tagText).second) << "a tag names one row";
        EXPECT_EQ(row.date.position, row.tag.position + 1);
    }
}

}  // namespace
}  // namespace vantorel
