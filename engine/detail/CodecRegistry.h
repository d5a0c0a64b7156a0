// The codecs a run has opened and not closed yet. Every codec opened by the
// transcode is registered while CodecLock is held and unregistered when it is
// closed, so that after a failure the run can close exactly what is still
// open. A registered context must stay alive until it is unregistered.
// Touched by the thread that runs the task only.
#pragma once

#include <vector>

struct AVCodecContext;

namespace kx {

class TCodecRegistry {
public:
    // `encoders`: closing also frees the two-pass statistics an encoder read.
    explicit TCodecRegistry(bool encoders) : encoders_(encoders) {}

    void Register(AVCodecContext* codec);
    void Unregister(AVCodecContext* codec);
    // Unregisters the codec and closes it under the codec lock.
    void Close(AVCodecContext* codec);
    // Closes every codec still registered, the last registered first, each
    // under the codec lock, and empties the registry.
    void CloseAll();

private:
    std::vector<AVCodecContext*> codecs_;
    const bool encoders_;
};

} // namespace kx
