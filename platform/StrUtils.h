// Small string helpers shared by all components.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kx {

// printf-style formatting into a std::string (no length limit).
std::string Format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

// Cuts `source` at the first `separator`: token is the text before it; with
// `remove` the source keeps only the text after it. Without a separator the
// token is the whole source, which `remove` then empties.
void CutToken(std::string& source, std::string_view separator, bool remove, std::string& token);

std::string Trim(std::string_view text);
std::string LowerCase(std::string_view text);
std::string UpperCase(std::string_view text);
bool SameText(std::string_view a, std::string_view b); // ASCII case-insensitive
bool StartsWith(std::string_view text, std::string_view prefix);
bool EndsWith(std::string_view text, std::string_view suffix);
// True when UTF-8 text holds a control character: C0 (line breaks, tab, ...),
// DEL, or C1 (U+0080 to U+009F, next line among them).
bool HasControlCharacter(std::string_view text);

// Strict decimal conversions in the manner of the run-time library: the whole
// trimmed text must be a number, else EConvertError ("'%s' is not a valid integer value").
int StrToInt(std::string_view text);
int64_t StrToInt64(std::string_view text);
double StrToFloat(std::string_view text);
// The same without raising: `fallback` when the text is not a number.
int StrToIntDef(std::string_view text, int fallback);

} // namespace kx
