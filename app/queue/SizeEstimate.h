// How large an output will be, before it is written: the profile's bit rates
// times the length to convert, plus the container's share.
#pragma once

#include <cstdint>
#include <string>

#include "engine/FFmpegRecords.h"

namespace kx {

// The length an output of `output`'s options takes from a source of
// `sourceLengthUs`: the source's, less the clip's start, at most the clip's
// length; the clip's length when the source's is not known; -1 when neither is.
int64_t LengthToConvertUs(const TOutputOptions& output, int64_t sourceLengthUs);

// Bytes for an output of `output`'s options from a source of `sourceLengthUs`
// (the clip's length when the options cut one). A bit rate the options leave
// open is taken as a typical one (1 Mbit/s of video, 128 kbit/s of sound).
// 0 when the length is not known.
int64_t EstimatedOutputBytes(const TOutputOptions& output, int64_t sourceLengthUs);

// "1.5 GB", "820.0 MB", "12.0 KB", "100 字节".
std::string SizeText(int64_t bytes);

} // namespace kx
