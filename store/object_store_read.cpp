// The object store, reading: a table's records a batch at a time through
// its handles, the vehicle and number indexes, damaged records.
#include "store/object_store.h"

#include "store/store_core.h"

#include <sqlite3.h>

#include <algorithm>
#include <limits>
#include <optional>

namespace vantorel {

namespace detail {

namespace {

// The vehicle whose records the filter wants, when it names both texts the
// table's vehicle index is made of.
std::optional<std::int64_t> WantedVehicle(const RecordFilter& filter, const IdentityPositions& at) {
    // Without a vehicle index on the table, the caller falls back to reading its records in stored
    // order.
    if (!at.has_vehicle()) return std::nullopt;
    const std::u16string* name = nullptr;
    const std::u16string* key = nullptr;
    for (const auto& [position, text] : filter.texts) {
        // The first text given for a position is the one hashed. A second text for it stays in the
        // filter and still has to match each record, so the index only narrows the read.
        if (position == at.vehicle_name && name == nullptr) name = &text;
        if (position == at.vehicle_key && key == nullptr) key = &text;
    }
    // The index value is a hash of both texts together, so one alone cannot be looked up.
    if (name == nullptr || key == nullptr) return std::nullopt;
    return VehicleHash(*name, *key);
}

}  // namespace

// Steps over at most kBatchSize rows after `after`, filling `ids` and `records` slot by slot.
// `records` may stay longer than `ids`: its surplus entries are old buffers, not results. A
// failure can leave part of a batch behind, which the caller must drop.
Status StoreCore::ReadBatch(CEOID table, CEOID after, const RecordFilter& filter, std::vector<CEOID>& ids,
                            std::vector<PropertyRecord>& records,
                            std::vector<std::pair<std::size_t, std::vector<std::uint8_t>>>& damaged, CEOID& last,
                            std::int64_t& stepped) {
    ids.clear();
    damaged.clear();
    stepped = 0;
    std::vector<EncodedText> wanted;
    wanted.reserve(filter.texts.size());
    for (const auto& [position, text] : filter.texts) wanted.push_back({position, text});

    // Through the vehicle index the records of other vehicles are not read
    // at all; those of another vehicle with the same index value are told
    // apart by the match below.
    const std::optional<std::int64_t> vehicle = WantedVehicle(filter, PositionsOf(table));
    // Both statements take table, start and batch size as their first three parameters; the
    // vehicle goes in as a fourth.
    sqlite::Statement& read = vehicle ? read_vehicle_batch : read_batch;
    sqlite::ScopedReset reset(read);
    for (Status bound : {read.Bind(1, table), read.Bind(2, after), read.Bind(3, kBatchSize)}) {
        if (!bound) return bound;
    }
    if (vehicle) {
        if (Status bound = read.Bind(4, *vehicle); !bound) return bound;
    }
    while (true) {
        Result<bool> row = read.Step();
        if (!row) return row.status();
        if (!*row) return Status::Ok();
        const auto id = static_cast<CEOID>(read.ColumnInt(0));
        const std::span<const std::uint8_t> bytes = read.ColumnBlob(1);
        ++stepped;
        // Moves on for rows the filter rejects too. If rows 5, 6 and 7 are read and just 5
        // matches, `ids` holds 5, `last` is 7 and `stepped` is 3, so the next batch starts after
        // 7.
        last = id;
        const EncodedMatch match = wanted.empty() ? EncodedMatch::Matches : MatchEncodedTexts(bytes, wanted);
        if (match == EncodedMatch::Differs) continue;
        if (records.size() == ids.size()) records.emplace_back();
        // A damaged record takes a slot even under a filter, since its texts cannot be checked.
        // The slot is cleared because it may hold an earlier record or a half-decoded one.
        if (match == EncodedMatch::Damaged || !DecodeRecordInto(bytes, records[ids.size()], filter.keep)) {
            records[ids.size()].clear();
            // The bytes are copied because SQLite's column memory lasts only until the next step.
            // ids.size() is this record's slot as long as its id is not yet pushed.
            damaged.emplace_back(ids.size(), std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
        }
        ids.push_back(id);
    }
}

}  // namespace detail

using detail::kBatchSize;
using detail::ReadFailed;

void ObjectStore::OnDamagedRecord(std::function<void()> listener) { core_->on_damage = std::move(listener); }

Result<std::vector<DamagedRecord>> ObjectStore::FindDamagedRecords() {
    // Held until the function returns, so that the table list and all the scans see the same
    // state.
    Result<StoreReadSnapshot> snapshot = ReadSnapshot();
    if (!snapshot) return snapshot.status();
    Result<std::vector<TableEntry>> tables = Tables();
    if (!tables) return tables.status();
    std::vector<DamagedRecord> found;
    for (const TableEntry& table : *tables) {
        // OpenTable takes the identifier by non-const reference, hence the copy.
        CEOID id = table.id;
        Result<DatabaseHandle> handle = OpenTable(id, table.name);
        if (!handle) return handle.status();
        handle->Only(RecordFilter{{}, 0});
        PropertyRecord record;
        std::vector<std::uint8_t> damaged;
        while (true) {
            Result<CEOID> read = handle->ReadNextStored(record, damaged);
            if (!read) return read.status();
            if (*read == 0) break;
            if (!damaged.empty()) found.push_back({table.id, table.name, *read, damaged.size()});
        }
    }
    return found;
}

// ---- Handles ---------------------------------------------------------------

DatabaseHandle::DatabaseHandle(std::shared_ptr<detail::StoreCore> core, CEOID table)
    : core_(std::move(core)), table_(table) {
    // The store keeps a bare pointer to the handle in order to report changes, so each move and
    // close has to keep this list right.
    core_->handles.push_back(this);
}

DatabaseHandle::DatabaseHandle(DatabaseHandle&& other) noexcept { TakeOver(other); }

DatabaseHandle& DatabaseHandle::operator=(DatabaseHandle&& other) noexcept {
    if (this != &other) {
        // Leaves the old store's list first; otherwise that list would keep this handle after it
        // had gone over to another store.
        Close();
        TakeOver(other);
    }
    return *this;
}

DatabaseHandle::~DatabaseHandle() { Close(); }

void DatabaseHandle::TakeOver(DatabaseHandle& other) {
    core_ = std::move(other.core_);
    table_ = other.table_;
    ids_ = std::move(other.ids_);
    records_ = std::move(other.records_);
    damaged_ = std::move(other.damaged_);
    next_ = other.next_;
    last_read_ = other.last_read_;
    last_stepped_ = other.last_stepped_;
    past_last_batch_ = other.past_last_batch_;
    filter_ = std::move(other.filter_);
    // The list must point at the new address before the old object goes away. `other` has no store
    // by now, so its Close() merely resets its fields.
    if (core_) std::replace(core_->handles.begin(), core_->handles.end(), &other, this);
    other.Close();
}

void DatabaseHandle::Close() {
    // Unlisting comes before the release, as this handle may be the store's last owner.
    if (core_) std::erase(core_->handles, this);
    core_.reset();
    table_ = 0;
    ids_.clear();
    records_.clear();
    damaged_.clear();
    next_ = 0;
    last_read_ = 0;
    last_stepped_ = 0;
    past_last_batch_ = false;
    filter_ = {};
}

void DatabaseHandle::RecordAdded(CEOID table) {
    // A new record comes after every other: the batch stays good, but the
    // scan no longer ends with it.
    if (table == table_) past_last_batch_ = false;
}

void DatabaseHandle::RecordChanged(CEOID table, CEOID record) {
    // Records up to the last one read are behind the scan already.
    if (table == table_ && record > last_read_) Forget();
}

void DatabaseHandle::Forget() {
    ids_.clear();
    damaged_.clear();
    next_ = 0;
    // Goes back to the last record handed out, so that the fetched but unread ones are read again.
    // `records_` is kept for its room.
    last_stepped_ = last_read_;
    past_last_batch_ = false;
}

void DatabaseHandle::Only(RecordFilter filter) {
    filter_ = std::move(filter);
    // What is already fetched was chosen by the old filter. The scan goes on from its place rather
    // than starting over.
    Forget();
}

Status DatabaseHandle::Refill() {
    // Past a batch that the filter left empty, the next is read at once.
    do {
        ids_.clear();
        next_ = 0;
        // Copied because `last_stepped_` is also the output of the same call.
        const CEOID after = last_stepped_;
        std::int64_t stepped = 0;
        Status read = core_->ReadBatch(table_, after, filter_, ids_, records_, damaged_, last_stepped_, stepped);
        if (!read) {
            // Winds back to the last record handed out, so a later read tries the same stretch
            // again and skips nothing.
            Forget();
            return ReadFailed(core_->path, read);
        }
        // Counts rows stepped over, not rows let through, or a strict filter would end the scan
        // early. A table that ends exactly on a full batch takes one more, empty read to find its
        // end.
        past_last_batch_ = stepped < kBatchSize;
        // Called once for a batch, however many damaged records it holds.
        if (!damaged_.empty() && core_->on_damage) core_->on_damage();
    } while (ids_.empty() && !past_last_batch_);
    return Status::Ok();
}

// With `damaged` null, damaged records are passed over and the loop goes on; otherwise they are
// handed out as bytes.
Result<CEOID> DatabaseHandle::Next(PropertyRecord& record, std::vector<std::uint8_t>* damaged) {
    if (damaged != nullptr) damaged->clear();
    while (true) {
        if (core_ && next_ == ids_.size() && !past_last_batch_) {
            if (Status read = Refill(); !read) {
                record.clear();
                return read;
            }
        }
        // Past the end, further calls give 0 without a query until an added or changed record, or
        // a new filter, clears `past_last_batch_`.
        if (!core_ || next_ == ids_.size()) {
            record.clear();
            return CEOID{0};
        }
        const std::size_t slot = next_++;
        // Set before the damage check, so that a record stepped over also counts as behind the
        // scan.
        last_read_ = ids_[slot];
        auto bad = std::find_if(damaged_.begin(), damaged_.end(), [slot](const auto& d) { return d.first == slot; });
        if (bad == damaged_.end()) {
            std::swap(record, records_[slot]);
            return last_read_;
        }
        if (damaged != nullptr) {
            record.clear();
            std::swap(*damaged, bad->second);
            return last_read_;
        }
    }
}

Result<CEOID> DatabaseHandle::ReadNext(PropertyRecord& record) { return Next(record, nullptr); }

Result<CEOID> DatabaseHandle::ReadNextStored(PropertyRecord& record, std::vector<std::uint8_t>& damaged) {
    return Next(record, &damaged);
}

bool DatabaseHandle::numbers_indexed() const {
    // Positions count from 1, so 0 means the table has no number position.
    return core_ && core_->indexed() && core_->PositionsOf(table_).number != 0;
}

Result<std::optional<std::int16_t>> DatabaseHandle::LargestNumber() {
    if (!numbers_indexed()) return Status::Error("the table keeps no index of its numbers");
    sqlite::Statement& largest = core_->largest_number;
    if (Status bound = largest.Bind(1, table_); !bound) return ReadFailed(core_->path, bound);
    Result<std::optional<std::int64_t>> found = largest.RunForInt();
    if (!found) return ReadFailed(core_->path, found.status());
    if (!*found) return std::optional<std::int16_t>();
    return std::optional<std::int16_t>(static_cast<std::int16_t>(**found));
}

Result<std::optional<std::int16_t>> DatabaseHandle::FirstFreeNumber(std::int16_t above) {
    if (!numbers_indexed()) return Status::Error("the table keeps no index of its numbers");
    sqlite::Statement& numbers = core_->numbers_above;
    sqlite::ScopedReset reset(numbers);
    detail::StoreCore& core = *core_;
    Result<std::optional<std::int64_t>> version = core.data_version.RunForInt();
    if (!version) return ReadFailed(core.path, version.status());
    const std::int64_t now = version->value_or(0);
    auto& found = core.free_numbers_found;
    auto before = std::find_if(found.begin(), found.end(), [&](const detail::StoreCore::FreeNumberFound& f) {
        return f.table == table_ && f.above == above;
    });
    // An answer found under another data version may be out of date, so the count starts again
    // from `above` + 1.
    if (before != found.end() && before->version != now) {
        found.erase(before);
        before = found.end();
    }
    // The numbers carried come in order, each once: the first gap is free.
    // Below where the last look found one, every number is still taken.
    std::int64_t free = before != found.end() ? before->free : std::int64_t{above} + 1;
    // Binding free - 1 makes `free` itself the first number looked at.
    for (Status bound : {numbers.Bind(1, table_), numbers.Bind(2, free - 1)}) {
        if (!bound) return ReadFailed(core.path, bound);
    }
    while (true) {
        Result<bool> row = numbers.Step();
        if (!row) return ReadFailed(core.path, row.status());
        // With `above` 10 and 11, 12 and 14 taken, `free` goes from 11 to 13, and 14 differs from
        // it: 13 is the answer.
        if (!*row || numbers.ColumnInt(0) != free) break;
        ++free;
    }
    if (before != found.end()) {
        before->free = free;
        before->lowered = 0;
    } else {
        found.push_back({table_, above, free, now});
    }
    // `free` is 64 bits wide, so it can reach 32768 without overflow when all numbers up to 32767
    // are taken.
    if (free > std::numeric_limits<std::int16_t>::max()) return std::optional<std::int16_t>();
    return std::optional<std::int16_t>(static_cast<std::int16_t>(free));
}

// ---- The calls that read -----------------------------------------------------

DatabaseHandle CeOpenDatabase(ObjectStore& store, CEOID& table, std::u16string_view name) {
    Result<DatabaseHandle> opened = store.OpenTable(table, name);
    // The error is dropped here; callers who need it use OpenTable.
    return opened ? std::move(*opened) : DatabaseHandle();
}

CEOID CeReadRecordProps(DatabaseHandle& handle, PropertyRecord& buffer) {
    Result<CEOID> read = handle.ReadNext(buffer);
    // A 0 may mean the end or a failure; ReadNext tells them apart.
    if (read) return *read;
    buffer.clear();
    return 0;
}

// Closing a handle twice does no harm, as the second call finds no store to leave.
void CloseHandle(DatabaseHandle& handle) { handle.Close(); }

}  // namespace vantorel
