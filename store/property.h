// Typed properties and the records made of them.
#pragma once

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace vantorel {

// The type codes a property carries in the low half of its id/type word.
enum class PropertyType : std::uint16_t {
    Integer = 3,    // CEVT_I4: 32-bit signed integer
    Text = 31,      // CEVT_LPWSTR: UTF-16 text
    FileTime = 64,  // CEVT_FILETIME: 100-nanosecond ticks since 1601-01-01
};

// The id/type word: the property id in the high 16 bits, the type code in the
// low 16 bits (id 1 integer is 65539, id 2 text 131103, id 11 date-time 720960).
using CEPROPID = std::uint32_t;

constexpr CEPROPID MakePropId(std::uint16_t id, PropertyType type) {
    return (static_cast<CEPROPID>(id) << 16) | static_cast<std::uint16_t>(type);
}
constexpr std::uint16_t PropIdNumber(CEPROPID word) { return static_cast<std::uint16_t>(word >> 16); }
constexpr std::uint16_t PropIdTypeCode(CEPROPID word) { return static_cast<std::uint16_t>(word & 0xFFFF); }

// A date-time as the store keeps it: local wall-clock time, no time zone.
struct FileTime {
    std::uint64_t ticks = 0;
    auto operator<=>(const FileTime&) const = default;
};

// One typed property. The type always agrees with the value, since the word
// is made from the value's kind. The length and flag words that a write
// carries are always 0 and mean nothing to this store, so they are not kept.
class PropertyValue {
public:
    using Value = std::variant<std::int32_t, std::u16string, FileTime>;

    static PropertyValue Integer(std::uint16_t id, std::int32_t value) { return {id, value}; }
    static PropertyValue Text(std::uint16_t id, std::u16string value) { return {id, std::move(value)}; }
    static PropertyValue Time(std::uint16_t id, std::uint64_t ticks) { return {id, FileTime{ticks}}; }

    std::uint16_t id() const { return id_; }
    PropertyType type() const;
    CEPROPID propid() const { return MakePropId(id_, type()); }
    const Value& value() const { return value_; }

    std::optional<std::int32_t> AsInteger() const;
    // A view into this property: valid while the property lives unchanged.
    std::optional<std::u16string_view> AsText() const;
    std::optional<std::uint64_t> AsFileTime() const;

    bool operator==(const PropertyValue&) const = default;

private:
    friend struct PropertyDecoding;  // decodes into a property in place
    PropertyValue(std::uint16_t id, Value value) : id_(id), value_(std::move(value)) {}

    std::uint16_t id_;
    Value value_;
};

// A stored record: its properties in the order they were written.
using PropertyRecord = std::vector<PropertyValue>;

// The record identifier the store gives each record; 0 is no record.
using CEOID = std::uint32_t;

}  // namespace vantorel
