// Fuzz target: the store's record decoding. Any bytes either decode to a
// record that encodes back to exactly those bytes (the form has one way to
// write each record), or give no record; decoding into a buffer that held
// another record gives the same as decoding afresh.
#include "store/record_codec.h"
#include "fuzz_check.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::span<const std::uint8_t> bytes(data, size);
    const std::optional<vantorel::PropertyRecord> record = vantorel::DecodeRecord(bytes);

    static vantorel::PropertyRecord reused;  // keeps the room of the last input's record
    const bool decodedInto = vantorel::DecodeRecordInto(bytes, reused);
    FUZZ_CHECK(decodedInto == record.has_value());
    if (!record) {
        FUZZ_CHECK(reused.empty());
        return 0;
    }
    FUZZ_CHECK(reused == *record);
    auto encoded = vantorel::EncodeRecord(*record);
    FUZZ_CHECK(encoded.ok());
    FUZZ_CHECK(std::equal(encoded->begin(), encoded->end(), bytes.begin(), bytes.end()));
    return 0;
}
