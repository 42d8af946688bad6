/*
 * Keeps a vehicle's records consistent across a set of tables in an object store, where a record
 * belongs to a vehicle by the name and key texts it holds. Plain reads go through ReadEach, which
 * reports no failure; scans that change records or collect their numbers go through VisitEach,
 * which stops at the first failure and passes it back. Operations on several records run inside
 * AllOrNothing, and larger ones are built from smaller ones that open a transaction of their own
 * within the outer one. Opening a table also updates its identifier in `identifiers_`, from which
 * the next open starts.
 */
#include "store/record_store.h"

#include <algorithm>
#include <bitset>
#include <charconv>
#include <limits>
#include <utility>

namespace vantorel {
namespace {

// The child tables in the order a rename goes through them: the six of the
// seven, then the tables of our own.
constexpr std::array<TableId, 6 + kOwnTableCount> kRenameOrder = {
    TableId::Keydates, TableId::Expenses, TableId::Repair,      TableId::Maintain,
    TableId::Fuel,     TableId::Trip,     TableId::ExpiryFlags, TableId::Reminders};

// Every table in the order a vehicle's delete goes through them: the seven
// in catalogue order, then the tables of our own.
constexpr std::array<TableId, kAllTableCount> kDeleteOrder = [] {
    // The ids are taken from the two catalogues at compile time rather than written out, so the
    // order here follows theirs.
    std::array<TableId, kAllTableCount> order{};
    for (std::size_t i = 0; i < kTableCount; ++i) order[i] = kTableCatalogue[i].id;
    for (std::size_t i = 0; i < kOwnTableCount; ++i) order[kTableCount + i] = kOwnTableCatalogue[i].id;
    return order;
}();

// An int, not a RecordNumber, so that adding 1 gives 32768 instead of leaving the type's range.
constexpr int kLargestNumber = std::numeric_limits<RecordNumber>::max();

// The texts a matching record holds, for the store to test on each record.
RecordFilter FilterFor(const TableDescriptor& table, const RecordMatch& match) {
    RecordFilter filter;
    // Name and key are part of every filter; the two entry texts only narrow it. A match without
    // them takes in all of the vehicle's records in the table.
    filter.texts = {{table.vehicle_name, match.vehicle.name}, {table.vehicle_key, match.vehicle.key}};
    if (match.date_text) filter.texts.emplace_back(table.date_text, *match.date_text);
    if (match.number_text) filter.texts.emplace_back(table.number_text, *match.number_text);
    return filter;
}

// The same, for an operation that needs only which records match, not what
// they hold.
RecordFilter OnlyWhich(const TableDescriptor& table, const RecordMatch& match) {
    RecordFilter filter = FilterFor(table, match);
    // Visitors under such a filter get a record without properties, so they may use the identifier
    // but must not look into the record.
    filter.keep = 0;
    return filter;
}

// Whether a record read for the match's vehicle holds the match's other
// texts, tested as the store tests them on the stored bytes: a text property,
// exact and whole, at the table's position.
bool HoldsEntryTexts(const TableDescriptor& table, const RecordMatch& match, std::span<const PropertyValue> record) {
    auto holds = [record](std::uint16_t position, const std::optional<std::u16string>& text) {
        // A text the match does not ask for passes. One it asks for fails when the property is
        // missing or not a text, because an empty optional never equals a value.
        return !text || TextAt(record, position) == std::u16string_view(*text);
    };
    return holds(table.date_text, match.date_text) && holds(table.number_text, match.number_text);
}

bool OfVehicle(const TableDescriptor& table, const VehicleRef& vehicle, std::span<const PropertyValue> record) {
    return TextAt(record, table.vehicle_name) == std::u16string_view(vehicle.name) &&
           TextAt(record, table.vehicle_key) == std::u16string_view(vehicle.key);
}

// Runs `work` in a store transaction: committed when it succeeds, rolled
// back when it fails.
template <typename Work>
Status AllOrNothing(ObjectStore& objects, Work&& work) {
    // There is no explicit rollback: leaving before Commit destroys the transaction object, and
    // that undoes the work. So `work` has to report every failure in its status, and what it
    // stored through captured references counts only once this function has succeeded.
    Result<StoreTransaction> transaction = objects.BeginTransaction();
    if (!transaction) return transaction.status();
    if (Status done = work(); !done) return done;
    return transaction->Commit();
}

}  // namespace

// ---- The store's indexes -----------------------------------------------------

std::span<const TableIdentity> CatalogueIdentities() {
    // Built on the first call and kept for the rest of the program, so the returned span never
    // dangles.
    static const auto identities = [] {
        std::array<TableIdentity, kAllTableCount> all{};
        for (std::size_t i = 0; i < kAllTableCount; ++i) {
            // Relies on the table ids running from 0 to kAllTableCount - 1 without gaps.
            const TableDescriptor& table = Describe(static_cast<TableId>(i));
            // A table without a start value has unnumbered records and gets position 0, which no
            // property can have.
            const std::uint16_t number = table.start_value ? kRecordNumberPosition : std::uint16_t{0};
            all[i] = {table.name, {table.vehicle_name, table.vehicle_key, number}};
        }
        return all;
    }();
    return identities;
}

Result<ObjectStore> OpenProgramStore(const std::filesystem::path& file, StoreOpenOptions options) {
    // Replaces any identities the caller set. The options are a copy, so the caller's own stay as
    // they were.
    options.identities = CatalogueIdentities();
    return ObjectStore::Open(file, options);
}

// ---- Reading records by position -------------------------------------------

const PropertyValue* PropertyAt(std::span<const PropertyValue> record, std::uint16_t position) {
    // Positions count from 1, so position 1 is record[0]. The pointer returned leads into the
    // record and is good only while that is unchanged.
    if (position == 0 || position > record.size()) return nullptr;
    return &record[position - 1];
}

std::optional<std::u16string_view> TextAt(std::span<const PropertyValue> record, std::uint16_t position) {
    const PropertyValue* property = PropertyAt(record, position);
    // A missing property and one that is not a text both come back as none, so callers need only
    // one test.
    return property != nullptr ? property->AsText() : std::nullopt;
}

// ---- Record numbers ------------------------------------------------------------

PropertyValue RecordNumberProperty(RecordNumber number) {
    // Goes through 16 unsigned bits, so -1 is stored as 65535 and not as a negative integer;
    // ReadRecordNumber turns it back.
    return PropertyValue::Integer(kRecordNumberPosition, static_cast<std::uint16_t>(number));
}

std::optional<RecordNumber> ReadRecordNumber(std::span<const PropertyValue> record) {
    const PropertyValue* property = PropertyAt(record, kRecordNumberPosition);
    const std::optional<std::int32_t> value = property != nullptr ? property->AsInteger() : std::nullopt;
    if (!value) return std::nullopt;
    // Only the low 16 bits count, read as signed: 65535 gives -1 and 32768 gives -32768. The index
    // takes its numbers from records by the same rule, so both ways of numbering see the same
    // values.
    return static_cast<RecordNumber>(static_cast<std::uint16_t>(static_cast<std::uint32_t>(*value) & 0xFFFF));
}

std::u16string RecordNumberText(RecordNumber number) {
    // The longest text, "-32768", has six characters, so eight are enough and the conversion
    // cannot fail. No terminator is written, which is why `end` marks the length.
    char digits[8];
    const auto end = std::to_chars(digits, digits + sizeof digits, number).ptr;
    return std::u16string(digits, end);
}

// ---- The record store --------------------------------------------------------

RecordStore::RecordStore(ObjectStore objects) : objects_(std::move(objects)) {}

Status RecordStore::CreateTables() {
    std::array<CEOID, kTableCount> created{};
    Status done = AllOrNothing(objects_, [&]() -> Status {
        for (const TableDescriptor& table : kTableCatalogue) {
            Result<CEOID> id = CeCreateDatabase(objects_, table.name);
            if (!id) return id.status();
            // Placed by table id rather than by loop order, because `identifiers_` is looked up by
            // id. The tables of our own are not made here; AddRecord makes them when needed.
            created[static_cast<std::size_t>(table.id)] = *id;
        }
        return Status::Ok();
    });
    // Taken only once the tables are there for certain.
    if (done) std::copy(created.begin(), created.end(), identifiers_.begin());
    return done;
}

void RecordStore::ReadEach(TableId table, RecordFilter filter,
                           const std::function<bool(const PropertyRecord&)>& visit) {
    // One view of the table for the whole scan, however many batches it
    // takes: a commit of another process lands before it or after it.
    Result<StoreReadSnapshot> snapshot = objects_.ReadSnapshot();
    // The caller is told nothing and sees the same as with an empty table. Where that difference
    // matters, as in numbering, VisitEach is used instead.
    if (!snapshot) return;
    CEOID id = identifiers_[static_cast<std::size_t>(table)];
    DatabaseHandle handle = CeOpenDatabase(objects_, id, Describe(table).name);
    Remember(table, id);
    handle.Only(std::move(filter));
    PropertyRecord record;
    // One buffer serves the whole scan, so what a visitor is shown is overwritten by the next
    // read; it must copy whatever it wants to keep. A result of 0 ends the loop.
    while (CeReadRecordProps(handle, record) != 0) {
        if (!visit(record)) break;
    }
    CloseHandle(handle);
}

void RecordStore::Scan(TableId table, const std::function<void(const PropertyRecord&)>& visit) {
    ReadEach(table, {}, [&visit](const PropertyRecord& record) {
        visit(record);
        return true;
    });
}

void RecordStore::ScanMatching(TableId table, const RecordMatch& match,
                               const std::function<void(const PropertyRecord&)>& visit) {
    ReadEach(table, FilterFor(Describe(table), match), [&visit](const PropertyRecord& record) {
        visit(record);
        return true;
    });
}

std::vector<PropertyRecord> RecordStore::FindRecords(TableId table, const RecordMatch& match) {
    std::vector<PropertyRecord> found;
    // The copy is needed because ReadEach reuses its record.
    ScanMatching(table, match, [&found](const PropertyRecord& record) { found.push_back(record); });
    return found;
}

bool RecordStore::HasEntries(TableId table, const VehicleRef& vehicle) {
    bool found = false;
    const RecordFilter which = OnlyWhich(Describe(table), RecordMatch::Vehicle(vehicle));
    ReadEach(table, which, [&found](const PropertyRecord&) {
        found = true;
        return false;  // one is enough
    });
    return found;
}

Result<NewRecordNumber> RecordStore::NumberNewRecord(TableId table) {
    // Nothing is reserved: until a record with this number is written, a second call gives the
    // same number again. AddNumberedRecord therefore does both steps in one transaction.
    Result<std::vector<NewRecordNumber>> numbers = NumberNewRecords(table, 1);
    if (!numbers) return numbers.status();
    return numbers->front();
}

Result<std::vector<NewRecordNumber>> RecordStore::NumberNewRecords(TableId table, std::size_t count) {
    const std::optional<std::int16_t> start = Describe(table).start_value;
    if (!start) return Status::Error("the records of this table carry no number");

    // A table that cannot be read fails here rather than read as empty: a
    // number from part of the table could repeat one already given.
    Result<DatabaseHandle> handle = OpenReportingFailure(table);
    if (!handle) return handle.status();
    // One number comes from the index; many (an import's) from one scan,
    // which learns every number taken at once.
    if (count == 1 && handle->numbers_indexed()) {
        Result<NewRecordNumber> number = NumberThroughIndex(*handle, *start);
        if (!number) return number.status();
        return std::vector<NewRecordNumber>{*number};
    }

    // None means that no record carries a number yet, which is not the same as a largest number of
    // 0.
    std::optional<int> largest;
    // One bit for each number from 0 to 32767. Negative numbers have no bit, but they still count
    // towards `largest`.
    std::bitset<kLargestNumber + 1> carried;
    RecordFilter numbers_only;
    // Properties after the number are not needed, so they are not kept.
    numbers_only.keep = kRecordNumberPosition;
    Result<StoreReadSnapshot> snapshot = objects_.ReadSnapshot();
    if (!snapshot) return snapshot.status();
    Status read = VisitEach(table, numbers_only, [&](DatabaseHandle&, CEOID, const PropertyRecord& record) {
        const std::optional<RecordNumber> number = ReadRecordNumber(record);
        // A record without a readable number takes none, so it is passed over and is not an error.
        if (!number) return Status::Ok();
        largest = std::max(largest.value_or(*number), int{*number});
        if (*number >= 0) carried.set(static_cast<std::size_t>(*number));
        return Status::Ok();
    });
    if (!read) return read;

    std::vector<NewRecordNumber> numbers;
    // Limits only the room set aside in advance, so that an enormous count fails in the loop for
    // want of numbers and not here for want of memory.
    numbers.reserve(std::min<std::size_t>(count, kLargestNumber));
    int free_from = *start + 1;  // no number below this one is free
    while (numbers.size() < count) {
        int next = *start + 1;
        // Gaps are left alone while there is room at the top: with a start of 0 and 1, 2 and 5
        // taken, the next numbers are 6 and 7. If 32767 is taken as well, the gaps are filled
        // instead, giving 3, 4 and then 6.
        if (largest && *largest < kLargestNumber) {
            next = *largest + 1;
        } else if (largest) {
            // 32767 is taken: numbering past it would read back negative and
            // repeat numbers, so the first free number above the start is used.
            next = free_from;
            while (next <= kLargestNumber && carried.test(static_cast<std::size_t>(next))) ++next;
            if (next > kLargestNumber) return Status::Error("every record number of the table is taken");
        }
        const auto number = static_cast<RecordNumber>(next);
        numbers.push_back({number, RecordNumberText(number)});
        // A number just given counts as taken from here on, though no record holds it yet;
        // otherwise the next round would give it again.
        largest = std::max(largest.value_or(next), next);
        carried.set(static_cast<std::size_t>(next));
        // The bound moves only when the number at the bound itself was given, so it cannot pass
        // one that is still free. It merely shortens the search.
        if (next == free_from) ++free_from;
    }
    return numbers;
}

// Numbering and writing share one transaction, so when the write fails the caller gets the failure
// and no number. `make` has to put the number into the record itself, as AddRecord stores what it
// is handed.
Result<NewRecordNumber>
RecordStore::AddNumberedRecord(TableId table, const std::function<PropertyRecord(const NewRecordNumber&)>& make) {
    std::optional<NewRecordNumber> given;
    Status done = AllOrNothing(objects_, [&]() -> Status {
        Result<NewRecordNumber> number = NumberNewRecord(table);
        if (!number) return number.status();
        given = *number;
        return AddRecord(table, make(*number));
    });
    if (!done) return done;
    // Set whenever the work succeeded, since it is assigned before the record is added.
    return *given;
}

// The same rule as the scan's, on the numbers the store's index holds.
Result<NewRecordNumber> RecordStore::NumberThroughIndex(DatabaseHandle& handle, RecordNumber start) {
    // There are two layers here: the result may have failed, and a good result may still be none
    // when no record is numbered, in which case `start` + 1 is used.
    Result<std::optional<RecordNumber>> largest = handle.LargestNumber();
    if (!largest) return largest.status();
    int next = start + 1;
    if (*largest && **largest < kLargestNumber) {
        next = **largest + 1;
    } else if (*largest) {
        // Asked only when 32767 is taken; a largest number of 5 simply leads to 6.
        Result<std::optional<RecordNumber>> free = handle.FirstFreeNumber(start);
        if (!free) return free.status();
        if (!*free) return Status::Error("every record number of the table is taken");
        next = **free;
    }
    const auto number = static_cast<RecordNumber>(next);
    return NewRecordNumber{number, RecordNumberText(number)};
}

Result<DatabaseHandle> RecordStore::OpenReportingFailure(TableId table) {
    CEOID id = identifiers_[static_cast<std::size_t>(table)];
    Result<DatabaseHandle> handle = objects_.OpenTable(id, Describe(table).name);
    // Runs whether or not the open succeeded, so the identifier is kept just as the open left it.
    Remember(table, id);
    return handle;
}

void RecordStore::Remember(TableId table, CEOID id) {
    // A table of our own may be made by a transaction that is then rolled
    // back, taking its identifier with it: it is always looked up by name.
    if (!IsOwnTable(table)) identifiers_[static_cast<std::size_t>(table)] = id;
}

Status RecordStore::VisitEach(TableId table, RecordFilter filter, const Visit& visit) {
    Result<DatabaseHandle> handle = OpenReportingFailure(table);
    if (!handle) return handle.status();
    // Has to come before the first read, or records outside the filter would reach the visitor.
    handle->Only(std::move(filter));
    PropertyRecord record;
    while (true) {
        Result<CEOID> id = handle->ReadNext(record);
        if (!id) return id.status();
        // An identifier of 0 is the end of the table, not an error; failures were returned one
        // line earlier.
        if (*id == 0) return Status::Ok();
        // The visitor gets the open handle so that it can rewrite or delete the record just read.
        // Its first failure ends the scan, and a surrounding AllOrNothing then undoes the changes
        // already made.
        if (Status visited = visit(*handle, *id, record); !visited) return visited;
    }
}

Status RecordStore::AddRecord(TableId table, std::span<const PropertyValue> record) {
    if (IsOwnTable(table)) {
        // Made by its first record, inside the write's transaction.
        return AllOrNothing(objects_, [&]() -> Status {
            Result<CEOID> created = CeCreateDatabase(objects_, Describe(table).name);
            if (!created) return created.status();  // 0 when it is there already
            // Opened only after the creation, within the same transaction, so a failed write does
            // not leave a new, empty table behind.
            Result<DatabaseHandle> handle = OpenReportingFailure(table);
            if (!handle) return handle.status();
            return CeWriteRecordProps(*handle, 0, record).status();
        });
    }
    Result<DatabaseHandle> handle = OpenReportingFailure(table);
    if (!handle) return handle.status();
    // An identifier of 0 asks for a new record, whereas the rewrites elsewhere pass that of the
    // record they have just read.
    Result<CEOID> added = CeWriteRecordProps(*handle, 0, record);
    return added.status();
}

Result<std::size_t> RecordStore::OverwriteMatching(TableId table, const RecordMatch& match,
                                                   std::span<const PropertyValue> record) {
    // Returned only after the commit, so a count from a run that was undone never reaches the
    // caller. No match at all is a success with 0.
    std::size_t count = 0;
    Status done = AllOrNothing(objects_, [&] {
        const RecordFilter which = OnlyWhich(Describe(table), match);
        return VisitEach(table, which, [&](DatabaseHandle& handle, CEOID id, const PropertyRecord&) {
            ++count;
            return CeWriteRecordProps(handle, id, record).status();
        });
    });
    if (!done) return done;
    return count;
}

Result<std::size_t> RecordStore::DeleteMatching(TableId table, const RecordMatch& match) {
    std::size_t count = 0;
    Status done = AllOrNothing(objects_, [&] {
        const RecordFilter which = OnlyWhich(Describe(table), match);
        return VisitEach(table, which, [&](DatabaseHandle& handle, CEOID id, const PropertyRecord&) {
            // Counted ahead of the delete, which does no harm: if the delete fails, the count is
            // thrown away with the transaction.
            ++count;
            return CeDeleteRecord(handle, id);
        });
    });
    if (!done) return done;
    return count;
}

// Brings the stored records in line with the given ones instead of deleting and adding them all.
// With 1, 2 and 3 stored and 2, 3 and 4 given, 1 is deleted, 2 and 3 are written only if they
// differ, and 4 is added.
Status RecordStore::ReplaceVehicleRecordsByNumber(TableId table, const VehicleRef& vehicle,
                                                  std::span<const PropertyRecord> records) {
    return AllOrNothing(objects_, [&] {
        // Marks the given records that have found their stored counterpart, so that each is used
        // once. If two stored records carry number 2 and one is given, the first takes it and the
        // second is deleted.
        std::vector<bool> stored(records.size(), false);
        const auto given = [&](const PropertyRecord& record) -> std::optional<std::size_t> {
            const std::optional<RecordNumber> number = ReadRecordNumber(record);
            // A stored record without a number matches nothing and is deleted. A given one without
            // a number is never found here and is added at the end.
            for (std::size_t i = 0; number && i < records.size(); ++i) {
                if (!stored[i] && ReadRecordNumber(records[i]) == number) return i;
            }
            return std::nullopt;
        };
        // The full filter and not OnlyWhich, since the number and the comparison below need the
        // record's contents.
        const RecordFilter vehicles = FilterFor(Describe(table), RecordMatch::Vehicle(vehicle));
        Status visited =
            VisitEach(table, vehicles, [&](DatabaseHandle& handle, CEOID id, const PropertyRecord& record) {
                const std::optional<std::size_t> at = given(record);
                if (!at) return CeDeleteRecord(handle, id);
                stored[*at] = true;
                // An unchanged record costs no write.
                if (record == records[*at]) return Status::Ok();
                return CeWriteRecordProps(handle, id, records[*at]).status();
            });
        if (!visited) return visited;
        // Runs after the scan, because only then is it settled which given records found no stored
        // one.
        for (std::size_t i = 0; i < records.size(); ++i) {
            if (stored[i]) continue;
            if (Status added = AddRecord(table, records[i]); !added) return added;
        }
        return Status::Ok();
    });
}

Result<RecordStore::VehicleRecords> RecordStore::DeleteMatchingReading(TableId table, const RecordMatch& match) {
    // Passing no rewrite is what makes ChangeReading delete.
    return ChangeReading(table, match, std::nullopt);
}

Result<RecordStore::VehicleRecords> RecordStore::OverwriteMatchingReading(TableId table, const RecordMatch& match,
                                                                          std::span<const PropertyValue> record) {
    return ChangeReading(table, match, record);
}

Result<RecordStore::VehicleRecords> RecordStore::ChangeReading(TableId table, const RecordMatch& match,
                                                               std::optional<std::span<const PropertyValue>> rewrite) {
    const TableDescriptor& described = Describe(table);
    VehicleRecords left;
    Status done = AllOrNothing(objects_, [&] {
        // Selects by vehicle alone, although fewer records may be changed: a single pass then also
        // collects the vehicle's remaining records, sparing the caller a second read. The match's
        // other texts are tested in the visitor.
        const RecordFilter vehicle = FilterFor(described, RecordMatch::Vehicle(match.vehicle));
        return VisitEach(table, vehicle, [&](DatabaseHandle& handle, CEOID id, const PropertyRecord& record) {
            if (!HoldsEntryTexts(described, match, record)) {
                left.records.push_back(record);
                return Status::Ok();
            }
            ++left.matched;
            // A deleted record is counted in `matched` but not added to the records left.
            if (!rewrite) return CeDeleteRecord(handle, id);
            if (Status written = CeWriteRecordProps(handle, id, *rewrite).status(); !written) return written;
            // The record as the rewrite left it, unless it went to another vehicle.
            PropertyRecord rewritten = record;
            // The rewrite may hold only some of the properties, so it is laid over a copy of the
            // record to get what the store now has. The copy is needed because `record` is the
            // scan's own buffer.
            ApplyProperties(rewritten, *rewrite);
            if (OfVehicle(described, match.vehicle, rewritten)) left.records.push_back(std::move(rewritten));
            return Status::Ok();
        });
    });
    if (!done) return done;
    return left;
}

Status RecordStore::ReplaceVehicleRecord(TableId table, const VehicleRef& vehicle,
                                         std::span<const PropertyValue> record) {
    return AllOrNothing(objects_, [&] {
        // The delete must come first: done after the add, it would take the new record too if that
        // names the same vehicle.
        Result<std::size_t> deleted = DeleteMatching(table, RecordMatch::Vehicle(vehicle));
        if (!deleted) return deleted.status();
        return AddRecord(table, record);
    });
}

Status RecordStore::DeleteVehicle(const VehicleRef& vehicle) {
    return AllOrNothing(objects_, [&] {
        // The outer transaction spans all the tables, so a failure in a later one also restores
        // what was deleted from the earlier ones.
        for (TableId table : kDeleteOrder) {
            Result<std::size_t> deleted = DeleteMatching(table, RecordMatch::Vehicle(vehicle));
            if (!deleted) return deleted.status();
        }
        return Status::Ok();
    });
}

Status RecordStore::RenameVehicle(const VehicleRef& old, const VehicleRef& renamed) {
    const RecordMatch match = RecordMatch::Vehicle(old);
    return AllOrNothing(objects_, [&] {
        // The vehicle table is not in this order, so a rename by itself leaves the vehicle's own
        // record as it is; EditVehicle rewrites that one first.
        for (TableId table : kRenameOrder) {
            const TableDescriptor& described = Describe(table);
            // Built anew for each table, as the positions of name and key come from its
            // descriptor. Just these two properties are written.
            const PropertyValue names[] = {PropertyValue::Text(described.vehicle_name, renamed.name),
                                           PropertyValue::Text(described.vehicle_key, renamed.key)};
            const RecordFilter which = OnlyWhich(described, match);
            Status done = VisitEach(table, which, [&](DatabaseHandle& handle, CEOID id, const PropertyRecord&) {
                return CeWriteRecordProps(handle, id, names).status();
            });
            if (!done) return done;
        }
        return Status::Ok();
    });
}

Status RecordStore::EditVehicle(const VehicleRef& old, std::span<const PropertyValue> record) {
    const TableDescriptor& vehicles = Describe(TableId::Vehicle);
    const std::optional<std::u16string_view> name = TextAt(record, vehicles.vehicle_name);
    const std::optional<std::u16string_view> key = TextAt(record, vehicles.vehicle_key);
    // Refused before a transaction begins: without both texts there would be nothing to move the
    // child records to.
    if (!name || !key) return Status::Error("the vehicle record lacks its display name or key");
    const VehicleRef renamed{std::u16string(*name), std::u16string(*key)};

    return AllOrNothing(objects_, [&] {
        // The count is not looked at, so finding no record under the old name and key is not a
        // failure, and the child records are still renamed.
        Result<std::size_t> rewritten = OverwriteMatching(TableId::Vehicle, RecordMatch::Vehicle(old), record);
        if (!rewritten) return rewritten.status();
        // The child records change only when the name or key does.
        return renamed == old ? Status::Ok() : RenameVehicle(old, renamed);
    });
}

}  // namespace vantorel
