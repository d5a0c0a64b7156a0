/*
 * Plays a WAV file by loading it whole and queuing its samples on a separate SDL audio device, so
 * Play returns while the sound runs. Play begins with Stop, and Stop is also what every failure
 * and the destructor call. Each successful SDL audio start in Play takes one reference on the
 * audio subsystem, and Stop gives it back after closing the device.
 */
#include "player/SoundClip.h"

#include "media/FFmpegApi.h"

namespace kx {

TSoundClip::~TSoundClip() {
    Stop();
}

bool TSoundClip::Fail(const std::string& what) {
    // SDL's error text is read before Stop, whose SDL calls could replace it.
    errorText_ = what + ": " + lav::SDL_GetError();
    Stop();
    return false;
}

bool TSoundClip::Play(const std::string& wavFile) {
    Stop();
    if (lav::SDL_InitSubSystem(SDL_INIT_AUDIO) != 0)
        return Fail("SDL audio");
    audioStarted_ = true;
    SDL_AudioSpec spec{};
    Uint8* samples = nullptr;
    Uint32 length = 0;
    if (lav::SDL_LoadWAV_RW(lav::SDL_RWFromFile(wavFile.c_str(), "rb"), 1, &spec, &samples,
                            &length) == nullptr)
        return Fail(wavFile);
    // With no callback SDL takes data from its queue, filled below.
    spec.callback = nullptr; // queued, not pulled
    device_ = lav::SDL_OpenAudioDevice(nullptr, 0, &spec, nullptr, 0);
    const bool queued = device_ != 0 && lav::SDL_QueueAudio(device_, samples, length) == 0;
    // SDL_QueueAudio copies the samples, so the WAV buffer is freed right after, whether queuing
    // worked or not.
    lav::SDL_FreeWAV(samples);
    if (!queued)
        return Fail("SDL audio device");
    lav::SDL_PauseAudioDevice(device_, 0);
    return true;
}

void TSoundClip::Stop() {
    if (device_ != 0)
        lav::SDL_CloseAudioDevice(device_);
    device_ = 0;
    if (audioStarted_)
        lav::SDL_QuitSubSystem(SDL_INIT_AUDIO);
    audioStarted_ = false;
}

// Counts bytes SDL still holds in its queue, which falls to 0 as the clip finishes.
uint32_t TSoundClip::QueuedBytes() const {
    return device_ != 0 ? lav::SDL_GetQueuedAudioSize(device_) : 0;
}

} // namespace kx
