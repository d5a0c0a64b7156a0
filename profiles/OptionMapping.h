// What the options window's chosen texts mean to the engine: the encoder,
// volume and disc tables, the bit-rate and clip conversions, and the accept
// step that writes them into the chosen options.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "profiles/ChosenOptions.h"
#include "profiles/OptionsModel.h"

namespace kx {

struct TVideoEncoderEntry {
    std::string_view Entry;  // display text
    std::string_view Codec;  // engine encoder name; empty: the container's default
    std::string_view Tag;    // "DX50", "XVID" or empty
    std::string_view Format; // forced output format ("asf") or empty
};
// nullptr for a text that names no encoder row (the disc entries among them).
const TVideoEncoderEntry* FindVideoEncoderEntry(std::string_view text);

struct TDiscEntry {
    std::string_view Entry;
    std::string_view Target;   // "dvd", "svcd", "vcd"
    std::string_view Standard; // "PAL", "NTSC"
};
const TDiscEntry* FindDiscEntry(std::string_view text);

// The engine audio encoder of an audio-encoder entry: a name, "AUTO", or empty
// for the container's default; nullopt for a text that matches no row.
std::optional<std::string_view> AudioCodecFor(std::string_view text);
// The volume on the engine's scale (256 = unchanged); nullopt for an unknown text.
std::optional<int> VolumeFor(std::string_view text);
// "立体声" -> "2", "单声道" -> "1".
std::optional<std::string_view> ChannelsFor(std::string_view text);

// Audio bit rate in bit/s: "自动音频比特率" -> -1000, "128" -> 128000,
// "7.4" -> 7400. nullopt when the text is no number.
std::optional<int> AudioBitRateFor(std::string_view text);
// Video bit rate in bit/s: "无" -> -1000, "528 kbps(中等质量)" -> 528000.
std::optional<int> VideoBitRateFor(std::string_view text);

// The disc rule's output name: the output folder, then the file-name part of
// `outputFile` with its extension replaced by "_PAL.mpg" or "_NTSC.mpg".
std::string DiscOutputFile(const std::string& outputFolder, const std::string& outputFile,
                           std::string_view standard);

// True for the keys a time field lets through: the digits '0'..'9', and the
// control codes that editing keys and shortcuts carry (Backspace 8, Enter 13,
// Delete 127, Ctrl+A 1, Ctrl+V 22, ...), which type nothing. Any other
// character typed is not a digit.
bool IsTimeFieldKey(int key);
// True for an empty text or one made of the digits 0-9 only.
bool IsDigitText(std::string_view text);

enum TClipCheck { ccAccepted, ccStopAfterEnd, ccStopNotAfterStart };

struct TClipRange {
    int64_t StartMs = 0;
    int64_t LengthMs = 0;
};

// Checks a clip given as hours, minutes, seconds of start and stop (digit
// texts, empty counts as 0) against the source's length in whole seconds.
TClipCheck CheckClipRange(const std::array<std::string, TimeFieldCount>& fields,
                          int64_t boundSeconds, TClipRange& range);

// "确定": maps the model's chosen texts into `chosen` in the fixed order of
// steps. On refusal `chosen` is left as it was and the message says why.
TAcceptResult AcceptOptions(TOptionsModel& model, TChosenOptions& chosen);

} // namespace kx
