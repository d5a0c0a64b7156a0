// Seeking an input to a start time so that decoding from the landing point
// shows the picture at that time: some demuxers (MPEG-TS) land on the packet
// nearest the time, not on a key frame, and the decoder then waits for the
// next key frame after it.
#pragma once

extern "C" {
#include <libavformat/avformat.h>
}

namespace kx {

// Seeks so that the first video key frame read lies at or before targetUs (on
// the file's time line, microseconds), backing off further each time the
// landing point holds none; with no video stream a plain backward seek.
// False when the input cannot seek.
bool SeekToKeyFrameBefore(AVFormatContext* ic, int64_t targetUs);

} // namespace kx
