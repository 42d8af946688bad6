// What the sync tests make their stores and change files of.
#pragma once

#include "store/property.h"
#include "store/record_store.h"
#include "sync/rules.h"

#include <cstdint>
#include <string>

namespace vantorel::sync::fixtures {

// A replica id told by its first byte, the others 0.
inline ReplicaId Replica(std::uint8_t first)
{
    ReplicaId replica{};
    replica[0] = first;
    return replica;
}

// A vehicle record: its number, the number's text as its key, the display
// name; every other field a short text.
inline PropertyRecord Vehicle(RecordNumber number, std::u16string name)
{
    PropertyRecord record{RecordNumberProperty(number)};
    for (std::uint16_t id = 2; id <= 9; ++id)
        record.push_back(PropertyValue::Text(id, u"v"));
    record.push_back(PropertyValue::Text(10, RecordNumberText(number)));
    record.push_back(PropertyValue::Text(11, u"v"));
    record.push_back(PropertyValue::Text(12, u"v"));
    record.push_back(PropertyValue::Text(13, std::move(name)));
    return record;
}

}  // namespace vantorel::sync::fixtures
