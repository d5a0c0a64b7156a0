// A strict reader of one JSON value, for checking what the converter prints.
// Throws std::runtime_error naming the position of the first fault.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace kx::test {

struct JsonValue {
    enum Kind { Null, Bool, Number, String, Array, Object } kind = Null;
    bool boolean = false;
    double number = 0;
    std::string text;
    std::vector<JsonValue> items;
    std::map<std::string, JsonValue> fields;

    bool Has(const std::string& key) const { return fields.count(key) != 0; }
    const JsonValue& operator[](const std::string& key) const;
};

// The whole text must be one value (blanks around it allowed).
JsonValue ParseJson(std::string_view text);

} // namespace kx::test
