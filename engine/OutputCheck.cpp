/*
 * Derives what each output file should hold and checks a written file against it. ExpectedOutputs
 * records, for each distinct output that writes a file, whether any of its streams has a video or
 * audio encoder context, plus the converted length. CheckOutput first calls the hook installed by
 * SetOutputCheckHook, then probes only regular files. It returns a message for a missing stream
 * kind or a length outside the tolerance, or an empty string when nothing is wrong.
 */
#include "engine/detail/OutputCheck.h"

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <mutex>

#include "engine/detail/FFmpeg.h"
#include "media/FFmpegApi.h"
#include "platform/StrUtils.h"
#include "probe/AVProbe.h"

namespace kx {
namespace {

std::mutex gHookMutex;
std::function<void(const std::string&)> gHook;

bool IsRegularFile(const std::string& name) {
    struct stat st {};
    return ::stat(name.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::string Seconds(int64_t us) {
    return Format("%.2f s", static_cast<double>(us) / 1e6);
}

} // namespace

std::vector<TOutputExpectation>
ExpectedOutputs(const std::vector<std::shared_ptr<TOutputFile>>& outputs, int64_t lengthUs) {
    std::vector<TOutputExpectation> expected;
    // The same output object can occur several times in the list; each is handled once.
    std::vector<const TOutputFile*> seen;
    for (const auto& output : outputs) {
        if (std::find(seen.begin(), seen.end(), output.get()) != seen.end())
            continue;
        seen.push_back(output.get());
        const AVFormatContext* oc = output->Context;
        if (oc == nullptr || (oc->oformat->flags & AVFMT_NOFILE) != 0)
            continue;
        TOutputExpectation file;
        file.FileName = output->FileName;
        file.LengthUs = lengthUs;
        for (const auto& stream : output->Streams) {
            const AVMediaType type =
                stream->Enc != nullptr ? stream->Enc->codec_type : AVMEDIA_TYPE_UNKNOWN;
            file.Video |= type == AVMEDIA_TYPE_VIDEO;
            file.Audio |= type == AVMEDIA_TYPE_AUDIO;
        }
        expected.push_back(std::move(file));
    }
    return expected;
}

std::string CheckOutput(const TOutputExpectation& expected) {
    {
        // The hook runs while the mutex is held, so replacing it waits for a running call to
        // finish.
        std::lock_guard lock(gHookMutex);
        if (gHook)
            gHook(expected.FileName);
    }
    if (!IsRegularFile(expected.FileName))
        return {}; // a device or a pipe: nothing to read back
    TAVProbe probe;
    if (!probe.Open(expected.FileName, ""))
        return "the output cannot be read back: " + probe.LastError();
    if (expected.Video && probe.FirstVideoStream() < 0)
        return "the output has no video stream";
    if (expected.Audio && probe.FirstAudioStream() < 0)
        return "the output has no audio stream";
    TFileStreamInfo info;
    if (expected.LengthUs <= 0 || !probe.GetFileStreamInfo(info))
        return {};
    // Tolerance is 2% of the expected length but at least one second: 600000000 us allows 12 s,
    // while 30 s still allows 1 s.
    const int64_t toleranceUs = std::max<int64_t>(1000000, expected.LengthUs / 50);
    if (info.Duration < 0)
        return {}; // a container that records no length (SWF): nothing to compare
    if (std::llabs(info.Duration - expected.LengthUs) > toleranceUs)
        return "the output lasts " + Seconds(info.Duration) + ", " + Seconds(expected.LengthUs) +
               " were converted";
    return {};
}

void SetOutputCheckHook(std::function<void(const std::string& fileName)> hook) {
    std::lock_guard lock(gHookMutex);
    gHook = std::move(hook);
}

} // namespace kx
