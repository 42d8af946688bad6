// What a failure keeps of SQLite's result code, from real failures: a full
// disk, a store another connection holds, a read-only connection and damaged
// files. The codes are SQLite's documented numbers, written out here.
#include "tests/store/store_test_support.h"

#include "store/object_store.h"
#include "store/sqlite.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <fstream>
#include <optional>
#include <string>

namespace vantorel {
namespace {

using testing::OpenStore;
using testing::TempFolder;
using testing::WriteBytes;

PropertyRecord Numbered(std::int32_t number) { return {PropertyValue::Integer(1, number)}; }

// Which of the four kinds a failure says it is, as "busy", "full",
// "read-only", "corrupt", or "" for none.
std::string KindOf(const Status& status) {
    std::string kinds;
    for (const auto& [is, name] : {std::pair(status.IsBusy(), "busy"), std::pair(status.IsFull(), "full"),
                                   std::pair(status.IsReadOnly(), "read-only"),
                                   std::pair(status.IsCorrupt(), "corrupt")}) {
        if (is) kinds += kinds.empty() ? name : std::string(" ") + name;
    }
    return kinds;
}

TEST(SqliteCodes, AFullDiskIsFull) {
    testing::WriteFailureOff off;
    TempFolder folder;
    std::optional<ObjectStore> store = OpenStore(folder / "store.db");
    ASSERT_TRUE(store.has_value());
    Result<CEOID> table = CeCreateDatabase(*store, u"Table");
    ASSERT_TRUE(table.ok()) << table.message();
    CEOID id = *table;
    DatabaseHandle handle = CeOpenDatabase(*store, id, u"Table");

    SetWriteFailure(true);
    const Result<CEOID> added = CeWriteRecordProps(handle, 0, Numbered(1));
    ASSERT_FALSE(added.ok());
    // Through Result and the store's own words around SQLite's.
    EXPECT_EQ(added.status().sqlite_code(), 13);    // SQLITE_FULL
    EXPECT_EQ(added.status().extended_code(), 13);  // SQLITE_FULL has no extended forms
    EXPECT_EQ(KindOf(added.status()), "full");
}

TEST(SqliteCodes, AStoreAnotherConnectionIsWritingIsBusy) {
    TempFolder folder;
    std::optional<ObjectStore> store = OpenStore(folder / "store.db");
    ASSERT_TRUE(store.has_value());
    Result<CEOID> table = CeCreateDatabase(*store, u"Table");
    ASSERT_TRUE(table.ok()) << table.message();

    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open((folder / "store.db").c_str(), &other), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    // The store waits its while for the other writer, then gives up.
    const Result<CEOID> created = CeCreateDatabase(*store, u"Other");
    sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(other);

    ASSERT_FALSE(created.ok());
    EXPECT_EQ(created.status().sqlite_code(), 5);    // SQLITE_BUSY
    EXPECT_EQ(created.status().extended_code(), 5);  // a plain wait for the write lock
    EXPECT_EQ(KindOf(created.status()), "busy");
}

TEST(SqliteCodes, AReadOnlyConnectionRefusesWritesAsReadOnly) {
    TempFolder folder;
    { ASSERT_TRUE(OpenStore(folder / "store.db").has_value()); }

    Result<sqlite::Database> db = sqlite::Database::Open((folder / "store.db").string(), SQLITE_OPEN_READONLY);
    ASSERT_TRUE(db.ok()) << db.message();
    const Status written = db->Exec("CREATE TABLE more (x)");
    ASSERT_FALSE(written.ok());
    EXPECT_EQ(written.message(), "attempt to write a readonly database");
    EXPECT_EQ(written.sqlite_code(), 8);    // SQLITE_READONLY
    EXPECT_EQ(written.extended_code(), 8);  // the connection's own mode, no extended form
    EXPECT_EQ(KindOf(written), "read-only");
}

// A store made and closed, then `bytes` written over it at `offset`.
void MakeDamagedStore(const std::filesystem::path& file, std::streamoff offset, const std::string& bytes) {
    {
        std::optional<ObjectStore> store = OpenStore(file);
        ASSERT_TRUE(store.has_value());
        Result<CEOID> table = CeCreateDatabase(*store, u"Table");
        ASSERT_TRUE(table.ok()) << table.message();
    }
    std::fstream out(file, std::ios::in | std::ios::out | std::ios::binary);
    out.seekp(offset);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

TEST(SqliteCodes, ADamagedHeaderIsCorrupt) {
    TempFolder folder;
    // Byte 21 of the header, the largest share of a page one cell may take,
    // is 64 in every database; the store's own words around it are intact.
    MakeDamagedStore(folder / "store.db", 21, std::string(1, '\x10'));
    const Result<ObjectStore> store = ObjectStore::Open(folder / "store.db");
    ASSERT_FALSE(store.ok());
    EXPECT_EQ(store.status().sqlite_code(), 26);  // SQLITE_NOTADB
    EXPECT_EQ(store.status().extended_code(), 26);
    EXPECT_EQ(KindOf(store.status()), "corrupt");
}

TEST(SqliteCodes, ADamagedPageIsCorrupt) {
    TempFolder folder;
    const std::filesystem::path file = folder / "store.db";
    // Page 2, the root of the table of tables, overwritten with bytes no
    // page begins with.
    MakeDamagedStore(file, 4096, std::string(4096, '\xEE'));
    const Result<ObjectStore> store = ObjectStore::Open(file);
    ASSERT_FALSE(store.ok());
    EXPECT_EQ(store.status().sqlite_code(), 11);    // SQLITE_CORRUPT
    EXPECT_EQ(store.status().extended_code(), 11);
    EXPECT_EQ(KindOf(store.status()), "corrupt");
}

// The extended code, where SQLite gives one, beside the primary one.
TEST(SqliteCodes, TheExtendedCodeIsKept) {
    Result<sqlite::Database> db = sqlite::Database::Open(":memory:", SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
    ASSERT_TRUE(db.ok()) << db.message();
    ASSERT_TRUE(db->Exec("CREATE TABLE t (x UNIQUE); INSERT INTO t VALUES (1)").ok());
    const Status twice = db->Exec("INSERT INTO t VALUES (1)");
    ASSERT_FALSE(twice.ok());
    EXPECT_EQ(twice.message(), "UNIQUE constraint failed: t.x");
    EXPECT_EQ(twice.sqlite_code(), 19);      // SQLITE_CONSTRAINT
    EXPECT_EQ(twice.extended_code(), 2067);  // SQLITE_CONSTRAINT_UNIQUE
    EXPECT_EQ(KindOf(twice), "");
}

TEST(SqliteCodes, FailuresNotOfSqliteCarryNone) {
    TempFolder folder;
    std::filesystem::create_directory(folder / "store.db");
    const Result<ObjectStore> folderStore = ObjectStore::Open(folder / "store.db");
    ASSERT_FALSE(folderStore.ok());
    EXPECT_EQ(folderStore.status().sqlite_code(), std::nullopt);
    EXPECT_EQ(folderStore.status().extended_code(), std::nullopt);
    EXPECT_EQ(KindOf(folderStore.status()), "");

    const Status plain = Status::Error("line 3: a row of more than 512 cells");
    EXPECT_EQ(plain.sqlite_code(), std::nullopt);
    EXPECT_EQ(KindOf(plain), "");
    EXPECT_EQ(Status::Ok().sqlite_code(), std::nullopt);
}

}  // namespace
}  // namespace vantorel
