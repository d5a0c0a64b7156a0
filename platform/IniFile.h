// Settings files in INI form ("system.ini"), read and written key by key in
// the manner of the desktop profile functions: section and key names compare
// without regard to case, and the file is created by the first write.
#pragma once

#include <string>
#include <string_view>

namespace kx {

class TIniFile {
public:
    explicit TIniFile(std::string fileName) : fileName_(std::move(fileName)) {}

    const std::string& FileName() const { return fileName_; }
    bool Exists() const;

    // The key's value with surrounding blanks (and one pair of enclosing
    // double quotes) removed; `defaultValue` when the file, the section or
    // the key is missing.
    std::string ReadString(std::string_view section, std::string_view key,
                           std::string_view defaultValue) const;
    // Sets the key, adding the section or the key where missing and keeping
    // every other line. Creates the file and its folder when needed; false
    // when the file cannot be written. A section, key or value holding a
    // control character (a line break would add lines and keys of its own) is
    // refused: false, and the file is not touched.
    bool WriteString(std::string_view section, std::string_view key, std::string_view value);

private:
    std::string fileName_;
};

} // namespace kx
