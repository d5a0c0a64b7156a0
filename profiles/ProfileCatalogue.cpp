/*
 * Holds the four profile tabs as constant tables and maps a profile index to a tab and position
 * through the tab bases 300, 100, 1 and 200. TProfileChooser keeps one selection per tab and
 * writes every selection change into the shared ChosenProfile, so the latest change wins. Its
 * constructor replays the window's fill order to reach the starting state. The click handlers only
 * check that the tab has a selection, while Shown and Cancel set the result text the caller reads.
 */
#include "profiles/ProfileCatalogue.h"

namespace kx {
namespace {

// clang-format off
constexpr std::string_view kPspAndCommon[] = {
    "标准PSP视频格式", "优化PSP AVC视频格式", "高清晰PSP视频格式", "高压缩PSP视频格式",
    "PSP视频格式480P", "PSP视频格式AVC", "标准PS3视频格式", "高清晰PS3视频格式",
    "高压缩PS3视频格式", "PS3 AVC视频格式", "PS3视频格式(XviD编码)", "MP4/MP5播放器视频格式",
    "WMV视频格式", "ASF视频格式", "AVI视频格式(DivX 5编码)", "AVI视频格式(XviD编码)",
    "DV视频格式", "高清晰AVI H264视频格式", "MOV视频格式", "DVD视频格式",
    "SVCD视频格式", "VCD视频格式", "iPod视频格式", "iPhone视频格式",
    "FLV在线视频格式", "FLASH动画SWF视频格式", "常用MPEG-4视频格式", "MPEG2视频格式",
};
constexpr std::string_view kSmartDevices[] = {
    "智能手机视频格式", "H.264编码手机视频格式", "安卓MP4手机视频格式", "手机AVI视频格式",
    "智能手机常用视频格式", "HD高清手机视频格式", "手机MOV视频格式", "手机MKV视频格式",
    "平板电脑H.264视频格式", "平板电脑MPEG-4视频格式", "平板AVI视频格式", "平板电脑常用MP4视频",
    "其他设备MP4视频格式", "高清电视H.264视频格式", "智能电视AVI视频格式", "4K高清智能电视视频格式",
    "智能电视MP4视频格式", "FHD全高清视频格式", "网络机顶盒MP4视频格式", "网络机顶盒AVI视频格式",
};
constexpr std::string_view kComputer[] = {
    "电脑上使用的AVI/MPEG视频", "MP4机上使用的AVI/MPEG视频",
    "支持MPEG4的DVD影碟机使用的AVI/MPEG视频", "Sony(索尼) PSP MP4视频",
    "Sony(索尼) PS3 MP4视频", "Apple(苹果) ipod video MP4视频",
    "Apple(苹果) iPod Touch/Classic/Nano MP4视频", "Apple(苹果) iPhone MP4视频",
    "Apple(苹果) TV MP4视频", "SONY(索尼)M70/U50系列普通MPEG4视频",
    "SONY(索尼)A800/M70/U50系列高清MPEG4视频", "电脑上使用的MP4视频",
    "SWF视频格式(Flash视频文件)", "FLV视频格式(视频网站专用的FLV文件)(如土豆网)",
    "RM/RMVB视频格式", "MKV网络视频格式", "MOV视频格式", "MPEG/MPG视频格式",
    "DVD影碟视频格式", "SVCD影碟视频格式", "VCD影碟视频格式", "WMV微软视频格式",
    "ASF视频格式", "Motion Jpeg(MJpeg)视频格式",
};
constexpr std::string_view kAudio[] = {
    "MP3音频格式", "WMA音频格式", "CD/WAV音频格式", "AAC音频格式", "AC3音频格式",
    "OGG音频格式", "MP2音频格式", "FLAC音频格式", "RM音频格式", "AMR（手机）音频格式",
};

// The tabs cover 300–327, 100–119, 1–24 and 200–209. These ranges do not overlap, so LocateProfile
// finds at most one tab for any index.
constexpr TProfileTab kTabs[ProfileTabCount] = {
    {"PSP及常用视频格式", "suiListView4", 300, kPspAndCommon},
    {"智能设备常用视频格式", "suiListView2", 100, kSmartDevices},
    {"更多电脑常用视频格式", "suiListView1", 1, kComputer},
    {"更多音频格式", "suiListView3", 200, kAudio},
};
// clang-format on

// The tabs in the order the window fills them (3, 2, 4, 1), with whether the
// tab selects its first entry once filled.
constexpr struct {
    int Tab;
    // Tab numbers index kTabs, so {2, 1, 3, 0} is the fill order 3, 2, 4, 1; a false SelectFirst
    // leaves that tab at -1.
    bool SelectFirst;
} kFillOrder[ProfileTabCount] = {{2, true}, {1, true}, {3, false}, {0, true}};

} // namespace

std::span<const TProfileTab> ProfileTabs() {
    // The span views static storage and stays valid for the whole run.
    return kTabs;
}

int ProfileIndexOf(int base, int position) {
    // There is no range check. A cleared selection gives base - 1 (0, 99, 199 or 299), and each of
    // these lies outside every tab's range.
    return base + position;
}

bool LocateProfile(int profile, int& tab, int& position) {
    for (int t = 0; t < ProfileTabCount; ++t) {
        const TProfileTab& entry = kTabs[t];
        const int offset = profile - entry.Base;
        if (offset >= 0 && offset < static_cast<int>(entry.Captions.size())) {
            tab = t;
            position = offset;
            return true;
        }
    }
    return false;
}

std::string_view ProfileCaption(int profile) {
    int tab = 0;
    int position = 0;
    if (!LocateProfile(profile, tab, position))
        return {};
    return kTabs[tab].Captions[static_cast<size_t>(position)];
}

TProfileChooser::TProfileChooser(TChosenOptions& chosen) : chosen_(chosen) {
    // This selects first entries on tabs 2, 1 and 0 in turn, so ChosenProfile ends at 300 and tab
    // 3 keeps -1. activeTab_ stays 0.
    for (const auto& step : kFillOrder)
        if (step.SelectFirst)
            SelectionChanged(step.Tab, 0);
}

void TProfileChooser::Shown() {
    result_ = ChooserGoOn;
}

void TProfileChooser::SelectionChanged(int tab, int position) {
    if (tab < 0 || tab >= ProfileTabCount)
        return;
    const int count = static_cast<int>(kTabs[tab].Captions.size());
    // An out-of-range position clears the selection. For example, 30 on tab 0 (28 entries) becomes
    // -1, and ChosenProfile becomes 299.
    if (position < -1 || position >= count)
        position = -1;
    selection_[tab] = position;
    chosen_.ChosenProfile = ProfileIndexOf(kTabs[tab].Base, position);
}

void TProfileChooser::TabChanged(int tab) {
    if (tab < 0 || tab >= ProfileTabCount)
        return;
    activeTab_ = tab;
    // Switching tabs always selects position 0 and discards the tab's earlier selection; the audio
    // tab thus gives 200.
    SelectionChanged(tab, 0);
}

std::optional<TUserMessage> TProfileChooser::ListClicked(int tab) const {
    if (tab >= 0 && tab < ProfileTabCount && selection_[tab] >= 0)
        return std::nullopt;
    // An out-of-range tab gets the message too.
    return HintMessage(msg::NoProfileSelected);
}

bool TProfileChooser::ListDoubleClicked(int tab, TUserMessage& message) const {
    // `message` is written only when the check fails.
    if (auto missing = ListClicked(tab)) {
        message = *missing;
        return false;
    }
    return true;
}

void TProfileChooser::Cancel() {
    result_ = ChooserCancelled;
}

} // namespace kx
