// The store's dump: its exact text, the round trip, and restoring refused.
#include "tests/store/store_test_support.h"

#include "store/dump.h"

#include <gtest/gtest.h>

#include <limits>
#include <sstream>
#include <string>

namespace vantorel {
namespace {

using testing::Dump;
using testing::OpenStore;
using testing::TempFolder;

// Wraps the text in a stream so that a test can restore a literal. The status goes back unchecked,
// since several tests expect a refusal and look at its message.
Status Restore(ObjectStore& store, const std::string& text) {
    std::istringstream in(text);
    return RestoreStore(store, in);
}

// Adds one record to a table the caller has already created: the open goes by name, with the id
// left at 0, and record id 0 in the write asks for a new record. A failed ASSERT here ends only
// this helper, not the test that called it.
void AddRecord(ObjectStore& store, std::u16string_view table, const PropertyRecord& record) {
    CEOID id = 0;
    DatabaseHandle handle = CeOpenDatabase(store, id, table);
    ASSERT_TRUE(CeWriteRecordProps(handle, 0, record).ok());
}

// Ticks are units of 100 ns counted from the start of 1601, so the text needs seven fraction
// digits to lose nothing: one tick past midnight ends in .0000001. The cases are tick 0, an
// ordinary time, a leap day in a century year and the largest 64-bit count.
TEST(FileTimeText, FormatsAndParsesTicksAsWallClockTime) {
    struct Case {
        std::uint64_t ticks;
        const char* text;
    };
    const Case cases[] = {
        {0, "1601-01-01T00:00:00.0000000"},
        {126990363000000000, "2003-06-02T14:05:00.0000000"},
        {125962560000000001, "2000-02-29T00:00:00.0000001"},
        {std::numeric_limits<std::uint64_t>::max(), "60056-05-28T05:36:10.9551615"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FormatFileTime(c.ticks), c.text);
        EXPECT_EQ(ParseFileTime(c.text), c.ticks) << c.text;
    }
    // Each text breaks one rule: a 29 February outside a leap year, a moment before tick 0, a
    // missing fraction, an unpadded month, a year padded to five digits, hour 24, a space for the
    // T, a trailing space, one tick more than 64 bits hold, and nothing at all. A five-digit year
    // is refused only for its leading zero; year 60056 parses above.
    const char* const bad_texts[] = {
        "2001-02-29T00:00:00.0000000",  "1600-12-31T23:59:59.9999999",
        "2003-06-02T14:05:00",          "2003-6-02T14:05:00.0000000",
        "02003-06-02T14:05:00.0000000", "2003-06-02T24:00:00.0000000",
        "2003-06-02 14:05:00.0000000",  "2003-06-02T14:05:00.0000000 ",
        "60056-05-28T05:36:10.9551616", "",
    };
    for (const char* bad : bad_texts) {
        EXPECT_EQ(ParseFileTime(bad), std::nullopt) << bad;
    }
}

TEST(Dump, WritesOneLineAValueInStoredOrder) {
    TempFolder folder;
    std::optional<ObjectStore> store = OpenStore(folder / "store.db");
    ASSERT_TRUE(store.has_value());
    // The names run against the alphabet so that the expected text shows tables in the order they
    // were created. B_first gets no record and must still have its line.
    ASSERT_TRUE(CeCreateDatabase(*store, u"B_first").ok());
    ASSERT_TRUE(CeCreateDatabase(*store, u"A_second").ok());
    AddRecord(*store, u"A_second",
              {PropertyValue::Integer(1, -5), PropertyValue::Text(2, u"a\"b\\c\n\x01\xD800\u00E9"),
               PropertyValue::Time(11, 0)});
    AddRecord(*store, u"A_second", {});
    // A raw literal takes \x as plain characters, so the two bytes of the é stand in an ordinary
    // literal between two raw ones.
    EXPECT_EQ(Dump(*store), R"({"format":"vantorel-store","version":1}
{"table":"B_first"}
{"table":"A_second"}
{"props":[[1,"i4",-5],[2,"text","a\"b\\c\n\u0001\uD800)"
                            "\xC3\xA9"
                            R"("],[11,"filetime","1601-01-01T00:00:00.0000000"]]}
{"props":[]}
)");
}

TEST(Dump, RoundTripsEveryTextExactly) {
    const std::u16string texts[] = {
        u"",
        u"plain",
        u"quote \" backslash \\ slash /",
        u"controls \x01\x08\t\n\x0B\x0C\r\x1F\x7F",
        u"lone high \xD800 lone low \xDC00 reversed \xDC00\xD800 high at end \xDBFF",
        u"pair \U0001F697 and BMP \u00E9\u4E2D\uFFFF",
    };
    TempFolder folder;
    std::optional<ObjectStore> store = OpenStore(folder / "store.db");
    ASSERT_TRUE(store.has_value());
    // The table's name needs escaping as well, so names and values both make the round trip.
    ASSERT_TRUE(CeCreateDatabase(*store, u"T \xD800\"name\"").ok());
    ASSERT_TRUE(CeCreateDatabase(*store, u"Empty").ok());
    PropertyRecord record;
    // The texts take ids 1 to 6; then come 0, 65535 and 7. The ids are out of order on purpose:
    // the record must come back in stored order, with both ends of the id range intact.
    std::uint16_t id = 1;
    for (const std::u16string& text : texts) record.push_back(PropertyValue::Text(id++, text));
    record.push_back(PropertyValue::Integer(0, std::numeric_limits<std::int32_t>::min()));
    record.push_back(PropertyValue::Integer(0xFFFF, std::numeric_limits<std::int32_t>::max()));
    // The last moment a date can be: the pickers' last day.
    record.push_back(PropertyValue::Time(7, *ParseFileTime("9999-12-31T23:59:59.9999999")));
    AddRecord(*store, u"T \xD800\"name\"", record);
    AddRecord(*store, u"T \xD800\"name\"", {PropertyValue::Text(1, u"second")});
    const std::string dumped = Dump(*store);

    std::optional<ObjectStore> restored = OpenStore(folder / "restored.db");
    ASSERT_TRUE(restored.has_value());
    const Status done = Restore(*restored, dumped);
    ASSERT_TRUE(done.ok()) << done.message();
    EXPECT_EQ(Dump(*restored), dumped);

    // Equal dumps alone would not show a mistake made the same way in both, so the first record is
    // also read back and compared value by value.
    CEOID table = 0;
    DatabaseHandle handle = CeOpenDatabase(*restored, table, u"T \xD800\"name\"");
    PropertyRecord read;
    ASSERT_NE(CeReadRecordProps(handle, read), 0u);
    EXPECT_EQ(read, record);
}

// A table already in the store is no clash as long as the store holds no records: Kept takes the
// dump's record and New is created after it. Only a table named twice within one dump is refused,
// as the next test shows.
TEST(Dump, RestoresIntoExistingEmptyTables) {
    TempFolder folder;
    std::optional<ObjectStore> store = OpenStore(folder / "store.db");
    ASSERT_TRUE(store.has_value());
    ASSERT_TRUE(CeCreateDatabase(*store, u"Kept").ok());
    const Status done = Restore(*store, R"({"format":"vantorel-store","version":1}
{"table":"Kept"}
{"props":[[1,"i4",7]]}
{"table":"New"}
)");
    ASSERT_TRUE(done.ok()) << done.message();
    EXPECT_EQ(Dump(*store), R"({"format":"vantorel-store","version":1}
{"table":"Kept"}
{"props":[[1,"i4",7]]}
{"table":"New"}
)");
}

TEST(Dump, BadInputNamesItsLineAndChangesNothing) {
    const std::string header = R"({"format":"vantorel-store","version":1})";
    struct Case {
        const char* name;
        std::string text;
        const char* expected;  // the start of the message
    };
    const Case cases[] = {
        {"empty input", "", "line 1: "},
        {"not the header", R"({"table":"T"})", "line 1: "},
        {"a newer dump", R"({"format":"vantorel-store","version":2})", "line 1: "},
        {"an extra header member", R"({"format":"vantorel-store","version":1,"x":1})", "line 1: "},
        {"a record before any table", header + "\n" + R"({"props":[]})", "line 2: "},
        {"an unclosed string", header + "\n{\"table\":\"T\"}\n{\"props\":[[1,\"text\",\"abc]]}", "line 3: "},
        {"an unknown type", header + "\n{\"table\":\"T\"}\n{\"props\":[[1,\"i8\",1]]}", "line 3: "},
        {"an integer out of range", header + "\n{\"table\":\"T\"}\n{\"props\":[[1,\"i4\",2147483648]]}", "line 3: "},
        {"an id out of range", header + "\n{\"table\":\"T\"}\n{\"props\":[[65536,\"i4\",1]]}", "line 3: "},
        {"a fraction", header + "\n{\"table\":\"T\"}\n{\"props\":[[1,\"i4\",1.5]]}", "line 3: "},
        {"a bad date-time",
         header + "\n{\"table\":\"T\"}\n{\"props\":[[1,\"filetime\",\"2003-02-30T00:00:00.0000000\"]]}", "line 3: "},
        {"a date past the last day the pickers offer",
         header + "\n{\"table\":\"T\"}\n{\"props\":[[1,\"filetime\",\"10000-01-01T00:00:00.0000000\"]]}", "line 3: "},
        {"a value of the wrong kind", header + "\n{\"table\":\"T\"}\n{\"props\":[[1,\"text\",5]]}", "line 3: "},
        {"a short property", header + "\n{\"table\":\"T\"}\n{\"props\":[[1,\"i4\"]]}", "line 3: "},
        {"a table twice", header + "\n{\"table\":\"T\"}\n{\"table\":\"T\"}", "line 3: "},
        {"an empty line", header + "\n{\"table\":\"T\"}\n\n{\"props\":[]}", "line 3: "},
        {"text after the value", header + "\n{\"table\":\"T\"} x", "line 2: "},
        {"invalid UTF-8", header + "\n{\"table\":\"\xC3\x28\"}", "line 2: "},
        {"an unknown escape", header + "\n{\"table\":\"\\x41\"}", "line 2: "},
        {"a raw control character", header + "\n{\"table\":\"a\tb\"}", "line 2: "},
        {"a line past 64 MiB", header + "\n{\"table\":\"" + std::string(kMaxDumpLineBytes, 'x') + "\"}", "line 2: "},
        {"a damaged record kept as its bytes",
         header + "\n{\"table\":\"T\"}\n{\"damaged\":{\"record\":7,\"bytes\":\"0100\"}}", "line 3: "},
        {"an error after good records",
         header + "\n{\"table\":\"T\"}\n{\"props\":[[1,\"i4\",1]]}\n{\"table\":\"U\"}\n{\"props\":[[1]]}", "line 5: "},
    };
    for (const Case& c : cases) {
        TempFolder folder;
        std::optional<ObjectStore> store = OpenStore(folder / "store.db");
        ASSERT_TRUE(store.has_value());
        const std::string before = Dump(*store);
        const Status done = Restore(*store, c.text);
        ASSERT_FALSE(done.ok()) << c.name;
        // Searching backwards from position 0 can match only at the start, so this asks whether
        // the message begins with the expected line number.
        EXPECT_EQ(done.message().rfind(c.expected, 0), 0u) << c.name << ": " << done.message();
        EXPECT_EQ(Dump(*store), before) << c.name;
    }
}

// Lines longer than the reader's chunk of 64 KiB, and ending at its edge,
// read whole.
TEST(Dump, LongLinesRestoreWhole) {
    const std::string header = "{\"format\":\"vantorel-store\",\"version\":1}\n";
    // A record's line has 21 bytes before its text begins. With 65,536 - 21 units the last letter
    // is byte 65,536 of the line, and with one unit fewer the closing quote is.
    for (const std::size_t units : {std::size_t{200'000}, std::size_t{65'536 - 21}, std::size_t{65'536 - 22}}) {
        TempFolder folder;
        std::optional<ObjectStore> store = OpenStore(folder / "store.db");
        ASSERT_TRUE(store.has_value());
        const std::string text =
            header + "{\"table\":\"T\"}\n{\"props\":[[1,\"text\",\"" + std::string(units, 'a') + "\"]]}\n";
        ASSERT_TRUE(Restore(*store, text).ok()) << units;
        // The input is written just as the dump writes it, final line break included, so it can
        // serve as the expected output too.
        EXPECT_EQ(Dump(*store), text) << units;
    }
}

TEST(Dump, RestoreRefusesAStoreThatHoldsRecords) {
    TempFolder folder;
    std::optional<ObjectStore> store = OpenStore(folder / "store.db");
    ASSERT_TRUE(store.has_value());
    ASSERT_TRUE(CeCreateDatabase(*store, u"T").ok());
    AddRecord(*store, u"T", {PropertyValue::Integer(1, 1)});
    const std::string before = Dump(*store);
    // The dump names only a table the store lacks, so the refusal comes from the records in T and
    // not from a clash of names. The unchanged dump shows that Other was not created either.
    const Status done = Restore(*store, R"({"format":"vantorel-store","version":1}
{"table":"Other"}
)");
    ASSERT_FALSE(done.ok());
    EXPECT_NE(done.message().find("already holds records"), std::string::npos) << done.message();
    EXPECT_EQ(Dump(*store), before);
}

}  // namespace
}  // namespace vantorel
