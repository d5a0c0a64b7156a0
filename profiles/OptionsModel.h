// The options window's logic: ten choice boxes filled from the option-set
// table, the three filter boxes, the clip box with its six time fields, and
// the accept step that turns the chosen texts into the chosen options.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/FFmpegRecords.h"
#include "profiles/ChosenOptions.h"
#include "profiles/OptionSets.h"
#include "profiles/UserMessage.h"

namespace kx {

struct TChoiceBoxState {
    std::vector<std::string> Entries;
    int Selected = -1; // -1: nothing selected
    bool Enabled = true;
    // The selected entry's text; empty without a selection.
    const std::string& Text() const;
};

enum TVideoFilter { vfHorizontalFlip, vfVerticalFlip, vfNegative, VideoFilterCount };

// The six time fields: start hours, minutes, seconds, then the same for the stop.
enum TTimeField {
    tfStartHours,
    tfStartMinutes,
    tfStartSeconds,
    tfStopHours,
    tfStopMinutes,
    tfStopSeconds,
    TimeFieldCount
};

inline constexpr const char* MediaKindVideo = "Vedio";
inline constexpr const char* MediaKindAudio = "Music";

// Reads a source's duration through an engine component of the window's own:
// the duration in microseconds, or a negative value when the source cannot be
// opened as a task or has no known duration.
using TDurationSource = std::function<int64_t(const TInputOptions& input)>;

struct TAcceptResult {
    bool Accepted = false;               // true: close the options window and the chooser
    std::optional<TUserMessage> Message; // shown when the accept was refused
};

class TOptionsModel {
public:
    explicit TOptionsModel(TChosenOptions& chosen);

    // The main window's output folder, read by the fill and the disc rule.
    void SetOutputFolder(std::string folder) { outputFolder_ = std::move(folder); }
    const std::string& OutputFolder() const { return outputFolder_; }
    void SetDurationSource(TDurationSource source) { durationSource_ = std::move(source); }

    // What the window runs each time it is shown: ClearOptionLists,
    // FillOptionSet, ReadSourceDuration.
    void Show();
    void ClearOptionLists();
    void FillOptionSet();
    void SetVideoMode();
    void SetAudioMode();
    void ReadSourceDuration();
    // ReadSourceDuration in two halves, for a window that reads on another
    // thread: the first presets the time fields and says what to open (nothing
    // without a source file), the second takes the duration read (negative:
    // the read failed) into SourceSeconds and the stop fields.
    std::optional<TInputOptions> BeginSourceDuration();
    void ApplySourceDuration(int64_t durationUs);

    // A programmatic selection (runs no rule).
    void SelectEntry(TChoiceBox box, int position);
    // A user's pick; a pick in the video encoder box runs the encoder-change rule.
    void PickEntry(TChoiceBox box, int position);
    // The same, naming the entry by its text; false when the box has no such entry.
    bool PickEntryText(TChoiceBox box, const std::string& text);
    void SetFilter(TVideoFilter filter, bool ticked);

    // A click on "允许截取视频" that leaves it ticked or not.
    void ClickClipBox(bool ticked);
    // The add commands untick the clip box and enable or disable it.
    void PrepareClipOption(bool enabled);
    // The key filter of the time fields: nullopt when the key passes, else the
    // message shown for the discarded key.
    static std::optional<TUserMessage> TimeFieldKey(int key);
    void SetTimeField(TTimeField field, std::string text);

    // "确定". A refused accept changes nothing but the empty time fields ("00")
    // and leaves the window usable; every press starts from the state the fill left.
    TAcceptResult Accept();

    const TChoiceBoxState& Box(TChoiceBox box) const { return boxes_[box]; }
    bool Filter(TVideoFilter filter) const { return filters_[filter]; }
    bool FiltersEnabled() const { return filtersEnabled_; }
    bool ClipTicked() const { return clipTicked_; }
    bool ClipBoxEnabled() const { return clipBoxEnabled_; }
    bool TimeFieldsEnabled() const { return clipTicked_; }
    const std::string& TimeField(TTimeField field) const { return timeFields_[field]; }
    const std::string& SourceLine() const { return sourceLine_; }
    const std::string& MediaKind() const { return mediaKind_; }
    const std::string& DiscTarget() const { return discTarget_; }
    const std::string& SourceSeconds() const { return sourceSeconds_; }
    // The row the fill used; nullptr for a profile index without an option set.
    const TOptionSet* OptionSet() const { return optionSet_; }
    // The output name and suffix the fill proposed (before any accept).
    const std::string& ProposedOutputFile() const { return filled_.OutputFile; }
    std::string ProposedSuffix() const;

    TChosenOptions& Chosen() { return chosen_; }
    const TChosenOptions& Chosen() const { return chosen_; }

private:
    void FillBox(TChoiceBox box, std::string_view listId, int position);
    void ApplyEncoderChangeRule();
    void SetVideoControlsEnabled(bool enabled);

    TChosenOptions& chosen_;
    TChosenOptions filled_; // the record as the fill left it; every accept starts here
    std::string outputFolder_;
    TDurationSource durationSource_;
    std::array<TChoiceBoxState, ChoiceBoxCount> boxes_;
    std::array<bool, VideoFilterCount> filters_{};
    bool filtersEnabled_ = true;
    bool clipTicked_ = false;
    bool clipBoxEnabled_ = true;
    std::array<std::string, TimeFieldCount> timeFields_;
    std::string sourceLine_;
    std::string mediaKind_ = MediaKindVideo;
    std::string discTarget_;
    std::string sourceSeconds_;
    const TOptionSet* optionSet_ = nullptr;
};

} // namespace kx
