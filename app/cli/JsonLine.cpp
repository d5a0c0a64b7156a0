#include "app/cli/JsonLine.h"

#include <cmath>
#include <cstdio>

namespace kx::cli {
namespace {

// Length of the valid UTF-8 sequence at `text[i]`, 0 when it is not one.
size_t Utf8SequenceLength(std::string_view text, size_t i) {
    // Lead bytes C0, C1, F5 and above, as well as bare continuation bytes, give 0. The E0, ED, F0
    // and F4 leads narrow the range allowed for the second byte. For example, E0 80 80 is refused
    // because 0x80 is below 0xA0.
    const auto byte = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char lead = byte(i);
    size_t length = 0;
    unsigned char low = 0x80, high = 0xBF; // allowed range of the second byte
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0)
            low = 0xA0; // no overlong forms
        if (lead == 0xED)
            high = 0x9F; // no surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0)
            low = 0x90;
        if (lead == 0xF4)
            high = 0x8F; // nothing above U+10FFFF
    } else {
        return 0;
    }
    // A sequence cut short by the end of the text also gives 0, and the length is checked before
    // any byte past the end is read.
    if (i + length > text.size() || byte(i + 1) < low || byte(i + 1) > high)
        return 0;
    for (size_t k = 2; k < length; ++k)
        if ((byte(i + k) & 0xC0) != 0x80)
            return 0;
    return length;
}

} // namespace

std::string JsonString(std::string_view text) {
    std::string out = "\"";
    for (size_t i = 0; i < text.size();) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c >= 0x80) {
            const size_t length = Utf8SequenceLength(text, i);
            out += length ? std::string(text.substr(i, length)) : std::string("\\ufffd");
            i += length ? length : 1;
            continue;
        }
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            if (c < 0x20) {
                char escaped[8];
                std::snprintf(escaped, sizeof(escaped), "\\u%04x", c);
                out += escaped;
            } else {
                out += static_cast<char>(c);
            }
        }
        ++i;
    }
    return out + "\"";
}

// A comma is put before every key except the first. Keys are not checked for duplicates, so a
// repeated key appears twice.
void TJsonLine::Key(std::string_view key) {
    if (!body_.empty())
        body_ += ",";
    body_ += JsonString(key) + ":";
}

TJsonLine& TJsonLine::Str(std::string_view key, std::string_view value) {
    Key(key);
    body_ += JsonString(value);
    return *this;
}

TJsonLine& TJsonLine::Int(std::string_view key, int64_t value) {
    Key(key);
    body_ += std::to_string(value);
    return *this;
}

TJsonLine& TJsonLine::Num(std::string_view key, double value) {
    if (!std::isfinite(value))
        return Null(key);
    char text[32];
    // %.6g may use an exponent, for example 1234567.0 becomes 1.23457e+06, which is still a valid
    // JSON number.
    std::snprintf(text, sizeof(text), "%.6g", value);
    Key(key);
    body_ += text;
    return *this;
}

TJsonLine& TJsonLine::Bool(std::string_view key, bool value) {
    Key(key);
    body_ += value ? "true" : "false";
    return *this;
}

TJsonLine& TJsonLine::Null(std::string_view key) {
    Key(key);
    body_ += "null";
    return *this;
}

TJsonLine& TJsonLine::Strings(std::string_view key, const std::vector<std::string>& values) {
    Key(key);
    body_ += "[";
    for (size_t i = 0; i < values.size(); ++i)
        body_ += (i ? "," : "") + JsonString(values[i]);
    body_ += "]";
    return *this;
}

// The text is appended verbatim, with no check or escaping.
TJsonLine& TJsonLine::Raw(std::string_view key, std::string_view json) {
    Key(key);
    body_ += json;
    return *this;
}

} // namespace kx::cli
