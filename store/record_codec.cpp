/*
 * Turns a record's properties into one block of bytes and back, and answers questions about a
 * record straight from its bytes. Encoding first adds up the size and then writes in a single
 * pass. Decoding, text matching and the extraction of index values each walk the bytes front to
 * back, compare a length with what is left before using it, and accept the block only when the
 * walk ends at its last byte. The vehicle hash can be fed from stored bytes or from decoded text,
 * and both routes must supply the same byte sequence or lookups through the index would miss.
 */
#include "store/record_codec.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>

namespace vantorel {
namespace {

class Writer {
public:
    explicit Writer(std::size_t size) { bytes_.reserve(size); }

    // Writes the low byte first by shifting, so the host's byte order plays no part:
    // Put<std::uint16_t>(0x1234) appends 0x34, then 0x12. The width written is sizeof(T), so
    // callers cast to the stored width first; a bare size() would take eight bytes on a 64-bit
    // host.
    template <typename T>
    void Put(T value) {
        for (std::size_t i = 0; i < sizeof(T); ++i) {
            bytes_.push_back(static_cast<std::uint8_t>(static_cast<std::uint64_t>(value) >> (8 * i)));
        }
    }
    void PutUnits(std::u16string_view text) {
        // On a little-endian host the units already lie in memory in stored order and go in as one
        // block. The unit count is not written here; the caller puts it first.
        if constexpr (std::endian::native == std::endian::little) {
            const auto* raw = reinterpret_cast<const std::uint8_t*>(text.data());
            bytes_.insert(bytes_.end(), raw, raw + text.size() * 2);
        } else {
            for (char16_t unit : text) Put<std::uint16_t>(unit);
        }
    }
    // Gives the buffer away, so the writer is finished after this call.
    std::vector<std::uint8_t> Take() { return std::move(bytes_); }

private:
    std::vector<std::uint8_t> bytes_;
};

// A little-endian number from the bytes at `at`.
template <typename T>
T LoadLittle(const std::uint8_t* at) {
    // The caller must have made sure that sizeof(T) bytes follow `at`; nothing is checked here.
    T value;
    if constexpr (std::endian::native == std::endian::little) {
        // A copy rather than a cast pointer, because fields are not aligned: the first property's
        // word starts at offset 2.
        std::memcpy(&value, at, sizeof(T));
    } else {
        std::uint64_t assembled = 0;
        for (std::size_t i = 0; i < sizeof(T); ++i) assembled |= static_cast<std::uint64_t>(at[i]) << (8 * i);
        value = static_cast<T>(assembled);
    }
    return value;
}

// A cursor kept as a shrinking view: a successful read cuts its bytes off the front, and a failed
// one leaves the view as it was. The bytes are not owned and must outlive the reader.
class Reader {
public:
    explicit Reader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

    std::size_t left() const { return bytes_.size(); }
    std::span<const std::uint8_t> rest() const { return bytes_; }

    template <typename T>
    std::optional<T> Get() {
        if (bytes_.size() < sizeof(T)) return std::nullopt;
        const T value = LoadLittle<T>(bytes_.data());
        bytes_ = bytes_.subspan(sizeof(T));
        return value;
    }
    bool Skip(std::uint64_t size) {
        // Compared in 64 bits before the cast below, so a huge size cannot be cut down to a small
        // one where std::size_t has 32 bits.
        if (bytes_.size() < size) return false;
        bytes_ = bytes_.subspan(static_cast<std::size_t>(size));
        return true;
    }
    bool GetUnits(std::uint32_t units, std::u16string& text) {
        // Widened before doubling: 0x80000000 units times 2 would wrap to 0 in 32 bits and pass
        // the check below.
        const std::uint64_t size = std::uint64_t{units} * 2;
        if (bytes_.size() < size) return false;
        // Comes after the length check, so a false unit count cannot cause a large allocation. A
        // string that is already big enough keeps its buffer.
        text.resize(units);
        if constexpr (std::endian::native == std::endian::little) {
            std::memcpy(text.data(), bytes_.data(), size);
        } else {
            for (std::uint32_t i = 0; i < units; ++i) {
                text[i] = static_cast<char16_t>(bytes_[2 * i] | (bytes_[2 * i + 1] << 8));
            }
        }
        bytes_ = bytes_.subspan(size);
        return true;
    }

private:
    std::span<const std::uint8_t> bytes_;
};

}  // namespace

// Decodes into the record's existing properties where it can, keeping the
// room their texts already have.
struct PropertyDecoding {
    template <typename T>
    static void Set(PropertyRecord& record, std::size_t index, std::uint16_t id, T value) {
        // The index may be at most record.size(), as push_back can only fill the next place.
        // DecodeRecordInto keeps to this by counting up from 0.
        if (index < record.size()) {
            record[index].id_ = id;
            record[index].value_ = value;
        } else {
            record.push_back(PropertyValue(id, value));
        }
    }

    static bool SetText(PropertyRecord& record, std::size_t index, std::uint16_t id, Reader& reader,
                        std::uint32_t units) {
        if (index >= record.size()) record.push_back(PropertyValue(id, std::u16string()));
        PropertyValue& property = record[index];
        property.id_ = id;
        // Only a value of another type is replaced. A string already there stays, as its capacity
        // is what the reuse is for.
        if (!std::holds_alternative<std::u16string>(property.value_)) property.value_ = std::u16string();
        // On failure the property is left with its new id and its old text; DecodeRecordInto then
        // clears the whole record.
        return reader.GetUnits(units, std::get<std::u16string>(property.value_));
    }
};

namespace {

constexpr std::size_t kCountSize = 2;
constexpr std::size_t kWordSize = 4;
// The smallest property: a word and a 4-byte value (an integer, or the unit
// count of an empty text).
constexpr std::size_t kSmallestProperty = 8;

// Must follow the layout EncodeRecord writes: a text of three units takes 4 + 4 + 6 = 14 bytes.
// The sum only reserves room, so a wrong figure here would cost reallocations, not wrong bytes.
std::size_t EncodedSize(const PropertyValue& property) {
    switch (property.type()) {
        case PropertyType::Integer: return kWordSize + 4;
        case PropertyType::FileTime: return kWordSize + 8;
        case PropertyType::Text: return kWordSize + 4 + property.AsText()->size() * 2;
    }
    return 0;
}

bool DecodeProperty(Reader& reader, PropertyRecord& record, std::size_t index) {
    const std::optional<std::uint32_t> word = reader.Get<std::uint32_t>();
    if (!word) return false;
    // The id is the upper half of the word and the type code the lower: 0x0005001F is id 5 with
    // type 31, a text.
    const std::uint16_t id = PropIdNumber(*word);
    switch (PropIdTypeCode(*word)) {
        case static_cast<std::uint16_t>(PropertyType::Integer): {
            const auto value = reader.Get<std::uint32_t>();
            if (!value) return false;
            PropertyDecoding::Set(record, index, id, static_cast<std::int32_t>(*value));
            return true;
        }
        case static_cast<std::uint16_t>(PropertyType::FileTime): {
            const auto ticks = reader.Get<std::uint64_t>();
            if (!ticks) return false;
            PropertyDecoding::Set(record, index, id, FileTime{*ticks});
            return true;
        }
        case static_cast<std::uint16_t>(PropertyType::Text): {
            const auto units = reader.Get<std::uint32_t>();
            if (!units) return false;
            return PropertyDecoding::SetText(record, index, id, reader, *units);
        }
        // Without a known type the length of the value is unknown too, so the walk cannot go on to
        // the next property.
        default: return false;
    }
}

// Whether little-endian code units spell `text` exactly.
inline bool UnitsEqual(std::span<const std::uint8_t> units, std::u16string_view text) {
    // Comparing lengths first rules out a mere prefix and keeps the comparison below inside both
    // buffers.
    if (units.size() != text.size() * 2) return false;
    if constexpr (std::endian::native == std::endian::little) {
        return units.empty() || std::memcmp(units.data(), text.data(), units.size()) == 0;
    } else {
        for (std::size_t i = 0; i < text.size(); ++i) {
            if (static_cast<char16_t>(units[2 * i] | (units[2 * i + 1] << 8)) != text[i]) return false;
        }
        return true;
    }
}

// The size of the value that follows a property's word in `rest` (for a
// text, its unit count and units); none for an unknown type or a text whose
// unit count is cut short. Whether `rest` holds that much is the caller's.
inline std::optional<std::uint64_t> ValueSize(std::uint32_t word, std::span<const std::uint8_t> rest) {
    switch (PropIdTypeCode(word)) {
        case static_cast<std::uint16_t>(PropertyType::Integer): return 4;
        case static_cast<std::uint16_t>(PropertyType::FileTime): return 8;
        case static_cast<std::uint16_t>(PropertyType::Text):
            if (rest.size() < 4) return std::nullopt;
            // The count itself is included: three units give 4 + 6 = 10. The sum is made in 64
            // bits, so even the largest count does not wrap.
            return 4 + std::uint64_t{LoadLittle<std::uint32_t>(rest.data())} * 2;
        default: return std::nullopt;
    }
}

// Moves past the value of a property whose word has been read, checking it
// as decoding it would.
inline bool SkipValue(Reader& reader, std::uint32_t word) {
    const std::optional<std::uint64_t> size = ValueSize(word, reader.rest());
    return size && reader.Skip(*size);
}

inline bool SkipProperty(Reader& reader) {
    const std::optional<std::uint32_t> word = reader.Get<std::uint32_t>();
    return word && SkipValue(reader, *word);
}

// The property count, when the bytes could hold that many properties. The
// count is not trusted for an allocation: no more properties can follow than
// the bytes could hold.
inline std::optional<std::uint16_t> ReadCount(Reader& reader) {
    const std::optional<std::uint16_t> count = reader.Get<std::uint16_t>();
    // With 17 bytes left, 17 / 8 allows two properties and a count of 3 is refused. A count of 0
    // passes.
    if (!count || *count > reader.left() / kSmallestProperty) return std::nullopt;
    return count;
}

}  // namespace

Result<std::vector<std::uint8_t>> EncodeRecord(std::span<const PropertyValue> properties) {
    // Tested before the count is cast to 16 bits below, where 65536 would turn into 0.
    if (properties.size() > kMaxProperties) return Status::Error("a record holds at most 65535 properties");
    std::size_t size = kCountSize;
    for (const PropertyValue& property : properties) {
        const std::optional<std::u16string_view> text = property.AsText();
        if (text && text->size() > std::numeric_limits<std::uint32_t>::max()) {
            return Status::Error("a text property is too long to store");
        }
        size += EncodedSize(property);
    }
    Writer writer(size);
    writer.Put(static_cast<std::uint16_t>(properties.size()));
    for (const PropertyValue& property : properties) {
        writer.Put(property.propid());
        std::visit(
            [&writer](const auto& value) {
                using T = std::decay_t<decltype(value)>;
                if constexpr (std::is_same_v<T, std::int32_t>) {
                    writer.Put(static_cast<std::uint32_t>(value));
                } else if constexpr (std::is_same_v<T, FileTime>) {
                    writer.Put(value.ticks);
                } else {
                    // Counts units, not bytes: a text of two units stores 2, followed by four
                    // bytes.
                    writer.Put(static_cast<std::uint32_t>(value.size()));
                    writer.PutUnits(value);
                }
            },
            property.value());
    }
    return writer.Take();
}

bool DecodeRecordInto(std::span<const std::uint8_t> bytes, PropertyRecord& record, std::size_t keep) {
    Reader reader(bytes);
    const std::optional<std::uint16_t> count = ReadCount(reader);
    bool good = count.has_value();
    if (good) {
        // With a count of 5 and a keep of 2, two properties are decoded and three only stepped
        // over. A keep of 0 decodes none but still checks the whole block.
        const std::size_t kept = std::min<std::size_t>(*count, keep);
        // Properties left from an earlier record go if they lie past the kept ones; the others
        // stay, to be overwritten in place.
        if (record.size() > kept) record.erase(record.begin() + static_cast<std::ptrdiff_t>(kept), record.end());
        record.reserve(kept);
        for (std::size_t i = 0; good && i < kept; ++i) good = DecodeProperty(reader, record, i);
        for (std::size_t i = kept; good && i < *count; ++i) good = SkipProperty(reader);
        good = good && reader.left() == 0;
    }
    // A failure midway leaves new and old properties mixed, so nothing of them is handed back.
    if (!good) record.clear();
    return good;
}

// Every record of a table passes through here in a scan for one vehicle's
// records, most of them to be stepped over: a plain walk over the bytes.
EncodedMatch MatchEncodedTexts(std::span<const std::uint8_t> bytes, std::span<const EncodedText> wanted) {
    const std::uint8_t* at = bytes.data();
    const std::uint8_t* const end = at + bytes.size();
    if (bytes.size() < kCountSize) return EncodedMatch::Damaged;
    const auto count = LoadLittle<std::uint16_t>(at);
    at += kCountSize;
    if (count > static_cast<std::size_t>(end - at) / kSmallestProperty) return EncodedMatch::Damaged;

    // Which positions are wanted, the early ones at a glance.
    std::uint64_t early = 0;
    for (const EncodedText& w : wanted) {
        // One bit per position: position 3 sets bit 3. Positions from 64 on would shift out of the
        // word, so `wanted_at` searches the list for those.
        if (w.position < 64) early |= std::uint64_t{1} << w.position;
    }
    auto wanted_at = [wanted, early](std::uint16_t position) {
        if (position < 64) return (early >> position & 1) != 0;
        return std::any_of(wanted.begin(), wanted.end(),
                           [position](const EncodedText& w) { return w.position == position; });
    };
    // A wanted position past the last property cannot match.
    bool matches = std::all_of(wanted.begin(), wanted.end(),
                               [count](const EncodedText& w) { return w.position >= 1 && w.position <= count; });

    for (std::uint16_t position = 1; position <= count; ++position) {
        if (end - at < static_cast<std::ptrdiff_t>(kWordSize)) return EncodedMatch::Damaged;
        const auto word = LoadLittle<std::uint32_t>(at);
        at += kWordSize;
        const std::optional<std::uint64_t> size = ValueSize(word, {at, static_cast<std::size_t>(end - at)});
        // Checked before `at` moves, so the pointer never passes `end`.
        if (!size || static_cast<std::uint64_t>(end - at) < *size) return EncodedMatch::Damaged;
        const std::uint8_t* const value = at;
        at += *size;
        // Once `matches` is false it stays false, yet the walk goes on, because damage further
        // along must give Damaged and not Differs.
        if (!matches || !wanted_at(position)) continue;
        if (PropIdTypeCode(word) != static_cast<std::uint16_t>(PropertyType::Text)) {
            matches = false;  // not a text there; the rest is checked on
            continue;
        }
        // Leaves out the four bytes of the unit count: a size of 10 gives 6 bytes of text.
        // ValueSize returns at least 4 for a text, so the subtraction cannot go below zero.
        const std::span<const std::uint8_t> units(value + 4, static_cast<std::size_t>(*size - 4));
        // Does not stop at the first hit: a position listed twice must equal both texts.
        for (const EncodedText& w : wanted) {
            if (w.position == position) matches = matches && UnitsEqual(units, w.text);
        }
    }
    if (at != end) return EncodedMatch::Damaged;
    return matches ? EncodedMatch::Matches : EncodedMatch::Differs;
}

// ---- What the store indexes a record by -------------------------------------

namespace {

constexpr std::uint64_t kFnvOffset = 14695981039346656037ULL;
constexpr std::uint64_t kFnvPrime = 1099511628211ULL;

class Fnv1a {
public:
    void Byte(std::uint8_t byte) { hash_ = (hash_ ^ byte) * kFnvPrime; }
    // Putting the length ahead of each text keeps pairs apart that join to the same letters, such
    // as "ab" with "c" and "a" with "bc".
    void Count(std::uint32_t count) {
        for (int shift = 0; shift < 32; shift += 8) Byte(static_cast<std::uint8_t>(count >> shift));
    }
    // Code units as stored: little-endian bytes.
    void Units(std::span<const std::uint8_t> units) {
        // The span counts bytes, so it is halved to feed the same number as Text: six bytes count
        // as 3.
        Count(static_cast<std::uint32_t>(units.size() / 2));
        for (std::uint8_t byte : units) Byte(byte);
    }
    void Text(std::u16string_view text) {
        Count(static_cast<std::uint32_t>(text.size()));
        // Splits each unit low byte first on any host, so 0x0041 feeds 0x41 and then 0x00, just as
        // Units reads them from storage.
        for (char16_t unit : text) {
            Byte(static_cast<std::uint8_t>(unit & 0xFF));
            Byte(static_cast<std::uint8_t>(unit >> 8));
        }
    }
    std::int64_t value() const {
#ifdef VANTOREL_COLLIDING_VEHICLE_HASH
        // A build for tests only: every vehicle shares one value, so that every
        // result rests on the match of the texts.
        return 0x5654;
#else
        return static_cast<std::int64_t>(hash_);
#endif
    }

private:
    std::uint64_t hash_ = kFnvOffset;
};

// Keeps the low 16 bits and reads them as signed: 65535 gives -1, and 0x00018001 gives -32767.
std::int64_t SignedLow16(std::uint32_t value) {
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(value & 0xFFFF));
}

}  // namespace

std::int64_t VehicleHash(std::u16string_view name, std::u16string_view key) {
    Fnv1a hash;
    hash.Text(name);
    hash.Text(key);
    return hash.value();
}

// One walk over the bytes, checked as the decoder checks them.
IndexColumns ExtractIndexColumns(std::span<const std::uint8_t> bytes, const IdentityPositions& at) {
    const std::uint8_t* cursor = bytes.data();
    const std::uint8_t* const end = cursor + bytes.size();
    if (bytes.size() < kCountSize) return {};
    const auto count = LoadLittle<std::uint16_t>(cursor);
    cursor += kCountSize;
    if (count > static_cast<std::size_t>(end - cursor) / kSmallestProperty) return {};

    // Views into `bytes`, not copies. Each stays empty unless a property of the right type is met
    // at its position.
    std::optional<std::span<const std::uint8_t>> name, key;
    std::optional<std::int64_t> number;
    for (std::uint16_t position = 1; position <= count; ++position) {
        if (end - cursor < static_cast<std::ptrdiff_t>(kWordSize)) return {};
        const auto word = LoadLittle<std::uint32_t>(cursor);
        cursor += kWordSize;
        const std::optional<std::uint64_t> size = ValueSize(word, {cursor, static_cast<std::size_t>(end - cursor)});
        if (!size || static_cast<std::uint64_t>(end - cursor) < *size) return {};
        const std::uint16_t type = PropIdTypeCode(word);
        if (type == static_cast<std::uint16_t>(PropertyType::Text)) {
            const std::span<const std::uint8_t> units(cursor + 4, static_cast<std::size_t>(*size - 4));
            // A position of 0 in `at` finds nothing, as the walk starts at 1.
            if (position == at.vehicle_name) name = units;
            if (position == at.vehicle_key) key = units;
        } else if (type == static_cast<std::uint16_t>(PropertyType::Integer) && position == at.number) {
            number = SignedLow16(LoadLittle<std::uint32_t>(cursor));
        }
        cursor += *size;
    }
    // Comes before any value is handed out, so bytes left over discard even what was found on the
    // way.
    if (cursor != end) return {};
    IndexColumns columns;
    if (at.has_vehicle() && name && key) {
        Fnv1a hash;
        hash.Units(*name);
        hash.Units(*key);
        columns.vehicle = hash.value();
    }
    columns.number = number;
    return columns;
}

IndexColumns IndexColumnsOf(std::span<const PropertyValue> record, const IdentityPositions& at) {
    auto at_position = [record](std::uint16_t position) -> const PropertyValue* {
        // Turns a 1-based position into an index, so position 1 is record[0]; the lower bound
        // keeps 0 from becoming an index of -1.
        return position >= 1 && position <= record.size() ? &record[position - 1] : nullptr;
    };
    IndexColumns columns;
    const PropertyValue* name = at_position(at.vehicle_name);
    const PropertyValue* key = at_position(at.vehicle_key);
    // Both texts are needed. With just one of them the vehicle stays none rather than being a hash
    // of half the pair.
    if (name && key && name->AsText() && key->AsText()) columns.vehicle = VehicleHash(*name->AsText(), *key->AsText());
    if (const PropertyValue* number = at_position(at.number); number && number->AsInteger()) {
        columns.number = SignedLow16(static_cast<std::uint32_t>(*number->AsInteger()));
    }
    return columns;
}

std::optional<PropertyRecord> DecodeRecord(std::span<const std::uint8_t> bytes) {
    PropertyRecord record;
    // Uses the default keep, which is the largest count 16 bits can hold, so no property is
    // dropped.
    if (!DecodeRecordInto(bytes, record)) return std::nullopt;
    return record;
}

}  // namespace vantorel
