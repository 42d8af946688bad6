// The program's records over the object store: the seven tables and the
// tables of our own, their record numbers, and how a vehicle's records are
// found, renamed and deleted in every table.
//
// No table stays open between two calls: each operation opens what it needs,
// reads it from the first record to the last and closes it again, each scan
// through one read snapshot. Reads that fail read as empty; damaged records
// are stepped over. Every operation that writes reports whether it worked
// and is all or nothing: when it fails, every table is as it was before.
#pragma once

#include "schema/tables.h"
#include "store/object_store.h"
#include "store/property.h"
#include "store/status.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vantorel {


// Where the catalogue's tables hold what the store indexes their records by:
// the vehicle name and key, and the record number of the tables that carry
// one.
std::span<const TableIdentity> CatalogueIdentities();

// Opens the program's store (ObjectStore::Open) with the catalogue's
// identities, so that a writer upgrades an older store and indexes the
// catalogue's tables.
[[nodiscard]] Result<ObjectStore> OpenProgramStore(const std::filesystem::path& file, StoreOpenOptions options = {});

// The current vehicle: its display name and its key, which together tell it
// apart in every table.
struct VehicleRef {
    std::u16string name;
    std::u16string key;
    bool operator==(const VehicleRef&) const = default;
};

// Which records an operation acts on: those of the vehicle (exact,
// case-sensitive whole texts) and, for one log entry, also of that date text
// and number text.
struct RecordMatch {
    VehicleRef vehicle;
    std::optional<std::u16string> date_text;
    std::optional<std::u16string> number_text;

    static RecordMatch Vehicle(VehicleRef vehicle) { return {std::move(vehicle), std::nullopt, std::nullopt}; }
    static RecordMatch Entry(VehicleRef vehicle, std::u16string date_text, std::u16string number_text) {
        return {std::move(vehicle), std::move(date_text), std::move(number_text)};
    }
};

// ---- Reading records by position -------------------------------------------

// The property at a 1-based position; null past the end (or for position 0).
const PropertyValue* PropertyAt(std::span<const PropertyValue> record, std::uint16_t position);
// The text at a position; none when there is no text property there.
std::optional<std::u16string_view> TextAt(std::span<const PropertyValue> record, std::uint16_t position);

// ---- Record numbers ------------------------------------------------------------

// A record's number: a signed 16-bit value carried in the 32-bit integer
// property at position 1.
using RecordNumber = std::int16_t;

// Property 1 with the number in its low 16 bits and the high 16 bits 0.
PropertyValue RecordNumberProperty(RecordNumber number);
// The low 16 bits of property 1 as a signed value; the high bits are ignored.
// None when property 1 is not an integer.
std::optional<RecordNumber> ReadRecordNumber(std::span<const PropertyValue> record);
// Plain decimal digits ("1", "1001"), the vehicle key and a log's number text.
std::u16string RecordNumberText(RecordNumber number);

struct NewRecordNumber {
    RecordNumber number;
    std::u16string text;
};

// ---- The record store --------------------------------------------------------

class RecordStore {
public:
    explicit RecordStore(ObjectStore objects);

    // For a store-wide transaction around several operations.
    ObjectStore& objects() { return objects_; }
    // As last set by CreateTables or the first open by name; 0: look up by
    // name, as a table of our own always is.
    CEOID table_identifier(TableId table) const { return identifiers_[static_cast<std::size_t>(table)]; }

    // Creates the seven tables that are missing, in catalogue order, leaving
    // existing ones as they are. Each identifier becomes the new table's, or
    // 0 when the table existed, so that the next open looks it up by name.
    [[nodiscard]] Status CreateTables();

    // Each record of the table in stored order.
    void Scan(TableId table, const std::function<void(const PropertyRecord&)>& visit);
    // Each matching record of the table in stored order.
    void ScanMatching(TableId table, const RecordMatch& match, const std::function<void(const PropertyRecord&)>& visit);
    // The matching records in stored order.
    std::vector<PropertyRecord> FindRecords(TableId table, const RecordMatch& match);
    // True when at least one record of the table belongs to the vehicle.
    bool HasEntries(TableId table, const VehicleRef& vehicle);

    // 1 plus the largest number in the table (start value plus 1 when it has
    // none, or is not there yet). Past 32767, the smallest number above the
    // start value that no record carries. Fails when every one is taken, when
    // the table cannot be read, or for a table whose records carry no number.
    [[nodiscard]] Result<NewRecordNumber> NumberNewRecord(TableId table);
    // The numbers of `count` records added one after another, each the one
    // NumberNewRecord would give once those before it are added; one scan
    // for all of them. Fails as NumberNewRecord does, and when the numbers
    // run out before `count`.
    [[nodiscard]] Result<std::vector<NewRecordNumber>> NumberNewRecords(TableId table, std::size_t count);

    // Numbers a new record and adds the record that `make` builds around
    // its number, all or nothing, in one transaction; gives the number.
    [[nodiscard]] Result<NewRecordNumber>
    AddNumberedRecord(TableId table, const std::function<PropertyRecord(const NewRecordNumber&)>& make);
    // Adds a record after all others; a table of our own that is not there
    // yet is created with it.
    [[nodiscard]] Status AddRecord(TableId table, std::span<const PropertyValue> record);
    // Rewrites every matching record in place with `record`'s properties;
    // gives how many matched.
    [[nodiscard]] Result<std::size_t> OverwriteMatching(TableId table, const RecordMatch& match,
                                                        std::span<const PropertyValue> record);
    // Deletes every matching record; gives how many matched.
    [[nodiscard]] Result<std::size_t> DeleteMatching(TableId table, const RecordMatch& match);
    // Makes the vehicle's records of the table `records`, told apart by their
    // number (property 1): a stored one whose number is among them is
    // rewritten in place where it differs and stays as it is otherwise, one
    // whose number is not is deleted, and those of a number not stored are
    // added after all others. A record nothing changed keeps its place and
    // its identifier.
    [[nodiscard]] Status ReplaceVehicleRecordsByNumber(TableId table, const VehicleRef& vehicle,
                                                       std::span<const PropertyRecord> records);
    // What a change to some of a vehicle's records leaves: how many matched,
    // and every record of the vehicle afterwards, in stored order.
    struct VehicleRecords {
        std::size_t matched = 0;
        std::vector<PropertyRecord> records;
    };
    // As DeleteMatching and then FindRecords of the match's vehicle, in one
    // read of the vehicle's records: each is tested for the match's date and
    // number texts as it is read, deleted when it holds them and kept for the
    // result when not.
    [[nodiscard]] Result<VehicleRecords> DeleteMatchingReading(TableId table, const RecordMatch& match);
    // As OverwriteMatching and then FindRecords of the match's vehicle, in
    // one read of the vehicle's records.
    [[nodiscard]] Result<VehicleRecords> OverwriteMatchingReading(TableId table, const RecordMatch& match,
                                                                  std::span<const PropertyValue> record);
    // Deletes the vehicle's records of the table and adds `record` in their
    // place; a failure leaves the old ones.
    [[nodiscard]] Status ReplaceVehicleRecord(TableId table, const VehicleRef& vehicle,
                                              std::span<const PropertyValue> record);

    // Deletes every record of the vehicle from all seven tables, in
    // catalogue order, then from the tables of our own.
    [[nodiscard]] Status DeleteVehicle(const VehicleRef& vehicle);
    // Rewrites the vehicle name and key of every record of `old` in the six
    // child tables, then in the tables of our own, to `renamed`'s; nothing
    // else of the records changes.
    [[nodiscard]] Status RenameVehicle(const VehicleRef& old, const VehicleRef& renamed);
    // Rewrites the vehicle's own record(s) in place with `record` (all its
    // properties) and renames the vehicle in the child tables to the display
    // name and key that `record` carries.
    [[nodiscard]] Status EditVehicle(const VehicleRef& old, std::span<const PropertyValue> record);

private:
    using Visit = std::function<Status(DatabaseHandle&, CEOID, const PropertyRecord&)>;

    // Reads the records the filter lets through until `visit` returns false;
    // a table that cannot be read reads as empty.
    void ReadEach(TableId table, RecordFilter filter, const std::function<bool(const PropertyRecord&)>& visit);
    // Hands each record the filter lets through to `visit`, which may
    // rewrite or delete it through the handle; any failure, reads included,
    // stops it and is returned. A table that is not there has no records.
    [[nodiscard]] Status VisitEach(TableId table, RecordFilter filter, const Visit& visit);
    [[nodiscard]] Result<DatabaseHandle> OpenReportingFailure(TableId table);
    // Keeps the identifier a table was opened by for the next open.
    void Remember(TableId table, CEOID id);
    [[nodiscard]] Result<NewRecordNumber> NumberThroughIndex(DatabaseHandle& handle, RecordNumber start);
    // Rewrites (with `rewrite`) or deletes (without) the matching records
    // in one read of the vehicle's records, collecting them as they are left.
    [[nodiscard]] Result<VehicleRecords> ChangeReading(TableId table, const RecordMatch& match,
                                                       std::optional<std::span<const PropertyValue>> rewrite);

    ObjectStore objects_;
    std::array<CEOID, kAllTableCount> identifiers_{};
};

}  // namespace vantorel
