/*
 * Tells which kind of value a typed property holds and hands it out only as that kind: each
 * accessor answers nullopt for another kind and converts nothing.
 */
#include "store/property.h"

namespace vantorel {

PropertyType PropertyValue::type() const {
    if (std::holds_alternative<std::int32_t>(value_)) return PropertyType::Integer;
    if (std::holds_alternative<std::u16string>(value_)) return PropertyType::Text;
    // FileTime is the one alternative left; a kind added to the variant needs its own test above.
    return PropertyType::FileTime;
}

std::optional<std::int32_t> PropertyValue::AsInteger() const {
    if (const auto* value = std::get_if<std::int32_t>(&value_)) return *value;
    return std::nullopt;
}

std::optional<std::u16string_view> PropertyValue::AsText() const {
    if (const auto* value = std::get_if<std::u16string>(&value_)) return std::u16string_view(*value);
    return std::nullopt;
}

std::optional<std::uint64_t> PropertyValue::AsFileTime() const {
    if (const auto* value = std::get_if<FileTime>(&value_)) return value->ticks;
    return std::nullopt;
}

}  // namespace vantorel
