// Options that no generic class publishes but that one encoder or muxer
// keeps in its private class (libx264 "preset", "partitions", "motion-est";
// the MPEG muxers' "muxrate"). The engine keeps them by media type and hands
// each stream or file the ones its encoder or muxer knows.
#pragma once

#include <string>

#include "engine/detail/FFmpegSettings.h"

struct AVCodec;
struct AVOutputFormat;

namespace kx {

// Bit (1 << AVMediaType) for every media type with an encoder whose private
// class accepts `value` for `name`. `known` tells whether any encoder has
// an option of that name at all.
int EncoderTypesAccepting(const std::string& name, const std::string& value, bool& known);
// Whether some muxer's private class accepts `value` for `name`.
bool MuxerAccepting(const std::string& name, const std::string& value, bool& known);

bool EncoderKnowsOption(const AVCodec* codec, const std::string& name);
bool MuxerKnowsOption(const AVOutputFormat* format, const std::string& name);

// Sets `name` in `pairs`, replacing an earlier value of the same name.
void SetOptionPair(TOptionPairs& pairs, const std::string& name, const std::string& value);

} // namespace kx
