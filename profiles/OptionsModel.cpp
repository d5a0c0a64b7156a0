/*
 * Holds the options window's state: the ten choice boxes, time fields, filter ticks and clip box,
 * kept in step with the chosen options it is bound to by reference. Show clears the lists, fills
 * every box from the option-set row of the chosen profile (also proposing output name, kind,
 * format and disc target), then reads the source length into the stop fields. Picks go through
 * SelectEntry, and a pick in the video-encoder box can swap the bit-rate or frame-size list. A
 * snapshot taken right after filling lets Accept restart from that state before AcceptOptions maps
 * the picked texts.
 */
#include "profiles/OptionsModel.h"

#include <algorithm>
#include <string_view>

#include "platform/FileUtils.h"
#include "platform/StrUtils.h"
#include "profiles/OptionMapping.h"

namespace kx {
namespace {

// Lists the encoder-change rule puts into the frame-size box of profiles 100 and 101.
constexpr std::string_view kH263PictureSizes[] = {"128*96", "176*144", "352*288", "704*576"};
constexpr std::string_view kSmallPhoneSizes[] = {
    "112*96",  "128*96",  "160*112", "160*120", "176*144", "192*144",
    "208*176", "220*176", "320*208", "320*224", "320*240",
};

// Exact, case-sensitive comparison.
bool IsOneOf(std::string_view text, std::initializer_list<std::string_view> entries) {
    return std::find(entries.begin(), entries.end(), text) != entries.end();
}

std::vector<std::string> ToStrings(std::span<const std::string_view> entries) {
    return {entries.begin(), entries.end()};
}

// Decimal text with one "0" put in front when shorter than two characters.
std::string TwoDigits(int64_t value) {
    // 7 gives "07" and 12 gives "12"; a value of three or more digits is kept whole.
    std::string text = std::to_string(value);
    return text.size() < 2 ? "0" + text : text;
}

// Text returns this by reference for an unselected box, so it must outlive every caller; a
// namespace-scope object does.
const std::string kEmpty;

} // namespace

const std::string& TChoiceBoxState::Text() const {
    // Selected -1 or any index outside Entries gives the empty text, so rules comparing Text()
    // simply find no match.
    if (Selected < 0 || Selected >= static_cast<int>(Entries.size()))
        return kEmpty;
    return Entries[static_cast<size_t>(Selected)];
}

// The caller's chosen options must outlive the model. filled_ starts as a copy until FillOptionSet
// takes its snapshot.
TOptionsModel::TOptionsModel(TChosenOptions& chosen) : chosen_(chosen), filled_(chosen) {}

void TOptionsModel::Show() {
    // Order matters: FillOptionSet expects empty lists and a cleared source line.
    ClearOptionLists();
    FillOptionSet();
    ReadSourceDuration();
}

void TOptionsModel::ClearOptionLists() {
    sourceLine_.clear();
    for (TChoiceBoxState& box : boxes_) {
        box.Entries.clear();
        box.Selected = -1;
    }
    filters_.fill(false);
    // A reopened window thus starts without the earlier filters and video tag in the bound
    // options.
    chosen_.ChosenFilters.clear();
    chosen_.ChosenVideoTag.clear();
}

void TOptionsModel::SetVideoControlsEnabled(bool enabled) {
    // The audio and volume boxes stay enabled in both modes.
    for (TChoiceBox box : {cbVideoEncoder, cbVideoBitRate, cbFrameSize, cbFrameRate, cbAspectMode})
        boxes_[box].Enabled = enabled;
    filtersEnabled_ = enabled;
}

void TOptionsModel::SetVideoMode() {
    SetVideoControlsEnabled(true);
    mediaKind_ = MediaKindVideo;
    // Video mode forgets the forced format, the TV standard and the disc target. FillOptionSet may
    // set them again from the option-set row.
    chosen_.ChosenFormat.clear();
    chosen_.ChosenStandard.clear();
    discTarget_.clear();
}

void TOptionsModel::SetAudioMode() {
    // Audio mode keeps format, standard and disc target; it only disables the video controls and
    // switches the media kind.
    SetVideoControlsEnabled(false);
    mediaKind_ = MediaKindAudio;
}

void TOptionsModel::FillBox(TChoiceBox box, std::string_view listId, int position) {
    TChoiceBoxState& state = boxes_[box];
    const TChoiceList* list = FindChoiceList(listId);
    // An unknown list id leaves the box empty. A position past the list's end selects nothing (-1)
    // instead of a missing entry.
    state.Entries = list ? ToStrings(list->Entries) : std::vector<std::string>{};
    state.Selected = position < static_cast<int>(state.Entries.size()) ? position : -1;
}

void TOptionsModel::FillOptionSet() {
    sourceLine_ = chosen_.SourceFile;
    // Every fill starts from video mode, so controls disabled by an audio row do not stay disabled
    // for a video profile.
    SetVideoMode();
    optionSet_ = FindOptionSet(chosen_.ChosenProfile);
    // A profile without an option set leaves every box empty and the output name unchanged, but
    // the snapshot is still taken.
    if (optionSet_ != nullptr) {
        const TOptionSet& set = *optionSet_;
        const std::string name = WideExtractFileName(sourceLine_);
        chosen_.OutputFile = WideIncludeTrailingBackslash(outputFolder_) +
                             ChangeFileExt(name, std::string(set.Suffix));
        chosen_.OutputFileKind = std::string(set.OutputFileKind());
        if (set.AudioMode)
            SetAudioMode();
        if (!set.ChosenFormat.empty())
            chosen_.ChosenFormat = std::string(set.ChosenFormat);
        discTarget_ = std::string(set.DiscTarget);
        // All boxes are filled, the volume box included; ListFor gives it the same list and
        // default position in every row.
        for (int box = 0; box < ChoiceBoxCount; ++box) {
            const TListDefault list = set.ListFor(static_cast<TChoiceBox>(box));
            FillBox(static_cast<TChoiceBox>(box), list.ListId, list.Position);
        }
    }
    // Snapshot that Accept restores first, so repeated accepts all start from the state right
    // after filling.
    filled_ = chosen_;
}

void TOptionsModel::ReadSourceDuration() {
    const std::optional<TInputOptions> input = BeginSourceDuration();
    // A missing source or duration callback gives -1, which ApplySourceDuration ignores, so the
    // stop fields stay empty.
    ApplySourceDuration(input && durationSource_ ? durationSource_(*input) : -1);
}

std::optional<TInputOptions> TOptionsModel::BeginSourceDuration() {
    // Start fields become "00" and stop fields empty before any read. That lets
    // ApplySourceDuration tell whether the user typed a stop time.
    sourceSeconds_.clear();
    for (TTimeField field : {tfStartHours, tfStartMinutes, tfStartSeconds})
        timeFields_[field] = "00";
    for (TTimeField field : {tfStopHours, tfStopMinutes, tfStopSeconds})
        timeFields_[field].clear();
    if (chosen_.SourceFile.empty())
        return std::nullopt;
    TInputOptions input;
    ResetInputOptions(input);
    input.FileName = chosen_.SourceFile;
    // A ".dat" source, its extension compared by SameText, is read with the format name "mpeg"
    // forced.
    if (SameText(ExtractFileExt(chosen_.SourceFile), ".dat"))
        input.FormatName = "mpeg";
    return input;
}

void TOptionsModel::ApplySourceDuration(int64_t durationUs) {
    if (durationUs < 0)
        return;
    // E.g. 5405500000 µs is 5405 s: hours 1, minutes (5405 - 3600) / 60 = 30, rest 5. The stop
    // fields become "01", "30", "05"; the fraction is dropped.
    const int64_t seconds = durationUs / 1000000;
    const int64_t hours = seconds / 3600;
    const int64_t minutes = (seconds - hours * 3600) / 60;
    const int64_t rest = seconds - hours * 3600 - minutes * 60;
    // sourceSeconds_ is set even when the user's stop fields are kept below.
    sourceSeconds_ = std::to_string(seconds);
    // A read that ends late never overwrites a stop time the user typed meanwhile.
    for (TTimeField field : {tfStopHours, tfStopMinutes, tfStopSeconds})
        if (!timeFields_[field].empty())
            return;
    timeFields_[tfStopHours] = TwoDigits(hours);
    timeFields_[tfStopMinutes] = TwoDigits(minutes);
    timeFields_[tfStopSeconds] = TwoDigits(rest);
}

void TOptionsModel::SelectEntry(TChoiceBox box, int position) {
    TChoiceBoxState& state = boxes_[box];
    // -1 clears the selection. Any other out-of-range position is ignored and the old selection
    // stays.
    if (position >= -1 && position < static_cast<int>(state.Entries.size()))
        state.Selected = position;
}

void TOptionsModel::PickEntry(TChoiceBox box, int position) {
    SelectEntry(box, position);
    // Only picks in the video-encoder box run the encoder-change rule; SelectEntry alone never
    // does.
    if (box == cbVideoEncoder)
        ApplyEncoderChangeRule();
}

bool TOptionsModel::PickEntryText(TChoiceBox box, const std::string& text) {
    const auto& entries = boxes_[box].Entries;
    const auto it = std::find(entries.begin(), entries.end(), text);
    // When the box has no entry equal to the text, nothing changes and false is returned.
    if (it == entries.end())
        return false;
    PickEntry(box, static_cast<int>(it - entries.begin()));
    return true;
}

// A user's pick of a video encoder replaces the bit-rate list for profiles
// 1 to 3 and the frame-size list for profiles 100 and 101.
void TOptionsModel::ApplyEncoderChangeRule() {
    const std::string& encoder = boxes_[cbVideoEncoder].Text();
    const int profile = chosen_.ChosenProfile;
    // Any encoder not named here leaves the current bit-rate list untouched.
    if (profile >= 1 && profile <= 3) {
        if (encoder == "Mjpeg 视频压缩器")
            FillBox(cbVideoBitRate, "VB6", 8);
        else if (IsOneOf(encoder,
                         {"MPEG4 视频压缩器", "XviD 视频压缩器1", "XviD 视频压缩器2",
                          "Divx 视频压缩器", "Divx 5 视频压缩器", "H264/AVC高清视频压缩器"}))
            FillBox(cbVideoBitRate, "VB1", 2);
    } else if (profile == 100 || profile == 101) {
        // These lists come from the local arrays rather than a choice list. Both defaults select
        // "176*144" (index 1 and index 4 respectively).
        TChoiceBoxState& sizes = boxes_[cbFrameSize];
        if (encoder == "Divx 视频压缩器") {
            sizes.Entries = ToStrings(kH263PictureSizes);
            sizes.Selected = 1;
        } else if (IsOneOf(encoder,
                           {"XviD 视频压缩器1", "XviD 视频压缩器2", "Divx 5 视频压缩器"})) {
            sizes.Entries = ToStrings(kSmallPhoneSizes);
            sizes.Selected = 4;
        }
    }
}

void TOptionsModel::SetFilter(TVideoFilter filter, bool ticked) {
    // Out-of-range filter values are ignored.
    if (filter >= 0 && filter < VideoFilterCount)
        filters_[filter] = ticked;
}

void TOptionsModel::ClickClipBox(bool ticked) {
    // A click on a disabled clip box changes nothing.
    if (clipBoxEnabled_)
        clipTicked_ = ticked;
}

void TOptionsModel::PrepareClipOption(bool enabled) {
    // Each preparation unticks the clip box, whether or not it ends up enabled.
    clipTicked_ = false;
    clipBoxEnabled_ = enabled;
}

std::optional<TUserMessage> TOptionsModel::TimeFieldKey(int key) {
    // nullopt lets the key through; any other key gets the digits-only hint.
    if (IsTimeFieldKey(key))
        return std::nullopt;
    return HintMessage(msg::DigitsOnly);
}

void TOptionsModel::SetTimeField(TTimeField field, std::string text) {
    if (field >= 0 && field < TimeFieldCount)
        timeFields_[field] = std::move(text);
}

std::string TOptionsModel::ProposedSuffix() const {
    // Empty when the profile has no option set.
    return optionSet_ ? std::string(optionSet_->Suffix) : std::string();
}

TAcceptResult TOptionsModel::Accept() {
    chosen_ = filled_;
    return AcceptOptions(*this, chosen_);
}

} // namespace kx
