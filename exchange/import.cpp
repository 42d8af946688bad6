#include "exchange/import.h"

#include "exchange/columns.h"
#include "exchange/records.h"
#include "exchange/text.h"

#include <map>
#include <utility>
#include <vector>

namespace vantorel::exchange {
namespace {

std::string Quoted(std::u16string_view text)
{
    return "\"" + ToUtf8(text) + "\"";
}

Status LineError(const ReadFile& file, const Draft& draft, const std::string& what)
{
    return Status::Error(file.name + ": line " + std::to_string(draft.line) + ": " + what);
}

// The store's failure on the line, which keeps SQLite's code.
Status LineError(const ReadFile& file, const Draft& draft, const Status& why)
{
    return why.WithMessage(LineError(file, draft, why.message()).message());
}

// The store's vehicles and those the import adds, found the ways files name them.
class Vehicles {
public:
    Vehicles(RecordStore& records, ImportCounts& counts, std::uint64_t now)
        : records_(records), counts_(counts), now_(now)
    {
        records.Scan(TableId::Vehicle, [this](const PropertyRecord& record) {
            const TableDescriptor& table = Describe(TableId::Vehicle);
            const auto name = TextAt(record, fields::vehicle::kName.position);
            const auto display = TextAt(record, table.vehicle_name);
            const auto key = TextAt(record, table.vehicle_key);
            if (display && key)
                known_.push_back(
                    {std::u16string(name.value_or(u"")), {std::u16string(*display), std::u16string(*key)}});
        });
    }

    Result<VehicleRef> ByKey(std::u16string_view key) const
    {
        for (const Known& vehicle : known_) {
            if (vehicle.ref.key == key)
                return vehicle.ref;
        }
        return Status::Error("no vehicle has the key " + Quoted(key) + " (--vehicle)");
    }

    // A row of our vehicles file: added under a new number, and the
    // display name and key it had in the file now lead to it.
    Status AddOwn(const Draft& draft)
    {
        Result<VehicleRef> added = Add(draft);
        if (!added)
            return added.status();
        renumbered_[{draft.vehicle.name, draft.vehicle.key}] = *added;
        return Status::Ok();
    }

    Result<VehicleRef> Find(const VehicleNaming& naming)
    {
        switch (naming.kind) {
        case VehicleNaming::Kind::None:
            return Status::Error("the file names no vehicle: choose one with --vehicle KEY");
        case VehicleNaming::Kind::Ref: {
            const VehicleRef ref{naming.name, naming.key};
            if (auto found = renumbered_.find({ref.name, ref.key}); found != renumbered_.end())
                return found->second;
            for (const Known& vehicle : known_) {
                if (vehicle.ref == ref)
                    return ref;
            }
            Result<VehicleRef> added = Add(VehicleFromDisplayName(ref.name));
            if (added)
                renumbered_[{ref.name, ref.key}] = *added;
            return added;
        }
        case VehicleNaming::Kind::Name: {
            const Known* match = nullptr;
            for (const Known& vehicle : known_) {
                if (vehicle.name != naming.name)
                    continue;
                if (match && !(match->ref == vehicle.ref)) {
                    return Status::Error("several vehicles are named " + Quoted(naming.name) +
                                         ": choose one with --vehicle KEY");
                }
                match = &vehicle;
            }
            if (match)
                return match->ref;
            return Add(VehicleFromName(naming.name, u""));
        }
        }
        return Status::Error("unknown vehicle");
    }

private:
    struct Known {
        std::u16string name;
        VehicleRef ref;
    };

    Result<VehicleRef> Add(const Draft& draft)
    {
        Result<NewRecordNumber> number = records_.NumberNewRecord(TableId::Vehicle);
        if (!number)
            return number.status();
        const PropertyRecord record = BuildRecord(draft, {}, number->number, now_);
        if (Status added = records_.AddRecord(TableId::Vehicle, record); !added)
            return added;
        ++counts_.added[static_cast<std::size_t>(TableId::Vehicle)];
        const TableDescriptor& table = Describe(TableId::Vehicle);
        Known vehicle{std::u16string(*TextAt(record, fields::vehicle::kName.position)),
                      {std::u16string(*TextAt(record, table.vehicle_name)), number->text}};
        known_.push_back(vehicle);
        return vehicle.ref;
    }

    RecordStore& records_;
    ImportCounts& counts_;
    std::uint64_t now_;
    std::vector<Known> known_;
    std::map<std::pair<std::u16string, std::u16string>, VehicleRef> renumbered_;
};

// The numbers of the log records the import adds, table by table, taken in
// the order the records are added: one scan of each table for all of them.
class Numbers {
public:
    Status Reserve(RecordStore& records, std::span<const ReadFile> files)
    {
        std::array<std::size_t, kTableCount> wanted{};
        for (const ReadFile& file : files) {
            for (const Draft& draft : file.reading.drafts)
                ++wanted[static_cast<std::size_t>(draft.table)];
        }
        for (const TableDescriptor& table : kTableCatalogue) {
            const std::size_t count = wanted[static_cast<std::size_t>(table.id)];
            // The vehicles' numbers are taken as each is made.
            if (count == 0 || !table.start_value || table.id == TableId::Vehicle)
                continue;
            Result<std::vector<NewRecordNumber>> numbers = records.NumberNewRecords(table.id, count);
            if (!numbers)
                return numbers.status().WithMessage(std::string(ToUtf8(table.name)) + ": " + numbers.message());
            numbers_[static_cast<std::size_t>(table.id)] = std::move(*numbers);
        }
        return Status::Ok();
    }
    RecordNumber Next(TableId table)
    {
        const std::size_t index = static_cast<std::size_t>(table);
        return numbers_[index][taken_[index]++].number;
    }

private:
    std::array<std::vector<NewRecordNumber>, kTableCount> numbers_;
    std::array<std::size_t, kTableCount> taken_{};
};

Status AddDraft(RecordStore& records, Vehicles& vehicles, Numbers& numbers, const ReadFile& file, const Draft& draft,
                const std::optional<VehicleRef>& chosen, const ImportSettings& settings, ImportCounts& counts)
{
    if (draft.table == TableId::Vehicle) {
        if (chosen)
            return LineError(file, draft, "--vehicle does not go with a file of vehicles");
        Status added = vehicles.AddOwn(draft);
        return added ? added : LineError(file, draft, added);
    }
    Result<VehicleRef> vehicle = chosen ? Result<VehicleRef>(*chosen) : vehicles.Find(draft.vehicle);
    if (!vehicle)
        return LineError(file, draft, vehicle.status());

    std::optional<RecordNumber> number;
    if (Describe(draft.table).start_value)
        number = numbers.Next(draft.table);
    const PropertyRecord record = BuildRecord(draft, *vehicle, number, settings.now);
    // A vehicle has one record of key dates, which a save replaces.
    Status written = draft.table == TableId::Keydates ? records.ReplaceVehicleRecord(draft.table, *vehicle, record)
                                                      : records.AddRecord(draft.table, record);
    if (!written)
        return LineError(file, draft, written);
    ++counts.added[static_cast<std::size_t>(draft.table)];
    return Status::Ok();
}

}  // namespace

Result<ImportCounts> AddToStore(RecordStore& records, std::span<const ReadFile> files, const ImportSettings& settings)
{
    Result<StoreTransaction> transaction = records.objects().BeginTransaction();
    if (!transaction)
        return transaction.status();
    if (Status created = records.CreateTables(); !created)
        return created;
    ImportCounts counts;
    Vehicles vehicles(records, counts, settings.now);
    std::optional<VehicleRef> chosen;
    if (settings.vehicle_key) {
        Result<VehicleRef> found = vehicles.ByKey(*settings.vehicle_key);
        if (!found)
            return found.status();
        chosen = *found;
    }
    Numbers numbers;
    if (Status reserved = numbers.Reserve(records, files); !reserved)
        return reserved;
    for (const ReadFile& file : files) {
        for (const Draft& draft : file.reading.drafts) {
            Status added = AddDraft(records, vehicles, numbers, file, draft, chosen, settings, counts);
            if (!added)
                return added;
        }
    }
    if (settings.dry_run) {
        transaction->Rollback();
        return counts;
    }
    if (Status committed = transaction->Commit(); !committed)
        return committed;
    return counts;
}

}  // namespace vantorel::exchange
