// Several stores joined to one folder, each doing random work offline and
// syncing at random, their files carried between them by a make-believe file
// sync with random delays, in any order, sometimes twice, sometimes torn
// (cut short, finished later), one store offline for long, some applies cut
// off by failing writes as a kill would; then a full exchange. Checks that
// every store holds the same records by identity with the same fields, that
// nothing made and not deleted anywhere is missing, that no entry is
// orphaned, that each table's numbers are unique and in range, and that
// every version that lost to one made beside it is listed as a conflict.
//
//   vantorel_sync_simulation [--seed N] [--seeds N] [--operations N] [--replicas N] [--trace TAG]
//
// Each run prints its seed; a failing one is run again by that seed alone.
#include "schema/fields.h"
#include "store/record_codec.h"
#include "store/record_store.h"
#include "sync/apply.h"
#include "sync/capture.h"
#include "sync/change_file.h"
#include "sync/folder.h"
#include "tests/support/fault_injection.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace vantorel::sync {
namespace {

// Widens each char to one UTF-16 unit, which is right only for ASCII; tags, versions and number
// texts here stay within it.
std::u16string U16(const std::string& ascii)
{
    return std::u16string(ascii.begin(), ascii.end());
}
std::string Ascii(std::u16string_view text)
{
    return std::string(text.begin(), text.end());
}

// The tables whose records belong to a vehicle and are added, edited and deleted one by one. Key
// dates are left out because they are replaced as a whole for their vehicle.
const TableId kEntryTables[] = {TableId::Fuel, TableId::Repair, TableId::Trip};

// A record of the table in its layout: its number, the vehicle's name and
// key, the date; position 2 the version and 3 the tag of entries and key
// dates, for a vehicle 2 its tag (the make) and 3 its version (the plate).
PropertyRecord MakeRecord(TableId table, RecordNumber number, const VehicleRef& vehicle, const std::string& tag,
                          const std::string& version)
{
    // Walks the positions in order and lets the first matching branch fill each one, so the order
    // of the branches decides where a position fits two of them. Vehicles are made with an empty
    // reference, so their name must be caught before the general vehicle_name branch.
    const TableDescriptor& d = Describe(table);
    PropertyRecord record;
    for (std::uint16_t position = 1; position <= d.property_count; ++position) {
        // Only a table with a start value gets a number property here; in another table this
        // position falls through to the branches below.
        if (position == kRecordNumberPosition && d.start_value) {
            record.push_back(RecordNumberProperty(number));
        } else if (table == TableId::Vehicle && position == d.vehicle_name) {
            // The display name is built from tag and plate, so a new plate also renames the
            // vehicle, and its entries have to follow.
            record.push_back(PropertyValue::Text(position, DisplayName(U16(tag), U16(version))));
        } else if (position == d.number_text) {
            record.push_back(PropertyValue::Text(position, RecordNumberText(number)));
        } else if (position == d.vehicle_name) {
            record.push_back(PropertyValue::Text(position, vehicle.name));
        } else if (position == d.vehicle_key) {
            record.push_back(PropertyValue::Text(position, vehicle.key));
        } else if (position == d.date_text) {
            // The date is the same in each record, so entries of one vehicle and table differ for
            // a match by their number text alone.
            record.push_back(PropertyValue::Text(position, u"06/02/2003"));
        } else if (position == 2) {
            record.push_back(PropertyValue::Text(position, U16(table == TableId::Vehicle ? tag : version)));
        } else if (position == 3) {
            record.push_back(PropertyValue::Text(position, U16(table == TableId::Vehicle ? version : tag)));
        } else {
            record.push_back(PropertyValue::Text(position, u"x"));
        }
    }
    return record;
}

std::string TextOf(const PropertyRecord& record, std::uint16_t position)
{
    // A position that is absent or not text reads as an empty string, the same as an empty text.
    const std::optional<std::u16string_view> text = TextAt(record, position);
    return text ? Ascii(*text) : std::string();
}
std::string TagOf(TableId table, const PropertyRecord& r)
{
    return TextOf(r, table == TableId::Vehicle ? 2 : 3);
}
std::string VersionOf(TableId table, const PropertyRecord& r)
{
    return TextOf(r, table == TableId::Vehicle ? 3 : 2);
}

// Positions 13 and 10 are the vehicle's display name and key, the pair that entries repeat to
// point at it; CheckStore reads the same two.
VehicleRef RefOf(const PropertyRecord& vehicle)
{
    return {U16(TextOf(vehicle, 13)), U16(TextOf(vehicle, 10))};
}

// One file still to be carried. The stores are given by index, and `due` is counted in ticks of
// Run, not in the simulated clock of now_.
struct Delivery {
    int from = 0;
    int to = 0;
    std::string file;
    long due = 0;
    bool torn = false;  // delivered cut short first
};

// Runs the stores and keeps its own books of what was made, built upon and deleted, against which
// Check judges the final stores. The vectors replicas_, skew_, views_, stores_, own_ and sent_ run
// in parallel: one index means the same store in each of them.
class Simulation {
public:
    Simulation(std::uint64_t seed, int operations, int replicas, const std::filesystem::path& root)
        : seed_(seed), operations_(operations), random_(seed), root_(root)
    {
        // Sets up one store per replica: identity, clock error, view of the shared folder,
        // database, then the join that ties them together. The tables are created before Join is
        // called on the store.
        for (int r = 0; r < replicas; ++r) {
            ReplicaId replica{};
            // Identities come from the seeded generator too, so that a seed gives the same
            // replicas again.
            for (std::uint8_t& byte : replica)
                byte = static_cast<std::uint8_t>(random_());
            replicas_.push_back(replica);
            // The clock error of this store, from -3000 to 3000: a draw of 0 gives -3000, one of
            // 6000 gives 3000. Two stores can thus stamp the same moment up to 6000 apart.
            skew_.push_back(static_cast<long>(random_() % 6001) - 3000);
            const std::filesystem::path view = root / ("view" + std::to_string(r));
            // The marker directory that Syncthing keeps at the top of a folder it shares.
            std::filesystem::create_directories(view / ".stfolder");
            views_.push_back(view);
            Result<ObjectStore> store = OpenProgramStore(root / ("store" + std::to_string(r) + ".db"));
            if (!store)
                Fail("open: " + store.message());
            stores_.emplace_back(std::move(*store));
            if (!stores_.back().CreateTables())
                Fail("create the tables");
            if (!Join(stores_.back().objects(), view, replica))
                Fail("join");
            own_.push_back(MakeOwnFolder(view, replica, "machine " + std::to_string(r)).value());
            sent_.emplace_back();
        }
        // The last store is cut off for the middle half of the run: with 300 operations and 3
        // stores, store 2 is offline from tick 75 up to but not including 225. It goes on working
        // and syncing with its own view; only Carry holds its files back.
        offline_ = replicas - 1;
        offline_from_ = operations / 4;
        offline_to_ = operations * 3 / 4;
    }

    bool Run()
    {
        // Stops at the first operation that records a problem. The tick is raised before the
        // condition is tested again, so a failure at tick 41 is reported as "after operation 42",
        // counting from one.
        for (tick_ = 0; tick_ < operations_ && problems_.empty(); ++tick_) {
            // The clock moves on by 1 to 50 with each operation, so it never stands still between
            // two of them.
            now_ += 1 + static_cast<long>(random_() % 50);
            const int r = static_cast<int>(random_() % replicas_.size());
            Operate(r);
            Carry(false);
        }
        // The full exchange: everything carried, whole, and synced until
        // nothing moves.
        for (int round = 0; round < 6 && problems_.empty(); ++round) {
            // Rounds are needed because applying can leave a store with something new to send,
            // which the others must then receive. Six is only an upper bound: running out of
            // rounds is no failure in itself, and Check still compares the stores.
            bool moved = Carry(true);
            for (std::size_t r = 0; r < replicas_.size(); ++r) {
                const std::optional<Applied> applied = SyncOne(static_cast<int>(r), false);
                if (!applied)
                    Fail("a sync of the full exchange failed");
                else if (applied->changes > 0 || !applied->skipped.empty())
                    moved = true;
            }
            // Carry stands first so that it runs even when `moved` is already true; the other way
            // round, the short circuit would leave the files just sent undelivered.
            moved = Carry(true) || moved;
            if (!moved)
                break;
        }
        if (problems_.empty())
            Check();
        return problems_.empty();
    }

    // Prints a single line on success, otherwise up to 20 problems and the command that repeats
    // the run. The seed printed is this simulation's own, so a failure in a series needs no
    // --seeds to be repeated.
    void Report(std::FILE* out) const
    {
        if (problems_.empty()) {
            std::fprintf(out,
                         "seed %llu: %d operations over %zu stores: same records everywhere (%llu conflicts, %d "
                         "applies cut off)\n",
                         static_cast<unsigned long long>(seed_), operations_, replicas_.size(),
                         static_cast<unsigned long long>(conflicts_), cut_off_);
            return;
        }
        std::fprintf(out, "seed %llu: FAILED after operation %ld\n", static_cast<unsigned long long>(seed_), tick_);
        for (std::size_t i = 0; i < problems_.size() && i < 20; ++i)
            std::fprintf(out, "  %s\n", problems_[i].c_str());
        std::fprintf(out, "  again: vantorel_sync_simulation --seed %llu --operations %d --replicas %zu\n",
                     static_cast<unsigned long long>(seed_), operations_, replicas_.size());
    }

private:
    // Only records the problem; nothing is thrown, and the caller goes on unless it returns by
    // itself. Run looks at the list between its steps.
    void Fail(const std::string& problem) { problems_.push_back(problem); }

    // True for `percent` of the 100 possible remainders. It uses up a draw whatever the answer, so
    // an added or removed call changes what a given seed plays.
    bool Chance(int percent) { return static_cast<int>(random_() % 100) < percent; }
    // Needs a list that is not empty. The reference points into that list, which must outlive its
    // use.
    template <typename T>
    const T& Pick(const std::vector<T>& from)
    {
        return from[random_() % from.size()];
    }
    // Tags and versions share the counter made_, so no number is used twice: a first vehicle is V1
    // and its first plate e2.
    std::string NewTag(const char* kind) { return kind + std::to_string(++made_); }

    // Returns copies, so that a caller can change the store while it goes through the list.
    std::vector<PropertyRecord> All(int r, TableId table)
    {
        std::vector<PropertyRecord> all;
        stores_[r].Scan(table, [&all](const PropertyRecord& record) { all.push_back(record); });
        return all;
    }

    // A new version of `tag`, made on top of the one the store shows.
    std::string NewVersion(const std::string& tag, const std::string& seen)
    {
        const std::string version = "e" + std::to_string(++made_);
        if (tag == trace_)
            std::fprintf(stderr, "  %ld: %s gets %s on store %d on top of %s\n", tick_, tag.c_str(), version.c_str(),
                         current_, seen.empty() ? "nothing" : seen.c_str());
        versions_[tag].push_back(version);
        // A version that was seen and then overwritten was replaced knowingly, so Check does not
        // ask for it as a conflict. If e6 is edited to e9 on one store and to e12 on another, e6
        // is an ancestor, and whichever of e9 and e12 does not stand in the end must be listed.
        if (!seen.empty())
            ancestors_.insert(seen);
        return version;
    }

    // Does one random thing on one store. Once there are vehicles, of 100 draws 8 add a vehicle, 6
    // change a plate, 2 delete a vehicle, 29 add entries, 17 edit and 6 delete an entry, 6 set key
    // dates and 26 sync. The books are written along with each change, since Check knows only what
    // they say.
    void Operate(int r)
    {
        current_ = r;
        RecordStore& store = stores_[r];
        const std::vector<PropertyRecord> vehicles = All(r, TableId::Vehicle);
        const int what = static_cast<int>(random_() % 100);
        // The other branches but the last pick from the vehicles, so a store without one adds one
        // whatever was drawn. A store that already shows six lets the turn pass.
        if (what < 8 || vehicles.empty()) {
            if (vehicles.size() >= 6)
                return;
            const std::string tag = NewTag("V");
            const std::string plate = NewVersion(tag, "");
            made_tags_[tag] = TableId::Vehicle;
            // The number is known only once the store hands it out, so the record is built in the
            // callback.
            Result<NewRecordNumber> added = store.AddNumberedRecord(TableId::Vehicle, [&](const NewRecordNumber& n) {
                return MakeRecord(TableId::Vehicle, n.number, {}, tag, plate);
            });
            if (!added)
                Fail("add a vehicle: " + added.message());
        } else if (what < 14) {
            const PropertyRecord& vehicle = Pick(vehicles);
            const std::string tag = TagOf(TableId::Vehicle, vehicle);
            const std::string plate = NewVersion(tag, VersionOf(TableId::Vehicle, vehicle));
            // The number is kept, so the edit changes only the plate and the display name made
            // from it.
            const RecordNumber number = *ReadRecordNumber(vehicle);
            // The old name and key find the vehicle, and the new record carries the new name.
            if (Status edited = store.EditVehicle(RefOf(vehicle), MakeRecord(TableId::Vehicle, number, {}, tag, plate));
                !edited)
                Fail("rename a vehicle: " + edited.message());
        } else if (what < 16) {
            const PropertyRecord& vehicle = Pick(vehicles);
            deleted_.insert(TagOf(TableId::Vehicle, vehicle));
            ancestors_.insert(VersionOf(TableId::Vehicle, vehicle));
            // Must come before DeleteVehicle, while the entries can still be found. Their versions
            // go into the books as seen, so that Check does not take them for lost.
            for (TableId table : kEntryTables) {  // its entries go with it, knowingly
                for (const PropertyRecord& entry : store.FindRecords(table, RecordMatch::Vehicle(RefOf(vehicle))))
                    ancestors_.insert(VersionOf(table, entry));
            }
            // Excuses what belongs to this vehicle in Check, including entries that another store
            // adds to it before hearing of the delete.
            deleted_vehicles_.insert(TagOf(TableId::Vehicle, vehicle));
            if (Status gone = store.DeleteVehicle(RefOf(vehicle)); !gone)
                Fail("delete a vehicle: " + gone.message());
        } else if (what < 45) {
            AddEntries(r, Pick(vehicles), Chance(10) ? 4 : 1);
        } else if (what < 62) {
            EditOrDeleteEntry(r, false);
        } else if (what < 68) {
            EditOrDeleteEntry(r, true);
        } else if (what < 74) {
            const PropertyRecord& vehicle = Pick(vehicles);
            const VehicleRef ref = RefOf(vehicle);
            // New key dates get a tag of their own and are not a version of the old ones. The old
            // tags are therefore booked as deleted, or Check would miss them.
            for (const PropertyRecord& dates : store.FindRecords(TableId::Keydates, RecordMatch::Vehicle(ref)))
                deleted_.insert(TagOf(TableId::Keydates, dates));
            const std::string tag = NewTag("K");
            made_tags_[tag] = TableId::Keydates;
            parent_[tag] = TagOf(TableId::Vehicle, vehicle);
            const std::string version = NewVersion(tag, "");
            if (Status kept = store.ReplaceVehicleRecord(TableId::Keydates, ref,
                                                         MakeRecord(TableId::Keydates, 0, ref, tag, version));
                !kept)
                Fail("key dates: " + kept.message());
        } else {
            // About 8 of 100 syncs have their apply cut off part way.
            SyncOne(r, Chance(8));
        }
    }

    // Adds `count` entries to one vehicle, each in a table drawn anew, so one transaction can span
    // several tables. An early return leaves the transaction uncommitted.
    void AddEntries(int r, const PropertyRecord& vehicle, int count)
    {
        RecordStore& store = stores_[r];
        const VehicleRef ref = RefOf(vehicle);
        // Several at once, as an import adds them: one transaction.
        Result<StoreTransaction> transaction = store.objects().BeginTransaction();
        if (!transaction) {
            Fail("an import's transaction: " + transaction.message());
            return;
        }
        std::vector<std::string> tags;
        for (int i = 0; i < count; ++i) {
            const TableId table = kEntryTables[random_() % std::size(kEntryTables)];
            const std::string tag = NewTag("E");
            const std::string version = NewVersion(tag, "");
            tags.push_back(tag);
            made_tags_[tag] = table;
            // The parent is kept by its tag, as the vehicle's name changes with its plate.
            parent_[tag] = TagOf(TableId::Vehicle, vehicle);
            Result<NewRecordNumber> added = store.AddNumberedRecord(
                table, [&](const NewRecordNumber& n) { return MakeRecord(table, n.number, ref, tag, version); });
            if (!added) {
                Fail("add an entry: " + added.message());
                return;
            }
        }
        if (Status committed = transaction->Commit(); !committed)
            Fail("an import's commit: " + committed.message());
    }

    // Picks a table first and then one of its entries; an empty table lets the turn pass. The
    // match is built from the entry's own vehicle, date and number as this store shows them.
    void EditOrDeleteEntry(int r, bool remove)
    {
        RecordStore& store = stores_[r];
        const TableId table = kEntryTables[random_() % std::size(kEntryTables)];
        const std::vector<PropertyRecord> entries = All(r, table);
        if (entries.empty())
            return;
        const PropertyRecord& entry = Pick(entries);
        const TableDescriptor& d = Describe(table);
        const VehicleRef ref{U16(TextOf(entry, d.vehicle_name)), U16(TextOf(entry, d.vehicle_key))};
        const RecordMatch match =
            RecordMatch::Entry(ref, U16(TextOf(entry, d.date_text)), U16(TextOf(entry, d.number_text)));
        const std::string tag = TagOf(table, entry);
        if (remove) {
            if (tag == trace_)
                std::fprintf(stderr, "  %ld: %s deleted on store %d, which showed %s\n", tick_, tag.c_str(), r,
                             VersionOf(table, entry).c_str());
            deleted_.insert(tag);
            // Whoever deletes has seen this version, so it is not one lost to a version made
            // beside it.
            ancestors_.insert(VersionOf(table, entry));  // deleted knowingly
            if (!store.DeleteMatching(table, match))
                Fail("delete an entry");
            return;
        }
        const std::string version = NewVersion(tag, VersionOf(table, entry));
        // Tag, number and vehicle stay the same; only the version changes, which is how Check
        // follows the record through its edits.
        if (!store.OverwriteMatching(table, match, MakeRecord(table, *ReadRecordNumber(entry), ref, tag, version)))
            Fail("edit an entry");
    }

    // Sends and applies; with `cut`, the apply's writes fail part way, as
    // when the program is killed in the middle.
    std::optional<Applied> SyncOne(int r, bool cut)
    {
        ObjectStore& store = stores_[r].objects();
        // Sends before applying, and before any failing write is set up, so a failed send counts
        // as a problem even in a cut sync. The 100000 keeps the time positive for the unsigned
        // cast: the smallest case, a clock of 1 with a skew of -3000, gives 97001.
        Result<Sent> sent = SendChanges(store, own_[r], static_cast<std::uint64_t>(now_ + skew_[r] + 100000));
        if (!sent) {
            Fail("send: " + sent.message());
            return std::nullopt;
        }
        // A limit of 0 to 3 moves the break between the very start of the apply and a few writes
        // into it.
        if (cut)
            FailWritesAfter(static_cast<long long>(random_() % 4));
        Result<Applied> applied = ApplyChanges(store, views_[r]);
        // Must come before the returns below, or the failing would reach into later operations.
        SetWriteFailure(false);
        if (!applied) {
            if (!cut)
                Fail("apply: " + applied.message());
            else
                ++cut_off_;
            // A cut apply that fails is expected: it is counted and given back as an empty result,
            // so only an unplanned failure returns nothing. A cut apply that still succeeds is
            // treated like any other.
            return cut ? std::optional<Applied>(Applied{}) : std::nullopt;
        }
        conflicts_ += applied->conflicts;
        return *applied;
    }

    // The start tick is included and the end tick is not. Only Carry asks this, and not when it
    // carries everything.
    bool Offline(int r) const { return r == offline_ && tick_ >= offline_from_ && tick_ < offline_to_; }

    // A file that cannot be opened reads as empty.
    static std::string Read(const std::filesystem::path& file)
    {
        std::ifstream in(file, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    // Replaces what is there, which is how a whole copy later finishes a torn one.
    static void Write(const std::filesystem::path& file, const std::string& bytes)
    {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out << bytes;
    }

    // Finds each store's new files and carries what is due; `all` carries
    // everything now and whole. True when anything was carried.
    bool Carry(bool all)
    {
        for (std::size_t r = 0; r < replicas_.size(); ++r) {
            for (const auto& entry : std::filesystem::directory_iterator(own_[r])) {
                const std::string name = entry.path().filename().string();
                // The name is tested first, so names that are not change files never enter sent_.
                // The insert then lets each file be scheduled once, however often the folder is
                // listed.
                if (!ParseChangeFileName(name) || !sent_[r].insert(name).second)
                    continue;
                for (std::size_t to = 0; to < replicas_.size(); ++to) {
                    if (to == r)
                        continue;
                    // Due now or up to 24 ticks later, and torn in about 10 of 100 cases. Only the
                    // name is kept; the bytes are read on delivery.
                    pending_.push_back({static_cast<int>(r), static_cast<int>(to), name,
                                        tick_ + static_cast<long>(random_() % 25), Chance(10)});
                    // The second copy has its own delay of up to 59 ticks and can arrive before
                    // the first.
                    if (Chance(5))  // carried twice
                        pending_.push_back({static_cast<int>(r), static_cast<int>(to), name,
                                            tick_ + static_cast<long>(random_() % 60), false});
                }
            }
        }
        bool carried = false;
        std::vector<Delivery> later;
        // Mixes what is due in the same tick, so that arrival does not follow the order of
        // sending.
        std::shuffle(pending_.begin(), pending_.end(), random_);
        for (Delivery& delivery : pending_) {
            // A file waits while either end is offline, even past its due tick, and goes out once
            // both are back. Carrying everything ignores both the delay and the offline span.
            const bool due = all || (delivery.due <= tick_ && !Offline(delivery.from) && !Offline(delivery.to));
            if (!due) {
                later.push_back(delivery);
                continue;
            }
            const std::filesystem::path from = own_[delivery.from] / delivery.file;
            // In the receiver's view, the sender's files lie in a folder named after the sender's
            // identity.
            const std::filesystem::path folder = views_[delivery.to] / ReplicaText(replicas_[delivery.from]);
            std::filesystem::create_directories(folder);
            const std::string bytes = Read(from);
            if (delivery.torn && !all) {
                // The cut is always shorter than the file: of 100 bytes, 0 to 99 arrive. The same
                // delivery is then queued again as whole, 1 to 10 ticks later. A torn copy can
                // also overwrite a whole one that the second delivery brought earlier.
                Write(folder / delivery.file, bytes.substr(0, random_() % bytes.size()));
                delivery.torn = false;
                delivery.due = tick_ + 1 + static_cast<long>(random_() % 10);
                later.push_back(delivery);
            } else {
                Write(folder / delivery.file, bytes);
            }
            // Half the bytes under a temporary name of the kind Syncthing uses, left lying beside
            // the real file.
            if (Chance(3))  // the sync tool's own leftovers
                Write(folder / (".syncthing." + delivery.file + ".tmp"), bytes.substr(0, bytes.size() / 2));
            carried = true;
        }
        pending_ = std::move(later);
        return carried;
    }

    // What each store holds, by identity: table, travelling fields, vehicle.
    std::map<std::string, std::string> Holdings(int r, std::set<std::string>& tags)
    {
        std::map<std::string, std::string> held;
        sqlite::Database& db = stores_[r].objects().connection();
        // The left join keeps a record that has no row in sync_records. It comes out with an empty
        // origin and is reported below, where an inner join would silently drop it.
        Result<sqlite::Statement> query = db.Prepare(
            "SELECT s.origin, s.serial, t.name, r.props, s.vehicle_origin, s.vehicle_serial FROM records r "
            "LEFT JOIN sync_records s ON s.table_id = r.table_id AND s.id = r.id JOIN tables t ON t.id = r.table_id");
        if (!query) {
            Fail("read the store");
            return held;
        }
        while (query->Step().value()) {
            const std::span<const std::uint8_t> origin = query->ColumnBlob(0);
            if (origin.empty()) {
                Fail("store " + std::to_string(r) + ": a record without identity");
                continue;
            }
            const std::span<const std::uint8_t> name = query->ColumnBlob(2);
            std::u16string table_name;
            // Puts the name together from UTF-16 bytes, low byte first: 0x46 0x00 becomes 0x0046,
            // the letter F. An odd last byte is passed over.
            for (std::size_t i = 0; i + 1 < name.size(); i += 2)
                table_name.push_back(static_cast<char16_t>(name[i] | name[i + 1] << 8));
            const TableDescriptor* table = FindTable(table_name);
            std::optional<PropertyRecord> record = DecodeRecord(query->ColumnBlob(3));
            if (!table || !record) {
                Fail("store " + std::to_string(r) + ": a record that cannot be read");
                continue;
            }
            // The origin's raw bytes and the serial form the key. Unlike the record number, which
            // each store hands out itself, it can be compared between stores.
            const std::string identity =
                std::string(origin.begin(), origin.end()) + "/" + std::to_string(query->ColumnInt(1));
            std::string fields = Ascii(table_name);
            // Texts are compared by content; a property that is not text is entered by its propid,
            // so for those only the presence is compared.
            for (const PropertyValue& property : TravellingPart(*table, *record)) {
                const std::optional<std::u16string_view> text = property.AsText();
                fields += "|" + (text ? Ascii(*text) : std::to_string(property.propid()));
            }
            const std::span<const std::uint8_t> vehicle = query->ColumnBlob(4);
            // The owner is entered by identity as well, so two stores agree only if the record
            // hangs on the same vehicle.
            fields += "|" + std::string(vehicle.begin(), vehicle.end()) + std::to_string(query->ColumnInt(5));
            held[identity] = fields;
            tags.insert(TagOf(table->id, *record));
        }
        return held;
    }

    // Tests one store by itself. The vehicles are read first to map key to display name, and the
    // entries are then held against that map.
    void CheckStore(int r)
    {
        const std::string which = "store " + std::to_string(r) + ": ";
        std::map<std::u16string, std::u16string> keys;  // key -> display name
        std::set<int> vehicle_numbers;
        for (const PropertyRecord& vehicle : All(r, TableId::Vehicle)) {
            const int number = *ReadRecordNumber(vehicle);
            if (number < 1 || !vehicle_numbers.insert(number).second)
                Fail(which + "vehicle number " + std::to_string(number) + " out of range or twice");
            if (TextOf(vehicle, 10) != std::to_string(number))
                Fail(which + "a vehicle's key is not its number");
            keys[U16(TextOf(vehicle, 10))] = U16(TextOf(vehicle, 13));
        }
        for (TableId table : {TableId::Fuel, TableId::Repair, TableId::Trip, TableId::Keydates}) {
            const TableDescriptor& d = Describe(table);
            std::set<int> numbers;
            for (const PropertyRecord& entry : All(r, table)) {
                const auto owner = keys.find(U16(TextOf(entry, d.vehicle_key)));
                // Both key and name must fit. An entry that still carries the old name after a
                // rename counts as orphaned, even though its key is right.
                if (owner == keys.end() || owner->second != U16(TextOf(entry, d.vehicle_name)))
                    Fail(which + "an orphaned entry " + TagOf(table, entry));
                if (!d.start_value)
                    continue;
                const int number = *ReadRecordNumber(entry);
                // Numbers begin after the start value: with a start value of 1000, the first one
                // allowed is 1001. The set is made anew for each table, so two tables may use the
                // same number.
                if (number <= *d.start_value || !numbers.insert(number).second)
                    Fail(which + "number " + std::to_string(number) + " out of range or twice");
                if (TextOf(entry, d.number_text) != std::to_string(number))
                    Fail(which + "a number text that is not its number");
            }
        }
    }

    // The versions each store lists as conflicts.
    void Listed(int r, std::set<std::string>& versions)
    {
        // Rows without props hold no record, and so no version to read.
        Result<sqlite::Statement> query = stores_[r].objects().connection().Prepare(
            "SELECT table_name, props FROM sync_conflicts WHERE props IS NOT NULL");
        while (query && query->Step().value()) {
            std::optional<PropertyRecord> record = DecodeRecord(query->ColumnBlob(1));
            if (!record)
                continue;
            const std::span<const std::uint8_t> name = query->ColumnBlob(0);
            std::u16string table_name;
            for (std::size_t i = 0; i + 1 < name.size(); i += 2)
                table_name.push_back(static_cast<char16_t>(name[i] | name[i + 1] << 8));
            const TableDescriptor* table = FindTable(table_name);
            if (table)
                versions.insert(VersionOf(table->id, *record));
        }
    }

    // Judges the settled stores against the books. Store 0 is compared with each of the others
    // first, so the later steps can look at store 0 alone.
    void Check()
    {
        std::vector<std::set<std::string>> tags(replicas_.size());
        const std::map<std::string, std::string> first = Holdings(0, tags[0]);
        for (std::size_t r = 1; r < replicas_.size(); ++r) {
            if (Holdings(static_cast<int>(r), tags[r]) != first)
                Fail("store " + std::to_string(r) + " holds other records than store 0");
        }
        for (std::size_t r = 0; r < replicas_.size(); ++r)
            CheckStore(static_cast<int>(r));
        // Nothing made and not deleted anywhere is missing.
        std::map<std::string, std::string> final_versions;
        for (const auto& [tag, table] : made_tags_) {
            // A delete on one store is enough to excuse a missing record, and so is a delete of
            // its vehicle. An excused record may still be there; this does not ask that it be
            // gone.
            const bool gone = deleted_.count(tag) || (parent_.count(tag) && deleted_vehicles_.count(parent_[tag]));
            if (!gone && !tags[0].count(tag))
                Fail("record " + tag + " was made, never deleted, and is missing");
        }
        for (const PropertyRecord& vehicle : All(0, TableId::Vehicle))
            final_versions[TagOf(TableId::Vehicle, vehicle)] = VersionOf(TableId::Vehicle, vehicle);
        // Key dates are not collected here, so their versions find nothing standing below and are
        // passed over.
        for (TableId table : kEntryTables) {
            for (const PropertyRecord& entry : All(0, table))
                final_versions[TagOf(table, entry)] = VersionOf(table, entry);
        }
        // Every version that neither stands nor was built upon lost to one
        // made beside it, and is listed.
        std::set<std::string> listed;
        // The lists of the stores are joined: it is enough that one of them shows the conflict.
        for (std::size_t r = 0; r < replicas_.size(); ++r)
            Listed(static_cast<int>(r), listed);
        for (const auto& [tag, versions] : versions_) {
            const auto standing = final_versions.find(tag);
            if (standing == final_versions.end())
                continue;  // deleted: what it lost to is a delete
            for (const std::string& version : versions) {
                // A version is accounted for if it stands, if someone saw it before changing or
                // deleting the record, or if it is listed. With e6 as ancestor and e12 standing,
                // e9 passes only by being listed.
                if (version == standing->second || ancestors_.count(version) || listed.count(version))
                    continue;
                Fail("version " + version + " of " + tag + " was lost without being listed as a conflict");
            }
        }
    }

    std::uint64_t seed_;
    int operations_;
    // The one source of chance for a run. The order of the draws is part of what a seed means.
    std::mt19937_64 random_;
    std::filesystem::path root_;
    std::vector<ReplicaId> replicas_;
    // How far each store's clock is off, added to now_ when it sends.
    std::vector<long> skew_;
    std::vector<std::filesystem::path> views_;
    std::vector<RecordStore> stores_;
    std::vector<std::filesystem::path> own_;
    // Names of each store's change files that have already been scheduled.
    std::vector<std::set<std::string>> sent_;
    std::vector<Delivery> pending_;
    int offline_ = 0;
    long offline_from_ = 0;
    long offline_to_ = 0;
    // Counts operations and times the deliveries, while now_ is the clock that stamps what is
    // sent.
    long tick_ = 0;
    long now_ = 0;
    long made_ = 0;
    std::map<std::string, TableId> made_tags_;
    // From the tag of an entry or key dates to the tag of its vehicle; vehicles themselves have no
    // entry here.
    std::map<std::string, std::string> parent_;
    std::set<std::string> deleted_;
    std::set<std::string> deleted_vehicles_;
    std::map<std::string, std::vector<std::string>> versions_;
    // Versions that someone saw before changing or deleting the record.
    std::set<std::string> ancestors_;
    std::uint64_t conflicts_ = 0;
    int cut_off_ = 0;
    std::vector<std::string> problems_;
    int current_ = 0;

public:
    // Tells on standard error what happens to the record of this tag.
    std::string trace_;
};

}  // namespace
}  // namespace vantorel::sync

int main(int argc, char** argv)
{
    // Without --seed each start plays another run; the seed is printed with the result.
    std::uint64_t seed = std::random_device{}();
    int seeds = 1;
    int operations = 300;
    int replicas = 3;
    std::string trace;
    // Takes the arguments in pairs of option and value. A last option without a value is not
    // reached here and is caught by the count below.
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string option = argv[i];
        // Text that is not a number becomes 0, which the check below refuses for operations,
        // replicas and seeds. For --trace this number is not used.
        const long long value = std::atoll(argv[i + 1]);
        if (option == "--seed")
            seed = static_cast<std::uint64_t>(value);
        else if (option == "--seeds")
            seeds = static_cast<int>(value);
        else if (option == "--operations")
            operations = static_cast<int>(value);
        else if (option == "--replicas")
            replicas = static_cast<int>(value);
        else if (option == "--trace")
            trace = argv[i + 1];
        else {
            std::fprintf(stderr, "usage: vantorel_sync_simulation [--seed N] [--seeds N] [--operations N] "
                                 "[--replicas N] [--trace TAG]\n");
            return 2;
        }
    }
    // The program's name plus whole pairs makes an odd count, so an even one means a value is
    // missing: "--seed" alone gives 2. Fewer than two stores would leave nothing to carry between.
    if (argc % 2 == 0 || replicas < 2 || operations < 1 || seeds < 1) {
        std::fprintf(
            stderr,
            "usage: vantorel_sync_simulation [--seed N] [--seeds N] [--operations N] [--replicas N] [--trace TAG]\n");
        return 2;
    }
    int failed = 0;
    for (int s = 0; s < seeds; ++s) {
        std::string pattern = (std::filesystem::temp_directory_path() / "vantorel-sync-sim-XXXXXX").string();
        // Replaces the X's in place, so from here on `pattern` is the path of a new directory that
        // belongs to this run alone.
        if (::mkdtemp(pattern.data()) == nullptr)
            return 1;
        // Each run of a series takes the next seed: --seed 10 --seeds 3 plays 10, 11 and 12.
        vantorel::sync::Simulation simulation(seed + static_cast<std::uint64_t>(s), operations, replicas, pattern);
        simulation.trace_ = trace;
        const bool ok = simulation.Run();
        simulation.Report(ok ? stdout : stderr);
        std::fflush(stdout);
        if (!ok)
            ++failed;
        std::error_code ignored;
        // Cleans up after failed runs too, since the seed is enough to repeat them. An error here
        // is ignored and does not change the result.
        std::filesystem::remove_all(pattern, ignored);
    }
    // Ends with 0 when each run passed and 1 when one failed; wrong usage has ended with 2 above.
    return failed == 0 ? 0 : 1;
}
