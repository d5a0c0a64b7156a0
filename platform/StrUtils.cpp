/*
 * String helpers on byte strings: trimming, ASCII case folding and comparison, prefix tests,
 * control-character detection, printf formatting and strict number parsing. Every integer
 * conversion goes through ParseInt64, which checks the whole trimmed text and overflow, and then
 * narrows to int where asked. The raising forms build their EConvertError message with Format.
 */
#include "platform/StrUtils.h"

#include <charconv>
#include <cctype>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#include "platform/Exceptions.h"

namespace kx {

std::string Format(const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    va_list copy;
    va_copy(copy, args);
    // A first pass on a copy of the arguments measures the output, since a va_list cannot be read
    // twice. The second pass writes into a string of that size, with size + 1 leaving room for the
    // zero vsnprintf adds. A negative result or empty output gives "".
    const int needed = std::vsnprintf(nullptr, 0, fmt, copy);
    va_end(copy);
    std::string out;
    if (needed > 0) {
        out.resize(static_cast<size_t>(needed));
        std::vsnprintf(out.data(), out.size() + 1, fmt, args);
    }
    va_end(args);
    return out;
}

void CutToken(std::string& source, std::string_view separator, bool remove, std::string& token) {
    // An empty separator counts as not found, so the whole source becomes the token.
    const size_t at = separator.empty() ? std::string::npos : source.find(separator);
    if (at == std::string::npos) {
        token = source;
        if (remove)
            source.clear();
        return;
    }
    token = source.substr(0, at);
    if (remove)
        source.erase(0, at + separator.size());
}

std::string Trim(std::string_view text) {
    size_t begin = 0, end = text.size();
    // Every byte up to and including the blank (space, tab, line breaks, other C0 controls) is
    // trimmed; bytes above 0x7F are kept.
    while (begin < end && static_cast<unsigned char>(text[begin]) <= ' ')
        ++begin;
    while (end > begin && static_cast<unsigned char>(text[end - 1]) <= ' ')
        --end;
    return std::string(text.substr(begin, end - begin));
}

std::string LowerCase(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return out;
}

std::string UpperCase(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return out;
}

bool SameText(std::string_view a, std::string_view b) {
    // Only ASCII letters fold, so UTF-8 letters such as "É" and "é" compare unequal.
    return a.size() == b.size() && LowerCase(a) == LowerCase(b);
}

bool StartsWith(std::string_view text, std::string_view prefix) {
    // substr clamps to the text's length, so a prefix longer than the text compares unequal.
    return text.substr(0, prefix.size()) == prefix;
}

bool EndsWith(std::string_view text, std::string_view suffix) {
    return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

bool HasControlCharacter(std::string_view text) {
    for (size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte < 0x20 || byte == 0x7F)
            return true;
        // C1 controls are 0xC2 0x80..0x9F; 0xC2 is never a continuation byte.
        if (byte == 0xC2 && i + 1 < text.size() &&
            (static_cast<unsigned char>(text[i + 1]) & 0xE0) == 0x80)
            return true;
    }
    return false;
}

namespace {

// Parses the whole trimmed text as an integer; false when it is not one.
bool ParseInt64(std::string_view text, int64_t& value) {
    const std::string s = Trim(text);
    if (s.empty())
        return false;
    errno = 0;
    char* end = nullptr;
    const long long v = std::strtoll(s.c_str(), &end, 10);
    // errno catches out-of-range values (ERANGE); the end check refuses trailing text such as
    // "12abc".
    if (errno != 0 || end != s.c_str() + s.size())
        return false;
    value = v;
    return true;
}

} // namespace

int64_t StrToInt64(std::string_view text) {
    int64_t v = 0;
    if (!ParseInt64(text, v))
        throw EConvertError(
            Format("'%.*s' is not a valid integer value", (int)text.size(), text.data()));
    return v;
}

int StrToInt(std::string_view text) {
    const int64_t v = StrToInt64(text);
    // A value that fits int64 but not 32 bits, like 3000000000, raises the same message as text
    // that is no number.
    if (v < INT32_MIN || v > INT32_MAX)
        throw EConvertError(
            Format("'%.*s' is not a valid integer value", (int)text.size(), text.data()));
    return static_cast<int>(v);
}

int StrToIntDef(std::string_view text, int fallback) {
    int64_t v = 0;
    if (!ParseInt64(text, v) || v < INT32_MIN || v > INT32_MAX)
        return fallback;
    return static_cast<int>(v);
}

double StrToFloat(std::string_view text) {
    // from_chars is independent of the C locale's decimal point.
    std::string s = Trim(text);
    // from_chars does not accept a leading '+', so one is dropped first and "+1.5" parses like
    // "1.5".
    if (!s.empty() && s[0] == '+')
        s.erase(0, 1);
    double v = 0.0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (s.empty() || ec != std::errc() || end != s.data() + s.size())
        throw EConvertError(
            Format("'%.*s' is not a valid floating point value", (int)text.size(), text.data()));
    return v;
}

} // namespace kx
