/*
 * Reads one JSON value into a Value tree by recursive descent, and writes UTF-16 text as a JSON
 * string. The parser's methods share one read position: each starts on the first character of its
 * piece and, on success, leaves the position just past it. ParseValue chooses the method by that
 * first character, and objects and arrays call it again one level deeper. The first failure goes
 * straight up to the caller with the column where the position then stands, so a method that wants
 * to blame an earlier spot moves the position back before it fails.
 */
#include "store/json.h"

#include "store/utf8.h"

#include <limits>
#include <optional>

namespace vantorel::json {
namespace {

// Deeper nesting than the dump ever writes is refused, which also keeps a
// hostile line from exhausting the stack.
constexpr int kMaxDepth = 16;

using utf8::IsHighSurrogate;
using utf8::IsLowSurrogate;

void AppendEscape(std::string& out, char16_t unit) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    out += "\\u";
    for (int shift = 12; shift >= 0; shift -= 4) out += kHex[(unit >> shift) & 0xF];
}

// Keeps only a view of the text, which must outlive the parser. The position is not reset, so one
// parser serves one ParseAll.
class Parser {
public:
    explicit Parser(std::string_view text) : text_(text) {}

    Result<Value> ParseAll() {
        Result<Value> value = ParseValue(0);
        if (!value) return value;
        SkipSpace();
        // Without this check "1 2" would pass as 1; it fails at column 3 instead.
        if (pos_ != text_.size()) return Fail("unexpected text after the value");
        return value;
    }

private:
    Status Fail(std::string_view what) const {
        // The column counts bytes from 1, so a character of two UTF-8 bytes moves it on by two.
        return Status::Error("column " + std::to_string(pos_ + 1) + ": " + std::string(what));
    }

    void SkipSpace() {
        while (pos_ < text_.size() &&
               (text_[pos_] == ' ' || text_[pos_] == '\t' || text_[pos_] == '\n' || text_[pos_] == '\r')) {
            ++pos_;
        }
    }

    // White space is skipped even when the wanted character is not there, so a failure reported
    // next points at the token that was found instead.
    bool Take(char wanted) {
        SkipSpace();
        if (pos_ < text_.size() && text_[pos_] == wanted) {
            ++pos_;
            return true;
        }
        return false;
    }

    Result<Value> ParseValue(int depth) {
        // The outermost value has depth 0, so 17 arrays within each other pass if the innermost is
        // empty; an item in it would have depth 17 and is refused, even a plain number.
        if (depth > kMaxDepth) return Fail("too deeply nested");
        SkipSpace();
        if (pos_ == text_.size()) return Fail("a value is missing");
        const char c = text_[pos_];
        if (c == '{') return ParseObject(depth);
        if (c == '[') return ParseArray(depth);
        if (c == '"') {
            Result<std::u16string> string = ParseString();
            if (!string) return string.status();
            Value value;
            value.kind = Value::Kind::String;
            value.string = std::move(*string);
            return value;
        }
        if (c == '-' || (c >= '0' && c <= '9')) return ParseInteger();
        return Fail("expected an object, an array, a string or a whole number");
    }

    Result<Value> ParseObject(int depth) {
        ++pos_;  // '{'
        Value object;
        object.kind = Value::Kind::Object;
        // The empty object is settled before the loop, which demands a member after each comma;
        // that is how {"a":1,} is refused.
        if (Take('}')) return object;
        do {
            SkipSpace();
            if (pos_ == text_.size() || text_[pos_] != '"') return Fail("expected a member name");
            Result<std::u16string> name = ParseString();
            if (!name) return name.status();
            if (object.Find(*name) != nullptr) return Fail("a member name appears twice");
            if (!Take(':')) return Fail("expected ':'");
            Result<Value> value = ParseValue(depth + 1);
            if (!value) return value;
            object.members.push_back({std::move(*name), std::move(*value)});
        } while (Take(','));
        if (!Take('}')) return Fail("expected ',' or '}'");
        return object;
    }

    Result<Value> ParseArray(int depth) {
        ++pos_;  // '['
        Value array;
        array.kind = Value::Kind::Array;
        if (Take(']')) return array;
        do {
            Result<Value> item = ParseValue(depth + 1);
            if (!item) return item;
            array.items.push_back(std::move(*item));
        } while (Take(','));
        if (!Take(']')) return Fail("expected ',' or ']'");
        return array;
    }

    Result<Value> ParseInteger() {
        const std::size_t start = pos_;
        const bool negative = text_[pos_] == '-';
        if (negative) ++pos_;
        if (pos_ == text_.size() || text_[pos_] < '0' || text_[pos_] > '9') return Fail("expected digits");
        if (text_[pos_] == '0' && pos_ + 1 < text_.size() && text_[pos_ + 1] >= '0' && text_[pos_ + 1] <= '9') {
            return Fail("a number has a leading zero");
        }
        // Gathered as a negative value, whose range is the larger.
        std::int64_t value = 0;
        constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
        while (pos_ < text_.size() && text_[pos_] >= '0' && text_[pos_] <= '9') {
            const int digit = text_[pos_] - '0';
            // Checks before multiplying, since signed overflow is undefined. The division rounds
            // toward zero, which gives the exact limit: after 922337203685477580 a digit 8 passes
            // and reaches kMin, while for a digit 9 the limit is -922337203685477579 and the
            // number is refused.
            if (value < (kMin + digit) / 10) {
                pos_ = start;
                return Fail("a number is too large");
            }
            value = value * 10 - digit;
            ++pos_;
        }
        if (pos_ < text_.size() && (text_[pos_] == '.' || text_[pos_] == 'e' || text_[pos_] == 'E')) {
            return Fail("only whole numbers are expected");
        }
        // kMin has no positive counterpart, so 9223372036854775808 is accepted only with a minus
        // sign; negating it below would overflow.
        if (!negative && value == kMin) {
            pos_ = start;
            return Fail("a number is too large");
        }
        Value number;
        number.integer = negative ? value : -value;
        return number;
    }

    // Four hexadecimal digits after "\u".
    std::optional<char16_t> ParseHex4() {
        // The position is never past the end, so the subtraction cannot wrap. It moves only once
        // all four digits are read, so a bad digit is reported at the start of the four.
        if (text_.size() - pos_ < 4) return std::nullopt;
        unsigned value = 0;
        for (int i = 0; i < 4; ++i) {
            const char c = text_[pos_ + i];
            unsigned digit = 0;
            if (c >= '0' && c <= '9') {
                digit = c - '0';
            } else if (c >= 'a' && c <= 'f') {
                digit = c - 'a' + 10;
            } else if (c >= 'A' && c <= 'F') {
                digit = c - 'A' + 10;
            } else {
                return std::nullopt;
            }
            value = value * 16 + digit;
        }
        pos_ += 4;
        return static_cast<char16_t>(value);
    }

    Result<std::u16string> ParseString() {
        ++pos_;  // '"'
        std::u16string out;
        while (true) {
            if (pos_ == text_.size()) return Fail("a string is not closed");
            const char c = text_[pos_];
            if (c == '"') {
                ++pos_;
                return out;
            }
            // The cast matters where char is signed: bytes of 0x80 and above would be negative
            // there and be taken for control characters.
            if (static_cast<unsigned char>(c) < 0x20) return Fail("a control character must be escaped");
            if (c == '\\') {
                Status escaped = ParseEscape(out);
                if (!escaped) return escaped;
                continue;
            }
            // Decode has to move the position past the character it reads; nothing else in this
            // branch does, and the loop depends on it.
            const std::optional<char32_t> code = utf8::Decode(text_, pos_);
            if (!code) return Fail("invalid UTF-8");
            utf8::AppendUtf16(out, *code);
        }
    }

    Status ParseEscape(std::u16string& out) {
        ++pos_;  // '\'
        if (pos_ == text_.size()) return Fail("an escape is cut short");
        const char c = text_[pos_++];
        switch (c) {
            case '"': out += u'"'; return Status::Ok();
            case '\\': out += u'\\'; return Status::Ok();
            case '/': out += u'/'; return Status::Ok();
            case 'b': out += u'\b'; return Status::Ok();
            case 'f': out += u'\f'; return Status::Ok();
            case 'n': out += u'\n'; return Status::Ok();
            case 'r': out += u'\r'; return Status::Ok();
            case 't': out += u'\t'; return Status::Ok();
            case 'u': {
                // Each \u escape is one UTF-16 unit; a pair written as two
                // escapes joins up by itself.
                const std::optional<char16_t> unit = ParseHex4();
                if (!unit) return Fail("\\u needs four hexadecimal digits");
                out += *unit;
                return Status::Ok();
            }
            // The letter was already consumed, so the position steps back to make the column point
            // at it.
            default: --pos_; return Fail("unknown escape");
        }
    }

    std::string_view text_;
    std::size_t pos_ = 0;
};

}  // namespace

// The pointer leads into this value's own members and lasts only as long as they stay unchanged. A
// value that is not an object normally has no members and gives null.
const Value* Value::Find(std::u16string_view name) const {
    for (const Member& member : members) {
        if (member.name == name) return &member.value;
    }
    return nullptr;
}

Result<Value> Parse(std::string_view text) { return Parser(text).ParseAll(); }

void AppendString(std::string& out, std::u16string_view text) {
    out += '"';
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t unit = text[i];
        switch (unit) {
            // Here continue moves on to the next unit of the text, past the checks below the
            // switch; only the default case reaches them.
            case u'"': out += "\\\""; continue;
            case u'\\': out += "\\\\"; continue;
            case u'\b': out += "\\b"; continue;
            case u'\f': out += "\\f"; continue;
            case u'\n': out += "\\n"; continue;
            case u'\r': out += "\\r"; continue;
            case u'\t': out += "\\t"; continue;
            default: break;
        }
        if (unit < 0x20) {
            AppendEscape(out, unit);
        } else if (IsHighSurrogate(unit) && i + 1 < text.size() && IsLowSurrogate(text[i + 1])) {
            // Joins the pair into one code point: 0xD83D and 0xDE00 give 0x10000 + 0xF400 + 0x200
            // = 0x1F600. The low half is then skipped, or it would be written again as an unpaired
            // one.
            utf8::Append(out, 0x10000 + ((char32_t{unit} - 0xD800) << 10) + (text[i + 1] - 0xDC00));
            ++i;
        } else if (IsHighSurrogate(unit) || IsLowSurrogate(unit)) {
            AppendEscape(out, unit);
        } else {
            utf8::Append(out, unit);
        }
    }
    out += '"';
}

}  // namespace vantorel::json
