// The compiled-in data behind the options window: the choice lists and the
// option-set table that names, per profile index, which lists fill the ten
// choice boxes and which entry each selects by default.
#pragma once

#include <array>
#include <span>
#include <string_view>

namespace kx {

// One choice list: its id (e.g. "VE1") and its entries in display order.
struct TChoiceList {
    std::string_view Id;
    std::span<const std::string_view> Entries;
};

std::span<const TChoiceList> ChoiceLists();
// nullptr when no list has that id.
const TChoiceList* FindChoiceList(std::string_view id);

// The ten choice boxes of the options window, in the order the table names them
// (the volume box last: it is filled from the same list in every row).
enum TChoiceBox {
    cbVideoEncoder, // suiComboBox1
    cbVideoBitRate, // suiComboBox2
    cbFrameSize,    // suiComboBox3
    cbFrameRate,    // suiComboBox4
    cbAudioEncoder, // suiComboBox5
    cbAudioBitRate, // suiComboBox6
    cbSampleRate,   // suiComboBox7
    cbChannels,     // suiComboBox10
    cbAspectMode,   // suiComboBox8
    cbVolume,       // suiComboBox9
    ChoiceBoxCount
};

struct TListDefault {
    std::string_view ListId;
    int Position = 0; // zero-based entry selected by default
};

// The volume box of every option set.
inline constexpr TListDefault VolumeListDefault{"VL1", 10};

// One row of the option-set table.
struct TOptionSet {
    int FirstProfile = 0; // the profile indices FirstProfile..LastProfile share the row
    int LastProfile = 0;
    std::string_view Suffix;   // replaces the source extension in the proposed output name
    std::string_view FileKind; // "=" means the same text as Suffix
    bool AudioMode = false;
    std::string_view ChosenFormat;                      // "mov" or empty
    std::string_view DiscTarget;                        // "dvd", "svcd", "vcd" or empty
    std::array<TListDefault, ChoiceBoxCount - 1> Lists; // every box but the volume box

    std::string_view OutputFileKind() const { return FileKind == "=" ? Suffix : FileKind; }
    TListDefault ListFor(TChoiceBox box) const {
        return box == cbVolume ? VolumeListDefault : Lists[static_cast<size_t>(box)];
    }
};

std::span<const TOptionSet> OptionSets();
// nullptr for a profile index without an option set (0, 99, 199, 299, ...).
const TOptionSet* FindOptionSet(int profile);

} // namespace kx
