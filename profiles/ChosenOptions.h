// The main window's record of the options chosen for the file or files being
// added: the catalogue and the options window write it, the add commands read it.
#pragma once

#include <cstdint>
#include <string>

namespace kx {

struct TChosenOptions {
    std::string SourceFile;  // kept by ResetChosenOptions
    int ChosenProfile = 300; // kept by ResetChosenOptions; the catalogue's first pick
    std::string OutputFile;
    std::string OutputFileKind;
    std::string ChosenChannels;       // "2", "1"
    std::string ChosenSampleRate;     // digits or "AUTO"
    std::string ChosenFrameSize;      // empty: keep the source size
    std::string ChosenFrameRate;      // empty: keep the source rate
    std::string ChosenStandard;       // "PAL", "NTSC" or empty
    std::string ChosenFilters;        // comma-separated filter names
    std::string ChosenVolume = "256"; // 256 = unchanged
    std::string ChosenAspect;         // "4:3", "16:9" or empty
    std::string ChosenVideoCodec;     // empty: the container's default
    std::string ChosenAudioCodec;     // empty: the container's default; "AUTO" likewise
    std::string ChosenFormat;         // forced output format ("mov", "asf") or empty
    std::string ChosenTarget;         // "dvd", "svcd", "vcd" or empty
    std::string ChosenVideoTag;       // "DX50", "XVID" or empty
    int ChosenVideoBitRate = -1;      // bit/s; -1000 = none
    int ChosenAudioBitRate = -1;      // bit/s; -1000 = automatic
    bool ChosenAudioOnly = false;
    int64_t ClipStart = -1;  // milliseconds
    int64_t ClipLength = -1; // milliseconds
    std::string ClipMode;    // "Select" or "NoSelect"; kept by ResetChosenOptions
};

inline constexpr int NoVideoBitRate = -1000;
inline constexpr int AutoAudioBitRate = -1000;

// Resets every field but SourceFile, ChosenProfile and ClipMode. (The window also
// detaches the preview player's notifications at this moment; that is its own part.)
void ResetChosenOptions(TChosenOptions& chosen);

} // namespace kx
