// The compact byte form in which a record's properties are stored, one blob
// per record. All numbers are little-endian:
//
//   record   = count:u16, property * count
//   property = word:u32 (id << 16 | type code), value
//   value    = i32                      for type 3 (integer)
//            | units:u32, u16 * units   for type 31 (text, UTF-16 code units)
//            | u64                      for type 64 (date-time ticks)
//
// The decoder accepts exactly this form and nothing else: any other bytes
// (a short blob, an unknown type, a length past the end, bytes left over)
// give no record, never a crash or an over-read.
#pragma once

#include "store/property.h"
#include "store/status.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace vantorel {

// At most this many properties fit one record.
inline constexpr std::size_t kMaxProperties = 0xFFFF;

// Fails only for a record past kMaxProperties or a text past 2^32-1 units.
[[nodiscard]] Result<std::vector<std::uint8_t>> EncodeRecord(std::span<const PropertyValue> properties);

[[nodiscard]] std::optional<PropertyRecord> DecodeRecord(std::span<const std::uint8_t> bytes);

// The same into `record`, reusing the room its properties already have, so
// that a scan decoding record after record into one buffer seldom allocates.
// Only the first `keep` properties are kept; the rest are checked all the
// same. On failure `record` is empty.
[[nodiscard]] bool DecodeRecordInto(std::span<const std::uint8_t> bytes, PropertyRecord& record,
                                    std::size_t keep = kMaxProperties);

// Tests texts of a record on its encoded bytes, without decoding it, so that
// a scan for one vehicle's records decodes only those. The whole record is
// checked as DecodeRecord checks it, so a damaged record is told apart.
struct EncodedText {
    std::uint16_t position;  // 1-based
    std::u16string_view text;
};
enum class EncodedMatch { Matches, Differs, Damaged };
// Matches when the record holds, at every wanted position, a text equal to
// the wanted one (exact and whole).
[[nodiscard]] EncodedMatch MatchEncodedTexts(std::span<const std::uint8_t> bytes, std::span<const EncodedText> wanted);

// ---- What the store indexes a record by -------------------------------------

// Where a table's records hold the texts that tell their vehicle apart and
// their number, as 1-based positions; 0: the table has none.
struct IdentityPositions {
    std::uint16_t vehicle_name = 0;
    std::uint16_t vehicle_key = 0;
    std::uint16_t number = 0;

    bool has_vehicle() const { return vehicle_name != 0 && vehicle_key != 0; }
    bool operator==(const IdentityPositions&) const = default;
};

// The vehicle a record belongs to, as one number: the 64-bit FNV-1a hash of
// the name's unit count (u32), the name's code units (u16 each), the key's
// unit count and the key's code units, every number little-endian. Part of
// the store's format: changing it makes every stored value wrong. Two
// vehicles may share a value, so a record found by it is still matched on
// its texts.
std::int64_t VehicleHash(std::u16string_view name, std::u16string_view key);

// The values a record is indexed by. Each is none when the table has no such
// position, when the record has no property there or the wrong type (a text
// for the vehicle's name and key, an integer for the number), or when the
// record is damaged.
struct IndexColumns {
    std::optional<std::int64_t> vehicle;  // VehicleHash of the name and key
    std::optional<std::int64_t> number;   // the low 16 bits of the integer, signed
    bool operator==(const IndexColumns&) const = default;
};
[[nodiscard]] IndexColumns ExtractIndexColumns(std::span<const std::uint8_t> bytes, const IdentityPositions& at);
// The same from a decoded record.
[[nodiscard]] IndexColumns IndexColumnsOf(std::span<const PropertyValue> record, const IdentityPositions& at);

}  // namespace vantorel
