// The object store's six calls, its file, and its transactions.
#include "tests/store/store_test_support.h"

#include "store/object_store.h"
#include "store/store_path.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <chrono>
#include <functional>
#include <optional>
#include <sstream>
#include <streambuf>
#include <thread>
#include <utility>
#include <vector>

namespace vantorel {
namespace {

using testing::Dump;
using testing::OpenReader;
using testing::OpenStore;
using testing::ReadBytes;
using testing::TempFolder;
using testing::WriteBytes;

// Runs the store's calls against SQLite files in temporary folders and compares what comes back
// with hand-built records. Most tests use a fixture that opens a store holding one table, and they
// add and read through short-lived handles on it. Whole-store checks take a textual dump before an
// operation and compare it with one taken after. Failure tests switch write errors on around the
// calls, and some tests open the same file through a second connection to see what was really
// committed. Tests of the file itself go round the fixture, because they need control over the
// folder, the mode bits and the bytes found on opening.
PropertyRecord Numbered(std::int32_t number) { return {PropertyValue::Integer(1, number)}; }

// Each test gets its own folder, an open store and one table named Table. A test that opens the
// same file for writing again must reset store_ first, since an open store refuses a second
// writer.
class ObjectStoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::optional<ObjectStore> opened = OpenStore(folder_ / "store.db");
        ASSERT_TRUE(opened.has_value());
        store_.emplace(std::move(*opened));
        // The identifier is kept because later opens go by it. The new table has no records, so
        // each test knows exactly what the table holds.
        Result<CEOID> created = CeCreateDatabase(*store_, u"Table");
        ASSERT_TRUE(created.ok()) << created.message();
        table_ = *created;
    }

    // table_ is nonzero after SetUp, so the table is found by identifier. Each call gives a fresh
    // handle whose scan starts at the first record.
    DatabaseHandle Open() { return CeOpenDatabase(*store_, table_, u"Table"); }

    // Identifier 0 asks the write to add a record, where any other value names one to change.
    // EXPECT is used because ASSERT needs a function returning void. A failure is therefore
    // reported and 0 returned, which is no record's identifier.
    CEOID Add(const PropertyRecord& record) {
        DatabaseHandle handle = Open();
        Result<CEOID> id = CeWriteRecordProps(handle, 0, record);
        EXPECT_TRUE(id.ok()) << id.message();
        return id.ok() ? *id : 0;
    }

    // Reads through a new handle, so the result is unaffected by how far a test's own handle has
    // got. The loop stops on identifier 0 and not on an empty record, because a record without
    // properties is valid.
    std::vector<PropertyRecord> ReadAll() {
        DatabaseHandle handle = Open();
        std::vector<PropertyRecord> records;
        PropertyRecord record;
        while (CeReadRecordProps(handle, record) != 0) records.push_back(record);
        return records;
    }

    // Members are destroyed in reverse order, so the store closes before the folder object goes.
    // Keep folder_ declared ahead of store_.
    TempFolder folder_;
    std::optional<ObjectStore> store_;
    CEOID table_ = 0;
};

TEST_F(ObjectStoreTest, CreatingGivesANewIdentifierOrZeroForAnExistingName) {
    EXPECT_NE(table_, 0u);
    // A name already taken is not an error: the result is ok and carries 0. Callers have to check
    // both the status and the value.
    Result<CEOID> again = CeCreateDatabase(*store_, u"Table");
    ASSERT_TRUE(again.ok());
    EXPECT_EQ(*again, 0u);
    Result<CEOID> other = CeCreateDatabase(*store_, u"table");  // names are case-sensitive
    ASSERT_TRUE(other.ok());
    EXPECT_NE(*other, 0u);
    EXPECT_NE(*other, table_);
}

TEST_F(ObjectStoreTest, OpensByIdentifierOrByNameStoringTheIdentifierBack) {
    Add(Numbered(7));
    // Zero means look the table up by name, and the identifier found is written back into this
    // variable.
    CEOID by_name = 0;
    DatabaseHandle named = CeOpenDatabase(*store_, by_name, u"Table");
    EXPECT_EQ(by_name, table_);
    PropertyRecord record;
    EXPECT_NE(CeReadRecordProps(named, record), 0u);
    EXPECT_EQ(record, Numbered(7));

    CEOID by_id = table_;
    // The name matches no table on purpose. With a nonzero identifier the open must succeed
    // without looking at the name.
    DatabaseHandle identified = CeOpenDatabase(*store_, by_id, u"no such name: not used");
    EXPECT_NE(CeReadRecordProps(identified, record), 0u);
    EXPECT_EQ(record, Numbered(7));
}

TEST_F(ObjectStoreTest, AFailedOpenReadsAsEmptyAndRefusesWrites) {
    struct Case {
        const char* name;
        CEOID id;
        std::u16string table;
    };
    // The second case pairs an unknown identifier with a name that does exist, so an open that
    // fell back to the name would be caught here.
    const Case cases[] = {{"unknown name", 0, u"Missing"}, {"unknown identifier", 999'999, u"Table"}};
    for (const Case& c : cases) {
        CEOID id = c.id;
        DatabaseHandle handle = CeOpenDatabase(*store_, id, c.table);
        // A failed open leaves the caller's identifier as it was: 0 stays 0 and 999999 stays
        // 999999.
        EXPECT_EQ(id, c.id) << c.name;
        // Filled beforehand, so the empty check below shows that a read finding nothing clears the
        // buffer instead of leaving old properties in it.
        PropertyRecord buffer = Numbered(1);
        EXPECT_EQ(CeReadRecordProps(handle, buffer), 0u) << c.name;
        EXPECT_TRUE(buffer.empty()) << c.name;
        EXPECT_FALSE(CeWriteRecordProps(handle, 0, Numbered(2)).ok()) << c.name;
    }
}

TEST_F(ObjectStoreTest, ReadsInOrderOfAdditionWithPropertiesAsWritten) {
    // The property numbers run 3, 1, 2 and the one-number records hold 3 and then 2, so sorting by
    // property or by value would show. The empty record in the middle must come back too, and must
    // not end the scan.
    const std::vector<PropertyRecord> written = {
        {PropertyValue::Text(3, u"c"), PropertyValue::Integer(1, 1), PropertyValue::Time(2, 42)},
        Numbered(3),
        {},
        Numbered(2),
    };
    std::vector<CEOID> ids;
    for (const PropertyRecord& record : written) ids.push_back(Add(record));
    EXPECT_EQ(ReadAll(), written);

    DatabaseHandle handle = Open();
    PropertyRecord record;
    // Each read returns the identifier the write gave, in the same order, including that of the
    // empty record.
    for (CEOID id : ids) EXPECT_EQ(CeReadRecordProps(handle, record), id);
    EXPECT_EQ(CeReadRecordProps(handle, record), 0u);
    EXPECT_EQ(CeReadRecordProps(handle, record), 0u);  // and stays at the end
}

TEST_F(ObjectStoreTest, OverwriteReplacesGivenPropertiesInPlace) {
    Add(Numbered(1));
    const CEOID middle = Add({PropertyValue::Integer(1, 2), PropertyValue::Text(2, u"old"), PropertyValue::Time(3, 9)});
    Add(Numbered(3));

    DatabaseHandle handle = Open();
    // Property 2 gets a new text, property 3 changes type from time to integer, and property 4 is
    // new. Property 1 is not mentioned and has to survive.
    const PropertyValue changes[] = {PropertyValue::Text(2, u"new"), PropertyValue::Integer(3, 30),
                                     PropertyValue::Text(4, u"added")};
    Result<CEOID> written = CeWriteRecordProps(handle, middle, changes);
    ASSERT_TRUE(written.ok()) << written.message();
    EXPECT_EQ(*written, middle);

    // Replaced properties keep their positions and the new one goes to the end. The record itself
    // stays between its neighbours, so an overwrite is not a delete followed by an add.
    const std::vector<PropertyRecord> expected = {
        Numbered(1),
        {PropertyValue::Integer(1, 2), PropertyValue::Text(2, u"new"), PropertyValue::Integer(3, 30),
         PropertyValue::Text(4, u"added")},
        Numbered(3),
    };
    EXPECT_EQ(ReadAll(), expected);
}

TEST_F(ObjectStoreTest, WritesAndDeletesOfAMissingRecordFail) {
    const CEOID id = Add(Numbered(1));
    DatabaseHandle handle = Open();
    ASSERT_TRUE(CeDeleteRecord(handle, id).ok());
    EXPECT_FALSE(CeDeleteRecord(handle, id).ok());
    // Writing to an identifier that is gone must fail rather than create a record under it. The
    // empty table below confirms that nothing was added.
    EXPECT_FALSE(CeWriteRecordProps(handle, id, Numbered(2)).ok());
    EXPECT_TRUE(ReadAll().empty());
}

TEST_F(ObjectStoreTest, IdentifiersAreNeverGivenTwice) {
    const CEOID first = Add(Numbered(1));
    DatabaseHandle handle = Open();
    ASSERT_TRUE(CeDeleteRecord(handle, first).ok());
    // The only record has just been deleted. Numbering from the largest identifier still present,
    // as a plain SQLite rowid does, could hand the same number out again, and an old identifier
    // would then point at a new record.
    const CEOID second = Add(Numbered(2));
    EXPECT_NE(first, 0u);
    EXPECT_GT(second, first);
}

// A scan that deletes or rewrites what it has just read goes on with the
// next record, each record seen once; so does one that deletes records still
// ahead of it, which it then never sees.
TEST_F(ObjectStoreTest, ChangingRecordsDuringAScanKeepsTheScanWhole) {
    // Enough records for several fetches; one transaction spares the disk
    // a sync per write.
    Result<StoreTransaction> transaction = store_->BeginTransaction();
    ASSERT_TRUE(transaction.ok());
    std::vector<CEOID> ids;
    // Record n gets the identifier at ids[n - 1], which is how record 500 is reached below as
    // ids[499].
    for (int n = 1; n <= 2600; ++n) ids.push_back(Add(Numbered(n)));
    std::vector<std::int32_t> seen;
    {
        DatabaseHandle handle = Open();
        PropertyRecord record;
        while (CEOID id = CeReadRecordProps(handle, record)) {
            // The value is taken from the record as read, before any change, so seen holds the
            // original numbers.
            const std::int32_t n = *record[0].AsInteger();
            seen.push_back(n);
            // Of each three records one is deleted, one is rewritten and one is left alone. For
            // example 3 is deleted, 4 becomes -4 and 5 stays 5.
            if (n % 3 == 0) {
                ASSERT_TRUE(CeDeleteRecord(handle, id).ok());
            } else if (n % 3 == 1) {
                // Negating the number marks the record as visited. If the scan met it again, a
                // negative number would turn up in seen.
                const PropertyValue renumbered[] = {PropertyValue::Integer(1, -n)};
                ASSERT_TRUE(CeWriteRecordProps(handle, id, renumbered).ok());
            }
            if (n == 100) {
                ASSERT_TRUE(CeDeleteRecord(handle, ids[499]).ok());  // record 500, still ahead
            }
        }
    }
    ASSERT_TRUE(transaction->Commit().ok());
    std::vector<std::int32_t> expected_seen;
    std::vector<std::int32_t> expected_left;
    for (int n = 1; n <= 2600; ++n) {
        // Record 500 was deleted at n = 100, before the scan reached it, so it belongs in neither
        // list. Since 500 % 3 is 2, it would otherwise have been left unchanged. That makes 2599
        // records seen.
        if (n == 500) continue;
        expected_seen.push_back(n);
        if (n % 3 == 1) expected_left.push_back(-n);
        if (n % 3 == 2) expected_left.push_back(n);
    }
    // Comparing the whole lists catches a skipped record, a repeated one and a wrong order alike.
    EXPECT_EQ(seen, expected_seen);
    std::vector<std::int32_t> left;
    for (const PropertyRecord& record : ReadAll()) left.push_back(*record[0].AsInteger());
    EXPECT_EQ(left, expected_left);
}

// A filtered scan hands out exactly the records that match when it reaches
// them, also when records it has stepped over, or not yet reached, change.
TEST_F(ObjectStoreTest, AFilteredScanSeesChangesMadeDuringIt) {
    Result<StoreTransaction> transaction = store_->BeginTransaction();
    ASSERT_TRUE(transaction.ok());
    auto record = [](int n, std::u16string_view owner) {
        return PropertyRecord{PropertyValue::Integer(1, n), PropertyValue::Text(2, std::u16string(owner))};
    };
    std::vector<CEOID> ids;
    // One record in ten belongs to mine, so a filtered scan passes nine others between matches:
    // 10, 20, 30 and so on up to 2600.
    for (int n = 1; n <= 2600; ++n) ids.push_back(Add(record(n, n % 10 == 0 ? u"mine" : u"other")));
    const PropertyValue mine[] = {PropertyValue::Text(2, u"mine")};
    std::vector<std::int32_t> seen;
    {
        DatabaseHandle handle = Open();
        RecordFilter filter;
        filter.texts = {{2, u"mine"}};
        // The filter is set before the first read, so it holds for the whole scan of this handle.
        // Other handles on the table are not narrowed by it.
        handle.Only(std::move(filter));
        PropertyRecord read;
        while (CEOID id = CeReadRecordProps(handle, read)) {
            const std::int32_t n = *read[0].AsInteger();
            seen.push_back(n);
            // The changes go through a second handle while the filtered scan is under way. Two
            // records start to match, one that matched is written with the same owner again, and
            // one that matched disappears.
            if (n == 10) {
                DatabaseHandle other = Open();
                ASSERT_TRUE(CeWriteRecordProps(other, ids[10], mine).ok());    // 11, just stepped over
                ASSERT_TRUE(CeWriteRecordProps(other, ids[1499], mine).ok());  // 1500 is mine already
                ASSERT_TRUE(CeWriteRecordProps(other, ids[2004], mine).ok());  // 2005, well ahead
                ASSERT_TRUE(CeDeleteRecord(other, ids[19]).ok());              // 20, mine, ahead
            }
            // Deleting each record as it is handed out lets the final count check the scan once
            // more, from what is left in the table.
            ASSERT_TRUE(CeDeleteRecord(handle, id).ok());
        }
        // Adding still works through a filtered handle. The scan is over by now, so 2601 is not in
        // seen, but the unfiltered count at the end includes it.
        ASSERT_TRUE(CeWriteRecordProps(handle, 0, record(2601, u"mine")).ok());
    }
    ASSERT_TRUE(transaction->Commit().ok());
    // Record 11 follows 10 because it matched by the time the scan got there. Record 20 was
    // deleted, so the regular steps resume at 30.
    std::vector<std::int32_t> expected{10, 11};
    for (int n = 30; n <= 2600; n += 10) {
        expected.push_back(n);
        // Record 2005 was changed to mine well ahead of the scan, and its place is between 2000
        // and 2010.
        if (n == 2000) expected.push_back(2005);
    }
    EXPECT_EQ(seen, expected);
    // Expected has 261 entries: 10, 11, the 258 tens from 30 to 2600, and 2005. So 2600 records,
    // less the deleted 20, less those 261, plus the added 2601, leaves 2339.
    EXPECT_EQ(ReadAll().size(), 2600u - 1 - expected.size() + 1);
}

TEST_F(ObjectStoreTest, ATransactionLandsWholeOrNotAtAll) {
    Add(Numbered(1));
    const std::string before = Dump(*store_);
    {
        Result<StoreTransaction> transaction = store_->BeginTransaction();
        ASSERT_TRUE(transaction.ok());
        Add(Numbered(2));
        {
            // The inner commit only hands its work to the outer transaction. When the outer one
            // ends without a commit, record 3 must vanish together with record 2.
            Result<StoreTransaction> inner = store_->BeginTransaction();
            ASSERT_TRUE(inner.ok());
            Add(Numbered(3));
            ASSERT_TRUE(inner->Commit().ok());
        }
        // Not committed: rolled back when it ends.
    }
    EXPECT_EQ(Dump(*store_), before);

    // The same write as before, now committed, shows that the earlier rollback left the store able
    // to start and finish a new transaction.
    Result<StoreTransaction> transaction = store_->BeginTransaction();
    ASSERT_TRUE(transaction.ok());
    Add(Numbered(2));
    ASSERT_TRUE(transaction->Commit().ok());
    EXPECT_EQ(ReadAll(), (std::vector<PropertyRecord>{Numbered(1), Numbered(2)}));
}

TEST_F(ObjectStoreTest, AHandleOpenAcrossARollbackSeesTheRecordsAsRolledBack) {
    Add(Numbered(1));
    // Opened before the transaction begins, so this handle outlives the rollback along with
    // anything it has read ahead.
    DatabaseHandle handle = Open();
    {
        Result<StoreTransaction> transaction = store_->BeginTransaction();
        ASSERT_TRUE(transaction.ok());
        Add(Numbered(2));
        PropertyRecord record;
        EXPECT_NE(CeReadRecordProps(handle, record), 0u);  // fetches both records
    }
    PropertyRecord record;
    // Record 2 was read ahead inside the transaction and no longer exists. The handle must notice
    // the rollback and report the end, not hand out its stale copy.
    EXPECT_EQ(CeReadRecordProps(handle, record), 0u);
}

TEST_F(ObjectStoreTest, RecordsSurviveClosingAndOpeningAgain) {
    Add({PropertyValue::Text(1, u"kept"), PropertyValue::Time(2, 126990363000000000)});
    const std::string before = Dump(*store_);
    // The first store has to be closed before the file is opened again, because its lock would
    // turn the second writer away.
    store_.reset();
    std::optional<ObjectStore> reopened = OpenStore(folder_ / "store.db");
    ASSERT_TRUE(reopened.has_value());
    EXPECT_EQ(Dump(*reopened), before);
}

// ---- Write failures --------------------------------------------------------

TEST_F(ObjectStoreTest, FailedWritesReportFailureAndChangeNothing) {
    testing::WriteFailureOff off;
    const CEOID id = Add(Numbered(1));
    const std::string before = Dump(*store_);

    // From here until the switch is turned off, writes fail as if the disk were full. Record 1 was
    // added earlier, so there is something to overwrite and delete.
    SetWriteFailure(true);
    DatabaseHandle handle = Open();
    const Result<CEOID> added = CeWriteRecordProps(handle, 0, Numbered(2));
    // ASSERT, because the message is only worth comparing if the write did fail.
    ASSERT_FALSE(added.ok());
    // The message names the file and ends in SQLite's own text for a full disk, so a user learns
    // both where and why.
    EXPECT_EQ(added.message(),
              "cannot write to the store \"" + (folder_ / "store.db").string() + "\": database or disk is full");
    EXPECT_FALSE(CeWriteRecordProps(handle, id, Numbered(3)).ok());
    EXPECT_FALSE(CeDeleteRecord(handle, id).ok());
    EXPECT_FALSE(CeCreateDatabase(*store_, u"Other").ok());
    EXPECT_EQ(Dump(*store_), before);  // reads keep working
    {
        std::optional<ObjectStore> second = OpenReader(folder_ / "store.db");  // and so does opening
        ASSERT_TRUE(second.has_value());
        EXPECT_EQ(Dump(*second), before);
    }
    SetWriteFailure(false);

    // Checked again with writes working, so a refused change that had merely been held back would
    // show up now.
    EXPECT_EQ(Dump(*store_), before);
    CloseHandle(handle);  // which kept the store, and its lock, open
    store_.reset();
    std::optional<ObjectStore> reopened = OpenStore(folder_ / "store.db");
    ASSERT_TRUE(reopened.has_value());
    EXPECT_EQ(Dump(*reopened), before);
}

// Repeats one large transaction, letting one more write through each time, until it succeeds. Each
// possible point of failure is thus met once, and after each failure the store must be exactly as
// before.
TEST_F(ObjectStoreTest, ATransactionFailingAtAnyWriteLeavesTheStoreAsBefore) {
    testing::WriteFailureOff off;
    for (int n = 1; n <= 5; ++n) Add(Numbered(n));
    const std::string before = Dump(*store_);

    int failures = 0;
    for (long long allowed = 0;; ++allowed) {
        FailWritesAfter(allowed);
        // The lambda limits the transaction's life. An early return destroys it uncommitted, and
        // this happens while writes still fail, so rolling back has to work without them.
        Status done = [&] {
            Result<StoreTransaction> transaction = store_->BeginTransaction();
            if (!transaction) return transaction.status();
            DatabaseHandle handle = Open();
            PropertyRecord record;
            while (CEOID id = CeReadRecordProps(handle, record)) {
                if (Status deleted = CeDeleteRecord(handle, id); !deleted) return deleted;
            }
            for (int n = 0; n < 300; ++n) {  // more than one page
                if (Status added = CeWriteRecordProps(handle, 0, Numbered(n)).status(); !added) return added;
            }
            return transaction->Commit();
        }();
        SetWriteFailure(false);
        // The first success means the allowance covered the whole transaction, commit included, so
        // there are no further failure points to try.
        if (done) break;
        ++failures;
        ASSERT_EQ(Dump(*store_), before) << "failing after " << allowed << " writes";
        // A separate connection sees only what was committed to the file, which the writer's own
        // view could not prove.
        std::optional<ObjectStore> other = OpenReader(folder_ / "store.db");
        ASSERT_TRUE(other.has_value());
        ASSERT_EQ(Dump(*other), before) << "on disk, failing after " << allowed << " writes";
    }
    // Guards against a failure switch that has no effect: the loop would then end in its first
    // round, having tested nothing.
    EXPECT_GT(failures, 2);
    // The successful round deleted the five original records and added 300, so exactly 300 remain.
    EXPECT_EQ(ReadAll().size(), 300u);
}

// ---- The file --------------------------------------------------------------

TEST(StoreFile, ANewStoreIsPrivateToItsUser) {
    TempFolder folder;
    const std::filesystem::path file = folder / "made/for/it/store.db";
    // The returned store is a temporary and closes at the end of this statement. The file and the
    // three missing folders above it stay behind for the checks.
    ASSERT_TRUE(OpenStore(file).has_value());
    struct stat info {};
    ASSERT_EQ(::stat(file.c_str(), &info), 0);
    // The mask keeps only the permission bits, since st_mode also holds the file type. 0600 is
    // read and write for the owner alone, and the folders need 0700 because entering a folder
    // takes the execute bit.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    for (const std::filesystem::path& made : {folder / "made", folder / "made/for", folder / "made/for/it"}) {
        ASSERT_EQ(::stat(made.c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0700u) << made;
    }
}

TEST(StoreFile, AnEmptyFileBecomesAStore) {
    TempFolder folder;
    // A file of zero length holds nothing that could be lost, so opening may turn it into a store,
    // unlike a file with foreign content.
    WriteBytes(folder / "store.db", "");
    std::optional<ObjectStore> store = OpenStore(folder / "store.db");
    ASSERT_TRUE(store.has_value());
    EXPECT_TRUE(CeCreateDatabase(*store, u"T").ok());
}

TEST(StoreFile, WritesThroughADurableLog) {
    TempFolder folder;
    std::optional<ObjectStore> store = OpenStore(folder / "store.db");
    ASSERT_TRUE(store.has_value());
    sqlite3* db = nullptr;
    // The journal mode is recorded in the database file, so a connection of its own can ask for it
    // without going through the store.
    ASSERT_EQ(sqlite3_open_v2((folder / "store.db").c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    sqlite3_stmt* statement = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db, "PRAGMA journal_mode", -1, &statement, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_step(statement), SQLITE_ROW);
    EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)), "wal");
    // The text pointer dies with the statement, so it is compared first. The statement must also
    // be finalized before the close, which SQLite refuses while one is outstanding.
    sqlite3_finalize(statement);
    sqlite3_close(db);
}

// A commit that leaves a long log is copied into the file while the store
// stays open, without the committing call waiting for it.
TEST(StoreFile, ALongLogReachesTheFileWhileTheStoreIsOpen) {
    TempFolder folder;
    const std::filesystem::path file = folder / "store.db";
    std::optional<ObjectStore> store = OpenStore(file);
    ASSERT_TRUE(store.has_value());
    Result<CEOID> table = CeCreateDatabase(*store, u"T");
    ASSERT_TRUE(table.ok());
    // Measured after the table is made, so the growth seen later comes from the records alone.
    const std::uintmax_t before = std::filesystem::file_size(file);
    {
        Result<StoreTransaction> transaction = store->BeginTransaction();
        ASSERT_TRUE(transaction.ok());
        DatabaseHandle handle = CeOpenDatabase(*store, *table, u"T");
        const PropertyValue record[] = {PropertyValue::Text(1, std::u16string(2000, u'x'))};
        for (int n = 0; n < 2000; ++n) ASSERT_TRUE(CeWriteRecordProps(handle, 0, record).ok());
        ASSERT_TRUE(transaction->Commit().ok());
    }
    // About 8 MB of records: once copied, the file holds them.
    for (int wait = 0; wait < 600 && std::filesystem::file_size(file) < before + 4'000'000; ++wait) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_GE(std::filesystem::file_size(file), before + 4'000'000);
    // The log still has content, which shows that the data arrived while the store was open and
    // not through the tidying up of a close.
    EXPECT_EQ(std::filesystem::file_size(file.string() + "-wal") > 0, true);
}

// Makes an SQLite file with the given header words and one table of its own.
void MakeSqliteFile(const std::filesystem::path& file, int application_id, int user_version) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
    const std::string sql = "CREATE TABLE theirs (x); INSERT INTO theirs VALUES (1); PRAGMA application_id = " +
                            std::to_string(application_id) + "; PRAGMA user_version = " + std::to_string(user_version);
    ASSERT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
}

TEST(StoreFile, RefusesFilesThatAreNotItsOwnAndLeavesThemUnchanged) {
    TempFolder folder;
    struct Case {
        const char* name;
        std::function<void(const std::filesystem::path&)> make;
        const char* reason;
    };
    // The cases go from no database at all to a nearly acceptable one. The explicit length 16
    // keeps the zero byte that ends the SQLite signature. The last case has an application id the
    // store accepts and a format one above the current one, so only the version can be the reason.
    const Case cases[] = {
        {"text file", [](const auto& file) { WriteBytes(file, "just some notes\n"); }, "not an SQLite database"},
        {"short binary", [](const auto& file) { WriteBytes(file, std::string("SQLite format 3\0", 16)); },
         "not an SQLite database"},
        {"another program's database", [](const auto& file) { MakeSqliteFile(file, 0, 0); }, "another program"},
        {"another application id", [](const auto& file) { MakeSqliteFile(file, 0x12345678, 1); }, "another program"},
        {"a newer store",
         [](const auto& file) { MakeSqliteFile(file, 0x56544F52, static_cast<int>(kStoreFormat) + 1); },
         "newer Vantorel"},
    };
    for (const Case& c : cases) {
        const std::filesystem::path file = folder / (std::string(c.name) + ".db");
        c.make(file);
        // Read before the attempt and compared afterwards, so a single changed byte in the refused
        // file is noticed.
        const std::string bytes = ReadBytes(file);
        Result<ObjectStore> store = ObjectStore::Open(file);
        ASSERT_FALSE(store.ok()) << c.name;
        EXPECT_NE(store.message().find(file.string()), std::string::npos) << store.message();
        EXPECT_NE(store.message().find(c.reason), std::string::npos) << store.message();
        EXPECT_EQ(ReadBytes(file), bytes) << c.name;
        // SQLite can create these side files merely by opening a database, so the refusal has to
        // come without leaving any of them beside a foreign file.
        for (const char* suffix : {"-wal", "-shm", "-journal"}) {
            EXPECT_FALSE(std::filesystem::exists(file.string() + suffix)) << c.name << suffix;
        }
    }
}

TEST(StoreFile, RefusesAFolder) {
    TempFolder folder;
    std::filesystem::create_directory(folder / "store.db");
    Result<ObjectStore> store = ObjectStore::Open(folder / "store.db");
    ASSERT_FALSE(store.ok());
    EXPECT_NE(store.message().find("not a regular file"), std::string::npos) << store.message();
}

// ---- One writer, private folders -------------------------------------------

TEST(StoreLock, ASecondWriterIsRefusedNamingTheFirstAndAReaderIsNot) {
    TempFolder folder;
    const std::filesystem::path file = folder / "store.db";
    std::optional<ObjectStore> first = OpenStore(file);
    ASSERT_TRUE(first.has_value());
    ASSERT_TRUE(std::filesystem::exists(file.string() + "-lock"));
    // A second name for the same file. A lock that went by the path alone would miss it, and two
    // writers could then work on one database.
    std::filesystem::create_hard_link(file, folder / "linked.db");
    struct Case {
        const char* name;
        std::filesystem::path path;
        std::string holder;  // what the refusal says of the first copy
    };
    // The first store is held by this very process, so its own process number is expected in the
    // refusal. Through the hard link the message only says that another copy has the file.
    const Case cases[] = {
        {"the same path", file, "(process " + std::to_string(::getpid()) + " on "},
        {"a hard link", folder / "linked.db", "in use by another copy of Vantorel;"},
    };
    for (const Case& c : cases) {
        Result<ObjectStore> second = ObjectStore::Open(c.path);
        ASSERT_FALSE(second.ok()) << c.name;
        EXPECT_NE(second.message().find(c.holder), std::string::npos) << c.name << ": " << second.message();
    }
    // A reader is let in while the writer still holds its lock.
    EXPECT_TRUE(OpenReader(file).has_value());
    // Closing the first store must release the lock and remove its file, or the next writer below
    // would be refused.
    first.reset();
    EXPECT_FALSE(std::filesystem::exists(file.string() + "-lock"));
    EXPECT_TRUE(OpenStore(file).has_value());
}

TEST(StoreFile, RefusesAFolderThatIsNotTheUsersAloneUnlessAccepted) {
    // The modes cover writing by everyone, by the group only, by others without read permission,
    // and a shared folder with the sticky bit. The sticky bit limits deleting and renaming, but
    // others can still create files there, so it is refused too.
    const mode_t modes[] = {0777, 0770, 0722, 01777};
    for (const mode_t mode : modes) {
        TempFolder folder;
        // The mode is set explicitly because the umask would strip bits from a folder made with
        // it.
        ASSERT_EQ(::chmod(folder.path().c_str(), mode), 0);
        const std::filesystem::path file = folder / "store.db";
        Result<ObjectStore> refused = ObjectStore::Open(file);
        ASSERT_FALSE(refused.ok()) << std::oct << mode;
        EXPECT_NE(refused.message().find("can be written by other users"), std::string::npos) << refused.message();
        // The refusal has to come before anything is created, or a file would be left in a folder
        // that others can write to.
        EXPECT_FALSE(std::filesystem::exists(file)) << "a file was made in a folder of mode " << std::oct << mode;
        // The same folder and path are tried again with only this option changed, so the folder's
        // mode was the sole obstacle.
        StoreOpenOptions accepting;
        accepting.accept_shared_folder = true;
        EXPECT_TRUE(ObjectStore::Open(file, accepting).ok()) << std::oct << mode;
    }
}

TEST(StoreFile, AnExistingStoreAndItsSideFilesAreMadePrivate) {
    TempFolder folder;
    const std::filesystem::path file = folder / "store.db";
    ASSERT_TRUE(OpenStore(file).has_value());
    // A side file is put there by hand, so there is one to check besides the store itself.
    WriteBytes(file.string() + "-journal", "");
    // Both files are made readable by group and others. The next open is expected to bring them
    // back to 0600.
    for (const char* suffix : {"", "-journal"}) ASSERT_EQ(::chmod((file.string() + suffix).c_str(), 0644), 0);
    ASSERT_TRUE(OpenStore(file).has_value());
    for (const char* suffix : {"", "-journal"}) {
        struct stat info {};
        ASSERT_EQ(::stat((file.string() + suffix).c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0600u) << suffix;
    }
}

TEST(StoreFile, NoStoreIsMadeWhenCreatingIsNotAsked) {
    TempFolder folder;
    StoreOpenOptions reading;
    reading.create = false;
    reading.lock = StoreOpenOptions::Lock::None;
    Result<ObjectStore> missing = ObjectStore::Open(folder / "typo/store.db", reading);
    ASSERT_FALSE(missing.ok());
    EXPECT_NE(missing.message().find("there is no store"), std::string::npos) << missing.message();
    // The missing parent folder must not appear either, so a mistyped path leaves no trace.
    EXPECT_FALSE(std::filesystem::exists(folder / "typo"));

    // An opener allowed to create would turn this empty file into a store. Without that permission
    // it counts as no store and must stay at zero bytes.
    WriteBytes(folder / "empty.db", "");
    Result<ObjectStore> empty = ObjectStore::Open(folder / "empty.db", reading);
    ASSERT_FALSE(empty.ok());
    EXPECT_NE(empty.message().find("there is no store"), std::string::npos) << empty.message();
    EXPECT_EQ(std::filesystem::file_size(folder / "empty.db"), 0u);
}

// ---- Snapshots and damaged records ------------------------------------------

class TwoConnectionsTest : public ObjectStoreTest {
protected:
    void SetUp() override {
        // The base has to run first, since it makes the file that reader_ opens and the table that
        // the records go into.
        ObjectStoreTest::SetUp();
        {
            Result<StoreTransaction> transaction = store_->BeginTransaction();
            ASSERT_TRUE(transaction.ok());
            for (int n = 0; n < 3000; ++n) Add(Numbered(n));  // three batches and more
            ASSERT_TRUE(transaction->Commit().ok());
        }
        std::optional<ObjectStore> reader = OpenReader(folder_ / "store.db");
        ASSERT_TRUE(reader.has_value());
        reader_.emplace(std::move(*reader));
    }

    // Deletes every record through the writer's connection, in one commit.
    void DeleteAll() {
        Result<StoreTransaction> transaction = store_->BeginTransaction();
        ASSERT_TRUE(transaction.ok());
        DatabaseHandle handle = Open();
        PropertyRecord record;
        while (CEOID id = CeReadRecordProps(handle, record)) ASSERT_TRUE(CeDeleteRecord(handle, id).ok());
        ASSERT_TRUE(transaction->Commit().ok());
    }

    std::optional<ObjectStore> reader_;
};

TEST_F(TwoConnectionsTest, AScanInASnapshotSeesTheStoreAsItWasWhateverCommitsMeanwhile) {
    Result<StoreReadSnapshot> snapshot = reader_->ReadSnapshot();
    ASSERT_TRUE(snapshot.ok()) << snapshot.message();
    CEOID table = 0;
    DatabaseHandle handle = CeOpenDatabase(*reader_, table, u"Table");
    PropertyRecord record;
    // One record is read before the deletion, so the scan is already under way when the other
    // connection commits.
    ASSERT_NE(CeReadRecordProps(handle, record), 0u);
    DeleteAll();
    // Starts at 1 for the record read above; the remaining 2999 must still come although they are
    // deleted by now.
    std::size_t read = 1;
    while (CeReadRecordProps(handle, record) != 0) ++read;
    EXPECT_EQ(read, 3000u);
    // No write inside a snapshot: it would land only when the snapshot ends.
    EXPECT_FALSE(CeWriteRecordProps(handle, 0, Numbered(1)).ok());
    EXPECT_FALSE(reader_->BeginTransaction().ok());
    snapshot->End();
    // table holds the identifier stored by the first open, so this one goes by identifier. Without
    // the snapshot it sees the emptied table.
    DatabaseHandle after = CeOpenDatabase(*reader_, table, u"Table");
    EXPECT_EQ(CeReadRecordProps(after, record), 0u);
    // The same connection can write now, which shows that the refusals above came from the
    // snapshot and not from how it was opened.
    EXPECT_TRUE(CeWriteRecordProps(after, 0, Numbered(1)).ok());
}

// Output that runs `during` when the dump first writes to it, and keeps the text.
struct InterruptedOutput : std::streambuf {
    std::function<void()> during;
    std::string text;
    int overflow(int c) override {
        // The callback is cleared before it is called, so it runs once even if it were to cause
        // more output here.
        if (during) std::exchange(during, nullptr)();
        text += static_cast<char>(c);
        return c;
    }
};

TEST_F(TwoConnectionsTest, ADumpIsTheStoreBeforeACommitMadeWhileItRuns) {
    const std::string before = Dump(*reader_);
    InterruptedOutput output;
    output.during = [this] { DeleteAll(); };
    std::ostream out(&output);
    // The deletion is committed from inside this call, at the first character of output.
    ASSERT_TRUE(DumpStore(*reader_, out).ok());
    // The text must be the complete former store. A dump that read the records without a snapshot
    // would lose those deleted meanwhile.
    EXPECT_EQ(output.text, before);
    // Proves that the deletion did take place, so the equality above was not reached by default.
    EXPECT_NE(Dump(*reader_), before);
}

TEST_F(ObjectStoreTest, DamagedRecordsAreSteppedOverToldFoundAndDumpedAsTheirBytes) {
    const CEOID damaged = Add(Numbered(2));
    Add(Numbered(3));
    {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open((folder_ / "store.db").c_str(), &db), SQLITE_OK);
        // The props column is cut to its first 5 bytes through plain SQLite, because the store's
        // own calls write whole records.
        const std::string cut = "UPDATE records SET props = substr(props, 1, 5) WHERE id = " + std::to_string(damaged);
        EXPECT_EQ(sqlite3_exec(db, cut.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(db);
    }
    int told = 0;
    store_->OnDamagedRecord([&told] { ++told; });
    // The damaged record comes first, so returning record 3 shows that the scan passed over it and
    // did not take it for the end.
    EXPECT_EQ(ReadAll(), (std::vector<PropertyRecord>{Numbered(3)}));
    // Only the fact of being told is checked, not how often, so the test does not depend on the
    // number of times a record is looked at.
    EXPECT_GT(told, 0);

    Result<std::vector<DamagedRecord>> found = store_->FindDamagedRecords();
    ASSERT_TRUE(found.ok()) << found.message();
    ASSERT_EQ(found->size(), 1u);
    EXPECT_EQ((*found)[0].table_name, u"Table");
    EXPECT_EQ((*found)[0].record, damaged);
    EXPECT_EQ((*found)[0].bytes, 5u);

    const std::string header = "{\"format\":\"vantorel-store\",\"version\":1}\n{\"table\":\"Table\"}\n";
    const std::string sound = "{\"props\":[[1,\"i4\",3]]}\n";
    std::ostringstream plain;
    // The result is a failure, yet the sound records are still written, so a caller must not take
    // output as a sign of success.
    EXPECT_FALSE(DumpStore(*store_, plain).ok());  // told, with no list to take the damage
    EXPECT_EQ(plain.str(), header + sound);
    std::vector<DamagedRecord> listed;
    std::ostringstream raw;
    // With raw output asked for and a list to receive the damage, the same dump succeeds.
    ASSERT_TRUE(DumpStore(*store_, raw, {true, &listed}).ok());
    EXPECT_EQ(listed.size(), 1u);
    // The damaged record is written in its own place, ahead of the sound one, with its 5 bytes as
    // ten hex digits.
    EXPECT_EQ(raw.str(),
              header + "{\"damaged\":{\"record\":" + std::to_string(damaged) + ",\"bytes\":\"0100030001\"}}\n" + sound);
}

// ---- Where the store lives -------------------------------------------------

class Environment {
public:
    explicit Environment(const std::vector<std::pair<const char*, const char*>>& values) {
        for (const char* name : {"VANTOREL_STORE", "XDG_DATA_HOME", "HOME"}) {
            const char* old = std::getenv(name);
            // The value is copied before the variable is removed, as the pointer from getenv may
            // not survive a change. An empty optional records that the variable was not set, which
            // differs from being set to nothing.
            saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
            ::unsetenv(name);
        }
        // Runs after the clearing loop, so a variable the case does not mention is really absent,
        // whatever the machine running the test has set.
        for (const auto& [name, value] : values) ::setenv(name, value, 1);
    }
    // A copy would restore the same variables a second time, possibly in the middle of another
    // case.
    Environment(const Environment&) = delete;
    Environment& operator=(const Environment&) = delete;
    ~Environment() {
        for (const auto& [name, value] : saved_) {
            if (value) {
                ::setenv(name, value->c_str(), 1);
            } else {
                ::unsetenv(name);
            }
        }
    }

private:
    std::vector<std::pair<const char*, std::optional<std::string>>> saved_;
};

TEST(StorePath, OptionThenEnvironmentThenDataFolder) {
    struct Case {
        const char* name;
        const char* option;
        std::vector<std::pair<const char*, const char*>> environment;
        const char* expected;  // null: no place found
    };
    // The first three cases also set a place of lower rank, so each proves precedence and not just
    // that a source is read. A relative XDG_DATA_HOME is passed over as if unset, and the home
    // folder is used instead.
    const Case cases[] = {
        {"option first", "/o/store.db", {{"VANTOREL_STORE", "/e/store.db"}, {"HOME", "/h"}}, "/o/store.db"},
        {"then the variable", "", {{"VANTOREL_STORE", "/e/store.db"}, {"XDG_DATA_HOME", "/x"}}, "/e/store.db"},
        {"then XDG_DATA_HOME", "", {{"XDG_DATA_HOME", "/x"}, {"HOME", "/h"}}, "/x/vantorel/store.db"},
        {"relative XDG_DATA_HOME is ignored",
         "",
         {{"XDG_DATA_HOME", "rel"}, {"HOME", "/h"}},
         "/h/.local/share/vantorel/store.db"},
        {"then the home folder", "", {{"HOME", "/h"}}, "/h/.local/share/vantorel/store.db"},
        {"nowhere", "", {}, nullptr},
    };
    for (const Case& c : cases) {
        // Lives for one round of the loop, so the old environment is back before the next case
        // sets its own.
        Environment environment(c.environment);
        Result<std::filesystem::path> path = ResolveStorePath(c.option);
        // Having no place at all must be an error, not a path made up relative to the current
        // folder.
        if (c.expected == nullptr) {
            EXPECT_FALSE(path.ok()) << c.name;
        } else {
            ASSERT_TRUE(path.ok()) << c.name << ": " << path.message();
            EXPECT_EQ(path->string(), c.expected) << c.name;
        }
    }
}

}  // namespace
}  // namespace vantorel
