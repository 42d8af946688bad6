// Moving reminders on in a store: which entry of which log moves one, which
// entries it has already seen, what is written back and what is left as it
// was stored; and a reading that moves them in memory alone.
#include "report/reminder_records.h"
#include "report/vehicle_records.h"
#include "store/dump.h"
#include "store/record_store.h"
#include "tests/store/store_test_support.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace vantorel::report {
namespace {

using vantorel::testing::OpenStore;
using vantorel::testing::TempFolder;

// A cost entry of the Car, as a dump line of its log.
struct Entry {
    // Store compares this text with its three table names by content; a name outside them matches
    // none, and the entry silently stays out of the dump.
    const char* table;  // "Tarrowvindle_Maintain", ...
    // Written twice by EntryLine, as the integer of property 1 and as the text of property 7; the
    // expected `by` names it again, as in "Maintenance 7001".
    int number;
    const char* day;  // "2026-05-01"
    // Empty stands for an entry without a reading; the reminder's odometer then comes from another
    // entry, as the 43000 of the tyres on 2026-04-01.
    const char* odometer;
    const char* description;
};

// The texts go into the JSON unescaped, so a quote or a backslash in a description would break the
// line. Properties 10 and 11 tie the entry to the Car: they must equal the pair the reminder
// carries and the test looks up, both spaces in "Car  R 1" included.
std::string EntryLine(const Entry& e)
{
    return std::string(R"({"props":[[1,"i4",)") + std::to_string(e.number) + R"(],[2,"text",")" + e.odometer +
           R"("],[3,"text",""],[4,"text",")" + e.description + R"("],[5,"text","10"],[6,"text",""],[7,"text",")" +
           std::to_string(e.number) + R"("],[8,"filetime",")" + e.day + R"(T12:00:00.0000000"],[9,"text",""],)" +
           R"([10,"text","Car  R 1"],[11,"text","1"]]})" + "\n";
}

// The Car, its entries, and its one reminder: "Oil change" every 5000 km or
// 12 months, last done on 2026-01-10 at 40000, having seen `seen`.
std::string Store(const std::vector<Entry>& entries, int seen)
{
    std::string dump = "{\"format\":\"vantorel-store\",\"version\":1}\n{\"table\":\"Tarrowvindle_Vehicle\"}\n"
                       R"({"props":[[1,"i4",1],[2,"text","Car"],[3,"text","R 1"],[4,"text",""],[5,"text",""],)"
                       R"([6,"text",""],[7,"text",""],[8,"text",""],[9,"text",""],[10,"text","1"],)"
                       R"([11,"filetime","2020-01-01T10:15:02.4070000"],[12,"filetime","2020-01-01T10:15:02.4070000"],)"
                       R"([13,"text","Car  R 1"]]})"
                       "\n";
    // A table's line comes before its records, so the entries are sorted under their tables here,
    // keeping their given order within one. A log without entries still gets its line.
    for (const char* table : {"Tarrowvindle_Repair", "Tarrowvindle_Maintain", "Tarrowvindle_Expenses"}) {
        dump += std::string("{\"table\":\"") + table + "\"}\n";
        for (const Entry& e : entries)
            if (std::string(e.table) == table)
                dump += EntryLine(e);
    }
    dump += "{\"table\":\"Vantorel_Reminders\"}\n";
    // The values the unmoved cases expect back start here: 2026-01-10 in property 5, 40000 in 6
    // and an empty done-by text in 7. The notes in 9 are there to show that moving on leaves them
    // alone.
    dump += R"({"props":[[1,"i4",1],[2,"text","Oil change"],[3,"i4",5000],[4,"i4",12],)"
            R"([5,"filetime","2026-01-10T00:00:00.0000000"],[6,"i4",40000],[7,"text",""],[8,"i4",)" +
            std::to_string(seen) + R"(],[9,"text","synthetic"],[10,"text","Car  R 1"],[11,"text","1"]]})" + "\n";
    return dump;
}

constexpr const char* kMaintain = "Tarrowvindle_Maintain";
constexpr const char* kRepair = "Tarrowvindle_Repair";
constexpr const char* kExpenses = "Tarrowvindle_Expenses";

struct MoveCase {
    const char* name;
    std::vector<Entry> entries;
    int seen;
    // Counts reminders, not entries: with one reminder in the store it is 0 or 1, even where two
    // entries hold the words.
    std::size_t moved;
    // After: last done, odometer, done by.
    const char* day;
    int odometer;
    const char* by;
};

TEST(MovingOn, TheLatestNewEntryOfTheWorkLogsHoldingTheWordsMovesItOn)
{
    const MoveCase kCases[] = {
        {"a maintenance entry",
         {{kMaintain, 7001, "2026-05-01", "44800", "Engine oil change + filter"}},
         0,
         1,
         "2026-05-01",
         44800,
         "Maintenance 7001"},
        {"a repair too",
         {{kRepair, 4001, "2026-05-01", "44800", "OIL CHANGE"}},
         0,
         1,
         "2026-05-01",
         44800,
         "Repair 4001"},
        {"not another expense",
         {{kExpenses, 10001, "2026-05-01", "44800", "Oil change"}},
         0,
         0,
         "2026-01-10",
         40000,
         ""},
        {"of two, the later by day",
         {{kMaintain, 7001, "2026-06-01", "45500", "Oil change"},
          {kMaintain, 7002, "2026-03-01", "42000", "Oil change"}},
         0,
         1,
         "2026-06-01",
         45500,
         "Maintenance 7001"},
        {"without an odometer: the highest reading up to its day",
         {{kRepair, 4001, "2026-04-01", "43000", "Tyres"}, {kMaintain, 7001, "2026-05-01", "", "Oil change"}},
         0,
         1,
         "2026-05-01",
         43000,
         "Maintenance 7001"},
        {"not before the last done",
         {{kMaintain, 7001, "2026-01-05", "39000", "Oil change"}},
         0,
         0,
         "2026-01-10",
         40000,
         ""},
        {"not an entry dated after today: work planned, not done",
         {{kMaintain, 7001, "2026-05-01", "44800", "Oil change"}, {kMaintain, 7002, "2026-07-01", "", "Oil change"}},
         0,
         1,
         "2026-05-01",
         44800,
         "Maintenance 7001"},
        {"not words that do not stand together",
         {{kMaintain, 7001, "2026-05-01", "44800", "Change oil"}},
         0,
         0,
         "2026-01-10",
         40000,
         ""},
        // The entries' record identifiers are the store's; none reaches this.
        {"not an entry seen already: the user's undo stands",
         {{kMaintain, 7001, "2026-05-01", "44800", "Oil change"}},
         1'000'000,
         0,
         "2026-01-10",
         40000,
         ""},
    };
    for (const MoveCase& c : kCases) {
        SCOPED_TRACE(c.name);
        // A fresh folder for each case, so no entry or seen mark carries over. Declared before the
        // store, it is destroyed after it.
        TempFolder folder;
        std::optional<ObjectStore> store = OpenStore(folder / "store.db");
        ASSERT_TRUE(store);
        std::istringstream dump(Store(c.entries, c.seen));
        ASSERT_TRUE(RestoreStore(*store, dump).ok());

        // Today is fixed, so the cases hold whenever they run: 2026-06-15 lies after the entry of
        // 2026-06-01, which may move the reminder, and before the one of 2026-07-01, which may
        // not.
        Result<std::size_t> moved = MoveOnReminders(*store, QDate(2026, 6, 15));
        ASSERT_TRUE(moved.ok()) << moved.message();
        EXPECT_EQ(*moved, c.moved);
        // Reads the reminder back from the store, so the checks below see what was written and not
        // just the count MoveOnReminders returns.
        RecordStore records(store->Share());
        const std::vector<PropertyRecord> stored =
            records.FindRecords(TableId::Reminders, RecordMatch::Vehicle({u"Car  R 1", u"1"}));
        // Still one record: moving on changes the reminder and adds none. The assertion also
        // guards stored[0] below.
        ASSERT_EQ(stored.size(), 1u);
        const Reminder reminder = ReadReminder(stored[0]);
        EXPECT_EQ(reminder.last_done, QDate::fromString(QString::fromLatin1(c.day), Qt::ISODate));
        EXPECT_EQ(reminder.last_odometer, c.odometer);
        EXPECT_EQ(QString::fromStdU16String(reminder.done_by), QString::fromLatin1(c.by));
        EXPECT_EQ(reminder.notes, u"synthetic");
        // The record identifiers are given by the store, so a moved reminder's mark is checked
        // just for being above 0. Where nothing moved it must be as stored, even when an entry was
        // looked at and passed over, like the expense.
        if (c.moved > 0)
            EXPECT_GT(reminder.entries_seen, 0);
        else
            EXPECT_EQ(reminder.entries_seen, c.seen);
        // Read again, it does not move on by the same entry.
        Result<std::size_t> again = MoveOnReminders(*store, QDate(2026, 6, 15));
        ASSERT_TRUE(again.ok());
        EXPECT_EQ(*again, 0u);
    }
}

TEST(MovingOn, AReadingMovesThemInMemoryAndWritesNothing)
{
    TempFolder folder;
    std::optional<ObjectStore> store = OpenStore(folder / "store.db");
    ASSERT_TRUE(store);
    std::istringstream dump(Store({{kMaintain, 7001, "2026-05-01", "44800", "Oil change"}}, 0));
    ASSERT_TRUE(RestoreStore(*store, dump).ok());
    // The whole store as text; comparing it at the end catches a write to any record, not to the
    // reminder's alone.
    const std::string before = vantorel::testing::Dump(*store);
    {
        // The block ends the reader, and with it the reference `shown` into its vehicles, before
        // the store is dumped again.
        Result<StoreReader> reader = StoreReader::Open(store->Share());
        ASSERT_TRUE(reader.ok());
        ASSERT_TRUE(FigureReminders(*reader, QDate(2026, 6, 15), DistanceUnit::Kilometers).ok());
        const ReminderShown& shown = reader->vehicles().at(0).reminders.at(0);
        EXPECT_TRUE(shown.moved_on);
        // 44800 + 5000 km, or 2026-05-01 + 12 months; the one reading gives no projection.
        EXPECT_EQ(shown.text, "at 49800 km or 2027-05-01, whichever first");
        EXPECT_EQ(shown.done, "done on 2026-05-01 at 44800 km (Maintenance 7001)");
    }
    EXPECT_EQ(vantorel::testing::Dump(*store), before);
}

}  // namespace
}  // namespace vantorel::report
