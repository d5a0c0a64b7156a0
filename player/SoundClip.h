// A short sound played asynchronously through SDL's audio output, beside the
// player's own device: the camera click of a snapshot.
#pragma once

#include <cstdint>
#include <string>

namespace kx {

class TSoundClip {
public:
    TSoundClip() = default;
    ~TSoundClip();
    TSoundClip(const TSoundClip&) = delete;
    TSoundClip& operator=(const TSoundClip&) = delete;

    // Starts playing the WAV file and returns at once; a clip still playing
    // is cut off. False (with the reason in ErrorText) when SDL's audio, the
    // file or the device fails. SDL must be loaded.
    bool Play(const std::string& wavFile);
    // Stops the sound and gives the device back.
    void Stop();
    // A device is open for the clip (from Play until Stop).
    bool HasDevice() const { return device_ != 0; }
    // The bytes still waiting to be played; 0 when nothing plays.
    uint32_t QueuedBytes() const;
    const std::string& ErrorText() const { return errorText_; }

private:
    bool Fail(const std::string& what);

    uint32_t device_ = 0;       // open SDL audio device, 0 for none
    bool audioStarted_ = false; // this clip holds a reference on SDL's audio subsystem
    std::string errorText_;
};

} // namespace kx
