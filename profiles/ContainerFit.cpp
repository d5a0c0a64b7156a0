/*
 * Switches an output's audio encoder to its container's default when the container refuses the
 * named one; blank, "copy" or disabled audio, an unknown container or encoder, and an encoder the
 * container takes all leave the record as it is.
 */
#include "profiles/ContainerFit.h"

#include "engine/EngineQueries.h"
#include "media/FFmpegLogger.h"

namespace kx {

bool FitAudioEncoderToContainer(TOutputOptions& output) {
    if (output.AudioCodecName.empty() || output.AudioCodecName == "copy" || output.AudioDisabled)
        return false;
    const std::string container = OutputContainerName(output); // empty without the libraries
    if (container.empty())
        return false;
    const std::string encoder = AudioEncoderFor(output.AudioCodecName);
    // An empty result means the name maps to no encoder, so there is nothing to test against the
    // container.
    if (encoder.empty() || ContainerTakesAudioEncoder(output, encoder))
        return false;
    const std::string fallback = ContainerDefaultAudioEncoder(output);
    if (fallback.empty() || fallback == encoder)
        return false; // nothing better to offer: the engine reports the refusal
    LogFmt(nullptr, llInfo, "Container %s cannot hold audio encoder %s; using %s",
           container.c_str(), output.AudioCodecName.c_str(), fallback.c_str());
    output.AudioCodecName = fallback;
    return true;
}

} // namespace kx
