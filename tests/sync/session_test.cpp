// Joining, leaving, and a run's syncing with its backup before the first
// merge.
#include "sync/session.h"

#include "backup/backup.h"
#include "store/record_store.h"
#include "tests/store/store_test_support.h"

#include "tests/sync/sync_fixtures.h"

#include <gtest/gtest.h>

#include <set>

namespace vantorel::sync {
namespace {

using testing::TempFolder;

using fixtures::Vehicle;

// Opens a store with its tables in place, ready for AddRecord. The RecordStore takes the
// ObjectStore over by move, and the tests reach it again through objects() for the sync calls. The
// checks are EXPECT because ASSERT returns without a value, which does not compile in a function
// that returns one.
RecordStore OpenRecords(const std::filesystem::path& file)
{
    Result<ObjectStore> store = OpenProgramStore(file);
    EXPECT_TRUE(store) << store.message();
    RecordStore records(std::move(*store));
    EXPECT_TRUE(records.CreateTables());
    return records;
}

TEST(JoinFolder, RefusesAFolderThatHoldsTheStoreOrIsNoFolder)
{
    TempFolder folder;
    RecordStore records = OpenRecords(folder / "store.db");
    // The store file lies directly in the folder being joined, which is what gets it refused.
    Result<std::filesystem::path> inside = JoinFolder(records.objects(), folder.path());
    ASSERT_FALSE(inside);
    EXPECT_NE(inside.message().find("holds the store"), std::string::npos) << inside.message();
    // One path has a missing parent and the other is a regular file. Only a missing last component
    // is created by a join, as the next test shows with the folder named sync.
    for (const std::filesystem::path& not_one : {folder / "nowhere" / "deeper", folder / "store.db"}) {
        Result<std::filesystem::path> refused = JoinFolder(records.objects(), not_one);
        ASSERT_FALSE(refused) << not_one;
        EXPECT_NE(refused.message().find("is not a folder"), std::string::npos) << refused.message();
    }
    EXPECT_FALSE(std::filesystem::exists(folder / "nowhere"));
    // Two layers to check: the read itself succeeds, and the optional inside is empty, so none of
    // the refused joins left a membership behind.
    Result<std::optional<Membership>> membership = ReadMembership(records.objects());
    ASSERT_TRUE(membership);
    EXPECT_FALSE(*membership);
}

TEST(JoinFolder, OnceUntilTheStoreLeaves)
{
    TempFolder folder;
    std::filesystem::create_directories(folder / "home");
    RecordStore records = OpenRecords(folder / "home" / "store.db");
    // A folder not there yet is made.
    Result<std::filesystem::path> own = JoinFolder(records.objects(), folder / "sync");
    ASSERT_TRUE(own) << own.message();
    EXPECT_EQ(own->parent_path(), folder / "sync");
    // The mask keeps the permission bits; a folder that the join creates is open to its owner
    // alone.
    EXPECT_EQ(std::filesystem::status(folder / "sync").permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_all);
    EXPECT_TRUE(ReadMachineName(*own));
    Result<std::filesystem::path> again = JoinFolder(records.objects(), folder / "sync");
    ASSERT_FALSE(again);
    EXPECT_NE(again.message().find("leave it first (--sync-leave)"), std::string::npos) << again.message();
    ASSERT_TRUE(LeaveFolder(records.objects()));
    EXPECT_TRUE(std::filesystem::is_directory(*own));  // what it sent stays for the others
    // Leaving needs a membership, so a second leave fails; after it the store can join the same
    // folder again, although its earlier subfolder is still there.
    EXPECT_FALSE(LeaveFolder(records.objects()));
    EXPECT_TRUE(JoinFolder(records.objects(), folder / "sync"));
}

TEST(SyncSession, BacksUpOnceBeforeItsFirstMergeAndAppliesNothingWithoutTheBackup)
{
    TempFolder folder;
    std::filesystem::create_directories(folder / "sync");
    RecordStore a = OpenRecords(folder / "a.db");
    RecordStore b = OpenRecords(folder / "b.db");
    ASSERT_TRUE(JoinFolder(a.objects(), folder / "sync"));
    ASSERT_TRUE(JoinFolder(b.objects(), folder / "sync"));
    ASSERT_TRUE(a.AddRecord(TableId::Vehicle, Vehicle(1, u"Ford  AB-1")));
    // An empty callback means no backup step: sessions made this way in the tests below merge
    // changes and succeed.
    SyncSession on_a({});
    ASSERT_TRUE(on_a.SyncNow(a.objects(), 1000));

    int backups = 0;
    bool refuse = true;
    // Captures by reference, so the test can switch the outcome between runs of the same session
    // and count the calls. The first run gets an error, and its text ends up at the tail of the
    // sync's message.
    SyncSession on_b([&]() -> Status {
        ++backups;
        return refuse ? Status::Error("the disk is full") : Status::Ok();
    });
    Result<SyncReport> refused = on_b.SyncNow(b.objects(), 2000);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.message(), "no backup could be taken before the merge, so nothing was applied: the disk is full");
    EXPECT_FALSE(b.HasEntries(TableId::Vehicle, {u"Ford  AB-1", u"1"}));

    refuse = false;
    // The same session tries again. The refused backup did not count as taken, so the callback
    // runs a second time, and the change that was held back is still there to apply.
    Result<SyncReport> merged = on_b.SyncNow(b.objects(), 3000);
    ASSERT_TRUE(merged) << merged.message();
    EXPECT_TRUE(merged->backed_up);
    EXPECT_EQ(merged->applied.changes, 1u);
    // The time handed to SyncNow is what gets stored as the last sync.
    EXPECT_EQ(ReadMembership(b.objects())->value().last_sync, 3000u);
    EXPECT_TRUE(b.HasEntries(TableId::Vehicle, {u"Ford  AB-1", u"1"}));

    ASSERT_TRUE(a.AddRecord(TableId::Vehicle, Vehicle(2, u"Audi  ZZ-9")));
    ASSERT_TRUE(on_a.SyncNow(a.objects(), 4000));
    merged = on_b.SyncNow(b.objects(), 5000);
    ASSERT_TRUE(merged) << merged.message();
    EXPECT_FALSE(merged->backed_up);
    // Two calls in all: the refused one and the one that worked. The merge at 5000 applied a
    // change without asking for another, because this session already had its backup.
    EXPECT_EQ(backups, 2);
    EXPECT_EQ(merged->applied.changes, 1u);
}

TEST(SyncSession, AConflictIsToldOnce)
{
    TempFolder folder;
    std::filesystem::create_directories(folder / "sync");
    RecordStore a = OpenRecords(folder / "a.db");
    RecordStore b = OpenRecords(folder / "b.db");
    ASSERT_TRUE(JoinFolder(a.objects(), folder / "sync"));
    ASSERT_TRUE(JoinFolder(b.objects(), folder / "sync"));
    const VehicleRef ford{u"Ford  AB-1", u"1"};
    ASSERT_TRUE(a.AddRecord(TableId::Vehicle, Vehicle(1, ford.name)));
    SyncSession on_a({});
    SyncSession on_b({});
    ASSERT_TRUE(on_a.SyncNow(a.objects(), 1000));
    ASSERT_TRUE(on_b.SyncNow(b.objects(), 2000));
    // Both machines edit the same version before either has seen the other's edit, so neither new
    // version is built on the other. The edits carry no time of their own here; they are dated by
    // the SyncNow that follows, 3000 for A and 4000 for B.
    ASSERT_TRUE(a.EditVehicle(ford, Vehicle(1, u"Ford  CD-2")));
    ASSERT_TRUE(b.EditVehicle(ford, Vehicle(1, u"Ford  EF-3")));
    ASSERT_TRUE(on_a.SyncNow(a.objects(), 3000));
    ASSERT_TRUE(on_b.SyncNow(b.objects(), 4000));  // B's edit, at 4000, wins

    Result<std::vector<ConflictNote>> notes = TakeNewConflicts(b.objects());
    ASSERT_TRUE(notes) << notes.message();
    ASSERT_EQ(notes->size(), 1u);
    EXPECT_EQ((*notes)[0].table, u"Tarrowvindle_Vehicle");
    EXPECT_FALSE((*notes)[0].lost_delete);
    EXPECT_EQ((*notes)[0].lost_at, 3000u);
    EXPECT_EQ((*notes)[0].won_at, 4000u);
    // Taking the notes also marks them as told, so a second call finds none.
    EXPECT_TRUE(TakeNewConflicts(b.objects())->empty());
}

// Lists the vehicles as display name and key, such as "Ford  AB-1 1", in scan order; the tests
// compare whole vectors, so that order matters. Every vehicle scanned must carry properties 13 and
// 10, whose values are dereferenced here.
std::vector<std::u16string> Vehicles(RecordStore& records)
{
    std::vector<std::u16string> all;
    records.Scan(TableId::Vehicle, [&all](const PropertyRecord& record) {
        all.push_back(std::u16string(*TextAt(record, 13)) + u" " + std::u16string(*TextAt(record, 10)));
    });
    return all;
}

TEST(PrepareRestore, TheOtherMachinesFollowARestoreAndNothingComesBack)
{
    TempFolder folder;
    std::filesystem::create_directories(folder / "sync");
    RecordStore a = OpenRecords(folder / "a.db");
    RecordStore b = OpenRecords(folder / "b.db");
    ASSERT_TRUE(JoinFolder(a.objects(), folder / "sync"));
    ASSERT_TRUE(JoinFolder(b.objects(), folder / "sync"));
    SyncSession on_a({});
    SyncSession on_b({});
    const VehicleRef ford{u"Ford  AB-1", u"1"};
    ASSERT_TRUE(a.AddRecord(TableId::Vehicle, Vehicle(1, ford.name)));
    ASSERT_TRUE(on_a.SyncNow(a.objects(), 1000));
    ASSERT_TRUE(on_b.SyncNow(b.objects(), 2000));
    const backup::Stamp at{2026, 1, 2, 3, 4, 5};
    // The backup holds only the Ford under its first name, and both machines have already synced
    // that state. What follows is newer than the backup and known to B, which is what could flow
    // back after a restore.
    Result<backup::Taken> taken = backup::BackUp(a.objects(), at, {});
    ASSERT_TRUE(taken) << taken.message();

    // After the backup: a vehicle added, the first renamed; both reach B.
    ASSERT_TRUE(a.AddRecord(TableId::Vehicle, Vehicle(2, u"Audi  ZZ-9")));
    ASSERT_TRUE(a.EditVehicle(ford, Vehicle(1, u"Ford  CD-2")));
    ASSERT_TRUE(on_a.SyncNow(a.objects(), 3000));
    ASSERT_TRUE(on_b.SyncNow(b.objects(), 4000));
    EXPECT_EQ(Vehicles(b), (std::vector<std::u16string>{u"Ford  CD-2 1", u"Audi  ZZ-9 2"}));

    // PrepareRestore is passed in as the step that readies the backup before it is put back. A
    // plain copy would bring back old sync state along with the old records.
    Result<backup::Restored> restored =
        backup::RestoreBackup(a.objects(), taken->path.filename().string(), at, PrepareRestore);
    ASSERT_TRUE(restored) << restored.message();
    EXPECT_EQ(Vehicles(a), std::vector<std::u16string>{u"Ford  AB-1 1"});
    // A sends the restored state at 5000, B follows at 6000, and A reads B again at 7000. The
    // third sync matters: it would bring the Audi or the rename back to A if B still offered them
    // as newer.
    ASSERT_TRUE(on_a.SyncNow(a.objects(), 5000));
    ASSERT_TRUE(on_b.SyncNow(b.objects(), 6000));
    ASSERT_TRUE(on_a.SyncNow(a.objects(), 7000));
    EXPECT_EQ(Vehicles(a), std::vector<std::u16string>{u"Ford  AB-1 1"});
    EXPECT_EQ(Vehicles(b), std::vector<std::u16string>{u"Ford  AB-1 1"});

    // A record made after the restore takes an identifier never given
    // before, and travels as any other.
    ASSERT_TRUE(a.AddRecord(TableId::Vehicle, Vehicle(2, u"Kia  K-2")));
    ASSERT_TRUE(on_a.SyncNow(a.objects(), 8000));
    ASSERT_TRUE(on_b.SyncNow(b.objects(), 9000));
    EXPECT_EQ(Vehicles(b), (std::vector<std::u16string>{u"Ford  AB-1 1", u"Kia  K-2 2"}));
}

TEST(PrepareRestore, AStoreThatJoinedNoFolderPutsTheBackupBackAsItIs)
{
    TempFolder folder;
    RecordStore a = OpenRecords(folder / "a.db");
    ASSERT_TRUE(a.AddRecord(TableId::Vehicle, Vehicle(1, u"Ford  AB-1")));
    Result<backup::Taken> taken = backup::BackUp(a.objects(), {2026, 1, 2, 3, 4, 5}, {});
    ASSERT_TRUE(taken) << taken.message();
    // Called directly, without a restore around it. With no membership there is nothing to
    // prepare, so the path comes back unchanged.
    Result<std::filesystem::path> put_back = PrepareRestore(taken->path, taken->path);
    ASSERT_TRUE(put_back) << put_back.message();
    EXPECT_EQ(*put_back, taken->path);
}

TEST(ForgetMachine, AForgottenMachinesFilesAreNoLongerRead)
{
    TempFolder folder;
    std::filesystem::create_directories(folder / "sync");
    RecordStore a = OpenRecords(folder / "a.db");
    RecordStore b = OpenRecords(folder / "b.db");
    Result<std::filesystem::path> a_folder = JoinFolder(a.objects(), folder / "sync");
    ASSERT_TRUE(a_folder);
    ASSERT_TRUE(JoinFolder(b.objects(), folder / "sync"));
    // The machine's own folder is named by its replica text, so parsing the last path component
    // gives A's identifier; B's is read from its membership instead.
    const ReplicaId a_id = *ParseReplicaText(a_folder->filename().string());
    const ReplicaId b_id = ReadMembership(b.objects())->value().replica;
    SyncSession on_a({});
    SyncSession on_b({});
    ASSERT_TRUE(a.AddRecord(TableId::Vehicle, Vehicle(1, u"Ford  AB-1")));
    ASSERT_TRUE(on_a.SyncNow(a.objects(), 1000));
    ASSERT_TRUE(on_b.SyncNow(b.objects(), 2000));

    ASSERT_TRUE(ForgetMachine(b.objects(), a_id));
    EXPECT_EQ(*ForgottenMachines(b.objects()), std::set<ReplicaId>{a_id});
    Status itself = ForgetMachine(b.objects(), b_id);
    ASSERT_FALSE(itself);
    EXPECT_EQ(itself.message(), "a store cannot forget itself; leave the folder instead");

    ASSERT_TRUE(a.AddRecord(TableId::Vehicle, Vehicle(2, u"Audi  ZZ-9")));
    ASSERT_TRUE(on_a.SyncNow(a.objects(), 3000));
    // A's change from 3000 lies in the shared folder, but B passes A's files over: the sync
    // succeeds with 0 changes applied instead of failing.
    Result<SyncReport> report = on_b.SyncNow(b.objects(), 4000);
    ASSERT_TRUE(report) << report.message();
    EXPECT_EQ(report->applied.changes, 0u);
    EXPECT_EQ(Vehicles(b), std::vector<std::u16string>{u"Ford  AB-1 1"});  // what it had applied stays
}

TEST(TakeBack, TheLosingVersionBecomesTheRecordsAgainOnEveryMachine)
{
    TempFolder folder;
    std::filesystem::create_directories(folder / "sync");
    RecordStore a = OpenRecords(folder / "a.db");
    RecordStore b = OpenRecords(folder / "b.db");
    ASSERT_TRUE(JoinFolder(a.objects(), folder / "sync"));
    ASSERT_TRUE(JoinFolder(b.objects(), folder / "sync"));
    SyncSession on_a({});
    SyncSession on_b({});
    const VehicleRef ford{u"Ford  AB-1", u"1"};
    const VehicleRef audi{u"Audi  ZZ-9", u"2"};
    ASSERT_TRUE(a.AddRecord(TableId::Vehicle, Vehicle(1, ford.name)));
    ASSERT_TRUE(a.AddRecord(TableId::Vehicle, Vehicle(2, audi.name)));
    ASSERT_TRUE(on_a.SyncNow(a.objects(), 1000));
    ASSERT_TRUE(on_b.SyncNow(b.objects(), 2000));

    // The Ford renamed on both, B's later; the Audi renamed on A and deleted
    // on B, later.
    ASSERT_TRUE(a.EditVehicle(ford, Vehicle(1, u"Ford  CD-2")));
    ASSERT_TRUE(a.EditVehicle(audi, Vehicle(2, u"Audi  YY-8")));
    ASSERT_TRUE(on_a.SyncNow(a.objects(), 3000));
    // B has not read A's changes from 3000 yet, so its rename and its delete start from the
    // versions of the first sync. Both are dated 4000 and beat A's at 3000, which A learns at
    // 5000: the Ford takes B's name and the Audi goes.
    ASSERT_TRUE(b.EditVehicle(ford, Vehicle(1, u"Ford  EF-3")));
    ASSERT_TRUE(b.DeleteVehicle(audi));
    ASSERT_TRUE(on_b.SyncNow(b.objects(), 4000));
    ASSERT_TRUE(on_a.SyncNow(a.objects(), 5000));
    EXPECT_EQ(Vehicles(a), std::vector<std::u16string>{u"Ford  EF-3 1"});

    // A takes both of its versions back.
    Result<std::vector<ConflictEntry>> listed = ListConflicts(a.objects());
    ASSERT_TRUE(listed) << listed.message();
    ASSERT_EQ(listed->size(), 2u);
    // Each entry is one of A's renames, lost at 3000 to B's version of 4000. TakeBack addresses an
    // entry by its number, and the list was read before the loop, so taking one back does not
    // disturb the walk.
    for (const ConflictEntry& entry : *listed) {
        EXPECT_TRUE(entry.can_take_back);
        EXPECT_FALSE(entry.note.lost_delete);
        EXPECT_EQ(entry.note.lost_at, 3000u);
        EXPECT_EQ(entry.note.won_at, 4000u);
        ASSERT_TRUE(TakeBack(a.objects(), entry.number));
    }
    EXPECT_TRUE(ListConflicts(a.objects())->empty());
    // An entry can be used once: its number is no longer valid after the loop above.
    EXPECT_FALSE(TakeBack(a.objects(), listed->front().number));
    EXPECT_EQ(Vehicles(a), (std::vector<std::u16string>{u"Ford  CD-2 1", u"Audi  YY-8 2"}));

    // The versions taken back travel as new edits made on top of B's winners. Dated 6000, they
    // beat 4000, and B applies them at 7000.
    ASSERT_TRUE(on_a.SyncNow(a.objects(), 6000));
    ASSERT_TRUE(on_b.SyncNow(b.objects(), 7000));
    EXPECT_EQ(Vehicles(b), (std::vector<std::u16string>{u"Ford  CD-2 1", u"Audi  YY-8 2"}));

    // B kept A's first renames beside its own later versions.
    Result<std::vector<ConflictEntry>> on_b_listed = ListConflicts(b.objects());
    ASSERT_TRUE(on_b_listed);
    // Still just the two from B's merge at 4000, where A's renames of 3000 lost; applying the
    // versions A took back added no further conflict.
    ASSERT_EQ(on_b_listed->size(), 2u);

    // A deletes the Ford while B renames it, later: the rename brings it back
    // on A, and A takes its delete back; the Ford goes everywhere.
    const VehicleRef kept{u"Ford  CD-2", u"1"};
    ASSERT_TRUE(a.DeleteVehicle(kept));
    ASSERT_TRUE(on_a.SyncNow(a.objects(), 10000));
    ASSERT_TRUE(b.EditVehicle(kept, Vehicle(1, u"Ford  GH-4")));
    ASSERT_TRUE(on_b.SyncNow(b.objects(), 11000));
    ASSERT_TRUE(on_a.SyncNow(a.objects(), 12000));
    // The Ford now follows the Audi in the scan: A had deleted it at 10000, and B's rename of
    // 11000 put it back as a record added anew.
    EXPECT_EQ(Vehicles(a), (std::vector<std::u16string>{u"Audi  YY-8 2", u"Ford  GH-4 1"}));
    std::optional<std::int64_t> delete_lost;
    Result<std::vector<ConflictEntry>> on_a_listed = ListConflicts(a.objects());
    ASSERT_TRUE(on_a_listed);
    // Picks the entry by its lost_delete flag instead of by position, since the list may hold
    // others. If no entry has it, the optional stays empty and the assertion below stops the test
    // before it is dereferenced.
    for (const ConflictEntry& entry : *on_a_listed) {
        if (entry.note.lost_delete)
            delete_lost = entry.number;
    }
    ASSERT_TRUE(delete_lost);
    const Status taken_back = TakeBack(a.objects(), *delete_lost);
    ASSERT_TRUE(taken_back) << taken_back.message();
    // Taking a delete back deletes the record again as a new change. Dated 13000, it beats the
    // rename of 11000, so B drops the Ford at 14000.
    ASSERT_TRUE(on_a.SyncNow(a.objects(), 13000));
    ASSERT_TRUE(on_b.SyncNow(b.objects(), 14000));
    EXPECT_EQ(Vehicles(a), std::vector<std::u16string>{u"Audi  YY-8 2"});
    EXPECT_EQ(Vehicles(b), std::vector<std::u16string>{u"Audi  YY-8 2"});
}

TEST(SyncSession, RefusesAStoreThatJoinedNoFolder)
{
    TempFolder folder;
    RecordStore records = OpenRecords(folder / "store.db");
    SyncSession session({});
    // The store is valid but has no membership; the sync must fail with a message that names the
    // option to join with, not succeed as an empty run.
    Result<SyncReport> report = session.SyncNow(records.objects(), 1000);
    ASSERT_FALSE(report);
    EXPECT_NE(report.message().find("has joined no sync folder (join one with --sync-folder DIR)"), std::string::npos)
        << report.message();
}

}  // namespace
}  // namespace vantorel::sync
