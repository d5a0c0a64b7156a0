// Audio encoders that a container can hold. Some option lists offer an
// encoder that a container of this library generation refuses (FLAC in MP4,
// AAC in SWF, ...); such an output falls back to the container's own audio
// encoder instead of failing at the start of the conversion.
#pragma once

#include <string>

#include "engine/FFmpegRecords.h"

namespace kx {

// When the output's container cannot hold the codec of its named audio
// encoder, names the container's default audio encoder instead and logs it.
// True when it changed the record.
bool FitAudioEncoderToContainer(TOutputOptions& output);

} // namespace kx
