/*
 * Every call reads the whole INI file as a list of lines; nothing is cached. ReadString finds the
 * wanted section with SectionName and returns the first matching key line through KeyLine.
 * WriteString edits that list in place and hands it to WriteLines, which replaces the file with
 * one rename. Lines are split on '\n' with a trailing '\r' dropped, so both line endings read
 * alike, but they are written back with '\n' only.
 */
#include "platform/IniFile.h"

#include <filesystem>
#include <fstream>
#include <optional>
#include <system_error>
#include <vector>

#include "platform/StrUtils.h"

namespace kx {
namespace {

std::vector<std::string> ReadLines(const std::string& fileName) {
    std::vector<std::string> lines;
    // A file that cannot be opened leaves the stream failed and yields an empty list, so a missing
    // file reads like an empty one.
    std::ifstream in(fileName, std::ios::binary);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(std::move(line));
    }
    return lines;
}

// The name of a "[section]" line; nullopt for any other line.
std::optional<std::string> SectionName(std::string_view line) {
    const std::string text = Trim(line);
    // Needs at least the two brackets; "[]" yields an empty name.
    if (text.size() < 2 || text.front() != '[' || text.back() != ']')
        return std::nullopt;
    return Trim(std::string_view(text).substr(1, text.size() - 2));
}

// True for a "key=value" line of `key`; `value` gets its trimmed value.
bool KeyLine(std::string_view line, std::string_view key, std::string* value) {
    const std::string text = Trim(line);
    // Lines starting with ';' or '#' are comments and never match a key, even when they hold an
    // '='.
    if (text.empty() || text[0] == ';' || text[0] == '#')
        return false;
    const size_t equals = text.find('=');
    // Only the text before the first '=' is the key, so in "a=b=c" key "a" has the value "b=c".
    if (equals == std::string::npos || !SameText(Trim(text.substr(0, equals)), key))
        return false;
    if (value != nullptr)
        *value = Trim(std::string_view(text).substr(equals + 1));
    return true;
}

std::string Unquoted(std::string_view value) {
    // Only one outer pair of quotes is removed; a lone double quote stays as it is.
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
        value = value.substr(1, value.size() - 2);
    return std::string(value);
}

bool WriteLines(const std::string& fileName, const std::vector<std::string>& lines) {
    std::error_code ignored;
    const std::filesystem::path path(fileName);
    if (path.has_parent_path())
        std::filesystem::create_directories(path.parent_path(), ignored);
    // Written beside the file and renamed over it, so a failed write leaves
    // the old settings intact.
    const std::string temporary = fileName + ".tmp";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        for (const std::string& line : lines)
            out << line << '\n';
        if (!out.flush()) {
            std::filesystem::remove(temporary, ignored);
            return false;
        }
    }
    std::error_code error;
    std::filesystem::rename(temporary, fileName, error);
    if (error)
        std::filesystem::remove(temporary, ignored);
    return !error;
}

} // namespace

bool TIniFile::Exists() const {
    std::error_code ignored;
    return std::filesystem::is_regular_file(fileName_, ignored);
}

std::string TIniFile::ReadString(std::string_view section, std::string_view key,
                                 std::string_view defaultValue) const {
    bool inSection = false;
    for (const std::string& line : ReadLines(fileName_)) {
        if (const auto name = SectionName(line)) {
            // A later header of the same name starts matching again, so a key in a repeated
            // section is still found; the first match in file order wins.
            inSection = SameText(*name, section);
            continue;
        }
        std::string value;
        if (inSection && KeyLine(line, key, &value))
            return Unquoted(value);
    }
    return std::string(defaultValue);
}

bool TIniFile::WriteString(std::string_view section, std::string_view key, std::string_view value) {
    if (HasControlCharacter(section) || HasControlCharacter(key) || HasControlCharacter(value))
        return false;
    std::vector<std::string> lines = ReadLines(fileName_);
    const std::string keyLine = std::string(key) + "=" + std::string(value);
    bool inSection = false;
    std::optional<size_t> sectionEnd; // the line after the section's last non-empty line
    for (size_t i = 0; i < lines.size(); ++i) {
        if (const auto name = SectionName(lines[i])) {
            // The first matching section ends at the next header, so only that occurrence is
            // searched or extended.
            if (inSection)
                break;
            inSection = SameText(*name, section);
            if (inSection)
                sectionEnd = i + 1;
            continue;
        }
        if (!inSection)
            continue;
        if (KeyLine(lines[i], key, nullptr)) {
            // The key keeps the spelling the file has.
            lines[i] = Trim(std::string_view(lines[i]).substr(0, lines[i].find('='))) + "=" +
                       std::string(value);
            return WriteLines(fileName_, lines);
        }
        // Blank lines do not move sectionEnd, so a new key goes right after the section's last
        // entry, before the blank lines that separate it from the next header.
        if (!Trim(lines[i]).empty())
            sectionEnd = i + 1;
    }
    if (sectionEnd) {
        lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(*sectionEnd), keyLine);
    } else {
        // No such section exists: it is appended at the end of the file together with the key.
        lines.push_back("[" + std::string(section) + "]");
        lines.push_back(keyLine);
    }
    return WriteLines(fileName_, lines);
}

} // namespace kx
