// The store's indexes of a record's vehicle and number: every operation of
// the record store gives through them exactly what a whole-table scan gives
// (a store of format 1 has no indexes and is read by scans), on random
// stores full of records that only nearly match; the upgrade of a format-1
// store keeps every record, and a kill during it leaves format 1 intact.
//
// Built twice: once as the program is, and once with every vehicle sharing
// one index value, so that every result rests on the match of the texts.
#include "tests/store/store_test_support.h"

#include "store/record_codec.h"
#include "store/record_store.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace vantorel {
namespace {

using testing::Dump;
using testing::TempFolder;

// Widens each char to one UTF-16 unit, which is right for ASCII only.
std::u16string Text(std::string_view ascii) { return std::u16string(ascii.begin(), ascii.end()); }

// Vehicles that differ from one another only in case, a trailing space or a
// leading zero of the key, and two that share a display name.
const VehicleRef kVehicles[] = {
    {u"Ford  AB-1", u"1"}, {u"ford  AB-1", u"1"}, {u"Ford  AB-1 ", u"1"}, {u"Ford  AB-1", u"01"},
    {u"Ford  AB-1", u"2"}, {u"Audi  ZZ-9", u"3"}, {u"Audi  ZZ-9", u"1"},  {u"", u""},
};

constexpr TableId kTables[] = {TableId::Vehicle,  TableId::Fuel, TableId::Repair,  TableId::Maintain,
                               TableId::Expenses, TableId::Trip, TableId::Keydates};

// Two dates are few enough that a search by vehicle, date and number often finds something.
const char* const kDates[] = {"06/02/2003", "06/03/2003"};

// Makes records and arguments from a seeded generator. Each draw moves the generator on, so the
// same calls in the same order give the same values, and a copy of the object replays what the
// original would have drawn next.
class RandomStore {
public:
    // `tops`: some records carry 32767, so that numbering looks for a gap.
    explicit RandomStore(unsigned seed, bool tops = true) : random_(seed), tops_(tops) {}
    bool tops() const { return tops_; }

    // Gives 0 to n - 1; n must be at least 1.
    int Below(int n) { return std::uniform_int_distribution<int>(0, n - 1)(random_); }
    const VehicleRef& AnyVehicle() { return kVehicles[Below(static_cast<int>(std::size(kVehicles)))]; }
    TableId AnyTable() { return kTables[Below(static_cast<int>(std::size(kTables)))]; }
    std::u16string AnyDate() { return Text(kDates[Below(2)]); }

    // Property 1 as a number: mostly small, some at the top, negative, or
    // with high bits set that are ignored when read.
    std::int32_t AnyNumberWord(const TableDescriptor& table) {
        // The usual numbers are the 40 after the table's start value, so a start of 1000 gives
        // 1001 to 1040, and a table without one gets 1 to 40. The narrow range makes duplicates
        // common.
        const std::int32_t usual = table.start_value.value_or(0) + 1 + Below(40);
        // Half of the draws are usual, or six in eight without the tops. 0x7FFF0005 has 5 in its
        // low 16 bits, and 0x80007FFF is a negative integer whose low 16 bits are 32767.
        switch (Below(8)) {
            case 0: return tops_ ? 32767 : usual;
            case 1: return -1 - Below(40);
            case 2: return static_cast<std::int32_t>(0x7FFF0000u | static_cast<std::uint32_t>(Below(40) + 1));
            case 3: return tops_ ? static_cast<std::int32_t>(0x80000000u | 0x7FFFu) : usual;
            default: return usual;
        }
    }

    // A record in the table's layout, now and then with too few properties
    // or the wrong type at a position the indexes are made of.
    PropertyRecord AnyRecord(TableId id, const VehicleRef& vehicle) {
        const TableDescriptor& table = Describe(id);
        const std::int32_t word = AnyNumberWord(table);
        // The text is made from the low 16 bits, the part of the word that counts as the number,
        // so it agrees with property 1 even when high bits are set: 0x7FFF0005 gives the text for
        // 5.
        const std::u16string number_text = RecordNumberText(static_cast<RecordNumber>(word & 0xFFFF));
        const std::u16string date = AnyDate();
        PropertyRecord record;
        // Positions count from 1, so position p lands at index p - 1, which the changes below rely
        // on. A position of 0 in the descriptor means that the table has no such property, and it
        // never matches here.
        for (std::uint16_t position = 1; position <= table.property_count; ++position) {
            if (position == kRecordNumberPosition && table.start_value) {
                record.push_back(PropertyValue::Integer(position, word));
            } else if (position == table.vehicle_name) {
                record.push_back(PropertyValue::Text(position, vehicle.name));
            } else if (position == table.vehicle_key) {
                record.push_back(PropertyValue::Text(position, vehicle.key));
            } else if (position == table.number_text) {
                record.push_back(PropertyValue::Text(position, number_text));
            } else if (position == table.date_text) {
                record.push_back(PropertyValue::Text(position, date));
            } else {
                record.push_back(PropertyValue::Text(position, Text("p" + std::to_string(Below(1000)))));
            }
        }
        // One record in three is spoilt, in one way only. The cut keeps between none and all but
        // one of the properties, so a record can be empty; the other cases write by index and are
        // sure of a full record, because no cut has gone before.
        switch (Below(12)) {
            case 0: record.erase(record.begin() + Below(table.property_count), record.end()); break;
            case 1: record[table.vehicle_name - 1] = PropertyValue::Integer(table.vehicle_name, 7); break;
            case 2: record[table.vehicle_key - 1] = PropertyValue::Time(table.vehicle_key, 1); break;
            case 3: record[0] = PropertyValue::Text(1, u"1001"); break;
            default: break;
        }
        return record;
    }

private:
    std::mt19937 random_;
    bool tops_;
};

// Opens or creates a store that stays in format 1, the form read by scans.
StoreOpenOptions FormatOne() {
    StoreOpenOptions options;
    options.format = kOldestStoreFormat;
    return options;
}

StoreOpenOptions Progress(UpgradeProgress progress) {
    StoreOpenOptions options;
    options.progress = std::move(progress);
    return options;
}

// Two stores given the same operations: one with the indexes, one of format
// 1, read by whole-table scans.
struct StorePair {
    RecordStore indexed;
    RecordStore scanned;
};

// Gives nothing if either store fails to open. The checks are EXPECT because ASSERT can only be
// used in a function that returns void.
std::optional<StorePair> OpenPair(const TempFolder& folder) {
    Result<ObjectStore> indexed = OpenProgramStore(folder / "indexed.db");
    Result<ObjectStore> scanned = OpenProgramStore(folder / "scanned.db", FormatOne());
    EXPECT_TRUE(indexed.ok()) << indexed.message();
    EXPECT_TRUE(scanned.ok()) << scanned.message();
    if (!indexed || !scanned) return std::nullopt;
    // The formats must really differ, or the test would compare a store with its like. They are
    // read here because the stores are moved from just below.
    EXPECT_EQ(indexed->format(), kStoreFormat);
    EXPECT_EQ(scanned->format(), kOldestStoreFormat);
    StorePair pair{RecordStore(std::move(*indexed)), RecordStore(std::move(*scanned))};
    EXPECT_TRUE(pair.indexed.CreateTables().ok());
    EXPECT_TRUE(pair.scanned.CreateTables().ok());
    return pair;
}

// Writes each property as its id, an equals sign, its value and a comma: number 1001 at 1 and text
// ab at 2 give 1=1001,2=ab, in stored order. Text units are narrowed to chars, which loses nothing
// for the ASCII texts used here.
std::string RecordText(const PropertyRecord& record) {
    std::string text;
    for (const PropertyValue& property : record) {
        text += std::to_string(property.propid()) + "=";
        if (auto number = property.AsInteger()) text += std::to_string(*number);
        if (auto units = property.AsText()) text += std::string(units->begin(), units->end());
        if (auto ticks = property.AsFileTime()) text += std::to_string(*ticks);
        text += ",";
    }
    return text;
}

// The message is part of the outcome, so two stores that both refuse an operation must also give
// the same reason.
std::string Outcome(const Status& status) { return status.ok() ? "ok" : "failed: " + status.message(); }

template <typename T>
std::string Outcome(const Result<T>& result) {
    if (!result) return "failed: " + result.message();
    // A new number is compared both as a value and as its text; other results go through to_string
    // and so must be numeric.
    if constexpr (std::is_same_v<T, NewRecordNumber>) {
        return std::to_string(result->number) + " " + std::string(result->text.begin(), result->text.end());
    } else {
        return std::to_string(*result);
    }
}

// Adds the same records to both, in one transaction each.
void Populate(StorePair& pair, RandomStore& random, int records) {
    for (RecordStore* store : {&pair.indexed, &pair.scanned}) {
        Result<StoreTransaction> transaction = store->objects().BeginTransaction();
        ASSERT_TRUE(transaction.ok());
        // Each store draws from a fresh copy of the same generator, so both get identical records
        // in identical order.
        RandomStore same = random;
        for (int n = 0; n < records; ++n) {
            const TableId table = same.AnyTable();
            const VehicleRef& vehicle = same.AnyVehicle();
            ASSERT_TRUE(store->AddRecord(table, same.AnyRecord(table, vehicle)).ok());
        }
        ASSERT_TRUE(transaction->Commit().ok());
        // The caller's generator moves on only after the second store is filled. Doing it after
        // the first would give the second store different records.
        if (store == &pair.scanned) random = same;
    }
}

// Runs one random operation on both stores and gives what each returned.
std::pair<std::string, std::string> RandomOperation(StorePair& pair, RandomStore& random, std::string& what) {
    // Everything random is drawn before the loop over the stores, whether or not the chosen
    // operation uses it, so both stores receive the same arguments.
    const TableId table = random.AnyTable();
    const TableDescriptor& described = Describe(table);
    const VehicleRef vehicle = random.AnyVehicle();
    const VehicleRef other = random.AnyVehicle();
    RecordMatch match = RecordMatch::Vehicle(vehicle);
    // Only a table with a date text can be searched by entry; half of the searches there are by
    // entry, the rest by vehicle alone.
    if (described.date_text != 0 && random.Below(2) == 0) {
        // A third of the numbers are 32767 and the rest come from the same 40 as the usual record
        // numbers, so that many searches hit.
        const std::u16string number = RecordNumberText(static_cast<RecordNumber>(
            random.Below(3) == 0 ? 32767 : described.start_value.value_or(0) + 1 + random.Below(40)));
        match = RecordMatch::Entry(vehicle, random.AnyDate(), number);
    }
    const PropertyRecord record = random.AnyRecord(table, other);
    const PropertyRecord edited = random.AnyRecord(TableId::Vehicle, other);
    // Gives 0 to 12; 10 has no case of its own and falls to the default.
    const int kind = random.Below(13);
    what = "operation " + std::to_string(kind) + " on table " + std::to_string(static_cast<int>(table));
    std::string results[2];
    RecordStore* stores[2] = {&pair.indexed, &pair.scanned};
    for (int i = 0; i < 2; ++i) {
        RecordStore& store = *stores[i];
        std::string& result = results[i];
        switch (kind) {
            case 0: {
                // The records are joined in the order they were found, so a different order counts
                // as a difference too.
                for (const PropertyRecord& found : store.FindRecords(table, match)) result += RecordText(found) + ";";
                break;
            }
            case 1: result = store.HasEntries(table, vehicle) ? "yes" : "no"; break;
            // A table without a start value does not number its records, so there both stores give
            // an empty result.
            case 2: result = described.start_value ? Outcome(store.NumberNewRecord(table)) : ""; break;
            case 3: result = Outcome(store.AddRecord(table, record)); break;
            case 4: result = Outcome(store.OverwriteMatching(table, match, record)); break;
            case 5: result = Outcome(store.DeleteMatching(table, match)); break;
            // The record was drawn for whichever table came up, so its layout often does not fit
            // the key dates table; both stores must treat it alike.
            case 6: result = Outcome(store.ReplaceVehicleRecord(TableId::Keydates, vehicle, record)); break;
            case 7: result = Outcome(store.DeleteVehicle(vehicle)); break;
            case 8: result = Outcome(store.RenameVehicle(vehicle, other)); break;
            case 9: result = Outcome(store.EditVehicle(vehicle, edited)); break;
            case 11:
            case 12: {
                // The change and the read of what it leaves in one pass, on
                // the indexed store; the two calls it stands for on the other.
                const bool deleting = kind == 11;
                if (i == 0) {
                    auto changed = deleting ? store.DeleteMatchingReading(table, match)
                                            : store.OverwriteMatchingReading(table, match, record);
                    if (!changed) {
                        result = "failed: " + changed.message();
                        break;
                    }
                    result = std::to_string(changed->matched) + ":";
                    for (const PropertyRecord& left : changed->records) result += RecordText(left) + ";";
                } else {
                    auto changed =
                        deleting ? store.DeleteMatching(table, match) : store.OverwriteMatching(table, match, record);
                    if (!changed) {
                        result = "failed: " + changed.message();
                        break;
                    }
                    // Both branches write the number of records changed, a colon and then all
                    // records left to the vehicle, even when the change matched a single entry.
                    // The combined call must therefore give the same as a change followed by a
                    // search.
                    result = std::to_string(*changed) + ":";
                    for (const PropertyRecord& left : store.FindRecords(table, RecordMatch::Vehicle(vehicle)))
                        result += RecordText(left) + ";";
                }
                break;
            }
            default: {
                // A record only its own scan could tell apart, now and then at
                // the top of the numbers, so that numbering looks for a gap.
                PropertyRecord top = record;
                if (described.start_value && !top.empty() && random.tops()) top[0] = RecordNumberProperty(32767);
                result = Outcome(store.AddRecord(table, top));
                break;
            }
        }
    }
    return {results[0], results[1]};
}

// Every record's index columns are what its bytes give at its table's
// positions; counts the records.
int ExpectColumnsAgree(const std::filesystem::path& file) {
    sqlite3* db = nullptr;
    // Opens the file with SQLite directly, past the store's own code, so that the columns are seen
    // as they are on disk. Read-only is enough, and the store may still be open beside it.
    EXPECT_EQ(sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    sqlite3_stmt* rows = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(db,
                                 "SELECT t.vehicle_name, t.vehicle_key, t.number, r.props, r.vehicle, r.number "
                                 "FROM records r JOIN tables t ON t.id = r.table_id",
                                 -1, &rows, nullptr),
              SQLITE_OK);
    int count = 0;
    // An error ends this loop just as the last row does, which is why the callers check the count
    // that comes back.
    while (sqlite3_step(rows) == SQLITE_ROW) {
        ++count;
        // SQLite reads a NULL integer as 0, so the type is asked first; otherwise a column left
        // empty could not be told from a stored 0.
        auto column = [rows](int i) -> std::optional<std::int64_t> {
            if (sqlite3_column_type(rows, i) == SQLITE_NULL) return std::nullopt;
            return sqlite3_column_int64(rows, i);
        };
        const IdentityPositions at{static_cast<std::uint16_t>(column(0).value_or(0)),
                                   static_cast<std::uint16_t>(column(1).value_or(0)),
                                   static_cast<std::uint16_t>(column(2).value_or(0))};
        // The pointer belongs to the statement and holds only until the next step, so the columns
        // are worked out before the loop goes on.
        const auto* props = static_cast<const std::uint8_t*>(sqlite3_column_blob(rows, 3));
        const IndexColumns expected =
            ExtractIndexColumns({props, static_cast<std::size_t>(sqlite3_column_bytes(rows, 3))}, at);
        const IndexColumns stored{column(4), column(5)};
        EXPECT_EQ(stored, expected) << "a record of " << file;
    }
    // The statement goes first: sqlite3_close refuses a connection that still has one.
    sqlite3_finalize(rows);
    sqlite3_close(db);
    return count;
}

TEST(StoreIndexes, EveryOperationGivesWhatTheScanGives) {
    // Two quite different vehicles with the same hash mean the build in which the index tells no
    // vehicles apart. The test still runs there, and the line in the output shows which build it
    // was.
    if (VehicleHash(u"Ford", u"1") == VehicleHash(u"Audi", u"3")) {
        std::printf("every vehicle shares one index value in this build\n");
    }
    for (unsigned seed = 1; seed <= 12; ++seed) {
        TempFolder folder;
        std::optional<StorePair> pair = OpenPair(folder);
        ASSERT_TRUE(pair.has_value());
        // Even seeds put records at 32767 and odd seeds do not, so both ways of finding a new
        // number are exercised.
        RandomStore random(seed, seed % 2 == 0);
        Populate(*pair, random, 400);
        for (int step = 0; step < 120; ++step) {
            std::string what;
            const auto [indexed, scanned] = RandomOperation(*pair, random, what);
            // Stops at the first difference, because once the stores have parted the later steps
            // would differ as well.
            ASSERT_EQ(indexed, scanned) << "seed " << seed << ", step " << step << ": " << what;
        }
        // The results show only what each operation returned; the dumps compare everything left in
        // the stores, with types and order.
        EXPECT_EQ(Dump(pair->indexed.objects()), Dump(pair->scanned.objects())) << "seed " << seed;
        // After all the changes the index columns must still follow from the record bytes. A count
        // above 0 shows that there were rows to check.
        EXPECT_GT(ExpectColumnsAgree(folder / "indexed.db"), 0);
    }
}

// Damages every Fuel record of `vehicle` on disk, as a failing disk might:
// its bytes cut short, its index columns as they were.
void DamageFuelRecordsOf(const std::filesystem::path& file, const VehicleRef& vehicle, bool indexed) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
    const std::string where = indexed ? "vehicle = " + std::to_string(VehicleHash(vehicle.name, vehicle.key))
                                      : "id IN (1, 3, 5)";  // the first three, all of the other vehicle
    // Keeps the first five bytes of each record. Only props is written, so in an indexed store the
    // damaged records can still be found under their vehicle.
    const std::string sql = "UPDATE records SET props = substr(props, 1, 5) WHERE table_id = 2 AND " + where;
    ASSERT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    EXPECT_GT(sqlite3_changes(db), 0);
    sqlite3_close(db);
}

TEST(StoreIndexes, AVehicleIsReadWithoutTheRecordsOfOthers) {
    const VehicleRef mine{u"Ford  AB-1", u"1"};
    const VehicleRef other{u"Audi  ZZ-9", u"3"};
    // With one shared value the index would lead to the other vehicle's records too, and the count
    // of 0 expected below could not hold.
    if (VehicleHash(mine.name, mine.key) == VehicleHash(other.name, other.key)) {
        GTEST_SKIP() << "every vehicle shares one index value in this build";
    }
    for (const bool indexed : {true, false}) {
        TempFolder folder;
        const std::filesystem::path file = folder / "store.db";
        {
            StoreOpenOptions options;
            if (!indexed) options.format = kOldestStoreFormat;
            Result<ObjectStore> opened = OpenProgramStore(file, options);
            ASSERT_TRUE(opened.ok());
            // The store lives only in this block, so it is closed before the file is damaged from
            // outside.
            RecordStore store(std::move(*opened));
            ASSERT_TRUE(store.CreateTables().ok());
            RandomStore random(5);
            for (int n = 0; n < 20; ++n) {
                // The owners alternate, starting with the other vehicle: ten records each, the
                // other's being the first, third, fifth and so on.
                const VehicleRef& owner = n % 2 == 0 ? other : mine;
                PropertyRecord record = random.AnyRecord(TableId::Fuel, owner);
                // Draws again until the record is complete and yields a vehicle value, since
                // AnyRecord sometimes cuts a record or spoils its name or key. A spoilt one would
                // not count among the ten expected below.
                while (record.size() < Describe(TableId::Fuel).property_count ||
                       !IndexColumnsOf(record, CatalogueIdentities()[1].positions).vehicle) {
                    record = random.AnyRecord(TableId::Fuel, owner);
                }
                ASSERT_TRUE(store.AddRecord(TableId::Fuel, record).ok());
            }
        }
        DamageFuelRecordsOf(file, other, indexed);
        StoreOpenOptions options;
        if (!indexed) options.format = kOldestStoreFormat;
        Result<ObjectStore> opened = OpenProgramStore(file, options);
        ASSERT_TRUE(opened.ok());
        int told = 0;
        // The callback is set before the store is moved into the RecordStore. It refers to told,
        // which is declared first and so outlives the store.
        opened->OnDamagedRecord([&told] { ++told; });
        RecordStore store(std::move(*opened));
        // All ten are found in both formats: a damaged record met on the way is passed over and
        // does not make the search fail.
        EXPECT_EQ(store.FindRecords(TableId::Fuel, RecordMatch::Vehicle(mine)).size(), 10u);
        EXPECT_TRUE(store.DeleteVehicle(mine).ok());
        // Through the index the damaged records of the other vehicle are
        // never reached; a whole-table read steps over them and tells.
        if (indexed) {
            EXPECT_EQ(told, 0);
        } else {
            EXPECT_GT(told, 0);
        }
    }
}

// ---- The upgrade from format 1 -------------------------------------------------

// A store of format 1 with `records` random records, closed again; gives its
// dump.
std::string MakeFormatOneStore(const std::filesystem::path& file, int records) {
    Result<ObjectStore> opened = OpenProgramStore(file, FormatOne());
    EXPECT_TRUE(opened.ok()) << opened.message();
    RecordStore store(std::move(*opened));
    EXPECT_TRUE(store.CreateTables().ok());
    // The seed is fixed, so the same number of records gives the same contents each time.
    RandomStore random(99);
    Result<StoreTransaction> transaction = store.objects().BeginTransaction();
    EXPECT_TRUE(transaction.ok());
    for (int n = 0; n < records; ++n) {
        const TableId table = random.AnyTable();
        EXPECT_TRUE(store.AddRecord(table, random.AnyRecord(table, random.AnyVehicle())).ok());
    }
    EXPECT_TRUE(transaction->Commit().ok());
    // The dump is taken while the store is open; the store closes as the function returns, leaving
    // the file free for the caller to open or copy.
    return Dump(store.objects());
}

TEST(StoreUpgrade, KeepsEveryRecordAndFillsTheIndexes) {
    TempFolder folder;
    const std::filesystem::path file = folder / "store.db";
    const std::string before = MakeFormatOneStore(file, 3000);
    std::uint64_t last_done = 0, last_total = 0;
    Result<ObjectStore> upgraded = OpenProgramStore(file, Progress([&](std::uint64_t done, std::uint64_t total) {
                                                        // The count may stand still between calls but must
                                                        // not go back, even where the work passes from
                                                        // filling to indexing.
                                                        EXPECT_GE(done, last_done);
                                                        last_done = done;
                                                        last_total = total;
                                                    }));
    ASSERT_TRUE(upgraded.ok()) << upgraded.message();
    EXPECT_EQ(upgraded->format(), kStoreFormat);
    EXPECT_EQ(Dump(*upgraded), before);
    EXPECT_EQ(last_total, 2 * 3000u);  // each record filled, then indexed
    EXPECT_EQ(last_done, last_total);
    EXPECT_EQ(ExpectColumnsAgree(file), 3000);
    // Assigning an error drops the store held by the result, which closes it before the file is
    // opened again.
    upgraded = Status::Error("closed");

    // Opened again: nothing left to do.
    last_done = 0;
    Result<ObjectStore> again =
        OpenProgramStore(file, Progress([&](std::uint64_t done, std::uint64_t) { last_done = done; }));
    ASSERT_TRUE(again.ok());
    // The counter was set back to 0, so it would show if this second opening had reported any
    // records done.
    EXPECT_EQ(last_done, 0u);
}

TEST(StoreUpgrade, AStoreOpenedWithoutTheIdentitiesGetsThemLater) {
    TempFolder folder;
    const std::filesystem::path file = folder / "store.db";
    const std::string before = MakeFormatOneStore(file, 500);
    {
        // Opened without the catalogue's positions, the store still reaches the new format, but
        // nothing yet says where a table keeps its vehicle. The block closes it before the
        // program's own opening supplies the positions.
        Result<ObjectStore> plain = ObjectStore::Open(file);
        ASSERT_TRUE(plain.ok());
        EXPECT_EQ(plain->format(), kStoreFormat);
    }
    Result<ObjectStore> program = OpenProgramStore(file);
    ASSERT_TRUE(program.ok());
    EXPECT_EQ(Dump(*program), before);
    // All 500 records must now have the columns their bytes give, although the change of format
    // was already over when the positions came.
    EXPECT_EQ(ExpectColumnsAgree(file), 500);
}

// Kills a process opening the store once the upgrade has done `kill_at`
// records; gives whether the process died that way.
bool KillDuringUpgrade(const std::filesystem::path& file, std::uint64_t kill_at) {
    // The upgrade runs in a child so that it can be killed for real. SIGKILL cannot be caught: no
    // destructor runs and nothing is rolled back in the process, which leaves the file as a sudden
    // end would.
    const pid_t child = ::fork();
    if (child == 0) {
        Result<ObjectStore> opened = OpenProgramStore(file, Progress([kill_at](std::uint64_t done, std::uint64_t) {
                                                          // The comparison is at least, not equal, because
                                                          // progress can come in steps that pass over the
                                                          // exact number.
                                                          if (done >= kill_at) ::kill(::getpid(), SIGKILL);
                                                      }));
        // Reached only if the kill did not happen. _Exit leaves without the cleanup the child
        // inherited from the test program, and a normal exit makes the function return false.
        std::_Exit(opened.ok() ? 0 : 1);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
}

TEST(StoreUpgrade, AKillDuringItLeavesFormatOneIntact) {
    TempFolder folder;
    const std::filesystem::path original = folder / "original.db";
    constexpr int kRecords = 6000;
    const std::string before = MakeFormatOneStore(original, kRecords);
    const std::string bytes = testing::ReadBytes(original);
    // A leftover write-ahead log could hold changes that are not yet in the main file, and copying
    // the main file alone would then miss them.
    ASSERT_FALSE(std::filesystem::exists(original.string() + "-wal"));
    // After the first batch, midway, with every record filled but the
    // indexes still to come, and with the indexes made but the format word
    // and the commit still to come.
    for (std::uint64_t kill_at : {1024u, 3000u, static_cast<unsigned>(kRecords), 2u * kRecords - 1}) {
        const std::filesystem::path file = folder / ("killed-" + std::to_string(kill_at) + ".db");
        testing::WriteBytes(file, bytes);
        // If the child finished instead of dying, the checks below would say nothing about a kill,
        // so the test stops here.
        ASSERT_TRUE(KillDuringUpgrade(file, kill_at)) << kill_at;

        // Asking for format 1 keeps this opening from upgrading the store, so what is seen is what
        // the kill left behind.
        Result<ObjectStore> kept = OpenProgramStore(file, FormatOne());
        ASSERT_TRUE(kept.ok()) << kept.message();
        EXPECT_EQ(kept->format(), kOldestStoreFormat) << kill_at;
        EXPECT_EQ(Dump(*kept), before) << kill_at;
        kept = Status::Error("closed");

        // The interrupted upgrade must also be able to run again from the start and lose nothing.
        Result<ObjectStore> upgraded = OpenProgramStore(file);
        ASSERT_TRUE(upgraded.ok()) << upgraded.message();
        EXPECT_EQ(upgraded->format(), kStoreFormat);
        EXPECT_EQ(Dump(*upgraded), before) << kill_at;
    }
}

// Makes the file read-only for this process, even for root (a read-only
// bind mount over itself); undone when it goes.
class ReadOnlyFile {
public:
    // For an ordinary user taking away the write permission is enough, and access confirms that it
    // worked. Root is not held back by permission bits, so there the file is mounted over itself.
    explicit ReadOnlyFile(std::filesystem::path file) : file_(std::move(file)) {
        if (::geteuid() != 0) {
            std::filesystem::permissions(file_, std::filesystem::perms::owner_read);
            done_ = ::access(file_.c_str(), W_OK) != 0;
            return;
        }
        const std::string path = "'" + file_.string() + "'";
        // The mount is made first and turned read-only in a second step. The first result is kept
        // by itself, so that if the second step fails the destructor still unmounts.
        mounted_ = std::system(("mount --bind " + path + " " + path + " 2>/dev/null").c_str()) == 0;
        done_ = mounted_ && std::system(("mount -o remount,bind,ro " + path + " 2>/dev/null").c_str()) == 0;
    }
    // A copy would unmount the same file a second time when it went.
    ReadOnlyFile(const ReadOnlyFile&) = delete;
    ReadOnlyFile& operator=(const ReadOnlyFile&) = delete;
    ~ReadOnlyFile() {
        // The mount goes before the permissions are put back, since a read-only mount would refuse
        // that change.
        if (mounted_ && std::system(("umount '" + file_.string() + "'").c_str()) != 0)
            ADD_FAILURE() << "could not unmount " << file_;
        // The error code keeps a failure here from throwing out of a destructor.
        std::error_code ignored;
        std::filesystem::permissions(file_, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write,
                                     ignored);
    }
    bool done() const { return done_; }

private:
    std::filesystem::path file_;
    bool mounted_ = false;
    bool done_ = false;
};

TEST(StoreUpgrade, AFormatOneStoreThatCannotBeWrittenIsServedAsItIs) {
    TempFolder folder;
    const std::filesystem::path file = folder / "store.db";
    const std::string before = MakeFormatOneStore(file, 800);
    const std::string bytes = testing::ReadBytes(file);
    // Declared after the folder, so it is undone first and the file is writable and unmounted
    // again by the time the folder goes.
    ReadOnlyFile read_only(file);
    if (!read_only.done()) GTEST_SKIP() << "the file cannot be made read-only here";

    // No format is asked for, so this opening would normally upgrade the store. Here it must
    // succeed all the same and leave the format as it was.
    Result<ObjectStore> opened = OpenProgramStore(file);
    ASSERT_TRUE(opened.ok()) << opened.message();
    EXPECT_EQ(opened->format(), kOldestStoreFormat);
    EXPECT_EQ(Dump(*opened), before);
    RecordStore store(std::move(*opened));
    for (const VehicleRef& vehicle : kVehicles) {
        std::vector<PropertyRecord> expected;
        // The expected records are picked by comparing the texts at positions 12 and 13, the name
        // and the key in this table, so the answer does not depend on the search being tested. The
        // lists must agree in order too.
        store.Scan(TableId::Fuel, [&](const PropertyRecord& record) {
            if (TextAt(record, 12) == vehicle.name && TextAt(record, 13) == vehicle.key) expected.push_back(record);
        });
        EXPECT_EQ(store.FindRecords(TableId::Fuel, RecordMatch::Vehicle(vehicle)), expected);
    }
    // A change that cannot be written has to be reported as failed, and the comparison of bytes
    // after it shows that nothing reached the file.
    EXPECT_FALSE(store.DeleteVehicle(kVehicles[0]).ok());
    EXPECT_EQ(testing::ReadBytes(file), bytes);
}

}  // namespace
}  // namespace vantorel
