/*
 * Decides how versions of a record are stamped, ordered and merged, and which of its properties
 * travel. Apart from HybridClock, which keeps its last stamp, the functions work from their
 * arguments and the table catalogues. IsLocalPosition separates local from travelling properties:
 * TravellingDigest hashes what TravellingPart leaves, and Localize writes this store's values at
 * local positions. Change these together, or digests would cover values that differ between
 * stores.
 */
#include "sync/rules.h"

#include "store/record_store.h"

#include <algorithm>
#include <variant>

namespace vantorel::sync {

namespace {

constexpr char kHexDigits[] = "0123456789abcdef";

// Capitals are refused, so a replica id has a single accepted text, the one ReplicaText writes.
int HexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

constexpr std::int32_t kLargestNumber = 32767;

// The positions of a table's records that each store sets for itself.
bool IsLocalPosition(const TableDescriptor& table, std::uint16_t position)
{
    if (table.start_value && position == kRecordNumberPosition)
        return true;
    if (table.number_text != 0 && position == table.number_text)
        return true;
    if (IsVehicleTable(table))
        return false;  // its display name travels; its key is its number text
    // Position 0 means the table has no such property, so it must not match a vehicle_name or
    // vehicle_key of 0.
    return position != 0 && (position == table.vehicle_name || position == table.vehicle_key);
}

struct Fnv1a {
    std::uint64_t value = 0xcbf29ce484222325;
    void Byte(std::uint8_t byte)
    {
        value ^= byte;
        value *= 0x100000001b3;
    }
    void Little(std::uint64_t word, int bytes)
    {
        for (int i = 0; i < bytes; ++i)
            Byte(static_cast<std::uint8_t>(word >> (8 * i)));
    }
};

void SetAt(PropertyRecord& record, PropertyValue value)
{
    for (PropertyValue& property : record) {
        if (property.id() == value.id()) {
            property = std::move(value);
            return;
        }
    }
}

}  // namespace

std::string ReplicaText(const ReplicaId& replica)
{
    std::string text;
    text.reserve(replica.size() * 2);
    for (std::uint8_t byte : replica) {
        text.push_back(kHexDigits[byte >> 4]);
        text.push_back(kHexDigits[byte & 0xF]);
    }
    return text;
}

std::optional<ReplicaId> ParseReplicaText(std::string_view text)
{
    ReplicaId replica{};
    if (text.size() != replica.size() * 2)
        return std::nullopt;
    for (std::size_t i = 0; i < replica.size(); ++i) {
        const int high = HexValue(text[2 * i]);
        const int low = HexValue(text[2 * i + 1]);
        if (high < 0 || low < 0)
            return std::nullopt;
        replica[i] = static_cast<std::uint8_t>(high << 4 | low);
    }
    return replica;
}

// With the last stamp at 1000 ms and counter 0 (65536000), another call at 1000 ms gives 65536001,
// and one at 1001 ms gives 65601536. A wall clock that runs backwards just raises the counter; a
// full counter carries into the milliseconds, so stamps still rise.
std::optional<Stamp> HybridClock::Next(std::uint64_t wall_milliseconds)
{
    if (last_ >= kLastStamp)
        return std::nullopt;
    // Capping the wall time keeps a clock set far ahead from giving a stamp that Observe would
    // ignore.
    const Stamp wall = StampAt(std::min(wall_milliseconds, kLastStampMilliseconds));
    last_ = std::max(last_ + 1, wall);
    return last_;
}

void HybridClock::Observe(Stamp seen)
{
    if (IsValidStamp(seen))
        last_ = std::max(last_, seen);
}

// The conflict is judged from winner and loser, not from which came in, so two stores that meet
// the same pair in opposite order agree. Take held stamp 10 from A and incoming 12 from B: based
// on 10 from A it applies without conflict; based on 8 from A it applies and the held version is a
// conflict.
Resolution Resolve(const std::optional<VersionFacts>& held, const VersionFacts& incoming)
{
    if (!held)
        return {true, false};
    if (incoming.version == held->version)
        return {false, false};
    const bool incoming_wins = incoming.version > held->version;
    const VersionFacts& winner = incoming_wins ? incoming : *held;
    const VersionFacts& loser = incoming_wins ? *held : incoming;
    const bool built_on_loser =
        (winner.base && *winner.base == loser.version) || (winner.version.replica == loser.version.replica);
    const bool conflict = !built_on_loser && !(winner.deleted && loser.deleted);
    return {incoming_wins, conflict};
}

std::optional<std::int16_t> NumberForIncoming(std::optional<std::int32_t> hint, bool hint_taken,
                                              std::int16_t start_value, std::optional<std::int16_t> next_by_rule)
{
    // The range is checked before narrowing to 16 bits, where 40000 would turn negative. With a
    // start value of 100, a hint of 100 is passed over and 101 is taken if free.
    if (hint && !hint_taken && *hint > start_value && *hint <= kLargestNumber) {
        return static_cast<std::int16_t>(*hint);
    }
    return next_by_rule;
}

PropertyRecord TravellingPart(const TableDescriptor& table, const PropertyRecord& record)
{
    PropertyRecord part;
    part.reserve(record.size());
    for (const PropertyValue& property : record) {
        if (!IsLocalPosition(table, property.id()))
            part.push_back(property);
    }
    return part;
}

std::uint64_t TravellingDigest(const TableDescriptor& table, const PropertyRecord& record)
{
    Fnv1a digest;
    const PropertyRecord part = TravellingPart(table, record);
    // The count here and each text's length below go in first, so that texts split differently,
    // such as "ab", "c" and "a", "bc", feed different bytes.
    digest.Little(part.size(), 4);
    for (const PropertyValue& property : part) {
        digest.Little(property.propid(), 4);
        std::visit(
            [&](const auto& value) {
                using T = std::decay_t<decltype(value)>;
                if constexpr (std::is_same_v<T, std::int32_t>) {
                    digest.Little(static_cast<std::uint32_t>(value), 4);
                } else if constexpr (std::is_same_v<T, std::u16string>) {
                    digest.Little(value.size(), 4);
                    for (char16_t unit : value)
                        digest.Little(unit, 2);
                } else {
                    digest.Little(value.ticks, 8);
                }
            },
            property.value());
    }
    return digest.value;
}

const TableDescriptor* FindTable(std::u16string_view name)
{
    for (const TableDescriptor& table : kTableCatalogue) {
        if (table.name == name)
            return &table;
    }
    for (const TableDescriptor& table : kOwnTableCatalogue) {
        if (table.name == name)
            return &table;
    }
    return nullptr;
}

PropertyRecord Localize(const TableDescriptor& table, PropertyRecord record, const LocalFacts& facts)
{
    if (table.start_value && facts.number) {
        SetAt(record, RecordNumberProperty(*facts.number));
        if (table.number_text != 0)
            SetAt(record, PropertyValue::Text(table.number_text, RecordNumberText(*facts.number)));
    }
    // In the vehicles' own table the key's position is the number text set above, so a vehicle_key
    // written here would overwrite it.
    if (!IsVehicleTable(table)) {
        if (facts.vehicle_name && table.vehicle_name != 0) {
            SetAt(record, PropertyValue::Text(table.vehicle_name, *facts.vehicle_name));
        }
        if (facts.vehicle_key && table.vehicle_key != 0) {
            SetAt(record, PropertyValue::Text(table.vehicle_key, *facts.vehicle_key));
        }
    }
    return record;
}

}  // namespace vantorel::sync
