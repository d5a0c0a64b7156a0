/*
 * Parses a JSON text into a JsonValue tree by recursive descent, for tests to read the converter's
 * lines. Reader walks one string_view with a single position: Value dispatches on the next
 * character to objects, arrays, strings, literals and numbers, and Document then allows only
 * whitespace after the value. Every error throws runtime_error with a short reason and the byte
 * offset. Numbers become doubles, and string escapes are decoded to UTF-8. The lookup operator
 * throws for a missing key instead of returning an empty value.
 */
#include "JsonReader.h"

#include <cstdlib>
#include <stdexcept>

namespace kx::test {
namespace {

class Reader {
public:
    // Only a view is kept, so the text must outlive the Reader, as it does inside ParseJson.
    explicit Reader(std::string_view text) : text_(text) {}

    JsonValue Document() {
        JsonValue value = Value();
        Blanks();
        if (pos_ != text_.size())
            Fail("text after the value");
        return value;
    }

private:
    // The offset is where the problem was noticed, not necessarily where the bad value began.
    [[noreturn]] void Fail(const std::string& what) const {
        throw std::runtime_error("JSON: " + what + " at " + std::to_string(pos_));
    }
    void Blanks() {
        while (pos_ < text_.size() && (text_[pos_] == ' ' || text_[pos_] == '\t' ||
                                       text_[pos_] == '\n' || text_[pos_] == '\r'))
            ++pos_;
    }
    // Take skips whitespace first, so separators may have blanks around them.
    bool Take(char c) {
        Blanks();
        if (pos_ < text_.size() && text_[pos_] == c) {
            ++pos_;
            return true;
        }
        return false;
    }
    void Expect(char c) {
        if (!Take(c))
            Fail(std::string("expected '") + c + "'");
    }
    // Word neither skips blanks nor checks the next character, so "trueX" matches true and then
    // fails in Document as text after the value.
    bool Word(std::string_view word) {
        if (text_.substr(pos_, word.size()) != word)
            return false;
        pos_ += word.size();
        return true;
    }

    JsonValue Value() {
        Blanks();
        if (pos_ >= text_.size())
            Fail("missing value");
        JsonValue value;
        const char c = text_[pos_];
        if (c == '{') {
            value.kind = JsonValue::Object;
            ++pos_;
            // An empty object is taken at once. Otherwise a trailing comma fails because
            // StringBody then expects a quote. A repeated key overwrites its earlier value.
            if (Take('}'))
                return value;
            do {
                // StringBody itself does not skip whitespace.
                Blanks();
                const std::string key = StringBody();
                Expect(':');
                value.fields[key] = Value();
            } while (Take(','));
            Expect('}');
        } else if (c == '[') {
            value.kind = JsonValue::Array;
            ++pos_;
            if (Take(']'))
                return value;
            // A trailing comma in an array fails in Value with "missing value" or "bad number".
            do
                value.items.push_back(Value());
            while (Take(','));
            Expect(']');
        } else if (c == '"') {
            value.kind = JsonValue::String;
            value.text = StringBody();
        } else if (Word("true")) {
            value.kind = JsonValue::Bool;
            value.boolean = true;
        } else if (Word("false")) {
            value.kind = JsonValue::Bool;
        } else if (Word("null")) {
            value.kind = JsonValue::Null;
        } else {
            // Anything not matched above goes to Number, so stray letters end in "bad number".
            value.kind = JsonValue::Number;
            value.number = Number();
        }
        return value;
    }

    // The accepted form is an optional minus, digits, an optional fraction and an optional
    // exponent, then strtod converts the span: "-1.5e3" gives -1500. Leading zeros are accepted,
    // and "+1" or "1." fail.
    double Number() {
        const size_t start = pos_;
        if (pos_ < text_.size() && text_[pos_] == '-')
            ++pos_;
        const auto digits = [&] {
            const size_t from = pos_;
            while (pos_ < text_.size() && text_[pos_] >= '0' && text_[pos_] <= '9')
                ++pos_;
            return pos_ > from;
        };
        if (!digits())
            Fail("bad number");
        // The comma expression steps past the dot before requiring digits.
        if (pos_ < text_.size() && text_[pos_] == '.' && (++pos_, !digits()))
            Fail("bad fraction");
        if (pos_ < text_.size() && (text_[pos_] == 'e' || text_[pos_] == 'E')) {
            ++pos_;
            if (pos_ < text_.size() && (text_[pos_] == '+' || text_[pos_] == '-'))
                ++pos_;
            if (!digits())
                Fail("bad exponent");
        }
        return std::strtod(std::string(text_.substr(start, pos_ - start)).c_str(), nullptr);
    }

    // Four hex digits in either case: "00e9" gives 0xE9.
    unsigned Hex4() {
        if (pos_ + 4 > text_.size())
            Fail("short \\u escape");
        unsigned code = 0;
        for (int i = 0; i < 4; ++i) {
            const char h = text_[pos_++];
            code <<= 4;
            if (h >= '0' && h <= '9')
                code |= static_cast<unsigned>(h - '0');
            else if (h >= 'a' && h <= 'f')
                code |= static_cast<unsigned>(h - 'a' + 10);
            else if (h >= 'A' && h <= 'F')
                code |= static_cast<unsigned>(h - 'A' + 10);
            else
                Fail("bad \\u escape");
        }
        return code;
    }

    // Example: 0xE9 gives 0xC0|3 = 0xC3, then 0x80|0x29 = 0xA9. The four-byte form is reached only
    // through surrogate pairs.
    static void AppendUtf8(std::string& out, unsigned code) {
        if (code < 0x80) {
            out += static_cast<char>(code);
        } else if (code < 0x800) {
            out += static_cast<char>(0xC0 | (code >> 6));
            out += static_cast<char>(0x80 | (code & 0x3F));
        } else if (code < 0x10000) {
            out += static_cast<char>(0xE0 | (code >> 12));
            out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (code & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (code >> 18));
            out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (code & 0x3F));
        }
    }

    std::string StringBody() {
        if (pos_ >= text_.size() || text_[pos_] != '"')
            Fail("expected a string");
        ++pos_;
        std::string out;
        while (true) {
            if (pos_ >= text_.size())
                Fail("unterminated string");
            const char c = text_[pos_++];
            if (c == '"')
                return out;
            // The cast matters because char may be signed, which would make bytes of 0x80 and
            // above negative and reject them. As it is, those bytes are copied unchanged, so UTF-8
            // passes through.
            if (static_cast<unsigned char>(c) < 0x20)
                Fail("control character in a string");
            if (c != '\\') {
                out += c;
                continue;
            }
            if (pos_ >= text_.size())
                Fail("unterminated escape");
            const char e = text_[pos_++];
            switch (e) {
            case '"':
                out += '"';
                break;
            case '\\':
                out += '\\';
                break;
            case '/':
                out += '/';
                break;
            case 'b':
                out += '\b';
                break;
            case 'f':
                out += '\f';
                break;
            case 'n':
                out += '\n';
                break;
            case 'r':
                out += '\r';
                break;
            case 't':
                out += '\t';
                break;
            case 'u': {
                unsigned code = Hex4();
                // A high surrogate must be followed directly by a low one. For example, D83D and
                // DE00 give 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
                if (code >= 0xD800 && code <= 0xDBFF) {
                    if (!Word("\\u"))
                        Fail("lone surrogate");
                    const unsigned low = Hex4();
                    if (low < 0xDC00 || low > 0xDFFF)
                        Fail("bad surrogate pair");
                    code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
                } else if (code >= 0xDC00 && code <= 0xDFFF) {
                    Fail("lone surrogate");
                }
                AppendUtf8(out, code);
                break;
            }
            default:
                Fail("bad escape");
            }
        }
    }

    std::string_view text_;
    size_t pos_ = 0;
};

} // namespace

// A value that is not an object has no fields, so every key throws.
const JsonValue& JsonValue::operator[](const std::string& key) const {
    const auto it = fields.find(key);
    if (it == fields.end())
        throw std::runtime_error("JSON: no field '" + key + "'");
    return it->second;
}

JsonValue ParseJson(std::string_view text) {
    return Reader(text).Document();
}

} // namespace kx::test
