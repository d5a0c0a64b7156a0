/*
 * Maps the command line's short list names to the options window's choice boxes through one fixed
 * table, finds list entries by text, position or prefix, and applies a whole request's settings to
 * an options model in a set order, stopping at the first setting that does not fit.
 */
#include "app/cli/ChoiceNames.h"

#include <algorithm>

#include "platform/StrUtils.h"

namespace kx::cli {
namespace {

// The table's order is the window's order, and each lookup walks it linearly. Label appears only
// in error texts.
constexpr TChoiceListName kNames[] = {
    {"ve", cbVideoEncoder, "视频编码器"}, {"vb", cbVideoBitRate, "视频比特率"},
    {"fs", cbFrameSize, "视频分辨率"},    {"fr", cbFrameRate, "视频帧率"},
    {"ae", cbAudioEncoder, "音频编码器"}, {"ab", cbAudioBitRate, "音频比特率"},
    {"sr", cbSampleRate, "音频采样率"},   {"ch", cbChannels, "声道设置"},
    {"am", cbAspectMode, "视频缩放模式"}, {"vol", cbVolume, "音量调节"},
};

bool AllDigits(std::string_view text) {
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::string ApplyChoice(TOptionsModel& model, const TChoiceSetting& setting) {
    const std::optional<TChoiceBox> box = ChoiceBoxByName(setting.List);
    if (!box)
        return "unknown list '" + setting.List + "'";
    const TChoiceBoxState& state = model.Box(*box);
    if (!state.Enabled)
        return setting.List + ": " + std::string(ChoiceListNameOf(*box).Label) +
               " is not available with this profile";
    std::string error;
    const int position = FindChoiceEntry(state.Entries, setting.Value, error);
    if (position < 0)
        return setting.List + ": " + error;
    model.PickEntry(*box, position);
    return {};
}

} // namespace

std::span<const TChoiceListName> ChoiceListNames() {
    return kNames;
}

std::optional<TChoiceBox> ChoiceBoxByName(std::string_view name) {
    for (const TChoiceListName& entry : kNames)
        if (entry.Name == name)
            return entry.Box;
    return std::nullopt;
}

const TChoiceListName& ChoiceListNameOf(TChoiceBox box) {
    for (const TChoiceListName& entry : kNames)
        if (entry.Box == box)
            return entry;
    // A box missing from the table falls back to the first entry.
    return kNames[0];
}

std::string ChoiceListNamesText() {
    std::string text;
    for (const TChoiceListName& entry : kNames)
        text += (text.empty() ? "" : " ") + std::string(entry.Name);
    return text;
}

// Example with entries {"128","256","768"}: "768" matches exactly and gives 2. "1" has no exact
// match, so it is read as position 1 ("256"), not as a prefix of "128". "7" is past the end as a
// position, so the prefix search gives 2. "2" is a position, 2.
int FindChoiceEntry(const std::vector<std::string>& entries, std::string_view value,
                    std::string& error) {
    const auto exact = std::find(entries.begin(), entries.end(), value);
    if (exact != entries.end())
        return static_cast<int>(exact - entries.begin());
    // Fewer than six digits keeps std::stoi well inside int's range.
    if (AllDigits(value) && value.size() < 6) {
        const int position = std::stoi(std::string(value));
        if (position < static_cast<int>(entries.size()))
            return position;
    }
    int found = -1;
    for (size_t i = 0; i < entries.size(); ++i) {
        if (!StartsWith(entries[i], value))
            continue;
        // A second prefix match makes the value ambiguous and ends the search.
        if (found >= 0) {
            error = "'" + std::string(value) + "' fits more than one entry";
            return -1;
        }
        found = static_cast<int>(i);
    }
    if (found < 0)
        error = entries.empty() ? "the list is empty"
                                : "no entry '" + std::string(value) + "' (see --show-profile)";
    return found;
}

// Every "ve" setting is moved first, and the others keep their given order. For example, "--set
// vb=768 --set ve=X" applies ve, then vb, so the encoder's change of lists comes before vb is
// looked up.
std::string ApplyRequestOptions(TOptionsModel& model, const TConvertRequest& request) {
    std::vector<TChoiceSetting> ordered;
    for (const TChoiceSetting& setting : request.Choices)
        if (setting.List == "ve")
            ordered.push_back(setting);
    for (const TChoiceSetting& setting : request.Choices)
        if (setting.List != "ve")
            ordered.push_back(setting);
    for (const TChoiceSetting& setting : ordered)
        if (std::string error = ApplyChoice(model, setting); !error.empty())
            return error;
    const bool anyFilter =
        std::find(request.Filters.begin(), request.Filters.end(), true) != request.Filters.end();
    if (anyFilter && !model.FiltersEnabled())
        return "this profile converts sound only; the picture filters do not apply";
    // Every filter is set, the unrequested ones to false.
    for (int filter = 0; filter < VideoFilterCount; ++filter)
        model.SetFilter(static_cast<TVideoFilter>(filter), request.Filters[filter]);
    if (request.HasClip) {
        model.ClickClipBox(true);
        for (int field = 0; field < TimeFieldCount; ++field)
            model.SetTimeField(static_cast<TTimeField>(field), request.ClipFields[field]);
    }
    return {};
}

} // namespace kx::cli
