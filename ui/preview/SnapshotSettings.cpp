/*
 * Keeps the snapshot folder and image type in the settings' SnapShot section, writes defaults in
 * place of missing or unknown values, and builds numbered file names. A fixed table ties each type
 * to its stored value and its extension, and each lookup scans it.
 */
#include "ui/preview/SnapshotSettings.h"

#include <array>
#include <filesystem>
#include <system_error>

#include "platform/AppSettings.h"

namespace kx::ui {
namespace {

namespace fs = std::filesystem;

constexpr const char* kSection = "SnapShot";

struct TTypeRow {
    TSnapshotType Type;
    const char* Value;
    const char* Extension;
};

constexpr std::array<TTypeRow, 4> kTypes{{
    {TSnapshotType::Bmp, "BMP", ".bmp"},
    {TSnapshotType::Jpg, "JPG", ".jpg"},
    {TSnapshotType::Gif, "GIF", ".gif"},
    {TSnapshotType::Png, "PNG", ".png"},
}};

// A type not in the table falls back to the first row, BMP.
const TTypeRow& RowOf(TSnapshotType type) {
    for (const TTypeRow& row : kTypes)
        if (row.Type == type)
            return row;
    return kTypes[0];
}

// Any error is dropped; a folder that could not be made shows up when a snapshot is saved into it.
void MakeFolder(const std::string& folder) {
    std::error_code error;
    fs::create_directories(fs::path(folder), error);
}

bool IsSet(const std::string& value) {
    return !value.empty() && value != SettingNotSet;
}

} // namespace

const char* SnapshotTypeValue(TSnapshotType type) {
    return RowOf(type).Value;
}
const char* SnapshotTypeExtension(TSnapshotType type) {
    return RowOf(type).Extension;
}

std::string DefaultSnapshotFolder() {
    return DefaultOutputFolder() + "/快照";
}

std::string DecideSnapshotFolder(TIniFile& settings) {
    // Without a settings file the stored folder counts as unset, so the default is used and
    // written.
    const std::string set =
        settings.Exists() ? settings.ReadString(kSection, "Dir", SettingNotSet) : SettingNotSet;
    if (IsSet(set)) {
        MakeFolder(set);
        return set;
    }
    const std::string folder = DefaultSnapshotFolder();
    MakeFolder(folder);
    settings.WriteString(kSection, "Dir", folder);
    return folder;
}

TSnapshotType DecideSnapshotType(TIniFile& settings) {
    const std::string set =
        settings.Exists() ? settings.ReadString(kSection, "Picture", SettingNotSet) : SettingNotSet;
    // The match is exact, so "png" in lower case does not match and is rewritten as BMP.
    for (const TTypeRow& row : kTypes)
        if (set == row.Value)
            return row.Type;
    WriteSnapshotType(settings, TSnapshotType::Bmp);
    return TSnapshotType::Bmp;
}

void WriteSnapshotType(TIniFile& settings, TSnapshotType type) {
    settings.WriteString(kSection, "Picture", SnapshotTypeValue(type));
}

std::string NextSnapshotName(const std::string& folder, const std::string& sourceFile,
                             TSnapshotType type) {
    const std::string stem = fs::path(sourceFile).stem().string();
    // Example: folder /s, source /v/clip.mp4, PNG, with clip_1.png already there gives
    // /s/clip_2.png. symlink_status makes a dangling link count as taken.
    for (unsigned long n = 1;; ++n) {
        const std::string name =
            folder + "/" + stem + "_" + std::to_string(n) + SnapshotTypeExtension(type);
        // A name that cannot be looked at is taken too: saving then says why.
        std::error_code error;
        if (!fs::exists(fs::symlink_status(fs::path(name), error)) || error)
            return name;
    }
}

} // namespace kx::ui
