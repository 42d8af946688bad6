// Fuzz target: the store's record decoding. Any bytes either decode to a
// record that encodes back to exactly those bytes (the form has one way to
// write each record), or give no record; decoding into a buffer that held
// another record gives the same as decoding afresh; the match on the encoded
// bytes agrees with the decoded record's texts; the index columns taken from
// the bytes are those of the decoded record, and none for damaged bytes.
#include "tests/fuzz/fuzz_check.h"
#include "store/record_codec.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::span<const std::uint8_t> bytes(data, size);
    const std::optional<vantorel::PropertyRecord> record = vantorel::DecodeRecord(bytes);

    static vantorel::PropertyRecord reused;  // keeps the room of the last input's record
    const bool decodedInto = vantorel::DecodeRecordInto(bytes, reused);
    FUZZ_CHECK(decodedInto == record.has_value());

    // The first two texts of the record, wanted where they stand.
    std::vector<vantorel::EncodedText> wanted;
    for (std::size_t i = 0; record && i < record->size() && wanted.size() < 2; ++i) {
        if (auto text = (*record)[i].AsText())
            wanted.push_back({static_cast<std::uint16_t>(i + 1), *text});
    }
    const vantorel::EncodedMatch match = vantorel::MatchEncodedTexts(bytes, wanted);

    // The catalogue's positions, and positions at the record's first
    // properties, where a fuzzed record holds anything.
    const vantorel::IdentityPositions positions[] = {{12, 13, 1}, {1, 2, 3}, {2, 1, 2}, {1, 1, 1}, {0, 0, 0}};
    for (const vantorel::IdentityPositions& at : positions) {
        const vantorel::IndexColumns columns = vantorel::ExtractIndexColumns(bytes, at);
        if (!record) {
            FUZZ_CHECK(!columns.vehicle && !columns.number);
        } else {
            FUZZ_CHECK(columns == vantorel::IndexColumnsOf(*record, at));
        }
    }
    FUZZ_CHECK((match == vantorel::EncodedMatch::Damaged) == !record.has_value());
    if (!record) {
        FUZZ_CHECK(reused.empty());
        return 0;
    }
    FUZZ_CHECK(match == vantorel::EncodedMatch::Matches);
    FUZZ_CHECK(reused == *record);
    auto encoded = vantorel::EncodeRecord(*record);
    FUZZ_CHECK(encoded.ok());
    FUZZ_CHECK(std::equal(encoded->begin(), encoded->end(), bytes.begin(), bytes.end()));
    return 0;
}
