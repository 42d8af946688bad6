#include "exchange/import.h"

#include "exchange/columns.h"
#include "exchange/export.h"
#include "exchange/records.h"
#include "exchange/text.h"

#include "rules/runtime_numbers.h"

#include "store/expiry_flags.h"
#include "store/sqlite.h"

#include <sqlite3.h>
#include <stdlib.h>

#include <cerrno>
#include <cstring>

#include <cmath>
#include <ctime>
#include <fstream>
#include <map>
#include <set>
#include <tuple>
#include <utility>

namespace vantorel::exchange {
namespace {

// The largest file an import reads.
constexpr std::uintmax_t kLargestFile = 64u << 20;
// Date-times are counted in 100 ns.
constexpr std::uint64_t kTicksPerDay = 864'000'000'000ull;
// The largest record number that reads back as itself.
constexpr int kLargestNumber = 32767;

std::string Quoted(std::u16string_view text)
{
    return "\"" + ToUtf8(text) + "\"";
}

std::uint64_t LocalNow()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return TicksOf(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min,
                   std::min(local.tm_sec, 59))
        .value_or(0);
}

// Whether `path` is a file an import reads: there, a file, not too large.
Status CheckFile(const std::filesystem::path& path)
{
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::status(path, error);
    if (!std::filesystem::exists(status)) {
        const bool link = std::filesystem::is_symlink(std::filesystem::symlink_status(path, error));
        return Status::Error(path.string() + (link ? " is a link to nothing" : " does not exist"));
    }
    if (!std::filesystem::is_regular_file(status))
        return Status::Error(path.string() + " is not a file");
    const std::uintmax_t size = std::filesystem::file_size(path, error);
    if (error)
        return Status::Error("cannot read " + path.string());
    if (size > kLargestFile)
        return Status::Error(path.string() + " is larger than " + std::to_string(kLargestFile >> 20) + " MiB");
    return Status::Ok();
}

// What makes two records the same entry: the vehicle and log, the day, the
// odometer, and the amount (fuel), the cost (repairs, maintenance, other
// expenses) or the start and end readings (trips), numbers as read.
using EntryKey = std::tuple<TableId, std::u16string, std::uint64_t, long long, long long, long long>;

long long AsNumber(std::optional<std::u16string_view> text)
{
    if (!text)
        return 0;
    return std::llround(TextToDouble(*text) * 1000);
}

std::optional<EntryKey> KeyOf(TableId table, std::span<const PropertyValue> record)
{
    const TableDescriptor& described = Describe(table);
    const auto text = [&](std::uint16_t position) { return TextAt(record, position); };
    const auto key = text(described.vehicle_key);
    if (!key)
        return std::nullopt;
    std::uint16_t date = 0, odometer = 0, first = 0, second = 0;
    switch (table) {
    case TableId::Fuel:
        date = fields::fuel::kDate.position, odometer = fields::fuel::kOdometer.position;
        first = fields::fuel::kAmount.position;
        break;
    case TableId::Repair:
    case TableId::Maintain:
    case TableId::Expenses:
        date = fields::cost::kDate.position, odometer = fields::cost::kOdometer.position;
        first = fields::cost::kTotal.position;
        break;
    case TableId::Trip:
        date = fields::trip::kDate.position, first = fields::trip::kStart.position;
        second = fields::trip::kEnd.position;
        break;
    case TableId::Vehicle:
    case TableId::Keydates:
    case TableId::ExpiryFlags:
    case TableId::Reminders:
        return std::nullopt;
    }
    const PropertyValue* when = PropertyAt(record, date);
    const std::uint64_t day = when ? when->AsFileTime().value_or(0) / kTicksPerDay : 0;
    return EntryKey{table,
                    std::u16string(*key),
                    day,
                    odometer ? AsNumber(text(odometer)) : 0,
                    AsNumber(text(first)),
                    second ? AsNumber(text(second)) : 0};
}

// The store's vehicles and those the import adds, found the ways files name them.
class Vehicles {
public:
    Vehicles(RecordStore& records, ImportSummary& summary, std::uint64_t now)
        : records_(records), summary_(summary), now_(now)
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

    // A row of our vehicles file: the vehicle of that display name when
    // there is one, else added under a new number; the display name and
    // key it had in the file lead to it from then on.
    Result<bool> AddOwn(const Draft& draft)
    {
        const std::pair<std::u16string, std::u16string> old{draft.vehicle.name, draft.vehicle.key};
        if (renumbered_.contains(old))
            return false;
        const PropertyRecord record = BuildRecord(draft, {}, RecordNumber{0}, now_);
        const std::u16string display(*TextAt(record, Describe(TableId::Vehicle).vehicle_name));
        for (const Known& vehicle : known_) {
            if (vehicle.ref.name == display) {
                renumbered_[old] = vehicle.ref;
                Matched(vehicle.ref.name);
                return false;
            }
        }
        Result<VehicleRef> added = Add(draft, FlagsFrom::TheirFile);
        if (!added)
            return added.status();
        renumbered_[old] = *added;
        return true;
    }

    // Another program's vehicle by its whole name: the vehicle it was given
    // before in this import, else the one of its (cut) name, else a new one.
    Result<VehicleRef> FindNamed(const std::u16string& whole, const Draft& plate_from, std::string& warning)
    {
        if (auto given = named_.find(whole); given != named_.end())
            return given->second;
        const std::u16string name = NameFor(whole, warning);
        const Known* match = nullptr;
        for (const Known& vehicle : known_) {
            if (vehicle.name != name)
                continue;
            if (match && !(match->ref == vehicle.ref)) {
                return Status::Error("several vehicles are named " + Quoted(name) + ": choose one with --vehicle KEY");
            }
            match = &vehicle;
        }
        Result<VehicleRef> found = match ? Result<VehicleRef>(match->ref) : Result<VehicleRef>(Status::Ok());
        if (match) {
            Matched(match->ref.name);
        } else {
            // A row of a list of vehicles carries the plate.
            const std::optional<std::u16string>& plate = plate_from.texts[fields::vehicle::kPlate.position];
            const bool listed = plate_from.table == TableId::Vehicle && plate;
            found = Add(VehicleFromName(name, listed ? *plate : u""));
        }
        if (found)
            named_[whole] = *found;
        return found;
    }

    Result<VehicleRef> FindRef(const VehicleNaming& naming)
    {
        const VehicleRef ref{naming.name, naming.key};
        if (auto found = renumbered_.find({ref.name, ref.key}); found != renumbered_.end())
            return found->second;
        for (const Known& vehicle : known_) {
            if (vehicle.ref == ref) {
                Matched(vehicle.ref.name);
                return ref;
            }
        }
        Result<VehicleRef> added = Add(VehicleFromDisplayName(ref.name));
        if (added)
            renumbered_[{ref.name, ref.key}] = *added;
        return added;
    }

private:
    struct Known {
        std::u16string name;
        VehicleRef ref;
    };

    // The name a vehicle's field holds, at most 20 characters: a name cut
    // there that another vehicle of the import already has is made its own
    // with "~2", "~3", ... at its end.
    std::u16string NameFor(const std::u16string& whole, std::string& warning)
    {
        const std::size_t limit = fields::vehicle::kName.limit;
        if (whole.size() <= limit)
            return whole;
        std::u16string name = whole.substr(0, limit);
        for (int n = 2; cut_names_.contains(name); ++n) {
            const std::u16string suffix = u"~" + Widen(std::to_string(n));
            name = whole.substr(0, limit - suffix.size()) + suffix;
        }
        cut_names_.insert(name);
        warning = "the vehicle " + Quoted(whole) + " is named " + Quoted(name) + ", the longest name a vehicle has (" +
                  std::to_string(limit) + " characters)";
        return name;
    }

    void Matched(const std::u16string& display)
    {
        for (const std::u16string& seen : summary_.vehicles_matched) {
            if (seen == display)
                return;
        }
        summary_.vehicles_matched.push_back(display);
    }

    // Where a new vehicle's expiry flags come from: our own files carry the
    // expiries as the store they came from held them, and its expiry flags
    // file what its profile form knew, so the vehicle gets them as that
    // store read them; a vehicle another program's file (or a log file of
    // ours without its vehicle) makes has no expiry a user picked.
    enum class FlagsFrom { TheirFile, NotPicked };

    Result<VehicleRef> Add(const Draft& draft, FlagsFrom flags_from = FlagsFrom::NotPicked)
    {
        Result<NewRecordNumber> number = records_.NumberNewRecord(TableId::Vehicle);
        if (!number)
            return number.status();
        const PropertyRecord record = BuildRecord(draft, {}, number->number, now_);
        if (Status added = records_.AddRecord(TableId::Vehicle, record); !added)
            return added;
        ++summary_.added[static_cast<std::size_t>(TableId::Vehicle)];
        const TableDescriptor& table = Describe(TableId::Vehicle);
        Known vehicle{std::u16string(*TextAt(record, fields::vehicle::kName.position)),
                      {std::u16string(*TextAt(record, table.vehicle_name)), number->text}};
        if (flags_from == FlagsFrom::NotPicked) {
            if (Status flagged = WriteExpiryFlags(records_, vehicle.ref, ExpiryFlags{}); !flagged)
                return flagged;
        }
        known_.push_back(vehicle);
        summary_.vehicles_made.push_back(vehicle.ref.name);
        return vehicle.ref;
    }

    RecordStore& records_;
    ImportSummary& summary_;
    std::uint64_t now_;
    std::vector<Known> known_;
    std::map<std::pair<std::u16string, std::u16string>, VehicleRef> renumbered_;
    std::map<std::u16string, VehicleRef> named_;
    std::set<std::u16string> cut_names_;
};

// What the log tables hold before the import: the entries, each vehicle's
// key dates and expiry flags, and the reminders by what they remind of.
struct Existing {
    std::set<EntryKey> entries;
    std::map<std::u16string, PropertyRecord> key_dates;             // by vehicle key
    std::map<std::u16string, PropertyRecord> expiry_flags;          // by vehicle key
    std::set<std::pair<std::u16string, std::u16string>> reminders;  // vehicle key, what

    explicit Existing(RecordStore& records)
    {
        for (TableId table : {TableId::Fuel, TableId::Repair, TableId::Maintain, TableId::Expenses, TableId::Trip}) {
            records.Scan(table, [&](const PropertyRecord& record) {
                if (std::optional<EntryKey> key = KeyOf(table, record))
                    entries.insert(std::move(*key));
            });
        }
        records.Scan(TableId::Keydates, [&](const PropertyRecord& record) {
            if (const auto key = TextAt(record, Describe(TableId::Keydates).vehicle_key))
                key_dates[std::u16string(*key)] = record;
        });
        records.Scan(TableId::ExpiryFlags, [&](const PropertyRecord& record) {
            if (const auto key = TextAt(record, Describe(TableId::ExpiryFlags).vehicle_key))
                expiry_flags[std::u16string(*key)] = record;
        });
        records.Scan(TableId::Reminders, [&](const PropertyRecord& record) {
            const auto key = TextAt(record, Describe(TableId::Reminders).vehicle_key);
            const auto what = TextAt(record, fields::reminder::kWhat.position);
            if (key && what)
                reminders.emplace(*key, *what);
        });
    }
};

// How many more records the table takes: every number above its start
// value, up to the largest, that no record carries.
std::size_t RoomIn(RecordStore& records, TableId table)
{
    const int start = Describe(table).start_value.value_or(0);
    std::set<int> taken;
    records.Scan(table, [&](const PropertyRecord& record) {
        if (const std::optional<RecordNumber> number = ReadRecordNumber(record); number && *number > start)
            taken.insert(*number);
    });
    return static_cast<std::size_t>(kLargestNumber - start) - taken.size();
}

// One file of the import: each reading takes its text from the file once
// more, decoded a piece at a time, so that no reading holds more of it than
// a row.
struct FileInImport {
    std::filesystem::path path;
    std::string name;
    FileEncoding encoding;
    FileSurvey survey;
};

Result<FileReading> ReadFile(const FileInImport& file, const ReadOptions& options, const DraftSink& sink)
{
    std::ifstream in(file.path, std::ios::binary);
    if (!in)
        return Status::Error("cannot read the file");
    Decoder text(in, file.encoding, kLargestFile);
    return ReadExchangeFile(text, options, sink);
}

class Importer {
public:
    Importer(RecordStore& records, const ImportOptions& options, const ImportProgress& progress)
        : records_(records), options_(options), progress_(progress), now_(options.now ? options.now : LocalNow()),
          vehicles_(records, summary_, now_), existing_(records)
    {
        read_options_.date_order = options.date_order;
        read_options_.log = options.log;
        read_options_.volume_unit = options.volume_unit;
    }

    // `export_folder`: the files are the members of an export's folder, where
    // a file of no rows is a table that held no records.
    Result<ImportSummary> Run(const std::vector<std::filesystem::path>& paths, bool export_folder)
    {
        export_folder_ = export_folder;
        if (options_.vehicle_key) {
            Result<VehicleRef> found = vehicles_.ByKey(*options_.vehicle_key);
            if (!found)
                return found.status();
            chosen_ = *found;
        }
        // The first reading settles what the whole file says (decimal marks,
        // date order), the second finds the vehicles and what is new, the
        // third adds it.
        std::vector<FileInImport> files;
        for (const std::filesystem::path& path : paths) {
            Result<FileInImport> file = Survey(path);
            if (!file)
                return file.status();
            files.push_back(std::move(*file));
        }
        for (FileInImport& file : files) {
            if (Status planned = Plan(file); !planned)
                return planned;
        }
        if (summary_.rows_refused > 0)
            return summary_;
        if (Status reserved = Reserve(); !reserved)
            return reserved;
        for (FileInImport& file : files) {
            if (Status written = Write(file); !written)
                return written;
        }
        return summary_;
    }

private:
    Result<FileInImport> Survey(const std::filesystem::path& path)
    {
        if (Status readable = CheckFile(path); !readable)
            return readable;
        FileInImport file{path, path.string(), {}, {}};
        std::ifstream in(path, std::ios::binary);
        if (!in)
            return Status::Error("cannot read " + file.name);
        Result<FileEncoding> encoding = FindEncoding(in, options_.encoding, kLargestFile);
        if (!encoding)
            return Status::Error(file.name + ": " + encoding.message());
        file.encoding = *encoding;
        if (encoding->guessed) {
            Warn(file.name, 0,
                 "the file is not UTF-8; read as " + std::string(NameOf(encoding->encoding)) +
                     " (--encoding names another)");
        }
        Result<FileReading> reading = ReadFile(file, read_options_, [](Draft&&) {});
        if (!reading)
            return Status::Error(file.name + ": " + reading.message());
        summary_.files.push_back({file.name, reading->format, std::string(NameOf(encoding->encoding)), reading->rows});
        total_rows_ += reading->rows;
        file.survey = std::move(reading->survey);
        return file;
    }

    // The vehicle a draft goes to; for vehicles of a list, made or found.
    Result<std::optional<VehicleRef>> VehicleOf(const FileInImport& file, const Draft& draft)
    {
        if (draft.table == TableId::Vehicle) {
            if (chosen_)
                return std::optional<VehicleRef>();  // --vehicle stands for the file's one vehicle
            if (draft.vehicle.kind == VehicleNaming::Kind::Ref) {
                Result<bool> added = vehicles_.AddOwn(draft);
                if (!added)
                    return added.status();
                if (!*added)
                    ++summary_.already_there[static_cast<std::size_t>(TableId::Vehicle)];
                return std::optional<VehicleRef>();
            }
        }
        if (chosen_) {
            if (draft.vehicle.kind == VehicleNaming::Kind::Name) {
                sources_.insert(draft.vehicle.name);
                if (sources_.size() > 1) {
                    return Status::Error("the file names more than one vehicle, and --vehicle puts a file of one "
                                         "vehicle into one of ours");
                }
            }
            return std::optional<VehicleRef>(*chosen_);
        }
        switch (draft.vehicle.kind) {
        case VehicleNaming::Kind::None:
            return Status::Error("the file names no vehicle: choose one with --vehicle KEY");
        case VehicleNaming::Kind::Ref:
            return FromResult(vehicles_.FindRef(draft.vehicle));
        case VehicleNaming::Kind::Name: {
            std::string warning;
            Result<VehicleRef> found = vehicles_.FindNamed(draft.vehicle.name, draft, warning);
            if (!warning.empty())
                Warn(file.name, draft.line, warning);
            return FromResult(std::move(found));
        }
        }
        return Status::Error("unknown vehicle");
    }

    static Result<std::optional<VehicleRef>> FromResult(Result<VehicleRef> found)
    {
        if (!found)
            return found.status();
        return std::optional<VehicleRef>(*found);
    }

    // Whether the draft, for `vehicle`, matches what the store held.
    bool AlreadyThere(const Draft& draft, const VehicleRef& vehicle)
    {
        if (draft.table == TableId::Keydates || draft.table == TableId::ExpiryFlags) {
            const auto& kept = draft.table == TableId::Keydates ? existing_.key_dates : existing_.expiry_flags;
            const auto found = kept.find(vehicle.key);
            return found != kept.end() && found->second == BuildRecord(draft, vehicle, std::nullopt, now_);
        }
        // A vehicle has one reminder of each thing to do.
        if (draft.table == TableId::Reminders) {
            const std::optional<std::u16string>& what = draft.texts[fields::reminder::kWhat.position];
            return existing_.reminders.contains({vehicle.key, what.value_or(u"")});
        }
        const std::optional<EntryKey> key = KeyOf(draft.table, BuildRecord(draft, vehicle, RecordNumber{0}, now_));
        return key && existing_.entries.contains(*key);
    }

    Status Plan(FileInImport& file)
    {
        std::size_t records_seen = 0;
        Result<FileReading> reading = ReadDrafts(file, [&](const Draft& draft) {
            Result<std::optional<VehicleRef>> vehicle = VehicleOf(file, draft);
            if (!vehicle)
                return Status::Error(file.name + ": line " + std::to_string(draft.line) + ": " + vehicle.message());
            ++records_seen;
            if (!*vehicle)
                return Status::Ok();
            if (AlreadyThere(draft, **vehicle))
                ++summary_.already_there[static_cast<std::size_t>(draft.table)];
            else
                ++wanted_[static_cast<std::size_t>(draft.table)];
            return Status::Ok();
        });
        if (!reading)
            return reading.status();
        for (const Notice& notice : reading->warnings)
            Warn(file.name, notice.line, notice.text);
        summary_.warning_count += reading->warning_count - reading->warnings.size();
        for (const Notice& notice : reading->refused) {
            if (summary_.refusals.size() < kMostNoticesKept)
                summary_.refusals.push_back({file.name, notice.line, "refused: " + notice.text});
        }
        summary_.rows_refused += reading->refused_count;
        summary_.rows_cut += reading->rows_cut;
        for (std::size_t table = 0; table < kAllTableCount; ++table) {
            summary_.cut[table] += reading->cut_by_table[table];
            summary_.refused[table] += reading->refused_by_table[table];
        }
        if (!reading->unit_assumed.empty() && (reading->rows > 0))
            summary_.unit_assumed = reading->unit_assumed;
        if (!reading->distance_unit.empty())
            summary_.distance_unit = reading->distance_unit;
        const bool empty_table = export_folder_ && reading->rows == 0;
        if (records_seen == 0 && reading->refused_count == 0 && !empty_table) {
            return Status::Error(file.name + ": the file holds no record that can be imported (" +
                                 std::to_string(reading->rows) + " rows read)");
        }
        return Status::Ok();
    }

    Status Reserve()
    {
        for (std::size_t index = 0; index < kAllTableCount; ++index) {
            const TableDescriptor& table = Describe(static_cast<TableId>(index));
            const std::size_t count = wanted_[index];
            if (count == 0 || !table.start_value || table.id == TableId::Vehicle)
                continue;
            Result<std::vector<NewRecordNumber>> numbers = records_.NumberNewRecords(table.id, count);
            if (!numbers) {
                const TableColumns& columns = ColumnsOf(table.id);
                const std::size_t room = RoomIn(records_, table.id);
                if (room < count) {
                    return Status::Error("the " + std::string(columns.plural) + " can take " + std::to_string(room) +
                                         " more, and the import has " + std::to_string(count) + " new ones");
                }
                return Status::Error(std::string(columns.plural) + ": " + numbers.message());
            }
            numbers_[static_cast<std::size_t>(table.id)] = std::move(*numbers);
        }
        // The records' identifiers in one write, not one a record.
        std::uint64_t records = 0;
        for (const TableDescriptor& table : kTableCatalogue)
            if (table.id != TableId::Vehicle)
                records += wanted_[static_cast<std::size_t>(table.id)];
        return records_.objects().ReserveRecordIds(records);
    }

    Status Write(FileInImport& file)
    {
        return ReadDrafts(file, [&](const Draft& draft) { return WriteDraft(file, draft); }).status();
    }

    // A reading of the file with what its survey settled, each draft given to
    // `take` until one fails; that failure, or the reading's, is the result.
    Result<FileReading> ReadDrafts(FileInImport& file, const std::function<Status(const Draft&)>& take)
    {
        ReadOptions options = read_options_;
        options.survey = &file.survey;
        Status failed = Status::Ok();
        Result<FileReading> reading = ReadFile(file, options, [&](Draft&& draft) {
            if (failed)
                failed = take(draft);
        });
        if (!reading)
            return Status::Error(file.name + ": " + reading.message());
        if (!failed)
            return failed;
        return reading;
    }

    Status WriteDraft(const FileInImport& file, const Draft& draft)
    {
        const auto where = [&](const std::string& what) {
            return Status::Error(file.name + ": line " + std::to_string(draft.line) + ": " + what);
        };
        if (progress_ && ++done_ % 256 == 0 && !progress_(done_, total_rows_))
            return Status::Error("the import was cancelled");
        if (draft.table == TableId::Vehicle)
            return Status::Ok();  // made or found by the second reading
        Result<std::optional<VehicleRef>> vehicle = VehicleOf(file, draft);
        if (!vehicle)
            return where(vehicle.message());
        if (!*vehicle || AlreadyThere(draft, **vehicle))
            return Status::Ok();
        std::optional<RecordNumber> number;
        const std::size_t index = static_cast<std::size_t>(draft.table);
        if (Describe(draft.table).start_value) {
            if (taken_[index] >= numbers_[index].size())
                return where("the file changed while it was read");
            number = numbers_[index][taken_[index]++].number;
        }
        const PropertyRecord record = BuildRecord(draft, **vehicle, number, now_);
        // A vehicle has one record of key dates and one of expiry flags,
        // which a save replaces.
        Status written = draft.table == TableId::Keydates || draft.table == TableId::ExpiryFlags
                             ? records_.ReplaceVehicleRecord(draft.table, **vehicle, record)
                             : records_.AddRecord(draft.table, record);
        if (!written)
            return where(written.message());
        ++summary_.added[index];
        return Status::Ok();
    }

    void Warn(const std::string& file, std::size_t line, std::string text)
    {
        ++summary_.warning_count;
        if (summary_.warnings.size() < kMostNoticesKept)
            summary_.warnings.push_back({file, line, std::move(text)});
    }

    RecordStore& records_;
    const ImportOptions& options_;
    const ImportProgress& progress_;
    ImportSummary summary_;
    // One time for the whole import, the vehicles it makes among its records.
    std::uint64_t now_;
    Vehicles vehicles_;
    Existing existing_;
    ReadOptions read_options_;
    std::optional<VehicleRef> chosen_;
    std::set<std::u16string> sources_;
    std::array<std::size_t, kAllTableCount> wanted_{};
    std::array<std::vector<NewRecordNumber>, kAllTableCount> numbers_;
    std::array<std::size_t, kAllTableCount> taken_{};
    bool export_folder_ = false;
    std::size_t total_rows_ = 0;
    std::size_t done_ = 0;
};

// The folders of `path` that are not there yet, the outermost first.
std::optional<std::filesystem::path> FirstMissingFolder(const std::filesystem::path& path)
{
    std::error_code error;
    std::optional<std::filesystem::path> missing;
    for (std::filesystem::path folder = std::filesystem::absolute(path, error).parent_path();
         !folder.empty() && !std::filesystem::exists(folder, error); folder = folder.parent_path()) {
        missing = folder;
        if (folder == folder.parent_path())
            break;
    }
    return missing;
}

// A store the import made, and the folders it made for it, taken away
// again when the import does not go through.
class NewStore {
public:
    explicit NewStore(const std::filesystem::path& path) : path_(path)
    {
        std::error_code error;
        is_new_ = !std::filesystem::exists(std::filesystem::symlink_status(path, error));
        if (is_new_)
            folder_ = FirstMissingFolder(path);
    }
    void Keep() { is_new_ = false; }
    ~NewStore()
    {
        if (!is_new_)
            return;
        std::error_code ignored;
        for (const char* side : {"", "-wal", "-shm", "-journal"})
            std::filesystem::remove(path_.string() + side, ignored);
        if (folder_)
            std::filesystem::remove_all(*folder_, ignored);
    }

private:
    std::filesystem::path path_;
    bool is_new_ = false;
    std::optional<std::filesystem::path> folder_;
};

// A private folder for a dry run, taken away at its end.
class DryRunFolder {
public:
    Status Make()
    {
        std::error_code error;
        std::string pattern = (std::filesystem::temp_directory_path(error) / "vantorel-dry-run-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr)
            return Status::Error(std::string("cannot make a folder for the dry run: ") + std::strerror(errno));
        folder_ = pattern;
        return Status::Ok();
    }
    std::filesystem::path store() const { return *folder_ / "store.db"; }
    ~DryRunFolder()
    {
        std::error_code ignored;
        if (folder_)
            std::filesystem::remove_all(*folder_, ignored);
    }

private:
    std::optional<std::filesystem::path> folder_;
};

}  // namespace

Result<std::vector<std::filesystem::path>> FilesToImport(const std::filesystem::path& from)
{
    std::error_code error;
    if (!std::filesystem::is_directory(from, error))
        return std::vector<std::filesystem::path>{from};
    if (const std::filesystem::path unfinished = from / kUnfinishedExport;
        std::filesystem::exists(std::filesystem::symlink_status(unfinished, error))) {
        return Status::Error(from.string() +
                             " holds an export that was cut short, some of its files beside some of "
                             "the export before (" +
                             unfinished.string() + " holds the rest): export into the folder again");
    }
    std::vector<std::filesystem::path> files;
    for (const TableColumns& table : AllTableColumns()) {
        const std::filesystem::path file = from / table.file;
        // A member that is there in any form is read, so that one that
        // cannot be (a link to nothing, a folder) refuses the import.
        if (std::filesystem::exists(std::filesystem::symlink_status(file, error)))
            files.push_back(file);
    }
    if (files.empty())
        return Status::Error(from.string() + " holds none of the files an export writes");
    return files;
}

Result<ImportSummary> ImportFiles(RecordStore& records, const std::filesystem::path& from, const ImportOptions& options,
                                  const ImportProgress& progress)
{
    Result<std::vector<std::filesystem::path>> paths = FilesToImport(from);
    if (!paths)
        return paths.status();
    Result<StoreTransaction> transaction = records.objects().BeginTransaction();
    if (!transaction)
        return transaction.status();
    if (Status created = records.CreateTables(); !created)
        return created;
    Importer importer(records, options, progress);
    std::error_code error;
    Result<ImportSummary> summary = importer.Run(*paths, std::filesystem::is_directory(from, error));
    if (!summary)
        return summary;
    if (options.dry_run || summary->rows_refused > 0) {
        transaction->Rollback();
        return summary;
    }
    if (Status committed = transaction->Commit(); !committed)
        return committed;
    summary->written = true;
    return summary;
}

Result<ImportSummary> ImportIntoStore(const std::filesystem::path& store_file, const std::filesystem::path& from,
                                      const ImportOptions& options, bool accept_shared_folder,
                                      const ImportProgress& progress)
{
    // A dry run works on a copy of the store, made through SQLite as one
    // snapshot, so that the store itself is never written (nor upgraded)
    // and one that cannot be written can still be previewed; a store that
    // is not there is stood in for by an empty one.
    std::filesystem::path store_path = store_file;
    DryRunFolder dry_run;
    std::optional<NewStore> new_store;
    std::error_code error;
    if (options.dry_run) {
        if (Status made = dry_run.Make(); !made)
            return made;
        if (std::filesystem::exists(store_file, error)) {
            // The checks a store's opening makes, without writing it.
            // Held open while the copy is taken, so that it is the last to
            // close and takes away the side files SQLite made beside the store.
            Result<ObjectStore> checked = OpenProgramStore(store_file, StoreOpenOptions::Beside(accept_shared_folder));
            if (!checked)
                return checked.status();
            Result<sqlite::Database> original = sqlite::Database::Open(store_file.string(), SQLITE_OPEN_READONLY);
            Status copied = original ? sqlite::CopyDatabase(*original, dry_run.store().string()) : original.status();
            if (!copied)
                return copied.WithMessage(store_file.string() + ": " + copied.message());
        }
        store_path = dry_run.store();
    } else {
        new_store.emplace(store_file);
    }
    StoreOpenOptions open;
    open.accept_shared_folder = accept_shared_folder;
    Result<ObjectStore> store = OpenProgramStore(store_path, open);
    if (!store)
        return store.status();
    Result<ImportSummary> summary = [&] {
        RecordStore records(std::move(*store));
        return ImportFiles(records, from, options, progress);
    }();
    if (summary && summary->written && new_store)
        new_store->Keep();
    return summary;
}

}  // namespace vantorel::exchange
