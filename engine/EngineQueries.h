// Questions about what the libraries can do, asked and answered in the
// engine's terms (names and numbers), so that the profile logic can fit an
// output to its container and encoder without calling the libraries itself.
// While the engine's libraries are not loaded every answer is "cannot tell":
// an empty name, or true for a fit.
#pragma once

#include <string>
#include <string_view>

#include "engine/FFmpegRecords.h"

namespace kx {

// The short name of the container an output is written in: its FormatName,
// else the one its FileName suggests. Empty when that cannot be told.
std::string OutputContainerName(const TOutputOptions& output);

// The encoder the output's container uses for audio or video when none is
// named. Empty when it has none or the container cannot be told.
std::string ContainerDefaultAudioEncoder(const TOutputOptions& output);
std::string ContainerDefaultVideoEncoder(const TOutputOptions& output);

// The encoder an audio encoder name stands for: the encoder of that name, or
// for the retired "libfaac" the one the engine uses instead ("aac"). Empty
// when there is none.
std::string AudioEncoderFor(const std::string& name);

// Does the output's container take a stream of the audio encoder `encoder`
// (a name AudioEncoderFor gave) at the output's sample rate and channel count?
// The encoder is opened as an output would open it and a header is written
// with its stream into a byte stream that keeps nothing: the muxer's own
// verdict. True also when that trial cannot be set up (the conversion then
// tells). Each container, encoder, sample rate and channel count is tried
// once per run: adding many files repeats the same few pairs.
bool ContainerTakesAudioEncoder(const TOutputOptions& output, const std::string& encoder);

struct TSizeMultiple {
    int Width = 1;
    int Height = 1;
};

// The frame sizes an encoder accepts: the multiples it needs of a picture's
// width and height (1 x 1 for an encoder that takes any size).
TSizeMultiple EncoderSizeMultiple(std::string_view encoder);

} // namespace kx
