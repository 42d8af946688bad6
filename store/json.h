// The little JSON the store's dump needs, read strictly and written exactly:
// objects, arrays, strings and whole numbers; nothing else is accepted.
// Strings are UTF-16 here, so that any text a record holds, unpaired
// surrogates included, survives a round trip.
#pragma once

#include "store/status.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vantorel::json {

struct Member;

struct Value {
    enum class Kind { Integer, String, Array, Object };

    Kind kind = Kind::Integer;
    std::int64_t integer = 0;
    std::u16string string;
    std::vector<Value> items;     // an array's
    std::vector<Member> members;  // an object's, in order

    // The member's value, or null when the object has none of that name.
    const Value* Find(std::u16string_view name) const;
};

struct Member {
    std::u16string name;
    Value value;
};

// Exactly one value, with white space allowed around it and between tokens.
[[nodiscard]] Result<Value> Parse(std::string_view text);

// Appends `text` as a JSON string: UTF-8 where the text is valid UTF-16,
// \uXXXX for unpaired surrogates and control characters (\n and the like
// where JSON has a short form), \" and \\.
void AppendString(std::string& out, std::u16string_view text);

}  // namespace vantorel::json
