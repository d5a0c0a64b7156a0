// Placeholder until the transcode lands: a started task fails with a message.
#include "engine/FFmpeg.h"
#include "media/Exceptions.h"

namespace kx {

void TCustomFFmpeg::Transcode() { throw FFmpegException("Transcode is not available yet"); }

void TCustomFFmpeg::ReleaseTranscodeResources() {}

} // namespace kx
