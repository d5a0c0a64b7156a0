// One JSON object on one line, built field by field. Texts are UTF-8; bytes
// that are not valid UTF-8 (file names may hold any bytes) become U+FFFD, so
// every line stays valid JSON.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kx::cli {

// `text` as a quoted JSON string.
std::string JsonString(std::string_view text);

class TJsonLine {
public:
    TJsonLine& Str(std::string_view key, std::string_view value);
    TJsonLine& Int(std::string_view key, int64_t value);
    // Finite numbers with up to six significant digits; NaN and infinities as null.
    TJsonLine& Num(std::string_view key, double value);
    TJsonLine& Bool(std::string_view key, bool value);
    TJsonLine& Null(std::string_view key);
    TJsonLine& Strings(std::string_view key, const std::vector<std::string>& values);
    // `json` must already be a JSON value.
    TJsonLine& Raw(std::string_view key, std::string_view json);

    // "{...}" without a line break.
    std::string Text() const { return "{" + body_ + "}"; }

private:
    void Key(std::string_view key);
    std::string body_;
};

} // namespace kx::cli
