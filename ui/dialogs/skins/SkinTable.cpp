/*
 * Holds the fixed table of looks and turns an entry into its style sheet. The table is a
 * function-local static that is built once on first use and never changed. FindSkin therefore
 * returns pointers into it that stay valid for the program's life, and MakeSkinMenu relies on this
 * when it captures entries by reference.
 */
#include "ui/dialogs/skins/SkinTable.h"

#include <QFile>

namespace kx::ui {

const std::vector<TSkinEntry>& SkinEntries() {
    using B = TBuiltinSkin;
    // The order is menu order. The last entry has no menu text, so it can only be reached when it
    // is already the stored value. Values do not follow numeric order; a new entry only needs a
    // unique value.
    static const std::vector<TSkinEntry> entries = {
        {"skin2", "微软MSN皮肤", "skins/msn.sui", B::None},
        {"skin18", "冬天的色彩皮肤", "skins/winter.sui", B::None},
        {"skin3", "WMP10皮肤", "skins/mp10.sui", B::None},
        {"skin4", "WinXP标准皮肤", nullptr, B::WinXP},
        {"skin5", "Protein样式皮肤", nullptr, B::Protein},
        {"skin6", "RealOne风格皮肤", "skins/RealOne.sui", B::None},
        {"skin7", "深蓝色皮肤", nullptr, B::DeepBlue},
        {"skin8", "蓝色玻璃皮肤", nullptr, B::BlueGlass},
        {"skin9", "Vista风格皮肤", "skins/Longhorn.sui", B::None},
        {"skin1", "Mac苹果皮肤", nullptr, B::MacOS},
        {"skin10", "深绿色皮肤", "skins/DeepGreen.sui", B::None},
        {"skin11", "桔红色皮肤", "skins/DeepOrange.sui", B::None},
        {"skin12", "绿色玻璃皮肤", "skins/GreenGlass.sui", B::None},
        {"skin13", "时尚蓝色blue皮肤", "skins/OneBlue.sui", B::None},
        {"skin14", "时尚的Cyan皮肤", "skins/OneCyan.sui", B::None},
        {"skin15", "运动黑色皮肤", "skins/SportsBlack.sui", B::None},
        {"skin16", "XP绿色皮肤", "skins/xpgreen.sui", B::None},
        {"skin17", nullptr, "skins/royale.sui", B::None},
    };
    return entries;
}

const TSkinEntry* FindSkin(const QString& value) {
    for (const TSkinEntry& entry : SkinEntries())
        if (value == QLatin1String(entry.Value))
            return &entry;
    return nullptr;
}

QString SkinStyleSheet(const TSkinEntry& entry, const QString& appDirectory) {
    if (entry.ThemeFile == nullptr)
        return BuiltinStyleSheet(entry.Builtin);
    // The directory and the relative name are joined by plain concatenation, so appDirectory must
    // already end in a separator for "skins/..." to land in its folder.
    QFile file(appDirectory + QString::fromLatin1(entry.ThemeFile));
    // A style sheet is a few kilobytes; a larger file is no skin of ours.
    constexpr qint64 kMaxSheetBytes = 1 << 20;
    if (!file.open(QIODevice::ReadOnly))
        return {};
    if (file.size() > kMaxSheetBytes)
        return {};
    // The file's bytes are decoded as UTF-8.
    return QString::fromUtf8(file.readAll());
}

} // namespace kx::ui
