// Backups on real files: what the rotation keeps, a backup taken while
// another process writes, a copy that fails its check or its writes never
// getting a backup's name, and a restore that fails leaving the store as it
// was.
#include "backup/backup.h"
#include "backup/rotation.h"
#include "backup/synced_folder.h"
#include "tests/store/store_test_support.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <set>
#include <thread>

namespace vantorel::backup {
namespace {

using vantorel::testing::ReadBytes;
using vantorel::testing::TempFolder;
using vantorel::testing::WriteFailureOff;

// The default hour is noon, so cases that speak only of days put their stamps a whole number of
// days apart, and At(2024, 3, 5) appears in a backup's name as 20240305T120000.
Stamp At(int year, int month, int day, int hour = 12, int minute = 0, int second = 0)
{
    return {year, month, day, hour, minute, second};
}

// ---- The rotation ------------------------------------------------------------

TEST(Rotation, KeepsTheNewestOfEachDayWeekAndMonth)
{
    // The lists `taken` and `kept` run side by side: kept[i] is the verdict on taken[i], so both
    // need the same length. `keep` counts days, weeks and months in that order. For example, {1,
    // 2, 0} over Monday the 1st, Sunday the 7th and Monday the 8th keeps the 8th for its day and
    // its week and the 7th for the week before, while the 1st goes.
    struct Case {
        const char* name;
        std::vector<Stamp> taken;
        Keep keep;
        std::vector<bool> kept;
    };
    // 2024-01-01 was a Monday.
    const std::vector<Case> cases = {
        {"nothing to keep", {}, {7, 4, 12}, {}},
        {"one backup is kept whatever the counts", {At(2024, 3, 5)}, {0, 0, 0}, {true}},
        {"two on one day: only the later", {At(2024, 3, 5, 9), At(2024, 3, 5, 18)}, {7, 0, 0}, {false, true}},
        {"days that have a backup count, not calendar days",
         {At(2024, 1, 1), At(2024, 1, 10), At(2024, 1, 20)},
         {2, 0, 0},
         {false, true, true}},
        {"a week from Monday to Sunday keeps its Sunday",
         // Mon 1st, Sun 7th, Mon 8th: the 7th is the first week's newest.
         {At(2024, 1, 1), At(2024, 1, 7), At(2024, 1, 8)},
         {1, 2, 0},
         {false, true, true}},
        {"months keep their last backup",
         {At(2023, 11, 3), At(2023, 11, 28), At(2023, 12, 31, 23, 59, 59), At(2024, 1, 1, 0, 0, 0)},
         {1, 0, 3},
         {false, true, true, true}},
        {"months beyond the count go",
         {At(2023, 9, 1), At(2023, 10, 1), At(2023, 11, 1), At(2023, 12, 1)},
         {1, 0, 2},
         {false, false, true, true}},
        {"unsorted input keeps its order",
         {At(2024, 2, 10), At(2024, 2, 1), At(2024, 2, 10, 8)},
         {1, 0, 0},
         {true, false, false}},
        {"the defaults: fourteen daily backups keep seven days, two more weeks, and the months",
         {At(2024, 1, 15), At(2024, 1, 31), At(2024, 2, 1), At(2024, 2, 2), At(2024, 2, 3), At(2024, 2, 4),
          At(2024, 2, 5), At(2024, 2, 6), At(2024, 2, 7), At(2024, 2, 8), At(2024, 2, 9), At(2024, 2, 10),
          At(2024, 2, 11), At(2024, 2, 12), At(2024, 2, 13), At(2024, 2, 14)},
         {7, 4, 12},
         // Days: 8th to 14th. Weeks (from Monday): 12th-14th, 5th-11th, 29th-4th (the 4th), 15th-21st (the 15th).
         // Months: February (the 14th), January (the 31st).
         {true, true, false, false, false, true, false, false, false, true, true, true, true, true, true, true}},
    };
    // EXPECT lets the rest of the table run after a mismatch, and the name tells which row it was,
    // which two lists of bools would not.
    for (const Case& c : cases)
        EXPECT_EQ(Kept(c.taken, c.keep), c.kept) << c.name;
}

// A backup's time is carried in its file name, so only eight digits, a T and six digits that name
// a real day and time may give a stamp.
TEST(Rotation, ReadsOnlyRealStamps)
{
    struct Case {
        const char* text;
        // Empty means that the text must be refused, not read as some nearby time.
        std::optional<Stamp> stamp;
    };
    const Case cases[] = {
        {"20240229T235959", At(2024, 2, 29, 23, 59, 59)},
        {"20230229T120000", std::nullopt},  // no such day
        {"20241301T120000", std::nullopt},
        {"20240101T240000", std::nullopt},
        {"20240101 120000", std::nullopt},
        {"2024010T1200000", std::nullopt},
        {"20240101T12000", std::nullopt},
        {"2024-01-01T1200", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ParseStamp(c.text), c.stamp) << c.text;
    // Single digits are padded with a zero, so all parts keep their width and the texts sort in
    // the order of their times.
    EXPECT_EQ(StampText(At(2024, 3, 5, 7, 8, 9)), "20240305T070809");
    // 2024 is a leap year, so the carry out of the 28th must stop at the 29th and not go on to
    // March.
    EXPECT_EQ(SecondsLater(At(2024, 2, 28, 23, 59, 59), 1), At(2024, 2, 29, 0, 0, 0));
    // The first second reaches midnight and carries through day, month and year; the other one is
    // left over as 00:00:01.
    EXPECT_EQ(SecondsLater(At(2023, 12, 31, 23, 59, 59), 2), At(2024, 1, 1, 0, 0, 1));
    EXPECT_EQ(SecondsLater(At(2024, 3, 5, 7, 8, 9), 0), At(2024, 3, 5, 7, 8, 9));
}

// The limit is strict and counts elapsed time, not calendar days: exactly 24 hours is not yet more
// than a day, and one second beyond it is.
TEST(Rotation, ABackupIsDueAtStartAfterMoreThanADay)
{
    EXPECT_FALSE(MoreThanADayApart(At(2024, 3, 5, 12), At(2024, 3, 6, 12)));
    EXPECT_TRUE(MoreThanADayApart(At(2024, 3, 5, 12), At(2024, 3, 6, 12, 0, 1)));
    // From 23:00 on 31 December to midnight on 2 January is 25 hours, counted across the change of
    // year.
    EXPECT_TRUE(MoreThanADayApart(At(2023, 12, 31, 23), At(2024, 1, 2, 0)));
    // Here the second stamp lies an hour before the first, as after a clock was set back; that
    // must not count as more than a day.
    EXPECT_FALSE(MoreThanADayApart(At(2024, 3, 5, 12), At(2024, 3, 5, 11)));
}

// ---- Backups of real stores ----------------------------------------------------

// A store with `count` records in one table.
void AddRecords(ObjectStore& store, int count, int first = 1)
{
    CEOID table = 0;
    Result<DatabaseHandle> handle = store.OpenTable(table, u"Fuel");
    // An ASSERT in this helper returns from the helper alone: the calling test goes on, and its
    // own checks run on whatever was added so far.
    ASSERT_TRUE(handle.ok()) << handle.message();
    // A table that does not exist yet is no error: the result is ok but its handle is not open.
    // The table is then made and opened again, so later calls on the same store add to the one
    // table.
    if (!handle->is_open()) {
        Result<CEOID> made = CeCreateDatabase(store, u"Fuel");
        ASSERT_TRUE(made.ok()) << made.message();
        handle = store.OpenTable(table, u"Fuel");
        ASSERT_TRUE(handle.ok()) << handle.message();
    }
    // All the records go in under one transaction, so another connection sees either none of them
    // or all `count`. The test with a second process relies on this when it checks that counts
    // divide by ten.
    Result<StoreTransaction> transaction = store.BeginTransaction();
    ASSERT_TRUE(transaction.ok()) << transaction.message();
    for (int i = 0; i < count; ++i) {
        // The integer runs from `first`, so calls with different starts write records that can be
        // told apart in a dump; the text only gives each record some bulk.
        const PropertyRecord record = {PropertyValue::Integer(1, first + i),
                                       PropertyValue::Text(2, u"a record to fill a page with some text")};
        // A record id of 0 asks for a new record instead of a change to an existing one, so each
        // round raises the count by one.
        Result<CEOID> added = CeWriteRecordProps(*handle, 0, record);
        ASSERT_TRUE(added.ok()) << added.message();
    }
    ASSERT_TRUE(transaction->Commit().ok());
}

// A folder that does not exist gives an empty set, because the error code keeps the iterator from
// throwing when it is constructed. Whatever lies in the folder is listed, unfinished or temporary
// files too, so comparing the whole set also proves that no leftovers stay behind.
std::set<std::string> NamesIn(const std::filesystem::path& folder)
{
    std::set<std::string> names;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        names.insert(entry.path().filename().string());
    }
    return names;
}

TEST(Backups, ACopyIsCheckedNamedAndPrivate)
{
    TempFolder folder;
    const std::filesystem::path file = folder / "cars.db";
    {
        // The inner scope closes the store before the folder is looked at, so the checks below see
        // only what is left on disk.
        std::optional<ObjectStore> store = testing::OpenStore(file);
        ASSERT_TRUE(store);
        AddRecords(*store, 25);
        Result<Taken> taken = BackUp(*store, At(2024, 3, 5, 7, 8, 9), Keep{});
        ASSERT_TRUE(taken.ok()) << taken.message();
        // The folder is named after the whole file name, "cars.db" plus ".backups"; the backup
        // takes the name without its extension, then the stamp.
        EXPECT_EQ(taken->path, folder / "cars.db.backups" / "cars-20240305T070809.db");
        EXPECT_EQ(taken->records, 25);
    }
    EXPECT_EQ(NamesIn(folder / "cars.db.backups"), std::set<std::string>{"cars-20240305T070809.db"});
    // The comparison is exact: the owner has full rights, and any bit for group or others fails
    // the test.
    EXPECT_EQ(std::filesystem::status(folder / "cars.db.backups").permissions(), std::filesystem::perms::owner_all);
    // This opens the copy by its path alone, so the count of 25 comes from the backup itself and
    // not from the store it was made from.
    Result<std::int64_t> checked = CheckBackup(folder / "cars.db.backups" / "cars-20240305T070809.db");
    ASSERT_TRUE(checked.ok()) << checked.message();
    EXPECT_EQ(*checked, 25);
}

TEST(Backups, TheRotationRemovesWhatItNoLongerKeeps)
{
    TempFolder folder;
    const std::filesystem::path file = folder / "cars.db";
    std::optional<ObjectStore> store = testing::OpenStore(file);
    ASSERT_TRUE(store);
    AddRecords(*store, 3);
    const Keep two_days{2, 0, 0};
    // With two days kept, the backup of the 1st goes once the 3rd has one, and the 9:00 backup of
    // the 2nd gives way to the one at 18:00.
    for (const Stamp& now : {At(2024, 3, 1), At(2024, 3, 2, 9), At(2024, 3, 2, 18), At(2024, 3, 3)}) {
        Result<Taken> taken = BackUp(*store, now, two_days);
        ASSERT_TRUE(taken.ok()) << taken.message();
    }
    // An unrelated file in the folder is left alone.
    std::ofstream(folder / "cars.db.backups" / "notes.txt") << "mine\n";
    // Another backup on the 3rd replaces the one from noon and runs the rotation once more, this
    // time with the foreign file in the folder.
    Result<Taken> again = BackUp(*store, At(2024, 3, 3, 12, 30), two_days);
    ASSERT_TRUE(again.ok()) << again.message();
    EXPECT_EQ(NamesIn(folder / "cars.db.backups"),
              (std::set<std::string>{"cars-20240302T180000.db", "cars-20240303T123000.db", "notes.txt"}));
}

TEST(Backups, TheRotationKeepsTheBackupTakenBeforeAnUpgrade)
{
    TempFolder folder;
    const std::filesystem::path file = folder / "cars.db";
    {
        // Opening with the oldest format makes a store as it stood before an upgrade; the scope
        // closes it so that it can be opened again below.
        StoreOpenOptions older;
        older.format = kOldestStoreFormat;
        Result<ObjectStore> store = ObjectStore::Open(file, older);
        ASSERT_TRUE(store.ok()) << store.message();
        ASSERT_EQ(store->format(), kOldestStoreFormat);
        AddRecords(*store, 4);
        ASSERT_TRUE(BackUp(*store, At(2024, 3, 1, 9), Keep{}).ok());
    }
    // Opened without that option, the same file is brought up to the current format, so backups
    // from here on differ in format from the first one.
    std::optional<ObjectStore> store = testing::OpenStore(file);
    ASSERT_TRUE(store);
    ASSERT_EQ(store->format(), kStoreFormat);
    // By this count alone just the backup of 2 March would stay. The one from 1 March at 18:00
    // does go, but the one from 9:00 that day remains, as the last in the old format.
    const Keep one_day{1, 0, 0};
    for (const Stamp& now : {At(2024, 3, 1, 18), At(2024, 3, 2)}) {
        Result<Taken> taken = BackUp(*store, now, one_day);
        ASSERT_TRUE(taken.ok()) << taken.message();
    }
    EXPECT_EQ(NamesIn(folder / "cars.db.backups"),
              (std::set<std::string>{"cars-20240301T090000.db", "cars-20240302T120000.db"}));
}

// The other process adds ten records per transaction for as long as the
// test runs: every backup must hold whole transactions and pass its check.
TEST(Backups, ABackupTakenWhileAnotherProcessWritesIsConsistent)
{
    TempFolder folder;
    const std::filesystem::path file = folder / "cars.db";
    // The child sends one byte through this pipe after its sixth round, so the parent opens a
    // store that already exists and holds at least 60 records.
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    // The fork comes before the parent opens the store, because an SQLite connection must not be
    // carried over into a child process.
    const pid_t writer = ::fork();
    ASSERT_GE(writer, 0);
    if (writer == 0) {
        Result<ObjectStore> store = ObjectStore::Open(file);
        if (!store)
            ::_exit(2);
        // The bound lets the child end by itself if a failed ASSERT makes the parent return before
        // it reaches the kill.
        for (int round = 0; round < 20000; ++round) {
            AddRecords(*store, 10, round * 10);
            // Rounds count from 0, so the signal follows the sixth commit and is sent just once.
            if (round == 5 && ::write(ready[1], "r", 1) != 1)
                ::_exit(3);
        }
        ::_exit(0);
    }
    ::close(ready[1]);
    char byte = 0;
    // Since the parent has closed its own writing end, a child that exits early makes this read
    // return 0 and fail the test; otherwise it would wait forever.
    ASSERT_EQ(::read(ready[0], &byte, 1), 1);
    ::close(ready[0]);

    std::vector<std::int64_t> counts;
    {
        // The writer keeps the store open all the while, so this second opening takes no lock of
        // its own.
        StoreOpenOptions beside;
        beside.lock = StoreOpenOptions::Lock::None;
        Result<ObjectStore> reader = ObjectStore::Open(file, beside);
        ASSERT_TRUE(reader.ok()) << reader.message();
        for (int second = 0; second < 5; ++second) {
            // Each round has its own second in the stamp, so the five copies get five names.
            Result<Taken> taken = BackUpInto(*reader, folder / "copies", At(2024, 3, 5, 12, 0, second));
            ASSERT_TRUE(taken.ok()) << taken.message();
            Result<std::int64_t> checked = CheckBackup(taken->path);
            ASSERT_TRUE(checked.ok()) << checked.message();
            EXPECT_EQ(*checked, taken->records);
            // A copy that caught a transaction halfway, say with 64 records, would leave 4 here.
            EXPECT_EQ(*checked % 10, 0) << "a backup holds part of a transaction";
            counts.push_back(*checked);
            // The pause gives the writer time to commit between two copies; without growth the
            // last check of this test would fail.
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }
    ::kill(writer, SIGKILL);
    int status = 0;
    ::waitpid(writer, &status, 0);
    // Only the first and last counts are compared, as two neighbouring copies may well hold the
    // same number. Equal ends would mean that no copy was taken during writing and the test had
    // shown nothing.
    EXPECT_LT(counts.front(), counts.back()) << "the writer did not write while the backups were taken";
}

// The store's header says its free list holds pages it has not: SQLite
// reads and writes the store on, but its integrity check finds the fault.
void DamageFreeList(const std::filesystem::path& file)
{
    // Opening for reading as well as writing keeps the file's content; for writing alone it would
    // be emptied.
    std::fstream bytes(file, std::ios::in | std::ios::out | std::ios::binary);
    // SQLite's header holds the number of free pages in four bytes from here, highest byte first,
    // so the store now claims seven.
    bytes.seekp(36);
    const char count[4] = {0, 0, 0, 7};
    bytes.write(count, 4);
}

TEST(Backups, ACopyThatFailsItsCheckIsNeverNamed)
{
    TempFolder folder;
    const std::filesystem::path file = folder / "cars.db";
    {
        std::optional<ObjectStore> store = testing::OpenStore(file);
        ASSERT_TRUE(store);
        AddRecords(*store, 40);
    }
    DamageFreeList(file);
    StoreOpenOptions beside;
    beside.lock = StoreOpenOptions::Lock::None;
    Result<ObjectStore> reader = ObjectStore::Open(file, beside);
    ASSERT_TRUE(reader.ok()) << reader.message();
    Result<Taken> taken = BackUp(*reader, At(2024, 3, 5), Keep{});
    ASSERT_FALSE(taken.ok());
    // The text shows that the copy got as far as its check and was refused there, not stopped by
    // some earlier error.
    EXPECT_NE(taken.message().find("failed its check"), std::string::npos) << taken.message();
    EXPECT_EQ(NamesIn(folder / "cars.db.backups"), std::set<std::string>{});
}

TEST(Backups, ACopyWhoseWritesFailIsNeverNamed)
{
    TempFolder folder;
    const std::filesystem::path file = folder / "cars.db";
    std::optional<ObjectStore> store = testing::OpenStore(file);
    ASSERT_TRUE(store);
    AddRecords(*store, 300);
    WriteFailureOff off;
    int failed = 0;
    // Each round lets one more write through than the last, so the failure falls on every write of
    // the backup in turn until a round has enough to finish.
    for (int writes = 0;; ++writes) {
        ASSERT_LT(writes, 500) << "the backup never succeeded";
        FailWritesAfter(writes);
        Result<Taken> taken = BackUpInto(*store, folder / "copies", At(2024, 3, 5));
        // Failures are switched off before anything else happens, so they hit the backup alone.
        SetWriteFailure(false);
        if (taken) {
            EXPECT_EQ(taken->records, 300);
            break;
        }
        ++failed;
        EXPECT_EQ(NamesIn(folder / "copies"), std::set<std::string>{}) << "after " << writes << " writes";
    }
    // Had the first round succeeded with no write allowed, the failures would not have reached the
    // backup and the loop would have proved nothing.
    EXPECT_GT(failed, 0);
    EXPECT_EQ(NamesIn(folder / "copies"), std::set<std::string>{"cars-20240305T120000.db"});
}

// ---- Restores ---------------------------------------------------------------

TEST(Restores, PutTheBackupBackAfterBackingUpTheStore)
{
    TempFolder folder;
    const std::filesystem::path file = folder / "cars.db";
    std::optional<ObjectStore> store = testing::OpenStore(file);
    ASSERT_TRUE(store);
    AddRecords(*store, 5);
    const std::string five = testing::Dump(*store);
    ASSERT_TRUE(BackUp(*store, At(2024, 3, 5), Keep{}).ok());
    AddRecords(*store, 7, 100);
    const std::string twelve = testing::Dump(*store);

    // The backup is named by its file name alone and looked up in the store's own backup folder.
    Result<Restored> restored = RestoreBackup(*store, "cars-20240305T120000.db", At(2024, 3, 6));
    ASSERT_TRUE(restored.ok()) << restored.message();
    EXPECT_EQ(restored->records, 5);
    // The store with its twelve records is backed up first, under the time of the restore; the
    // last step of this test goes back to it.
    EXPECT_EQ(restored->before.path, folder / "cars.db.backups" / "cars-20240306T120000.db");
    // Closing and reopening makes the dump come from the file, not from anything the old handle
    // still holds.
    store.reset();
    store = testing::OpenStore(file);
    ASSERT_TRUE(store);
    EXPECT_EQ(testing::Dump(*store), five);

    // A backup taken in the very second of a restore does not stand in for
    // the store as it is: its own backup takes the next second's name.
    AddRecords(*store, 2, 500);
    ASSERT_TRUE(BackUp(*store, At(2024, 3, 6, 9), Keep{}).ok());
    AddRecords(*store, 1, 600);
    Result<Restored> same_second = RestoreBackup(*store, "cars-20240306T090000.db", At(2024, 3, 6, 9));
    ASSERT_TRUE(same_second.ok()) << same_second.message();
    EXPECT_EQ(same_second->before.path.filename(), "cars-20240306T090001.db");
    // Five restored records, two and then one more make 8; the backup from 9:00:00 has only 7, so
    // the count shows which state was saved.
    EXPECT_EQ(*CountRecords(same_second->before.path), 8);

    // The store as it was is itself a backup to go back to.
    ASSERT_TRUE(RestoreBackup(*store, "cars-20240306T120000.db", At(2024, 3, 7)).ok());
    store.reset();
    store = testing::OpenStore(file);
    EXPECT_EQ(testing::Dump(*store), twelve);
}

TEST(Restores, ThatFailLeaveTheStoreAsItWas)
{
    TempFolder folder;
    const std::filesystem::path file = folder / "cars.db";
    std::optional<ObjectStore> store = testing::OpenStore(file);
    ASSERT_TRUE(store);
    AddRecords(*store, 200);
    ASSERT_TRUE(BackUp(*store, At(2024, 3, 5), Keep{}).ok());
    // These three records are not in the backup, so a restore that got partway would show in the
    // dump.
    AddRecords(*store, 3, 1000);
    const std::string before = testing::Dump(*store);
    const std::filesystem::path backups = folder / "cars.db.backups";

    // Names that are not backups of this store, whatever they point at.
    for (const char* name : {"cars-20240301T120000.db", "../cars.db", "notes.txt", ""}) {
        Result<Restored> restored = RestoreBackup(*store, name, At(2024, 3, 6));
        EXPECT_FALSE(restored.ok()) << name;
        // Besides failing, each refusal has to tell the user that the store was not touched.
        EXPECT_NE(restored.message().find("left as it was"), std::string::npos) << restored.message();
    }
    EXPECT_EQ(testing::Dump(*store), before);

    // Writes that fail at each point of the restore: its own backup first,
    // then the replacing.
    {
        WriteFailureOff off;
        for (int writes = 0;; ++writes) {
            ASSERT_LT(writes, 2000) << "the restore never succeeded";
            std::error_code ignored;
            // Failed rounds can leave behind the backup they took first. Removing all but the one
            // to restore gives each round the same folder to start from, so only the number of
            // allowed writes changes.
            for (const auto& name : NamesIn(backups)) {
                if (name != "cars-20240305T120000.db")
                    std::filesystem::remove(backups / name, ignored);
            }
            FailWritesAfter(writes);
            Result<Restored> restored = RestoreBackup(*store, "cars-20240305T120000.db", At(2024, 3, 6));
            SetWriteFailure(false);
            if (restored)
                break;
            // The dump goes through the same open handle, so the store must still be usable after
            // the failure as well as unchanged.
            EXPECT_EQ(testing::Dump(*store), before) << "after " << writes << " writes: " << restored.message();
        }
    }

    // A backup damaged after it was taken is refused before anything is done.
    store.reset();
    store = testing::OpenStore(file);
    // The restore that ended the loop brought back 200 records; three new ones set the store apart
    // from the backup again.
    AddRecords(*store, 3, 2000);
    const std::string now = testing::Dump(*store);
    const std::filesystem::path damaged = backups / "cars-20240305T120000.db";
    std::string bytes = ReadBytes(damaged);
    // The damage below lies in the third page of 4096 bytes, so the file must reach beyond it.
    ASSERT_GT(bytes.size(), 3 * 4096u);
    // This overwrites bytes 8200 to 8791, starting 8 bytes into the third page; the first two
    // pages, with SQLite's header, stay whole.
    for (std::size_t i = 2 * 4096 + 8; i < 2 * 4096 + 600; ++i)
        bytes[i] = '\x5a';
    testing::WriteBytes(damaged, bytes);
    const std::set<std::string> names = NamesIn(backups);
    Result<Restored> restored = RestoreBackup(*store, "cars-20240305T120000.db", At(2024, 3, 8));
    EXPECT_FALSE(restored.ok());
    EXPECT_NE(restored.message().find("cannot be restored"), std::string::npos) << restored.message();
    EXPECT_EQ(testing::Dump(*store), now);
    // The same names as before show that the refusal came even before the restore's own backup of
    // the store.
    EXPECT_EQ(NamesIn(backups), names);
}

// ---- Synced folders ---------------------------------------------------------

TEST(SyncedFolders, AreFoundByTheirMarkersInTheFolderOrAbove)
{
    // A null `marker` makes no file at all, and a null `service` means that nothing may be found.
    struct Case {
        const char* name;
        const char* marker;  // made in "outer"; a name ending in "/" is a folder
        const char* service;
    };
    const Case cases[] = {
        {"Syncthing's marker folder", ".stfolder/", "Syncthing"},
        {"Nextcloud's journal", ".sync_3f2a9c0d1b4e.db", "Nextcloud or ownCloud"},
        {"ownCloud's older journal", "._sync_3f2a9c0d1b4e.db", "Nextcloud or ownCloud"},
        {"the client's log", ".owncloudsync.log", "Nextcloud or ownCloud"},
        {"the client's exclude list", ".sync-exclude.lst", "Nextcloud or ownCloud"},
        {"Dropbox's marker file", ".dropbox", "Dropbox"},
        {"Dropbox's cache", ".dropbox.cache/", "Dropbox"},
        {"Dropbox's settings folder in a home folder", ".dropbox/", nullptr},
        {"a name like a journal's", ".sync_.db", nullptr},
        {"nothing", nullptr, nullptr},
    };
    for (const Case& c : cases) {
        // A fresh folder for each case keeps one case's marker from being found in the next.
        TempFolder folder;
        const std::filesystem::path outer = folder / "outer";
        std::filesystem::create_directories(outer / "vantorel");
        if (c.marker) {
            const std::string marker = c.marker;
            if (marker.ends_with('/')) {
                // The slash only tells the kinds apart and is cut off here: ".stfolder/" makes a
                // folder named ".stfolder".
                std::filesystem::create_directory(outer / marker.substr(0, marker.size() - 1));
            } else {
                // The file stays empty, so name and kind alone must decide: ".dropbox" counts as a
                // file but not as a folder.
                std::ofstream(outer / marker) << "";
            }
        }
        // The search starts one level below the marker, so every hit needs a step upwards.
        const std::optional<SyncedFolder> found = FindSyncedFolder(outer / "vantorel");
        if (!c.service) {
            EXPECT_FALSE(found) << c.name << ": " << (found ? found->service : "");
            continue;
        }
        ASSERT_TRUE(found) << c.name;
        EXPECT_EQ(found->service, c.service) << c.name;
        // The result is a resolved path, so the expected one is resolved too; a temporary folder
        // reached through a symbolic link would otherwise not compare equal.
        EXPECT_EQ(found->folder, std::filesystem::canonical(outer)) << c.name;
    }
}

}  // namespace
}  // namespace vantorel::backup
